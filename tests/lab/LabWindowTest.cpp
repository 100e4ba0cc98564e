// The lab window driven as a student would, on the offscreen platform: runs
// that finish with the runner's numbers, Pause and Stop, the Ising sweep and
// a temperature changed mid-run, saving, and the Help menu's notes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <functional>

#include "lab/GasPage.h"
#include "lab/IsingPage.h"
#include "lab/LabChart.h"
#include "lab/LabCsv.h"
#include "lab/LabWindow.h"
#include "ising/Experiment.h"
#include "platform/paths.h"
#include "tests/support/ModalBoxes.h"

namespace {

// Lets the window run until the condition holds or the time is up.
bool WaitFor(const std::function<bool()>& condition, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// The first line tamrix-gas prints for these inputs.
QString RunnerLine(const QString& species, const QString& temperature, const QString& box,
                   const QString& configurations) {
    QProcess runner;
    runner.start(QCoreApplication::applicationDirPath() + "/tamrix-gas",
                 {"--species", species, "--temperature", temperature, "--box", box,
                  "--configurations", configurations});
    if (!runner.waitForFinished(600000)) return "tamrix-gas did not finish";
    return QString::fromUtf8(runner.readAllStandardOutput()).split('\n').value(0);
}

class LabWindowTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { QStandardPaths::setTestModeEnabled(true); }
    void SetUp() override {
        window_ = std::make_unique<LabWindow>();
        window_->show();
    }
    void TearDown() override { window_.reset(); }

    template <typename T>
    T* control(const char* name) const {
        T* widget = window_->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    void typeGas(const QString& temperature, const QString& box, const QString& steps) {
        control<QLineEdit>("temperatureBox")->setText(temperature);
        control<QLineEdit>("boxBox")->setText(box);
        control<QLineEdit>("stepsBox")->setText(steps);
    }
    void click(const char* button) { control<QPushButton>(button)->click(); }
    GasPage* gas() const { return window_->Gas(); }
    IsingPage* ising() const { return window_->Ising(); }
    bool gasEnded() const { return !gas()->Running(); }

    std::unique_ptr<LabWindow> window_;
};

QLineSeries* FirstLine(LabChart* chart) {
    return qobject_cast<QLineSeries*>(chart->chart()->series().value(0));
}

// A short run ends with a drawn energy chart and, in the result label, the
// very line tamrix-gas prints for the same inputs (both start the program
// generator afresh).
TEST_F(LabWindowTest, ShortGasRunEndsWithTheRunnersLine) {
    typeGas("100", "40", "5000");
    click("startButton");
    ASSERT_TRUE(WaitFor([&] { return gasEnded(); }, 120000));
    QApplication::processEvents();
    const lab::GasSnapshot s = gas()->Snapshot();
    ASSERT_EQ(s.Phase, lab::RunPhase::Finished);
    EXPECT_EQ(FirstLine(control<LabChart>("energyChart"))->count(), 6);  // steps 0 to 5000
    EXPECT_EQ(FirstLine(control<LabChart>("acceptanceChart"))->count(), 5);
    EXPECT_GT(FirstLine(control<LabChart>("rdfChart"))->count(), 10);
    const QString runner = RunnerLine("He", "100", "40", "5000");
    ASSERT_TRUE(runner.startsWith("Energy = ")) << runner.toStdString();
    EXPECT_EQ(QString::fromStdString(s.ResultText), runner);
    EXPECT_TRUE(control<QLabel>("resultLabel")->text().contains(runner));
    EXPECT_EQ(control<QLabel>("particlesLabel")->text(), "N = 98");
    EXPECT_EQ(control<QLabel>("stepLabel")->text(), "step 5000 of 5000");
    EXPECT_TRUE(control<QPushButton>("startButton")->isEnabled());
}

TEST_F(LabWindowTest, PauseHoldsTheStepCounterAndResumeGoesOn) {
    typeGas("100", "40", "500000");
    // g(r) and the mean are taken from this step on.
    control<QSpinBox>("averageFromBox")->setValue(1000);
    click("startButton");
    ASSERT_TRUE(WaitFor([&] { return gas()->Snapshot().Steps > 2000; }, 60000));
    click("pauseButton");
    EXPECT_EQ(control<QPushButton>("pauseButton")->text(), "Resume");
    ASSERT_TRUE(WaitFor([&] { return gas()->Snapshot().Phase == lab::RunPhase::Paused; }, 5000));
    const std::int32_t held = gas()->Snapshot().Steps;
    const QString label = control<QLabel>("stepLabel")->text();
    WaitFor([] { return false; }, 500);
    EXPECT_EQ(gas()->Snapshot().Steps, held);
    EXPECT_EQ(control<QLabel>("stepLabel")->text(), label);
    // While paused, the analysis gives the full sum, the mean and g(r) so far.
    click("analyseButton");
    ASSERT_TRUE(WaitFor([&] { return gas()->Snapshot().Analysed; }, 30000));
    EXPECT_EQ(gas()->Snapshot().Steps, held);
    EXPECT_FALSE(gas()->Snapshot().Result.PairCorrelation.G.empty());
    EXPECT_EQ(gas()->Snapshot().Result.AverageFrom, 1000);
    EXPECT_GT(gas()->Snapshot().Result.MeanEnergy.Blocks, 0u);
    click("pauseButton");
    ASSERT_TRUE(WaitFor([&] { return gas()->Snapshot().Steps > held; }, 30000));
    click("stopButton");
    EXPECT_FALSE(gas()->Running());
}

// Stop on a 400-angstrom box (9,660 particles, tables of 128 MB) ends the
// run within 100 ms, from the click to the worker's last state. Three runs
// are stopped and the middle time is held to the bound: on a machine shared
// with other builds one stop can wait that long for a core.
TEST_F(LabWindowTest, StopEndsALargeBoxRunWithinATenthOfASecond) {
    typeGas("100", "400", "500000");
    std::vector<double> times;
    for (int run = 0; run < 3; ++run) {
        click("startButton");
        ASSERT_TRUE(WaitFor([&] { return gas()->Snapshot().Steps > 0; }, 300000));
        WaitFor([] { return false; }, 300);
        QElapsedTimer clock;
        clock.start();
        click("stopButton");
        const double seconds = clock.nsecsElapsed() / 1e9;
        EXPECT_FALSE(gas()->Running());
        EXPECT_EQ(gas()->Snapshot().Phase, lab::RunPhase::Stopped);
        EXPECT_LE(gas()->LastStopSeconds(), seconds);
        times.push_back(gas()->LastStopSeconds());
        std::printf("stop at 400 A: %.1f ms to the run's last state, %.1f ms for the click\n",
                    gas()->LastStopSeconds() * 1000, seconds * 1000);
    }
    std::sort(times.begin(), times.end());
    EXPECT_LT(times[1], 0.1);
}

TEST_F(LabWindowTest, BadSeedIsRefusedAndChangesNothing) {
    control<QComboBox>("generatorList")->setCurrentIndex(1);
    for (const char* seed : {"", "-5", "12x", "99999999999999999999"}) {
        control<QLineEdit>("seedBox")->setText(seed);
        click("startButton");
        EXPECT_FALSE(gas()->Running()) << seed;
        EXPECT_TRUE(control<QLabel>("errorLabel")->text().startsWith("Seed:")) << seed;
        EXPECT_EQ(gas()->Snapshot().Phase, lab::RunPhase::Idle);
    }
}

TEST_F(LabWindowTest, RefusedBoxShowsTheWindowsMessage) {
    typeGas("100", "0.4", "1000");
    click("startButton");
    ASSERT_TRUE(WaitFor([&] { return gasEnded(); }, 10000));
    WaitFor([&] { return !control<QLabel>("errorLabel")->text().isEmpty(); }, 2000);
    EXPECT_TRUE(control<QLabel>("errorLabel")->text().startsWith("Box Size"));
}

// Compare mode runs both generators with the same inputs: two pictures, two
// energy curves on one chart, each with its own result.
TEST_F(LabWindowTest, CompareModeRunsBothGenerators) {
    typeGas("100", "40", "3000");
    control<QCheckBox>("compareSwitch")->setChecked(true);
    click("startButton");
    ASSERT_TRUE(WaitFor([&] { return gasEnded(); }, 120000));
    QApplication::processEvents();
    EXPECT_EQ(gas()->SettingsOf(0).Source, lab::Generator::Program);
    EXPECT_EQ(gas()->SettingsOf(1).Source, lab::Generator::Independent);
    EXPECT_TRUE(control<ParticleView>("particleView2")->isVisible());
    EXPECT_EQ(control<ParticleView>("particleView2")->ParticleCount(), 98u);
    auto series = control<LabChart>("energyChart")->chart()->series();
    EXPECT_EQ(qobject_cast<QLineSeries*>(series[0])->count(), 4);
    EXPECT_EQ(qobject_cast<QLineSeries*>(series[1])->count(), 4);
    EXPECT_NE(gas()->Snapshot(0).ResultText, gas()->Snapshot(1).ResultText);
    EXPECT_EQ(QString::fromStdString(gas()->Snapshot(0).ResultText), RunnerLine("He", "100", "40", "3000"));
}

// Saving writes every chart as PNG and SVG and the tables; the result table
// carries the runner's own line and its numbers.
TEST_F(LabWindowTest, SavingWritesChartsAndTablesWithTheRunnersNumbers) {
    typeGas("50", "30", "4000");
    control<QComboBox>("speciesList")->setCurrentIndex(1);
    click("startButton");
    ASSERT_TRUE(WaitFor([&] { return gasEnded(); }, 120000));
    QTemporaryDir folder;
    QString error;
    const QStringList written = gas()->SaveAll(folder.path(), error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(written.size(), 3 * 2 + 4);
    QImage picture(folder.path() + "/gas-energy.png");
    EXPECT_FALSE(picture.isNull());
    QFile svg(folder.path() + "/gas-energy.svg");
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(svg.readAll().contains("<svg"));

    // The result row, the trace and g(r) are tamrix-gas's for the same
    // inputs, digit for digit.
    QProcess runner;
    runner.start(QCoreApplication::applicationDirPath() + "/tamrix-gas",
                 {"--species", "Ar", "--temperature", "50", "--box", "30", "--configurations",
                  "4000", "--trace", "1000", "--trace-file", folder.path() + "/runner-trace.csv",
                  "--rdf", "--rdf-file", folder.path() + "/runner-rdf.csv", "--csv",
                  folder.path() + "/runner-result.csv"});
    ASSERT_TRUE(runner.waitForFinished(600000));
    const QString line = QString::fromUtf8(runner.readAllStandardOutput()).split('\n').value(0);
    EXPECT_EQ(QString::fromStdString(gas()->Snapshot().ResultText), line);
    auto read = [&](const QString& name) {
        QFile file(folder.path() + "/" + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing " + name.toUtf8());
    };
    EXPECT_EQ(read("gas-result.csv"), read("runner-result.csv"));
    EXPECT_EQ(read("gas-trace.csv"), read("runner-trace.csv"));
    EXPECT_EQ(read("gas-rdf.csv"), read("runner-rdf.csv"));

    QFile configuration(folder.path() + "/gas-configuration.txt");
    ASSERT_TRUE(configuration.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(configuration.readAll()).count('\n'), 1 + gas()->Snapshot().Particles);
}

TEST_F(LabWindowTest, SavingToAFolderThatCannotBeWrittenSaysSo) {
    QString error;
    gas()->SaveAll("/nonexistent/folder", error);
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(LabWindowTest, TheLastFolderIsRemembered) {
    QTemporaryDir folder;
    LabWindow::RememberFolder(folder.path());
    EXPECT_EQ(LabWindow::LastFolder(), folder.path());
    LabWindow::RememberFolder(folder.path() + "/gone");
    EXPECT_EQ(LabWindow::LastFolder(), QDir::homePath());
}

// A five-point sweep draws five points with error bars on each of its four
// charts.
TEST_F(LabWindowTest, FivePointSweepDrawsFivePointsWithErrorBars) {
    window_->Pages()->setCurrentWidget(ising());
    control<QSpinBox>("sizeBox")->setValue(8);
    control<QSpinBox>("sweepsBox")->setValue(600);
    control<QSpinBox>("discardBox")->setValue(100);
    control<QDoubleSpinBox>("sweepFromBox")->setValue(1.5);
    control<QDoubleSpinBox>("sweepToBox")->setValue(3.5);
    control<QSpinBox>("sweepPointsBox")->setValue(5);
    click("sweepButton");
    ASSERT_TRUE(WaitFor([&] { return !ising()->Sweeping(); }, 120000));
    QApplication::processEvents();
    ising()->Refresh();
    for (const char* name : {"sweepMagnetisationChart", "sweepEnergyChart", "sweepHeatCapacityChart",
                             "sweepSusceptibilityChart"}) {
        LabChart* chart = control<LabChart>(name);
        auto* points = qobject_cast<QScatterSeries*>(chart->chart()->series().value(0));
        ASSERT_NE(points, nullptr) << name;
        EXPECT_EQ(points->count(), 5) << name;
        EXPECT_EQ(chart->ErrorBarCount(), 5) << name;
    }
    const lab::SweepSnapshot sweep = ising()->SweepResult();
    ASSERT_EQ(sweep.Results.size(), 5u);
    EXPECT_DOUBLE_EQ(sweep.Results[2].Settings.Temperature, 2.5);
    for (const ising::ExperimentResult& r : sweep.Results)
        EXPECT_GT(r.Averages.AbsMagnetisation.StandardError, 0.0);
    // Ordered at 1.5, disordered at 3.5.
    EXPECT_GT(sweep.Results.front().Averages.AbsMagnetisation.Mean, 0.9);
    EXPECT_LT(sweep.Results.back().Averages.AbsMagnetisation.Mean, 0.5);

    QTemporaryDir folder;
    QString error;
    ising()->SaveAll(folder.path(), error);
    ASSERT_TRUE(error.isEmpty());
    QFile csv(folder.path() + "/ising-sweep.csv");
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray saved = csv.readAll();
    EXPECT_EQ(saved.count('\n'), 6);
    // The table is tamrix-ising's for the same inputs, digit for digit.
    QProcess runner;
    const QString runnerCsv = folder.path() + "/runner.csv";
    runner.start(QCoreApplication::applicationDirPath() + "/tamrix-ising",
                 {"--size", "8", "--sweeps", "600", "--equilibration", "100", "--temperatures",
                  "1.5,2,2.5,3,3.5", "--csv", runnerCsv});
    ASSERT_TRUE(runner.waitForFinished(600000));
    QFile expected(runnerCsv);
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved, expected.readAll());
    EXPECT_FALSE(QImage(folder.path() + "/ising-sweepmagnetisation.png").isNull());
}

// Heating the magnet during a run: the trace records the old temperature up
// to some sweep and the new one after it, never going back.
TEST_F(LabWindowTest, TemperatureChangedDuringAnIsingRunTakesEffect) {
    window_->Pages()->setCurrentWidget(ising());
    control<QDoubleSpinBox>("isingTemperatureBox")->setValue(1.5);
    control<QSpinBox>("sweepsBox")->setValue(1000000);
    click("isingStartButton");
    ASSERT_TRUE(WaitFor([&] { return ising()->Snapshot().SweepsDone > 5; }, 30000));
    control<QDoubleSpinBox>("isingTemperatureBox")->setValue(3.0);
    const std::int64_t changedAfter = ising()->Snapshot().SweepsDone;
    ASSERT_TRUE(WaitFor([&] { return ising()->Snapshot().Temperature == 3.0; }, 30000));
    ASSERT_TRUE(WaitFor([&] { return ising()->Snapshot().SweepsDone > changedAfter + 20; }, 30000));
    click("isingStopButton");
    const lab::IsingSnapshot s = ising()->Snapshot();
    EXPECT_EQ(s.Phase, lab::RunPhase::Stopped);
    std::size_t firstHot = s.Trace.size();
    for (std::size_t i = 0; i < s.Trace.size(); ++i)
        if (s.Trace[i].Temperature == 3.0) {
            firstHot = i;
            break;
        }
    ASSERT_LT(firstHot, s.Trace.size());
    EXPECT_GE(static_cast<std::int64_t>(firstHot) + 1, changedAfter);
    for (std::size_t i = 0; i < s.Trace.size(); ++i)
        ASSERT_EQ(s.Trace[i].Temperature, i < firstHot ? 1.5 : 3.0) << "sweep " << i + 1;
    ASSERT_TRUE(s.HasResult);
    EXPECT_FALSE(s.Result.Averages.OneTemperature);
    EXPECT_EQ(FirstLine(control<LabChart>("temperatureTraceChart"))->at(0).y(), 1.5);
}

TEST_F(LabWindowTest, TeacherNotesThatAreMissingAreSaidToBeNotInstalled) {
    QTemporaryDir folder;
    platform::SetApplicationFolderForTesting(folder.path().toStdString());
    testing_support::ModalBoxAnswerer answerer;
    window_->findChild<QAction*>("mnuTeacherNotes")->trigger();
    ASSERT_EQ(answerer.boxes().size(), 1u);
    EXPECT_TRUE(answerer.boxes()[0].text.contains("not installed"));
    EXPECT_TRUE(answerer.boxes()[0].text.contains("TamrixTeacher.chm"));
    platform::SetApplicationFolderForTesting({});
}

}  // namespace
