// The Tamrix Lab window: the Gas and Ising pages (each with its own status
// bar), saving pictures, tables and a whole report with a remembered folder,
// and the Help menu on the program's help viewer.
#pragma once

#include <QMainWindow>
#include <QStatusBar>
#include <QTabWidget>
#include <memory>

class GasPage;
class IsingPage;
class LabChart;
class LessonPanel;
class HTMLHelp;

class LabWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit LabWindow(QWidget* parent = nullptr);
    ~LabWindow() override;

    GasPage* Gas() const { return gas_; }
    IsingPage* Ising() const { return ising_; }
    QTabWidget* Pages() const { return pages_; }
    LessonPanel* LessonShown() const { return lesson_; }

    // The folder saving starts in: the last one used, kept between sessions.
    static QString LastFolder();
    static void RememberFolder(const QString& folder);

    // Writes a report into a new folder inside `parent`: every chart and
    // picture of both pages (PNG and SVG), the tables, and report.html with
    // the runs' settings and results. Returns the report's folder, or an
    // empty string with error set.
    QString WriteReport(const QString& parent, QString& error);
    // Whether TamrixTeacher.chm is in the application folder now.
    static bool TeacherNotesInstalled();
    // The status bar of the page shown.
    QStatusBar* CurrentStatusBar() const;

  public slots:
    void SaveEverything();
    void SaveReport();
    // Asks for a file (and, for a PNG, its size) and writes the picture or table.
    void SavePicture(QWidget* picture, const QString& kind);
    void ShowHelp();
    void ShowTeacherNotes();
    // A topic of Tamrix.chm, such as a lesson's page.
    void ShowHelpTopic(const QString& topic);
    // Starts the lesson of that id (Lessons()) and shows what to look for.
    void StartLesson(const QString& id);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void ConnectCharts();

    QAction* teacherNotes_ = nullptr;
    QTabWidget* pages_;
    GasPage* gas_;
    IsingPage* ising_;
    LessonPanel* lesson_;
    std::unique_ptr<HTMLHelp> help_;
};
