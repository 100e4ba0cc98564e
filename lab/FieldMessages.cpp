// The message lines under a page's boxes, and the page's frame.
#include "lab/FieldMessages.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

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

QStatusBar* LayOutPage(QWidget* page, QWidget* controls, QLayout* content, const QString& name) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(name + "Controls");
    scroll->setWidget(controls);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedWidth(290);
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
