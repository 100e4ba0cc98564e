// A message in words right under the box it is about: each form box of a lab
// page gets a red line of its own, empty until something typed there cannot
// be used.
#pragma once

#include <QFormLayout>
#include <QHash>
#include <QLabel>
#include <QString>
#include <QWidget>

class FieldMessages {
  public:
    // Adds `field` to the form under `label`, with its message line below it.
    void AddRow(QFormLayout* form, const QString& label, QWidget* field);
    // Shows text under field (and nothing under the others), moving the focus there.
    void Show(QWidget* field, const QString& text);
    void Clear();
    // The message under a field now ("" for none).
    QString Text(QWidget* field) const;

  private:
    QHash<QWidget*, QLabel*> lines_;
};
