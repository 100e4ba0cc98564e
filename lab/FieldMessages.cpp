// The message lines under a page's boxes.
#include "lab/FieldMessages.h"

#include <QLineEdit>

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
