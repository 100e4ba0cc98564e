// The Gas page: reads its inputs, drives one or two gas workers, and draws
// what they hand back at the refresh interval the user picks.
#include "lab/GasPage.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <string_view>

#include "gas/EquationOfState.h"
#include "gas/GasSpecies.h"
#include "gas/GasState.h"
#include "gas/Observables.h"
#include "gas/Pressure.h"
#include "gas/Sweep.h"
#include "lab/LabFiles.h"
#include "lab/LabInputs.h"
#include "lab/LabText.h"
#include "live/LabCsv.h"

namespace {

// Lets a user run a gas simulation on one or two background workers and shows their state as text,
// pictures and charts. A start checks the inputs, copies them into settings_, launches the workers
// and starts a timer; each tick of Refresh takes a snapshot per worker, compares it with the one
// in shown_, and redraws what differs. A density sweep follows the same pattern with its own
// timer, settings and snapshot, and a run and a sweep exclude each other. Captions, CSV files and
// the report read those stored settings and snapshots, so they describe the run that was made and
// not what is typed now.
const std::array<QColor, 2> kRunColours = {QColor(200, 60, 30), QColor(30, 90, 200)};
// Indexed by isotherm, so the points, the dashed virial line and the error bars of one temperature
// share a colour. The array length is tied to kIsotherms, which also bounds how many temperatures
// StartSweep accepts.
const std::array<QColor, GasPage::kIsotherms> kIsothermColours = {
    QColor(30, 90, 200),  QColor(200, 60, 30), QColor(30, 150, 60),
    QColor(140, 60, 170), QColor(210, 140, 0), QColor(0, 150, 160)};
// The most particle counts one density sweep takes.
constexpr int kMostSweepCounts = 40;

// A string_view need not end in a zero byte, so the length is passed along with the pointer.
QString Words(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A comma-separated list of the sweep's boxes, blanks around items ignored.
QStringList ListItems(const QString& text) {
    // Splitting an empty text gives one empty item, not none, so a blank box is turned into an
    // empty list below. An empty item between others stays: "5,,10" gives three items, and
    // StartSweep then refuses the middle one as no whole number.
    QStringList items = text.split(',');
    for (QString& item : items) item = item.trimmed();
    if (items.size() == 1 && items.front().isEmpty()) items.clear();
    return items;
}

// The seed appears for the independent generator alone, since the program generator's runs are not
// named by one. The same words label chart series, pictures, readouts and report headings, so a
// run reads alike wherever it appears.
QString RunName(const live::GasSettings& settings) {
    if (settings.Source == montecarlo::Generator::Program)
        return QStringLiteral("program generator");
    return QStringLiteral("independent generator, seed %1").arg(settings.Seed);
}

QString Species(int index) {
    // A combo box with nothing selected reports index -1, so both ends are checked before the
    // table is indexed; an index out of range gives an empty name.
    if (index < 0 || index >= static_cast<int>(gas::SpeciesTable.size())) return QString();
    const std::string_view text = gas::SpeciesTable[static_cast<std::size_t>(index)].ListText;
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// The reason for a failed write is dropped here; SaveAll words its own message from the path.
bool WriteText(const QString& path, const std::string& text) {
    std::string error;
    return lab::WriteWholeFile(path.toStdString(), text, error);
}

}  // namespace

// Builds the widgets, lays them out, then connects them. Widgets are created without a parent and
// get one when their layout is put on a widget. The object names are more than labels:
// ReadSettings and FieldMessage look widgets up by them, StartSweep compares against
// "temperatureBox", and SaveAll makes file names from the charts' names, so a renamed widget has
// to be followed through those places.
GasPage::GasPage(QWidget* parent) : QWidget(parent) {
    setObjectName("gasPage");
    species_ = new QComboBox;
    species_->setObjectName("speciesList");
    for (const gas::Species& s : gas::SpeciesTable)
        species_->addItem(
            QString::fromUtf8(s.ListText.data(), static_cast<int>(s.ListText.size())));
    temperature_ = new QLineEdit("100");
    temperature_->setObjectName("temperatureBox");
    box_ = new QLineEdit("40");
    box_->setObjectName("boxBox");
    steps_ = new QLineEdit("30000");
    steps_->setObjectName("stepsBox");
    generator_ = new QComboBox;
    generator_->setObjectName("generatorList");
    // The order carries meaning: ReadSettings takes index 1 as the independent generator and
    // anything else as the program's.
    generator_->addItems({"program", "independent"});
    // The settings whose numbers can be trusted come first; the program's own
    // generator, and the stacked pairs it makes, is one choice away.
    generator_->setCurrentIndex(1);
    generator_->setToolTip(
        tr("independent (the default): a generator of its own, seeded below; "
           "program: the main window's generator, for its lesson"));
    seed_ = new QLineEdit(QString::number(montecarlo::kDefaultSeed));
    seed_->setObjectName("seedBox");
    hardCore_ = new QCheckBox(tr("Hard core"));
    hardCore_->setChecked(true);
    hardCore_->setToolTip(tr("A move onto a point another particle occupies is always rejected"));
    hardCore_->setObjectName("hardCoreSwitch");
    minimumImage_ = new QCheckBox(tr("Minimum image"));
    minimumImage_->setToolTip(
        tr("Each pair interacts at its shortest distance across the box edge"));
    minimumImage_->setObjectName("minimumImageSwitch");
    compare_ = new QCheckBox(tr("Compare generators side by side"));
    compare_->setObjectName("compareSwitch");
    particleCount_ = new QLineEdit;
    particleCount_->setObjectName("particlesBox");
    particleCount_->setPlaceholderText(tr("every lattice site"));
    particleCount_->setToolTip(
        tr("Particles on the start lattice's first sites (the independent generator only); "
           "empty: every site, as the main window places them"));
    traceInterval_ = new QSpinBox;
    traceInterval_->setObjectName("traceIntervalBox");
    traceInterval_->setRange(1, 500000);
    traceInterval_->setValue(1000);
    averageFrom_ = new QSpinBox;
    averageFrom_->setObjectName("averageFromBox");
    averageFrom_->setRange(0, 500000);
    averageFrom_->setValue(0);
    averageFrom_->setSingleStep(1000);
    // Qt shows the special text in place of the number when the box is at its minimum, so "auto"
    // stands for 0. UpdateMean and ReportHtml likewise read 0 as a step the run chooses by itself.
    averageFrom_->setSpecialValueText(tr("auto"));
    averageFrom_->setToolTip(
        tr("The mean energy and g(r) are taken from this step on; auto: "
           "from the step the run's energy series shows to have settled"));
    refresh_ = new QSpinBox;
    refresh_->setObjectName("refreshBox");
    refresh_->setRange(20, 5000);
    refresh_->setValue(100);
    refresh_->setSuffix(" ms");

    // Typed counts are checked, not clamped: a box takes any number, and an
    // unusable one is named under it when the run is started.
    traceInterval_->setRange(0, 999999999);
    // The minimum has to stay 0 when the range is widened, or "auto" would appear at another value
    // and 0 could no longer be chosen.
    averageFrom_->setRange(0, 999999999);
    auto* inputs = new QFormLayout;
    inputs->addRow(tr("Gas"), species_);
    // The rows added through messages_ include the fields ShowRefusal and StartSweep put their
    // messages on. A new input that can be refused belongs among them, and in the table in
    // ShowRefusal if the worker is what refuses it.
    messages_.AddRow(inputs, tr("Temperature (K)"), temperature_);
    messages_.AddRow(inputs, tr("Box size (\u00c5)"), box_);
    messages_.AddRow(inputs, tr("Steps"), steps_);
    inputs->addRow(tr("Generator"), generator_);
    messages_.AddRow(inputs, tr("Seed"), seed_);
    messages_.AddRow(inputs, tr("Particles"), particleCount_);
    auto* defaults =
        new QLabel(tr("Defaults: the independent generator and the hard core; "
                      "choose program for its lesson."));
    defaults->setObjectName("gasDefaultsNote");
    defaults->setWordWrap(true);
    defaults->setStyleSheet("color: #555");
    inputs->addRow(defaults);
    inputs->addRow(hardCore_);
    inputs->addRow(minimumImage_);
    inputs->addRow(compare_);
    // Every observable the engine can sample once a sweep, as it declares it.
    // The pressure's rows, which the run makes from samples of its own, come
    // together from one box, as tamrix-gas --pressure asks for them.
    if (!gas::SampledObservables().empty()) inputs->addRow(new QLabel(tr("Also measure")));
    for (const gas::SampledObservable& observable : gas::SampledObservables()) {
        // Observables without a Sample function cannot be ticked one by one; the pressure's rows
        // are covered by the single box below.
        if (!observable.Sample) continue;
        auto* box = new QCheckBox(Words(observable.Label));
        box->setObjectName("observe_" + Words(observable.Name));
        box->setToolTip(Words(observable.Words) +
                        tr(": sampled once a sweep over the part averaged, with its error bar"));
        // The name is kept beside its box because it is what ReadSettings passes on in Sampled;
        // the box's label is for the reader alone.
        sampled_.emplace_back(std::string(observable.Name), box);
        inputs->addRow(box);
    }
    // This box is kept out of sampled_, as it sets the Pressure flag in the settings and adds no
    // name to the sampled list.
    pressure_ = new QCheckBox(tr("pressure P, Z = PA/(NkT) and the exact B2"));
    pressure_->setObjectName("observe_pressure");
    pressure_->setToolTip(
        tr("The model's own pressure, exact for the grid: the free energy of taking out an "
           "empty grid line, sampled every %1 sweeps (needs Minimum image)")
            .arg(gas::kDefaultPressureSweeps));
    inputs->addRow(pressure_);
    messages_.AddRow(inputs, tr("Trace every (steps)"), traceInterval_);
    messages_.AddRow(inputs, tr("Average from step"), averageFrom_);
    inputs->addRow(tr("Refresh every"), refresh_);

    start_ = new QPushButton(tr("Start"));
    start_->setObjectName("startButton");
    pause_ = new QPushButton(tr("Pause"));
    pause_->setObjectName("pauseButton");
    stop_ = new QPushButton(tr("Stop"));
    stop_->setObjectName("stopButton");
    analyse_ = new QPushButton(tr("Analyse"));
    analyse_->setObjectName("analyseButton");
    analyse_->setToolTip(tr("While paused: g(r), the full energy sum and the mean energy now"));
    auto* buttons = new QGridLayout;
    buttons->addWidget(start_, 0, 0);
    buttons->addWidget(pause_, 0, 1);
    buttons->addWidget(stop_, 1, 0);
    buttons->addWidget(analyse_, 1, 1);

    // The two sweep lists stay plain text until StartSweep splits and checks them, so a half-typed
    // list does no harm while a run is going on.
    sweepParticles_ = new QLineEdit("5,10,20,40,60");
    sweepParticles_->setObjectName("eosParticlesBox");
    sweepParticles_->setToolTip(tr("Particle counts, separated by commas: one run each"));
    sweepTemperatures_ = new QLineEdit;
    sweepTemperatures_->setObjectName("eosTemperaturesBox");
    sweepTemperatures_->setPlaceholderText(tr("the temperature above"));
    sweepTemperatures_->setToolTip(
        tr("Up to %1 temperatures in kelvin, separated by commas: one isotherm each")
            .arg(kIsotherms));
    sweepButton_ = new QPushButton(tr("Run Density Sweep"));
    sweepButton_->setObjectName("eosSweepButton");
    stopSweepButton_ = new QPushButton(tr("Stop Sweep"));
    stopSweepButton_->setObjectName("eosStopButton");
    auto* sweepBox = new QGroupBox(tr("Density sweep (equation of state)"));
    sweepBox->setToolTip(
        tr("Each point runs the gas, box, steps, seed and switches above with the pressure; "
           "needs the independent generator and Minimum image"));
    auto* sweepForm = new QFormLayout(sweepBox);
    messages_.AddRow(sweepForm, tr("Particles"), sweepParticles_);
    messages_.AddRow(sweepForm, tr("Temperatures (K)"), sweepTemperatures_);
    auto* sweepButtons = new QHBoxLayout;
    sweepButtons->addWidget(sweepButton_);
    sweepButtons->addWidget(stopSweepButton_);
    sweepForm->addRow(sweepButtons);

    particles_ = new QLabel;
    particles_->setObjectName("particlesLabel");
    step_ = new QLabel;
    step_->setObjectName("stepLabel");
    coincident_ = new QLabel;
    coincident_->setObjectName("coincidentLabel");
    mean_ = new QLabel;
    mean_->setObjectName("meanLabel");
    mean_->setWordWrap(true);
    pressureLabel_ = new QLabel;
    pressureLabel_->setObjectName("pressureLabel");
    result_ = new QLabel;
    result_->setObjectName("resultLabel");
    result_->setWordWrap(true);
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    error_ = new QLabel;
    error_->setObjectName("errorLabel");
    error_->setWordWrap(true);
    error_->setStyleSheet("color: #b00000");

    live_ = new GasLiveControls;

    auto* left = new QVBoxLayout;
    left->addLayout(inputs);
    left->addLayout(buttons);
    left->addWidget(live_);
    left->addWidget(error_);
    // These readouts can hold several lines, one or more per run in a comparison, and so they wrap
    // to keep the left column narrow.
    for (QLabel* label : {particles_, step_, coincident_, mean_, pressureLabel_, result_}) {
        label->setWordWrap(true);
        left->addWidget(label);
    }
    left->addWidget(sweepBox);
    left->addStretch(1);
    auto* leftWidget = new QWidget;
    leftWidget->setLayout(left);

    views_[0] = new ParticleView("particleView");
    views_[1] = new ParticleView("particleView2");
    // The second picture appears when StartRun begins a comparison and is hidden again by the next
    // single run.
    views_[1]->hide();
    energyChart_ = new LabChart("energyChart", tr("Energy per particle"), tr("Monte Carlo step"),
                                tr("E/N (K)"));
    acceptanceChart_ = new LabChart("acceptanceChart", tr("Acceptance per block"),
                                    tr("Monte Carlo step"), tr("accepted fraction"));
    rdfChart_ = new LabChart("rdfChart", tr("Pair correlation g(r)"), tr("r (\u00c5)"),
                             tr("g(r) (no unit)"));
    // Fractions, distances, g(r) and densities cannot fall below zero, so their axes are kept from
    // showing negative values. The energy and pressure charts and the vertical axis of Z are left
    // free, because those values can be negative.
    lab::AxisOptions cannotBeNegative;
    cannotBeNegative.NonNegative = true;
    acceptanceChart_->SetAxisOptions(Qt::Vertical, cannotBeNegative);
    rdfChart_->SetAxisOptions(Qt::Horizontal, cannotBeNegative);
    rdfChart_->SetAxisOptions(Qt::Vertical, cannotBeNegative);
    pressureChart_ = new LabChart("pressureChart", tr("Pressure, sample by sample"),
                                  tr("Monte Carlo step"), tr("P/k (K/\u00c5\u00b2)"));
    eosChart_ = new LabChart("eosChart", tr("Equation of state"),
                             tr("\u03c1\u03c3\u00b2 (no unit)"), tr("Z = PA/(NkT) (no unit)"));
    eosChart_->SetAxisOptions(Qt::Horizontal, cannotBeNegative);
    // Index i means the same run in settings_, shown_, workers_, views_ and these series, so one
    // colour follows a run through the four charts. The names are filled in by StartRun, once it
    // is known which generator each run uses.
    for (int i = 0; i < 2; ++i) {
        energySeries_[i] = energyChart_->AddLine(QString(), kRunColours[i]);
        acceptanceSeries_[i] = acceptanceChart_->AddLine(QString(), kRunColours[i]);
        rdfSeries_[i] = rdfChart_->AddLine(QString(), kRunColours[i]);
        pressureSeries_[i] = pressureChart_->AddLine(QString(), kRunColours[i]);
    }
    // The grey reference lines are shared by both runs of a comparison, so there is one of each
    // and not one per index.
    idealPressure_ = pressureChart_->AddLine(tr("ideal gas (NkT/A)"), QColor(120, 120, 120), 1.0);
    idealZ_ = eosChart_->AddLine(tr("ideal gas (Z = 1)"), QColor(120, 120, 120), 1.0);
    // The series for the largest number of isotherms are made once and hidden; StartSweep then
    // shows and names the ones it needs, and no series is added or removed later.
    for (int k = 0; k < kIsotherms; ++k) {
        isothermPoints_[k] = eosChart_->AddPoints(QString(), kIsothermColours[k]);
        virialLines_[k] = eosChart_->AddLine(QString(), kIsothermColours[k], 1.2);
        // pen() returns a copy, so the dashed style takes effect only once the changed pen is set
        // back on the line.
        QPen dashed = virialLines_[k]->pen();
        dashed.setStyle(Qt::DashLine);
        virialLines_[k]->setPen(dashed);
        isothermPoints_[k]->setVisible(false);
        virialLines_[k]->setVisible(false);
    }
    energyChart_->SetWholeNumberX();
    acceptanceChart_->SetWholeNumberX();
    pressureChart_->SetWholeNumberX();
    idealRdf_ = rdfChart_->AddLine(tr("ideal gas (g = 1)"), QColor(120, 120, 120), 1.0);
    // The sources read shown_ when a CSV is asked for, not now, so the text follows the last
    // refresh. In a comparison index 0 is the program generator's run; SaveAll writes both runs'
    // files.
    energyChart_->SetCsvSource([this] { return live::GasTraceCsv(shown_[0]); });
    acceptanceChart_->SetCsvSource([this] { return live::GasTraceCsv(shown_[0]); });
    rdfChart_->SetCsvSource([this] { return live::PairCorrelationCsv(shown_[0]); });
    pressureChart_->SetCsvSource([this] { return live::PressureTraceCsv(shown_[0]); });
    eosChart_->SetCsvSource([this] { return live::GasSweepCsv(sweepShown_); });

    stepView_ = new MetropolisView("metropolisView");
    // Hidden until the show-steps switch is turned on; while hidden it gets no snapshots from
    // Refresh.
    stepView_->hide();
    auto* pictures = new QHBoxLayout;
    pictures->addWidget(views_[0]);
    pictures->addWidget(stepView_, 2);
    pictures->addWidget(views_[1]);
    pictures->addWidget(eosChart_, 1);
    auto* charts = new QHBoxLayout;
    for (LabChart* chart : {energyChart_, pressureChart_, acceptanceChart_, rdfChart_})
        charts->addWidget(chart, 1);
    auto* right = new QVBoxLayout;
    right->addLayout(pictures, 1);
    right->addLayout(charts, 1);

    // LayOutPage hands back the status bar that the next connection needs, so it has to run first.
    // From then on the page's code reports by emitting StatusMessage, which reaches this bar and
    // whoever else listens.
    status_ = LayOutPage(this, leftWidget, right, "gas");
    connect(this, &GasPage::StatusMessage, status_,
            [this](const QString& text) { status_->showMessage(text); });

    connect(start_, &QPushButton::clicked, this, &GasPage::StartRun);
    connect(pause_, &QPushButton::clicked, this, &GasPage::TogglePause);
    connect(stop_, &QPushButton::clicked, this, &GasPage::StopRun);
    connect(analyse_, &QPushButton::clicked, this, &GasPage::Analyse);
    connect(&timer_, &QTimer::timeout, this, &GasPage::Refresh);
    connect(sweepButton_, &QPushButton::clicked, this, &GasPage::StartSweep);
    connect(stopSweepButton_, &QPushButton::clicked, this, &GasPage::StopSweep);
    connect(&sweepTimer_, &QTimer::timeout, this, &GasPage::RefreshSweep);
    // Changing the interval of a running QTimer takes effect at once, so the refresh rate can be
    // altered during a run. The sweep's timer is not touched and keeps the interval it was started
    // with.
    connect(refresh_, &QSpinBox::valueChanged, this, [this](int ms) { timer_.setInterval(ms); });
    // A new pace goes to the existing workers directly; StartRun reads the same control for
    // workers made later. A slow positive rate also ticks the show-steps switch, whose toggled
    // handler brings up the step view. A faster rate leaves the switch as it is, so a view the
    // user opened stays open.
    connect(live_->Pace(), &PaceControl::RateChanged, this, [this](double rate) {
        for (auto& worker : workers_)
            if (worker) worker->SetPace(rate);
        // A pace one can follow step by step shows the steps.
        if (rate > 0 && rate <= lab::kFollowEachStep) live_->ShowSteps()->setChecked(true);
    });
    connect(live_->Pace(), &PaceControl::StepRequested, this, &GasPage::StepOnce);
    // Refresh feeds the step view while it is visible, so on being shown it is given the current
    // snapshot here; otherwise it would keep an old picture until the next tick.
    connect(live_->ShowSteps(), &QCheckBox::toggled, this, [this](bool on) {
        stepView_->setVisible(on);
        if (on) stepView_->SetSnapshot(shown_[0]);
    });
    // Both runs of a comparison get the same new temperature, so they still differ in their
    // generator alone. Without an active worker nothing is changed.
    connect(live_, &GasLiveControls::TemperatureChosen, this, [this](double kelvin) {
        for (auto& worker : workers_)
            if (worker && worker->Active()) worker->SetTemperature(kelvin);
        if (Running()) emit StatusMessage(tr("Temperature now %1 K").arg(kelvin));
    });
    // The ramp goes to each active worker with the same target and length, so the runs of a
    // comparison are heated or cooled alike.
    connect(live_->Ramp(), &RampControl::RampRequested, this, [this](double to, int steps) {
        for (auto& worker : workers_)
            if (worker && worker->Active()) worker->StartRamp(to, steps);
        if (Running()) emit StatusMessage(tr("Ramp to %1 K over %2 steps").arg(to).arg(steps));
    });
    // This has to come last, because it touches the inputs and buttons created above.
    UpdateButtons();
}

GasPage::~GasPage() {
    // The workers are stopped in the destructor's body, while the page's members still exist, and
    // not left to member destruction.
    for (auto& worker : workers_)
        if (worker) worker->Stop();
}

// StartRun, UpdateCaptions and SaveAll walk this list, so a chart added here is fitted, captioned
// and saved with the others. The equation-of-state chart belongs to the sweep, and UpdateCaptions
// passes over it.
QList<LabChart*> GasPage::Charts() const {
    return {energyChart_, pressureChart_, acceptanceChart_, rdfChart_, eosChart_};
}

QList<ParticleView*> GasPage::Views() const {
    // The second picture counts only while the last run started was a comparison. SaveAll relies
    // on the length of this list to decide whether file names need a generator in them.
    if (comparing_) return {views_[0], views_[1]};
    return {views_[0]};
}

bool GasPage::Running() const {
    // A run lasts until the page has shown its last state: a short run's
    // worker can end before the refresh that takes its final snapshot.
    if (watching_) return true;
    for (const auto& worker : workers_)
        if (worker && worker->Active()) return true;
    return false;
}

// Separate from Running, since a worker can still be analysing after its run has ended. Refresh
// keeps its timer going for as long as that lasts.
bool GasPage::Analysing() const {
    for (const auto& worker : workers_)
        if (worker && worker->Analysing()) return true;
    return false;
}

// Finds the input by its object name; an unknown name gives an empty text and not an error.
QString GasPage::FieldMessage(const QString& field) const {
    QWidget* box = findChild<QWidget*>(field);
    return box ? messages_.Text(box) : QString();
}

// An empty text clears the label without sending anything to the status bar, which is how StartRun
// and StartSweep wipe an old error.
void GasPage::ShowError(const QString& text) {
    error_->setText(text);
    if (!text.isEmpty()) emit StatusMessage(text);
}

// A refusal from a worker arrives as plain text, so the field is found from how the message
// begins: one that starts with "Box Size" is shown at the box field. The first matching prefix
// wins, and a message with no match goes to the general error label. The prefixes must therefore
// follow the wording of the messages.
void GasPage::ShowRefusal(const QString& text) {
    const std::pair<const char*, QWidget*> fields[] = {{"Box Size", box_},
                                                       {"Number of Configurations", steps_},
                                                       {"Trace every", traceInterval_},
                                                       {"Average from step", averageFrom_},
                                                       {"Temperature", temperature_},
                                                       {"Seed", seed_},
                                                       {"Particles", particleCount_}};
    for (const auto& [prefix, field] : fields)
        if (text.startsWith(QLatin1String(prefix))) {
            messages_.Show(field, text);
            emit StatusMessage(text);
            return;
        }
    ShowError(text);
}

// Copies the inputs into settings and checks what can be checked before a run. On failure it names
// the field and the message and returns false, with settings only partly filled, so callers must
// not use them then. It displays nothing itself; StartRun and StartSweep decide how to show the
// problem.
bool GasPage::ReadSettings(live::GasSettings& settings, QWidget*& field, QString& error) const {
    settings.SpeciesIndex = species_->currentIndex();
    settings.TemperatureText = temperature_->text().toStdString();
    settings.BoxText = box_->text().toStdString();
    settings.StepsText = steps_->text().toStdString();
    settings.Source = generator_->currentIndex() == 1 ? montecarlo::Generator::Independent
                                                      : montecarlo::Generator::Program;
    settings.HardCore = hardCore_->isChecked();
    settings.MinimumImage = minimumImage_->isChecked();
    // The ticked observables are gathered afresh, in the order the boxes were made, so nothing is
    // left from earlier contents of settings.
    settings.Sampled.clear();
    for (const auto& [name, box] : sampled_)
        if (box->isChecked()) settings.Sampled.push_back(name);
    settings.Pressure = pressure_->isChecked();
    settings.AverageFrom = averageFrom_->value();
    settings.TraceInterval = traceInterval_->value();
    // The texts are checked here but passed on as typed. The problem's Field is the object name of
    // an input, which is how the widget to mark is found.
    if (const auto problem =
            lab::CheckGasTexts(settings.TemperatureText, settings.BoxText, settings.StepsText)) {
        field = findChild<QWidget*>(QString::fromStdString(problem->Field));
        error = QString::fromStdString(problem->Message);
        return false;
    }
    const std::optional<std::uint64_t> seed =
        montecarlo::ParseSeed(seed_->text().trimmed().toStdString());
    // A seed matters if an independent generator will run, either chosen outright or as the second
    // half of a comparison. Otherwise an unreadable seed is no reason to refuse, and the default
    // fills its place: with the program generator alone, "abc" is accepted and becomes
    // kDefaultSeed.
    if (!seed && (settings.Source == montecarlo::Generator::Independent || compare_->isChecked())) {
        field = seed_;
        error = tr("Seed: enter a whole number from 0 to 18446744073709551615.");
        return false;
    }
    settings.Seed = seed.value_or(montecarlo::kDefaultSeed);
    const QString count = particleCount_->text().trimmed();
    // Zero stands for a particle on every lattice site, which is what an empty box asks for. A
    // typed 0 is refused below, so the two cannot be confused.
    settings.Particles = 0;
    if (!count.isEmpty()) {
        bool whole = false;
        // The flag turns false for text such as "12.5" and for a number too large for an int; zero
        // and negative counts are caught by the second test.
        const int n = count.toInt(&whole);
        if (!whole || n < 1) {
            field = particleCount_;
            error =
                tr("Particles: enter a whole number of particles from 1 up, or leave it empty "
                   "for every site of the start lattice.");
            return false;
        }
        // A comparison always includes a run with the program generator, so a typed count is
        // refused there even when the list says independent.
        if (settings.Source != montecarlo::Generator::Independent || compare_->isChecked()) {
            field = particleCount_;
            error = QString::fromLatin1(live::kParticlesNeedIndependent);
            return false;
        }
        settings.Particles = n;
    }
    return true;
}

// Starts one run, or two for a comparison, after the inputs pass. A refused input returns before
// anything is cleared, so the previous run's charts and readouts stay. A call while a run or sweep
// is under way does nothing.
void GasPage::StartRun() {
    if (Running() || Sweeping()) return;
    live::GasSettings settings;
    QString error;
    QWidget* field = nullptr;
    if (!ReadSettings(settings, field, error)) {
        messages_.Show(field, error);
        emit StatusMessage(error);
        return;
    }
    messages_.Clear();
    ShowError(QString());
    // The choice is stored because the tick box can be changed once the run has ended, while the
    // readouts, saving and the report still have to follow the run that was made.
    comparing_ = compare_->isChecked();
    settings_[0] = settings;
    // In a comparison index 0 is the program generator and index 1 the independent one, whatever
    // the generator list says. The other settings are copies of each other, so differences between
    // the curves come from the generator.
    if (comparing_) {
        settings_[0].Source = montecarlo::Generator::Program;
        settings_[1] = settings;
        settings_[1].Source = montecarlo::Generator::Independent;
    }
    const int runs = comparing_ ? 2 : 1;
    views_[1]->setVisible(comparing_);
    for (int i = 0; i < 2; ++i) {
        // Empty snapshots make the first real ones count as changed in Refresh, so the new run is
        // drawn from its first tick.
        shown_[i] = live::GasSnapshot();
        energySeries_[i]->clear();
        acceptanceSeries_[i]->clear();
        rdfSeries_[i]->clear();
        pressureSeries_[i]->clear();
        const bool used = i < runs;
        for (QLineSeries* s :
             {energySeries_[i], acceptanceSeries_[i], rdfSeries_[i], pressureSeries_[i]}) {
            s->setVisible(used);
            s->setName(used ? RunName(settings_[i]) : QString());
        }
        views_[i]->SetCaption(used ? RunName(settings_[i]) : QString());
        views_[i]->SetParticles({}, {}, 0, 0);
        // An unused slot loses its worker from an earlier comparison, so the loops over workers_
        // pass over it.
        if (!used) {
            workers_[i].reset();
            continue;
        }
        // A fresh worker per run carries no state over from the last one. The pace is set before
        // Start so that it holds from the first step.
        workers_[i] = std::make_unique<lab::GasWorker>();
        workers_[i]->SetPace(live_->Pace()->Rate());
        workers_[i]->Start(settings_[i]);
    }
    idealRdf_->clear();
    idealPressure_->clear();
    for (LabChart* chart : Charts()) chart->FitAxes();
    result_->clear();
    mean_->clear();
    pressureLabel_->clear();
    paused_ = false;
    stepView_->SetSnapshot(shown_[0]);
    // Raised here and lowered in Refresh, this flag keeps Running() true until the last state has
    // been shown, even if the worker is done before the first tick.
    watching_ = true;
    // The snapshots are still empty at this point, so the captions give the number of steps asked
    // for; Refresh replaces them with the steps done.
    UpdateCaptions();
    timer_.start(refresh_->value());
    emit StatusMessage(tr("Gas run started"));
    UpdateButtons();
}

// The page keeps one flag for both workers, so the runs of a comparison pause and resume together.
void GasPage::TogglePause() {
    if (!Running()) return;
    paused_ = !paused_;
    for (auto& worker : workers_)
        if (worker) worker->SetPaused(paused_);
    emit StatusMessage(paused_ ? tr("Paused") : tr("Running"));
    UpdateButtons();
}

void GasPage::StopRun() {
    double longest = 0.0;
    // The workers are stopped one after the other and the longest time reported by Stop is kept:
    // 0.2 and 0.5 seconds would leave 0.5 in lastStopSeconds_.
    for (auto& worker : workers_)
        if (worker) longest = std::max(longest, worker->Stop());
    lastStopSeconds_ = longest;
    paused_ = false;
    // Refreshing at once shows the stopped state without waiting for the next tick, and lets
    // Refresh bring the buttons up to date and emit RunEnded. If an analysis follows, the timer
    // stays on for it.
    Refresh();
}

// A single step makes sense in a paused run, so a moving run is paused first. TogglePause flips
// the state, hence the test before it: called on a paused run it would resume it. The step view is
// switched on before the workers step, so the step can be seen.
void GasPage::StepOnce() {
    if (!Running()) return;
    if (!paused_) TogglePause();
    live_->ShowSteps()->setChecked(true);
    for (auto& worker : workers_)
        if (worker) worker->Step();
}

void GasPage::Analyse() {
    // While paused the analysis is merely requested here; its result comes with a later snapshot
    // that Refresh picks up.
    if (paused_) {
        for (auto& worker : workers_)
            if (worker) worker->RequestAnalysis();
        return;
    }
    // After Stop the analysis of the steps done follows by itself.
    if (Analysing()) {
        emit StatusMessage(tr("Analysing the steps made before Stop..."));
        // The timer is started only if idle, because starting a running QTimer would begin its
        // interval again and put off the next refresh.
        if (!timer_.isActive()) timer_.start(refresh_->value());
        return;
    }
    Refresh();
}

// Works out each state from Running(), Sweeping(), paused_ and the last snapshot, and keeps no
// state of its own. Code that changes one of those has to call this afterwards, or the buttons lag
// behind.
void GasPage::UpdateButtons() {
    const bool running = Running();
    // One run or one sweep at a time: they share the cores.
    const bool sweeping = Sweeping();
    start_->setEnabled(!running && !sweeping);
    pause_->setEnabled(running);
    pause_->setText(paused_ ? tr("Resume") : tr("Pause"));
    stop_->setEnabled(running);
    // A stopped run can be analysed after it has ended, provided it got as far as having
    // particles; a run that finished by itself does not enable the button.
    const bool stopped =
        !running && shown_[0].Phase == live::RunPhase::Stopped && shown_[0].Particles > 0;
    analyse_->setEnabled((running && paused_) || stopped);
    live_->SetRunning(running);
    for (QWidget* input : std::initializer_list<QWidget*>{
             species_, temperature_, box_, steps_, generator_, seed_, hardCore_, minimumImage_,
             compare_, particleCount_, pressure_, traceInterval_, averageFrom_})
        input->setEnabled(!running && !sweeping);
    for (const auto& entry : sampled_) entry.second->setEnabled(!running && !sweeping);
    sweepButton_->setEnabled(!running && !sweeping);
    stopSweepButton_->setEnabled(sweeping);
    // The sweep's own lists lock during a sweep but not during a run, so the next sweep can be
    // typed while a run goes on.
    sweepParticles_->setEnabled(!sweeping);
    sweepTemperatures_->setEnabled(!sweeping);
}

// Writes one paragraph per run, in one of four forms: analysed with no samples, analysed across a
// change of temperature, analysed normally, or a live estimate. The order of the tests matters,
// since the first two must be ruled out before a mean with an error bar is printed.
void GasPage::UpdateMean() {
    QStringList lines;
    const int runs = comparing_ ? 2 : 1;
    for (int i = 0; i < runs; ++i) {
        const live::GasSnapshot& s = shown_[i];
        // Passing over a run without particles also protects the divisions by the particle count
        // below.
        if (s.Particles <= 0) continue;
        QString line;
        // This happens when a run ends before its averaging starts: with averages from step 20000
        // and a stop at step 5000 there are no samples.
        if (s.Analysed && s.Result.MeanEnergy.Samples == 0) {
            line = tr("No mean energy or g(r): the run ended at step %1, before step %2 where "
                      "the averages begin (set \"Average from step\" lower).")
                       .arg(lab::Grouped(s.Steps))
                       .arg(lab::Grouped(s.Result.AverageFrom));
        } else if (s.Analysed && !s.Result.OneTemperature) {
            // Heated or cooled during the marked part: one mean of several
            // temperatures, which no error bar can describe.
            line = tr("Mean E/N over steps %1 to %2: %3 K, but the temperature changed during "
                      "these steps, so this mixes temperatures and has no error bar")
                       .arg(s.Result.AverageFrom)
                       .arg(s.Steps)
                       .arg(s.Result.MeanEnergy.Mean / s.Particles, 0, 'f', 3);
        } else if (s.Analysed) {
            // The run's own mean over every step of the part averaged, in the
            // runners' words.
            const gas::ExperimentResult& r = s.Result;
            // The engine's mean is for the total energy, so it is scaled by 1/N before it is
            // worded: a total of -4000 K over 40 particles reads as -100 K.
            line = tr("Mean E/N over steps %1 to %2%3: %4")
                       .arg(r.AverageFrom)
                       .arg(s.Steps)
                       .arg(r.AverageFromData ? tr(" (the start chosen from the energy series)")
                                              : QString())
                       .arg(QString::fromStdString(montecarlo::ValueWithError(
                           montecarlo::Scaled(r.MeanEnergy, 1.0 / s.Particles), gas::StepSpacing(r),
                           "K")));
            // The pressure's rows have a readout of their own.
            for (const gas::SampledValue& value : r.Sampled)
                if (const gas::SampledObservable* row = gas::FindSampled(value.Name);
                    !row || !row->FromRun)
                    line += "\n" + QString::fromStdString(gas::SampledLine(value, r)).trimmed();
            if (r.TraceCheckFailed)
                line += "\n" +
                        tr("Warning: %1.").arg(QString::fromStdString(gas::TraceCheckWarning(r)));
            if (r.Drifts)
                line += "\n" + tr("Warning: the energy still drifts over these steps (its first "
                                  "and second halves differ by more than 3 standard errors): run "
                                  "longer or average from a later step.");
        } else {
            // While it runs: a plain mean of the trace points, from the step
            // asked for or over the second half of the steps done so far.
            const bool given = averageFrom_->value() > 0;
            // With no step given, the mean begins just past the middle of the steps done: after
            // 10000 steps it starts at 5001. The start moves on as the run grows, so early
            // unsettled steps drop out of it.
            const std::int32_t from = given ? averageFrom_->value() : s.Steps / 2 + 1;
            const std::optional<double> mean =
                live::MeanEnergyPerParticle(s.Trace, from, s.Particles);
            // Without a mean to show, the run adds no line at all, not even its name.
            if (!mean) continue;
            line = given ? tr("Mean E/N from step %1 so far (trace points): %2 K")
                               .arg(from)
                               .arg(*mean, 0, 'f', 3)
                         : tr("Mean E/N over the second half so far (trace points; the part "
                              "averaged is chosen at the end): %1 K")
                               .arg(*mean, 0, 'f', 3);
        }
        if (runs == 2) line = RunName(settings_[i]) + ": " + line;
        lines << line;
    }
    mean_->setText(lines.join("\n"));
}

// Gives the pressure readout of one run, or an empty text if pressure was not asked for or no
// particles are known yet. Once analysed it reads the final result; before that it reads the
// running estimate and the step that estimate starts from.
QString GasPage::PressureText(int run) const {
    const live::GasSettings& settings = settings_[static_cast<std::size_t>(run)];
    const live::GasSnapshot& s = shown_[static_cast<std::size_t>(run)];
    if (!settings.Pressure || s.Particles <= 0) return {};
    // At the end (or on Analyse) the run's own result over the part averaged;
    // before, the samples so far.
    const bool analysed = s.Analysed && s.Result.PressureAsked;
    const gas::PressureResult& p = analysed ? s.Result.Pressure : s.Pressure;
    const std::int32_t from = analysed ? s.Result.AverageFrom : s.PressureFrom;
    // This reason is tested ahead of the sample count, because otherwise a run that cannot have a
    // pressure would be told to wait for its next sample. The string_view compares the words and
    // not the two pointers.
    if (!p.Defined && std::string_view(p.Undefined) == gas::kNoPressureWithoutMinimumImage)
        return tr("Pressure: %1.").arg(QString::fromUtf8(p.Undefined));
    if (!analysed) {
        // A sample taken before the averaged part does not count, so the waiting text can appear
        // while the pressure chart already has points.
        const bool sampled =
            std::any_of(s.PressureTrace.begin(), s.PressureTrace.end(),
                        [from](const live::PressurePoint& point) { return point.Step >= from; });
        // The interval is counted in steps while the engine's constant is in sweeps, and one sweep
        // is one step per particle; so the constant is multiplied by the particle count, taken as
        // at least 1.
        if (!sampled)
            return tr("Pressure: no sample yet from step %1 on (one every %2 steps).")
                .arg(lab::Grouped(from))
                .arg(lab::Grouped(std::max(1, s.Particles) * gas::kDefaultPressureSweeps));
    }
    // Other reasons for having no pressure are given once there is a sample to judge, or once the
    // run is analysed.
    if (!p.Defined) return tr("Pressure: %1.").arg(QString::fromUtf8(p.Undefined));
    // Sets the measured value beside what the second virial coefficient alone predicts. By the
    // formula in the text, B2 = 20, N = 41 and an area of 1600 give Z = 1 + 20 x 40 / 1600 = 1.5.
    // N - 1 appears because a particle has that many partners, so a single particle gives exactly
    // 1.
    const QString lowDensity =
        tr("\u03c1\u03c3\u00b2 = %1; the model's exact B2 = %2 \u00c5\u00b2 (B2/\u03c3\u00b2 = %3) "
           "gives Z = 1 + B2(N\u22121)/A = %4 at low density")
            .arg(QString::number(gas::ReducedDensity(s.Particles, s.BoxLength, p.Sigma), 'g', 3))
            .arg(QString::number(p.SecondVirial, 'g', 4))
            .arg(QString::number(p.SecondVirial / (p.Sigma * p.Sigma), 'g', 4))
            .arg(QString::number(
                gas::VirialCompressibility(p.SecondVirial, s.Particles, s.BoxLength), 'g', 4));
    if (analysed) {
        // The run's own lines for the pressure's rows, as the runner prints them.
        QStringList lines{
            tr("Pressure over steps %1 to %2:").arg(lab::Grouped(from), lab::Grouped(s.Steps))};
        // Takes the rows that UpdateMean leaves out, those marked FromRun, so a sampled value
        // appears in one of the two readouts and not in both. A name the table does not know is
        // left to UpdateMean.
        for (const gas::SampledValue& value : s.Result.Sampled)
            if (const gas::SampledObservable* row = gas::FindSampled(value.Name);
                row && row->FromRun)
                lines << QString::fromStdString(gas::SampledLine(value, s.Result)).trimmed();
        lines << lowDensity;
        return lines.join("\n");
    }
    const auto number = [](const montecarlo::MeanAndError& value) {
        return QString::fromStdString(montecarlo::NumberWithError(value));
    };
    // The last value is the number of steps before the averaged part: from step 5001 it is 5000.
    // The lower bound keeps a start at 0 from giving -1.
    const montecarlo::SampleSpacing spacing{"steps", static_cast<double>(p.SampleInterval),
                                            std::max(0, from - 1)};
    QString text =
        tr("Pressure so far, from step %1: P/k = %2 K/\u00c5\u00b2, P\u03c3\u00b2/\u03b5 = %3")
            .arg(lab::Grouped(from), number(p.Pressure), number(p.Reduced)) +
        "\n" +
        tr("Z = PA/(NkT) = %1")
            .arg(QString::fromStdString(montecarlo::ValueWithError(p.Compressibility, spacing))) +
        "\n" + lowDensity;
    if (!p.Compressibility.ErrorKnown)
        text += "\n" + tr("(a live estimate: the error bar comes once the samples can tell it)");
    return text;
}

// Refresh calls this on each tick, not just when the charts change, since the waiting text and the
// live estimate do not depend on a new trace point.
void GasPage::UpdatePressure() {
    QStringList lines;
    const int runs = comparing_ ? 2 : 1;
    for (int i = 0; i < runs; ++i) {
        const QString text = PressureText(i);
        if (text.isEmpty()) continue;
        lines << (runs == 2 ? RunName(settings_[i]) + ": " + text : text);
    }
    pressureLabel_->setText(lines.join("\n"));
}

// Checks the whole sweep before it clears or starts anything, so a refused sweep leaves the last
// one on the chart. It then turns each pair of temperature and particle count into the settings of
// one run, draws the exact lines, and hands the list to sweep_.
void GasPage::StartSweep() {
    if (Running() || Sweeping()) return;
    live::GasSettings settings;
    QString error;
    QWidget* field = nullptr;
    // Returns nothing, so a check can report and leave in one statement with "return refuse(...)".
    const auto refuse = [this](QWidget* where, const QString& text) {
        messages_.Show(where, text);
        emit StatusMessage(text);
    };
    // The ordinary inputs must pass as well, including the particle count and temperature above,
    // although the points below are given their own values for those two.
    if (!ReadSettings(settings, field, error)) return refuse(field, error);
    const QStringList counts = ListItems(sweepParticles_->text());
    std::vector<std::int32_t> particles;
    for (const QString& item : counts) {
        bool whole = false;
        const int n = item.toInt(&whole);
        if (!whole || n < 1)
            return refuse(sweepParticles_,
                          tr("Particles: \"%1\" is not a whole number from 1 up; enter counts "
                             "such as 5,10,20,40.")
                              .arg(item));
        particles.push_back(n);
    }
    // The limit applies to the counts of one isotherm, so with several temperatures the sweep can
    // hold more runs than this.
    if (particles.empty() || particles.size() > kMostSweepCounts)
        return refuse(sweepParticles_,
                      tr("Particles: enter from 1 to %1 particle counts, such as 5,10,20,40.")
                          .arg(kMostSweepCounts));
    QStringList temperatures = ListItems(sweepTemperatures_->text());
    // Remembers which box the temperatures came from, so a bad one is marked where the user typed
    // it, even when the list was blank and the main temperature was used.
    QWidget* temperatureField = sweepTemperatures_;
    if (temperatures.isEmpty()) {
        temperatures << temperature_->text();
        temperatureField = temperature_;
    }
    if (temperatures.size() > kIsotherms)
        return refuse(sweepTemperatures_, tr("Temperatures: enter at most %1 temperatures, "
                                             "such as 30,60,120.")
                                              .arg(kIsotherms));
    // Box and steps already passed in ReadSettings, so only a problem with the temperature matters
    // here.
    for (const QString& t : temperatures)
        if (const auto problem =
                lab::CheckGasTexts(t.toStdString(), settings.BoxText, settings.StepsText);
            problem && problem->Field == "temperatureBox")
            return refuse(temperatureField, QString::fromStdString(problem->Message));
    // ReadSettings accepts the program generator as long as its particle box is empty, but a sweep
    // sets a count for each point, so the generator has to be checked again.
    if (settings.Source != montecarlo::Generator::Independent)
        return refuse(sweepParticles_, QString::fromLatin1(live::kParticlesNeedIndependent));
    if (!settings.MinimumImage)
        return refuse(sweepParticles_,
                      tr("Density sweep: %1; tick Minimum image.")
                          .arg(QString::fromUtf8(gas::kNoPressureWithoutMinimumImage)));
    // Every point as the engine reads it, before anything runs.
    gas::SweepPlan plan;
    plan.ConfigurationsText = settings.StepsText;
    // Temperatures run in the outer loop and counts in the inner one, so the points of an isotherm
    // lie next to each other. DrawIsotherms divides a point's index by the number of counts to
    // find its isotherm, and would mix them up if the loops were swapped.
    for (const QString& t : temperatures)
        for (std::int32_t n : particles)
            plan.Settings.push_back({settings.SpeciesIndex, t.toStdString(), settings.BoxText, n});
    // An empty string means the plan is accepted. Otherwise the start of the message chooses the
    // field to mark, with the steps box for a message that matches none of the three beginnings.
    if (const std::string refusal = gas::CheckSweep(plan); !refusal.empty()) {
        const QString text = QString::fromStdString(refusal);
        QWidget* where = text.startsWith("Particles")     ? static_cast<QWidget*>(sweepParticles_)
                         : text.startsWith("Temperature") ? temperatureField
                         : text.startsWith("Box")         ? static_cast<QWidget*>(box_)
                                                          : static_cast<QWidget*>(steps_);
        return refuse(where, text);
    }
    messages_.Clear();
    ShowError(QString());

    // The seeds a tamrix-gas sweep of the same lists gives its runs.
    settings.Pressure = true;
    // The settings and both lists are stored because the input boxes can be edited after the
    // sweep, while the caption and the drawing still need the values it was made with.
    sweepSettings_ = settings;
    sweepTemperatureTexts_ = temperatures;
    sweepCounts_ = particles;
    std::vector<live::GasSettings> points;
    for (const gas::SweepSetting& setting : plan.Settings) {
        live::GasSettings point = settings;
        point.TemperatureText = setting.TemperatureText;
        point.Particles = setting.Particles;
        // The size is read before the point is added, so the seeds count up from the typed one:
        // seed 7 gives 7, 8, 9 and so on. The sum is unsigned and wraps round to 0 past the
        // largest seed.
        point.Seed = settings.Seed + points.size();
        points.push_back(point);
    }
    // The exact lines need no run: B2 of each temperature as the runs read it.
    const std::int32_t most = *std::max_element(particles.begin(), particles.end());
    double right = 0.0;
    // Goes through the unused isotherms too, so that lines from an earlier sweep with more
    // temperatures are cleared and hidden.
    for (int k = 0; k < kIsotherms; ++k) {
        isothermPoints_[k]->clear();
        virialLines_[k]->clear();
        const bool used = k < temperatures.size();
        isothermPoints_[k]->setVisible(used);
        virialLines_[k]->setVisible(used);
        isothermPoints_[k]->setName(QString());
        virialLines_[k]->setName(QString());
        if (!used) continue;
        // A throwaway state lets the engine read the texts without a run, so that B2 and the label
        // use the temperature as the engine understood it and not as it was typed.
        gas::GasState scratch;
        gas::InitializeGasState(scratch);
        const gas::ReadResult read =
            gas::ReadRunParameters(scratch, settings.StepsText, settings.BoxText,
                                   temperatures[k].toStdString(), settings.SpeciesIndex, {});
        const double sigma = read.Parameters.Potential.Sigma();
        const double b2 = gas::GridSecondVirial(read.Parameters.Potential, scratch.Temperature,
                                                settings.HardCore);
        // Extends the lines a tenth past the densest point: a largest reduced density of 0.5 gives
        // an end at 0.55. Gas, box and largest count are the same for each temperature, so the
        // value kept after the loop suits the ideal line too.
        right = 1.1 * gas::ReducedDensity(most, scratch.BoxLength, sigma);
        const QString kelvin = lab::Figure(scratch.Temperature);
        isothermPoints_[k]->setName(tr("T = %1 K").arg(kelvin));
        virialLines_[k]->setName(tr("1 + B2\u03c1 at %1 K (exact B2 = %2\u03c3\u00b2)")
                                     .arg(kelvin, QString::number(b2 / (sigma * sigma), 'g', 3)));
        // The prediction is straight in the reduced density, so two points draw it. With B2 at -2
        // in units of sigma squared and the end at 0.55, it falls from 1 to -0.1.
        virialLines_[k]->replace({{0.0, 1.0}, {right, 1.0 + b2 / (sigma * sigma) * right}});
    }
    idealZ_->replace({{0.0, 1.0}, {right, 1.0}});
    // The last sweep's error bars belong to points that were just cleared, so they go as well.
    eosChart_->SetErrorBars({}, {}, QList<QColor>());
    // An empty snapshot makes the first finished point count as a change in RefreshSweep.
    sweepShown_ = live::GasSweepSnapshot();
    eosChart_->SetCaption(SweepCaption());
    eosChart_->FitAxes();
    sweep_.Start(points);
    sweepWatched_ = true;
    sweepTimer_.start(refresh_->value());
    emit StatusMessage(tr("Density sweep started: %1 runs").arg(points.size()));
    UpdateButtons();
}

void GasPage::StopSweep() {
    if (!Sweeping()) return;
    sweep_.Stop();
    // Draws the stopped state at once and does not wait for the next tick.
    RefreshSweep();
}

void GasPage::RefreshSweep() {
    // Asked before the snapshot is taken. In the other order the sweep could add its last point
    // and end between the two calls, and the timer would stop with that point undrawn.
    const bool active = sweep_.Active();
    live::GasSweepSnapshot s = sweep_.Latest();
    // The chart is rebuilt when a run has been added or the phase has changed, so ticks during a
    // long run cost little. The comparison has to come before the snapshot is moved into
    // sweepShown_.
    if (s.Points.size() != sweepShown_.Points.size() || s.Phase != sweepShown_.Phase) {
        sweepShown_ = std::move(s);
        DrawIsotherms();
        if (!sweepShown_.Message.empty()) ShowError(QString::fromStdString(sweepShown_.Message));
    }
    if (!active) {
        sweepWatched_ = false;
        sweepTimer_.stop();
        UpdateButtons();
        // Sent last, so whoever handles it finds the timer stopped and the buttons up to date.
        emit SweepEnded();
    }
}

// Rebuilds the points and error bars from sweepShown_ and does not add to what is drawn, so
// calling it again does no harm.
void GasPage::DrawIsotherms() {
    // A value too short for an error bar is drawn without one, and counted.
    std::array<QList<QPointF>, kIsotherms> points;
    QList<QPointF> barred;
    QList<qreal> errors;
    QList<QColor> colours;
    int tooShort = 0;
    int none = 0;
    // At least 1, so the division below is defined even with no counts stored.
    const std::size_t perIsotherm = std::max<std::size_t>(1, sweepCounts_.size());
    for (const live::GasSweepPoint& point : sweepShown_.Points) {
        // Undoes the order in which StartSweep laid out the points: with 5 counts per isotherm,
        // index 7 belongs to isotherm 1, the second temperature.
        const std::size_t k = point.Index / perIsotherm;
        const gas::PressureResult& p = point.Record.Result.Pressure;
        if (k >= kIsotherms) continue;
        if (!p.Defined) {
            ++none;
            continue;
        }
        // Multiplying the density by sigma squared removes the unit, which puts gases of different
        // size on one scale: 0.02 per square angstrom and a sigma of 3.5 give 0.245.
        const QPointF xy(p.Density * p.Sigma * p.Sigma, p.Compressibility.Mean);
        points[k].append(xy);
        // The three lists run in parallel, one entry per error bar, so they must be added to
        // together. A point without a known error is still drawn, since it is already in its
        // isotherm's list.
        if (p.Compressibility.ErrorKnown) {
            barred.append(xy);
            errors.append(p.Compressibility.StandardError);
            colours.append(kIsothermColours[k]);
        } else {
            ++tooShort;
        }
    }
    for (int k = 0; k < kIsotherms; ++k) isothermPoints_[k]->replace(points[k]);
    eosChart_->SetErrorBars(barred, errors, colours);
    eosChart_->FitAxes();
    QString status =
        tr("Density sweep: %1 of %2 runs").arg(sweepShown_.Points.size()).arg(sweepShown_.Total);
    if (tooShort > 0)
        status +=
            tr("; %1 too short for an error bar, drawn without one (run more steps)").arg(tooShort);
    if (none > 0)
        status += tr("; %1 without a pressure (no grid line was ever free: too dense)").arg(none);
    if (sweepShown_.Phase == live::RunPhase::Stopped) status += tr("; stopped");
    emit StatusMessage(status);
}

// Built from the values stored at the start, so it stays true to the sweep when the input boxes
// change. The seed given is that of the first point.
QString GasPage::SweepCaption() const {
    const live::GasSettings& s = sweepSettings_;
    QStringList counts;
    for (std::int32_t n : sweepCounts_) counts << QString::number(n);
    QString text = tr("Tamrix Lab density sweep: %1, box %2 \u00c5, %3 steps, T = %4 K, N = %5, "
                      "independent generator, seeds %6 on")
                       .arg(Species(s.SpeciesIndex), QString::fromStdString(s.BoxText).trimmed(),
                            QString::fromStdString(s.StepsText).trimmed(),
                            sweepTemperatureTexts_.join(", "), counts.join(", "))
                       .arg(s.Seed);
    if (s.HardCore) text += tr(", hard core");
    if (s.MinimumImage) text += tr(", minimum image");
    return text;
}

// Brings the page up to date with the workers. Each snapshot is compared with the last one shown
// before replacing it, the shared readouts are set after both runs have been taken in, and the end
// of the run is handled last. Start, Stop and Analyse depend on this to finish what they begin.
void GasPage::Refresh() {
    const int runs = comparing_ ? 2 : 1;
    bool anyActive = false;
    bool anyAnalysing = false;
    bool anyCharted = false;
    QStringList results, steps, particles, coincident;
    for (int i = 0; i < runs; ++i) {
        if (!workers_[i]) continue;
        // Activity is read before the snapshot. If it already says the run is over, the snapshot
        // that follows is the final one; read afterwards, a run ending in between would be left
        // with its last steps not shown.
        anyActive = anyActive || workers_[i]->Active();
        anyAnalysing = anyAnalysing || workers_[i]->Analysing();
        live::GasSnapshot s = workers_[i]->Latest();
        if (s.Phase == live::RunPhase::Refused) {
            // The refusal is reported on the first tick that sees it, and later ticks leave the
            // message alone. Nothing is drawn for a refused run.
            if (shown_[i].Phase != live::RunPhase::Refused)
                ShowRefusal(QString::fromStdString(s.Message));
            shown_[i] = s;
            continue;
        }
        if (!s.Message.empty()) emit StatusMessage(QString::fromStdString(s.Message));
        // The size of the position list is compared too, because the particles first appear at
        // step 0, where the step number has not changed.
        const bool moved = s.Steps != shown_[i].Steps || s.X.size() != shown_[i].X.size() ||
                           s.Phase != shown_[i].Phase;
        // The charts are redrawn only when they have something new to show.
        const bool charted = s.Trace.size() != shown_[i].Trace.size() ||
                             s.PressureTrace.size() != shown_[i].PressureTrace.size() ||
                             s.Analysed != shown_[i].Analysed || s.Phase != shown_[i].Phase;
        // The snapshot is moved here, so the comparisons above must come first; from this point on
        // shown is to be read and s is not.
        shown_[i] = std::move(s);
        const live::GasSnapshot& shown = shown_[i];
        if (moved) views_[i]->SetParticles(shown.X, shown.Y, shown.BoxLength, shown.Radius);
        if (shown.Configurations > 0) {
            // The step axes show the whole run from the start, so the curve
            // grows across them.
            energyChart_->SetFixedXRange(0, shown.Configurations);
            acceptanceChart_->SetFixedXRange(0, shown.Configurations);
            pressureChart_->SetFixedXRange(0, shown.Configurations);
        }
        if (charted) {
            anyCharted = true;
            QList<QPointF> energy, acceptance;
            // Long traces are thinned to keep drawing quick. The last point is added whatever the
            // stride, so the curve reaches the newest step: 8 points at a stride of 3 give points
            // 0, 3, 6 and 7.
            const std::size_t stride = DrawStride(shown.Trace.size());
            for (std::size_t k = 0; k < shown.Trace.size(); ++k) {
                if (k % stride != 0 && k + 1 != shown.Trace.size()) continue;
                const gas::TracePoint& p = shown.Trace[k];
                energy.append({static_cast<qreal>(p.Step), p.Energy / shown.Particles});
                // The point at step 0 has no block of moves before it, so it has an energy but no
                // acceptance.
                if (p.Step > 0) acceptance.append({static_cast<qreal>(p.Step), p.Acceptance});
            }
            energySeries_[i]->replace(energy);
            acceptanceSeries_[i]->replace(acceptance);
            QList<QPointF> rdf, ideal;
            const gas::PairCorrelationResult& g = shown.Result.PairCorrelation;
            // The loop does not run until the snapshot is analysed, so before that the curve is
            // replaced by an empty one.
            for (std::size_t b = 0; shown.Analysed && b < g.G.size(); ++b) {
                rdf.append({g.RadiusAngstrom[b], g.G[b]});
                ideal.append({g.RadiusAngstrom[b], 1.0});
            }
            rdfSeries_[i]->replace(rdf);
            // An empty list is not passed on, since the line is shared: a run not yet analysed
            // would otherwise wipe the line the other run has drawn.
            if (!ideal.isEmpty()) idealRdf_->replace(ideal);
            QList<QPointF> pressure;
            const std::size_t every = DrawStride(shown.PressureTrace.size());
            for (std::size_t k = 0; k < shown.PressureTrace.size(); k += every)
                pressure.append({static_cast<qreal>(shown.PressureTrace[k].Step),
                                 shown.PressureTrace[k].Pressure});
            pressureSeries_[i]->replace(pressure);
            // Both runs share this line, so the first one sets it. It is density times
            // temperature: 40 particles on 1600 square angstroms at 100 K give 2.5. The
            // temperature is the current one, so the line moves when the gas is heated or cooled.
            if (i == 0 && !pressure.isEmpty()) {
                const double ideal =
                    gas::Density(shown.Particles, shown.BoxLength) * shown.Temperature;
                idealPressure_->replace(
                    {{0.0, ideal}, {static_cast<qreal>(shown.Configurations), ideal}});
            }
        }
        const QString prefix = runs == 2 ? RunName(settings_[i]) + ": " : QString();
        particles << prefix + tr("N = %1").arg(shown.Particles);
        steps << prefix + tr("step %1 of %2").arg(shown.Steps).arg(shown.Configurations);
        coincident << prefix + tr("coincident pairs: %1").arg(shown.CoincidentPairs);
        // A stopped run gets its line at once and the result is added when the analysis is in; a
        // finished run is listed only with its result.
        if (shown.Phase == live::RunPhase::Stopped) {
            QString line = prefix + tr("stopped at step %1").arg(shown.Steps);
            if (shown.Analysed)
                line += "; " + QString::fromStdString(shown.ResultText);
            else if (workers_[i]->Analysing())
                line += tr("; analysing the steps made...");
            results << line;
        } else if (shown.Analysed) {
            results << prefix + QString::fromStdString(shown.ResultText);
        }
    }
    if (shown_[0].Particles > 0) live_->ShowTemperature(shown_[0].Temperature);
    if (stepView_->isVisible()) stepView_->SetSnapshot(shown_[0]);
    particles_->setText(particles.join("\n"));
    step_->setText(steps.join("\n"));
    coincident_->setText(coincident.join("\n"));
    result_->setText(results.join("\n"));
    UpdatePressure();
    // Fitting the axes and rewording the mean and captions are left for ticks that brought new
    // chart data, and come after the loop so that both runs are up to date.
    if (anyCharted) {
        energyChart_->FitAxes();
        acceptanceChart_->FitAxes();
        rdfChart_->FitAxes();
        pressureChart_->FitAxes();
        UpdateMean();
        UpdateCaptions();
    }
    // Happens once per run. The flag is lowered before UpdateButtons, because Running() reads it
    // and the buttons would otherwise stay as they were during the run.
    if (!anyActive && watching_) {
        watching_ = false;
        paused_ = false;
        UpdateButtons();
        if (!results.isEmpty()) emit StatusMessage(results.join("   "));
        emit RunEnded();
    } else if (!anyActive && anyCharted && !results.isEmpty()) {
        // Reached when the analysis after a stop comes in: the run was already declared over, so
        // its result is announced without a second RunEnded.
        emit StatusMessage(results.join("   "));
    }
    // The timer outlives the run while an analysis is going on, or its result would not be
    // fetched.
    if (!anyActive && !anyAnalysing) timer_.stop();
}

// Describes a run from its stored settings. The temperature is the one the run was started with,
// so later changes or ramps do not show in it.
QString GasPage::RunCaption(int run) const {
    const live::GasSettings& s = settings_[static_cast<std::size_t>(run)];
    const live::GasSnapshot& shown = shown_[static_cast<std::size_t>(run)];
    QString text =
        tr("Tamrix Lab gas run: %1, T = %2 K, box %3 \u00c5")
            .arg(Species(s.SpeciesIndex), QString::fromStdString(s.TemperatureText).trimmed(),
                 QString::fromStdString(s.BoxText).trimmed());
    // Before the first snapshot with particles the caption can only give the steps asked for;
    // afterwards it gives the steps done, so a saved picture tells how far the run had come.
    if (shown.Particles > 0)
        text += tr(", %1 particles, step %2 of %3")
                    .arg(lab::Grouped(shown.Particles), lab::Grouped(shown.Steps),
                         lab::Grouped(shown.Configurations));
    else
        text += tr(", %1 steps").arg(QString::fromStdString(s.StepsText).trimmed());
    text += ", " + RunName(s);
    if (s.HardCore) text += tr(", hard core");
    if (s.MinimumImage) text += tr(", minimum image");
    return text;
}

void GasPage::UpdateCaptions() {
    const int runs = comparing_ ? 2 : 1;
    QStringList lines;
    for (int i = 0; i < runs; ++i) {
        lines << RunCaption(i);
        // A picture gets the caption of its own run, while a chart, which holds both curves, gets
        // the captions of both.
        views_[static_cast<std::size_t>(i)]->SetExportCaption(RunCaption(i));
    }
    for (LabChart* chart : Charts())
        if (chart != eosChart_) chart->SetCaption(lines.join("\n"));
}

// Writes the pictures first, then the data files of each run, then the sweep's table. At the first
// failure it sets error and returns the names listed so far, so a caller has to look at error and
// not at whether the list is empty.
QStringList GasPage::SaveAll(const QString& folder, QString& error) {
    QStringList written;
    const QString base = folder + "/gas-";
    QList<std::pair<QString, const Picture*>> pictures;
    // Cuts the last five letters off the object name, so energyChart is saved as gas-energy. A
    // chart whose name does not end in "Chart" would lose part of its real name.
    for (LabChart* chart : Charts())
        pictures.append({base + chart->objectName().chopped(5).toLower(), chart});
    const QList<ParticleView*> views = Views();
    for (qsizetype i = 0; i < views.size(); ++i)
        pictures.append(
            {base +
                 (views.size() == 2
                      ? QString::fromLatin1(montecarlo::GeneratorName(settings_[i].Source)) + "-"
                      : QString()) +
                 "particles",
             views[i]});
    for (const auto& [name, picture] : pictures) {
        if (!picture->SavePng(name + ".png") || !picture->SaveSvg(name + ".svg")) {
            error = tr("Could not write %1 in %2.").arg(QFileInfo(name).fileName(), folder);
            return written;
        }
        written << name + ".png" << name + ".svg";
    }
    const int runs = comparing_ ? 2 : 1;
    for (int i = 0; i < runs; ++i) {
        const live::GasSnapshot& s = shown_[i];
        if (s.Particles <= 0) continue;
        // The generator's name keeps the files of a comparison apart; without it the second run
        // would overwrite the first. A single run needs none.
        const QString tag =
            runs == 2 ? QString::fromLatin1(montecarlo::GeneratorName(settings_[i].Source)) + "-"
                      : QString();
        const std::pair<QString, std::string> files[] = {
            {base + tag + "result.csv", live::GasResultCsv(s)},
            {base + tag + "trace.csv", live::GasTraceCsv(s)},
            {base + tag + "rdf.csv", live::PairCorrelationCsv(s)},
            {base + tag + "pressure.csv", live::PressureTraceCsv(s)},
            {base + tag + "configuration.txt", live::ConfigurationText(s)},
        };
        for (const auto& [path, text] : files) {
            if (text.empty()) continue;  // not analysed yet
            if (!WriteText(path, text)) {
                error = tr("Could not write %1.").arg(path);
                return written;
            }
            written << path;
        }
    }
    // The sweep is saved apart from the runs, so it is written even when no run was made; an empty
    // table writes no file.
    if (const std::string eos = live::GasSweepCsv(sweepShown_); !eos.empty()) {
        if (!WriteText(base + "eos.csv", eos)) {
            error = tr("Could not write %1.").arg(base + "eos.csv");
            return written;
        }
        written << base + "eos.csv";
    }
    return written;
}

QString GasPage::ReportHtml(const QStringList& written) const {
    QString html = "<h2>" + tr("Gas") + "</h2>\n";
    // A refused run has no particles but is still reported, so that its reason appears in the
    // table.
    if (shown_[0].Particles <= 0 && shown_[0].Phase != live::RunPhase::Refused)
        return html + "<p>" + tr("No gas run was made.") + "</p>\n";
    // Escapes both the name and the value, so callers pass plain text; anything typed into an
    // input is shown as text and not read as markup.
    auto row = [](const QString& name, const QString& value) {
        return "<tr><th>" + name.toHtmlEscaped() + "</th><td>" + value.toHtmlEscaped() +
               "</td></tr>\n";
    };
    const int runs = comparing_ ? 2 : 1;
    for (int i = 0; i < runs; ++i) {
        const live::GasSettings& s = settings_[static_cast<std::size_t>(i)];
        const live::GasSnapshot& shown = shown_[static_cast<std::size_t>(i)];
        html += "<h3>" + RunName(s).toHtmlEscaped() + "</h3>\n<table>\n";
        html += row(tr("Gas"), Species(s.SpeciesIndex));
        html += row(tr("Temperature"), QString::fromStdString(s.TemperatureText).trimmed() + " K");
        html += row(tr("Box size"), QString::fromStdString(s.BoxText).trimmed() + " \u00c5");
        html +=
            row(tr("Steps"),
                tr("%1 of %2").arg(lab::Grouped(shown.Steps), lab::Grouped(shown.Configurations)));
        html += row(tr("Particles"),
                    lab::Grouped(shown.Particles) +
                        (s.Particles > 0 ? tr(" (asked for)") : tr(" (every lattice site)")));
        html += row(tr("Generator"), RunName(s));
        html += row(tr("Hard core"), s.HardCore ? tr("on") : tr("off"));
        html += row(tr("Minimum image"), s.MinimumImage ? tr("on") : tr("off"));
        html += row(tr("Trace every"), tr("%1 steps").arg(lab::Grouped(s.TraceInterval)));
        html += row(tr("Average from step"), s.AverageFrom > 0
                                                 ? lab::Grouped(s.AverageFrom)
                                                 : tr("chosen from the run's energy series"));
        // The last case covers a report saved in the middle of a run. For a refused run the
        // worker's own message takes the place of an outcome.
        QString outcome = shown.Phase == live::RunPhase::Finished  ? tr("finished")
                          : shown.Phase == live::RunPhase::Stopped ? tr("stopped by the user")
                          : shown.Phase == live::RunPhase::Refused
                              ? QString::fromStdString(shown.Message)
                              : tr("still running when saved");
        html += row(tr("Run"), outcome);
        if (shown.Analysed) html += row(tr("Result"), QString::fromStdString(shown.ResultText));
        html += "</table>\n";
    }
    // Reuses the readouts as they stand on the page, so the report and the screen agree. The text
    // is escaped before the line breaks are put in, or the break tags themselves would be escaped.
    for (const QLabel* label : {mean_, pressureLabel_})
        if (!label->text().isEmpty())
            html += "<p>" + label->text().toHtmlEscaped().replace("\n", "<br>\n") + "</p>\n";
    // The sweep's caption appears once at least one point is in, using the settings stored when
    // the sweep began.
    if (!sweepShown_.Points.empty()) html += "<p>" + SweepCaption().toHtmlEscaped() + "</p>\n";
    html += ReportPictures(written);
    return html;
}
