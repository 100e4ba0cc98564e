// The Tamrix Lab window and its menus.
#include "lab/LabWindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>

#include "helpclass/HTMLHelp.h"
#include "lab/GasPage.h"
#include "lab/IsingPage.h"
#include "lab/LabChart.h"
#include "lab/Lessons.h"
#include "platform/paths.h"

namespace {

QSettings LabSettings() {
    return QSettings(QStringLiteral("Tamrix"), QStringLiteral("Tamrix Lab"));
}

}  // namespace

LabWindow::LabWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName("frmTamrixLab");
    setWindowTitle(tr("Tamrix Lab"));
    pages_ = new QTabWidget;
    pages_->setObjectName("pages");
    gas_ = new GasPage;
    ising_ = new IsingPage;
    pages_->addTab(gas_, tr("Gas"));
    pages_->addTab(ising_, tr("Ising"));
    setCentralWidget(pages_);
    statusBar()->setObjectName("statusBar");
    statusBar()->showMessage(tr("Ready"));

    QMenu* file = menuBar()->addMenu(tr("&File"));
    QAction* save = file->addAction(tr("&Save Everything on This Page..."), this, &LabWindow::SaveEverything);
    save->setObjectName("mnuSaveEverything");
    save->setShortcut(QKeySequence::Save);
    file->addSeparator();
    QAction* exit = file->addAction(tr("E&xit"), this, &QWidget::close);
    exit->setObjectName("mnuLabExit");
    // Ready-made experiments for a class, each one click away.
    QMenu* lessons = menuBar()->addMenu(tr("&Lessons"));
    lessons->setObjectName("mnuLessons");
    for (const Lesson& item : Lessons()) {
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
    QAction* notes = help->addAction(tr("&Teacher's Notes"), this, &LabWindow::ShowTeacherNotes);
    notes->setObjectName("mnuTeacherNotes");

    connect(gas_, &GasPage::StatusMessage, this, [this](const QString& text) { statusBar()->showMessage(text); });
    connect(ising_, &IsingPage::StatusMessage, this, [this](const QString& text) { statusBar()->showMessage(text); });
    ConnectCharts();
    resize(1280, 900);
}

LabWindow::~LabWindow() {
    if (help_) help_->HHClose();
}

void LabWindow::ConnectCharts() {
    QList<LabChart*> charts = gas_->Charts() + ising_->Charts();
    for (LabChart* chart : charts) connect(chart, &LabChart::SaveRequested, this, &LabWindow::SaveChart);
}

QString LabWindow::LastFolder() {
    const QString folder = LabSettings().value("LastFolder").toString();
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QDir::homePath();
}

void LabWindow::RememberFolder(const QString& folder) {
    QSettings settings = LabSettings();
    settings.setValue("LastFolder", folder);
}

void LabWindow::SaveEverything() {
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Save Everything on This Page"), LastFolder());
    if (folder.isEmpty()) return;
    RememberFolder(folder);
    QString error;
    const QStringList written = pages_->currentWidget() == gas_ ? gas_->SaveAll(folder, error)
                                                                : ising_->SaveAll(folder, error);
    if (!error.isEmpty()) {
        QMessageBox::warning(this, tr("Tamrix Lab"), error);
        return;
    }
    statusBar()->showMessage(tr("Saved %1 files in %2").arg(written.size()).arg(folder));
}

void LabWindow::SaveChart(LabChart* chart, const QString& kind) {
    const QString filter = kind == "png" ? tr("PNG pictures (*.png)")
                           : kind == "svg" ? tr("SVG drawings (*.svg)")
                                           : tr("CSV tables (*.csv)");
    const QString suggested = LastFolder() + "/" + chart->objectName() + "." + kind;
    QString path = QFileDialog::getSaveFileName(this, tr("Save"), suggested, filter);
    if (path.isEmpty()) return;
    if (!path.endsWith("." + kind, Qt::CaseInsensitive)) path += "." + kind;
    RememberFolder(QFileInfo(path).absolutePath());
    bool saved = false;
    if (kind == "png") {
        saved = chart->SavePng(path);
    } else if (kind == "svg") {
        saved = chart->SaveSvg(path);
    } else {
        QFile file(path);
        const std::string csv = chart->Csv();
        saved = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                file.write(csv.data(), static_cast<qint64>(csv.size())) == static_cast<qint64>(csv.size());
    }
    if (!saved) {
        QMessageBox::warning(this, tr("Tamrix Lab"), tr("Could not write %1.").arg(path));
        return;
    }
    statusBar()->showMessage(tr("Saved %1").arg(path));
}

void LabWindow::ShowHelp() {
    ShowHelpTopic("lab.htm");
}

void LabWindow::ShowHelpTopic(const QString& topic) {
    if (!help_) help_ = std::make_unique<HTMLHelp>();
    help_->CHMFile(platform::ApplicationFolder() + "\\Tamrix.chm");
    help_->HHTopicURL(topic.toStdString());
    HTMLHelp::HWND noCallingWindow = 0;
    help_->HHDisplayTopicURL(noCallingWindow);
}

void LabWindow::StartLesson(const QString& id) {
    for (const Lesson& item : Lessons()) {
        if (item.Id != id) continue;
        item.Start(*this);
        lesson_->Show(item);
        statusBar()->showMessage(tr("Lesson: %1").arg(item.Title));
        return;
    }
}

void LabWindow::ShowTeacherNotes() {
    const std::string path = platform::ApplicationFolder() + "\\TamrixTeacher.chm";
    if (platform::FileExistenceTest(path).empty()) {
        const QString text = tr("The Teacher's Notes are not installed: TamrixTeacher.chm is not in %1.")
                                 .arg(QString::fromStdString(platform::ApplicationFolder()));
        statusBar()->showMessage(text);
        QMessageBox::information(this, tr("Teacher's Notes"), text);
        return;
    }
    if (!help_) help_ = std::make_unique<HTMLHelp>();
    help_->CHMFile(path);
    HTMLHelp::HWND noCallingWindow = 0;
    help_->HHDisplayContents(noCallingWindow);
}

void LabWindow::closeEvent(QCloseEvent* event) {
    gas_->StopRun();
    ising_->StopRun();
    ising_->StopSweep();
    event->accept();
}
