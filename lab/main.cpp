// tamrix-lab: the lab window, where students watch the measurements of the gas
// and the Ising magnet as live charts. With --time it runs one gas run with
// the charts refreshing and prints its wall-clock time, to compare with
// tamrix-gas.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <string>

#include "lab/GasPage.h"
#include "lab/LabWindow.h"
#include "platform/appicon.h"

namespace {

constexpr const char* kUsage =
    "usage: tamrix-lab [--time --box ANGSTROMS --configurations COUNT [--temperature K]\n"
    "                  [--refresh MS]]\n"
    "Without options it opens the lab window. With --time it runs one helium run\n"
    "in the window, charts refreshing every MS milliseconds (default 100), prints\n"
    "the result line and the run's wall-clock seconds, and ends.\n";

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tamrix"));
    QApplication::setApplicationName(QStringLiteral("Tamrix Lab"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.4"));
    QApplication::setWindowIcon(platform::ApplicationIcon());

    bool timing = false;
    QString box = "200", configurations = "500000", temperature = "100";
    int refresh = 100;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (option == "--time") {
            timing = true;
        } else if (option == "--box" && hasValue) {
            box = argv[++i];
        } else if (option == "--configurations" && hasValue) {
            configurations = argv[++i];
        } else if (option == "--temperature" && hasValue) {
            temperature = argv[++i];
        } else if (option == "--refresh" && hasValue) {
            bool ok = false;
            refresh = QString(argv[++i]).toInt(&ok);
            if (!ok || refresh < 20 || refresh > 5000) {
                std::fputs("tamrix-lab: --refresh: enter a whole number of milliseconds from 20 to 5000.\n", stderr);
                return 2;
            }
        } else {
            std::fprintf(stderr, "tamrix-lab: unknown option or missing value: %s\n%s", option.c_str(), kUsage);
            return 2;
        }
    }

    LabWindow window;
    window.show();
    if (!timing) return QApplication::exec();

    GasPage* page = window.Gas();
    page->findChild<QLineEdit*>("boxBox")->setText(box);
    page->findChild<QLineEdit*>("stepsBox")->setText(configurations);
    page->findChild<QLineEdit*>("temperatureBox")->setText(temperature);
    page->findChild<QSpinBox*>("refreshBox")->setValue(refresh);
    QElapsedTimer clock;
    int status = 0;
    QObject::connect(page, &GasPage::RunEnded, &application, [&] {
        const double seconds = clock.nsecsElapsed() / 1e9;
        const lab::GasSnapshot s = page->Snapshot();
        if (s.Phase != lab::RunPhase::Finished) {
            std::fprintf(stderr, "tamrix-lab: the run did not finish: %s\n", s.Message.c_str());
            status = 2;
        } else {
            std::printf("%s\n", s.ResultText.c_str());
            std::fprintf(stderr, "lab run: %d steps, %d particles, %.3f s wall clock\n", s.Steps,
                         s.Particles, seconds);
        }
        QApplication::exit(status);
    });
    QTimer::singleShot(0, page, [&] {
        clock.start();
        page->StartRun();
    });
    QApplication::exec();
    return status;
}
