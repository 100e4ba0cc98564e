// The plot window. Setters only store state and ask for a repaint; all drawing
// happens in paintEvent from the stored circles, so an uncovered window shows
// its picture again without help from the run.
#include "shell/frmPlotGas.h"

#include <QCloseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "platform/appicon.h"
#include "platform/twips.h"
#include "platform/windowplacement.h"

frmPlotGas::frmPlotGas()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmPlotGas"));
    setWindowTitle(QStringLiteral("Computing Monte Carlo Configurations"));
    setWindowIcon(platform::ApplicationIcon());
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    // Until a run sizes it: the smallest window, like a fresh form of no size.
    setFixedSize(1, 1);
}

void frmPlotGas::setHeightTwips(int twips) {
    heightTwips_ = twips;
    applySize();
}

void frmPlotGas::setWidthTwips(int twips) {
    widthTwips_ = twips;
    applySize();
}

// The twips size the drawing area. Window managers draw frames of their own
// widths, and a frame that became known only after the first show would change
// the drawing area between one run and the next; the frame comes on top instead.
void frmPlotGas::applySize() {
    setFixedSize(std::max(1, platform::TwipsToPixels(widthTwips_)),
                 std::max(1, platform::TwipsToPixels(heightTwips_)));
    update();
}

void frmPlotGas::setScaleTop(float top) {
    scaleTop_ = top;
    update();
}

void frmPlotGas::setScaleHeight(float height) {
    scaleHeight_ = height;
    update();
}

void frmPlotGas::setScaleWidth(float width) {
    scaleWidth_ = width;
    update();
}

void frmPlotGas::showWindow() {
    // A run that shows the window brings it in front of the main window and
    // makes it the active one, visible before or not: the run's pause box
    // belongs to it, and the particles must not lie hidden behind the inputs.
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    // Before every show: the window manager reads the hints when it maps the window.
    platform::WithdrawMoveFromWindowManager(this);
    placed_ = true;
    platform::CentreOnScreen(this);
    show();
    raise();
    activateWindow();
    // Not every window manager reports each of its moves as it makes them, so
    // the place is also looked at now and then while the window shows.
    if (keeper_ == nullptr) {
        keeper_ = new QTimer(this);
        keeper_->setInterval(250);
        connect(keeper_, &QTimer::timeout, this, [this] {
            if (!isVisible()) {
                keeper_->stop();
                return;
            }
            const QPoint centred = platform::CentredFramePosition(this);
            if (pos() != centred) move(centred);
        });
    }
    keeper_->start();
}

// The window cannot be moved: where the window manager ignores the hints, or
// something moves it anyway, it goes back to the centre of the screen. Its frame,
// once the window manager has added it, is what is centred.
void frmPlotGas::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (!placed_ || !isVisible() || pos() == platform::CentredFramePosition(this)) {
        returnsRefused_ = 0;
        return;
    }
    // A window manager that keeps refusing the place is not fought for ever.
    constexpr int kMostReturns = 3;
    if (returnsRefused_ >= kMostReturns) return;
    ++returnsRefused_;
    QTimer::singleShot(0, this, [this] {
        const QPoint centred = platform::CentredFramePosition(this);
        if (isVisible() && pos() != centred) move(centred);
    });
}

void frmPlotGas::clear() {
    circles_.clear();
    update();
}

void frmPlotGas::circle(float x, float y, float radius) {
    if (scaleWidth_ == 0.0f || scaleHeight_ == 0.0f) return;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(radius)) return;
    Circle drawn{x,
                 y,
                 radius,
                 static_cast<double>(x) / scaleWidth_,
                 (static_cast<double>(y) - scaleTop_) / scaleHeight_,
                 std::fabs(static_cast<double>(radius) / scaleWidth_)};
    circles_.push_back(drawn);
    update();
}

QPointF frmPlotGas::pixelCentre(const Circle& circle) const {
    return QPointF(circle.left * width(), circle.top * height());
}

double frmPlotGas::pixelRadius(const Circle& circle) const {
    return circle.radiusOfWidth * width();
}

void frmPlotGas::setPointer(platform::MousePointer pointer) {
    pointer_ = pointer;
    platform::SetMousePointer(this, pointer);
}

void frmPlotGas::paintEvent(QPaintEvent*) {
    // Beyond this radius a stamp would cost more memory than drawing costs time.
    constexpr double kLargestStampRadius = 64.0;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(QPalette::WindowText);
    painter.setPen(QPen(ink, 1));
    painter.setBrush(Qt::NoBrush);
    for (const Circle& c : circles_) {
        const double r = pixelRadius(c);
        const QPointF centre = pixelCentre(c);
        if (r > kLargestStampRadius) {
            painter.drawEllipse(centre, r, r);
            continue;
        }
        const QPixmap& stamp = circleStamp(r, ink);
        const double half = stamp.width() / stamp.devicePixelRatio() / 2.0;
        painter.drawPixmap(QPointF(std::round(centre.x() - half), std::round(centre.y() - half)),
                           stamp);
    }
}

const QPixmap& frmPlotGas::circleStamp(double pixelRadius, const QColor& ink) {
    const qreal ratio = devicePixelRatioF();
    if (pixelRadius == stampRadius_ && ink.rgba() == stampInk_ && ratio == stampRatio_) {
        return stamp_;
    }
    // An even logical side, so that the stamp's centre falls on a pixel corner
    // as a centre given in whole pixels does.
    const int side = 2 * static_cast<int>(std::ceil(pixelRadius + 1.0));
    stamp_ = QPixmap(static_cast<int>(std::ceil(side * ratio)),
                     static_cast<int>(std::ceil(side * ratio)));
    stamp_.setDevicePixelRatio(ratio);
    stamp_.fill(Qt::transparent);
    QPainter painter(&stamp_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(side / 2.0, side / 2.0), pixelRadius, pixelRadius);
    stampRadius_ = pixelRadius;
    stampInk_ = ink.rgba();
    stampRatio_ = ratio;
    return stamp_;
}

// The plot window stays loaded until the program ends: its close box only hides
// it, and the next run shows it again.
void frmPlotGas::closeEvent(QCloseEvent* event) {
    event->ignore();
    hide();
}
