// The program's message boxes on QMessageBox: the plain box (OK, no icon) and
// the record-driven MessageBoxIndirect form with its icon.
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <algorithm>

#include "platform/runtime/Runtime.h"
#include "platform/ui/AppIcon.h"
#include "platform/ui/UserInterface.h"

namespace platform {

namespace {

// "\r\n", "\r" and "\n" each break a line once.
QString BoxText(const char* text) {
    if (text == nullptr) return QString();
    QString out = QString::fromUtf8(text);
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

QString BoxTitle(const char* title) {
    if (title == nullptr || *title == '\0') return QString::fromStdString(ApplicationTitle());
    return QString::fromUtf8(title);
}

// Ends a wait for a box that blocks no window: the box answers (finished) or
// is hidden some other way, so the caller never waits for a box nobody sees.
class BoxWait : public QObject {
  public:
    explicit BoxWait(QMessageBox& box) : box_(box) {
        box.installEventFilter(this);
        connect(&box, &QDialog::finished, &loop_, &QEventLoop::quit);
    }
    void run() {
        box_.show();
        if (box_.isVisible()) loop_.exec(QEventLoop::DialogExec);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &box_ && event->type() == QEvent::Hide) loop_.quit();
        return false;
    }

  private:
    QMessageBox& box_;
    QEventLoop loop_;
};

// Window managers write a title in a font of their own, mostly bold, beside an
// icon and the frame's buttons (openbox keeps minimize and maximize on a box
// whatever the box asks), and cut what does not fit. The box is made wide
// enough for its title in the program's font made bold, with a tenth to spare
// for a wider font and the room of an icon and three buttons with their
// padding; the box sizes itself from its layout's least width.
void WidenForTitle(QMessageBox& box) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics metrics(font);
    int needed =
        metrics.horizontalAdvance(box.windowTitle()) * 11 / 10 + 8 * (metrics.height() + 2);
    if (const QScreen* screen = box.screen()) {
        needed = std::min(needed, screen->availableGeometry().width() - 40);
    }
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) {
        box.setMinimumWidth(needed);
        return;
    }
    const QMargins margins = grid->contentsMargins();
    const int inside = needed - margins.left() - margins.right();
    if (inside <= 0) return;
    grid->addItem(new QSpacerItem(inside, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, std::max(1, grid->columnCount()));
}

int ShowBox(const QString& text, const QString& title, QMessageBox::Icon icon, QWidget* owner,
            Qt::WindowModality modality) {
    if (qApp == nullptr) return 0;
    QMessageBox box(owner);
    box.setWindowModality(modality);
    box.setWindowIcon(ApplicationIcon());
    box.setWindowTitle(title);
    // Plain text: a message that happens to contain "<" must show as typed.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setIcon(icon);
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    WidenForTitle(box);
    if (modality == Qt::NonModal) {
        // exec() would make the box modal whatever it was set to; the caller
        // still waits here for OK while every window goes on taking input.
        BoxWait(box).run();
    } else {
        box.exec();
    }
    return IDOK;
}

QMessageBox::Icon IconOfStyle(std::uint32_t style) {
    switch (style & 0xF0u) {
        case MB_ICONHAND:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONEXCLAMATION:
            return QMessageBox::Warning;
        case MB_ICONASTERISK:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

}  // namespace

int MessageBox(const std::string& prompt, const std::string& title) {
    return MessageBox(prompt, title, QApplication::activeWindow());
}

int MessageBox(const std::string& prompt, const std::string& title, QWidget* owner) {
    return ShowBox(BoxText(prompt.c_str()), BoxTitle(title.c_str()), QMessageBox::NoIcon, owner,
                   Qt::ApplicationModal);
}

int MessageBoxIndirect(const MSGBOXPARAMS* params) {
    if (params == nullptr || params->cbSize != MSGBOXPARAMS_SIZE) return 0;
    // Only the OK button is offered: the program's records never ask for others.
    // The modality of such a box binds its owner alone: a box without an owner
    // disables no window of the program, one with an owner disables that window.
    QWidget* owner = WindowFromHandle(params->hwndOwner);
    return ShowBox(BoxText(params->lpszText), BoxTitle(params->lpszCaption),
                   IconOfStyle(params->dwStyle), owner,
                   owner == nullptr ? Qt::NonModal : Qt::WindowModal);
}

}  // namespace platform
