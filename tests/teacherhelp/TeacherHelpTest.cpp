// The answers to the exercises are for teachers: a student who searches the
// program's help for a phrase of an answer must find nothing, and no student
// topic may link to them; the teacher's file opens in the viewer by path, with
// its own title, contents and topic.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTextBrowser>
#include <QTreeWidget>
#include <memory>
#include <string>
#include <vector>

#include "platform/helpviewer/HelpFile.h"
#include "platform/helpviewer/HelpViewer.h"
#include "platform/helpviewer/HelpViewerWindow.h"
#include "platform/paths/Paths.h"
#include "platform/ui/UserInterface.h"

using namespace platform;

namespace {

class TeacherHelpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        student_ = help::HelpFile::Open(TAMRIX_STUDENT_HELP);
        teacher_ = help::HelpFile::Open(TAMRIX_TEACHER_HELP);
        ASSERT_TRUE(student_) << TAMRIX_STUDENT_HELP;
        ASSERT_TRUE(teacher_) << TAMRIX_TEACHER_HELP;
    }
    void TearDown() override {
        HtmlHelp(0, "", HH_CLOSE_ALL, 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::unique_ptr<help::HelpFile> student_;
    std::unique_ptr<help::HelpFile> teacher_;
};

TEST_F(TeacherHelpTest, PhrasesOfTheAnswersAreFoundOnlyInTheTeachersFile) {
    // Words and sentences from the answers; each must be a real hit in the
    // teacher's file, or the empty student search would prove nothing.
    const char* phrases[] = {
        "Bond count",
        "no helium exists there as atoms",
        "Averaging from too early pulls the mean down",
        "Longer runs of the program's generator do not converge",
        "Teacher's Notes",
    };
    for (const char* phrase : phrases) {
        SCOPED_TRACE(phrase);
        EXPECT_EQ(teacher_->Search(phrase), std::vector<std::string>{"/answers.htm"});
        EXPECT_TRUE(student_->Search(phrase).empty());
    }
}

TEST_F(TeacherHelpTest, NoStudentTopicHoldsOrLinksToTheAnswers) {
    EXPECT_EQ(student_->Find("/answers.htm"), "");
    EXPECT_EQ(student_->Find("/teachernotes.htm"), "");
    for (const std::string& topic : student_->Topics()) {
        SCOPED_TRACE(topic);
        const std::string text = student_->Read(topic).value_or("");
        EXPECT_EQ(text.find("answers.htm"), std::string::npos);
        EXPECT_EQ(text.find("TamrixTeacher"), std::string::npos);
    }
}

TEST_F(TeacherHelpTest, TeachersFileOpensInTheViewerWithItsOwnContents) {
    const HWND handle = HtmlHelp(0, ToProgramPath(TAMRIX_TEACHER_HELP).c_str(), HH_DISPLAY_TOC, 0);
    ASSERT_NE(handle, 0u);
    const std::vector<HelpViewerInfo> viewers = OpenHelpViewers();
    ASSERT_EQ(viewers.size(), 1u);
    EXPECT_EQ(viewers[0].caption, "Tamrix Teacher's Notes");
    EXPECT_EQ(viewers[0].currentTopic, "/answers.htm");

    auto* window = qobject_cast<help::HelpViewerWindow*>(WindowFromHandle(handle));
    ASSERT_NE(window, nullptr);
    const auto* topic = window->findChild<QTextBrowser*>("topic");
    ASSERT_NE(topic, nullptr);
    const QString shown = topic->toPlainText();
    EXPECT_TRUE(shown.contains("Teacher's Notes"));
    EXPECT_TRUE(shown.contains("Bond count"));
    QStringList entries;
    for (const QTreeWidget* tree : window->findChildren<QTreeWidget*>())
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            entries << tree->topLevelItem(i)->text(0);
    EXPECT_TRUE(entries.contains("Teacher's Notes: answers to the exercises"))
        << entries.join(" | ").toStdString();
    EXPECT_FALSE(entries.contains("Welcome to Tamrix"));
}

}  // namespace
