// The message lines under a page's boxes, and the page's frame.
#include "lab/FieldMessages.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

void FieldMessages::AddRow(QFormLayout* form, const QString& label, QWidget* field) {
    form->addRow(label, field);
    auto* line = new QLabel;
    line->setObjectName(field->objectName() + "Message");
    line->setWordWrap(true);
    line->setStyleSheet("color: #b00000");
    line->hide();
    form->addRow(QString(), line);
    lines_.insert(field, line);
}

void FieldMessages::Show(QWidget* field, const QString& text) {
    Clear();
    QLabel* line = lines_.value(field);
    if (!line) return;
    line->setText(text);
    line->show();
    field->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
}

void FieldMessages::Clear() {
    for (QLabel* line : lines_) {
        line->clear();
        line->hide();
    }
}

QString FieldMessages::Text(QWidget* field) const {
    const QLabel* line = lines_.value(field);
    return line ? line->text() : QString();
}

namespace {

// A wheel turned over a spin box, a list or a slider that the user has not
// clicked into scrolls the controls column instead of changing the value the
// pointer happens to pass over.
class WheelScrollsPastUnfocused : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() != QEvent::Wheel || !widget || widget->hasFocus()) return false;
        if (QWidget* parent = widget->parentWidget()) QCoreApplication::sendEvent(parent, event);
        return true;
    }
};

}  // namespace

QStatusBar* LayOutPage(QWidget* page, QWidget* controls, QLayout* content, const QString& name) {
    auto* wheelGuard = new WheelScrollsPastUnfocused(controls);
    QList<QWidget*> valued;
    for (QWidget* w : controls->findChildren<QAbstractSpinBox*>()) valued << w;
    for (QWidget* w : controls->findChildren<QComboBox*>()) valued << w;
    for (QWidget* w : controls->findChildren<QAbstractSlider*>()) valued << w;
    for (QWidget* w : valued) {
        w->setFocusPolicy(Qt::StrongFocus);
        w->installEventFilter(wheelGuard);
    }
    auto* scroll = new QScrollArea;
    scroll->setObjectName(name + "Controls");
    scroll->setWidget(controls);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // As wide as the controls' own least width, so that no label or box is
    // cut at the right (the column scrolls only up and down).
    scroll->setFixedWidth(std::max(290, controls->minimumSizeHint().width() +
                                            scroll->verticalScrollBar()->sizeHint().width()));
    auto* status = new QStatusBar;
    status->setObjectName(name + "StatusBar");
    status->setSizeGripEnabled(false);
    auto* body = new QHBoxLayout;
    body->addWidget(scroll);
    body->addLayout(content, 1);
    auto* frame = new QVBoxLayout(page);
    frame->addLayout(body, 1);
    frame->addWidget(status);
    status->showMessage(QObject::tr("Ready"));
    return status;
}

QString ReportPictures(const QStringList& written) {
    QString html;
    for (const QString& path : written)
        if (path.endsWith(".png"))
            html += "<p><img src=\"" + QFileInfo(path).fileName().toHtmlEscaped() +
                    "\" width=\"800\" alt=\"" + QFileInfo(path).completeBaseName().toHtmlEscaped() +
                    "\"></p>\n";
    return html;
}
