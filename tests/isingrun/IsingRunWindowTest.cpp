// The "Simple Ising Magnet" button on the real main window and plot window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "platform/runtime/Runtime.h"
#include "platform/ui/UserInterface.h"
#include "shell/frmPlotGas.h"
#include "shell/frmTamrixMain.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ModalBoxes.h"

namespace {

class IsingRunWindow : public testing_support::MainWindowFixture {};

TEST_F(IsingRunWindow, DrawsLowerHalfPausesThenReportsUpFraction) {
    control<QLineEdit>("Text1")->setText("2.5");
    control<QLabel>("Label8")->setText("Energy = 1 Fraction Rejected = 0.5");
    frmPlotGas* plot = window->plotWindow();
    ASSERT_NE(plot, nullptr);

    std::size_t circlesAtPause = 0;
    bool lowerHalfOnly = true;
    bool plotShownAtPause = false;
    QString statusAtPause;
    testing_support::ModalBoxAnswerer answerer([&](QMessageBox&) {
        plotShownAtPause = plot->isShown();
        circlesAtPause = plot->circles().size();
        for (const auto& circle : plot->circles()) {
            // y from 1 to 10 of 20, drawn upward: the lower half of the window.
            lowerHalfOnly = lowerHalfOnly && circle.y >= 1.0f && circle.y <= 10.0f &&
                            plot->pixelCentre(circle).y() >= plot->height() / 2.0 - 1.0 &&
                            circle.radius == 0.45f;
        }
        statusAtPause = control<QLabel>("Label8")->text();
    });
    control<QPushButton>("Command1")->click();

    EXPECT_TRUE(plotShownAtPause);
    EXPECT_EQ(circlesAtPause, 200u);
    EXPECT_TRUE(lowerHalfOnly);
    EXPECT_EQ(statusAtPause, "Energy = 1 Fraction Rejected = 0.5") << "kept until step 100";

    ASSERT_EQ(answerer.boxes().size(), 1u);
    EXPECT_EQ(answerer.boxes()[0].title, "Enter or OK to Begin");
    EXPECT_EQ(answerer.boxes()[0].text, "");
    EXPECT_EQ(answerer.boxes()[0].icon, QMessageBox::NoIcon);

    EXPECT_EQ(plot->heightTwips(), 5000);
    EXPECT_EQ(plot->widthTwips(), 5000);
    EXPECT_EQ(plot->scaleTop(), 20.0f);
    EXPECT_EQ(plot->scaleHeight(), -20.0f);
    EXPECT_EQ(plot->scaleWidth(), 20.0f);

    const std::string status = control<QLabel>("Label8")->text().toStdString();
    ASSERT_EQ(status.rfind("n+/n = ", 0), 0u) << status;
    const double fraction = platform::LeadingNumber(status.substr(7));
    EXPECT_GE(fraction, 0.0);
    EXPECT_LE(fraction, 1.0);
    // The last picture is the final lattice: one circle per up site.
    EXPECT_NEAR(plot->circles().size(), fraction * 400.0, 0.5) << status;
    EXPECT_FALSE(window->runInProgress());
}

// During a run's yields the button can be pressed again; the second run is
// refused (it would show its own pause box), and after the run the button works.
TEST_F(IsingRunWindow, SecondRunDuringAYieldIsRefused) {
    auto* button = control<QPushButton>("Command1");
    int clicksDuringRun = 0;
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [&] {
        if (window->runInProgress()) {
            ++clicksDuringRun;
            button->click();
        }
    });
    presser.start(0);
    {
        testing_support::ModalBoxAnswerer answerer;
        button->click();
        EXPECT_EQ(answerer.boxes().size(), 1u);
    }
    presser.stop();
    EXPECT_GT(clicksDuringRun, 0);

    testing_support::ModalBoxAnswerer again;
    button->click();
    EXPECT_EQ(again.boxes().size(), 1u);
}

// Closing the main window during a yield ends the program; the run returns at
// once and writes no more status.
TEST_F(IsingRunWindow, ClosingTheProgramDuringAYieldEndsTheRun) {
    auto* label = control<QLabel>("Label8");
    QPointer<QLabel> watched = label;
    QStringList statuses;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (!watched.isNull() && watched->text().startsWith("n+/n = ") && !window->shuttingDown()) {
            statuses << watched->text();
            window->close();
        }
    });
    closer.start(0);
    {
        testing_support::ModalBoxAnswerer answerer;
        control<QPushButton>("Command1")->click();
    }
    closer.stop();
    EXPECT_EQ(endCalls, 1);
    EXPECT_EQ(statuses.size(), 1);
    EXPECT_TRUE(window->shuttingDown());
}

}  // namespace
