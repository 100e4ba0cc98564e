// The Ising page: one run or one sweep at a time per kind, drawn at the
// refresh interval from the workers' copies.
#include "lab/IsingPage.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ising/ExactSolution.h"
#include "lab/LabFiles.h"
#include "lab/LabInputs.h"
#include "lab/LabText.h"
#include "live/LabCsv.h"

namespace {

// Lets the user start, steer and watch three background jobs: a live run, a temperature sweep and
// a run over several sizes. A start reads the boxes through ReadSettings, names a bad value at its
// box, resets what is shown, starts the worker, then raises a watched flag and the timer. On each
// tick Refresh takes the latest snapshot of the watched jobs, redraws what changed and lowers the
// flag of a job that has ended; with no flag left the timer stops. The snapshots last taken
// (shown_, sweepShown_, scalingShown_) feed both the charts and their CSV export, and
// UpdateButtons derives what may be clicked from the workers' state.
const QColor kMeasured(200, 60, 30);
const QColor kExact(40, 40, 40);
const QColor kExactFinite(30, 90, 200);
const QColor kCritical(30, 120, 60);
const QColor kReweighted(230, 140, 110);
// Sweeps a second up to which a cluster update's turned spins are drawn.
constexpr double kFollowClusters = 5.0;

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
    // The order must match ising::StartPattern, because ReadSettings casts the index straight to
    // it.
    start_->addItems({"half", "up", "random"});
    sweeps_ = new QSpinBox;
    sweeps_->setObjectName("sweepsBox");
    // The range comes before the value: a spin box clamps to its range, whose default top is 99,
    // so 2000 set first would be cut.
    sweeps_->setRange(1, 10000000);
    sweeps_->setValue(2000);
    generator_ = new QComboBox;
    generator_->setObjectName("isingGeneratorList");
    // The position carries the meaning: index 1 is read as the independent generator by
    // ReadSettings and ClusterUpdatesUnavailable.
    generator_->addItems({"program", "independent"});
    generator_->setCurrentIndex(1);  // the default whose numbers can be trusted
    algorithm_ = new QComboBox;
    algorithm_->setObjectName("isingAlgorithmList");
    // The order must match ising::Algorithm, to which the index is cast. Metropolis has to stay
    // first, since UpdateAlgorithmChoice greys out the entries from index 1 on.
    algorithm_->addItems({tr("Metropolis"), tr("Wolff"), tr("Swendsen\u2013Wang")});
    algorithm_->setToolTip(
        tr("Metropolis turns single spins; Wolff turns one cluster at a time and "
           "Swendsen\u2013Wang all clusters at once, which near Tc forget their past far sooner"));
    algorithmNote_ = new QLabel;
    algorithmNote_->setObjectName("isingAlgorithmNote");
    algorithmNote_->setWordWrap(true);
    algorithmNote_->setStyleSheet("color: #606060");
    // A text field, because a seed may use all 64 bits and a spin box holds only an int; ParseSeed
    // checks the text at the start of a job.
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
    discard_->setToolTip(
        tr("Sweeps left out of the averages at the start of a run; auto: as "
           "many as the run's own |m| and E show to be settling"));
    // The boxes take any number typed; one a run cannot take is named under
    // its box when the run starts, never clamped in silence.
    size_->setRange(0, 999999);
    temperature_->setRange(0.0, 1e6);
    sweeps_->setRange(0, 999999999);
    // The automatic choice has to be the minimum of the range: a spin box shows its special text
    // at the minimum only.
    discard_->setRange(live::kEquilibrationAuto, 999999999);
    discard_->setSpecialValueText(tr("auto"));
    discard_->setValue(live::kEquilibrationAuto);
    auto* inputs = new QFormLayout;
    // Rows added through messages_ can show an error at their box. The plain rows offer choices or
    // clamped values that need none.
    messages_.AddRow(inputs, tr("Size L"), size_);
    messages_.AddRow(inputs, tr("Temperature (J/k)"), temperature_);
    inputs->addRow(tr("Start"), start_);
    messages_.AddRow(inputs, tr("Sweeps"), sweeps_);
    inputs->addRow(tr("Generator"), generator_);
    messages_.AddRow(inputs, tr("Algorithm"), algorithm_);
    inputs->addRow(QString(), algorithmNote_);
    messages_.AddRow(inputs, tr("Seed"), seed_);
    messages_.AddRow(inputs, tr("Discard first sweeps"), discard_);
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
    // Both ends accept 0 and huge values on purpose; StartSweep checks them with
    // CheckIsingTemperature and names the bad one.
    for (QDoubleSpinBox* box : {sweepFrom_, sweepTo_}) {
        box->setRange(0.0, 1e6);
        box->setDecimals(3);
        box->setSingleStep(0.1);
    }
    sweepFrom_->setValue(1.5);
    sweepTo_->setValue(3.5);
    sweepPoints_ = new QSpinBox;
    sweepPoints_->setObjectName("sweepPointsBox");
    sweepPoints_->setRange(0, 999999);
    sweepPoints_->setValue(11);
    sweepButton_ = new QPushButton(tr("Run Sweep"));
    sweepButton_->setObjectName("sweepButton");
    stopSweepButton_ = new QPushButton(tr("Stop Sweep"));
    stopSweepButton_->setObjectName("stopSweepButton");
    auto* sweepBox = new QGroupBox(tr("Temperature sweep"));
    sweepBox->setToolTip(tr("Each point runs the size, start, sweeps and generator above"));
    auto* sweepForm = new QFormLayout(sweepBox);
    messages_.AddRow(sweepForm, tr("From T"), sweepFrom_);
    messages_.AddRow(sweepForm, tr("To T"), sweepTo_);
    messages_.AddRow(sweepForm, tr("Points"), sweepPoints_);
    auto* sweepButtons = new QHBoxLayout;
    sweepButtons->addWidget(sweepButton_);
    sweepButtons->addWidget(stopSweepButton_);
    sweepForm->addRow(sweepButtons);

    runLabel_ = new QLabel(tr("No run yet."));
    runLabel_->setObjectName("isingRunLabel");
    runLabel_->setWordWrap(true);
    // Room for the run's two lines from the start, so nothing below moves
    // when they appear.
    runLabel_->setMinimumHeight(2 * runLabel_->fontMetrics().lineSpacing() + 4);
    runLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    cumulantLabel_ = new QLabel;
    cumulantLabel_->setObjectName("isingCumulantLabel");
    cumulantLabel_->setWordWrap(true);
    cumulantLabel_->setToolTip(
        tr("The Binder cumulant U4 = 1 \u2212 <m\u2074>/(3 <m\u00b2>\u00b2) of the sweeps "
           "averaged so far: 2/3 when ordered, 0 far above Tc"));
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
    left->addWidget(cumulantLabel_);
    left->addWidget(sweepBox);
    // Keep this call ahead of the lines below that place scalingTab_ and connect the scaling
    // buttons.
    left->addWidget(BuildScalingPanel());
    left->addWidget(error_);
    left->addStretch(1);
    auto* leftWidget = new QWidget;
    leftWidget->setLayout(left);

    spins_ = new SpinView("spinView");
    // Units: J (the coupling) for energies, J/k for temperatures, k for heat
    // capacities; m is the magnetisation per spin, a pure number.
    magnetisationChart_ = new LabChart("magnetisationTraceChart", tr("Magnetisation M(t)/N"),
                                       tr("sweeps"), tr("m (no unit)"));
    energyChart_ =
        new LabChart("energyTraceChart", tr("Energy E(t)/N"), tr("sweeps"), tr("E/N (J)"));
    temperatureChart_ =
        new LabChart("temperatureTraceChart", tr("Temperature T(t)"), tr("sweeps"), tr("T (J/k)"));
    // One curve each: the chart's title names it, and a legend would only repeat it.
    magnetisationSeries_ = magnetisationChart_->AddLine(QString(), kMeasured);
    energySeries_ = energyChart_->AddLine(QString(), kMeasured);
    temperatureSeries_ = temperatureChart_->AddLine(QString(), kMeasured);
    for (LabChart* chart : {magnetisationChart_, energyChart_, temperatureChart_}) {
        // The source reads shown_ when it is called, so an export holds the whole trace of the
        // snapshot on display, including points thinned out of the drawing.
        chart->SetCsvSource([this] { return live::IsingTraceCsv(shown_); });
        chart->SetWholeNumberX();
    }
    // The magnetisation per spin cannot leave -1 to 1, so a fixed axis keeps small wiggles from
    // being blown up to full height.
    magnetisationChart_->SetFixedYRange(-1, 1);
    lab::AxisOptions cannotBeNegative;
    cannotBeNegative.NonNegative = true;
    temperatureChart_->SetAxisOptions(Qt::Vertical, cannotBeNegative);
    // The magnetisation against the field, sweep after sweep: a field cycle
    // below Tc draws the hysteresis loop.
    fieldLoopChart_ =
        new LabChart("fieldLoopChart", tr("m against the field h"), tr("h (J)"), tr("m (no unit)"));
    fieldLoopSeries_ = fieldLoopChart_->AddLine(tr("m"), kMeasured);
    fieldLoopChart_->SetCsvSource([this] { return live::IsingTraceCsv(shown_); });
    // A starting range for h; Refresh widens it once a run's field goes beyond 1.
    fieldLoopChart_->SetFixedRange(-1, 1, -1.05, 1.05);

    // One index runs through all the sweep arrays: 0 for <|m|>, 1 for energy, 2 for heat capacity,
    // 3 for susceptibility. DrawReweightedCurves, DrawExactCurves and Refresh rely on this order.
    const QString names[4] = {"sweepMagnetisationChart", "sweepEnergyChart",
                              "sweepHeatCapacityChart", "sweepSusceptibilityChart"};
    const QString titles[4] = {tr("Magnetisation"), tr("Energy"), tr("Heat capacity"),
                               tr("Susceptibility")};
    // Chart axis titles are read as rich text, so the angle brackets are written as entities;
    // plain ones would be taken for a tag.
    const QString yTitles[4] = {tr("&lt;|m|&gt; (no unit)"), tr("&lt;E&gt;/N (J)"), tr("C/N (k)"),
                                tr("\u03c7/N (1/J)")};
    for (int i = 0; i < 4; ++i) {
        sweepCharts_[i] = new LabChart(names[i], titles[i], tr("T (J/k)"), yTitles[i]);
        // The points are added before any curve, and DrawExactCurves later renames them with the
        // lattice size.
        sweepPointSeries_[i] = sweepCharts_[i]->AddPoints(tr("measured"), kMeasured);
        sweepCharts_[i]->SetCsvSource(
            [this] { return live::SweepCsv(sweepShown_, SweepMoments()); });
        sweepCharts_[i]->SetAxisOptions(Qt::Horizontal, cannotBeNegative);
        // <|m|>, C and chi cannot be negative; the energy can.
        if (i != 1) sweepCharts_[i]->SetAxisOptions(Qt::Vertical, cannotBeNegative);
    }
    // Needs the sweep charts, their point series and the range and size boxes, so it cannot move
    // above their creation.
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
    // The temperature sweep and the sizes' run share the lower row, a tab each.
    auto* sweepTab = new QWidget;
    auto* sweepRow = new QHBoxLayout(sweepTab);
    sweepRow->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 4; ++i) {
        sweepRow->addWidget(sweepCharts_[i], 1);
        right->setColumnStretch(i, 1);
    }
    sweepTabs_ = new QTabWidget;
    sweepTabs_->setObjectName("isingSweepTabs");
    sweepTabs_->addTab(sweepTab, tr("Temperature sweep"));
    sweepTabs_->addTab(scalingTab_, tr("Finite-size scaling"));
    // Spans the four columns of the upper row.
    right->addWidget(sweepTabs_, 1, 0, 1, 4);

    status_ = LayOutPage(this, leftWidget, right, "ising");
    connect(this, &IsingPage::StatusMessage, status_,
            [this](const QString& text) { status_->showMessage(text); });

    connect(startButton_, &QPushButton::clicked, this, &IsingPage::StartRun);
    connect(pauseButton_, &QPushButton::clicked, this, &IsingPage::TogglePause);
    connect(stopButton_, &QPushButton::clicked, this, &IsingPage::StopRun);
    connect(sweepButton_, &QPushButton::clicked, this, &IsingPage::StartSweep);
    connect(stopSweepButton_, &QPushButton::clicked, this, &IsingPage::StopSweep);
    connect(scalingButton_, &QPushButton::clicked, this, &IsingPage::StartScaling);
    connect(stopScalingButton_, &QPushButton::clicked, this, &IsingPage::StopScaling);
    connect(generator_, &QComboBox::currentIndexChanged, this, &IsingPage::UpdateAlgorithmChoice);
    // The field matters as well as the generator: a nonzero h rules out the cluster updates, so
    // both boxes lead to the same update.
    connect(live_->Field(), &QDoubleSpinBox::valueChanged, this, &IsingPage::UpdateAlgorithmChoice);
    connect(&timer_, &QTimer::timeout, this, &IsingPage::Refresh);
    // Setting the interval does not start an idle timer; it changes the beat of a running one, and
    // the start methods pass the box's value anyway.
    connect(refresh_, &QSpinBox::valueChanged, this, [this](int ms) { timer_.setInterval(ms); });
    connect(live_->Pace(), &PaceControl::RateChanged, this,
            [this](double rate) { run_.SetPace(rate); });
    // A ramp acts on a run in progress; with none active the request is dropped without a message.
    connect(live_->Ramp(), &RampControl::RampRequested, this, [this](double to, int sweeps) {
        if (!run_.Active()) return;
        run_.RampTemperature(to, sweeps);
        emit StatusMessage(tr("Ramp to T = %1 over %2 sweeps").arg(to).arg(sweeps));
    });
    // The field goes to the run only if its algorithm allows it. The test uses settings_, the
    // settings the run was started with, and not the algorithm box.
    connect(live_, &IsingLiveControls::FieldChosen, this, [this](double h) {
        if (!run_.Active()) return;
        if (settings_.Update != ising::Algorithm::Metropolis && h != 0.0) {
            // The cluster rule samples the magnet in no field only.
            ShowError(tr("%1 works in zero field only: the run goes on at h = 0. Start a "
                         "Metropolis run to apply a field.")
                          .arg(algorithm_->itemText(static_cast<int>(settings_.Update))));
            // Without the blocker, setting the box back to 0 would send its change signals again
            // from within this handler.
            const QSignalBlocker quiet(live_->Field());
            live_->Field()->setValue(0.0);
            // The blocked signal would have refreshed the algorithm list, so it is done by hand
            // here.
            UpdateAlgorithmChoice();
            return;
        }
        run_.SetField(h);
        emit StatusMessage(tr("Field now h = %1").arg(h));
    });
    // Brings the m against h chart to the front, as that is where the cycle becomes visible.
    // UpdateButtons keeps the cycle button off for cluster runs.
    connect(live_, &IsingLiveControls::CycleRequested, this, [this](double amplitude, int sweeps) {
        if (!run_.Active()) return;
        run_.CycleField(amplitude, sweeps);
        lastChartTabs_->setCurrentWidget(fieldLoopChart_);
        emit StatusMessage(
            tr("Field cycle to \u00b1%1, %2 sweeps a leg").arg(amplitude).arg(sweeps));
    });
    // Between runs the box is only read at the next start. During a run each valid change is
    // passed on at once, while a bad one leaves the run at its present temperature and says so.
    connect(temperature_, &QDoubleSpinBox::valueChanged, this, [this](double t) {
        if (!run_.Active()) return;
        if (const auto problem = lab::CheckIsingTemperature("Temperature", t)) {
            messages_.Show(temperature_,
                           QString::fromStdString(*problem) +
                               tr(" The run goes on at T = %1.").arg(shown_.Temperature));
            return;
        }
        messages_.Clear();
        run_.SetTemperature(t);
        emit StatusMessage(tr("Temperature now %1").arg(t));
    });
    // The exact curves follow the size and range chosen, before a sweep too.
    for (QDoubleSpinBox* box : {sweepFrom_, sweepTo_})
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] {
            // A running sweep keeps the curves it was started with; edits to these boxes count
            // again once it has ended.
            if (!sweep_.Active()) DrawExactCurves();
        });
    connect(size_, &QSpinBox::valueChanged, this, [this] {
        if (!sweep_.Active()) DrawExactCurves();
    });
    // No signal has fired yet, so the greyed entries, the note and the buttons are brought in line
    // with the starting values here.
    UpdateAlgorithmChoice();
    UpdateButtons();
}

// Stops the three jobs in the destructor's body, while the page's members still exist.
IsingPage::~IsingPage() {
    run_.Stop();
    sweep_.Stop();
    scaling_.Stop();
}

// Gives the reason why cluster updates cannot be used, or an empty string when they can. The
// generator is tested first, so with a wrong generator and a nonzero field the user hears about
// the field only after fixing the generator.
QString IsingPage::ClusterUpdatesUnavailable() const {
    if (generator_->currentIndex() != 1)
        return tr(
            "Wolff and Swendsen\u2013Wang draw from the independent generator: choose it "
            "under Generator to use them.");
    if (live_->Field()->value() != 0.0)
        return tr(
            "Wolff and Swendsen\u2013Wang work in zero field only: set the field h to 0 "
            "to use them.");
    return {};
}

// A cluster update the settings cannot take is greyed out with the reason;
// a choice already made stays, and Start says why it cannot run.
void IsingPage::UpdateAlgorithmChoice() {
    const QString reason = ClusterUpdatesUnavailable();
    // A combo box filled with addItems normally has a standard item model, which can disable
    // single entries. With another model the cast gives null and the entries stay as they are, but
    // the note below still shows the reason.
    auto* model = qobject_cast<QStandardItemModel*>(algorithm_->model());
    // Starts at 1 because Metropolis at index 0 takes any generator and field.
    for (int i = 1; i < algorithm_->count(); ++i)
        if (QStandardItem* item = model ? model->item(i) : nullptr) {
            item->setEnabled(reason.isEmpty());
            item->setToolTip(reason);
        }
    algorithmNote_->setText(reason);
    algorithmNote_->setVisible(!reason.isEmpty());
}

QList<LabChart*> IsingPage::Charts() const {
    return {magnetisationChart_, energyChart_,    temperatureChart_, fieldLoopChart_,
            sweepCharts_[0],     sweepCharts_[1], sweepCharts_[2],   sweepCharts_[3],
            cumulantChart_,      peakChart_,      tauChart_};
}

// Around each point of the sweep, the averages its own sweeps give at the
// temperatures they reach: the curve between the points that the points
// alone would only suggest.
void IsingPage::DrawReweightedCurves() {
    const std::vector<std::vector<ising::Reweighted>>& curves = sweepShown_.Curves;
    for (int i = 0; i < 4; ++i) {
        std::vector<QLineSeries*>& lines = reweightedSeries_[static_cast<std::size_t>(i)];
        // The lines are kept and reused from sweep to sweep: the list grows to the largest number
        // of points seen and is never shortened.
        while (lines.size() < curves.size()) {
            // Only the first line gets a name, so the legend carries one entry for the whole
            // family of curves.
            lines.push_back(sweepCharts_[i]->AddLine(
                lines.empty() ? tr("reweighted from each point") : QString(), kReweighted, 1.2));
            lines.back()->setProperty("reweighted", true);
        }
        // Goes over the lines and not the curves: a line without a curve gets an empty list. With
        // 11 lines left from an earlier sweep and 5 curves now, the last 6 are blanked, and an
        // empty snapshot blanks them all.
        for (std::size_t k = 0; k < lines.size(); ++k) {
            QList<QPointF> curve;
            if (k < curves.size())
                for (const ising::Reweighted& r : curves[k]) {
                    // Leaves out temperatures the reweighting refused and those outside the
                    // sweep's own range, so that the curves do not stretch the axis beyond it.
                    if (!r.Refusal.empty() || r.Temperature < sweepLow_ ||
                        r.Temperature > sweepHigh_)
                        continue;
                    // The same order as the sweep charts, so i picks both the chart and the
                    // quantity.
                    const montecarlo::MeanAndError* values[4] = {
                        &r.AbsMagnetisation, &r.EnergyPerSpin, &r.HeatCapacity, &r.Susceptibility};
                    curve.append({r.Temperature, values[i]->Mean});
                }
            lines[k]->replace(curve);
        }
    }
}

// Draws the exact curves behind the sweep's points: Yang's and Onsager's for the infinite lattice
// and, for sizes within the limits, Kaufman's for the finite one. It can be called again at any
// time, since it refills the series it made before.
void IsingPage::DrawExactCurves() {
    const double tc = ising::CriticalTemperature();
    // While a sweep runs its own range and size; before, the boxes' (when usable).
    const bool sweeping = sweep_.Active() || !sweepShown_.Results.empty();
    // The ends may be typed in either order, so they are sorted here.
    double low = std::min(sweepFrom_->value(), sweepTo_->value());
    double high = std::max(sweepFrom_->value(), sweepTo_->value());
    int edge = size_->value();
    // While results are on display the curves stay with the size they were measured at, even if
    // the size box has changed since.
    if (sweeping && sweepSettings_.Size > 0) edge = sweepSettings_.Size;
    // Ends the exact formulas should not be asked for are pulled in: a typed 0 becomes the lowest
    // temperature, and the upper end is raised to at least the lower one and then cut at 100.
    low = std::max(low, ising::LowestTemperature);
    high = std::min(std::max(high, low), 100.0);
    // The size box accepts any number up to 999999. Outside these limits KaufmanAverages is not
    // called and the finite curves stay empty.
    const bool finite =
        edge >= ising::SmallestExperimentEdge && edge <= ising::LargestExperimentEdge;
    QList<QPointF> yang, onsagerEnergy, onsagerHeat, kaufmanEnergy, kaufmanHeat;
    const int samples = 400;
    std::vector<double> temperatures;
    // Gives 401 temperatures with both ends included: from 1.5 to 3.5 the step is 0.005.
    for (int i = 0; i <= samples; ++i) temperatures.push_back(low + (high - low) * i / samples);
    // Near Tc, Yang's curve drops vertically and C rises to its peak: points
    // close to it are added.
    if (tc > low && tc < high)
        for (double d : {1e-2, 3e-3, 1e-3, 1e-4, 1e-6}) {
            temperatures.push_back(tc - d);
            temperatures.push_back(tc + d);
        }
    // A line series joins its points in the order given, so the added points near Tc have to be
    // sorted in or the line would jump back.
    std::sort(temperatures.begin(), temperatures.end());
    for (const double t : temperatures) {
        yang.append({t, ising::SpontaneousMagnetisation(t)});
        onsagerEnergy.append({t, ising::OnsagerEnergyPerSpin(t)});
        const double heat = ising::OnsagerHeatCapacityPerSpin(t);
        // The infinite lattice's heat capacity diverges at Tc; a value that is not finite would
        // spoil the line and the fitted axis.
        if (std::isfinite(heat)) onsagerHeat.append({t, heat});
        if (finite) {
            const ising::FiniteLatticeAverages exact = ising::KaufmanAverages(edge, t);
            kaufmanEnergy.append({t, exact.EnergyPerSpin});
            kaufmanHeat.append({t, exact.HeatCapacityPerSpin});
        }
    }
    // Each exact curve keeps its series; the names say what they are exact for.
    auto exactSeries = [](LabChart* chart, const QString& key, const QColor& colour) {
        for (QAbstractSeries* s : chart->chart()->series())
            if (s->property("exact").toString() == key) return static_cast<QLineSeries*>(s);
        QLineSeries* line = chart->AddLine(QString(), colour, 1.3);
        line->setProperty("exact", key);
        return line;
    };
    const QString infinite = tr("exact, infinite lattice (%1)");
    const QString ofThisLattice = tr("exact, L = %1 (Kaufman)").arg(edge);
    // Ties each curve to its chart index, key, colour and name, so a new exact curve needs one
    // more row here.
    const struct {
        int chart;
        const char* key;
        QColor colour;
        QString name;
        // A reference to one of the local lists above, which outlive this table.
        const QList<QPointF>& points;
    } curves[] = {
        {0, "infinite", kExact, infinite.arg("Yang"), yang},
        {1, "finite", kExactFinite, finite ? ofThisLattice : QString(), kaufmanEnergy},
        {1, "infinite", kExact, infinite.arg("Onsager"), onsagerEnergy},
        {2, "finite", kExactFinite, finite ? ofThisLattice : QString(), kaufmanHeat},
        {2, "infinite", kExact, infinite.arg("Onsager"), onsagerHeat},
    };
    // Rows are handled even when their list is empty: after a change to a size without finite
    // curves, this is what removes the old curve and its name.
    for (const auto& curve : curves) {
        QLineSeries* line = exactSeries(sweepCharts_[curve.chart], curve.key, curve.colour);
        line->setName(curve.name);
        line->replace(curve.points);
    }
    // Once the size is known to be usable, the points' name carries it, so that measured and exact
    // values can be matched in the legend.
    for (QScatterSeries* points : sweepPointSeries_)
        points->setName(finite ? tr("measured, L = %1").arg(edge) : tr("measured"));
    for (LabChart* chart : sweepCharts_) {
        chart->FitAxes();
        chart->SetMarker(tr("Tc = %1 (infinite lattice)").arg(tc, 0, 'f', 3), tc, kCritical);
    }
}

// An empty text clears the label without sending an empty status message, which is how the start
// methods wipe an old error.
void IsingPage::ShowError(const QString& text) {
    error_->setText(text);
    if (!text.isEmpty()) emit StatusMessage(text);
}

// Looks a box up by its object name and returns the message shown at it, or an empty string when
// no such box exists.
QString IsingPage::FieldMessage(const QString& field) const {
    QWidget* box = findChild<QWidget*>(field);
    return box ? messages_.Text(box) : QString();
}

// Wraps ReadSettings for the start methods: on failure the text goes to the box at fault or, when
// none can be named, to the page's error label, and the caller has only to return.
bool IsingPage::ReadOrSay(live::IsingSettings& settings) {
    QString error;
    QWidget* field = nullptr;
    if (ReadSettings(settings, field, error)) return true;
    if (field)
        messages_.Show(field, error);
    else
        ShowError(error);
    emit StatusMessage(error);
    return false;
}

// Copies the boxes into settings, then checks the seed, the algorithm, the temperature and the
// rest, stopping at the first problem. On failure settings is already partly filled, so callers
// pass a local one and keep it only on success. A null field means that no box could be named.
bool IsingPage::ReadSettings(live::IsingSettings& settings, QWidget*& field, QString& error) const {
    settings.Size = size_->value();
    settings.Temperature = temperature_->value();
    settings.Start = static_cast<ising::StartPattern>(start_->currentIndex());
    settings.Sweeps = sweeps_->value();
    settings.Equilibration = discard_->value();
    settings.Source = generator_->currentIndex() == 1 ? montecarlo::Generator::Independent
                                                      : montecarlo::Generator::Program;
    const std::optional<std::uint64_t> seed =
        montecarlo::ParseSeed(seed_->text().trimmed().toStdString());
    // A bad seed stops only a job that uses the independent generator. With the program's
    // generator the text is ignored and the default seed stands in.
    if (!seed && settings.Source == montecarlo::Generator::Independent) {
        field = seed_;
        error = tr("Seed: enter a whole number from 0 to 18446744073709551615.");
        return false;
    }
    settings.Seed = seed.value_or(montecarlo::kDefaultSeed);
    settings.Field = live_->Field()->value();
    settings.Update = static_cast<ising::Algorithm>(algorithm_->currentIndex());
    if (settings.Update != ising::Algorithm::Metropolis) {
        // Needed although the entries are greyed out: a cluster algorithm chosen earlier stays
        // selected when the generator or the field changes afterwards.
        if (const QString reason = ClusterUpdatesUnavailable(); !reason.isEmpty()) {
            field = algorithm_;
            error = tr("Algorithm: %1").arg(reason);
            return false;
        }
    }
    if (const auto problem = lab::CheckIsingTemperature("Temperature", settings.Temperature)) {
        field = temperature_;
        error = QString::fromStdString(*problem);
        return false;
    }
    const std::string problem = live::CheckIsingSettings(settings);
    if (!problem.empty()) {
        error = QString::fromStdString(problem);
        // The box is found from the first word of the message, where rfind with position 0 tests
        // for a prefix. A reworded message in CheckIsingSettings would lose its box and land in
        // the general error label.
        field = problem.rfind("Size", 0) == 0      ? static_cast<QWidget*>(size_)
                : problem.rfind("Sweeps", 0) == 0  ? static_cast<QWidget*>(sweeps_)
                : problem.rfind("Discard", 0) == 0 ? static_cast<QWidget*>(discard_)
                                                   : nullptr;
        return false;
    }
    return true;
}

// Nothing on the page is reset until the settings have been accepted, so a refused start leaves
// the last run's charts in place.
void IsingPage::StartRun() {
    if (run_.Active()) return;
    live::IsingSettings settings;
    if (!ReadOrSay(settings)) return;
    messages_.Clear();
    ShowError(QString());
    // Kept for the length of the run: later checks of the algorithm ask these settings, not the
    // boxes.
    settings_ = settings;
    // Clears the copy together with the series below, so that Refresh compares the new run with an
    // empty state and not with the last run's end.
    shown_ = live::IsingSnapshot();
    for (QLineSeries* s :
         {magnetisationSeries_, energySeries_, temperatureSeries_, fieldLoopSeries_})
        s->clear();
    for (LabChart* chart : {magnetisationChart_, energyChart_, temperatureChart_}) {
        // The full length is fixed from the start, so the trace fills the axis from left to right
        // instead of rescaling at each refresh.
        chart->SetFixedXRange(0, static_cast<qreal>(settings.Sweeps));
        chart->FitAxes();
        chart->SetCaption(RunCaption());
    }
    spins_->SetExportCaption(RunCaption());
    cumulantLabel_->clear();
    cumulantDueMs_ = 0;
    paused_ = false;
    // The pace is handed over before the start, so that the first sweep already keeps to it.
    run_.SetPace(live_->Pace()->Rate());
    run_.Start(settings);
    // The flag makes Refresh look at this run. It stays up until Refresh has seen the run end, so
    // the last state is not missed.
    runWatched_ = true;
    // The timer is shared with the sweep and the sizes' run; starting it while it runs only begins
    // its interval anew.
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

// Refreshes at once instead of waiting for the next tick, so the last state appears without delay.
// Pausing is undone so that the button reads Pause for the next run.
void IsingPage::StopRun() {
    run_.Stop();
    paused_ = false;
    Refresh();
}

// Takes the run's own settings plus a range and a number of points. All checks come before the
// first change, so a refused sweep leaves the previous results on show.
void IsingPage::StartSweep() {
    if (sweep_.Active()) return;
    live::IsingSettings settings;
    if (!ReadOrSay(settings)) return;
    const std::pair<QDoubleSpinBox*, const char*> ends[] = {{sweepFrom_, "From T"},
                                                            {sweepTo_, "To T"}};
    // Stops at the first bad end, and the label makes the message name that box.
    for (const auto& [box, label] : ends)
        if (const auto problem = lab::CheckIsingTemperature(label, box->value())) {
            messages_.Show(box, QString::fromStdString(*problem));
            emit StatusMessage(QString::fromStdString(*problem));
            return;
        }
    // The box itself accepts 0 to 999999, so the limits of 2 and 200 are enforced here with a
    // message.
    if (sweepPoints_->value() < 2 || sweepPoints_->value() > 200) {
        const QString text = tr("Points: enter a whole number of temperatures from 2 to 200.");
        messages_.Show(sweepPoints_, text);
        emit StatusMessage(text);
        return;
    }
    messages_.Clear();
    ShowError(QString());
    sweepSettings_ = settings;
    // The sorted range is stored for DrawReweightedCurves, which cuts its curves to it even if the
    // boxes are edited after the sweep.
    sweepLow_ = std::min(sweepFrom_->value(), sweepTo_->value());
    sweepHigh_ = std::max(sweepFrom_->value(), sweepTo_->value());
    // Has to be emptied before DrawReweightedCurves is called below, which then finds no curves
    // and blanks the old lines.
    sweepShown_ = live::SweepSnapshot();
    sweepTabs_->setCurrentIndex(0);
    for (QScatterSeries* s : sweepPointSeries_) s->clear();
    DrawReweightedCurves();
    for (LabChart* chart : sweepCharts_) chart->SetErrorBars({}, {}, kMeasured);
    // The ends are passed as typed and not sorted, so From T may be the higher one to sweep
    // downwards.
    sweep_.Start(settings, live::SweepTemperatures(sweepFrom_->value(), sweepTo_->value(),
                                                   sweepPoints_->value()));
    // Comes after the start and after sweepSettings_ is set, so the finite-lattice curves take the
    // size of this sweep.
    DrawExactCurves();
    for (LabChart* chart : sweepCharts_) chart->SetCaption(SweepCaption());
    sweepWatched_ = true;
    timer_.start(refresh_->value());
    emit StatusMessage(tr("Temperature sweep started"));
    UpdateButtons();
}

void IsingPage::StopSweep() {
    sweep_.Stop();
    Refresh();
}

// Sets every control from the state of the three workers. It keeps no state of its own, so it can
// be called after any change, and Refresh does so on each tick.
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
    const bool scaling = scaling_.Active();
    scalingButton_->setEnabled(!scaling);
    stopScalingButton_->setEnabled(scaling);
    // The three jobs share these boxes, so any one of them locks them all. The temperature box is
    // left out because it steers a run in progress.
    for (QWidget* w : std::initializer_list<QWidget*>{size_, start_, sweeps_, generator_, seed_,
                                                      discard_, algorithm_})
        w->setEnabled(!running && !sweeping && !scaling);
    for (QWidget* w : std::initializer_list<QWidget*>{sweepFrom_, sweepTo_, sweepPoints_})
        w->setEnabled(!sweeping);
    for (QWidget* w :
         std::initializer_list<QWidget*>{scalingSizes_, scalingFrom_, scalingTo_, scalingPoints_})
        w->setEnabled(!scaling);
    // A cluster run stays in zero field: no cycle.
    if (running && settings_.Update != ising::Algorithm::Metropolis)
        live_->CycleButton()->setEnabled(false);
}

// Brings the page up to date with the watched jobs in a fixed order: run, sweep, sizes' run. It is
// called by the timer and directly by the stop methods.
void IsingPage::Refresh() {
    if (runWatched_) {
        // Whether the run was still going is read before its copy: a copy
        // taken after the run ended is its last state.
        const bool running = run_.Active();
        live::IsingSnapshot s = run_.Latest();
        // At a slow pace the spins change within a sweep.
        if (s.Steps != shown_.Steps && s.SweepsDone == shown_.SweepsDone &&
            s.Phase == shown_.Phase) {
            shown_ = std::move(s);
            spins_->SetSpins(shown_.Spins, shown_.Size);
        } else if (s.SweepsDone != shown_.SweepsDone || s.Phase != shown_.Phase) {
            // At a pace one can follow, a cluster update's last sweep is
            // drawn: the spins it turned over, which are its clusters.
            std::vector<std::int8_t> turned;
            const double pace = live_->Pace()->Rate();
            if (settings_.Update != ising::Algorithm::Metropolis && pace > 0.0 &&
                pace <= kFollowClusters && s.SweepsDone == shown_.SweepsDone + 1 &&
                s.Spins.size() == shown_.Spins.size()) {
                turned.resize(s.Spins.size());
                // Compares with the old copy, so it has to run before shown_ is overwritten below.
                for (std::size_t i = 0; i < s.Spins.size(); ++i)
                    turned[i] = s.Spins[i] != shown_.Spins[i];
            }
            shown_ = std::move(s);
            spins_->SetSpins(shown_.Spins, shown_.Size);
            spins_->SetTurned(std::move(turned));
            if (running) {
                // A ramp moves the temperature and a cycle the field: the
                // boxes show them without asking for them again.
                if (!temperature_->hasFocus()) {
                    // Without the blocker the box would report its new value as a user's change,
                    // and the handler would send it back to the run as a fresh temperature
                    // request.
                    const QSignalBlocker quiet(temperature_);
                    temperature_->setValue(shown_.Temperature);
                }
                live_->ShowField(shown_.Field);
            }
            spins_->SetCaption(
                tr("run: L = %1, T = %2").arg(shown_.Size).arg(lab::Figure(shown_.Temperature)));
            spins_->SetExportCaption(RunCaption());
            QList<QPointF> m, e, t, loop;
            // Thins long traces for drawing; the last point is kept whatever the stride. With a
            // stride of 3 and 8 points, indices 0, 3, 6 and 7 are drawn, as sweeps 1, 4, 7 and 8.
            const std::size_t stride = DrawStride(shown_.Trace.size());
            const double sites = static_cast<double>(shown_.Size) * shown_.Size;
            for (std::size_t k = 0; k < shown_.Trace.size(); ++k) {
                if (k % stride != 0 && k + 1 != shown_.Trace.size()) continue;
                const ising::SweepRecord& p = shown_.Trace[k];
                const qreal sweep = static_cast<qreal>(k + 1);
                // The trace holds totals for the whole lattice; dividing by the number of sites
                // gives the per-spin values the axes name.
                m.append({sweep, p.Magnetisation / sites});
                e.append({sweep, p.TotalEnergy() / sites});
                t.append({sweep, p.Temperature});
            }
            // Scans the full trace, skipped points included, so the range covers the largest
            // field. It starts at 1, so weak fields keep the axis at its first width.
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
            // Adds a margin of 5 percent: a largest field of 2 gives an axis from -2.1 to 2.1.
            fieldLoopChart_->SetFixedRange(-widest * 1.05, widest * 1.05, -1.05, 1.05);
            magnetisationChart_->FitAxes();
            energyChart_->FitAxes();
            temperatureChart_->FitAxes();
            // Before the first sweep is recorded the trace is empty and has no last element, so 0
            // is shown.
            const double magnetisation = shown_.Trace.empty()
                                             ? 0.0
                                             : shown_.Trace.back().Magnetisation /
                                                   (static_cast<double>(shown_.Size) * shown_.Size);
            ShowCumulant(!running);
            runLabel_->setText(tr("sweep %1 of %2, T = %3, h = %4, m = %5")
                                   .arg(lab::Grouped(shown_.SweepsDone),
                                        lab::Grouped(shown_.Sweeps),
                                        lab::Figure(shown_.Temperature), lab::Figure(shown_.Field))
                                   .arg(magnetisation, 0, 'f', 4));
        }
        if (!running) {
            // Called once more at the end, outside the test for changes, because the last copy may
            // hold nothing new.
            ShowCumulant(true);
            // Lowered before RunEnded is sent: a slot that starts the next run raises the flag
            // again, and lowering it afterwards would leave that run unwatched.
            runWatched_ = false;
            paused_ = false;
            emit StatusMessage(shown_.Phase == live::RunPhase::Finished ? tr("Ising run finished")
                                                                        : tr("Ising run stopped"));
            emit RunEnded();
        }
    }
    if (sweepWatched_) {
        // As for the run above, the state is read before the copy, so that a finished sweep's last
        // result is in it.
        const bool sweeping = sweep_.Active();
        live::SweepSnapshot s = sweep_.Latest();
        // The spins of a point being run, while no run of its own is shown.
        if (!runWatched_ && !s.Spins.empty()) {
            spins_->SetSpins(s.Spins, s.Size);
            spins_->SetCaption(
                tr("sweep point: L = %1, T = %2").arg(s.Size).arg(lab::Figure(s.SpinsTemperature)));
            spins_->SetExportCaption(
                SweepCaption() +
                tr("; the spins of the point at T = %1").arg(lab::Figure(s.SpinsTemperature)));
        }
        // The charts are rebuilt only when a point has been finished or the phase has changed, not
        // for each new picture of the spins.
        if (s.Results.size() != sweepShown_.Results.size() || s.Phase != sweepShown_.Phase) {
            // The spins in s have been used above; after the move it must not be read again.
            sweepShown_ = std::move(s);
            // A value whose run is too short to know its error is drawn
            // without a bar, and counted.
            std::array<QList<QPointF>, 4> points, barred;
            std::array<QList<qreal>, 4> errors;
            int tooShort = 0;
            for (const ising::ExperimentResult& r : sweepShown_.Results) {
                const ising::Observables& p = r.Averages;
                // The order of the sweep charts again, so that each value meets its own chart.
                const montecarlo::MeanAndError* values[4] = {&p.AbsMagnetisation, &p.EnergyPerSpin,
                                                             &p.HeatCapacity, &p.Susceptibility};
                for (int i = 0; i < 4; ++i) {
                    const QPointF point(r.Settings.Temperature, values[i]->Mean);
                    points[i].append(point);
                    // Such a value stays in points, so it is drawn, but not in barred, so that
                    // barred and errors keep the same length and order.
                    if (values[i]->ErrorKnown) {
                        barred[i].append(point);
                        errors[i].append(values[i]->StandardError);
                    } else {
                        ++tooShort;
                    }
                }
            }
            DrawReweightedCurves();
            for (int i = 0; i < 4; ++i) {
                sweepPointSeries_[i]->replace(points[i]);
                // Takes the shorter list, as each bar needs its own error at the same index.
                sweepCharts_[i]->SetErrorBars(barred[i], errors[i], kMeasured);
                sweepCharts_[i]->FitAxes();
            }
            QString status = tr("Sweep: %1 of %2 temperatures")
                                 .arg(sweepShown_.Results.size())
                                 .arg(sweepShown_.Total);
            // Counts values and not temperatures: one point with all four errors unknown adds 4.
            if (tooShort > 0)
                status += tr("; %1 values too short for an error bar, drawn without one (run "
                             "more sweeps)")
                              .arg(tooShort);
            emit StatusMessage(status);
        }
        if (!sweeping) {
            // Lowered before the signal, as for the run, so that a slot may start another sweep.
            sweepWatched_ = false;
            emit SweepEnded();
        }
    }
    if (scalingWatched_) {
        const bool scaling = scaling_.Active();
        live::SweepSnapshot s = scaling_.Latest();
        // The sizes' run comes last in line for the lattice view, after a run and a sweep.
        if (!runWatched_ && !sweepWatched_ && !s.Spins.empty()) {
            spins_->SetSpins(s.Spins, s.Size);
            spins_->SetCaption(
                tr("sizes' run: L = %1, T = %2").arg(s.Size).arg(lab::Figure(s.SpinsTemperature)));
        }
        // Peaks and crossings are compared too, since they can be added without a new result and
        // the scaling charts show them.
        if (s.Results.size() != scalingShown_.Results.size() ||
            s.SizePeaks.size() != scalingShown_.SizePeaks.size() ||
            s.SizeCrossings.size() != scalingShown_.SizeCrossings.size() ||
            s.Phase != scalingShown_.Phase) {
            scalingShown_ = std::move(s);
            DrawScaling();
        }
        if (!scaling) {
            scalingWatched_ = false;
            // A stopped job keeps its finished runs, and the message says how many of the planned
            // total there are.
            emit StatusMessage(scalingShown_.Phase == live::RunPhase::Finished
                                   ? tr("Sizes' run finished")
                                   : tr("Sizes' run stopped: %1 of %2 runs kept")
                                         .arg(scalingShown_.Results.size())
                                         .arg(scalingShown_.Total));
            emit ScalingEnded();
        }
    }
    // The flags are tested and not the workers, so the timer lives until each job's end has been
    // drawn and announced. The start methods start it again.
    if (!runWatched_ && !sweepWatched_ && !scalingWatched_) timer_.stop();
    // Runs on each tick, since a worker that ends by itself sends no click that would update the
    // buttons.
    UpdateButtons();
}
