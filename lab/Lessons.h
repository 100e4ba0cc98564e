// The Lab's lessons: ready-made experiments a class can start in one click.
// Each sets every control of its page, starts the run (and its ramp or field
// cycle), and shows a short panel of what to look for, with a link to the
// lesson's help topic.
#pragma once

#include <QDockWidget>
#include <QString>
#include <functional>
#include <vector>

class GasPage;
class IsingPage;
class QLabel;
class QPushButton;
class QTabWidget;

// What a lesson sets up: the two pages, and the tabs that show one of them.
struct LessonPages {
    GasPage& Gas;
    IsingPage& Ising;
    QTabWidget& Tabs;
};

struct Lesson {
    QString Id;       // the help topic is Id + ".htm"; menu items are "mnuLesson" + Id
    QString Title;    // as the Lessons menu shows it
    QString LookFor;  // rich text: what to watch, a few lines
    // Stops what runs on the lesson's page, sets its controls and starts.
    std::function<void(const LessonPages&)> Start;
};

const std::vector<Lesson>& Lessons();

// The panel under the pages: the lesson's title, what to look for, and a
// button to its help topic.
class LessonPanel : public QDockWidget {
    Q_OBJECT
  public:
    explicit LessonPanel(QWidget* parent = nullptr);
    void Show(const Lesson& lesson);
    const QString& LessonId() const { return id_; }
    QString Text() const;

  signals:
    void HelpRequested(const QString& topic);

  private:
    QString id_;
    QLabel* text_;
    QPushButton* help_;
};
