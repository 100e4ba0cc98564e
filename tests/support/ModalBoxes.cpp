// Polls for the active modal box and answers it, so that code under test that
// calls exec() runs on exactly as it does for a user.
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

ModalBoxAnswerer::~ModalBoxAnswerer() { delete timer_; }

void ModalBoxAnswerer::poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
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
