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
#include <QTimer>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "lab/GasPage.h"
#include "lab/IsingPage.h"
#include "lab/LabCommandLine.h"
#include "lab/LabWindow.h"
#include "lab/LiveControls.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/AppIcon.h"

namespace {

// Fills the lab window from a checked command line, then hands control to the event loop. Options
// are written into the pages' own widgets, found by object name, before the window is shown.
// Starts are queued as zero-delay timers, so they fire once exec() is running. A timing run ends
// through the RunEnded handler or through the refused-start branch; both put the exit code in
// status, 0 for a finished run and 2 otherwise.
int Refuse(const std::string& message) {
    std::fprintf(stderr, "tamrix-lab: %s\n(tamrix-lab --help lists the options)\n",
                 message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Everything on the command line is read and checked before the
    // application starts, so help, version and refusals need no display.
    const lab::LabCommandLineReading reading =
        lab::ReadLabCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!reading.Line) return Refuse(reading.Refusal);
    const lab::LabCommandLine& options = *reading.Line;
    if (options.Help) {
        std::fputs(lab::LabUsage().c_str(), stdout);
        // Buffered output reports a failed write, such as a full disk, only when flushed, so the
        // flush decides between exit codes 0 and 1.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (options.Version) {
        std::printf("tamrix-lab %d.%d.%d\n", platform::ApplicationVersionNumbers().Major,
                    platform::ApplicationVersionNumbers().Minor,
                    platform::ApplicationVersionNumbers().Revision);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tamrix"));
    QApplication::setApplicationName(QStringLiteral("Tamrix Lab"));
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
                                            .arg(platform::ApplicationVersionNumbers().Major)
                                            .arg(platform::ApplicationVersionNumbers().Minor)
                                            .arg(platform::ApplicationVersionNumbers().Revision));
    QApplication::setWindowIcon(platform::ApplicationIcon());

    LabWindow window;
    GasPage* gas = window.Gas();
    IsingPage* ising = window.Ising();
    // An option that was not given leaves the page's default in place. The text goes in as typed,
    // and the result of findChild is used without a null check, so the object names here must
    // change together with those in the pages.
    auto text = [&](const char* box, const std::optional<std::string>& value) {
        if (value) gas->findChild<QLineEdit*>(box)->setText(QString::fromStdString(*value));
    };
    text("temperatureBox", options.Temperature);
    text("boxBox", options.Box);
    text("stepsBox", options.Configurations);
    if (options.Seed) {
        const QString seed = QString::number(*options.Seed);
        gas->findChild<QLineEdit*>("seedBox")->setText(seed);
        ising->findChild<QLineEdit*>("isingSeedBox")->setText(seed);
    }
    if (options.Species)
        gas->findChild<QComboBox*>("speciesList")->setCurrentIndex(*options.Species);
    // The optional holds a bool, so the outer test asks whether the option was given and the inner
    // one which generator it names. Both lists must keep the independent generator at index 1.
    if (options.Independent) {
        const int index = *options.Independent ? 1 : 0;
        gas->findChild<QComboBox*>("generatorList")->setCurrentIndex(index);
        ising->findChild<QComboBox*>("isingGeneratorList")->setCurrentIndex(index);
    }
    // A Qt spin box clamps setValue to its range, and a double spin box also rounds to its
    // decimals, so a box can end up holding a slightly different number from the option.
    if (options.Refresh) gas->findChild<QSpinBox*>("refreshBox")->setValue(*options.Refresh);
    if (options.Compare) gas->findChild<QCheckBox*>("compareSwitch")->setChecked(true);
    if (options.IsingTemperature)
        ising->findChild<QDoubleSpinBox*>("isingTemperatureBox")
            ->setValue(*options.IsingTemperature);
    if (options.Size) ising->findChild<QSpinBox*>("sizeBox")->setValue(*options.Size);
    if (options.Sweeps) ising->findChild<QSpinBox*>("sweepsBox")->setValue(*options.Sweeps);
    if (options.Sweep) {
        ising->findChild<QDoubleSpinBox*>("sweepFromBox")->setValue(options.Sweep->From);
        ising->findChild<QDoubleSpinBox*>("sweepToBox")->setValue(options.Sweep->To);
        ising->findChild<QSpinBox*>("sweepPointsBox")->setValue(options.Sweep->Points);
    }
    if (options.Pace)
        gas->findChild<GasLiveControls*>("gasLiveControls")->Pace()->SetRate(*options.Pace);

    window.show();
    if (options.Lesson) {
        const QString id = "lesson" + QString::fromStdString(*options.Lesson);
        // id is copied into the lambda because the timer fires after this block has ended; window
        // can be held by reference since it outlives exec().
        QTimer::singleShot(0, &window, [&window, id] { window.StartLesson(id); });
    }
    if (options.IsingRun) {
        window.Pages()->setCurrentWidget(ising);
        QTimer::singleShot(0, ising, &IsingPage::StartRun);
    }
    // The sweep option does two jobs: its numbers filled the fields above, and its presence starts
    // the sweep here.
    if (options.Sweep) {
        window.Pages()->setCurrentWidget(ising);
        QTimer::singleShot(0, ising, &IsingPage::StartSweep);
    }
    // Run matters only in an ordinary session; a timing run starts the gas by itself further down.
    if (!options.Timing) {
        if (options.Run) QTimer::singleShot(0, gas, &GasPage::StartRun);
        return QApplication::exec();
    }

    QElapsedTimer clock;
    int status = 0;
    // Connected before the run is started, so even a very short run cannot end unheard. The
    // captured clock and status are locals of main that live until exec() has returned.
    QObject::connect(gas, &GasPage::RunEnded, &application, [&] {
        // Read before the snapshot is taken, so that copying and printing do not count as run
        // time.
        const double seconds = clock.nsecsElapsed() / 1e9;
        const live::GasSnapshot s = gas->Snapshot();
        if (s.Phase != live::RunPhase::Finished) {
            std::fprintf(stderr, "tamrix-lab: the run did not finish: %s\n", s.Message.c_str());
            status = 2;
        } else {
            // The result goes to stdout and the timing to stderr, so redirected results stay free
            // of a number that changes from run to run.
            std::printf("%s\n", s.ResultText.c_str());
            std::fprintf(stderr, "lab run: %d steps, %d particles, %.3f s wall clock\n", s.Steps,
                         s.Particles, seconds);
        }
        QApplication::exit(status);
    });
    // A refused field shows its message under the field, not in the error line:
    // the page's status message carries it either way.
    QString refusal;
    QObject::connect(gas, &GasPage::StatusMessage, &application,
                     [&refusal](const QString& text) { refusal = text; });
    QTimer::singleShot(0, gas, [&] {
        // Started inside the timer, so building and showing the window is left out of the time
        // while everything StartRun does is included.
        clock.start();
        gas->StartRun();
        // A start that was refused leaves nothing running to end the loop later, so the loop is
        // ended here with the reason.
        if (!gas->Running()) {
            QString why = gas->findChild<QLabel*>("errorLabel")->text();
            if (why.isEmpty()) why = refusal;
            std::fprintf(stderr, "tamrix-lab: %s\n", why.toStdString().c_str());
            status = 2;
            QApplication::exit(status);
        }
    });
    QApplication::exec();
    return status;
}
