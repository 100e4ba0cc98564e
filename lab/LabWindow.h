// The Tamrix Lab window: the Gas and Ising pages, a status bar, saving with a
// remembered folder, and the Help menu on the program's help viewer.
#pragma once

#include <QMainWindow>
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

  public slots:
    void SaveEverything();
    void SaveChart(LabChart* chart, const QString& kind);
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

    QTabWidget* pages_;
    GasPage* gas_;
    IsingPage* ising_;
    LessonPanel* lesson_;
    std::unique_ptr<HTMLHelp> help_;
};
