// A small frameless window of plain text at a screen point, gone on the next
// click, key or loss of focus.
#pragma once

#include <QWidget>
#include <string>

#include "platform/helpviewer.h"
#include "platform/helpviewer/chm/PopupText.h"

class QLabel;

namespace platform::help {

struct PopupLook {
    COLORREF foreground = 0;
    COLORREF background = 0;
    RECT margins{-1, -1, -1, -1};
    chm::PopupFont font;
};

class TextPopup : public QWidget {
    Q_OBJECT
  public:
    TextPopup(const std::string& text, POINT position, const PopupLook& look, QWidget* owner);
    HelpPopupInfo info() const;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    std::string text_;
    COLORREF foreground_ = 0;
    COLORREF background_ = 0;
    RECT margins_{};
    chm::PopupFont font_;
    bool wasActive_ = false;
};

}  // namespace platform::help
