// The lab's Ising page: a run with its live spins, M(t), E(t) and T(t), the
// temperature changeable while it runs, and a temperature sweep of <|m|>, E,
// C and chi against T beside the exact curves of the lattice being run
// (Kaufman) and of the infinite lattice (Onsager, Yang).
#pragma once

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "lab/FieldMessages.h"
#include "lab/LabChart.h"
#include "lab/LabWorkers.h"
#include "lab/LatticeViews.h"
#include "lab/LiveControls.h"

class QTabWidget;

class IsingPage : public QWidget {
    Q_OBJECT
  public:
    explicit IsingPage(QWidget* parent = nullptr);
    ~IsingPage() override;

    // Writes every chart and the spins (PNG and SVG) and the tables into
    // folder; returns the files written, or sets error.
    QStringList SaveAll(const QString& folder, QString& error);
    QList<LabChart*> Charts() const;
    SpinView* Spins() const { return spins_; }
    // The page's part of a saved report (settings and results as HTML).
    QString ReportHtml(const QStringList& written) const;
    QStatusBar* StatusBar() const { return status_; }
    // The message under a box ("" when none).
    QString FieldMessage(const QString& field) const;
    bool Running() const { return run_.Active(); }
    bool Sweeping() const { return sweep_.Active(); }
    live::IsingSnapshot Snapshot() const { return shown_; }
    live::SweepSnapshot SweepResult() const { return sweepShown_; }
    live::IsingSettings SweepSettings() const { return sweepSettings_; }

  public slots:
    void StartRun();
    void TogglePause();
    void StopRun();
    void StartSweep();
    void StopSweep();
    void Refresh();

  signals:
    void StatusMessage(const QString& text);
    void RunEnded();
    void SweepEnded();

  private:
    bool ReadSettings(live::IsingSettings& settings, QWidget*& field, QString& error) const;
    // Reads the settings, or names what is wrong under its box.
    bool ReadOrSay(live::IsingSettings& settings);
    void UpdateButtons();
    void ShowError(const QString& text);
    void DrawExactCurves();
    QString RunCaption() const;
    QString SweepCaption() const;

    QSpinBox* size_;
    QDoubleSpinBox* temperature_;
    QComboBox* start_;
    QSpinBox* sweeps_;
    QComboBox* generator_;
    QLineEdit* seed_;
    QSpinBox* refresh_;
    QPushButton* startButton_;
    QPushButton* pauseButton_;
    QPushButton* stopButton_;
    QDoubleSpinBox* sweepFrom_;
    QDoubleSpinBox* sweepTo_;
    QSpinBox* sweepPoints_;
    QSpinBox* discard_;
    QPushButton* sweepButton_;
    QPushButton* stopSweepButton_;
    QLabel* runLabel_;
    QLabel* error_;
    QStatusBar* status_;
    FieldMessages messages_;
    SpinView* spins_;
    LabChart* magnetisationChart_;
    LabChart* energyChart_;
    LabChart* temperatureChart_;
    LabChart* fieldLoopChart_;
    QLineSeries* fieldLoopSeries_;
    QTabWidget* lastChartTabs_;
    IsingLiveControls* live_;
    QLineSeries* magnetisationSeries_;
    QLineSeries* energySeries_;
    QLineSeries* temperatureSeries_;
    std::array<LabChart*, 4> sweepCharts_;
    std::array<QScatterSeries*, 4> sweepPointSeries_;
    // Each point's reweighted curve, a line per point on each sweep chart.
    std::array<std::vector<QLineSeries*>, 4> reweightedSeries_;
    // The temperatures the sweep spans: its curves are drawn within them.
    double sweepLow_ = 0.0;
    double sweepHigh_ = 0.0;
    void DrawReweightedCurves();
    QTimer timer_;
    lab::IsingWorker run_;
    lab::SweepWorker sweep_;
    live::IsingSnapshot shown_;
    live::SweepSnapshot sweepShown_;
    live::IsingSettings settings_;
    live::IsingSettings sweepSettings_;
    bool paused_ = false;
    bool runWatched_ = false;
    bool sweepWatched_ = false;
};
