// One Metropolis step of the gas as a picture and its numbers: the chosen
// particle, its trial move as an arrow, each neighbour coloured by what it adds
// to the energy change, then dE, p = min(1, e^(-dE/T)), the drawn u on a 0-1
// bar, the verdict, and the acceptance counters. Everything shown is what the
// engine's step used (gas::StepReport); the view only draws it.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "gas/Simulation.h"

namespace live {
struct GasSnapshot;
}

class MetropolisView : public QWidget {
    Q_OBJECT
  public:
    explicit MetropolisView(const QString& objectName, QWidget* parent = nullptr);

    // The snapshot's last step, drawn over its particles; a snapshot without a
    // step leaves a note saying how to get one.
    void SetSnapshot(const live::GasSnapshot& snapshot);
    bool HasStep() const { return has_; }
    const gas::StepReport& Step() const { return step_; }
    std::int32_t StepNumber() const { return stepNumber_; }
    // The numbers as the view writes them, for people and tests.
    QString Explanation() const { return explanation_; }
    QString Verdict() const { return verdict_; }

    QSize sizeHint() const override { return {620, 360}; }
    QSize minimumSizeHint() const override { return {420, 300}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void Describe();
    void PaintPicture(class QPainter& painter, const QRectF& area) const;
    void PaintBar(class QPainter& painter, const QRectF& area) const;

    bool has_ = false;
    gas::StepReport step_;
    std::vector<gas::PairChange> changes_;
    std::vector<std::int32_t> x_, y_;  // particles 1..N at 0..N-1, after the step
    std::int32_t boxLength_ = 0;
    float radius_ = 0.0f;
    std::int32_t stepNumber_ = 0;
    std::int32_t stepsDone_ = 0;
    std::int32_t rejected_ = 0;
    std::int32_t rejectedBefore_ = 0;
    double temperature_ = 0.0;
    QString explanation_;
    QString verdict_;
};
