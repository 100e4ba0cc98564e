// The installed-help check: the real menu command, the real help class and
// viewer, and the real shut-down; only the end of the program carries the result.
#include "shell/HelpCheck.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "platform/helpviewer/HelpViewer.h"
#include "platform/ui/UserInterface.h"
#include "shell/frmTamrixMain.h"

namespace shell {

namespace {

// Answers any modal box that comes up while the command runs, and remembers it.
void AnswerBoxesFrom(QObject* context, bool& boxSeen) {
    auto* timer = new QTimer(context);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, context, [&boxSeen] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) return;
        boxSeen = true;
        const auto* box = qobject_cast<QMessageBox*>(modal);
        const QString text = box != nullptr ? box->text() : modal->windowTitle();
        std::printf("box: %s\n", text.simplified().toUtf8().constData());
        modal->close();
    });
    timer->start();
}

}  // namespace

void CheckHelpAndExit(frmTamrixMain& window) {
    bool boxSeen = false;
    AnswerBoxesFrom(&window, boxSeen);

    auto* command = window.findChild<QAction*>(QStringLiteral("mnuTamrixHelp"));
    if (command == nullptr) {
        std::printf("box: the Help menu has no \"Tamrix Help\" command\n");
        boxSeen = true;
    } else {
        command->trigger();
    }
    // The viewer fills itself from events the command has queued.
    platform::YieldEvents();

    const std::vector<platform::HelpViewerInfo> viewers = platform::OpenHelpViewers();
    for (const platform::HelpViewerInfo& viewer : viewers) {
        std::printf("viewer: %s %s\n", viewer.file.c_str(), viewer.currentTopic.c_str());
    }
    const bool found = !viewers.empty() && !boxSeen;
    platform::SetEndProgramActionForTesting([found] {
        std::fflush(nullptr);
        std::_Exit(found ? EXIT_SUCCESS : EXIT_FAILURE);
    });
    window.mnuExit_Click();
}

}  // namespace shell
