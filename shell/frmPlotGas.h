// The plot window: the drawing surface of both runs. The runs size it, give it
// a coordinate system, show it, clear it and draw circle outlines; it keeps the
// picture and repaints it whenever the window system asks.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <vector>

#include "platform/ui.h"

class frmPlotGas : public QWidget {
    Q_OBJECT

  public:
    // A circle as the run gave it, in the user units in force when it was drawn.
    struct Circle {
        float x;
        float y;
        float radius;
        // Its place in the client area as fractions of the width and height,
        // and its radius as a fraction of the width, fixed when it was drawn:
        // a later change of scale does not move what is already drawn.
        double left;
        double top;
        double radiusOfWidth;
    };

    // Loaded hidden, with the coordinate system left 0, top 0, width 1, height 1.
    frmPlotGas();

    // The window's height and width in twips: the size of its drawing area,
    // inside whatever frame the window manager adds.
    void setHeightTwips(int twips);
    void setWidthTwips(int twips);
    int heightTwips() const { return heightTwips_; }
    int widthTwips() const { return widthTwips_; }

    // The user coordinate system: the y value at the top edge, the signed extent
    // from top to bottom (negative: y grows upward), the extent from left to
    // right. The left edge is always x = 0.
    void setScaleTop(float top);
    void setScaleHeight(float height);
    void setScaleWidth(float width);
    float scaleTop() const { return scaleTop_; }
    float scaleHeight() const { return scaleHeight_; }
    float scaleWidth() const { return scaleWidth_; }

    // Shows the window without modality, centred on the screen, in front of
    // the program's other windows and active; an already visible window keeps
    // its place and is brought in front again. The user cannot move it.
    void showWindow();
    bool isShown() const { return isVisible(); }

    // Erases the picture.
    void clear();
    // The outline of a circle at (x, y) with the radius in horizontal user units.
    // With a zero scale width or height nothing can be placed and nothing is drawn.
    void circle(float x, float y, float radius);
    const std::vector<Circle>& circles() const { return circles_; }
    // Where a drawn circle's centre lies in the client area now, in pixels.
    QPointF pixelCentre(const Circle& circle) const;
    double pixelRadius(const Circle& circle) const;

    void setPointer(platform::MousePointer pointer);
    platform::MousePointer pointer() const { return pointer_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    void applySize();
    // One antialiased outline of the given pixel radius, drawn once and stamped
    // at every centre: a gas run repaints thousands of equal circles each redraw.
    const QPixmap& circleStamp(double pixelRadius, const QColor& ink);

    int heightTwips_ = 0;
    int widthTwips_ = 0;
    float scaleTop_ = 0.0f;
    float scaleHeight_ = 1.0f;
    float scaleWidth_ = 1.0f;
    bool placed_ = false;
    int returnsRefused_ = 0;
    class QTimer* keeper_ = nullptr;
    platform::MousePointer pointer_ = platform::MousePointer::Arrow;
    std::vector<Circle> circles_;
    QPixmap stamp_;
    double stampRadius_ = -1.0;
    QRgb stampInk_ = 0;
    qreal stampRatio_ = 0.0;
};
