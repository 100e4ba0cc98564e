// The lab's pictures: the gas particles in their box, and the Ising spins.
// Setters store what to draw and ask for a repaint; painting draws it.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <vector>

class ParticleView : public QWidget {
    Q_OBJECT
  public:
    explicit ParticleView(const QString& objectName, QWidget* parent = nullptr);
    // Positions in grid units (0..boxLength), radius in grid units.
    void SetParticles(std::vector<std::int32_t> x, std::vector<std::int32_t> y,
                      std::int32_t boxLength, float radius);
    void SetCaption(const QString& caption);
    std::size_t ParticleCount() const { return x_.size(); }
    QSize sizeHint() const override { return {320, 320}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<std::int32_t> x_, y_;
    // Particles alone on their point, and the points holding more than one
    // with their counts: worked out once per configuration, not per paint.
    std::vector<std::size_t> single_;
    std::vector<std::pair<std::pair<std::int32_t, std::int32_t>, int>> shared_;
    std::int32_t boxLength_ = 0;
    float radius_ = 0;
    QString caption_;
    // One outline drawn once per size and stamped at every centre.
    QPixmap stamp_;
    double stampRadius_ = -1;
};

class SpinView : public QWidget {
    Q_OBJECT
  public:
    explicit SpinView(const QString& objectName, QWidget* parent = nullptr);
    // Row-major from the bottom row, +1 or -1.
    void SetSpins(std::vector<std::int8_t> spins, int size);
    QSize sizeHint() const override { return {320, 320}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<std::int8_t> spins_;
    int size_ = 0;
};
