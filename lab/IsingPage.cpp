// The Ising page: one run or one sweep at a time per kind, drawn at the
// refresh interval from the workers' copies.
#include "lab/IsingPage.h"

#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ising/ExactSolution.h"
#include "lab/LabCsv.h"

namespace {

bool WriteText(const QString& path, const std::string& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(text.data(), static_cast<qint64>(text.size())) ==
           static_cast<qint64>(text.size());
}

const QColor kMeasured(200, 60, 30);
const QColor kExact(40, 40, 40);
const QColor kCritical(30, 120, 60);

}  // namespace

IsingPage::IsingPage(QWidget* parent) : QWidget(parent) {
    setObjectName("isingPage");
    size_ = new QSpinBox;
    size_->setObjectName("sizeBox");
    size_->setRange(ising::SmallestExperimentEdge, ising::LargestExperimentEdge);
    size_->setValue(20);
    temperature_ = new QDoubleSpinBox;
    temperature_->setObjectName("isingTemperatureBox");
    temperature_->setRange(0.1, 100.0);
    temperature_->setDecimals(3);
    temperature_->setSingleStep(0.05);
    temperature_->setValue(2.0);
    temperature_->setToolTip(tr("Change it while a run goes to heat or cool the magnet"));
    start_ = new QComboBox;
    start_->setObjectName("startList");
    start_->addItems({"half", "up", "random"});
    sweeps_ = new QSpinBox;
    sweeps_->setObjectName("sweepsBox");
    sweeps_->setRange(1, 10000000);
    sweeps_->setValue(2000);
    generator_ = new QComboBox;
    generator_->setObjectName("isingGeneratorList");
    generator_->addItems({"program", "independent"});
    seed_ = new QLineEdit(QString::number(montecarlo::kDefaultSeed));
    seed_->setObjectName("isingSeedBox");
    refresh_ = new QSpinBox;
    refresh_->setObjectName("isingRefreshBox");
    refresh_->setRange(20, 5000);
    refresh_->setValue(100);
    refresh_->setSuffix(" ms");

    discard_ = new QSpinBox;
    discard_->setObjectName("discardBox");
    discard_->setRange(0, 1000000);
    discard_->setValue(200);
    discard_->setToolTip(tr("Sweeps left out of the averages at the start of a run"));
    auto* inputs = new QFormLayout;
    inputs->addRow(tr("Size L"), size_);
    inputs->addRow(tr("Temperature"), temperature_);
    inputs->addRow(tr("Start"), start_);
    inputs->addRow(tr("Sweeps"), sweeps_);
    inputs->addRow(tr("Generator"), generator_);
    inputs->addRow(tr("Seed"), seed_);
    inputs->addRow(tr("Discard first sweeps"), discard_);
    inputs->addRow(tr("Refresh every"), refresh_);
    startButton_ = new QPushButton(tr("Start"));
    startButton_->setObjectName("isingStartButton");
    pauseButton_ = new QPushButton(tr("Pause"));
    pauseButton_->setObjectName("isingPauseButton");
    stopButton_ = new QPushButton(tr("Stop"));
    stopButton_->setObjectName("isingStopButton");
    auto* runButtons = new QHBoxLayout;
    runButtons->addWidget(startButton_);
    runButtons->addWidget(pauseButton_);
    runButtons->addWidget(stopButton_);

    sweepFrom_ = new QDoubleSpinBox;
    sweepFrom_->setObjectName("sweepFromBox");
    sweepTo_ = new QDoubleSpinBox;
    sweepTo_->setObjectName("sweepToBox");
    for (QDoubleSpinBox* box : {sweepFrom_, sweepTo_}) {
        box->setRange(0.1, 100.0);
        box->setDecimals(3);
        box->setSingleStep(0.1);
    }
    sweepFrom_->setValue(1.5);
    sweepTo_->setValue(3.5);
    sweepPoints_ = new QSpinBox;
    sweepPoints_->setObjectName("sweepPointsBox");
    sweepPoints_->setRange(2, 200);
    sweepPoints_->setValue(11);
    sweepButton_ = new QPushButton(tr("Run Sweep"));
    sweepButton_->setObjectName("sweepButton");
    stopSweepButton_ = new QPushButton(tr("Stop Sweep"));
    stopSweepButton_->setObjectName("stopSweepButton");
    auto* sweepBox = new QGroupBox(tr("Temperature sweep"));
    sweepBox->setToolTip(tr("Each point runs the size, start, sweeps and generator above"));
    auto* sweepForm = new QFormLayout(sweepBox);
    sweepForm->addRow(tr("From T"), sweepFrom_);
    sweepForm->addRow(tr("To T"), sweepTo_);
    sweepForm->addRow(tr("Points"), sweepPoints_);
    auto* sweepButtons = new QHBoxLayout;
    sweepButtons->addWidget(sweepButton_);
    sweepButtons->addWidget(stopSweepButton_);
    sweepForm->addRow(sweepButtons);

    runLabel_ = new QLabel;
    runLabel_->setObjectName("isingRunLabel");
    runLabel_->setWordWrap(true);
    error_ = new QLabel;
    error_->setObjectName("isingErrorLabel");
    error_->setWordWrap(true);
    error_->setStyleSheet("color: #b00000");

    live_ = new IsingLiveControls;

    auto* left = new QVBoxLayout;
    left->addLayout(inputs);
    left->addLayout(runButtons);
    left->addWidget(live_);
    left->addWidget(runLabel_);
    left->addWidget(sweepBox);
    left->addWidget(error_);
    left->addStretch(1);
    auto* leftWidget = new QWidget;
    leftWidget->setLayout(left);
    leftWidget->setFixedWidth(270);

    spins_ = new SpinView("spinView");
    magnetisationChart_ = new LabChart("magnetisationTraceChart", tr("Magnetisation M(t)/N"),
                                       tr("sweep"), tr("m"));
    energyChart_ = new LabChart("energyTraceChart", tr("Energy E(t)/N"), tr("sweep"), tr("e"));
    temperatureChart_ = new LabChart("temperatureTraceChart", tr("Temperature T(t)"), tr("sweep"), tr("T"));
    magnetisationSeries_ = magnetisationChart_->AddLine(tr("m"), kMeasured);
    energySeries_ = energyChart_->AddLine(tr("e"), kMeasured);
    temperatureSeries_ = temperatureChart_->AddLine(tr("T"), kMeasured);
    for (LabChart* chart : {magnetisationChart_, energyChart_, temperatureChart_}) {
        chart->chart()->legend()->hide();
        chart->SetCsvSource([this] { return lab::IsingTraceCsv(shown_); });
    }
    magnetisationChart_->SetFixedRange(0, 1, -1.05, 1.05);
    // The magnetisation against the field, sweep after sweep: a field cycle
    // below Tc draws the hysteresis loop.
    fieldLoopChart_ = new LabChart("fieldLoopChart", tr("m against the field h"),
                                   tr("h"), tr("m"));
    fieldLoopSeries_ = fieldLoopChart_->AddLine(tr("m"), kMeasured);
    fieldLoopChart_->chart()->legend()->hide();
    fieldLoopChart_->SetCsvSource([this] { return lab::IsingTraceCsv(shown_); });
    fieldLoopChart_->SetFixedRange(-1, 1, -1.05, 1.05);
    for (LabChart* chart : {magnetisationChart_, energyChart_, temperatureChart_}) chart->SetWholeNumberX();

    const QString names[4] = {"sweepMagnetisationChart", "sweepEnergyChart", "sweepHeatCapacityChart",
                              "sweepSusceptibilityChart"};
    const QString titles[4] = {tr("&lt;|m|&gt; against T"), tr("&lt;E&gt;/N against T"),
                               tr("Heat capacity C/N against T"), tr("Susceptibility \u03c7/N against T")};
    const QString yTitles[4] = {tr("&lt;|m|&gt;"), tr("&lt;E&gt;/N"), tr("C/N"), tr("\u03c7/N")};
    for (int i = 0; i < 4; ++i) {
        sweepCharts_[i] = new LabChart(names[i], titles[i], tr("T"), yTitles[i]);
        sweepPointSeries_[i] = sweepCharts_[i]->AddPoints(tr("measured"), kMeasured);
        sweepCharts_[i]->SetCsvSource([this] { return lab::SweepCsv(sweepShown_); });
    }
    DrawExactCurves();

    auto* right = new QGridLayout;
    right->addWidget(spins_, 0, 0);
    right->addWidget(magnetisationChart_, 0, 1);
    right->addWidget(energyChart_, 0, 2);
    lastChartTabs_ = new QTabWidget;
    lastChartTabs_->setObjectName("isingLastChartTabs");
    lastChartTabs_->addTab(temperatureChart_, tr("T(t)"));
    lastChartTabs_->addTab(fieldLoopChart_, tr("M(h)"));
    right->addWidget(lastChartTabs_, 0, 3);
    for (int i = 0; i < 4; ++i) {
        right->addWidget(sweepCharts_[i], 1, i);
        right->setColumnStretch(i, 1);
    }

    auto* page = new QHBoxLayout(this);
    page->addWidget(leftWidget);
    page->addLayout(right, 1);

    connect(startButton_, &QPushButton::clicked, this, &IsingPage::StartRun);
    connect(pauseButton_, &QPushButton::clicked, this, &IsingPage::TogglePause);
    connect(stopButton_, &QPushButton::clicked, this, &IsingPage::StopRun);
    connect(sweepButton_, &QPushButton::clicked, this, &IsingPage::StartSweep);
    connect(stopSweepButton_, &QPushButton::clicked, this, &IsingPage::StopSweep);
    connect(&timer_, &QTimer::timeout, this, &IsingPage::Refresh);
    connect(refresh_, &QSpinBox::valueChanged, this, [this](int ms) { timer_.setInterval(ms); });
    connect(live_->Pace(), &PaceControl::RateChanged, this,
            [this](double rate) { run_.SetPace(rate); });
    connect(live_->Ramp(), &RampControl::RampRequested, this, [this](double to, int sweeps) {
        if (!run_.Active()) return;
        run_.RampTemperature(to, sweeps);
        emit StatusMessage(tr("Ramp to T = %1 over %2 sweeps").arg(to).arg(sweeps));
    });
    connect(live_, &IsingLiveControls::FieldChosen, this, [this](double h) {
        if (!run_.Active()) return;
        run_.SetField(h);
        emit StatusMessage(tr("Field now h = %1").arg(h));
    });
    connect(live_, &IsingLiveControls::CycleRequested, this, [this](double amplitude, int sweeps) {
        if (!run_.Active()) return;
        run_.CycleField(amplitude, sweeps);
        lastChartTabs_->setCurrentWidget(fieldLoopChart_);
        emit StatusMessage(
            tr("Field cycle to \u00b1%1, %2 sweeps a leg").arg(amplitude).arg(sweeps));
    });
    connect(temperature_, &QDoubleSpinBox::valueChanged, this, [this](double t) {
        if (run_.Active()) {
            run_.SetTemperature(t);
            emit StatusMessage(tr("Temperature now %1").arg(t));
        }
    });
    UpdateButtons();
}

IsingPage::~IsingPage() {
    run_.Stop();
    sweep_.Stop();
}

QList<LabChart*> IsingPage::Charts() const {
    return {magnetisationChart_, energyChart_,    temperatureChart_, fieldLoopChart_,
            sweepCharts_[0],     sweepCharts_[1], sweepCharts_[2],   sweepCharts_[3]};
}

void IsingPage::DrawExactCurves() {
    const double tc = ising::CriticalTemperature();
    const double low = std::min(sweepFrom_->value(), sweepTo_->value());
    const double high = std::max(sweepFrom_->value(), sweepTo_->value());
    QList<QPointF> yang, onsager;
    const int samples = 400;
    for (int i = 0; i <= samples; ++i) {
        const double t = low + (high - low) * i / samples;
        yang.append({t, ising::SpontaneousMagnetisation(t)});
        onsager.append({t, ising::OnsagerEnergyPerSpin(t)});
    }
    // Near Tc, Yang's curve drops vertically: its last points are added.
    if (tc > low && tc < high)
        for (double d : {1e-2, 1e-3, 1e-4, 1e-6}) yang.append({tc - d, ising::SpontaneousMagnetisation(tc - d)});
    std::sort(yang.begin(), yang.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    auto exactSeries = [](LabChart* chart, const QString& name) {
        for (QAbstractSeries* s : chart->chart()->series())
            if (s->name() == name) return static_cast<QLineSeries*>(s);
        return chart->AddLine(name, kExact, 1.2);
    };
    exactSeries(sweepCharts_[0], tr("Yang (exact)"))->replace(yang);
    exactSeries(sweepCharts_[1], tr("Onsager (exact)"))->replace(onsager);
    for (LabChart* chart : sweepCharts_) {
        chart->FitAxes();
        chart->SetMarker(tr("Tc %1").arg(tc, 0, 'f', 3), tc, kCritical);
    }
}

void IsingPage::ShowError(const QString& text) {
    error_->setText(text);
    if (!text.isEmpty()) emit StatusMessage(text);
}

bool IsingPage::ReadSettings(lab::IsingSettings& settings, QString& error) const {
    settings.Size = size_->value();
    settings.Temperature = temperature_->value();
    settings.Start = static_cast<ising::StartPattern>(start_->currentIndex());
    settings.Sweeps = sweeps_->value();
    settings.Equilibration = discard_->value();
    settings.Source = generator_->currentIndex() == 1 ? lab::Generator::Independent
                                                      : lab::Generator::Program;
    const std::optional<std::uint64_t> seed = lab::ParseSeed(seed_->text().trimmed().toStdString());
    if (!seed && settings.Source == lab::Generator::Independent) {
        error = tr("Seed: enter a whole number from 0 to 18446744073709551615.");
        return false;
    }
    settings.Seed = seed.value_or(montecarlo::kDefaultSeed);
    settings.Field = live_->Field()->value();
    const std::string problem = lab::CheckIsingSettings(settings);
    if (!problem.empty()) {
        error = QString::fromStdString(problem);
        return false;
    }
    return true;
}

void IsingPage::StartRun() {
    if (run_.Active()) return;
    QString error;
    lab::IsingSettings settings;
    if (!ReadSettings(settings, error)) {
        ShowError(error);
        return;
    }
    ShowError(QString());
    settings_ = settings;
    shown_ = lab::IsingSnapshot();
    for (QLineSeries* s :
         {magnetisationSeries_, energySeries_, temperatureSeries_, fieldLoopSeries_})
        s->clear();
    paused_ = false;
    run_.SetPace(live_->Pace()->Rate());
    run_.Start(settings);
    runWatched_ = true;
    timer_.start(refresh_->value());
    emit StatusMessage(tr("Ising run started"));
    UpdateButtons();
}

void IsingPage::TogglePause() {
    if (!run_.Active()) return;
    paused_ = !paused_;
    run_.SetPaused(paused_);
    UpdateButtons();
}

void IsingPage::StopRun() {
    run_.Stop();
    paused_ = false;
    Refresh();
}

void IsingPage::StartSweep() {
    if (sweep_.Active()) return;
    QString error;
    lab::IsingSettings settings;
    if (!ReadSettings(settings, error)) {
        ShowError(error);
        return;
    }
    ShowError(QString());
    sweepSettings_ = settings;
    sweepShown_ = lab::SweepSnapshot();
    for (QScatterSeries* s : sweepPointSeries_) s->clear();
    for (LabChart* chart : sweepCharts_) chart->SetErrorBars({}, {}, kMeasured);
    DrawExactCurves();
    sweep_.Start(settings, lab::SweepTemperatures(sweepFrom_->value(), sweepTo_->value(), sweepPoints_->value()));
    sweepWatched_ = true;
    timer_.start(refresh_->value());
    emit StatusMessage(tr("Temperature sweep started"));
    UpdateButtons();
}

void IsingPage::StopSweep() {
    sweep_.Stop();
    Refresh();
}

void IsingPage::UpdateButtons() {
    const bool running = run_.Active();
    const bool sweeping = sweep_.Active();
    startButton_->setEnabled(!running);
    pauseButton_->setEnabled(running);
    pauseButton_->setText(paused_ ? tr("Resume") : tr("Pause"));
    stopButton_->setEnabled(running);
    live_->SetRunning(running);
    sweepButton_->setEnabled(!sweeping);
    stopSweepButton_->setEnabled(sweeping);
    for (QWidget* w : std::initializer_list<QWidget*>{size_, start_, sweeps_, generator_, seed_, discard_})
        w->setEnabled(!running && !sweeping);
    for (QWidget* w : std::initializer_list<QWidget*>{sweepFrom_, sweepTo_, sweepPoints_})
        w->setEnabled(!sweeping);
}

void IsingPage::Refresh() {
    if (runWatched_) {
        // Whether the run was still going is read before its copy: a copy
        // taken after the run ended is its last state.
        const bool running = run_.Active();
        lab::IsingSnapshot s = run_.Latest();
        // At a slow pace the spins change within a sweep.
        if (s.Steps != shown_.Steps && s.SweepsDone == shown_.SweepsDone &&
            s.Phase == shown_.Phase) {
            shown_ = std::move(s);
            spins_->SetSpins(shown_.Spins, shown_.Size);
        } else if (s.SweepsDone != shown_.SweepsDone || s.Phase != shown_.Phase) {
            shown_ = std::move(s);
            spins_->SetSpins(shown_.Spins, shown_.Size);
            if (running) {
                // A ramp moves the temperature and a cycle the field: the
                // boxes show them without asking for them again.
                if (!temperature_->hasFocus()) {
                    const QSignalBlocker quiet(temperature_);
                    temperature_->setValue(shown_.Temperature);
                }
                live_->ShowField(shown_.Field);
            }
            QList<QPointF> m, e, t, loop;
            const std::size_t stride = DrawStride(shown_.Trace.size());
            const double sites = static_cast<double>(shown_.Size) * shown_.Size;
            for (std::size_t k = 0; k < shown_.Trace.size(); ++k) {
                if (k % stride != 0 && k + 1 != shown_.Trace.size()) continue;
                const ising::SweepRecord& p = shown_.Trace[k];
                const qreal sweep = static_cast<qreal>(k + 1);
                m.append({sweep, p.Magnetisation / sites});
                e.append({sweep, p.TotalEnergy() / sites});
                t.append({sweep, p.Temperature});
            }
            double widest = 1.0;
            for (std::size_t k = 0; k < shown_.Trace.size(); ++k) {
                const ising::SweepRecord& p = shown_.Trace[k];
                widest = std::max(widest, std::abs(p.Field));
                if (k % stride == 0 || k + 1 == shown_.Trace.size())
                    loop.append({p.Field, p.Magnetisation / sites});
            }
            magnetisationSeries_->replace(m);
            energySeries_->replace(e);
            temperatureSeries_->replace(t);
            fieldLoopSeries_->replace(loop);
            fieldLoopChart_->SetFixedRange(-widest * 1.05, widest * 1.05, -1.05, 1.05);
            magnetisationChart_->AxisX()->setRange(0, static_cast<qreal>(std::max<std::int64_t>(1, shown_.SweepsDone)));
            energyChart_->FitAxes();
            temperatureChart_->FitAxes();
            const double magnetisation =
                shown_.Trace.empty() ? 0.0 : shown_.Trace.back().Magnetisation / (static_cast<double>(shown_.Size) * shown_.Size);
            runLabel_->setText(tr("sweep %1 of %2, T = %3, h = %4, m = %5")
                                   .arg(shown_.SweepsDone)
                                   .arg(shown_.Sweeps)
                                   .arg(shown_.Temperature)
                                   .arg(shown_.Field)
                                   .arg(magnetisation, 0, 'f', 4));
        }
        if (!running) {
            runWatched_ = false;
            paused_ = false;
            emit StatusMessage(shown_.Phase == lab::RunPhase::Finished ? tr("Ising run finished")
                                                                        : tr("Ising run stopped"));
            emit RunEnded();
        }
    }
    if (sweepWatched_) {
        const bool sweeping = sweep_.Active();
        lab::SweepSnapshot s = sweep_.Latest();
        if (s.Results.size() != sweepShown_.Results.size() || s.Phase != sweepShown_.Phase) {
            sweepShown_ = std::move(s);
            std::array<QList<QPointF>, 4> points;
            std::array<QList<qreal>, 4> errors;
            for (const ising::ExperimentResult& r : sweepShown_.Results) {
                const ising::Observables& p = r.Averages;
                const montecarlo::MeanAndError* values[4] = {&p.AbsMagnetisation, &p.EnergyPerSpin,
                                                             &p.HeatCapacity, &p.Susceptibility};
                for (int i = 0; i < 4; ++i) {
                    points[i].append({r.Settings.Temperature, values[i]->Mean});
                    errors[i].append(values[i]->StandardError);
                }
            }
            for (int i = 0; i < 4; ++i) {
                sweepPointSeries_[i]->replace(points[i]);
                sweepCharts_[i]->SetErrorBars(points[i], errors[i], kMeasured);
                sweepCharts_[i]->FitAxes();
            }
            emit StatusMessage(tr("Sweep: %1 of %2 temperatures").arg(sweepShown_.Results.size()).arg(sweepShown_.Total));
        }
        if (!sweeping) {
            sweepWatched_ = false;
            emit SweepEnded();
        }
    }
    if (!runWatched_ && !sweepWatched_) timer_.stop();
    UpdateButtons();
}

QStringList IsingPage::SaveAll(const QString& folder, QString& error) {
    QStringList written;
    for (LabChart* chart : Charts()) {
        const QString name = folder + "/ising-" + chart->objectName().chopped(5).toLower();
        if (!chart->SavePng(name + ".png") || !chart->SaveSvg(name + ".svg")) {
            error = tr("Could not write %1 in %2.").arg(name, folder);
            return written;
        }
        written << name + ".png" << name + ".svg";
    }
    const std::pair<QString, std::string> files[] = {
        {folder + "/ising-trace.csv", lab::IsingTraceCsv(shown_)},
        {folder + "/ising-sweep.csv", lab::SweepCsv(sweepShown_)},
    };
    for (const auto& [path, text] : files) {
        if (!WriteText(path, text)) {
            error = tr("Could not write %1.").arg(path);
            return written;
        }
        written << path;
    }
    return written;
}
