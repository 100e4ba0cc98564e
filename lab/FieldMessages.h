// What the lab's two pages share in their layout: a message in words right
// under the box it is about (each form box gets a red line of its own, empty
// until something typed there cannot be used), and the page's frame of
// scrolling controls, content and status bar.
#pragma once

#include <QFormLayout>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QStatusBar>
#include <QString>
#include <QStringList>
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

// Lays page out: the controls on the left in a scroll area (so a small screen
// scrolls them and the content keeps its room), the content beside them, and
// a status bar of the page's own below; returns the status bar.
QStatusBar* LayOutPage(QWidget* page, QWidget* controls, QLayout* content, const QString& name);

// The report's pictures among the files a page wrote: an <img> for each PNG.
QString ReportPictures(const QStringList& written);
