// The lab's pictures: the gas particles in their box, and the Ising spins,
// each with a key to its colours. Setters store what to draw and ask for a
// repaint; painting draws it, on screen or into a saved picture.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "lab/LabChart.h"

class ParticleView : public QWidget, public Picture {
    Q_OBJECT
  public:
    explicit ParticleView(const QString& objectName, QWidget* parent = nullptr);
    // Positions in grid units (0..boxLength), radius in grid units.
    void SetParticles(std::vector<std::int32_t> x, std::vector<std::int32_t> y,
                      std::int32_t boxLength, float radius);
    // The line above the box (which run), and the one under a saved picture.
    void SetCaption(const QString& caption);
    void SetExportCaption(const QString& caption) { exportCaption_ = caption; }
    std::size_t ParticleCount() const { return x_.size(); }
    QSize sizeHint() const override { return {320, 320}; }

    void PaintExport(QPainter& painter, const QRectF& area) const override;
    QString PictureTitle() const override { return tr("Particles"); }

  signals:
    void SaveRequested(QWidget* picture, const QString& kind);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void Draw(QPainter& painter, const QRectF& area, bool stamped) const;

    std::vector<std::int32_t> x_, y_;
    // Particles alone on their point, and the points holding more than one
    // with their counts: worked out once per configuration, not per paint.
    std::vector<std::size_t> single_;
    std::vector<std::pair<std::pair<std::int32_t, std::int32_t>, int>> shared_;
    std::int32_t boxLength_ = 0;
    float radius_ = 0;
    QString caption_;
    QString exportCaption_;
    // One outline drawn once per size and stamped at every centre.
    mutable QPixmap stamp_;
    mutable double stampRadius_ = -1;
};

class SpinView : public QWidget, public Picture {
    Q_OBJECT
  public:
    explicit SpinView(const QString& objectName, QWidget* parent = nullptr);
    // Row-major from the bottom row, +1 or -1.
    void SetSpins(std::vector<std::int8_t> spins, int size);
    // Sites marked non-zero are drawn in the colours of spins just turned
    // (a cluster update's clusters at a slow pace), until the next SetSpins.
    void SetTurned(std::vector<std::int8_t> turned);
    std::size_t TurnedCount() const;
    // The line above the lattice (the run or sweep point shown), and the one
    // under a saved picture.
    void SetCaption(const QString& caption);
    void SetExportCaption(const QString& caption) { exportCaption_ = caption; }
    QString CaptionText() const { return caption_; }
    int Size() const { return size_; }
    QSize sizeHint() const override { return {320, 320}; }

    void PaintExport(QPainter& painter, const QRectF& area) const override;
    QString PictureTitle() const override { return tr("Spins"); }

    static const QColor kUp;
    static const QColor kDown;
    static const QColor kTurnedUp;
    static const QColor kTurnedDown;

  signals:
    void SaveRequested(QWidget* picture, const QString& kind);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void Draw(QPainter& painter, const QRectF& area) const;

    std::vector<std::int8_t> spins_;
    std::vector<std::int8_t> turned_;
    int size_ = 0;
    QString caption_;
    QString exportCaption_;
};
