// The lessons: each one's settings, and the panel that says what to look for.
#include "lab/Lessons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <optional>
#include <utility>

#include "lab/GasPage.h"
#include "lab/IsingPage.h"
#include "lab/LiveControls.h"

namespace {

// Each lesson is a struct of settings that a start function writes into a page's own controls
// before starting it. Lessons() builds the table on its first call; each entry carries an id, a
// title, the text on what to watch and a function holding its own copy of the settings. StartGas
// and StartIsing stop what the page is doing, bring its tab forward, fill in the controls and then
// start either a batch of runs or a single run. Ramps and field cycles are clicked only once the
// run is going. The panel shows a lesson's text and turns its id into a help page request.
template <typename T>
T* Control(QWidget* page, const char* name) {
    // Looks through all descendants of the page for both the type and the object name. A control
    // that is renamed or changes its class on a page has to be changed here as well; a debug build
    // stops at the assertion with the name that wasn't found.
    T* control = page->findChild<T*>(QString::fromLatin1(name));
    Q_ASSERT_X(control != nullptr, "Lessons", name);
    return control;
}

// Every input of the Gas page, and what the lesson does once it runs.
struct GasLesson {
    int Species = 0;  // He, Ar, Xe, H2, N2, O2, CH4, CCl4
    // Temperature, box, steps and particles go into line edits as typed text, which is why they
    // are strings and not numbers.
    QString Temperature;
    QString Box;
    QString Steps;
    // Picks entry 1 of the generator list when true and entry 0 when false, so the order of that
    // list matters.
    bool Independent = true;
    bool HardCore = true;
    bool MinimumImage = true;
    bool Compare = false;
    int TraceEvery = 1000;
    int AverageFrom = 0;
    int RefreshMs = 100;
    double Pace = 0.0;  // steps a second, 0 for full speed
    bool ShowSteps = false;
    // Left empty, the ramp's controls keep their present values and its button isn't clicked.
    std::optional<std::pair<double, int>> Ramp;  // to kelvin, over steps
    QString Particles;                           // empty: every lattice site
    bool Pressure = false;
    // A density sweep instead of a run: its particle counts and temperatures.
    std::optional<std::pair<QString, QString>> Sweep;
};

// Fields a lesson leaves alone are written too, with the struct's defaults, so that nothing set by
// hand or by an earlier lesson carries over. The ramp and sweep boxes are the exception: they are
// touched only when the lesson has values for them.
void StartGas(const LessonPages& pages, const GasLesson& lesson) {
    GasPage* page = &pages.Gas;
    // Both kinds of work are stopped before the first control changes, since either may still be
    // going from an earlier lesson or from the user.
    page->StopRun();
    page->StopSweep();
    pages.Tabs.setCurrentWidget(page);
    Control<QComboBox>(page, "speciesList")->setCurrentIndex(lesson.Species);
    Control<QLineEdit>(page, "temperatureBox")->setText(lesson.Temperature);
    Control<QLineEdit>(page, "boxBox")->setText(lesson.Box);
    Control<QLineEdit>(page, "stepsBox")->setText(lesson.Steps);
    Control<QComboBox>(page, "generatorList")->setCurrentIndex(lesson.Independent ? 1 : 0);
    // The seed is put back to the default each time, so a lesson doesn't depend on a seed typed in
    // earlier.
    Control<QLineEdit>(page, "seedBox")->setText(QString::number(montecarlo::kDefaultSeed));
    Control<QCheckBox>(page, "hardCoreSwitch")->setChecked(lesson.HardCore);
    Control<QCheckBox>(page, "minimumImageSwitch")->setChecked(lesson.MinimumImage);
    Control<QCheckBox>(page, "compareSwitch")->setChecked(lesson.Compare);
    Control<QLineEdit>(page, "particlesBox")->setText(lesson.Particles);
    Control<QCheckBox>(page, "observe_pressure")->setChecked(lesson.Pressure);
    Control<QSpinBox>(page, "traceIntervalBox")->setValue(lesson.TraceEvery);
    Control<QSpinBox>(page, "averageFromBox")->setValue(lesson.AverageFrom);
    Control<QSpinBox>(page, "refreshBox")->setValue(lesson.RefreshMs);
    auto* live = Control<GasLiveControls>(page, "gasLiveControls");
    live->Pace()->SetRate(lesson.Pace);
    live->ShowSteps()->setChecked(lesson.ShowSteps);
    // This only fills in the target and length. The ramp itself begins with the click at the end,
    // after the run has started.
    if (lesson.Ramp) {
        live->Ramp()->Target()->setValue(lesson.Ramp->first);
        live->Ramp()->Length()->setValue(lesson.Ramp->second);
    }
    // A sweep takes the place of the single run: the function returns here, so a ramp given along
    // with it would be filled in but never clicked.
    if (lesson.Sweep) {
        Control<QLineEdit>(page, "eosParticlesBox")->setText(lesson.Sweep->first);
        Control<QLineEdit>(page, "eosTemperaturesBox")->setText(lesson.Sweep->second);
        page->StartSweep();
        return;
    }
    page->StartRun();
    // The button is clicked only if StartRun left a run going; otherwise there is nothing to heat
    // or cool.
    if (lesson.Ramp && page->Running()) live->Ramp()->Button()->click();
}

// Every input of an Ising run, and what the lesson does once it runs.
struct IsingLesson {
    // Spins along one side, so 20 means 20 x 20 = 400 spins.
    int Size = 20;
    double Temperature = 2.0;
    int Start = 0;  // half, up, random
    int Sweeps = 2000;
    bool Independent = true;
    int Discard = 200;
    int RefreshMs = 100;
    double Pace = 0.0;  // sweeps a second, 0 for full speed
    double Field = 0.0;
    std::optional<std::pair<double, int>> Ramp;   // to T, over sweeps
    std::optional<std::pair<double, int>> Cycle;  // amplitude, sweeps a leg
    int Algorithm = 0;                            // Metropolis, Wolff, Swendsen-Wang
    // Sizes and temperatures for the finite-size-scaling box: the lesson runs
    // them instead of a single run.
    struct Sizes {
        // Side lengths as typed into the box, separated by commas, such as "8, 16, 32".
        QString Edges;
        double From = 0.0;
        double To = 0.0;
        // How many temperatures to run from From to To. With 1, the two ends can be the same, as
        // in the lesson on slowing down.
        int Points = 0;
    };
    std::optional<Sizes> Scaling;
};

// Works like StartGas: stop, show the tab, write the controls, start. The order of the writes
// matters here, because the algorithm list has to come after the generator and the field.
void StartIsing(const LessonPages& pages, const IsingLesson& lesson) {
    IsingPage* page = &pages.Ising;
    page->StopRun();
    page->StopScaling();
    pages.Tabs.setCurrentWidget(page);
    Control<QSpinBox>(page, "sizeBox")->setValue(lesson.Size);
    Control<QDoubleSpinBox>(page, "isingTemperatureBox")->setValue(lesson.Temperature);
    Control<QComboBox>(page, "startList")->setCurrentIndex(lesson.Start);
    Control<QSpinBox>(page, "sweepsBox")->setValue(lesson.Sweeps);
    Control<QComboBox>(page, "isingGeneratorList")->setCurrentIndex(lesson.Independent ? 1 : 0);
    Control<QLineEdit>(page, "isingSeedBox")->setText(QString::number(montecarlo::kDefaultSeed));
    Control<QSpinBox>(page, "discardBox")->setValue(lesson.Discard);
    Control<QSpinBox>(page, "isingRefreshBox")->setValue(lesson.RefreshMs);
    auto* live = Control<IsingLiveControls>(page, "isingLiveControls");
    live->Pace()->SetRate(lesson.Pace);
    // Written even when it is 0, so that a field left by an earlier lesson or by hand doesn't act
    // on this one.
    live->Field()->setValue(lesson.Field);
    if (lesson.Ramp) {
        live->Ramp()->Target()->setValue(lesson.Ramp->first);
        live->Ramp()->Length()->setValue(lesson.Ramp->second);
    }
    // As with the ramp, the amplitude and leg length are only filled in here; the cycle waits for
    // its button.
    if (lesson.Cycle) {
        live->Amplitude()->setValue(lesson.Cycle->first);
        live->SweepsPerLeg()->setValue(lesson.Cycle->second);
    }
    // A lesson with a cycle opens the second chart tab and the others the first, so the chart is
    // in view from the start.
    Control<QTabWidget>(page, "isingLastChartTabs")->setCurrentIndex(lesson.Cycle ? 1 : 0);
    // After the field and generator, which decide what the list may offer.
    Control<QComboBox>(page, "isingAlgorithmList")->setCurrentIndex(lesson.Algorithm);
    // By now the sweeps, discard and algorithm controls are set as well. Ramp and cycle buttons
    // are not clicked on this path, because it returns before them.
    if (lesson.Scaling) {
        Control<QLineEdit>(page, "scalingSizesBox")->setText(lesson.Scaling->Edges);
        Control<QDoubleSpinBox>(page, "scalingFromBox")->setValue(lesson.Scaling->From);
        Control<QDoubleSpinBox>(page, "scalingToBox")->setValue(lesson.Scaling->To);
        Control<QSpinBox>(page, "scalingPointsBox")->setValue(lesson.Scaling->Points);
        page->StartScaling();
        return;
    }
    page->StartRun();
    // If the run did not start, the ramp and cycle are left alone: both act on a run in progress.
    if (!page->Running()) return;
    if (lesson.Ramp) live->Ramp()->Button()->click();
    if (lesson.Cycle) live->CycleButton()->click();
}

}  // namespace

// The table is built once and lives until the program ends, so references to a lesson stay valid.
// The texts are translated at that first call, so a translator installed later doesn't change
// them.
const std::vector<Lesson>& Lessons() {
    static const std::vector<Lesson> lessons = [] {
        // Each block below fills in one settings struct and adds one lesson. The struct ends with
        // its block, so the start function has to capture it by value. The order of the blocks is
        // the order of the list.
        std::vector<Lesson> all;
        {
            GasLesson melt;
            melt.Species = 1;
            melt.Temperature = "10";
            melt.Box = "40";
            melt.Steps = "300000";
            melt.MinimumImage = false;
            melt.TraceEvery = 5000;
            melt.Pace = 20000;
            // From 10 to 150 K over 250,000 steps is 0.56 K per 1,000 steps. At 20,000 steps a
            // second the heating takes 12.5 seconds, and the remaining 50,000 steps run at the
            // final temperature for another 2.5.
            melt.Ramp = std::make_pair(150.0, 250000);
            // The id is also the name of the help page, to which the panel adds ".htm", so a
            // changed id needs a page of that name.
            all.push_back(
                {"lessonmelt", QObject::tr("Melt a crystal"),
                 QObject::tr("Argon starts as a crystal at 10 K and is heated evenly to "
                             "150 K over 250,000 steps. Watch the <b>lattice</b> hold, then "
                             "shake, then break up; on the energy chart <b>E/N</b> climbs "
                             "slowly while the crystal holds and quickly when it melts, and "
                             "the acceptance rises with the temperature."),
                 [melt](const LessonPages& pages) { StartGas(pages, melt); }});
        }
        {
            // Species stays at its default, 0, which is the helium the text speaks of.
            GasLesson random;
            random.Temperature = "100";
            random.Box = "40";
            random.Steps = "300000";
            // The text tells the student to look for particles stacked on one grid point, so the
            // hard core has to be off for this lesson.
            random.HardCore = false;
            random.MinimumImage = false;
            // Comparing is what gives the two gases side by side that the text calls left and
            // right. At 50,000 steps a second, 300,000 steps take at least 6 seconds.
            random.Compare = true;
            random.TraceEvery = 5000;
            random.Pace = 50000;
            all.push_back(
                {"lessonrandom", QObject::tr("Random numbers, good and bad"),
                 QObject::tr("The same helium run twice: with the program's own "
                             "generator (left) and with independent random numbers "
                             "(right). Watch the left gas gather into an <b>upright "
                             "band</b> with particles stacked on one another (red), while "
                             "the right one stays a uniform fluid; compare the energy "
                             "curves and the fractions rejected."),
                 [random](const LessonPages& pages) { StartGas(pages, random); }});
        }
        {
            GasLesson condense;
            condense.Species = 1;
            condense.Temperature = "150";
            condense.Box = "60";
            condense.Steps = "200000";
            condense.TraceEvery = 2000;
            condense.Pace = 10000;
            // Cooling by 120 K over 150,000 steps is 0.8 K per 1,000 steps. At 10,000 steps a
            // second that takes 15 seconds and leaves 50,000 steps, or 5 seconds, at 30 K for the
            // droplets to merge.
            condense.Ramp = std::make_pair(30.0, 150000);
            all.push_back({"lessoncondense", QObject::tr("Condense a gas"),
                           QObject::tr("Argon gas at 150 K is cooled slowly to 30 K over 150,000 "
                                       "steps. Watch the particles meet in small <b>droplets</b> "
                                       "that grow and merge; <b>E/N</b> falls as they form, and "
                                       "fewer and fewer moves are accepted in the cold."),
                           [condense](const LessonPages& pages) { StartGas(pages, condense); }});
        }
        {
            // Argon at 124 K (kT = epsilon) is well above the model's critical
            // temperature and well below its Boyle temperature: a fluid whose
            // attraction lowers Z clearly, with no condensation to cloud it.
            GasLesson eos;
            eos.Species = 1;
            eos.Temperature = "124";
            eos.Box = "40";
            eos.Steps = "300000";
            eos.TraceEvery = 5000;
            // Fills the single-run box only. The sweep below has its own list of particle counts.
            eos.Particles = "40";
            // Z is worked out from the pressure, so the lesson switches that measurement on.
            eos.Pressure = true;
            // Six particle counts at one temperature make six runs, from thin to dense. Because a
            // sweep is set, StartGas calls StartSweep and not StartRun.
            eos.Sweep = std::make_pair(QString("5,10,20,30,40,50"), QString("124"));
            all.push_back(
                {"lessoneos", QObject::tr("The equation of state"),
                 QObject::tr("Argon at 124 K, one run for each number of particles in a 40 "
                             "\u00c5 box, each measuring its pressure. On the <b>Z\u2013\u03c1 "
                             "chart</b> the dilute runs sit near the ideal gas's Z = 1 and "
                             "follow the dashed <b>virial line</b> 1 + B2\u03c1 of the "
                             "model's exact B2, which is negative here: the attraction lowers "
                             "the pressure. Denser runs leave the line. Then type 60,124,300 in "
                             "Temperatures and run the sweep again: at 300 K B2 > 0 and Z "
                             "rises above 1; at 60 K the gas condenses and Z falls to zero."),
                 [eos](const LessonPages& pages) { StartGas(pages, eos); }});
        }
        {
            IsingLesson quench;
            quench.Size = 100;
            quench.Temperature = 1.5;
            // Entry 2 is the random start, standing in for infinite temperature; the low
            // temperature then acts on it from the first sweep.
            quench.Start = 2;
            quench.Sweeps = 2000;
            quench.Discard = 1000;
            // Ten sweeps a second with a refresh every 100 ms is about one sweep per repaint, slow
            // enough to follow the domains. The 2,000 sweeps last 200 seconds.
            quench.Pace = 10;
            all.push_back(
                {"lessonquench", QObject::tr("Quench a magnet below Tc"),
                 QObject::tr("A random lattice, as if infinitely hot, is dropped to T = "
                             "1.5, well below T<sub>c</sub> = 2.27. Watch <b>domains</b> "
                             "of up and down spins form at once and then <b>coarsen</b>: "
                             "small ones vanish, walls straighten, until one domain wins "
                             "or two stripes remain. |<i>m</i>| grows in steps as domains "
                             "disappear."),
                 [quench](const LessonPages& pages) { StartIsing(pages, quench); }});
        }
        {
            IsingLesson critical;
            critical.Size = 32;
            critical.Temperature = 2.27;
            critical.Start = 1;
            critical.Sweeps = 3000;
            critical.Discard = 300;
            // 3,000 sweeps at 100 a second last 30 seconds, which leaves time to change the
            // temperature to 3 during the run as the text suggests.
            critical.Pace = 100;
            all.push_back(
                {"lessoncritical", QObject::tr("Critical slowing down"),
                 QObject::tr("A 32 x 32 magnet at T = 2.27, right at T<sub>c</sub>. Watch "
                             "<b>M(t)</b> wander in long, slow swings and the spins form "
                             "clusters of every size. Then set the temperature to 3 while "
                             "it runs: <i>m</i> flickers about 0 and forgets its past "
                             "within a few sweeps. Near T<sub>c</sub> the magnet needs far "
                             "more sweeps to give independent samples."),
                 [critical](const LessonPages& pages) { StartIsing(pages, critical); }});
        }
        {
            IsingLesson hysteresis;
            hysteresis.Size = 20;
            hysteresis.Temperature = 1.5;
            // Starts with all spins up at a temperature below Tc, so there is one direction for
            // the magnet to hold on to when the field turns against it.
            hysteresis.Start = 1;
            hysteresis.Sweeps = 800;
            hysteresis.Discard = 100;
            hysteresis.Pace = 50;
            // The field goes to 1.5 either way with 300 sweeps a leg, 6 seconds each at 50 sweeps
            // a second. Setting the cycle also makes StartIsing open the second chart tab and
            // click the cycle button.
            hysteresis.Cycle = std::make_pair(1.5, 300);
            all.push_back(
                {"lessonhysteresis", QObject::tr("Hysteresis"),
                 QObject::tr("Below T<sub>c</sub> (T = 1.5) the field <i>h</i> is taken up "
                             "to +1.5, down to \u22121.5 and up again. Watch the <b>M(h)</b> "
                             "chart: the magnet keeps its direction against the field until "
                             "a reversed domain appears and sweeps the lattice, so the way "
                             "down and the way up differ: an <b>open loop</b>. Start it "
                             "again at T = 3.5 and the loop closes."),
                 [hysteresis](const LessonPages& pages) { StartIsing(pages, hysteresis); }});
        }
        {
            // Wolff keeps tau_int near a sweep at Tc, so the three sizes
            // give crossings with error bars within a minute of a lesson. The
            // runs are those of the lesson's help page.
            IsingLesson tc;
            // Size and temperature fill the single-run controls; the sizes and temperatures that
            // are run come from Scaling.
            tc.Size = 32;
            tc.Temperature = 2.27;
            tc.Start = 0;
            tc.Sweeps = 4000;
            // One sweep in five is discarded, 800 of 4,000. The next lesson keeps the same share
            // with 6,000 of 30,000.
            tc.Discard = 800;
            tc.Algorithm = 1;
            // Three sizes at four temperatures make 12 runs. The range from 2.22 to 2.31 has Tc =
            // 2.269 inside it, so the curves can cross within the chart.
            tc.Scaling = IsingLesson::Sizes{"8, 16, 32", 2.22, 2.31, 4};
            all.push_back(
                {"lessontc", QObject::tr("Find Tc from small lattices"),
                 QObject::tr("Lattices of 8, 16 and 32 spins a side run at four temperatures "
                             "near T<sub>c</sub> with Wolff's cluster update. Watch the "
                             "<b>Binder cumulant U4(T)</b>: each size's curve falls from 2/3 to "
                             "0, the larger ones more steeply, and all of them <b>cross</b> "
                             "close to one temperature, T<sub>c</sub> = 2.269, though no lattice "
                             "is large. The <b>peak of χ</b> grows as L<sup>7/4</sup>: "
                             "compare the fitted slope with the exact line."),
                 [tc](const LessonPages& pages) { StartIsing(pages, tc); }});
        }
        {
            // Metropolis first, so that the chart shows the slow update; the
            // student runs Wolff beside it. The Metropolis runs are those of
            // the lesson's help page.
            IsingLesson slowing;
            slowing.Size = 32;
            slowing.Temperature = 2.269;
            slowing.Start = 0;
            // Far more sweeps than the Wolff lesson's 4,000, because Metropolis samples stay alike
            // for longer. With z about 2, going from 8 to 32 spins a side makes the memory about 4
            // x 4 = 16 times as long.
            slowing.Sweeps = 30000;
            slowing.Discard = 6000;
            slowing.Algorithm = 0;
            // Both ends are the same temperature with a single point, so there is one run for each
            // size and only L varies along the chart.
            slowing.Scaling = IsingLesson::Sizes{"8, 16, 32", 2.269, 2.269, 1};
            all.push_back(
                {"lessonslowing", QObject::tr("Critical slowing down against L"),
                 QObject::tr("Metropolis runs 8, 16 and 32 spins a side at T<sub>c</sub>. The "
                             "<b>τ_int against L</b> chart shows how many sweeps |m| "
                             "remembers: it grows steeply with L, as L<sup>z</sup> "
                             "(the fitted <b>z</b>; about 2 for single-spin updates). Then choose "
                             "<b>Wolff</b> under Algorithm and press "
                             "<b>Run Sizes</b> again: its points lie far lower and hardly "
                             "rise with L."),
                 [slowing](const LessonPages& pages) { StartIsing(pages, slowing); }});
        }
        return all;
    }();
    return lessons;
}

LessonPanel::LessonPanel(QWidget* parent) : QDockWidget(parent) {
    setObjectName("lessonPanel");
    // Floating is left out of the features, so the panel can be closed or moved between dock areas
    // but not pulled out into a window of its own.
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    // Made without a parent: setWidget below hands it to the dock, and the layout makes the label
    // and button its children, so they are all deleted with the panel.
    auto* inside = new QWidget;
    text_ = new QLabel;
    text_->setObjectName("lessonText");
    text_->setWordWrap(true);
    // The lessons' texts hold tags such as bold and subscript, so the format is fixed and not left
    // to Qt's guess.
    text_->setTextFormat(Qt::RichText);
    help_ = new QPushButton(tr("More in the help"));
    help_->setObjectName("lessonHelpButton");
    auto* row = new QHBoxLayout(inside);
    // The stretch of 1 gives the text all the spare width, while the button keeps its own size at
    // the top.
    row->addWidget(text_, 1);
    row->addWidget(help_, 0, Qt::AlignTop);
    setWidget(inside);
    // id_ is read at the moment of the click, so one connection serves every lesson and opens the
    // page of the one shown last.
    connect(help_, &QPushButton::clicked, this, [this] { emit HelpRequested(id_ + ".htm"); });
}

// Replaces id, title and text together so that the help button matches what is on screen. It
// doesn't start the lesson.
void LessonPanel::Show(const Lesson& lesson) {
    id_ = lesson.Id;
    setWindowTitle(tr("What to look for: %1").arg(lesson.Title));
    text_->setText(lesson.LookFor);
    // A few lines of text: the charts keep the rest of the height.
    widget()->setMaximumHeight(fontMetrics().lineSpacing() * 5 + 24);
    // The user may have closed the panel since the last lesson; this brings it back.
    show();
}

// Returns the text as it was set, tags included.
QString LessonPanel::Text() const {
    return text_->text();
}
