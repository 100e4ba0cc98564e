// Answers modal message boxes as a person would: waits for the box, reads its
// caption, text and icon, and presses OK.
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>
#include <vector>

namespace testing_support {

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};

// While alive, every QMessageBox that opens (modal, or blocking no window) is
// recorded and dismissed with OK (or with the action given).
class ModalBoxAnswerer {
  public:
    using Action = std::function<void(QMessageBox&)>;
    explicit ModalBoxAnswerer(Action beforeOk = {});
    ~ModalBoxAnswerer();
    ModalBoxAnswerer(const ModalBoxAnswerer&) = delete;
    ModalBoxAnswerer& operator=(const ModalBoxAnswerer&) = delete;

    const std::vector<SeenBox>& boxes() const { return boxes_; }

  private:
    void poll();
    Action beforeOk_;
    std::vector<SeenBox> boxes_;
    class QTimer* timer_;
};

}  // namespace testing_support
