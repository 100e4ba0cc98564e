// Text popups: colours, margins and font from the caller's record, the text
// always shown as plain text.
#include "platform/helpviewer/TextPopup.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/ui/UserInterface.h"

namespace platform::help {

namespace {

// Does nearly all its work in the constructor: settles the colours, lays out one label, takes its
// size from it and moves to a spot on the screen. The members keep the settled values rather than
// the requested ones, so info() reports what is shown. The event handlers only decide when to
// close, and closing deletes the object, so outside holders need a pointer that notices this.
constexpr COLORREF kDefaultColor = 0xFFFFFFFF;
constexpr int kDefaultMargin = 8;
constexpr int kMaxMargin = 100;

// A COLORREF has red in its lowest byte, so 0x0000FF is pure red.
QColor FromColorRef(COLORREF color) {
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}
// The reverse packing, with the top byte 0: the colour (255, 255, 225) becomes 0xE1FFFF.
COLORREF ToColorRef(const QColor& color) {
    return static_cast<COLORREF>(color.red()) | (static_cast<COLORREF>(color.green()) << 8) |
           (static_cast<COLORREF>(color.blue()) << 16);
}

// Negative means unset: -1 gives 8, 0 stays 0, and 250 is cut to 100.
int Margin(std::int32_t given) {
    return given < 0 ? kDefaultMargin : std::min(given, kMaxMargin);
}

}  // namespace

// The parent is the owner's top-level window, which takes the popup with it when destroyed.
TextPopup::TextPopup(const std::string& text, POINT position, const PopupLook& look, QWidget* owner)
    : QWidget(owner ? owner->window() : nullptr, Qt::Popup | Qt::FramelessWindowHint),
      text_(text),
      font_(look.font) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("HelpPopup"));

    // Text in the colour of its background (both 0 when the caller leaves them
    // unset) could not be read; such a pair, and "no colour", give the
    // platform's tooltip colours.
    QColor foreground = FromColorRef(look.foreground);
    QColor background = FromColorRef(look.background);
    bool unreadable = look.foreground == look.background;
    if (unreadable || look.foreground == kDefaultColor)
        foreground = palette().color(QPalette::ToolTipText);
    if (unreadable || look.background == kDefaultColor)
        background = palette().color(QPalette::ToolTipBase);
    // Filling in one colour can create a new clash, for example a white foreground from the caller
    // on a platform whose tooltip background is white too.
    if (foreground == background) {
        foreground = Qt::black;
        background = QColor(255, 255, 225);
    }
    foreground_ = ToColorRef(foreground);
    background_ = ToColorRef(background);

    QPalette colours = palette();
    colours.setColor(QPalette::Window, background);
    colours.setColor(QPalette::WindowText, foreground);
    setPalette(colours);
    setAutoFillBackground(true);

    margins_ = RECT{Margin(look.margins.left), Margin(look.margins.top), Margin(look.margins.right),
                    Margin(look.margins.bottom)};
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margins_.left, margins_.top, margins_.right, margins_.bottom);
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("popupText"));
    // By default QLabel guesses whether text is rich; this makes a text such as "<b>" appear
    // literally.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(QString::fromStdString(text_));
    QFont shown(QString::fromStdString(font_.family), font_.pointSize);
    shown.setBold(font_.bold);
    shown.setItalic(font_.italic);
    shown.setUnderline(font_.underline);
    label->setFont(shown);
    label->setPalette(colours);
    label->setMaximumWidth(420);
    layout->addWidget(label);
    // Must come before the placement below, which uses width() and height().
    adjustSize();

    // Keep the whole popup on the screen that holds the point.
    QPoint point(position.x, position.y);
    QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        QRect area = screen->availableGeometry();
        // With a screen spanning 0 to 1919 and a popup 300 wide, x = 1800 becomes 1619. The inner
        // max keeps the upper bound from falling below the lower one, which std::clamp forbids,
        // when the popup is wider than the screen.
        point.setX(
            std::clamp(point.x(), area.left(), std::max(area.left(), area.right() - width())));
        point.setY(
            std::clamp(point.y(), area.top(), std::max(area.top(), area.bottom() - height())));
    }
    move(point);
}

HelpPopupInfo TextPopup::info() const {
    HelpPopupInfo info;
    // The cast is needed because info() is const while the handle is asked for with a plain widget
    // pointer.
    info.handle = WindowHandle(const_cast<TextPopup*>(this));
    info.owner = parentWidget() ? WindowHandle(parentWidget()) : 0;
    info.text = text_;
    info.foreground = foreground_;
    info.background = background_;
    info.fontFamily = font_.family;
    info.pointSize = font_.pointSize;
    info.bold = font_.bold;
    info.italic = font_.italic;
    info.underline = font_.underline;
    info.position = POINT{pos().x(), pos().y()};
    info.margins = margins_;
    return info;
}

void TextPopup::mousePressEvent(QMouseEvent*) {
    close();
}
void TextPopup::keyPressEvent(QKeyEvent*) {
    close();
}
// Focus changes before the popup was first active are ignored, so that it does not close while
// still being shown.
void TextPopup::focusOutEvent(QFocusEvent*) {
    if (wasActive_) close();
}
// Qt sends the same event for gaining and losing activation: the first gain sets wasActive_, and a
// later loss closes the popup.
void TextPopup::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            wasActive_ = true;
        else if (wasActive_)
            close();
    }
    QWidget::changeEvent(event);
}

}  // namespace platform::help
