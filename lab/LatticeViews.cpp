// Painting the particles and the spins.
#include "lab/LatticeViews.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

ParticleView::ParticleView(const QString& objectName, QWidget* parent) : QWidget(parent) {
    setObjectName(objectName);
    setMinimumSize(160, 160);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ParticleView::SetParticles(std::vector<std::int32_t> x, std::vector<std::int32_t> y,
                                std::int32_t boxLength, float radius) {
    x_ = std::move(x);
    y_ = std::move(y);
    boxLength_ = boxLength;
    radius_ = radius;
    std::vector<std::size_t> order(x_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        return x_[a] != x_[b] ? x_[a] < x_[b] : y_[a] < y_[b];
    });
    single_.clear();
    shared_.clear();
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i;
        while (j < order.size() && x_[order[j]] == x_[order[i]] && y_[order[j]] == y_[order[i]]) ++j;
        if (j - i == 1)
            single_.push_back(order[i]);
        else
            shared_.push_back({{x_[order[i]], y_[order[i]]}, static_cast<int>(j - i)});
        i = j;
    }
    update();
}

void ParticleView::SetCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void ParticleView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const int side = std::min(width(), height() - 18);
    const QRect box((width() - side) / 2, 18, side, side);
    painter.setPen(Qt::black);
    if (!caption_.isEmpty()) painter.drawText(QRect(0, 0, width(), 18), Qt::AlignLeft, caption_);
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    if (boxLength_ <= 0 || side <= 0) return;
    const double scale = side / static_cast<double>(boxLength_);
    const double r = std::max(1.0, radius_ * scale);
    auto centre = [&](std::size_t i) {
        return QPointF(box.left() + x_[i] * scale, box.bottom() - y_[i] * scale);
    };
    if (std::abs(r - stampRadius_) > 1e-9) {
        const int extent = static_cast<int>(std::ceil(2 * r + 4));
        stamp_ = QPixmap(extent, extent);
        stamp_.fill(Qt::transparent);
        QPainter outline(&stamp_);
        outline.setRenderHint(QPainter::Antialiasing, true);
        outline.setPen(QPen(QColor(30, 60, 160), 1));
        outline.drawEllipse(QPointF(extent / 2.0, extent / 2.0), r, r);
        stampRadius_ = r;
    }
    const QPointF half(stamp_.width() / 2.0, stamp_.height() / 2.0);
    for (std::size_t i : single_) painter.drawPixmap(centre(i) - half, stamp_);
    // Particles on one grid point would look like a single circle: they are
    // drawn filled in red, with a ring and the number sharing the point.
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const auto& [point, count] : shared_) {
        const QPointF c(box.left() + point.first * scale, box.bottom() - point.second * scale);
        painter.setPen(QPen(QColor(200, 0, 0), 2));
        painter.setBrush(QColor(230, 40, 40, 200));
        painter.drawEllipse(c, r, r);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(c, r + 3, r + 3);
        painter.setPen(Qt::black);
        painter.drawText(c + QPointF(r + 4, -r - 2), QString::number(count));
    }
}

SpinView::SpinView(const QString& objectName, QWidget* parent) : QWidget(parent) {
    setObjectName(objectName);
    setMinimumSize(200, 200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void SpinView::SetSpins(std::vector<std::int8_t> spins, int size) {
    spins_ = std::move(spins);
    size_ = size;
    update();
}

void SpinView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (size_ <= 0 || spins_.size() != static_cast<std::size_t>(size_) * size_) return;
    QImage image(size_, size_, QImage::Format_RGB32);
    for (int y = 0; y < size_; ++y)
        for (int x = 0; x < size_; ++x)
            image.setPixel(x, size_ - 1 - y,
                           spins_[static_cast<std::size_t>(y * size_ + x)] > 0 ? qRgb(250, 200, 40)
                                                                               : qRgb(40, 50, 120));
    const int side = std::min(width(), height());
    painter.drawImage(QRect((width() - side) / 2, (height() - side) / 2, side, side), image);
}
