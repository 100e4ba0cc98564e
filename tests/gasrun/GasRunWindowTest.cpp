// "Begin Full Calculation" clicked on the real main window, as a student would:
// the boxes it shows, the plot, the status line, refusals and the program
// ending in the middle of a run. The window's line must be tamrix-gas's line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <functional>

#include "gas/RunParameters.h"
#include "platform/ui/UserInterface.h"
#include "shell/frmPlotGas.h"
#include "shell/frmTamrixMain.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ModalBoxes.h"

namespace {

const char* const kSpecies[] = {"He", "Ar", "Xe", "H2", "N2", "O2", "CH4", "CCl4"};

struct Inputs {
    QString configurations = "30000";
    QString box = "40";
    QString temperature = "100";
    int species = 0;
};

// The lines tamrix-gas prints for runs 1..runs with these inputs.
QStringList RunnerLines(const Inputs& in, int runs, QString* errors = nullptr) {
    QProcess runner;
    runner.start(QCoreApplication::applicationDirPath() + "/tamrix-gas",
                 {"--species", kSpecies[in.species], "--temperature", in.temperature, "--box",
                  in.box, "--configurations", in.configurations, "--runs", QString::number(runs)});
    if (!runner.waitForFinished(600000)) return {"tamrix-gas did not finish"};
    if (errors) *errors = QString::fromUtf8(runner.readAllStandardError());
    return QString::fromUtf8(runner.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

class GasRunWindowTest : public testing_support::MainWindowFixture {
  protected:
    void type(const Inputs& in) {
        control<QLineEdit>("Text4")->setText(in.configurations);
        control<QLineEdit>("Text2")->setText(in.box);
        control<QLineEdit>("Text1")->setText(in.temperature);
        control<QComboBox>("Combo1")->setCurrentIndex(in.species);
    }
    QString status() const { return control<QLabel>("Label8")->text(); }
    void click() { control<QPushButton>("cmdCompute")->click(); }
};

bool SameCircles(const std::vector<frmPlotGas::Circle>& circles, const std::vector<std::int32_t>& x,
                 const std::vector<std::int32_t>& y) {
    if (circles.size() + 1 != x.size()) return false;
    for (std::size_t i = 0; i < circles.size(); ++i)
        if (circles[i].x != static_cast<float>(x[i + 1]) ||
            circles[i].y != static_cast<float>(y[i + 1]))
            return false;
    return true;
}

TEST_F(GasRunWindowTest, RunShowsTheBeginBoxDrawsAndPrintsTheRunnersLines) {
    const Inputs in{"1500", "40", "100", 0};
    type(in);
    const QStringList expected = RunnerLines(in, 2);
    ASSERT_EQ(expected.size(), 2) << expected.join("|").toStdString();

    testing_support::ModalBoxAnswerer answerer;
    click();
    ASSERT_EQ(answerer.boxes().size(), 1u);
    EXPECT_EQ(answerer.boxes()[0].title, "Enter or OK to Begin");
    EXPECT_EQ(answerer.boxes()[0].text, "");
    EXPECT_EQ(answerer.boxes()[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(status(), expected[0]);

    frmPlotGas* plot = window->plotWindow();
    ASSERT_NE(plot, nullptr);
    EXPECT_TRUE(plot->isVisible());
    EXPECT_EQ(plot->heightTwips(), 5000);
    EXPECT_EQ(plot->widthTwips(), 5000);
    EXPECT_EQ(plot->scaleTop(), 400.0f);
    EXPECT_EQ(plot->scaleHeight(), -400.0f);
    EXPECT_EQ(plot->scaleWidth(), 400.0f);
    ASSERT_EQ(plot->circles().size(), 98u);
    EXPECT_EQ(plot->circles()[0].radius, 14.5f);
    EXPECT_EQ(plot->pointer(), platform::MousePointer::Arrow);
    EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);

    click();  // the second click continues the random sequence
    EXPECT_EQ(status(), expected[1]);
    EXPECT_EQ(answerer.boxes().size(), 2u);
}

TEST_F(GasRunWindowTest, PlotShowsTheLatticeUnderAThousandStepsAndTheEndAtAThousand) {
    testing_support::ModalBoxAnswerer answerer;
    type({"999", "40", "100", 0});
    click();
    const MainWindowState& state = window->state();
    ASSERT_EQ(window->plotWindow()->circles().size(), 98u);
    EXPECT_FALSE(SameCircles(window->plotWindow()->circles(), state.PosX, state.PosY));
    for (std::size_t i = 0; i < 98; ++i) {
        EXPECT_EQ(window->plotWindow()->circles()[i].x, static_cast<float>(i % 14 * 29));
        EXPECT_EQ(window->plotWindow()->circles()[i].y, static_cast<float>(i / 14 * 29));
    }

    type({"1000", "40", "100", 7});
    click();
    EXPECT_EQ(window->plotWindow()->circles().size(), 28u);  // CCl4
    EXPECT_TRUE(SameCircles(window->plotWindow()->circles(), state.PosX, state.PosY));
    EXPECT_EQ(window->plotWindow()->circles()[0].radius, 33.0f);
}

// A count beyond 32 bits (9e9) was once refused while 2,147,483,647 ran the
// limit; every count above 500,000 now gets the message and runs the limit.
TEST_F(GasRunWindowTest, ConfigurationLimitMessageThenTheRunNowAlsoBeyond32Bits) {
    for (const char* count : {"500001", "9e9"}) {
        SCOPED_TRACE(count);
        // One xenon particle in a 1-angstrom box keeps 500,000 steps short.
        const Inputs in{count, "1", "100", 2};
        type(in);
        testing_support::ModalBoxAnswerer answerer;
        click();
        ASSERT_EQ(answerer.boxes().size(), 2u);
        EXPECT_EQ(answerer.boxes()[0].title, "Number of Configurations Too Large");
        EXPECT_EQ(answerer.boxes()[0].text,
                  QString::fromStdString(window->state().ConfigLimitMessage));
        EXPECT_EQ(answerer.boxes()[1].title, "Enter or OK to Begin");
        EXPECT_EQ(window->state().ConfigCount, 500000);
        QString runnerErrors;
        EXPECT_EQ(QStringList{status()}, RunnerLines(in, 1, &runnerErrors));
        EXPECT_TRUE(runnerErrors.contains("Number of Configurations Too Large"));
    }
}

TEST_F(GasRunWindowTest, RefusedInputsShowTheirMessageAndLeaveTheProgramUsable) {
    gas::GasState reference;
    gas::InitializeGasState(reference);
    auto refusal = [&](const Inputs& in) {
        return QString::fromStdString(
            gas::ReadRunParameters(reference, in.configurations.toStdString(), in.box.toStdString(),
                                   in.temperature.toStdString(), in.species, {})
                .Refusal);
    };
    const Inputs refused[] = {
        {"0", "40", "100", 0},     {"-20", "40", "100", 0},  {"lots", "40", "100", 0},
        {"100", "0.4", "100", 0},  {"100", "-40", "100", 0}, {"100", "99999999999", "100", 0},
        {"100", "5000", "100", 0},  // last: tables too large for memory
    };
    testing_support::ModalBoxAnswerer answerer;
    // An earlier run's line must survive the refusals.
    type({"200", "10", "100", 0});
    click();
    const QString earlier = status();
    ASSERT_TRUE(earlier.startsWith("Energy = "));
    const std::int32_t generator = window->state().RandState;
    for (const Inputs& in : refused) {
        const std::size_t before = answerer.boxes().size();
        type(in);
        click();
        ASSERT_EQ(answerer.boxes().size(), before + 1) << in.configurations.toStdString();
        const testing_support::SeenBox& box = answerer.boxes().back();
        EXPECT_EQ(box.text, refusal(in)) << in.box.toStdString();
        EXPECT_FALSE(box.text.isEmpty());
        EXPECT_EQ(box.icon, QMessageBox::NoIcon);
        EXPECT_EQ(status(), earlier);
        EXPECT_EQ(window->state().RandState, generator);
        EXPECT_FALSE(window->runInProgress());
    }
    EXPECT_TRUE(answerer.boxes().back().text.contains("megabytes"));
    // Still usable: the next good run goes through.
    type({"200", "10", "100", 0});
    click();
    EXPECT_EQ(answerer.boxes().back().title, "Enter or OK to Begin");
    EXPECT_TRUE(status().startsWith("Energy = "));
    EXPECT_NE(status(), earlier);
}

TEST_F(GasRunWindowTest, SecondClickDuringARunStartsNothing) {
    const Inputs in{"3000", "40", "100", 0};
    type(in);
    int extraClicks = 0;
    // Clicks land in the run's yields: after the begin box and after redraws.
    // A click whose timer comes only after the run has ended (a fast build on
    // a busy machine) would rightly start a run of its own: it is not made.
    testing_support::ModalBoxAnswerer answerer([&](QMessageBox&) {
        for (int delay : {0, 1, 5})
            QTimer::singleShot(delay, window.data(), [&] {
                if (!window->runInProgress()) return;
                ++extraClicks;
                click();
                control<QPushButton>("Command1")->click();
            });
    });
    click();
    QCoreApplication::processEvents();
    EXPECT_GE(extraClicks, 1);
    EXPECT_EQ(answerer.boxes().size(), 1u);
    EXPECT_EQ(QStringList{status()}, RunnerLines(in, 1));
}

TEST_F(GasRunWindowTest, ExitDuringTheRunEndsItAtOnce) {
    type({"5000", "40", "100", 0});
    QPointer<frmPlotGas> plot = window->plotWindow();
    testing_support::ModalBoxAnswerer answerer([&](QMessageBox&) {
        // Chosen from the menu while the run yields right after the box.
        QTimer::singleShot(0, window.data(), [&] { window->mnuExit_Click(); });
    });
    click();
    EXPECT_EQ(endCalls, 1);
    ASSERT_FALSE(window.isNull());  // unloaded only when the event loop runs again
    EXPECT_TRUE(window->shuttingDown());
    EXPECT_EQ(window->state().RandState, 20000) << "no step after the exit";
    EXPECT_EQ(control<QLabel>("Label8")->text(), "Starting Monte Carlo ...");
    EXPECT_FALSE(window->runInProgress());
    ASSERT_FALSE(plot.isNull());
    EXPECT_EQ(plot->circles().size(), 98u);  // the starting lattice, nothing more
}

// A timing mode, not a timed test: with TAMRIX_GAS_TIMING set, a 500,000-step
// run at 200 angstroms in the window against tamrix-gas (scripts/gas-timing.sh).
TEST_F(GasRunWindowTest, TimingAgainstTheRunner) {
    if (std::getenv("TAMRIX_GAS_TIMING") == nullptr)
        GTEST_SKIP() << "set TAMRIX_GAS_TIMING=1 to time a 500,000-step run";
    const Inputs in{"500000", "200", "100", 0};
    type(in);
    testing_support::ModalBoxAnswerer answerer;
    QElapsedTimer windowClock;
    windowClock.start();
    click();
    const double windowSeconds = windowClock.nsecsElapsed() / 1e9;
    QElapsedTimer runnerClock;
    runnerClock.start();
    const QStringList lines = RunnerLines(in, 1);
    const double runnerSeconds = runnerClock.nsecsElapsed() / 1e9;
    EXPECT_EQ(QStringList{status()}, lines);
    std::printf("window %.2f s, tamrix-gas %.2f s, ratio %.3f\n", windowSeconds, runnerSeconds,
                windowSeconds / runnerSeconds);
}

}  // namespace
