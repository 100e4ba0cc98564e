// The controls that act on a lab run while it goes: its pace (a few steps or
// sweeps a second up to full speed, and a single step), a new temperature, a
// ramp to another, and for the magnet the field and a field cycle. They only
// say what the user asked; the pages hand it to their workers.
#pragma once

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QWidget>
#include <vector>

// A slider over fixed paces, the last of them full speed, and a Step button
// when the run can be stepped.
class PaceControl : public QWidget {
    Q_OBJECT
  public:
    // rates: the slider's stops in units a second, ascending; full speed comes
    // after them. unit: "steps" or "sweeps". Object names start with prefix.
    PaceControl(const QString& prefix, const QString& unit, std::vector<double> rates,
                bool stepButton, QWidget* parent = nullptr);
    // 0 for full speed.
    double Rate() const;
    // The stop nearest to rate (full speed for 0).
    void SetRate(double rate);
    QPushButton* StepButton() const { return step_; }

  signals:
    void RateChanged(double rate);
    void StepRequested();

  private:
    void ShowRate();

    std::vector<double> rates_;
    QString unit_;
    QSlider* slider_;
    QLabel* label_;
    QPushButton* step_ = nullptr;
};

// "to <value> over <count> <unit>" and a button.
class RampControl : public QWidget {
    Q_OBJECT
  public:
    // twoRows puts the length under the target, for wide numbers in a narrow column.
    RampControl(const QString& prefix, const QString& button, const QString& countUnit,
                bool twoRows = false, QWidget* parent = nullptr);
    QDoubleSpinBox* Target() const { return target_; }
    QSpinBox* Length() const { return length_; }
    QPushButton* Button() const { return button_; }

  signals:
    void RampRequested(double to, int length);

  private:
    QDoubleSpinBox* target_;
    QSpinBox* length_;
    QPushButton* button_;
};

// The gas run's live controls: pace and step, the temperature now, a ramp,
// and whether each step is drawn with its numbers.
class GasLiveControls : public QGroupBox {
    Q_OBJECT
  public:
    explicit GasLiveControls(QWidget* parent = nullptr);
    PaceControl* Pace() const { return pace_; }
    RampControl* Ramp() const { return ramp_; }
    QDoubleSpinBox* Temperature() const { return temperature_; }
    QCheckBox* ShowSteps() const { return showSteps_; }
    // Shows the run's temperature now (a ramp moves it) without asking for it.
    void ShowTemperature(double kelvin);
    // Running or not: what can be used.
    void SetRunning(bool running);

  signals:
    void TemperatureChosen(double kelvin);

  private:
    PaceControl* pace_;
    QDoubleSpinBox* temperature_;
    RampControl* ramp_;
    QCheckBox* showSteps_;
};

// The magnet's live controls: pace, a temperature ramp, the field and a
// field cycle for the hysteresis loop.
class IsingLiveControls : public QGroupBox {
    Q_OBJECT
  public:
    explicit IsingLiveControls(QWidget* parent = nullptr);
    PaceControl* Pace() const { return pace_; }
    RampControl* Ramp() const { return ramp_; }
    QDoubleSpinBox* Field() const { return field_; }
    QDoubleSpinBox* Amplitude() const { return amplitude_; }
    QSpinBox* SweepsPerLeg() const { return sweepsPerLeg_; }
    QPushButton* CycleButton() const { return cycle_; }
    void ShowField(double field);
    void SetRunning(bool running);

  signals:
    void FieldChosen(double field);
    void CycleRequested(double amplitude, int sweepsPerLeg);

  private:
    PaceControl* pace_;
    RampControl* ramp_;
    QDoubleSpinBox* field_;
    QDoubleSpinBox* amplitude_;
    QSpinBox* sweepsPerLeg_;
    QPushButton* cycle_;
};
