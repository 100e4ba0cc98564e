// The Tamrix Lab window and its menus.
#include "lab/LabWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>

#include "helpclass/HTMLHelp.h"
#include "lab/GasPage.h"
#include "lab/IsingPage.h"
#include "lab/LabChart.h"
#include "lab/LabFiles.h"
#include "lab/LatticeViews.h"
#include "lab/Lessons.h"
#include "platform/paths/Paths.h"

namespace {

// Reading and writing both go through these two names, so what RememberFolder stores is what
// LastFolder finds; changing either name loses the remembered folder.
QSettings LabSettings() {
    return QSettings(QStringLiteral("Tamrix"), QStringLiteral("Tamrix Lab"));
}

// The detailed reason is dropped: callers get only success or failure and word their own message.
// Passing the length explicitly keeps any zero bytes in the data.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    std::string error;
    return lab::WriteWholeFile(
        path.toStdString(),
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), error);
}

}  // namespace

LabWindow::LabWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName("frmTamrixLab");
    setWindowTitle(tr("Tamrix Lab"));
    // The tab widget and pages are made without a parent: addTab and setCentralWidget hand them
    // over, so Qt deletes them with the window and the member pointers own nothing.
    pages_ = new QTabWidget;
    pages_->setObjectName("pages");
    gas_ = new GasPage;
    ising_ = new IsingPage;
    pages_->addTab(gas_, tr("Gas"));
    pages_->addTab(ising_, tr("Ising"));
    setCentralWidget(pages_);

    QMenu* file = menuBar()->addMenu(tr("&File"));
    QAction* report = file->addAction(tr("Save &Report..."), this, &LabWindow::SaveReport);
    report->setObjectName("mnuSaveReport");
    report->setShortcut(QKeySequence::Save);
    QAction* save =
        file->addAction(tr("Save Everything on This &Page..."), this, &LabWindow::SaveEverything);
    save->setObjectName("mnuSaveEverything");
    file->addSeparator();
    QAction* exit = file->addAction(tr("E&xit"), this, &QWidget::close);
    exit->setObjectName("mnuLabExit");
    // Ready-made experiments for a class, each one click away.
    QMenu* lessons = menuBar()->addMenu(tr("&Lessons"));
    lessons->setObjectName("mnuLessons");
    for (const Lesson& item : Lessons()) {
        // The id is copied into the lambda, because the loop's reference is gone by the time the
        // menu item is clicked.
        QAction* action =
            lessons->addAction(item.Title, this, [this, id = item.Id] { StartLesson(id); });
        action->setObjectName("mnu" + item.Id);
    }
    lesson_ = new LessonPanel(this);
    addDockWidget(Qt::BottomDockWidgetArea, lesson_);
    lesson_->hide();
    connect(lesson_, &LessonPanel::HelpRequested, this, &LabWindow::ShowHelpTopic);

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    QAction* labHelp = help->addAction(tr("Tamrix Lab &Help"), this, &LabWindow::ShowHelp);
    labHelp->setObjectName("mnuLabHelp");
    labHelp->setShortcut(QKeySequence::HelpContents);
    // The teacher's answers are offered only where the teacher's package put them.
    teacherNotes_ = help->addAction(tr("&Teacher's Notes"), this, &LabWindow::ShowTeacherNotes);
    teacherNotes_->setObjectName("mnuTeacherNotes");
    teacherNotes_->setVisible(TeacherNotesInstalled());
    // The file is looked for again each time the menu opens, so installing or removing the notes
    // while the window is open shows or hides the item without a restart.
    connect(help, &QMenu::aboutToShow, this,
            [this] { teacherNotes_->setVisible(TeacherNotesInstalled()); });

    // Charts are connected once, here, so the pages must have made them in their constructors; one
    // added later would need its own connection before its save request reached SavePicture.
    for (LabChart* chart : gas_->Charts() + ising_->Charts())
        connect(chart, &LabChart::SaveRequested, this, &LabWindow::SavePicture);
    // These views are found by object name. Renaming one in the Gas page makes findChild return
    // null, and its save request is then not connected.
    for (const char* name : {"particleView", "particleView2"})
        connect(gas_->findChild<ParticleView*>(name), &ParticleView::SaveRequested, this,
                &LabWindow::SavePicture);
    connect(ising_->Spins(), &SpinView::SaveRequested, this, &LabWindow::SavePicture);
    // 1280 x 900, or less on a smaller screen: the whole window, title bar
    // included, stays on the screen (the controls scroll and the charts shrink).
    constexpr int kTitleBarAllowance = 40;
    QSize size(1280, 900);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        // Each dimension is limited separately: with 1366 x 728 available, the window becomes 1280
        // x 688. Without a primary screen it stays 1280 x 900.
        size = size.boundedTo(QSize(room.width(), room.height() - kTitleBarAllowance));
    }
    resize(size);
}

// The viewer exists only once some help has been opened, so it may be null here.
LabWindow::~LabWindow() {
    if (help_) help_->HHClose();
}

QStatusBar* LabWindow::CurrentStatusBar() const {
    return pages_->currentWidget() == ising_ ? ising_->StatusBar() : gas_->StatusBar();
}

QString LabWindow::LastFolder() {
    const QString folder = LabSettings().value("LastFolder").toString();
    // A remembered folder that has since been deleted, or sits on a drive no longer attached,
    // falls back to the home folder.
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QDir::homePath();
}

void LabWindow::RememberFolder(const QString& folder) {
    QSettings settings = LabSettings();
    settings.setValue("LastFolder", folder);
}

bool LabWindow::TeacherNotesInstalled() {
    return !platform::FileExistenceTest(platform::ApplicationFolder() + "\\TamrixTeacher.chm")
                .empty();
}

void LabWindow::SaveEverything() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, tr("Save Everything on This Page"), LastFolder());
    // An empty name means the dialog was cancelled, which ends quietly without touching the
    // remembered folder.
    if (folder.isEmpty()) return;
    RememberFolder(folder);
    QString error;
    const QStringList written = pages_->currentWidget() == gas_ ? gas_->SaveAll(folder, error)
                                                                : ising_->SaveAll(folder, error);
    // Failure is told by the error text, not by the list, so a page that writes no files still
    // counts as a success.
    if (!error.isEmpty()) {
        QMessageBox::warning(this, tr("Tamrix Lab"), error);
        return;
    }
    CurrentStatusBar()->showMessage(tr("Saved %1 files in %2").arg(written.size()).arg(folder));
}

// Both pages save their files first, and the HTML is built from the lists they return and written
// last, so report.html appears only once everything it lists has been saved. A failure part way
// returns an empty string but leaves the folder and the files already written. The error text must
// be empty on entry, since it is tested after each SaveAll.
QString LabWindow::WriteReport(const QString& parent, QString& error) {
    // The time uses hyphens because Windows does not allow colons in file names.
    const QString stamp = QDateTime::currentDateTime().toString("yyyy-MM-dd hh-mm-ss");
    QString folder = parent + "/Tamrix Lab report " + stamp;
    // A second report within the same second gets " (2)" after its name, the next " (3)", so an
    // existing report is never mixed with a new one.
    for (int n = 2; QFileInfo::exists(folder); ++n)
        folder = parent + "/Tamrix Lab report " + stamp + " (" + QString::number(n) + ")";
    if (!QDir().mkpath(folder)) {
        error = tr("Could not make the folder %1.").arg(folder);
        return {};
    }
    const QStringList gasFiles = gas_->SaveAll(folder, error);
    if (!error.isEmpty()) return {};
    const QStringList isingFiles = ising_->SaveAll(folder, error);
    if (!error.isEmpty()) return {};
    QString html = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                   tr("Tamrix Lab report") +
                   "</title>\n<style>body { font-family: sans-serif; max-width: 60em; } "
                   "th { text-align: left; padding-right: 1em; } td { padding-right: 1em; "
                   "}</style>\n</head>\n<body>\n";
    html += "<h1>" + tr("Tamrix Lab report") + "</h1>\n<p>" +
            tr("Written by Tamrix Lab %1 on %2. Every picture is here as PNG and as SVG; the "
               "tables are the "
               "CSV files beside this page.")
                .arg(QCoreApplication::applicationVersion(),
                     QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm"))
                .toHtmlEscaped() +
            "</p>\n";
    html += gas_->ReportHtml(gasFiles) + ising_->ReportHtml(isingFiles);
    QStringList tables;
    // Links carry the bare file name, not the full path, so the report folder can be moved or
    // copied and they still work. Pictures are left out of this list.
    for (const QString& path : gasFiles + isingFiles)
        if (path.endsWith(".csv") || path.endsWith(".txt")) tables << QFileInfo(path).fileName();
    if (!tables.isEmpty()) {
        html += "<h2>" + tr("Tables") + "</h2>\n<ul>\n";
        for (const QString& name : tables)
            html += "<li><a href=\"" + name.toHtmlEscaped() + "\">" + name.toHtmlEscaped() +
                    "</a></li>\n";
        html += "</ul>\n";
    }
    html += "</body>\n</html>\n";
    // The bytes must be UTF-8 to match the charset declared in the page's head.
    if (!WriteFile(folder + "/report.html", html.toUtf8())) {
        error = tr("Could not write %1.").arg(folder + "/report.html");
        return {};
    }
    return folder;
}

void LabWindow::SaveReport() {
    const QString parent =
        QFileDialog::getExistingDirectory(this, tr("Save Report in"), LastFolder());
    if (parent.isEmpty()) return;
    RememberFolder(parent);
    QString error;
    const QString folder = WriteReport(parent, error);
    // WriteReport sets the error on each path that returns an empty folder, so the warning has
    // text to show.
    if (folder.isEmpty()) {
        QMessageBox::warning(this, tr("Tamrix Lab"), error);
        return;
    }
    CurrentStatusBar()->showMessage(tr("Report saved in %1").arg(folder));
}

// Serves the charts, the particle views and the spin view alike. The kind picks the dialog's
// filter, the file's suffix and the way of writing; the source's object name becomes the suggested
// file name.
void LabWindow::SavePicture(QWidget* source, const QString& kind) {
    const auto* picture = dynamic_cast<const Picture*>(source);
    ExportSize size;
    // The size is asked for only for a PNG, before the file dialog, and cancelling it ends the
    // save. An SVG is written with the default ExportSize.
    if (kind == "png" && !AskExportSize(this, size)) return;
    const QString filter = kind == "png"   ? tr("PNG pictures (*.png)")
                           : kind == "svg" ? tr("SVG drawings (*.svg)")
                                           : tr("CSV tables (*.csv)");
    const QString suggested = LastFolder() + "/" + source->objectName() + "." + kind;
    QString path = QFileDialog::getSaveFileName(this, tr("Save"), suggested, filter);
    if (path.isEmpty()) return;
    // A name typed without the suffix gets it, so "plot" becomes "plot.png", while "plot.PNG" is
    // kept as it is.
    if (!path.endsWith("." + kind, Qt::CaseInsensitive)) path += "." + kind;
    RememberFolder(QFileInfo(path).absolutePath());
    bool saved = false;
    if (kind == "png" && picture) {
        saved = picture->SavePng(path, size);
    } else if (kind == "svg" && picture) {
        saved = picture->SaveSvg(path, size);
    } else if (auto* chart = qobject_cast<LabChart*>(source)) {
        // The text is held in a local so that its bytes outlive the call. A source that fits none
        // of the branches leaves saved false and ends in the warning below.
        const std::string csv = chart->Csv();
        saved = WriteFile(path, QByteArray(csv.data(), static_cast<qsizetype>(csv.size())));
    }
    if (!saved) {
        QMessageBox::warning(this, tr("Tamrix Lab"), tr("Could not write %1.").arg(path));
        return;
    }
    CurrentStatusBar()->showMessage(tr("Saved %1").arg(path));
}

void LabWindow::ShowHelp() {
    ShowHelpTopic("lab.htm");
}

void LabWindow::ShowHelpTopic(const QString& topic) {
    // The viewer is made on first use and shared with the Teacher's Notes, so the help file has to
    // be set on each call: the last one shown may have been the other.
    if (!help_) help_ = std::make_unique<HTMLHelp>();
    help_->CHMFile(platform::ApplicationFolder() + "\\Tamrix.chm");
    help_->HHTopicURL(topic.toStdString());
    HTMLHelp::HWND noCallingWindow = 0;
    help_->HHDisplayTopicURL(noCallingWindow);
}

// The lesson sets up the pages first, then the panel shows its text. An id that matches no lesson
// does nothing.
void LabWindow::StartLesson(const QString& id) {
    for (const Lesson& item : Lessons()) {
        if (item.Id != id) continue;
        item.Start({*gas_, *ising_, *pages_});
        lesson_->Show(item);
        statusBar()->showMessage(tr("Lesson: %1").arg(item.Title));
        return;
    }
}

void LabWindow::ShowTeacherNotes() {
    // The menu's own check ran when it opened, so the file is tested again at the moment of use.
    if (!TeacherNotesInstalled()) {
        // Removed while the window was open: the item goes with it.
        teacherNotes_->setVisible(false);
        const QString text =
            tr("The Teacher's Notes are not installed (the tamrix-teacher package).");
        CurrentStatusBar()->showMessage(text);
        QMessageBox::information(this, tr("Teacher's Notes"), text);
        return;
    }
    if (!help_) help_ = std::make_unique<HTMLHelp>();
    help_->CHMFile(platform::ApplicationFolder() + "\\TamrixTeacher.chm");
    HTMLHelp::HWND noCallingWindow = 0;
    help_->HHDisplayContents(noCallingWindow);
}

// Work on both pages is stopped whichever tab is shown, since a run or sweep may be going on in
// the hidden one. The close is then accepted without asking.
void LabWindow::closeEvent(QCloseEvent* event) {
    gas_->StopRun();
    ising_->StopRun();
    ising_->StopSweep();
    event->accept();
}
