// tamrix-lab: the lab window, where students watch the measurements of the gas
// and the Ising magnet as live charts. Options prepare an experiment for a
// lesson (and start it); --time runs one gas run with the charts refreshing
// and prints its wall-clock time, to compare with tamrix-gas.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <string>

#include "lab/GasPage.h"
#include "lab/IsingPage.h"
#include "lab/LabWindow.h"
#include "platform/appicon.h"

namespace {

constexpr const char* kUsage =
    "usage: tamrix-lab [gas options] [--run] [--compare] [ising options] [--time]\n"
    "       tamrix-lab --help | --version\n"
    "Gas options, read as the lab's boxes read them:\n"
    "  --species NAME --temperature K --box ANGSTROMS --configurations COUNT\n"
    "  --generator program|independent --seed N --refresh MS\n"
    "  --compare      run both generators side by side\n"
    "  --run          start the gas run at once\n"
    "Ising options:\n"
    "  --ising-temperature T --size L --sweeps S\n"
    "  --ising-run    start an Ising run at once\n"
    "  --sweep FROM,TO,POINTS   start a temperature sweep on the Ising page\n"
    "  --time         run the gas run once, print its result line and wall-clock\n"
    "                 seconds, and end (exit 2 if it does not finish)\n";

constexpr const char* kVersion = "1.0.4";

int Refuse(const std::string& message) {
    std::fprintf(stderr, "tamrix-lab: %s\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Answered before the application starts, so they work without a display.
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (option == "--version") {
            std::printf("tamrix-lab %s\n", kVersion);
            return 0;
        }
    }
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tamrix"));
    QApplication::setApplicationName(QStringLiteral("Tamrix Lab"));
    QApplication::setApplicationVersion(QString::fromLatin1(kVersion));
    QApplication::setWindowIcon(platform::ApplicationIcon());

    LabWindow window;
    GasPage* gas = window.Gas();
    IsingPage* ising = window.Ising();
    bool timing = false, run = false, isingRun = false;
    QStringList sweep;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        auto value = [&]() -> QString { return i + 1 < argc ? QString(argv[++i]) : QString(); };
        auto text = [&](const char* box) {
            const QString v = value();
            gas->findChild<QLineEdit*>(box)->setText(v);
            return !v.isNull();
        };
        bool ok = true;
        if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (option == "--time") {
            timing = true;
        } else if (option == "--run") {
            run = true;
        } else if (option == "--compare") {
            gas->findChild<QCheckBox*>("compareSwitch")->setChecked(true);
        } else if (option == "--temperature") {
            ok = text("temperatureBox");
        } else if (option == "--box") {
            ok = text("boxBox");
        } else if (option == "--configurations") {
            ok = text("stepsBox");
        } else if (option == "--seed") {
            ok = text("seedBox");
            ising->findChild<QLineEdit*>("isingSeedBox")->setText(gas->findChild<QLineEdit*>("seedBox")->text());
        } else if (option == "--species" || option == "--generator") {
            auto* list = gas->findChild<QComboBox*>(option == "--species" ? "speciesList" : "generatorList");
            const int index = list->findText(value(), Qt::MatchFixedString);
            ok = index >= 0;
            list->setCurrentIndex(index);
            if (option == "--generator")
                ising->findChild<QComboBox*>("isingGeneratorList")->setCurrentIndex(index);
        } else if (option == "--refresh") {
            const int ms = value().toInt(&ok);
            ok = ok && ms >= 20 && ms <= 5000;
            gas->findChild<QSpinBox*>("refreshBox")->setValue(ms);
        } else if (option == "--ising-temperature") {
            const double t = value().toDouble(&ok);
            ok = ok && t >= 0.1 && t <= 100;
            ising->findChild<QDoubleSpinBox*>("isingTemperatureBox")->setValue(t);
        } else if (option == "--size" || option == "--sweeps") {
            auto* box = ising->findChild<QSpinBox*>(option == "--size" ? "sizeBox" : "sweepsBox");
            const int n = value().toInt(&ok);
            ok = ok && n >= box->minimum() && n <= box->maximum();
            box->setValue(n);
        } else if (option == "--ising-run") {
            isingRun = true;
        } else if (option == "--sweep") {
            sweep = value().split(',');
            bool a = false, b = false, c = false;
            ok = sweep.size() == 3;
            if (ok) {
                ising->findChild<QDoubleSpinBox*>("sweepFromBox")->setValue(sweep[0].toDouble(&a));
                ising->findChild<QDoubleSpinBox*>("sweepToBox")->setValue(sweep[1].toDouble(&b));
                ising->findChild<QSpinBox*>("sweepPointsBox")->setValue(sweep[2].toInt(&c));
                ok = a && b && c;
            }
        } else {
            return Refuse("unknown option " + option + "\n" + kUsage);
        }
        if (!ok) return Refuse(option + ": missing or unusable value\n" + kUsage);
    }

    window.show();
    if (isingRun) {
        window.Pages()->setCurrentWidget(ising);
        QTimer::singleShot(0, ising, &IsingPage::StartRun);
    }
    if (!sweep.isEmpty()) {
        window.Pages()->setCurrentWidget(ising);
        QTimer::singleShot(0, ising, &IsingPage::StartSweep);
    }
    if (!timing) {
        if (run) QTimer::singleShot(0, gas, &GasPage::StartRun);
        return QApplication::exec();
    }

    QElapsedTimer clock;
    int status = 0;
    QObject::connect(gas, &GasPage::RunEnded, &application, [&] {
        const double seconds = clock.nsecsElapsed() / 1e9;
        const lab::GasSnapshot s = gas->Snapshot();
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
    QTimer::singleShot(0, gas, [&] {
        clock.start();
        gas->StartRun();
        if (!gas->Running()) {
            std::fprintf(stderr, "tamrix-lab: %s\n",
                         gas->findChild<QLabel*>("errorLabel")->text().toStdString().c_str());
            status = 2;
            QApplication::exit(status);
        }
    });
    QApplication::exec();
    return status;
}
