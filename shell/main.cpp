// Tamrix: starts the main window; its shut-down ends the program.
#include <QApplication>
#include <iostream>
#include <string>
#include <vector>

#include "platform/runtime/Runtime.h"
#include "platform/ui/AppIcon.h"
#include "shell/HelpCheck.h"
#include "shell/StartOptions.h"
#include "shell/frmTamrixMain.h"

namespace {

// Our options and their values: checked before Qt needs a display, so that a
// wrong option is refused even where no window could open.
std::vector<std::string> OwnOptions(int argc, char** argv) {
    std::vector<std::string> own;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--", 0) != 0 && argument != "-h") continue;
        own.push_back(argument);
        if ((argument == "--generator" || argument == "--seed") && i + 1 < argc)
            own.push_back(argv[++i]);
    }
    return own;
}

int Refuse(const StartOptions& options) {
    std::cerr << "tamrix: " << options.Error << '\n' << kStartUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const StartOptions early = ParseStartOptions(OwnOptions(argc, argv));
    if (!early.Accepted) return Refuse(early);
    if (early.HelpAsked) {
        std::cout << kStartUsage;
        return 0;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromStdString(platform::ApplicationTitle()));
    QApplication::setApplicationVersion(QStringLiteral("1.0.4"));
    QApplication::setWindowIcon(platform::ApplicationIcon());
    // The main window's shut-down ends the process itself; the plot window
    // being closed must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    // Qt has taken its own options out of argv: anything else left is refused.
    const StartOptions options = ParseStartOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!options.Accepted) return Refuse(options);

    auto* window = new frmTamrixMain;
    window->setGasRunOptions(options.Gas);
    window->show();
    if (qEnvironmentVariableIsSet(shell::kCheckHelpVariable)) shell::CheckHelpAndExit(*window);
    return QApplication::exec();
}
