// Polls for the message box on screen and answers it, so that code under test
// that waits for the box runs on exactly as it does for a user.
#include "tests/support/ModalBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

namespace testing_support {

ModalBoxAnswerer::ModalBoxAnswerer(Action beforeOk)
    : beforeOk_(std::move(beforeOk)), timer_(new QTimer) {
    QObject::connect(timer_, &QTimer::timeout, [this] { poll(); });
    timer_->start(5);
}

ModalBoxAnswerer::~ModalBoxAnswerer() {
    delete timer_;
}

// The modal box in front, or else a box that blocks no window (the help
// class's boxes, which have no owner).
QMessageBox* ShownBox() {
    if (auto* modal = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        return modal;
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (box != nullptr && box->isVisible()) return box;
    }
    return nullptr;
}

void ModalBoxAnswerer::poll() {
    QMessageBox* box = ShownBox();
    if (box == nullptr || !box->isVisible()) return;
    SeenBox seen;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    for (QAbstractButton* button : box->buttons()) seen.buttons << button->text();
    boxes_.push_back(seen);
    if (beforeOk_) beforeOk_(*box);
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
        ok->click();
    } else {
        box->done(QMessageBox::Ok);
    }
}

}  // namespace testing_support
