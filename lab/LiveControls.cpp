// The live controls of the lab's runs.
#include "lab/LiveControls.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Gives the user widgets for steering a simulation while it goes, and turns edits and clicks into
// signals without acting on the run itself. Slider stops stand for rates, with 0 meaning full
// speed. Ramp and cycle settings are only read when their button is clicked, while a live
// temperature or field is announced as soon as its box commits a value. Values coming back from
// the run are written with signals blocked, so showing them never looks like a new request. Both
// group boxes start in their idle state and follow SetRunning from then on.
QString RateText(double rate) {
    if (rate >= 1000.0) return QString::number(rate / 1000.0, 'g', 3) + QStringLiteral("k");
    return QString::number(rate, 'g', 3);
}

}  // namespace

PaceControl::PaceControl(const QString& prefix, const QString& unit, std::vector<double> rates,
                         bool stepButton, QWidget* parent)
    : QWidget(parent), rates_(std::move(rates)), unit_(unit) {
    slider_ = new QSlider(Qt::Horizontal);
    slider_->setObjectName(prefix + "PaceSlider");
    // The range runs one past the last index: 16 rates give stops 0 to 16, and stop 16 is full
    // speed.
    slider_->setRange(0, static_cast<int>(rates_.size()));
    // A QSlider's page step is 10 by default, which would jump over most of the stops on a click
    // beside the handle.
    slider_->setPageStep(1);
    // Set before valueChanged is connected, so starting at full speed emits no RateChanged.
    slider_->setValue(slider_->maximum());
    slider_->setToolTip(tr("How fast the run goes: slow enough to follow, or full speed"));
    label_ = new QLabel;
    label_->setObjectName(prefix + "PaceLabel");
    label_->setMinimumWidth(label_->fontMetrics().horizontalAdvance("full speed  "));
    // The slider gets a row of its own: its stops must be easy to hit.
    auto* rows = new QGridLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(new QLabel(tr("Speed")), 0, 0);
    rows->addWidget(slider_, 0, 1, 1, 2);
    rows->addWidget(label_, 1, 1);
    rows->setColumnStretch(1, 1);
    if (stepButton) {
        step_ = new QPushButton(tr("Step"));
        step_->setObjectName(prefix + "StepButton");
        step_->setToolTip(tr("Pause and make one Metropolis step, shown with its numbers"));
        rows->addWidget(step_, 1, 2);
        connect(step_, &QPushButton::clicked, this, &PaceControl::StepRequested);
    }
    connect(slider_, &QSlider::valueChanged, this, [this] {
        ShowRate();
        emit RateChanged(Rate());
    });
    // The initial setValue came before the connection, so the label has to be filled once by hand.
    ShowRate();
}

// The slider position is the index into rates_. The extra stop past the end has no entry and
// yields 0, the value that stands for full speed.
double PaceControl::Rate() const {
    const auto stop = static_cast<std::size_t>(slider_->value());
    return stop < rates_.size() ? rates_[stop] : 0.0;
}

// Picks the stop nearest by ratio, not by difference, because the stops are spaced roughly evenly
// on a log scale. With stops 2 and 5, a rate of 3.3 gives distances of about 0.50 and 0.42 and
// lands on 5, although 2 is closer by subtraction. The logarithm needs every stop to be above
// zero. A tie keeps the lower stop.
void PaceControl::SetRate(double rate) {
    // Full speed is the starting choice and stays for a rate of zero or below, or when there are
    // no stops.
    int stop = static_cast<int>(rates_.size());
    if (rate > 0.0) {
        double nearest = INFINITY;
        for (std::size_t i = 0; i < rates_.size(); ++i) {
            const double distance = std::abs(std::log(rates_[i] / rate));
            if (distance < nearest) {
                nearest = distance;
                stop = static_cast<int>(i);
            }
        }
    }
    // QSlider signals only a real change of position, so RateChanged follows only if the stop
    // moves, and it carries the stop's own rate rather than the one asked for.
    slider_->setValue(stop);
}

void PaceControl::ShowRate() {
    const double rate = Rate();
    label_->setText(rate > 0.0 ? tr("%1 %2/s").arg(RateText(rate), unit_) : tr("full speed"));
}

// Builds the boxes without ranges or values: the owner must set these through Target() and
// Length().
RampControl::RampControl(const QString& prefix, const QString& button, const QString& countUnit,
                         bool twoRows, QWidget* parent)
    : QWidget(parent) {
    target_ = new QDoubleSpinBox;
    target_->setObjectName(prefix + "RampTarget");
    length_ = new QSpinBox;
    length_->setObjectName(prefix + "RampLength");
    length_->setSuffix(" " + countUnit);
    button_ = new QPushButton(button);
    button_->setObjectName(prefix + "RampButton");
    // "to" and "over" inside the boxes: the row must fit the narrow column.
    target_->setPrefix(tr("to "));
    length_->setPrefix(tr("over "));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(target_, 0, 0);
    // With twoRows the length goes under the target and the button beside the target; otherwise
    // all three share row 0 in columns 0, 1 and 2.
    grid->addWidget(length_, twoRows ? 1 : 0, twoRows ? 0 : 1);
    grid->addWidget(button_, 0, twoRows ? 1 : 2);
    grid->setColumnStretch(0, 2);
    // Column 1 holds the button in the two-row layout and needs no stretch; in one row it holds
    // the length box, which gets 3 parts to the target's 2.
    grid->setColumnStretch(1, twoRows ? 0 : 3);
    connect(button_, &QPushButton::clicked, this,
            [this] { emit RampRequested(target_->value(), length_->value()); });
}

GasLiveControls::GasLiveControls(QWidget* parent) : QGroupBox(tr("While it runs"), parent) {
    setObjectName("gasLiveControls");
    pace_ = new PaceControl(
        "gas", tr("steps"),
        {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000}, true);
    temperature_ = new QDoubleSpinBox;
    temperature_->setObjectName("gasLiveTemperature");
    temperature_->setRange(0.1, 100000.0);
    temperature_->setDecimals(1);
    temperature_->setSuffix(" K");
    // Without this, typing 300 would announce 3, then 30, then 300, and each would be sent on as a
    // chosen temperature.
    temperature_->setKeyboardTracking(false);
    temperature_->setToolTip(tr("Heat or cool the gas from the next steps on"));
    ramp_ = new RampControl("gas", tr("Ramp"), tr("steps"), true);
    ramp_->Target()->setRange(0.1, 100000.0);
    ramp_->Target()->setDecimals(1);
    ramp_->Target()->setSuffix(" K");
    ramp_->Target()->setValue(30.0);
    // The range must come before the value: a QSpinBox stops at 99 by default and would cut 100000
    // down to that.
    ramp_->Length()->setRange(1, 500000);
    ramp_->Length()->setSingleStep(10000);
    ramp_->Length()->setValue(100000);
    ramp_->Button()->setToolTip(
        tr("Change the temperature evenly from its present value to this one over these steps"));
    showSteps_ = new QCheckBox(tr("Show each Metropolis step"));
    showSteps_->setObjectName("gasShowSteps");
    showSteps_->setToolTip(
        tr("At a slow pace or a step at a time: the step as a picture and numbers"));
    auto* form = new QFormLayout(this);
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    form->addRow(pace_);
    form->addRow(tr("Temperature now"), temperature_);
    form->addRow(new QLabel(tr("Cool or heat")));
    form->addRow(ramp_);
    form->addRow(showSteps_);
    connect(temperature_, &QDoubleSpinBox::valueChanged, this,
            [this](double kelvin) { emit TemperatureChosen(kelvin); });
    SetRunning(false);
}

// The blocker keeps a temperature reported by the run from coming back as TemperatureChosen. The
// box also rounds to one decimal and clamps to its range, so it may differ slightly from the run's
// own value.
void GasLiveControls::ShowTemperature(double kelvin) {
    if (temperature_->hasFocus()) return;  // the user is typing a new one
    const QSignalBlocker quiet(temperature_);
    temperature_->setValue(kelvin);
}

// Only what acts on a run at once is switched. The pace slider, the ramp's boxes and the step
// display stay usable, so they can be set up beforehand. The step button is null in a PaceControl
// built without one.
void GasLiveControls::SetRunning(bool running) {
    temperature_->setEnabled(running);
    ramp_->Button()->setEnabled(running);
    if (pace_->StepButton()) pace_->StepButton()->setEnabled(running);
}

IsingLiveControls::IsingLiveControls(QWidget* parent) : QGroupBox(tr("While it runs"), parent) {
    setObjectName("isingLiveControls");
    // The slowest stop, 0.1, means one sweep in ten seconds. No step button is made here, so
    // StepButton() returns null.
    pace_ = new PaceControl("ising", tr("sweeps"),
                            {0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000}, false);
    ramp_ = new RampControl("isingTemperature", tr("Ramp T"), tr("sweeps"));
    ramp_->Target()->setRange(0.1, 100.0);
    ramp_->Target()->setDecimals(3);
    ramp_->Target()->setSingleStep(0.1);
    ramp_->Target()->setValue(1.5);
    ramp_->Length()->setRange(1, 1000000);
    ramp_->Length()->setValue(500);
    ramp_->Button()->setToolTip(
        tr("Change the temperature evenly from its present value to this one over these sweeps"));
    field_ = new QDoubleSpinBox;
    field_->setObjectName("isingField");
    field_->setRange(-100.0, 100.0);
    field_->setDecimals(3);
    field_->setSingleStep(0.05);
    // As with the gas temperature, only a committed number is announced, not each keystroke.
    field_->setKeyboardTracking(false);
    field_->setToolTip(
        tr("The external field h (in units of J): positive favours up spins. "
           "It acts from the next sweep on."));
    amplitude_ = new QDoubleSpinBox;
    amplitude_->setObjectName("isingCycleAmplitude");
    // The lower limit keeps the amplitude above zero, so a cycle always has two distinct ends.
    amplitude_->setRange(0.01, 100.0);
    amplitude_->setDecimals(2);
    amplitude_->setSingleStep(0.1);
    amplitude_->setValue(1.5);
    amplitude_->setPrefix(QStringLiteral("\u00b1"));
    sweepsPerLeg_ = new QSpinBox;
    sweepsPerLeg_->setObjectName("isingCycleSweeps");
    sweepsPerLeg_->setRange(2, 1000000);
    sweepsPerLeg_->setValue(300);
    sweepsPerLeg_->setSuffix(tr(" sweeps a leg"));
    cycle_ = new QPushButton(tr("Cycle h"));
    cycle_->setObjectName("isingCycleButton");
    cycle_->setToolTip(
        tr("Take h up to +amplitude, down to -amplitude and up again: "
           "M(h) draws the hysteresis loop"));
    auto* cycleRow = new QHBoxLayout;
    cycleRow->addWidget(amplitude_, 1);
    cycleRow->addWidget(sweepsPerLeg_, 2);
    cycleRow->addWidget(cycle_);
    auto* form = new QFormLayout(this);
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    form->addRow(pace_);
    form->addRow(new QLabel(tr("Cool or heat")));
    form->addRow(ramp_);
    form->addRow(tr("Field h"), field_);
    form->addRow(tr("Field cycle"), cycleRow);
    connect(field_, &QDoubleSpinBox::valueChanged, this, [this](double h) { emit FieldChosen(h); });
    connect(cycle_, &QPushButton::clicked, this,
            [this] { emit CycleRequested(amplitude_->value(), sweepsPerLeg_->value()); });
    SetRunning(false);
}

// Leaves the box alone while it has the focus, so a number being typed is not overwritten, and
// blocks signals so that a field moved by the run does not come back as FieldChosen.
void IsingLiveControls::ShowField(double field) {
    if (field_->hasFocus()) return;
    const QSignalBlocker quiet(field_);
    field_->setValue(field);
}

// The field box is left enabled, unlike the gas temperature, so FieldChosen can also be emitted
// when nothing runs.
void IsingLiveControls::SetRunning(bool running) {
    ramp_->Button()->setEnabled(running);
    cycle_->setEnabled(running);
}
