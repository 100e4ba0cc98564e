// The lab's Gas page: the run's inputs, Start/Pause/Stop, the live particle
// picture and charts, the analysis at the end, and the generators side by side.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lab/FieldMessages.h"
#include "lab/LabChart.h"
#include "lab/LabWorkers.h"
#include "lab/LatticeViews.h"
#include "lab/LiveControls.h"
#include "lab/MetropolisView.h"

class GasPage : public QWidget {
    Q_OBJECT
  public:
    explicit GasPage(QWidget* parent = nullptr);
    ~GasPage() override;

    // Writes every chart and particle picture (PNG and SVG), trace, result
    // table and the particle configuration into folder; returns the files
    // written, or sets error.
    QStringList SaveAll(const QString& folder, QString& error);
    QList<LabChart*> Charts() const;
    // The particle pictures in use (one, or two when comparing).
    QList<ParticleView*> Views() const;
    // The page's part of a saved report: the run's settings and results as
    // HTML, with the pictures SaveAll wrote.
    QString ReportHtml(const QStringList& written) const;
    QStatusBar* StatusBar() const { return status_; }
    // The message under a box ("" when none).
    QString FieldMessage(const QString& field) const;
    bool Running() const;
    // After Stop, while what the run measured is being analysed.
    bool Analysing() const;
    // The last snapshot of run 0 (or 1, the independent run when comparing).
    live::GasSnapshot Snapshot(int run = 0) const { return shown_[static_cast<std::size_t>(run)]; }
    live::GasSettings SettingsOf(int run = 0) const {
        return settings_[static_cast<std::size_t>(run)];
    }
    // Seconds the last Stop took, from the request to the run's end.
    double LastStopSeconds() const { return lastStopSeconds_; }
    // The density sweep: running (until the page has shown its end), and its
    // points as last drawn.
    bool Sweeping() const { return sweepWatched_ || sweep_.Active(); }
    const live::GasSweepSnapshot& SweepShown() const { return sweepShown_; }
    // The isotherms a density sweep draws at most (one colour each).
    static constexpr int kIsotherms = 6;

  public slots:
    void StartRun();
    void TogglePause();
    void StopRun();
    void Analyse();
    void Refresh();
    // Pauses a running run (and its twin when comparing) and makes one step.
    void StepOnce();
    // Every particle count of the sweep's list at every temperature of its
    // list, with the pressure, drawn as Z against the density.
    void StartSweep();
    void StopSweep();

  signals:
    void StatusMessage(const QString& text);
    void RunEnded();
    void SweepEnded();

  private:
    bool ReadSettings(live::GasSettings& settings, QWidget*& field, QString& error) const;
    void UpdateButtons();
    void ShowError(const QString& text);
    // A refusal from the engine, under the box it names.
    void ShowRefusal(const QString& text);
    QString RunCaption(int run) const;
    void UpdateCaptions();
    void UpdateMean();
    // The live pressure readout, and the words for one run's.
    void UpdatePressure();
    QString PressureText(int run) const;
    void RefreshSweep();
    void DrawIsotherms();
    QString SweepCaption() const;
    bool Comparing() const { return comparing_; }

    QComboBox* species_;
    QLineEdit* temperature_;
    QLineEdit* box_;
    QLineEdit* steps_;
    QComboBox* generator_;
    QLineEdit* seed_;
    QCheckBox* hardCore_;
    QCheckBox* minimumImage_;
    QCheckBox* compare_;
    QLineEdit* particleCount_;
    // The pressure's rows, asked for together (tamrix-gas --pressure).
    QCheckBox* pressure_;
    // One per sampled observable of the engine's table, in its order.
    std::vector<std::pair<std::string, QCheckBox*>> sampled_;
    QSpinBox* traceInterval_;
    QSpinBox* averageFrom_;
    QSpinBox* refresh_;
    QPushButton* start_;
    QPushButton* pause_;
    QPushButton* stop_;
    QPushButton* analyse_;
    QLabel* particles_;
    QLabel* step_;
    QLabel* coincident_;
    QLabel* mean_;
    QLabel* pressureLabel_;
    QLabel* result_;
    QLabel* error_;
    QStatusBar* status_;
    FieldMessages messages_;
    std::array<ParticleView*, 2> views_;
    GasLiveControls* live_;
    MetropolisView* stepView_;
    LabChart* energyChart_;
    LabChart* acceptanceChart_;
    LabChart* rdfChart_;
    LabChart* pressureChart_;
    LabChart* eosChart_;
    std::array<QLineSeries*, 2> energySeries_;
    std::array<QLineSeries*, 2> acceptanceSeries_;
    std::array<QLineSeries*, 2> rdfSeries_;
    QLineSeries* idealRdf_;
    std::array<QLineSeries*, 2> pressureSeries_;
    QLineSeries* idealPressure_;
    // The density sweep's inputs, and its chart: Z = 1, then per isotherm
    // its points and the exact line 1 + B2 rho.
    QLineEdit* sweepParticles_;
    QLineEdit* sweepTemperatures_;
    QPushButton* sweepButton_;
    QPushButton* stopSweepButton_;
    QLineSeries* idealZ_;
    std::array<QScatterSeries*, kIsotherms> isothermPoints_;
    std::array<QLineSeries*, kIsotherms> virialLines_;
    QTimer sweepTimer_;
    lab::GasSweepWorker sweep_;
    live::GasSweepSnapshot sweepShown_;
    live::GasSettings sweepSettings_;
    QStringList sweepTemperatureTexts_;
    std::vector<std::int32_t> sweepCounts_;
    bool sweepWatched_ = false;
    QTimer timer_;
    std::array<std::unique_ptr<lab::GasWorker>, 2> workers_;
    std::array<live::GasSettings, 2> settings_;
    std::array<live::GasSnapshot, 2> shown_;
    bool comparing_ = false;
    bool paused_ = false;
    // From Start until the page has shown the run's last state.
    bool watching_ = false;
    double lastStopSeconds_ = 0.0;
};
