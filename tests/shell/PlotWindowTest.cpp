// The plot window: fixed size, the user coordinate system of both runs, circle
// outlines kept and repainted from its own list, the pointer and the close box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QPixmap>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/ui/Twips.h"
#include "platform/ui/WindowPlacement.h"
#include "shell/frmPlotGas.h"

namespace {

class PlotWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        plot.setHeightTwips(5000);
        plot.setWidthTwips(5000);
    }
    // The gas run's system for a box of `length` grid units.
    void gasScale(float length) {
        plot.setScaleTop(length);
        plot.setScaleHeight(-length);
        plot.setScaleWidth(length);
    }
    frmPlotGas plot;
};

TEST_F(PlotWindowTest, IsLoadedHiddenWithItsCaptionAndAFixedSize) {
    EXPECT_FALSE(plot.isVisible());
    EXPECT_EQ(plot.windowTitle(), "Computing Monte Carlo Configurations");
    EXPECT_EQ(plot.objectName(), "frmPlotGas");
    const int side = platform::TwipsToPixels(5000);
    EXPECT_EQ(plot.size(), QSize(side, side));
    EXPECT_EQ(plot.minimumSize(), plot.maximumSize()) << "the user cannot resize it";
    const Qt::WindowFlags flags = plot.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_FALSE(plot.windowIcon().isNull());
    EXPECT_EQ(plot.scaleTop(), 0.0f);
    EXPECT_EQ(plot.scaleHeight(), 1.0f);
    EXPECT_EQ(plot.scaleWidth(), 1.0f);
}

TEST_F(PlotWindowTest, SizeFollowsTheTwipsItIsGiven) {
    plot.setWidthTwips(3000);
    plot.setHeightTwips(1500);
    EXPECT_EQ(plot.size(), QSize(platform::TwipsToPixels(3000), platform::TwipsToPixels(1500)));
    EXPECT_EQ(plot.widthTwips(), 3000);
    EXPECT_EQ(plot.heightTwips(), 1500);
}

TEST_F(PlotWindowTest, PlacesCirclesInTheRunsCoordinateSystems) {
    const double w = plot.width();
    const double h = plot.height();
    const struct {
        const char* run;
        float top, height, width;
        float x, y, r;
        double px, py, pr;
    } cases[] = {
        // Gas, 40-angstrom box: y grows upward from the bottom edge.
        {"gas origin", 400, -400, 400, 0, 0, 14.5f, 0, h, 14.5 / 400 * w},
        {"gas right edge", 400, -400, 400, 400, 0, 14.5f, w, h, 14.5 / 400 * w},
        {"gas top right", 400, -400, 400, 400, 400, 14.5f, w, 0, 14.5 / 400 * w},
        {"gas middle", 400, -400, 400, 200, 200, 14.5f, w / 2, h / 2, 14.5 / 400 * w},
        // Ising: 20 by 20 sites.
        {"ising corner", 20, -20, 20, 0, 20, 0.45f, 0, 0, 0.45 / 20 * w},
        {"ising site", 20, -20, 20, 5, 15, 0.45f, w / 4, h / 4, 0.45 / 20 * w},
        // The load-time system: y grows downward.
        {"unit square", 0, 1, 1, 0.25f, 0.75f, 0.1f, w / 4, h * 3 / 4, 0.1 * w},
    };
    for (const auto& c : cases) {
        plot.clear();
        plot.setScaleTop(c.top);
        plot.setScaleHeight(c.height);
        plot.setScaleWidth(c.width);
        plot.circle(c.x, c.y, c.r);
        ASSERT_EQ(plot.circles().size(), 1u) << c.run;
        const auto& drawn = plot.circles().front();
        EXPECT_EQ(drawn.x, c.x) << c.run;
        EXPECT_EQ(drawn.y, c.y) << c.run;
        EXPECT_EQ(drawn.radius, c.r) << c.run;
        const QPointF centre = plot.pixelCentre(drawn);
        EXPECT_NEAR(centre.x(), c.px, 1e-6) << c.run;
        EXPECT_NEAR(centre.y(), c.py, 1e-6) << c.run;
        EXPECT_NEAR(plot.pixelRadius(drawn), c.pr, 1e-6) << c.run;
    }
}

TEST_F(PlotWindowTest, AGasRunAfterAnIsingRunUsesTheGasSystem) {
    plot.setScaleTop(20);
    plot.setScaleHeight(-20);
    plot.setScaleWidth(20);
    plot.clear();
    plot.circle(10, 10, 0.45f);
    gasScale(400);
    plot.clear();
    plot.circle(400, 0, 14.5f);
    ASSERT_EQ(plot.circles().size(), 1u);
    EXPECT_EQ(plot.pixelCentre(plot.circles()[0]), QPointF(plot.width(), plot.height()));
}

TEST_F(PlotWindowTest, AChangeOfScaleDoesNotMoveWhatIsDrawn) {
    gasScale(400);
    plot.circle(200, 200, 10);
    const QPointF before = plot.pixelCentre(plot.circles()[0]);
    gasScale(800);
    EXPECT_EQ(plot.pixelCentre(plot.circles()[0]), before);
}

TEST_F(PlotWindowTest, ClearErasesThePicture) {
    gasScale(400);
    for (int i = 0; i < 98; ++i) plot.circle(static_cast<float>(i * 4), 0, 14.5f);
    EXPECT_EQ(plot.circles().size(), 98u);
    plot.clear();
    EXPECT_TRUE(plot.circles().empty());
}

TEST_F(PlotWindowTest, ADegenerateSystemOrValueDrawsNothing) {
    plot.setScaleWidth(0);
    plot.circle(1, 1, 1);
    gasScale(400);
    plot.setScaleHeight(0);
    plot.circle(1, 1, 1);
    gasScale(400);
    plot.circle(NAN, 1, 1);
    plot.circle(1, INFINITY, 1);
    EXPECT_TRUE(plot.circles().empty());
    plot.grab();  // painting with nothing to draw is harmless
}

// Painting comes from the stored circles alone, so the window shows the same
// picture every time it is painted, as when it is uncovered.
TEST_F(PlotWindowTest, PaintsCircleOutlinesFromItsOwnList) {
    gasScale(400);
    plot.circle(200, 200, 100);
    for (int pass = 0; pass < 2; ++pass) {
        const QImage image = plot.grab().toImage();
        const QPoint centre = plot.pixelCentre(plot.circles()[0]).toPoint();
        const int r = static_cast<int>(std::lround(plot.pixelRadius(plot.circles()[0])));
        const QRgb background = image.pixel(2, 2);
        EXPECT_EQ(image.pixel(centre), background) << "outlines, not filled";
        int onOutline = 0;
        for (const QPoint& p : {centre + QPoint(r, 0), centre - QPoint(r, 0), centre + QPoint(0, r),
                                centre - QPoint(0, r)}) {
            // An antialiased line may fall on either pixel next to the exact place.
            bool inked = false;
            for (int dx = -1; dx <= 1; ++dx) {
                for (int dy = -1; dy <= 1; ++dy)
                    inked |= image.pixel(p + QPoint(dx, dy)) != background;
            }
            onOutline += inked ? 1 : 0;
        }
        EXPECT_EQ(onOutline, 4) << "pass " << pass;
    }
    plot.clear();
    const QImage blank = plot.grab().toImage();
    const QPoint centre(blank.width() / 2, blank.height() / 2);
    EXPECT_EQ(blank.pixel(centre + QPoint(blank.width() / 4, 0)), blank.pixel(2, 2));
}

// A moved plot window once stayed where it was put; it cannot be moved, so it
// now goes back to the centre of the screen however it was moved.
TEST_F(PlotWindowTest, ShowsWithoutModalityCentredAndNowGoesBackWhenMoved) {
    plot.showWindow();
    EXPECT_TRUE(plot.isVisible());
    EXPECT_FALSE(plot.isModal());
    EXPECT_EQ(plot.parentWidget(), nullptr) << "no owner window";
    // Its frame is centred, once the window system has told the frame's size.
    const auto settle = [this] {
        for (int i = 0; i < 100 && plot.pos() != platform::CentredFramePosition(&plot); ++i) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return plot.pos();
    };
    const QPoint place = settle();
    EXPECT_EQ(place, platform::CentredFramePosition(&plot));
    plot.move(place + QPoint(40, 30));
    EXPECT_EQ(settle(), place);
    plot.showWindow();
    EXPECT_EQ(plot.pos(), place) << "showing a visible window changes nothing";
}

TEST_F(PlotWindowTest, PointerIsHourglassOrArrow) {
    plot.setPointer(platform::MousePointer::Hourglass);
    EXPECT_EQ(plot.pointer(), platform::MousePointer::Hourglass);
    EXPECT_EQ(plot.cursor().shape(), Qt::WaitCursor);
    plot.setPointer(platform::MousePointer::Arrow);
    EXPECT_EQ(plot.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(PlotWindowTest, TheCloseBoxOnlyHidesIt) {
    plot.showWindow();
    gasScale(400);
    plot.circle(1, 1, 1);
    EXPECT_TRUE(plot.close() == false);
    EXPECT_FALSE(plot.isVisible());
    EXPECT_EQ(plot.circles().size(), 1u) << "the picture stays for the next show";
}

}  // namespace
