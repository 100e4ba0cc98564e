// Painting the particles and the spins, with the keys that say what the
// colours mean, and their context menus for saving them as pictures.
#include "lab/LatticeViews.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// Two widgets each paint a configuration as a square picture, centred under an optional caption
// line and with a colour key below. Setters store the data and ask for a repaint; the paint event
// and PaintExport then go through the same Draw, which measures the key first, gives the square
// what height is left and scales grid units to it. Positions are sorted into groups once, when
// they are set, so that painting only walks finished lists. New spins clear the turned marks, so
// SetTurned has to come after SetSpins. A right click opens a menu that only emits SaveRequested
// with "png" or "svg".
const QColor kOutline(30, 60, 160);
const QColor kStacked(200, 0, 0);

// The view is the context object of every connection made here, so they all end with it. The save
// callback holds the view's own pointer and relies on that.
void AddSaveMenu(QWidget* view, const std::function<void(const QString&)>& save) {
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(
        view, &QWidget::customContextMenuRequested, view, [view, save](const QPoint& at) {
            QMenu menu(view);
            menu.addAction(QObject::tr("Save Picture as PNG..."), view, [save] { save("png"); });
            menu.addAction(QObject::tr("Save Picture as SVG..."), view, [save] { save("svg"); });
            // The signal gives a point in the view's coordinates, while exec wants a screen
            // position. exec returns only when the menu has closed, so the menu can live on the
            // stack.
            menu.exec(view->mapToGlobal(at));
        });
}

// A key line under a picture: coloured marks, each followed by its meaning.
struct KeyItem {
    QString text;
    // Called with the swatch already moved to its place. It may change pen and brush freely,
    // because PaintKey saves and restores the painter around each call.
    std::function<void(QPainter&, const QRectF&)> mark;
};

// Lays out the same texts with the same font and width as PaintKey does, so the height reserved
// here is the height the key takes. Draw needs it before it can size the square.
qreal KeyHeight(const QFont& font, const QList<KeyItem>& items, qreal width) {
    QList<LegendEntry> entries;
    for (const KeyItem& item : items)
        entries << LegendEntry{item.text, Qt::black, LegendMark::Line};
    return LayOutLegend(entries, font, width).Height;
}

void PaintKey(QPainter& painter, const QFont& font, const QList<KeyItem>& items,
              const QRectF& area) {
    QList<LegendEntry> entries;
    // The transparent colour keeps the legend's own line mark out of sight, leaving the swatch
    // free for the item's mark.
    for (const KeyItem& item : items)
        entries << LegendEntry{item.text, Qt::transparent, LegendMark::Line};
    const LegendLayout layout = LayOutLegend(entries, font, area.width());
    // The layout's text is painted by PaintLegend; the marks are the key's own.
    PaintLegend(painter, entries, layout, font, area.topLeft());
    for (qsizetype i = 0; i < items.size() && i < layout.Places.size(); ++i) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        // Swatches are placed relative to the layout's corner, so they are shifted by the same top
        // left point that PaintLegend was given.
        items[i].mark(painter, layout.Places[i].Swatch.translated(area.topLeft()));
        painter.restore();
    }
}

// The colours repeat those used in ParticleView::Draw, including the half-clear red fill; change
// both together. A swatch 10 high gets a circle 6 wide.
QList<KeyItem> ParticleKey() {
    return {{QObject::tr("particle"),
             [](QPainter& p, const QRectF& r) {
                 p.setPen(QPen(kOutline, 1));
                 p.setBrush(Qt::NoBrush);
                 p.drawEllipse(r.center(), r.height() * 0.3, r.height() * 0.3);
             }},
            {QObject::tr("particles on one grid point (with how many)"),
             [](QPainter& p, const QRectF& r) {
                 p.setPen(QPen(kStacked, 1.5));
                 p.setBrush(QColor(230, 40, 40, 200));
                 p.drawEllipse(r.center(), r.height() * 0.3, r.height() * 0.3);
             }}};
}

}  // namespace

ParticleView::ParticleView(const QString& objectName, QWidget* parent) : QWidget(parent) {
    setObjectName(objectName);
    setMinimumSize(160, 160);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    AddSaveMenu(this, [this](const QString& kind) { emit SaveRequested(this, kind); });
}

// x and y must be equally long, since y is read with indices counted from x. Points (1,2), (3,0),
// (1,2) give one single, index 1, and one shared point (1,2) with count 2.
void ParticleView::SetParticles(std::vector<std::int32_t> x, std::vector<std::int32_t> y,
                                std::int32_t boxLength, float radius) {
    x_ = std::move(x);
    y_ = std::move(y);
    boxLength_ = boxLength;
    radius_ = radius;
    // Indices are sorted instead of the positions, so x_ and y_ keep the caller's order and
    // single_ can point into them.
    std::vector<std::size_t> order(x_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Ordering by x and then y brings equal points next to each other, which the scan below
    // depends on.
    std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        return x_[a] != x_[b] ? x_[a] < x_[b] : y_[a] < y_[b];
    });
    single_.clear();
    shared_.clear();
    // i is the start of a run of equal points and j ends one past it. The first comparison is of a
    // point with itself, so j moves at least one step and the loop ends.
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i;
        while (j < order.size() && x_[order[j]] == x_[order[i]] && y_[order[j]] == y_[order[i]])
            ++j;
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
    Draw(painter, QRectF(rect()), true);
}

void ParticleView::Draw(QPainter& painter, const QRectF& area, bool stamped) const {
    const QFontMetricsF metrics(font());
    const qreal line = metrics.lineSpacing();
    const QList<KeyItem> key = ParticleKey();
    const qreal keyHeight = KeyHeight(font(), key, area.width());
    const qreal top = caption_.isEmpty() ? 0 : line + 2;
    // With a 320 x 320 area, no caption and a key 20 high, the side is min(320, 320 - 0 - 20 - 4)
    // = 296, and the box starts 12 from the left. An area too small for the key gives 0, not a
    // negative side.
    const qreal side =
        std::max<qreal>(0, std::min(area.width(), area.height() - top - keyHeight - 4));
    const QRectF box(area.left() + (area.width() - side) / 2, area.top() + top, side, side);
    painter.setPen(Qt::black);
    painter.setFont(font());
    if (!caption_.isEmpty())
        painter.drawText(QRectF(area.left(), area.top(), area.width(), line), Qt::AlignLeft,
                         caption_);
    // Caption, key and frame are painted before the check on boxLength_, so a view that has no
    // particles yet still shows them.
    PaintKey(painter, font(), key, QRectF(area.left(), box.bottom() + 4, area.width(), keyHeight));
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    if (boxLength_ <= 0 || side <= 0) return;
    const double scale = side / static_cast<double>(boxLength_);
    // A side of 296 for a box of 40 gives 7.4 pixels a grid unit, so a radius of 0.5 becomes 3.7.
    // The lower bound of 1 keeps particles visible in a very large box.
    const double r = std::max(1.0, radius_ * scale);
    // Grid y runs upwards from the bottom edge while the painter's y runs downwards, hence the
    // subtraction.
    auto centre = [&](std::size_t i) {
        return QPointF(box.left() + x_[i] * scale, box.bottom() - y_[i] * scale);
    };
    if (stamped) {
        // On screen, one outline drawn once per size and stamped at every centre.
        if (std::abs(r - stampRadius_) > 1e-9) {
            // Room for the circle, its pen and a margin: r = 3.7 gives ceil(11.4) = 12, so the
            // outline reaches 4.2 from the centre at 6 and isn't cut off.
            const int extent = static_cast<int>(std::ceil(2 * r + 4));
            stamp_ = QPixmap(extent, extent);
            stamp_.fill(Qt::transparent);
            QPainter outline(&stamp_);
            outline.setRenderHint(QPainter::Antialiasing, true);
            outline.setPen(QPen(kOutline, 1));
            outline.drawEllipse(QPointF(extent / 2.0, extent / 2.0), r, r);
            stampRadius_ = r;
        }
        // drawPixmap places the top left corner, so half the stamp is taken off to bring its
        // middle onto the particle.
        const QPointF half(stamp_.width() / 2.0, stamp_.height() / 2.0);
        for (std::size_t i : single_) painter.drawPixmap(centre(i) - half, stamp_);
    } else {
        // In a saved picture, real circles that stay sharp at any size.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(kOutline, 1));
        for (std::size_t i : single_) painter.drawEllipse(centre(i), r, r);
        painter.restore();
    }
    // Particles on one grid point would look like a single circle: they are
    // drawn filled in red, with a ring and the number sharing the point.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Painted after the singles so that these marks lie on top of neighbouring outlines. The
    // ring's 3 and the label's 4 and 2 are fixed distances that don't grow with the box's scale.
    for (const auto& [point, count] : shared_) {
        const QPointF c(box.left() + point.first * scale, box.bottom() - point.second * scale);
        painter.setPen(QPen(kStacked, 2));
        painter.setBrush(QColor(230, 40, 40, 200));
        painter.drawEllipse(c, r, r);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(c, r + 3, r + 3);
        painter.setPen(Qt::black);
        painter.drawText(c + QPointF(r + 4, -r - 2), QString::number(count));
    }
    painter.restore();
}

void ParticleView::PaintExport(QPainter& painter, const QRectF& area) const {
    QFont captionFont = font();
    captionFont.setPointSizeF(captionFont.pointSizeF() * 0.9);
    const qreal captionHeight = CaptionHeight(exportCaption_, captionFont, area.width() - 12);
    painter.fillRect(area, Qt::white);
    // Leaves a margin of 6 on each side and a strip for the caption. With an area 400 high and a
    // caption of 30, the picture gets 358, from 6 to 364, which is just where the caption begins.
    Draw(painter,
         QRectF(area.left() + 6, area.top() + 6, area.width() - 12,
                area.height() - 12 - captionHeight),
         false);
    PaintCaption(painter, exportCaption_, captionFont,
                 QRectF(area.left() + 6, area.bottom() - 6 - captionHeight, area.width() - 12,
                        captionHeight));
}

const QColor SpinView::kUp(250, 200, 40);
const QColor SpinView::kDown(40, 50, 120);
// The turned colours show the direction a marked spin has now, not the one it had before.
const QColor SpinView::kTurnedUp(235, 80, 30);
const QColor SpinView::kTurnedDown(110, 190, 250);

SpinView::SpinView(const QString& objectName, QWidget* parent) : QWidget(parent) {
    setObjectName(objectName);
    setMinimumSize(160, 160);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    AddSaveMenu(this, [this](const QString& kind) { emit SaveRequested(this, kind); });
}

// Expects size * size values; with any other number Draw paints the caption and key but no
// lattice. The turned marks belong to the previous spins, so they are dropped here.
void SpinView::SetSpins(std::vector<std::int8_t> spins, int size) {
    spins_ = std::move(spins);
    size_ = size;
    turned_.clear();
    update();
}

void SpinView::SetTurned(std::vector<std::int8_t> turned) {
    turned_ = std::move(turned);
    update();
}

std::size_t SpinView::TurnedCount() const {
    return static_cast<std::size_t>(
        std::count_if(turned_.begin(), turned_.end(), [](std::int8_t t) { return t != 0; }));
}

void SpinView::SetCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void SpinView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    Draw(painter, QRectF(rect()));
}

void SpinView::Draw(QPainter& painter, const QRectF& area) const {
    const QFontMetricsF metrics(font());
    const qreal line = metrics.lineSpacing();
    QList<KeyItem> key = {
        {tr("spin up (+1)"),
         [](QPainter& p, const QRectF& r) {
             p.fillRect(QRectF(r.center().x() - r.height() * 0.35, r.top() + r.height() * 0.15,
                               r.height() * 0.7, r.height() * 0.7),
                        kUp);
         }},
        {tr("spin down (\u22121)"), [](QPainter& p, const QRectF& r) {
             p.fillRect(QRectF(r.center().x() - r.height() * 0.35, r.top() + r.height() * 0.15,
                               r.height() * 0.7, r.height() * 0.7),
                        kDown);
         }}};
    // One flag decides both the extra key entry and the colouring of the sites, so the two agree.
    // The equal lengths also keep turned_[i] in range in the loop below.
    const bool turned = !turned_.empty() && turned_.size() == spins_.size();
    if (turned)
        key.append({tr("turned over in the last sweep"), [](QPainter& p, const QRectF& r) {
                        // Two halves, each 0.35 of the height wide, fill the same 0.7 square as
                        // the other marks: turned up on the left, turned down on the right.
                        const qreal side = r.height() * 0.35;
                        p.fillRect(QRectF(r.center().x() - side, r.top() + r.height() * 0.15, side,
                                          r.height() * 0.7),
                                   kTurnedUp);
                        p.fillRect(QRectF(r.center().x(), r.top() + r.height() * 0.15, side,
                                          r.height() * 0.7),
                                   kTurnedDown);
                    }});
    // Measured after the optional entry is added, because a longer key may leave less height for
    // the lattice.
    const qreal keyHeight = KeyHeight(font(), key, area.width());
    const qreal top = caption_.isEmpty() ? 0 : line + 2;
    const qreal side =
        std::max<qreal>(0, std::min(area.width(), area.height() - top - keyHeight - 4));
    const QRectF lattice(area.left() + (area.width() - side) / 2, area.top() + top, side, side);
    painter.setFont(font());
    painter.setPen(palette().windowText().color());
    if (!caption_.isEmpty())
        painter.drawText(QRectF(area.left(), area.top(), area.width(), line), Qt::AlignLeft,
                         caption_);
    PaintKey(painter, font(), key,
             QRectF(area.left(), lattice.bottom() + 4, area.width(), keyHeight));
    if (size_ <= 0 || spins_.size() != static_cast<std::size_t>(size_) * size_ || side <= 0) return;
    // One pixel stands for one spin; drawImage stretches the whole image over the square, so
    // painting costs one call whatever the lattice size.
    QImage image(size_, size_, QImage::Format_RGB32);
    for (int y = 0; y < size_; ++y)
        for (int x = 0; x < size_; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * size_ + x);
            const bool up = spins_[i] > 0;
            const bool justTurned = turned && turned_[i] != 0;
            // Row 0 of the spins is the bottom one, but row 0 of an image is the top: with size
            // 20, y = 0 goes to image row 19.
            image.setPixel(
                x, size_ - 1 - y,
                justTurned ? (up ? kTurnedUp : kTurnedDown).rgb() : (up ? kUp : kDown).rgb());
        }
    painter.drawImage(lattice, image);
}

void SpinView::PaintExport(QPainter& painter, const QRectF& area) const {
    QFont captionFont = font();
    captionFont.setPointSizeF(captionFont.pointSizeF() * 0.9);
    const qreal captionHeight = CaptionHeight(exportCaption_, captionFont, area.width() - 12);
    painter.fillRect(area, Qt::white);
    // Each spin a sharp square at any size, not a smoothed pixel.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    Draw(painter, QRectF(area.left() + 6, area.top() + 6, area.width() - 12,
                         area.height() - 12 - captionHeight));
    painter.restore();
    PaintCaption(painter, exportCaption_, captionFont,
                 QRectF(area.left() + 6, area.bottom() - 6 - captionHeight, area.width() - 12,
                        captionHeight));
}
