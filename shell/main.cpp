// Tamrix: starts the main window; its shut-down ends the program.
#include <QApplication>

#include "platform/appicon.h"
#include "platform/runtime.h"
#include "shell/HelpCheck.h"
#include "shell/frmTamrixMain.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromStdString(platform::ApplicationTitle()));
    QApplication::setApplicationVersion(QStringLiteral("1.0.4"));
    QApplication::setWindowIcon(platform::ApplicationIcon());
    // The main window's shut-down ends the process itself; the plot window
    // being closed must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    auto* window = new frmTamrixMain;
    window->show();
    if (qEnvironmentVariableIsSet(shell::kCheckHelpVariable)) shell::CheckHelpAndExit(*window);
    return QApplication::exec();
}
