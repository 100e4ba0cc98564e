// The lab's Ising page: a run with its live spins, M(t), E(t) and T(t), the
// temperature changeable while it runs, and a temperature sweep of <|m|>, E,
// C and chi against T beside the exact curves of the lattice being run
// (Kaufman) and of the infinite lattice (Onsager, Yang); and a run of several
// sizes over a few temperatures near Tc, with what finite-size scaling reads
// from it: the Binder cumulants' crossings, the susceptibility's peak against
// L and tau_int against L.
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
#include <map>

#include "ising/ScalingSummary.h"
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
    bool Scaling() const { return scaling_.Active(); }
    live::SweepSnapshot ScalingResult() const { return scalingShown_; }
    live::IsingSettings ScalingSettings() const { return scalingSettings_; }
    const ising::ScalingSummary& ScalingAnalysis() const { return scalingSummary_; }
    // The algorithms the Algorithm list offers now: a cluster update needs the
    // independent generator and no field. The reason when it cannot, in words.
    QString ClusterUpdatesUnavailable() const;

  public slots:
    void StartRun();
    void TogglePause();
    void StopRun();
    void StartSweep();
    void StopSweep();
    // Runs every size of the finite-size-scaling box at every temperature.
    void StartScaling();
    void StopScaling();
    void Refresh();

  signals:
    void StatusMessage(const QString& text);
    void RunEnded();
    void SweepEnded();
    void ScalingEnded();

  private:
    bool ReadSettings(live::IsingSettings& settings, QWidget*& field, QString& error) const;
    // Reads the settings, or names what is wrong under its box.
    bool ReadOrSay(live::IsingSettings& settings);
    void UpdateButtons();
    void ShowError(const QString& text);
    void DrawExactCurves();
    QString RunCaption() const;
    QString SweepCaption() const;
    QString ScalingCaption() const;
    // A sweep of a cluster update writes the moments' columns too, as
    // tamrix-ising --algorithm does.
    bool SweepMoments() const { return sweepSettings_.Update != ising::Algorithm::Metropolis; }
    void UpdateAlgorithmChoice();
    // U4 of the run so far beside its other readouts.
    void ShowCumulant(bool final);
    // The sizes' inputs (returned, for the controls column) and their tab.
    QWidget* BuildScalingPanel();
    void DrawScaling();
    QString PeakLines() const;
    void DrawSlowing();
    std::string PeakCsv() const;
    std::string SlowingCsv() const;

    QSpinBox* size_;
    QDoubleSpinBox* temperature_;
    QComboBox* start_;
    QSpinBox* sweeps_;
    QComboBox* generator_;
    QComboBox* algorithm_;
    QLabel* algorithmNote_;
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
    QLabel* cumulantLabel_;
    // How long the last U4 of a run in progress took: the next one waits ten times as long.
    qint64 cumulantCostMs_ = 0;
    qint64 cumulantDueMs_ = 0;
    QLineEdit* scalingSizes_;
    QDoubleSpinBox* scalingFrom_;
    QDoubleSpinBox* scalingTo_;
    QSpinBox* scalingPoints_;
    QPushButton* scalingButton_;
    QPushButton* stopScalingButton_;
    QTabWidget* sweepTabs_;
    QWidget* scalingTab_;
    LabChart* cumulantChart_;
    LabChart* peakChart_;
    LabChart* tauChart_;
    QLabel* scalingResult_;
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
    lab::SweepWorker scaling_;
    live::SweepSnapshot scalingShown_;
    live::IsingSettings scalingSettings_;
    ising::ScalingSummary scalingSummary_;
    // The sizes' tau_int near Tc of the last run of each algorithm: the
    // critical-slowing-down chart compares them.
    std::map<ising::Algorithm, ising::ScalingSummary> slowing_;
    bool scalingWatched_ = false;
    live::IsingSnapshot shown_;
    live::SweepSnapshot sweepShown_;
    live::IsingSettings settings_;
    live::IsingSettings sweepSettings_;
    bool paused_ = false;
    bool runWatched_ = false;
    bool sweepWatched_ = false;
};
