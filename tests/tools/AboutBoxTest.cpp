// The About box as a user sees it: its texts and layout, and the four ways to
// close it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>

#include "platform/ui/FormFont.h"
#include "tools/frmAbout.h"

namespace {

// Checks the About box from outside, through its children's object names, its geometry and the
// actions that close it. The text, layout and font tests each build a box on the stack and read
// its properties. The closing test makes its boxes on the heap, because closing is expected to
// delete them: it acts on a box, runs the pending deletions, then asks a QPointer whether the box
// is gone.
QString LabelText(QWidget* window, const char* name) {
    auto* label = window->findChild<QLabel*>(name);
    // A missing label yields a marker text holding its name, so the comparison fails readably
    // instead of dereferencing null.
    return label != nullptr ? label->text() : QString("<no %1>").arg(name);
}

// Deletions asked for with deleteLater wait as DeferredDelete events, which processEvents alone
// does not run here; sending them by type makes a closed box disappear before the caller looks.
void ProcessDeletions() {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(AboutBox, ShowsTitleVersionDescriptionAndDisclaimer) {
    frmAbout about;
    EXPECT_EQ(about.windowTitle(), "About Tamrix");
    EXPECT_EQ(LabelText(&about, "lblTitle"), "Tamrix");
    EXPECT_EQ(LabelText(&about, "lblVersion"), "Version 1.0.4");
    // Only the two ends of the description and an @ between them are pinned, so the test does not
    // depend on the address itself.
    const QString description = LabelText(&about, "lblDescription");
    EXPECT_TRUE(description.startsWith(
        "Atomic and Molecular Monte Carlo Simulation package developed by Orvane.  Contact "))
        << description.toStdString();
    EXPECT_TRUE(description.endsWith(" for technical support.")) << description.toStdString();
    EXPECT_TRUE(description.contains('@')) << "a support address sits between the two";
    EXPECT_EQ(LabelText(&about, "lblDisclaimer"),
              "NOTE:  This software is an educational tool and is not intended for research.  "
              "The user of this software accepts full responsibility for any conclusions drawn "
              "from the use of this software.");
    auto* ok = about.findChild<QPushButton*>("cmdOK");
    auto* sysInfo = about.findChild<QPushButton*>("cmdSysInfo");
    ASSERT_TRUE(ok && sysInfo);
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(sysInfo->text(), "&System Info...");
    EXPECT_FALSE(about.windowIcon().isNull());
    auto* icon = about.findChild<QLabel*>("picIcon");
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->pixmap().isNull());
    EXPECT_FALSE(about.isModal());
}

// Every control lies inside the client area, and the texts are not cut off.
TEST(AboutBox, LayoutFitsItsControlsAndTexts) {
    frmAbout about;
    about.show();
    const QRect client = about.rect();
    // A child's geometry is in its parent's coordinates, so only direct children can be compared
    // with the box's own rectangle.
    for (QWidget* child : about.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        EXPECT_TRUE(client.contains(child->geometry()))
            << child->objectName().toStdString() << " outside the box";
    }
    EXPECT_EQ(about.minimumSize(), about.maximumSize()) << "fixed size";
    for (const char* name : {"lblDescription", "lblDisclaimer"}) {
        auto* label = about.findChild<QLabel*>(name);
        EXPECT_LE(label->heightForWidth(label->width()), label->height()) << name;
    }
    auto* version = about.findChild<QLabel*>("lblVersion");
    EXPECT_LE(version->sizeHint().width(), version->width());
    // Title and version on one line, the buttons on the right, one above the other.
    auto* ok = about.findChild<QPushButton*>("cmdOK");
    auto* sysInfo = about.findChild<QPushButton*>("cmdSysInfo");
    // QRect's bottom is top + height - 1, so a button at 10 with height 20 ends at 29 and the next
    // may start at 30.
    EXPECT_LT(ok->geometry().bottom(), sysInfo->geometry().top());
    EXPECT_GT(ok->geometry().left(), about.findChild<QLabel*>("lblDisclaimer")->geometry().right());
}

// The box once kept the toolkit's default font: "System Info..." overflowed its
// button, and the disclaimer was shrunk below the description's size to fit.
TEST(AboutBox, NowShowsTheMainWindowsFontSoCaptionAndTextsFitWithoutShrinking) {
    frmAbout about;
    about.show();
    // QFontInfo describes the font really in use after matching, not the one asked for, so both
    // sides are compared as they appear on screen.
    const QFontInfo form(platform::FormFont());
    for (const char* name : {"lblDescription", "lblDisclaimer"}) {
        auto* label = about.findChild<QLabel*>(name);
        const QFontInfo shown(label->font());
        EXPECT_EQ(shown.family(), form.family()) << name;
        EXPECT_EQ(shown.pointSizeF(), form.pointSizeF()) << name << " was shrunk";
        EXPECT_LE(label->heightForWidth(label->width()), label->height()) << name;
    }
    auto* sysInfo = about.findChild<QPushButton*>("cmdSysInfo");
    EXPECT_EQ(QFontInfo(sysInfo->font()).family(), form.family());
    const QStyle* style = sysInfo->style();
    // The width the caption needs: its text, the style's button margin and a frame on both sides.
    // The text is measured without its ampersand, which marks the shortcut key and takes no room.
    const int needed = sysInfo->fontMetrics().horizontalAdvance(QStringLiteral("System Info...")) +
                       style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, sysInfo) +
                       2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, sysInfo);
    EXPECT_LE(needed, sysInfo->width());
}

TEST(AboutBox, OkEnterEscAndCloseBoxEachUnloadIt) {
    struct Case {
        const char* how;
        std::function<void(frmAbout*)> act;
    };
    auto press = [](frmAbout* about, int key) {
        // Keys go where a user's would, to the focused widget, or to the box when nothing has the
        // focus. The release goes to the same target, so the box must outlive the press; its
        // deletion is run only later, by ProcessDeletions.
        QWidget* target = about->focusWidget() != nullptr ? about->focusWidget() : about;
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(target, &up);
    };
    const Case cases[] = {
        {"OK", [](frmAbout* about) { about->findChild<QPushButton*>("cmdOK")->click(); }},
        {"Enter", [&](frmAbout* about) { press(about, Qt::Key_Return); }},
        {"keypad Enter", [&](frmAbout* about) { press(about, Qt::Key_Enter); }},
        {"Esc", [&](frmAbout* about) { press(about, Qt::Key_Escape); }},
        {"close box", [](frmAbout* about) { about->close(); }},
    };
    for (const Case& c : cases) {
        // The QPointer turns null by itself when the box is destroyed, which a plain pointer could
        // not show.
        QPointer<frmAbout> about = new frmAbout;
        about->show();
        QApplication::processEvents();
        c.act(about.data());
        ProcessDeletions();
        EXPECT_TRUE(about.isNull()) << c.how << " left the box loaded";
        // Does nothing after a pass, when the pointer is null; after a failure it removes the box
        // so the next case starts without it.
        delete about.data();
    }
}

}  // namespace
