// The lab window driven as a student would, on the offscreen platform: runs
// that finish with the runner's numbers, Pause and Stop (which keeps what was
// measured), the Ising sweep beside its exact curves and a temperature
// changed mid-run, bad inputs named at their boxes, saving pictures at a
// chosen size with whole legends and a report, and the Help menu's notes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QWheelEvent>
#include <algorithm>
#include <functional>
#include <map>

#include "gas/Experiment.h"
#include "gas/GasState.h"
#include "gas/Pressure.h"
#include "gas/RunParameters.h"
#include "gas/Simulation.h"
#include "ising/ExactSolution.h"
#include "ising/Experiment.h"
#include "lab/GasPage.h"
#include "lab/IsingPage.h"
#include "lab/LabChart.h"
#include "lab/LabCommandLine.h"
#include "lab/LabWindow.h"
#include "lab/LatticeViews.h"
#include "lab/Lessons.h"
#include "lab/LiveControls.h"
#include "lab/MetropolisView.h"
#include "live/GasLabRun.h"
#include "live/LabCsv.h"
#include "platform/paths/Paths.h"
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
// The Lab's gas defaults as tamrix-gas options (the seeds' defaults agree).
const QStringList kLabGasDefaults = {"--generator", "independent", "--hard-core"};

QStringList RunnerLines(const QString& species, const QString& temperature, const QString& box,
                        const QString& configurations, const QStringList& more) {
    QProcess runner;
    runner.start(QCoreApplication::applicationDirPath() + "/tamrix-gas",
                 QStringList{"--species", species, "--temperature", temperature, "--box", box,
                             "--configurations", configurations} +
                     more);
    if (!runner.waitForFinished(600000)) return {"tamrix-gas did not finish"};
    return QString::fromUtf8(runner.readAllStandardOutput()).split('\n');
}
QString RunnerLine(const QString& species, const QString& temperature, const QString& box,
                   const QString& configurations, const QStringList& more = kLabGasDefaults) {
    return RunnerLines(species, temperature, box, configurations, more).value(0);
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

QStringList ListOf(const QString& text) {
    return text.split(',', Qt::SkipEmptyParts);
}

QLineSeries* FirstLine(LabChart* chart) {
    return qobject_cast<QLineSeries*>(chart->chart()->series().value(0));
}

// A short run ends with a drawn energy chart and, in the result label, the
// very line tamrix-gas prints for the same inputs; by default those are the
// independent generator with the hard core, and the mean label names the
// start tamrix-gas --average-from auto chooses and says what it says of the
// mean's error.
TEST_F(LabWindowTest, ShortGasRunEndsWithTheRunnersLine) {
    EXPECT_EQ(control<QComboBox>("generatorList")->currentText(), "independent");
    EXPECT_TRUE(control<QCheckBox>("hardCoreSwitch")->isChecked());
    EXPECT_EQ(control<QSpinBox>("averageFromBox")->text(), "auto");
    typeGas("100", "40", "5000");
    click("startButton");
    ASSERT_TRUE(WaitFor([&] { return gasEnded(); }, 120000));
    QApplication::processEvents();
    const live::GasSnapshot s = gas()->Snapshot();
    ASSERT_EQ(s.Phase, live::RunPhase::Finished);
    EXPECT_EQ(FirstLine(control<LabChart>("energyChart"))->count(), 6);  // steps 0 to 5000
    EXPECT_EQ(FirstLine(control<LabChart>("acceptanceChart"))->count(), 5);
    EXPECT_GT(FirstLine(control<LabChart>("rdfChart"))->count(), 10);
    const QStringList lines = RunnerLines("He", "100", "40", "5000",
                                          kLabGasDefaults + QStringList{"--average-from", "auto"});
    const QString runner = lines.value(0);
    ASSERT_TRUE(runner.startsWith("Energy = ")) << runner.toStdString();
    EXPECT_EQ(QString::fromStdString(s.ResultText), runner);
    EXPECT_TRUE(control<QLabel>("resultLabel")->text().contains(runner));
    // "  mean over steps A..5000 (the start chosen ...): E/(N epsilon) = v (words)  E = ..."
    const QRegularExpressionMatch mean =
        QRegularExpression(
            R"(mean over steps (\d+)\.\.5000 .*: E/\(N epsilon\) = \S+( ± \S+)? (\(.*\))  E = )")
            .match(lines.value(3));
    ASSERT_TRUE(mean.hasMatch()) << lines.join('\n').toStdString();
    const QString label = control<QLabel>("meanLabel")->text();
    EXPECT_TRUE(label.startsWith("Mean E/N over steps " + mean.captured(1) +
                                 " to 5000 (the start chosen from the energy series): "))
        << label.toStdString();
    EXPECT_TRUE(label.contains(mean.captured(3))) << label.toStdString();
    EXPECT_EQ(control<QLabel>("particlesLabel")->text(), "N = 98");
    EXPECT_EQ(control<QLabel>("stepLabel")->text(), "step 5000 of 5000");
    EXPECT_TRUE(control<QPushButton>("startButton")->isEnabled());
}

// An observable of the engine's table, ticked on the page: the runner's line
// for it under the mean, and its columns in the page's CSV.
TEST_F(LabWindowTest, AnObservableTickedShowsTheRunnersLineAndColumns) {
    control<QCheckBox>("observe_nearest_neighbour_A")->setChecked(true);
    typeGas("100", "40", "20000");
    click("startButton");
    ASSERT_TRUE(WaitFor([&] { return gasEnded(); }, 120000));
    QApplication::processEvents();
    const QStringList lines =
        RunnerLines("He", "100", "40", "20000",
                    kLabGasDefaults +
                        QStringList{"--average-from", "auto", "--observe", "nearest_neighbour_A"});
    const QString runner = lines.filter("mean nearest-neighbour distance = ").value(0).trimmed();
    ASSERT_FALSE(runner.isEmpty()) << lines.join('\n').toStdString();
    EXPECT_TRUE(control<QLabel>("meanLabel")->text().contains(runner))
        << control<QLabel>("meanLabel")->text().toStdString();
    const QStringList csv =
        QString::fromStdString(live::GasResultCsv(gas()->Snapshot())).split('\n');
    ASSERT_GE(csv.size(), 2);
    EXPECT_TRUE(
        csv[0].endsWith(",nearest_neighbour_A,nearest_neighbour_A_err,"
                        "nearest_neighbour_A_tau_int_steps,"
                        "nearest_neighbour_A_effective_samples,"
                        "nearest_neighbour_A_error_known"))
        << csv[0].toStdString();
    EXPECT_EQ(csv[0].count(','), csv[1].count(','));
}

TEST_F(LabWindowTest, PauseHoldsTheStepCounterAndResumeGoesOn) {
    typeGas("100", "40", "500000");
    // g(r) and the mean are taken from this step on.
    control<QSpinBox>("averageFromBox")->setValue(1000);
    click("startButton");
    ASSERT_TRUE(WaitFor([&] { return gas()->Snapshot().Steps > 2000; }, 60000));
    click("pauseButton");
    EXPECT_EQ(control<QPushButton>("pauseButton")->text(), "Resume");
    ASSERT_TRUE(WaitFor([&] { return gas()->Snapshot().Phase == live::RunPhase::Paused; }, 5000));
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
    EXPECT_GT(gas()->Snapshot().Result.MeanEnergy.Samples, 0u);
    click("pauseButton");
    ASSERT_TRUE(WaitFor([&] { return gas()->Snapshot().Steps > held; }, 30000));
    click("stopButton");
    EXPECT_FALSE(gas()->Running());
}

// Stop on a 400-angstrom box (9,660 particles, tables of 128 MB) ends the
// run and leaves its last state, three times over; the time each stop took
// is printed. The bound on that time (a tenth of a second) is a speed goal,
// held by pace_bench's StopBox400 rather than here, where the verdict would
// depend on how busy the machine is.
TEST_F(LabWindowTest, StopEndsALargeBoxRun) {
    typeGas("100", "400", "500000");
    for (int run = 0; run < 3; ++run) {
        click("startButton");
        ASSERT_TRUE(WaitFor([&] { return gas()->Snapshot().Steps > 0; }, 300000));
        WaitFor([] { return false; }, 300);
        QElapsedTimer clock;
        clock.start();
        click("stopButton");
        const double seconds = clock.nsecsElapsed() / 1e9;
        EXPECT_FALSE(gas()->Running());
        EXPECT_EQ(gas()->Snapshot().Phase, live::RunPhase::Stopped);
        EXPECT_GT(gas()->Snapshot().Steps, 0);
        EXPECT_LT(gas()->Snapshot().Steps, 500000);
        EXPECT_LE(gas()->LastStopSeconds(), seconds);
        std::printf("stop at 400 A: %.1f ms to the run's last state, %.1f ms for the click\n",
                    gas()->LastStopSeconds() * 1000, seconds * 1000);
    }
}

TEST_F(LabWindowTest, BadSeedIsRefusedAndChangesNothing) {
    control<QComboBox>("generatorList")->setCurrentIndex(1);
    for (const char* seed : {"", "-5", "12x", "99999999999999999999"}) {
        control<QLineEdit>("seedBox")->setText(seed);
        click("startButton");
        EXPECT_FALSE(gas()->Running()) << seed;
        EXPECT_TRUE(gas()->FieldMessage("seedBox").startsWith("Seed:")) << seed;
        EXPECT_EQ(gas()->Snapshot().Phase, live::RunPhase::Idle);
    }
}

TEST_F(LabWindowTest, RefusedBoxShowsTheWindowsMessageUnderTheBox) {
    typeGas("100", "0.4", "1000");
    click("startButton");
    ASSERT_TRUE(WaitFor([&] { return gasEnded(); }, 10000));
    WaitFor([&] { return !gas()->FieldMessage("boxBox").isEmpty(); }, 2000);
    EXPECT_TRUE(gas()->FieldMessage("boxBox").startsWith("Box Size"));
    // The charts a refused run leaves are empty, with the empty charts' axes.
    EXPECT_EQ(FirstLine(control<LabChart>("energyChart"))->count(), 0);
    EXPECT_EQ(control<LabChart>("rdfChart")->TickLabels(Qt::Vertical).first(), "0");
}

// Every unusable input is named in words under its own box; no run starts
// and nothing else changes.
TEST_F(LabWindowTest, EachBadGasInputIsNamedUnderItsBox) {
    const struct {
        const char *temperature, *box, *steps, *field, *start;
    } cases[] = {{"", "40", "1000", "temperatureBox", "Temperature:"},
                 {"abc", "40", "1000", "temperatureBox", "Temperature:"},
                 {"12abc", "40", "1000", "temperatureBox", "Temperature:"},
                 {"0", "40", "1000", "temperatureBox", "Temperature:"},
                 {"0.05", "40", "1000", "temperatureBox", "Temperature:"},
                 {"-20", "40", "1000", "temperatureBox", "Temperature:"},
                 {"nan", "40", "1000", "temperatureBox", "Temperature:"},
                 {"100", "", "1000", "boxBox", "Box size:"},
                 {"100", "forty", "1000", "boxBox", "Box size:"},
                 {"100", "-3", "1000", "boxBox", "Box size:"},
                 {"100", "40", "1e9", "stepsBox", "Steps: at most 500,000"},
                 {"100", "40", "500001", "stepsBox", "Steps: at most 500,000"},
                 {"100", "40", "0", "stepsBox", "Steps:"},
                 {"100", "40", "1.5", "stepsBox", "Steps:"},
                 {"100", "40", "", "stepsBox", "Steps:"}};
    for (const auto& c : cases) {
        typeGas(c.temperature, c.box, c.steps);
        click("startButton");
        EXPECT_FALSE(gas()->Running()) << c.temperature << " " << c.box << " " << c.steps;
        EXPECT_EQ(gas()->Snapshot().Phase, live::RunPhase::Idle);
        EXPECT_TRUE(gas()->FieldMessage(c.field).startsWith(c.start))
            << c.field << ": " << gas()->FieldMessage(c.field).toStdString();
        // Only the box at fault says anything.
        for (const char* other : {"temperatureBox", "boxBox", "stepsBox"})
            if (std::string(other) != c.field) {
                EXPECT_TRUE(gas()->FieldMessage(other).isEmpty()) << other;
            }
        EXPECT_TRUE(gas()->StatusBar()->currentMessage().startsWith(c.start));
    }
    // Counts typed into the spin boxes are checked too, not clamped.
    typeGas("100", "40", "1000");
    control<QSpinBox>("traceIntervalBox")->setValue(600000);
    click("startButton");
    ASSERT_TRUE(WaitFor([&] { return gasEnded(); }, 10000));
    WaitFor([&] { return !gas()->FieldMessage("traceIntervalBox").isEmpty(); }, 2000);
    EXPECT_TRUE(gas()->FieldMessage("traceIntervalBox").startsWith("Trace every"));
    EXPECT_EQ(control<QSpinBox>("traceIntervalBox")->value(), 600000);
}

TEST_F(LabWindowTest, EachBadIsingInputIsNamedUnderItsBox) {
    window_->Pages()->setCurrentWidget(ising());
    const struct {
        int size;
        double temperature;
        int sweeps, discard;
        const char *field, *start;
    } cases[] = {{5000, 2, 100, 10, "sizeBox", "Size:"},
                 {1, 2, 100, 10, "sizeBox", "Size:"},
                 {20, 0, 100, 10, "isingTemperatureBox", "Temperature:"},
                 {20, 0.05, 100, 10, "isingTemperatureBox", "Temperature:"},
                 {20, 101, 100, 10, "isingTemperatureBox", "Temperature:"},
                 {20, 2, 0, 0, "sweepsBox", "Sweeps:"},
                 {20, 2, 20000000, 0, "sweepsBox", "Sweeps:"},
                 {20, 2, 100, 100, "discardBox", "Discard first sweeps:"}};
    for (const auto& c : cases) {
        control<QSpinBox>("sizeBox")->setValue(c.size);
        control<QDoubleSpinBox>("isingTemperatureBox")->setValue(c.temperature);
        control<QSpinBox>("sweepsBox")->setValue(c.sweeps);
        control<QSpinBox>("discardBox")->setValue(c.discard);
        click("isingStartButton");
        EXPECT_FALSE(ising()->Running()) << c.field;
        // The value typed stays as typed.
        EXPECT_EQ(control<QSpinBox>("sizeBox")->value(), c.size);
        EXPECT_TRUE(ising()->FieldMessage(c.field).startsWith(c.start))
            << c.field << ": " << ising()->FieldMessage(c.field).toStdString();
    }
    control<QSpinBox>("sizeBox")->setValue(8);
    control<QDoubleSpinBox>("isingTemperatureBox")->setValue(2);
    control<QSpinBox>("sweepsBox")->setValue(100);
    control<QSpinBox>("discardBox")->setValue(10);
    const struct {
        double from, to;
        int points;
        const char *field, *start;
    } sweeps[] = {{0, 3, 5, "sweepFromBox", "From T:"},
                  {1, 500, 5, "sweepToBox", "To T:"},
                  {1, 3, 1, "sweepPointsBox", "Points:"},
                  {1, 3, 201, "sweepPointsBox", "Points:"}};
    for (const auto& c : sweeps) {
        control<QDoubleSpinBox>("sweepFromBox")->setValue(c.from);
        control<QDoubleSpinBox>("sweepToBox")->setValue(c.to);
        control<QSpinBox>("sweepPointsBox")->setValue(c.points);
        click("sweepButton");
        EXPECT_FALSE(ising()->Sweeping()) << c.field;
        EXPECT_TRUE(ising()->FieldMessage(c.field).startsWith(c.start)) << c.field;
    }
}

// Stop keeps what was measured: after Pause, Analyse, Resume and Stop, the
// analysis of every step made comes with its error, g(r) and Analyse stay.
TEST_F(LabWindowTest, StopThenAnalyseGivesPairCorrelationAndAnError) {
    typeGas("100", "40", "500000");
    control<QSpinBox>("averageFromBox")->setValue(1000);
    click("startButton");
    ASSERT_TRUE(WaitFor([&] { return gas()->Snapshot().Steps > 3000; }, 60000));
    click("pauseButton");
    ASSERT_TRUE(WaitFor([&] { return gas()->Snapshot().Phase == live::RunPhase::Paused; }, 5000));
    click("analyseButton");
    ASSERT_TRUE(WaitFor([&] { return gas()->Snapshot().Analysed; }, 30000));
    click("pauseButton");
    ASSERT_TRUE(WaitFor([&] { return gas()->Snapshot().Steps > 20000; }, 60000));
    click("stopButton");
    EXPECT_FALSE(gas()->Running());
    EXPECT_TRUE(control<QPushButton>("analyseButton")->isEnabled());
    click("analyseButton");
    ASSERT_TRUE(WaitFor([&] { return gas()->Snapshot().Analysed && !gas()->Analysing(); }, 60000));
    QApplication::processEvents();
    gas()->Refresh();
    const live::GasSnapshot s = gas()->Snapshot();
    EXPECT_EQ(s.Phase, live::RunPhase::Stopped);
    EXPECT_GT(s.Steps, 20000);
    EXPECT_EQ(s.Result.Steps, s.Steps);
    EXPECT_FALSE(s.Result.PairCorrelation.G.empty());
    EXPECT_TRUE(s.Result.MeanEnergy.ErrorKnown);
    EXPECT_GT(s.Result.MeanEnergy.StandardError, 0.0);
    EXPECT_GT(FirstLine(control<LabChart>("rdfChart"))->count(), 10);
    EXPECT_TRUE(control<QLabel>("meanLabel")->text().contains("\u00b1"))
        << control<QLabel>("meanLabel")->text().toStdString();
    EXPECT_TRUE(control<QLabel>("resultLabel")->text().contains("Energy = "));
}

// Compare mode runs both generators with the same inputs: two pictures, two
// energy curves on one chart, each with its own result.
TEST_F(LabWindowTest, CompareModeRunsBothGenerators) {
    typeGas("100", "40", "3000");
    control<QCheckBox>("compareSwitch")->setChecked(true);
    click("startButton");
    ASSERT_TRUE(WaitFor([&] { return gasEnded(); }, 120000));
    QApplication::processEvents();
    EXPECT_EQ(gas()->SettingsOf(0).Source, montecarlo::Generator::Program);
    EXPECT_EQ(gas()->SettingsOf(1).Source, montecarlo::Generator::Independent);
    EXPECT_TRUE(control<ParticleView>("particleView2")->isVisible());
    EXPECT_EQ(control<ParticleView>("particleView2")->ParticleCount(), 98u);
    auto series = control<LabChart>("energyChart")->chart()->series();
    EXPECT_EQ(qobject_cast<QLineSeries*>(series[0])->count(), 4);
    EXPECT_EQ(qobject_cast<QLineSeries*>(series[1])->count(), 4);
    EXPECT_NE(gas()->Snapshot(0).ResultText, gas()->Snapshot(1).ResultText);
    EXPECT_EQ(QString::fromStdString(gas()->Snapshot(0).ResultText),
              RunnerLine("He", "100", "40", "3000", {"--hard-core"}));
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
    // Five charts and the particles, in two forms; four tables (no pressure
    // was asked for, and no density sweep made).
    EXPECT_EQ(written.size(), 5 * 2 + 2 + 4);
    // Pictures of the default size, whatever the window's.
    QImage picture(folder.path() + "/gas-energy.png");
    EXPECT_EQ(picture.size(), QSize(2000, 1400));
    EXPECT_EQ(QImage(folder.path() + "/gas-particles.png").size(), QSize(2000, 1400));
    QFile svg(folder.path() + "/gas-energy.svg");
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(svg.readAll().contains("<svg"));

    // The result row, the trace and g(r) are tamrix-gas's for the same
    // inputs, digit for digit.
    QProcess runner;
    runner.start(
        QCoreApplication::applicationDirPath() + "/tamrix-gas",
        QStringList{"--species", "Ar", "--temperature", "50", "--box", "30", "--configurations",
                    "4000", "--trace", "1000", "--trace-file", folder.path() + "/runner-trace.csv",
                    "--rdf", "--rdf-file", folder.path() + "/runner-rdf.csv", "--csv",
                    folder.path() + "/runner-result.csv", "--average-from", "auto"} +
            kLabGasDefaults);
    ASSERT_TRUE(runner.waitForFinished(600000));
    const QString line = QString::fromUtf8(runner.readAllStandardOutput()).split('\n').value(0);
    EXPECT_EQ(QString::fromStdString(gas()->Snapshot().ResultText), line);
    auto read = [&](const QString& name) {
        QFile file(folder.path() + "/" + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll()
                                              : QByteArray("missing " + name.toUtf8());
    };
    EXPECT_EQ(read("gas-result.csv"), read("runner-result.csv"));
    EXPECT_EQ(read("gas-trace.csv"), read("runner-trace.csv"));
    EXPECT_EQ(read("gas-rdf.csv"), read("runner-rdf.csv"));

    QFile configuration(folder.path() + "/gas-configuration.txt");
    ASSERT_TRUE(configuration.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(configuration.readAll()).count('\n'),
              1 + gas()->Snapshot().Particles);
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

// A five-point sweep draws five points on each of its four charts, each with
// an error bar where its run supports one; the status line counts the values
// too short for one (this short sweep of a small magnet has some near Tc).
// The series of a chart with that name, or null.
QAbstractSeries* SeriesNamed(LabChart* chart, const QString& name) {
    for (QAbstractSeries* series : chart->chart()->series())
        if (series->name() == name) return series;
    return nullptr;
}

// N typed into the Particles box with the pressure ticked: the run has that
// many particles, the readout gives the pressure so far while it runs and at
// the end the very Z line tamrix-gas prints for the same inputs, and P(t)
// has a point for each sample beside the ideal gas's NkT/A.
TEST_F(LabWindowTest, ATypedParticleCountRunsAndReadsOutTheRunnersPressure) {
    control<QComboBox>("speciesList")->setCurrentIndex(1);
    control<QCheckBox>("minimumImageSwitch")->setChecked(true);
    control<QCheckBox>("observe_pressure")->setChecked(true);
    control<QLineEdit>("particlesBox")->setText("20");
    typeGas("124", "40", "200000");
    click("startButton");
    QLabel* readout = control<QLabel>("pressureLabel");
    EXPECT_TRUE(WaitFor(
        [&] { return readout->text().startsWith("Pressure so far, from step ") || gasEnded(); },
        120000));
    EXPECT_TRUE(readout->text().contains("Z = PA/(NkT) = ")) << readout->text().toStdString();
    ASSERT_TRUE(WaitFor([&] { return gasEnded(); }, 300000));
    QApplication::processEvents();
    const live::GasSnapshot s = gas()->Snapshot();
    ASSERT_EQ(s.Phase, live::RunPhase::Finished);
    EXPECT_EQ(s.Particles, 20);
    EXPECT_EQ(control<QLabel>("particlesLabel")->text(), "N = 20");
    const QStringList lines =
        RunnerLines("Ar", "124", "40", "200000",
                    kLabGasDefaults + QStringList{"--average-from", "auto", "--particles", "20",
                                                  "--minimum-image", "--pressure"});
    const QString z = lines.filter("Z = PA/(NkT) = ").value(0).trimmed();
    ASSERT_FALSE(z.isEmpty()) << lines.join('\n').toStdString();
    EXPECT_TRUE(readout->text().startsWith("Pressure over steps "))
        << readout->text().toStdString();
    EXPECT_TRUE(readout->text().contains(z)) << readout->text().toStdString() << "\n"
                                             << z.toStdString();
    // A sample every 40 sweeps of 20 steps, from the first step on.
    EXPECT_EQ(s.PressureTrace.size(), 250u);
    LabChart* chart = control<LabChart>("pressureChart");
    EXPECT_EQ(static_cast<std::size_t>(FirstLine(chart)->count()), s.PressureTrace.size());
    auto* ideal = qobject_cast<QLineSeries*>(SeriesNamed(chart, "ideal gas (NkT/A)"));
    ASSERT_NE(ideal, nullptr);
    ASSERT_EQ(ideal->count(), 2);
    EXPECT_DOUBLE_EQ(ideal->at(0).y(), 20 * 124.0 / (40.0 * 40.0));
    EXPECT_FALSE(live::PressureTraceCsv(s).empty());
}

// Bad particle counts, for a run and for a density sweep, are named under
// their box in the Lab's words (the count the box's lattice cannot hold in
// the engine's), and nothing runs; with plain distances the readout gives
// the engine's words why there is no pressure, and P(t) stays empty.
TEST_F(LabWindowTest, BadParticleCountsAreRefusedAndPlainDistancesHaveNoPressure) {
    const struct {
        const char* count;
        int generator;
        bool compare;
        const char* start;
    } cases[] = {{"0", 1, false, "Particles: enter a whole number of particles from 1 up"},
                 {"-3", 1, false, "Particles: enter a whole number of particles from 1 up"},
                 {"12x", 1, false, "Particles: enter a whole number of particles from 1 up"},
                 {"1.5", 1, false, "Particles: enter a whole number of particles from 1 up"},
                 {"1e3", 1, false, "Particles: enter a whole number of particles from 1 up"},
                 {"10", 0, false, live::kParticlesNeedIndependent},
                 {"10", 1, true, live::kParticlesNeedIndependent}};
    typeGas("100", "40", "2000");
    for (const auto& c : cases) {
        control<QLineEdit>("particlesBox")->setText(c.count);
        control<QComboBox>("generatorList")->setCurrentIndex(c.generator);
        control<QCheckBox>("compareSwitch")->setChecked(c.compare);
        click("startButton");
        EXPECT_FALSE(gas()->Running()) << c.count;
        EXPECT_EQ(gas()->Snapshot().Phase, live::RunPhase::Idle);
        EXPECT_TRUE(gas()->FieldMessage("particlesBox").startsWith(c.start))
            << c.count << ": " << gas()->FieldMessage("particlesBox").toStdString();
    }
    control<QComboBox>("generatorList")->setCurrentIndex(1);
    control<QCheckBox>("compareSwitch")->setChecked(false);
    // Helium's lattice in a 40 A box has 98 sites.
    control<QLineEdit>("particlesBox")->setText("99");
    click("startButton");
    ASSERT_TRUE(WaitFor([&] { return gasEnded(); }, 10000));
    WaitFor([&] { return !gas()->FieldMessage("particlesBox").isEmpty(); }, 2000);
    EXPECT_EQ(gas()->FieldMessage("particlesBox").toStdString(), gas::ParticleCountRefusal(99, 98));
    EXPECT_EQ(gas()->Snapshot().Steps, 0);

    // The density sweep's lists.
    control<QLineEdit>("particlesBox")->setText("");
    const struct {
        const char *counts, *temperatures;
        bool minimumImage;
        const char *field, *start;
    } sweeps[] = {
        {"5,x", "", true, "eosParticlesBox", "Particles: \"x\" is not a whole number"},
        {"", "", true, "eosParticlesBox", "Particles: enter from 1 to 40 particle counts"},
        {"5,99", "", true, "eosParticlesBox", "Particles: enter a whole number from 1 to 98,"},
        {"5,10", "100,0", true, "eosTemperaturesBox", "Temperature: enter at least 0.1 K"},
        {"5,10", "1,2,3,4,5,6,7", true, "eosTemperaturesBox", "Temperatures: enter at most 6"},
        {"5,10", "", false, "eosParticlesBox", "Density sweep: no pressure: with plain distances"},
    };
    for (const auto& c : sweeps) {
        control<QLineEdit>("eosParticlesBox")->setText(c.counts);
        control<QLineEdit>("eosTemperaturesBox")->setText(c.temperatures);
        control<QCheckBox>("minimumImageSwitch")->setChecked(c.minimumImage);
        click("eosSweepButton");
        EXPECT_FALSE(gas()->Sweeping()) << c.counts;
        EXPECT_EQ(gas()->SweepShown().Total, 0u);
        EXPECT_TRUE(gas()->FieldMessage(c.field).startsWith(c.start))
            << c.field << ": " << gas()->FieldMessage(c.field).toStdString();
    }

    control<QCheckBox>("minimumImageSwitch")->setChecked(false);
    control<QCheckBox>("observe_pressure")->setChecked(true);
    click("startButton");
    ASSERT_TRUE(WaitFor([&] { return gasEnded(); }, 60000));
    QApplication::processEvents();
    ASSERT_EQ(gas()->Snapshot().Phase, live::RunPhase::Finished);
    EXPECT_EQ(control<QLabel>("pressureLabel")->text(),
              QString("Pressure: %1.").arg(gas::kNoPressureWithoutMinimumImage));
    EXPECT_EQ(FirstLine(control<LabChart>("pressureChart"))->count(), 0);
}

// A density sweep of two temperatures draws one isotherm each: a point per
// particle count at rho sigma^2 = N sigma^2 / A with the run's Z, an error
// bar where its error is known, the ideal Z = 1 and the line 1 + B2 rho of
// the engine's exact B2 of each temperature; its CSV is what tamrix-gas
// --csv writes for the same lists, row for row.
TEST_F(LabWindowTest, DensitySweepDrawsIsothermsBesideTheExactVirialLines) {
    control<QComboBox>("speciesList")->setCurrentIndex(1);
    control<QCheckBox>("minimumImageSwitch")->setChecked(true);
    typeGas("124", "40", "20000");
    control<QLineEdit>("eosParticlesBox")->setText("5, 10,20");
    control<QLineEdit>("eosTemperaturesBox")->setText("124,300");
    click("eosSweepButton");
    EXPECT_TRUE(gas()->Sweeping());
    EXPECT_FALSE(control<QPushButton>("startButton")->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return !gas()->Sweeping(); }, 300000));
    const live::GasSweepSnapshot sweep = gas()->SweepShown();
    ASSERT_EQ(sweep.Phase, live::RunPhase::Finished);
    ASSERT_EQ(sweep.Points.size(), 6u);
    EXPECT_TRUE(control<QPushButton>("startButton")->isEnabled());

    LabChart* chart = control<LabChart>("eosChart");
    auto* ideal = qobject_cast<QLineSeries*>(SeriesNamed(chart, "ideal gas (Z = 1)"));
    ASSERT_NE(ideal, nullptr);
    for (const QPointF& point : ideal->points()) EXPECT_EQ(point.y(), 1.0);
    const double area = 40.0 * 40.0;
    const std::int32_t counts[] = {5, 10, 20};
    int known = 0;
    for (int k = 0; k < 2; ++k) {
        const double kelvin = k == 0 ? 124.0 : 300.0;
        SCOPED_TRACE(kelvin);
        gas::GasState state;
        gas::InitializeGasState(state);
        const gas::ReadResult read =
            gas::ReadRunParameters(state, "20000", "40", k == 0 ? "124" : "300", 1, {});
        ASSERT_TRUE(read.Accepted);
        const double sigma = read.Parameters.Potential.Sigma();
        const double b2 = gas::GridSecondVirial(read.Parameters.Potential, kelvin, true);
        // Below and above the model's Boyle temperature.
        EXPECT_EQ(b2 < 0.0, k == 0) << b2;
        auto* points =
            qobject_cast<QScatterSeries*>(SeriesNamed(chart, QString("T = %1 K").arg(kelvin)));
        ASSERT_NE(points, nullptr);
        ASSERT_EQ(points->count(), 3);
        for (int i = 0; i < 3; ++i) {
            const gas::ExperimentResult& r = sweep.Points[k * 3 + i].Record.Result;
            EXPECT_EQ(r.Particles, counts[i]);
            EXPECT_DOUBLE_EQ(sweep.Points[k * 3 + i].Record.Temperature, kelvin);
            ASSERT_TRUE(r.Pressure.Defined);
            EXPECT_NEAR(points->at(i).x(), counts[i] * sigma * sigma / area, 1e-12);
            EXPECT_EQ(points->at(i).y(), r.Pressure.Compressibility.Mean);
            known += r.Pressure.Compressibility.ErrorKnown;
        }
        QLineSeries* virial = nullptr;
        for (QAbstractSeries* series : chart->chart()->series())
            if (series->name().startsWith(QString("1 + B2\u03c1 at %1 K").arg(kelvin)))
                virial = qobject_cast<QLineSeries*>(series);
        ASSERT_NE(virial, nullptr);
        ASSERT_EQ(virial->count(), 2);
        EXPECT_EQ(virial->at(0), QPointF(0.0, 1.0));
        EXPECT_NEAR((virial->at(1).y() - 1.0) / virial->at(1).x(), b2 / (sigma * sigma), 1e-12);
        EXPECT_GT(virial->at(1).x(), 20 * sigma * sigma / area);
    }
    EXPECT_EQ(chart->ErrorBarCount(), known);

    QTemporaryDir folder;
    const QString file = folder.filePath("eos.csv");
    QProcess sweepRunner;
    sweepRunner.start(
        QCoreApplication::applicationDirPath() + "/tamrix-gas",
        QStringList{"--species", "Ar", "--temperatures", "124,300", "--box", "40",
                    "--configurations", "20000", "--particles", "5,10,20", "--minimum-image",
                    "--pressure", "--average-from", "auto", "--csv", file} +
            kLabGasDefaults);
    ASSERT_TRUE(sweepRunner.waitForFinished(600000));
    QFile runner(file);
    ASSERT_TRUE(runner.open(QIODevice::ReadOnly))
        << sweepRunner.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(runner.readAll()).toStdString(), chart->Csv());
}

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
    const live::SweepSnapshot sweep = ising()->SweepResult();
    ASSERT_EQ(sweep.Results.size(), 5u);
    EXPECT_DOUBLE_EQ(sweep.Results[2].Settings.Temperature, 2.5);
    const montecarlo::MeanAndError ising::Observables::*observables[] = {
        &ising::Observables::AbsMagnetisation, &ising::Observables::EnergyPerSpin,
        &ising::Observables::HeatCapacity, &ising::Observables::Susceptibility};
    const char* names[] = {"sweepMagnetisationChart", "sweepEnergyChart", "sweepHeatCapacityChart",
                           "sweepSusceptibilityChart"};
    int tooShort = 0;
    for (int i = 0; i < 4; ++i) {
        LabChart* chart = control<LabChart>(names[i]);
        auto* points = qobject_cast<QScatterSeries*>(chart->chart()->series().value(0));
        ASSERT_NE(points, nullptr) << names[i];
        EXPECT_EQ(points->count(), 5) << names[i];
        int known = 0;
        for (const ising::ExperimentResult& r : sweep.Results) {
            const montecarlo::MeanAndError& v = r.Averages.*observables[i];
            known += v.ErrorKnown;
            if (v.ErrorKnown) {
                EXPECT_GT(v.StandardError, 0.0) << names[i];
            }
        }
        EXPECT_EQ(chart->ErrorBarCount(), known) << names[i];
        tooShort += 5 - known;
        // Each point's reweighted curve, a line through the point's own
        // temperature, drawn from the sweep's own numbers.
        int curves = 0;
        for (QAbstractSeries* s : chart->chart()->series()) {
            auto* line = qobject_cast<QLineSeries*>(s);
            if (!line || !line->property("reweighted").toBool() || line->count() == 0) continue;
            const std::vector<ising::Reweighted>& curve = sweep.Curves.at(curves);
            const double own = sweep.Results[curves].Settings.Temperature;
            // Within the sweep's span, through the point's own temperature.
            const auto inside = std::count_if(curve.begin(), curve.end(), [](const auto& r) {
                return r.Refusal.empty() && r.Temperature >= 1.5 && r.Temperature <= 3.5;
            });
            ASSERT_EQ(line->count(), static_cast<int>(inside)) << names[i];
            EXPECT_LE(line->at(0).x(), own) << names[i];
            EXPECT_GE(line->at(line->count() - 1).x(), own) << names[i];
            ++curves;
        }
        EXPECT_EQ(curves, 5) << names[i];
    }
    ASSERT_GT(tooShort, 0);
    EXPECT_TRUE(ising()->StatusBar()->currentMessage().contains(
        QString("; %1 values too short for an error bar, drawn without one").arg(tooShort)))
        << ising()->StatusBar()->currentMessage().toStdString();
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
                  "1.5,2,2.5,3,3.5", "--generator", "independent", "--csv", runnerCsv});
    ASSERT_TRUE(runner.waitForFinished(600000));
    QFile expected(runnerCsv);
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved, expected.readAll());
    EXPECT_FALSE(QImage(folder.path() + "/ising-sweepmagnetisation.png").isNull());
}

// A cluster update is offered only with the independent generator and no
// field: otherwise its items are greyed out with the reason, and a choice
// made before is refused at Start under the list, with nothing run. Where it
// can run it runs, and a field asked for during the run is refused in words.
TEST_F(LabWindowTest, AlgorithmChoiceRefusesAFieldAndTheProgramGenerator) {
    window_->Pages()->setCurrentWidget(ising());
    auto* algorithms = control<QComboBox>("isingAlgorithmList");
    auto* model = qobject_cast<QStandardItemModel*>(algorithms->model());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(algorithms->currentIndex(), 0) << "Metropolis is the default";
    const struct {
        int Generator;
        double Field;
        const char* Reason;  // empty when the cluster updates are offered
    } cases[] = {
        {0, 0.0, "independent generator"}, {1, 0.5, "zero field"}, {1, -0.01, "zero field"},
        {0, 1.0, "independent generator"}, {1, 0.0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Generator) + " " + std::to_string(c.Field));
        algorithms->setCurrentIndex(0);
        control<QComboBox>("isingGeneratorList")->setCurrentIndex(c.Generator);
        control<QDoubleSpinBox>("isingField")->setValue(c.Field);
        const bool offered = std::string(c.Reason).empty();
        for (int i = 1; i < 3; ++i) {
            EXPECT_EQ(model->item(i)->isEnabled(), offered);
            EXPECT_TRUE(model->item(i)->toolTip().contains(c.Reason));
        }
        EXPECT_EQ(control<QLabel>("isingAlgorithmNote")->isVisibleTo(ising()), !offered);
        if (offered) continue;
        // Chosen while it could run, then the generator or field changed.
        algorithms->setCurrentIndex(1);
        click("isingStartButton");
        EXPECT_FALSE(ising()->Running());
        EXPECT_TRUE(ising()->FieldMessage("isingAlgorithmList").contains(c.Reason))
            << ising()->FieldMessage("isingAlgorithmList").toStdString();
        EXPECT_EQ(ising()->Snapshot().Size, 0) << "nothing ran";
    }

    // Independent and no field: a Wolff run, which stays in zero field.
    algorithms->setCurrentIndex(1);
    control<QSpinBox>("sizeBox")->setValue(16);
    control<QDoubleSpinBox>("isingTemperatureBox")->setValue(2.3);
    control<QSpinBox>("sweepsBox")->setValue(1000000);
    control<QSpinBox>("discardBox")->setValue(10);
    click("isingStartButton");
    ASSERT_TRUE(ising()->Running());
    ASSERT_TRUE(WaitFor([&] { return ising()->Snapshot().SweepsDone > 5; }, 60000));
    EXPECT_FALSE(control<IsingLiveControls>("isingLiveControls")->CycleButton()->isEnabled());
    control<QDoubleSpinBox>("isingField")->setValue(0.4);
    EXPECT_TRUE(control<QLabel>("isingErrorLabel")->text().contains("zero field"));
    EXPECT_EQ(control<QDoubleSpinBox>("isingField")->value(), 0.0);
    const std::int64_t asked = ising()->Snapshot().SweepsDone;
    ASSERT_TRUE(WaitFor([&] { return ising()->Snapshot().SweepsDone > asked + 20; }, 60000));
    click("isingStopButton");
    const live::IsingSnapshot s = ising()->Snapshot();
    ASSERT_TRUE(s.HasResult);
    EXPECT_EQ(s.Result.Settings.Update, ising::Algorithm::Wolff);
    EXPECT_GT(s.Result.Clusters, 0);
    for (const ising::SweepRecord& record : s.Trace) ASSERT_EQ(record.Field, 0.0);
    // The live U4 beside the other readouts, with its error or the words
    // that say the run is too short for one.
    const QString cumulant = control<QLabel>("isingCumulantLabel")->text();
    EXPECT_TRUE(cumulant.startsWith("U4 = ")) << cumulant.toStdString();
    const montecarlo::MeanAndError& u4 = s.Result.Averages.BinderCumulant;
    EXPECT_TRUE(cumulant.contains(u4.ErrorKnown ? "\u00b1" : "too short"))
        << cumulant.toStdString();
}

// A Wolff run at a pace one can follow draws the spins its last sweep
// turned over; at full speed, and for Metropolis, nothing is marked.
TEST_F(LabWindowTest, SlowClusterRunDrawsTheSpinsItsLastSweepTurned) {
    window_->Pages()->setCurrentWidget(ising());
    control<QSpinBox>("sizeBox")->setValue(16);
    control<QDoubleSpinBox>("isingTemperatureBox")->setValue(2.27);
    control<QSpinBox>("sweepsBox")->setValue(100000);
    auto* pace = control<IsingLiveControls>("isingLiveControls")->Pace();
    for (const int algorithm : {1, 0}) {
        SCOPED_TRACE(algorithm);
        control<QComboBox>("isingAlgorithmList")->setCurrentIndex(algorithm);
        pace->SetRate(4);
        click("isingStartButton");
        ASSERT_TRUE(ising()->Running());
        const bool marked = WaitFor([&] { return ising()->Spins()->TurnedCount() > 0; }, 8000);
        EXPECT_EQ(marked, algorithm == 1);
        EXPECT_LE(ising()->Spins()->TurnedCount(), 256u);
        pace->SetRate(0);
        const std::int64_t now = ising()->Snapshot().SweepsDone;
        ASSERT_TRUE(WaitFor([&] { return ising()->Snapshot().SweepsDone > now + 10; }, 30000));
        EXPECT_EQ(ising()->Spins()->TurnedCount(), 0u);
        click("isingStopButton");
    }
}

// The live U4 of a run too short for an error says so in words, and once
// the run is long enough gives the value with its error.
TEST_F(LabWindowTest, LiveCumulantSaysTooShortThenGivesItsError) {
    window_->Pages()->setCurrentWidget(ising());
    control<QSpinBox>("sizeBox")->setValue(8);
    control<QDoubleSpinBox>("isingTemperatureBox")->setValue(3.5);
    control<QSpinBox>("discardBox")->setValue(20);
    const QLabel* label = control<QLabel>("isingCumulantLabel");
    control<QSpinBox>("sweepsBox")->setValue(40);
    click("isingStartButton");
    ASSERT_TRUE(WaitFor([&] { return !ising()->Running(); }, 60000));
    ising()->Refresh();
    EXPECT_TRUE(label->text().contains("too short")) << label->text().toStdString();
    control<QSpinBox>("sweepsBox")->setValue(20000);
    click("isingStartButton");
    ASSERT_TRUE(WaitFor([&] { return !ising()->Running(); }, 120000));
    ising()->Refresh();
    const montecarlo::MeanAndError& u4 = ising()->Snapshot().Result.Averages.BinderCumulant;
    ASSERT_TRUE(u4.ErrorKnown);
    EXPECT_TRUE(
        label->text().startsWith("U4 = " + QString::fromStdString(montecarlo::NumberWithError(u4))))
        << label->text().toStdString();
    // Far above Tc, far from the ordered 2/3.
    EXPECT_LT(u4.Mean, 0.3);
}

// The sizes' run of the finite-size-scaling box: its table is tamrix-ising's
// --sizes table for the same inputs, digit for digit, and so are the numbers
// under its charts: the crossings of U4 near Tc, gamma/nu from chi_max and
// from chi_m at Tc, nu and the slope of C_max in ln L. Wolff's tau_int near
// Tc is drawn against L.
TEST_F(LabWindowTest, SizesRunFindsTheCrossingsAndTheSlopeAsTheRunnerDoes) {
    window_->Pages()->setCurrentWidget(ising());
    control<QComboBox>("isingAlgorithmList")->setCurrentIndex(1);
    control<QSpinBox>("sweepsBox")->setValue(3000);
    control<QSpinBox>("discardBox")->setValue(300);
    control<QLineEdit>("scalingSizesBox")->setText("16, 8 32");
    control<QDoubleSpinBox>("scalingFromBox")->setValue(2.2);
    control<QDoubleSpinBox>("scalingToBox")->setValue(2.6);
    control<QSpinBox>("scalingPointsBox")->setValue(9);
    click("scalingButton");
    ASSERT_TRUE(ising()->Scaling());
    ASSERT_TRUE(WaitFor([&] { return !ising()->Scaling(); }, 600000));
    QApplication::processEvents();
    ising()->Refresh();
    const live::SweepSnapshot run = ising()->ScalingResult();
    ASSERT_EQ(run.Phase, live::RunPhase::Finished);
    ASSERT_EQ(run.Results.size(), 27u);
    const ising::ScalingSummary& summary = ising()->ScalingAnalysis();
    ASSERT_EQ(summary.Sizes.size(), 3u);
    ASSERT_EQ(summary.Crossings.size(), 2u);
    const double tc = ising::CriticalTemperature();
    for (const ising::SizePairCrossing& c : summary.Crossings) {
        ASSERT_TRUE(c.Crossing.Found) << c.Smaller;
        ASSERT_TRUE(c.Crossing.ErrorKnown) << c.Smaller;
        std::printf("U4 crossing of L = %d and %d: %.4f +- %.4f\n", c.Smaller, c.Larger,
                    c.Crossing.Temperature, c.Crossing.Error);
        EXPECT_LT(std::abs(c.Crossing.Temperature - tc), 0.03) << c.Smaller;
        EXPECT_LT(std::abs(c.Crossing.Temperature - tc), 4 * c.Crossing.Error + 0.005) << c.Smaller;
    }
    const ising::PeakScaling& fits = summary.PeakFits;
    ASSERT_TRUE(fits.GammaOverNuAtTc.Found);
    std::printf("gamma/nu at Tc: %.3f +- %.3f; Wolff z: %.3f +- %.3f\n", fits.GammaOverNuAtTc.Slope,
                fits.GammaOverNuAtTc.SlopeError, summary.TauFit.Slope, summary.TauFit.SlopeError);
    EXPECT_LT(std::abs(fits.GammaOverNuAtTc.Slope - 1.75), 0.15);
    const QString words = control<QLabel>("scalingResultLabel")->text();
    for (const ising::SizePairCrossing& c : summary.Crossings)
        EXPECT_TRUE(words.contains(QString::number(c.Crossing.Temperature, 'f', 4)))
            << words.toStdString();
    // Each size's curve of nine points, the two crossings, Tc marked.
    int curves = 0;
    for (QAbstractSeries* s : control<LabChart>("scalingCumulantChart")->chart()->series()) {
        auto* points = qobject_cast<QScatterSeries*>(s);
        if (points && points->name().startsWith("L = ")) {
            EXPECT_EQ(points->count(), 9);
            ++curves;
        }
        if (points && points->name() == "crossings") {
            EXPECT_EQ(points->count(), 2);
        }
    }
    EXPECT_EQ(curves, 3);
    // Wolff's tau_int near Tc stays within a few sweeps at every size.
    for (const ising::SizeSummary& size : summary.Sizes) {
        EXPECT_DOUBLE_EQ(size.TauTemperature, 2.25);
        EXPECT_LT(size.Tau, 10.0) << size.Edge;
    }
    const std::string slowing = control<LabChart>("scalingTauChart")->Csv();
    EXPECT_EQ(std::count(slowing.begin(), slowing.end(), '\n'), 4) << slowing;
    EXPECT_NE(slowing.find("wolff,32,2.25"), std::string::npos) << slowing;

    QTemporaryDir folder;
    QString error;
    ising()->SaveAll(folder.path(), error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    QFile csv(folder.path() + "/ising-sizes.csv");
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    QStringList temperatures;
    for (const double t : live::SweepTemperatures(2.2, 2.6, 9))
        temperatures << QString::number(t, 'g', 17);
    QProcess runner;
    const QString runnerCsv = folder.path() + "/runner.csv";
    runner.start(QCoreApplication::applicationDirPath() + "/tamrix-ising",
                 {"--sizes", "8,16,32", "--sweeps", "3000", "--equilibration", "300",
                  "--temperatures", temperatures.join(","), "--algorithm", "wolff", "--generator",
                  "independent", "--csv", runnerCsv});
    ASSERT_TRUE(runner.waitForFinished(600000));
    QFile expected(runnerCsv);
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(csv.readAll()).toStdString(),
              QString::fromUtf8(expected.readAll()).toStdString());
    // The runner's lines, each number found in the panel's words as printed.
    const QString printed = QString::fromUtf8(runner.readAllStandardOutput());
    for (const QString& line : printed.split('\n'))
        if (line.startsWith("# ")) std::printf("%s\n", line.toStdString().c_str());
    std::printf("panel: %s\n", words.toStdString().c_str());
    const QRegularExpression crossing("U4 of L = (\\d+) and \\d+ cross at T = ([0-9.]+)([^\\n]*)");
    std::size_t crossed = 0;
    for (auto m = crossing.globalMatch(printed); m.hasNext(); ++crossed) {
        const QRegularExpressionMatch one = m.next();
        ASSERT_LT(crossed, summary.Crossings.size());
        const ising::SizePairCrossing& c = summary.Crossings[crossed];
        EXPECT_EQ(one.captured(1).toInt(), c.Smaller);
        EXPECT_EQ(one.captured(2), QString::asprintf("%.5f", c.Crossing.Temperature));
        // Found the same way: on the reweighted curves, or by the same fallback.
        EXPECT_EQ(one.captured(3).contains("by reweighting"), c.Reweighted) << c.Smaller;
    }
    EXPECT_EQ(crossed, summary.Crossings.size());
    const struct {
        const char* Runner;  // the runner's words around the number
        QString Panel;       // the panel's, %1 the number
    } numbers[] = {
        {"gamma/nu = (.+) from chi_max", "%1 from \u03c7<sub>max</sub>"},
        {"gamma/nu = (.+) from chi_m at the exact Tc",
         "%1 from \u03c7<sub>m</sub> at the exact Tc"},
        {"# nu = (.+) from the shift", "<b>\u03bd</b> = %1 from the shift"},
        {"C_max = a \\+ b ln L: b = (.+), a =", "b = %1 ("},
    };
    for (const auto& number : numbers) {
        const QRegularExpressionMatch m = QRegularExpression(number.Runner).match(printed);
        ASSERT_TRUE(m.hasMatch()) << number.Runner;
        EXPECT_TRUE(words.contains(number.Panel.arg(m.captured(1)))) << number.Runner << "\n"
                                                                     << words.toStdString();
    }
    EXPECT_FALSE(QImage(folder.path() + "/ising-scalingpeak.png").isNull());
}

// Stop during a sizes' run keeps the runs already finished, and their curves.
TEST_F(LabWindowTest, StoppedSizesRunKeepsWhatItMeasured) {
    window_->Pages()->setCurrentWidget(ising());
    control<QSpinBox>("sweepsBox")->setValue(20000);
    control<QSpinBox>("discardBox")->setValue(100);
    // L = 4 ends within seconds; L = 200 would take minutes.
    control<QLineEdit>("scalingSizesBox")->setText("4, 200");
    control<QSpinBox>("scalingPointsBox")->setValue(2);
    click("scalingButton");
    ASSERT_TRUE(WaitFor(
        [&] {
            ising()->Refresh();
            return !ising()->ScalingResult().Results.empty();
        },
        300000));
    click("stopScalingButton");
    EXPECT_FALSE(ising()->Scaling());
    const live::SweepSnapshot run = ising()->ScalingResult();
    EXPECT_EQ(run.Phase, live::RunPhase::Stopped);
    ASSERT_FALSE(run.Results.empty());
    EXPECT_LT(run.Results.size(), 4u);
    EXPECT_EQ(run.Results.front().Settings.Edge, 4);
    EXPECT_TRUE(ising()->StatusBar()->currentMessage().contains("kept"));
    EXPECT_TRUE(control<QPushButton>("scalingButton")->isEnabled());
    // A size whose runs did not all end has no peaks.
    EXPECT_EQ(run.SizePeaks.count(200), 0u);
}

// Far below Tc, chi of |m| still rises at the hottest temperature each run
// reaches: the engine refuses the peak, and the panel gives its words and
// no exponent from it.
TEST_F(LabWindowTest, SizesRunNamesThePeaksTheEngineRefuses) {
    window_->Pages()->setCurrentWidget(ising());
    control<QComboBox>("isingAlgorithmList")->setCurrentIndex(1);
    control<QSpinBox>("sweepsBox")->setValue(400);
    control<QSpinBox>("discardBox")->setValue(40);
    control<QLineEdit>("scalingSizesBox")->setText("8, 16");
    control<QDoubleSpinBox>("scalingFromBox")->setValue(1.6);
    control<QDoubleSpinBox>("scalingToBox")->setValue(1.7);
    control<QSpinBox>("scalingPointsBox")->setValue(2);
    click("scalingButton");
    ASSERT_TRUE(WaitFor([&] { return !ising()->Scaling(); }, 300000));
    QApplication::processEvents();
    ising()->Refresh();
    const ising::ScalingSummary& summary = ising()->ScalingAnalysis();
    ASSERT_EQ(summary.Sizes.size(), 2u);
    const QString words = control<QLabel>("scalingResultLabel")->text();
    for (const ising::SizeSummary& size : summary.Sizes) {
        ASSERT_TRUE(size.PeaksKnown) << size.Edge;
        const ising::Peak& chi = size.SizePeaks.Susceptibility;
        ASSERT_FALSE(chi.Found) << size.Edge;
        EXPECT_TRUE(words.contains(QString("L = %1: no \u03c7<sub>max</sub>: %2")
                                       .arg(size.Edge)
                                       .arg(QString::fromStdString(chi.Refusal))))
            << words.toStdString();
    }
    EXPECT_FALSE(summary.PeakFits.GammaOverNu.Found);
    EXPECT_TRUE(words.contains("from \u03c7<sub>max</sub> needs the peaks of two sizes"))
        << words.toStdString();
    EXPECT_TRUE(control<LabChart>("scalingPeakChart")->Csv().find("\n8,") == std::string::npos);
}

// Sizes the box cannot take are named under it, and nothing runs.
TEST_F(LabWindowTest, SizesRunRefusesUnusableSizes) {
    window_->Pages()->setCurrentWidget(ising());
    for (const char* sizes : {"8", "8, 8", "8, x", "1, 8", "8, 1001", "", "2,3,4,5,6,7,8,9,10"}) {
        control<QLineEdit>("scalingSizesBox")->setText(sizes);
        click("scalingButton");
        EXPECT_FALSE(ising()->Scaling()) << sizes;
        EXPECT_TRUE(ising()->FieldMessage("scalingSizesBox").startsWith("Sizes L:")) << sizes;
    }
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
    const live::IsingSnapshot s = ising()->Snapshot();
    EXPECT_EQ(s.Phase, live::RunPhase::Stopped);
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
    // The averages' start, chosen from the data by default, follows the change.
    EXPECT_GE(s.Result.Averages.EquilibrationSweeps, static_cast<std::int64_t>(firstHot));
    EXPECT_TRUE(s.Result.Averages.OneTemperature);
    EXPECT_EQ(FirstLine(control<LabChart>("temperatureTraceChart"))->at(0).y(), 1.5);
}

// At 200 steps a second a 30,000-step run is still going after 2 s, its
// step counter moves on again and again, and it never runs ahead of the pace
// (the k-th step falls due (k - 1) / 200 s after the start); set to full speed
// it ends with the very line tamrix-gas prints: the pace changes when steps
// are made, not which.
TEST_F(LabWindowTest, ASlowPaceKeepsARunGoingWithoutChangingItsNumbers) {
    typeGas("100", "40", "30000");
    auto* live = control<GasLiveControls>("gasLiveControls");
    live->Pace()->SetRate(200);
    QElapsedTimer clock;
    clock.start();
    click("startButton");
    std::int32_t seen = 0;
    for (int advance = 0; advance < 5; ++advance) {
        ASSERT_TRUE(WaitFor([&] { return gas()->Snapshot().Steps > seen; }, 60000))
            << "the counter stood still at " << seen;
        seen = gas()->Snapshot().Steps;
        EXPECT_LE(seen, 1 + 200.0 * clock.elapsed() / 1000) << "faster than 200 steps a second";
    }
    EXPECT_TRUE(control<QLabel>("stepLabel")->text().startsWith("step "));
    WaitFor([&] { return clock.elapsed() > 2000; }, 3000);
    EXPECT_TRUE(gas()->Running());
    EXPECT_LE(gas()->Snapshot().Steps, 1 + 200.0 * clock.elapsed() / 1000);
    live->Pace()->SetRate(0);
    ASSERT_TRUE(WaitFor([&] { return gasEnded(); }, 120000));
    QApplication::processEvents();
    ASSERT_EQ(gas()->Snapshot().Phase, live::RunPhase::Finished);
    EXPECT_EQ(QString::fromStdString(gas()->Snapshot().ResultText),
              RunnerLine("He", "100", "40", "30000"));
}

// Step pauses the run and makes one step; each further Step makes exactly one
// more, and what the page shows of it (particle, draws, energies, p, verdict)
// is what the engine computes for that step of the same run.
TEST_F(LabWindowTest, StepMakesOneStepAndShowsTheEnginesNumbersForIt) {
    typeGas("50", "30", "30000");
    control<QComboBox>("generatorList")->setCurrentIndex(1);
    control<GasLiveControls>("gasLiveControls")->Pace()->SetRate(5);
    click("startButton");
    ASSERT_TRUE(WaitFor([&] { return gas()->Snapshot().Steps >= 2; }, 30000));
    click("gasStepButton");
    EXPECT_EQ(control<QPushButton>("pauseButton")->text(), "Resume");
    ASSERT_TRUE(WaitFor(
        [&] {
            const live::GasSnapshot s = gas()->Snapshot();
            return s.Phase == live::RunPhase::Paused && s.HasStep && s.StepNumber == s.Steps;
        },
        10000));
    auto* view = control<MetropolisView>("metropolisView");
    EXPECT_TRUE(view->isVisible());
    int acceptedSeen = 0, rejectedSeen = 0;
    for (int click = 0; click < 6; ++click) {
        WaitFor([] { return false; }, 250);
        const live::GasSnapshot before = gas()->Snapshot();
        control<QPushButton>("gasStepButton")->click();
        ASSERT_TRUE(WaitFor([&] { return gas()->Snapshot().Steps > before.Steps; }, 10000));
        WaitFor([] { return false; }, 300);
        gas()->Refresh();
        const live::GasSnapshot after = gas()->Snapshot();
        ASSERT_EQ(after.Steps, before.Steps + 1) << "one click, one step";
        ASSERT_TRUE(after.HasStep);
        ASSERT_EQ(after.StepNumber, after.Steps);
        EXPECT_EQ(after.Rejected - before.Rejected, after.LastStep.Accepted ? 0 : 1);
        (after.LastStep.Accepted ? acceptedSeen : rejectedSeen)++;

        // The same run in the engine, up to that step, and the step itself.
        gas::GasState state;
        gas::InitializeGasState(state);
        const gas::ReadResult read = gas::ReadRunParameters(state, "30000", "30", "50", 0, {});
        ASSERT_TRUE(read.Accepted);
        ASSERT_TRUE(gas::BuildTables(state, read.Parameters, [] { return true; }));
        gas::PlaceLattice(state, read.Parameters);
        gas::GasExperiment engine(state, read.Parameters,
                                  live::ExperimentOptionsFor(gas()->SettingsOf(0)));
        engine.Advance(after.Steps - 1);
        gas::StepReport expected;
        engine.Advance(1, &expected);
        const gas::StepReport& shown = after.LastStep;
        EXPECT_EQ(shown.Particle, expected.Particle);
        EXPECT_EQ(shown.U1, expected.U1);
        EXPECT_EQ(shown.U4, expected.U4);
        EXPECT_EQ(shown.TrialX, expected.TrialX);
        EXPECT_EQ(shown.TrialY, expected.TrialY);
        EXPECT_EQ(shown.EnergyChange, expected.EnergyChange);
        EXPECT_EQ(shown.RoundedProbability, expected.RoundedProbability);
        EXPECT_EQ(shown.Accepted, expected.Accepted);
        EXPECT_EQ(engine.Rejected(), after.Rejected);

        EXPECT_EQ(view->StepNumber(), after.Steps);
        EXPECT_EQ(view->Verdict().startsWith("accepted"), shown.Accepted)
            << view->Verdict().toStdString();
        EXPECT_TRUE(
            view->Explanation().contains(QString("particle <b>%1</b>").arg(shown.Particle)));
    }
    std::printf("six single steps: %d accepted, %d rejected\n", acceptedSeen, rejectedSeen);
    click("stopButton");
}

// A cooling ramp from 100 K to 40 K over 20,000 steps: the trace (and its
// CSV) follows it block by block from the step where the ramp began. The run
// goes at one step a second until the worker has taken the ramp, so the ramp
// begins within the first steps however busy the machine is, and is checked
// against the start the run recorded rather than against step 0.
TEST_F(LabWindowTest, ACoolingRampAppearsInTheTrace) {
    typeGas("100", "40", "30000");
    control<QComboBox>("generatorList")->setCurrentIndex(1);
    auto* live = control<GasLiveControls>("gasLiveControls");
    live->Ramp()->Target()->setValue(40.0);
    live->Ramp()->Length()->setValue(20000);
    live->Pace()->SetRate(1);
    click("startButton");
    click("gasRampButton");
    ASSERT_TRUE(WaitFor([&] { return gas()->Snapshot().RampStart >= 0; }, 120000));
    live->Pace()->SetRate(0);
    ASSERT_TRUE(WaitFor([&] { return gasEnded(); }, 120000));
    QApplication::processEvents();
    const live::GasSnapshot s = gas()->Snapshot();
    ASSERT_EQ(s.Phase, live::RunPhase::Finished);
    ASSERT_EQ(s.Trace.size(), 31u);
    const std::int32_t start = s.RampStart;
    std::printf("the ramp began after step %d\n", start);
    ASSERT_LE(start, 10000) << "the ramp began too late to end within the run";
    // The straight line from 100 K at the ramp's start to 40 K 20,000 steps
    // later; the run holds it in levels of at most 20 steps (1000 a ramp), so
    // a block's temperature lies within one level of it.
    const auto line = [start](std::int32_t step) {
        return 100.0 - 60.0 * std::clamp(step - start, 0, 20000) / 20000;
    };
    const double level = 60.0 * 20 / 20000;
    EXPECT_EQ(s.Trace.front().Temperature, 100.0);
    for (std::size_t i = 1; i < s.Trace.size(); ++i) {
        const gas::TracePoint& point = s.Trace[i];
        EXPECT_LE(point.Temperature, s.Trace[i - 1].Temperature) << "step " << point.Step;
        EXPECT_NEAR(point.Temperature, line(point.Step), level + 1e-9) << "step " << point.Step;
        if (point.Step > start + 20000) {
            EXPECT_EQ(point.Temperature, 40.0) << "step " << point.Step;
        }
    }
    EXPECT_DOUBLE_EQ(s.Temperature, 40.0);
    EXPECT_FALSE(s.Ramping);
    const std::string csv = live::GasTraceCsv(s);
    EXPECT_NE(csv.find("1,30000,"), std::string::npos);
    EXPECT_NE(csv.find(",40\n"), std::string::npos);
    EXPECT_NEAR(control<QDoubleSpinBox>("gasLiveTemperature")->value(), 40.0, 1e-9);
}

// A field cycle of +-1 at 200 sweeps a leg on the 20 x 20 magnet: the M(h)
// loop it draws is open below Tc (the magnet holds its direction against the
// field) and closed above it.
TEST_F(LabWindowTest, TheFieldCyclesLoopIsOpenBelowTcAndClosedAbove) {
    window_->Pages()->setCurrentWidget(ising());
    auto* live = control<IsingLiveControls>("isingLiveControls");
    live->Amplitude()->setValue(1.0);
    live->SweepsPerLeg()->setValue(200);
    control<QSpinBox>("sizeBox")->setValue(20);
    control<QComboBox>("startList")->setCurrentIndex(1);
    control<QComboBox>("isingGeneratorList")->setCurrentIndex(1);
    control<QSpinBox>("sweepsBox")->setValue(560);
    control<QSpinBox>("discardBox")->setValue(10);
    std::map<double, double> areas;
    for (double temperature : {1.5, 3.5}) {
        control<QDoubleSpinBox>("isingTemperatureBox")->setValue(temperature);
        // A tenth of a sweep a second until the worker has taken the cycle,
        // so that it begins within the first sweep however busy the machine.
        live->Pace()->SetRate(0.1);
        click("isingStartButton");
        live->CycleButton()->click();
        ASSERT_TRUE(WaitFor([&] { return ising()->Snapshot().RampingField; }, 120000));
        live->Pace()->SetRate(0);
        ASSERT_TRUE(WaitFor([&] { return !ising()->Running(); }, 120000));
        ising()->Refresh();
        const live::IsingSnapshot s = ising()->Snapshot();
        ASSERT_EQ(s.Phase, live::RunPhase::Finished);
        // The closed part of the cycle: from +1 down to -1 and up to +1 again.
        std::size_t top = 0;
        while (top < s.Trace.size() && s.Trace[top].Field != 1.0) ++top;
        ASSERT_LT(top + 400, s.Trace.size()) << "the cycle did not run";
        EXPECT_DOUBLE_EQ(s.Trace[top + 200].Field, -1.0);
        EXPECT_DOUBLE_EQ(s.Trace[top + 400].Field, 1.0);
        areas[temperature] = ising::LoopArea(s.Trace, 400, top, top + 400);
        const auto* loop = qobject_cast<QLineSeries*>(
            control<LabChart>("fieldLoopChart")->chart()->series().value(0));
        ASSERT_NE(loop, nullptr);
        EXPECT_EQ(static_cast<std::size_t>(loop->count()), s.Trace.size());
    }
    std::printf("loop area: %.3f at T = 1.5, %.3f at T = 3.5\n", areas[1.5], areas[3.5]);
    EXPECT_GT(areas[1.5], 1.5);
    EXPECT_LT(areas[3.5], 0.5);
}

// Every lesson sets every control of its page: after each control was given a
// value no lesson uses, the lesson's run starts with the values the controls
// now show, none of the odd ones is left, and the panel says what to look for
// and names a help topic that the help file has.
TEST_F(LabWindowTest, EachLessonSetsEveryControlOfItsPageAndStarts) {
    testing_support::ModalBoxAnswerer answerer;
    const QString helpFolder = QString(TAMRIX_SOURCE_DIR) + "/help/tamrix/";
    QFile project(helpFolder + "Tamrix.hhp");
    ASSERT_TRUE(project.open(QIODevice::ReadOnly));
    const QString listed = QString::fromUtf8(project.readAll());
    // The command line names every lesson of the menu, in its order.
    ASSERT_EQ(Lessons().size(), std::size(lab::kLessonNames));
    for (std::size_t i = 0; i < Lessons().size(); ++i)
        EXPECT_EQ(Lessons()[i].Id, QString("lesson") + lab::kLessonNames[i]);
    for (const Lesson& lesson : Lessons()) {
        SCOPED_TRACE(lesson.Id.toStdString());
        // Odd values everywhere.
        control<QComboBox>("speciesList")->setCurrentIndex(7);
        typeGas("777", "33", "1234");
        control<QComboBox>("generatorList")->setCurrentIndex(0);
        control<QLineEdit>("seedBox")->setText("5");
        control<QSpinBox>("traceIntervalBox")->setValue(77);
        control<QSpinBox>("averageFromBox")->setValue(55);
        control<QSpinBox>("refreshBox")->setValue(999);
        control<QLineEdit>("particlesBox")->setText("7");
        control<QCheckBox>("observe_pressure")->setChecked(false);
        control<QLineEdit>("eosParticlesBox")->setText("7,77");
        control<QLineEdit>("eosTemperaturesBox")->setText("7");
        control<GasLiveControls>("gasLiveControls")->Pace()->SetRate(1);
        control<QSpinBox>("sizeBox")->setValue(7);
        control<QDoubleSpinBox>("isingTemperatureBox")->setValue(7.7);
        control<QSpinBox>("sweepsBox")->setValue(77);
        control<QComboBox>("isingGeneratorList")->setCurrentIndex(0);
        control<QLineEdit>("isingSeedBox")->setText("5");
        control<QSpinBox>("discardBox")->setValue(7);
        control<QSpinBox>("isingRefreshBox")->setValue(999);
        control<IsingLiveControls>("isingLiveControls")->Pace()->SetRate(0.1);
        control<QDoubleSpinBox>("isingField")->setValue(0.77);
        control<QComboBox>("isingAlgorithmList")->setCurrentIndex(2);
        control<QLineEdit>("scalingSizesBox")->setText("5, 7");
        control<QDoubleSpinBox>("scalingFromBox")->setValue(7.7);
        control<QDoubleSpinBox>("scalingToBox")->setValue(7.8);
        control<QSpinBox>("scalingPointsBox")->setValue(77);

        window_->findChild<QAction*>("mnu" + lesson.Id)->trigger();
        QApplication::processEvents();
        EXPECT_TRUE(window_->LessonShown()->isVisible());
        EXPECT_EQ(window_->LessonShown()->Text(), lesson.LookFor);
        EXPECT_TRUE(window_->LessonShown()->windowTitle().contains(lesson.Title));
        EXPECT_TRUE(QFile::exists(helpFolder + lesson.Id + ".htm"));
        EXPECT_TRUE(listed.contains("\n" + lesson.Id + ".htm")) << "not in Tamrix.hhp";
        if (window_->Pages()->currentWidget() == gas() && gas()->Sweeping()) {
            // A density sweep of one gas at one temperature, with the
            // pressure; a run started after it has the same settings.
            EXPECT_FALSE(gas()->Running());
            EXPECT_NE(control<QLineEdit>("eosParticlesBox")->text(), "7,77");
            EXPECT_EQ(control<QLineEdit>("eosTemperaturesBox")->text(),
                      control<QLineEdit>("temperatureBox")->text());
            EXPECT_EQ(ListOf(control<QLineEdit>("eosParticlesBox")->text()).size(), 6);
            EXPECT_TRUE(control<QCheckBox>("observe_pressure")->isChecked());
            EXPECT_TRUE(control<QCheckBox>("minimumImageSwitch")->isChecked());
            EXPECT_EQ(control<QComboBox>("generatorList")->currentIndex(), 1);
            EXPECT_NE(control<QLineEdit>("particlesBox")->text(), "7");
            EXPECT_NE(control<QSpinBox>("traceIntervalBox")->value(), 77);
            EXPECT_NE(control<QSpinBox>("refreshBox")->value(), 999);
            click("eosStopButton");
            EXPECT_FALSE(gas()->Sweeping());
        } else if (window_->Pages()->currentWidget() == gas()) {
            ASSERT_TRUE(gas()->Running());
            EXPECT_EQ(control<QLineEdit>("particlesBox")->text(), "");
            EXPECT_FALSE(control<QCheckBox>("observe_pressure")->isChecked());
            const live::GasSettings run = gas()->SettingsOf(0);
            EXPECT_EQ(QString::fromStdString(run.TemperatureText),
                      control<QLineEdit>("temperatureBox")->text());
            EXPECT_EQ(QString::fromStdString(run.BoxText), control<QLineEdit>("boxBox")->text());
            EXPECT_EQ(QString::fromStdString(run.StepsText),
                      control<QLineEdit>("stepsBox")->text());
            EXPECT_EQ(run.SpeciesIndex, control<QComboBox>("speciesList")->currentIndex());
            EXPECT_NE(run.SpeciesIndex, 7);
            EXPECT_NE(run.TemperatureText, "777");
            EXPECT_NE(run.BoxText, "33");
            EXPECT_NE(run.StepsText, "1234");
            EXPECT_NE(run.TraceInterval, 77);
            EXPECT_NE(run.AverageFrom, 55);
            EXPECT_EQ(run.Seed, montecarlo::kDefaultSeed);
            EXPECT_NE(control<QSpinBox>("refreshBox")->value(), 999);
            EXPECT_NE(control<GasLiveControls>("gasLiveControls")->Pace()->Rate(), 1.0);
            click("stopButton");
        } else {
            ASSERT_EQ(window_->Pages()->currentWidget(), ising());
            EXPECT_NE(control<QComboBox>("isingAlgorithmList")->currentIndex(), 2);
            if (ising()->Scaling()) {
                // A lesson of several sizes runs them from the box it filled in.
                const live::IsingSettings run = ising()->ScalingSettings();
                EXPECT_EQ(static_cast<int>(run.Update),
                          control<QComboBox>("isingAlgorithmList")->currentIndex());
                EXPECT_EQ(run.Sweeps, control<QSpinBox>("sweepsBox")->value());
                EXPECT_EQ(run.Field, 0.0);
                EXPECT_NE(control<QLineEdit>("scalingSizesBox")->text(), "5, 7");
                EXPECT_NE(control<QDoubleSpinBox>("scalingFromBox")->value(), 7.7);
                EXPECT_NE(control<QSpinBox>("scalingPointsBox")->value(), 77);
                EXPECT_EQ(control<QTabWidget>("isingSweepTabs")->currentWidget()->objectName(),
                          "scalingTab");
                click("stopScalingButton");
                continue;
            }
            ASSERT_TRUE(ising()->Running());
            EXPECT_NE(control<QSpinBox>("sizeBox")->value(), 7);
            EXPECT_NE(control<QDoubleSpinBox>("isingTemperatureBox")->value(), 7.7);
            EXPECT_NE(control<QSpinBox>("sweepsBox")->value(), 77);
            EXPECT_EQ(control<QLineEdit>("isingSeedBox")->text(),
                      QString::number(montecarlo::kDefaultSeed));
            EXPECT_NE(control<QSpinBox>("discardBox")->value(), 7);
            EXPECT_NE(control<QSpinBox>("isingRefreshBox")->value(), 999);
            EXPECT_NE(control<IsingLiveControls>("isingLiveControls")->Pace()->Rate(), 0.1);
            EXPECT_NE(control<QDoubleSpinBox>("isingField")->value(), 0.77);
            ASSERT_TRUE(WaitFor([&] { return ising()->Snapshot().Size > 0; }, 10000));
            EXPECT_EQ(ising()->Snapshot().Size, control<QSpinBox>("sizeBox")->value());
            click("isingStopButton");
        }
    }
    EXPECT_TRUE(answerer.boxes().empty());
}

// The Help menu offers the teacher's answers only where the teacher's
// package has put TamrixTeacher.chm beside the program.
TEST(LabTeacherNotes, AppearOnlyWhereTheTeachersFileIs) {
    QTemporaryDir folder;
    platform::SetApplicationFolderForTesting(folder.path().toStdString());
    {
        LabWindow window;
        EXPECT_FALSE(LabWindow::TeacherNotesInstalled());
        EXPECT_FALSE(window.findChild<QAction*>("mnuTeacherNotes")->isVisible());
    }
    QFile notes(folder.path() + "/TamrixTeacher.chm");
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    {
        LabWindow window;
        EXPECT_TRUE(LabWindow::TeacherNotesInstalled());
        EXPECT_TRUE(window.findChild<QAction*>("mnuTeacherNotes")->isVisible());
        // Removed while the window is open: the item goes, with a word why.
        ASSERT_TRUE(QFile::remove(folder.path() + "/TamrixTeacher.chm"));
        testing_support::ModalBoxAnswerer answerer;
        window.findChild<QAction*>("mnuTeacherNotes")->trigger();
        ASSERT_EQ(answerer.boxes().size(), 1u);
        EXPECT_TRUE(answerer.boxes()[0].text.contains("not installed"));
        EXPECT_FALSE(window.findChild<QAction*>("mnuTeacherNotes")->isVisible());
    }
    platform::SetApplicationFolderForTesting({});
}

// Names laid out in a legend narrower than some of them: every name is
// written whole (wrapped at its spaces, or inside a word only when the word
// alone is too wide), each line within the legend's width, nothing overlapping.
TEST(LabLegend, EveryNameIsLaidOutWholeWithinItsWidth) {
    const QList<LegendEntry> entries = {
        {"measured, L = 20", Qt::red, LegendMark::Point},
        {"exact, L = 20 (Kaufman)", Qt::blue, LegendMark::Line},
        {"exact, infinite lattice (Onsager)", Qt::black, LegendMark::Line},
        {"Tc = 2.269 (infinite lattice)", Qt::green, LegendMark::DashedLine},
        {"independent generator, seed 18446744073709551615", Qt::blue, LegendMark::Line},
        {"Averyveryverylongwordwithoutanyspaceinitatall", Qt::gray, LegendMark::Line}};
    QFont font;
    font.setPointSize(9);
    const QFontMetricsF metrics(font);
    for (const qreal width : {90.0, 160.0, 260.0, 600.0, 2000.0}) {
        const LegendLayout layout = LayOutLegend(entries, font, width);
        ASSERT_EQ(layout.Places.size(), entries.size()) << width;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const LegendPlace& place = layout.Places[i];
            QString written = place.Lines.join("");
            EXPECT_EQ(written.remove(' '), QString(entries[i].Name).remove(' ')) << width;
            for (const QString& line : place.Lines)
                EXPECT_LE(metrics.horizontalAdvance(line), width - place.Swatch.width())
                    << line.toStdString();
            EXPECT_GE(place.Swatch.left(), 0);
            EXPECT_LE(place.Text.right(), width + 0.01)
                << entries[i].Name.toStdString() << " at " << width;
            EXPECT_LE(place.Text.bottom(), layout.Height + 0.01);
            for (qsizetype j = 0; j < i; ++j)
                EXPECT_FALSE(layout.Places[j].Text.intersects(place.Text))
                    << i << " " << j << " at " << width;
        }
    }
    // With room for all, one row.
    EXPECT_EQ(LayOutLegend(entries, font, 5000).Height, metrics.lineSpacing());
}

// A chart saved as PNG is the chosen size and resolution, whatever the
// window's, its legend laid out whole for that size, its ticks round.
TEST_F(LabWindowTest, SavedChartsHaveTheChosenSizeWholeLegendsAndRoundTicks) {
    window_->Pages()->setCurrentWidget(ising());
    control<QSpinBox>("sizeBox")->setValue(8);
    control<QSpinBox>("sweepsBox")->setValue(300);
    control<QSpinBox>("discardBox")->setValue(50);
    control<QSpinBox>("sweepPointsBox")->setValue(3);
    click("sweepButton");
    ASSERT_TRUE(WaitFor([&] { return !ising()->Sweeping(); }, 120000));
    QApplication::processEvents();
    ising()->Refresh();
    window_->resize(700, 500);  // a small window changes nothing saved
    QApplication::processEvents();
    LabChart* heat = control<LabChart>("sweepHeatCapacityChart");
    QStringList names;
    for (const LegendEntry& entry : heat->LegendEntries()) names << entry.Name;
    EXPECT_EQ(names, (QStringList{"measured, L = 8", "exact, L = 8 (Kaufman)",
                                  "exact, infinite lattice (Onsager)",
                                  "Tc = 2.269 (infinite lattice)", "reweighted from each point"}));
    QTemporaryDir folder;
    const struct {
        QSize pixels;
        int dpi;
    } sizes[] = {{{2000, 1400}, 200}, {{640, 480}, 96}, {{3000, 1000}, 300}};
    for (const auto& size : sizes) {
        const QString path = folder.path() + "/heat.png";
        ExportSize exportSize;
        exportSize.Pixels = size.pixels;
        exportSize.DotsPerInch = size.dpi;
        ASSERT_TRUE(heat->SavePng(path, exportSize));
        const QImage image(path);
        EXPECT_EQ(image.size(), size.pixels);
        EXPECT_NEAR(image.dotsPerMeterX() * 0.0254, size.dpi, 1);
        const LegendLayout& legend = heat->LastExportLegend();
        ASSERT_EQ(legend.Places.size(), names.size());
        for (qsizetype i = 0; i < names.size(); ++i) {
            QString written = legend.Places[i].Lines.join("");
            EXPECT_EQ(written.remove(' '), QString(names[i]).remove(' ')) << size.pixels.width();
            EXPECT_LE(legend.Places[i].Text.right(), heat->LastExportLegendWidth() + 0.01);
        }
        for (const Qt::Orientation axis : {Qt::Horizontal, Qt::Vertical})
            for (const QString& tick : heat->LastExportTicks(axis))
                EXPECT_LE(tick.size(), 5) << tick.toStdString();
        EXPECT_EQ(heat->LastExportTicks(Qt::Vertical).first(), "0");
    }
    ASSERT_TRUE(heat->SaveSvg(folder.path() + "/heat.svg"));
    QFile svg(folder.path() + "/heat.svg");
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    const QByteArray drawing = svg.readAll();
    EXPECT_TRUE(drawing.contains("<svg"));
    EXPECT_TRUE(drawing.contains("Kaufman"));
    EXPECT_TRUE(drawing.contains("Tamrix Lab Ising sweep: L = 8"));  // the caption
    // A picture too large or too fine to make is refused, not attempted.
    ExportSize huge;
    huge.Pixels = QSize(200000, 200000);
    EXPECT_FALSE(heat->SavePng(folder.path() + "/huge.png", huge));
}

// The sweep's exact curves are those of the lattice simulated (Kaufman, for
// its L) beside the infinite lattice's.
TEST_F(LabWindowTest, SweepDrawsTheExactCurvesOfItsOwnLattice) {
    control<QSpinBox>("sizeBox")->setValue(12);
    for (const char* name : {"sweepEnergyChart", "sweepHeatCapacityChart"}) {
        LabChart* chart = control<LabChart>(name);
        QLineSeries* kaufman = nullptr;
        for (QAbstractSeries* series : chart->chart()->series())
            if (series->name() == "exact, L = 12 (Kaufman)")
                kaufman = qobject_cast<QLineSeries*>(series);
        ASSERT_NE(kaufman, nullptr) << name;
        ASSERT_GT(kaufman->count(), 100);
        const QPointF point = kaufman->at(kaufman->count() / 3);
        const ising::FiniteLatticeAverages exact = ising::KaufmanAverages(12, point.x());
        EXPECT_DOUBLE_EQ(point.y(), std::string(name) == "sweepEnergyChart"
                                        ? exact.EnergyPerSpin
                                        : exact.HeatCapacityPerSpin);
    }
}

// Each page keeps its own status bar: the Ising page does not show the gas result.
TEST_F(LabWindowTest, EachPageHasItsOwnStatusBar) {
    typeGas("100", "40", "2000");
    click("startButton");
    ASSERT_TRUE(WaitFor([&] { return gasEnded(); }, 120000));
    EXPECT_TRUE(gas()->StatusBar()->currentMessage().contains("Energy = "));
    EXPECT_FALSE(ising()->StatusBar()->currentMessage().contains("Energy = "));
    EXPECT_EQ(window_->findChild<QStatusBar*>("statusBar"), nullptr);
    // The step axis of a finished run: round whole numbers, from 0 to the run's end.
    const QStringList ticks = control<LabChart>("energyChart")->TickLabels(Qt::Horizontal);
    EXPECT_EQ(ticks.first(), "0");
    EXPECT_EQ(ticks.last(), "2000");
    for (const QString& tick : ticks) {
        EXPECT_FALSE(tick.contains('.') || tick.contains('e')) << tick.toStdString();
    }
}

// A wheel turned over the controls scrolls them: a spin box the user has not
// clicked into keeps its value, and one being edited still takes the wheel.
TEST_F(LabWindowTest, TheWheelScrollsTheControlsPastBoxesNotBeingEdited) {
    auto* trace = control<QSpinBox>("traceIntervalBox");
    const int before = trace->value();
    const auto turn = [trace] {
        const QPointF centre = QRectF(trace->rect()).center();
        QWheelEvent wheel(centre, trace->mapToGlobal(centre), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(trace, &wheel);
    };
    trace->clearFocus();
    turn();
    EXPECT_EQ(trace->value(), before);
    window_->activateWindow();
    trace->setFocus();
    ASSERT_TRUE(WaitFor([&] { return trace->hasFocus(); }, 5000));
    turn();
    EXPECT_NE(trace->value(), before);
}

// One report folder: every picture of both pages as PNG and SVG, the
// tables, and an HTML page of the settings and results that shows them.
TEST_F(LabWindowTest, SaveReportWritesAFolderAStudentCanHandIn) {
    typeGas("100", "40", "3000");
    click("startButton");
    ASSERT_TRUE(WaitFor([&] { return gasEnded(); }, 120000));
    window_->Pages()->setCurrentWidget(ising());
    control<QSpinBox>("sizeBox")->setValue(8);
    control<QSpinBox>("sweepsBox")->setValue(200);
    control<QSpinBox>("discardBox")->setValue(20);
    click("isingStartButton");
    ASSERT_TRUE(WaitFor([&] { return !ising()->Running(); }, 60000));
    ising()->Refresh();
    QTemporaryDir parent;
    QString error;
    const QString folder = window_->WriteReport(parent.path(), error);
    ASSERT_FALSE(folder.isEmpty()) << error.toStdString();
    QFile page(folder + "/report.html");
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    EXPECT_TRUE(html.contains("<th>Gas</th><td>He</td>"));
    EXPECT_TRUE(html.contains("<th>Temperature</th><td>100 K</td>"));
    EXPECT_TRUE(html.contains("Tamrix Lab Ising run: L = 8"));
    EXPECT_TRUE(
        html.contains(QString::fromStdString(gas()->Snapshot().ResultText).toHtmlEscaped()));
    int images = 0;
    for (const QString& name : QDir(folder).entryList({"*.png"})) {
        EXPECT_TRUE(QFile::exists(folder + "/" + QFileInfo(name).completeBaseName() + ".svg"))
            << name.toStdString();
        EXPECT_TRUE(html.contains("src=\"" + name + "\"")) << name.toStdString();
        ++images;
    }
    // Gas charts (pressure and equation of state too), particles, Ising charts (M(h) and
    // the three of the sizes' run too), spins.
    EXPECT_EQ(images, 5 + 1 + 11 + 1);
    EXPECT_TRUE(QFile::exists(folder + "/gas-trace.csv"));
    EXPECT_TRUE(QFile::exists(folder + "/ising-trace.csv"));
    EXPECT_TRUE(QFile::exists(folder + "/ising-sizes.csv"));
    // A folder that cannot be made (its parent is a file) is said so.
    QFile file(parent.path() + "/a file");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(window_->WriteReport(file.fileName(), error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

// --help and --version are answered without a display.
TEST(LabCommandLine, HelpAndVersionNeedNoDisplay) {
    for (const char* option : {"--help", "--version"}) {
        QProcess lab;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(name);
        lab.setProcessEnvironment(environment);
        lab.start(QCoreApplication::applicationDirPath() + "/tamrix-lab", {option});
        ASSERT_TRUE(lab.waitForFinished(60000)) << option;
        EXPECT_EQ(lab.exitStatus(), QProcess::NormalExit) << option;
        EXPECT_EQ(lab.exitCode(), 0) << option << lab.readAllStandardError().toStdString();
        const QString out = QString::fromUtf8(lab.readAllStandardOutput());
        EXPECT_TRUE(out.startsWith(std::string(option) == "--help" ? "usage: tamrix-lab"
                                                                   : "tamrix-lab 1.0.4"))
            << out.toStdString();
    }
}

}  // namespace
