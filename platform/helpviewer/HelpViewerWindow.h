// The viewer window: navigation tabs (contents, index, search) beside the topic
// pane, with back, forward, home and a window menu.
#pragma once

#include <QTextBrowser>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/helpviewer/HelpFile.h"

class QDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QSplitter;
class QTabWidget;
class QToolBar;
class QTreeWidget;

namespace platform::help {

// The topic pane: reads pages, pictures and style sheets from inside the help
// file only, and never runs scripts.
class TopicBrowser : public QTextBrowser {
    Q_OBJECT
  public:
    TopicBrowser(std::shared_ptr<const HelpFile> file, QWidget* parent);
    QVariant loadResource(int type, const QUrl& name) override;

  private:
    std::shared_ptr<const HelpFile> file_;
    QUrl loading_;
};

enum class ViewerTab { Contents, Index, Search };

class HelpViewerWindow : public QWidget {
    Q_OBJECT
  public:
    // definition may be null (the file has no window definition of that name).
    HelpViewerWindow(std::shared_ptr<const HelpFile> file, std::string windowType,
                     const chm::WindowDefinition* definition, QWidget* owner);
    ~HelpViewerWindow() override;

    const HelpFile& file() const { return *file_; }
    std::shared_ptr<const HelpFile> sharedFile() const { return file_; }
    const std::string& windowType() const { return windowType_; }

    std::string defaultTopic() const { return defaultTopic_; }
    // Shows a topic ("/intro.htm", optionally with "#fragment"); false when the
    // file does not hold it.
    bool showTopic(const std::string& topic);
    void showTab(ViewerTab tab);
    void search(const std::string& query);
    void setIndexFilter(const std::string& text);
    // The "Topics Found" chooser over the window, listing the topics by title.
    void chooseTopic(const std::vector<std::string>& topics);
    void setOwner(QWidget* owner);

    std::string currentTopic() const;
    std::string currentTabName() const;
    bool navigationVisible() const;
    std::vector<std::string> searchResultTitles() const;
    // What the Search tab says beside its list ("No topics found"), or empty.
    std::string searchStatus() const;
    std::vector<std::string> chooserTitles() const;

    // The window menu's "Jump to URL..." command: a topic of this file or an outside address.
    void jumpToUrl(const QString& address);

  private:
    void buildContents(const std::string& contentsFile);
    void buildIndex(const std::string& indexFile);
    void followLink(const QUrl& link);
    void syncContents(const QUrl& shown);
    void showTopicsOrChoose(const std::vector<std::string>& topics);
    void askForJumpUrl();

    std::shared_ptr<const HelpFile> file_;
    std::string windowType_;
    std::string defaultTopic_;
    std::string homeTopic_;
    QToolBar* toolbar_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QTreeWidget* contents_ = nullptr;
    QLineEdit* indexFilter_ = nullptr;
    QListWidget* indexList_ = nullptr;
    QLineEdit* searchQuery_ = nullptr;
    QListWidget* searchResults_ = nullptr;
    QLabel* searchStatus_ = nullptr;
    TopicBrowser* browser_ = nullptr;
    QDialog* chooser_ = nullptr;
    QListWidget* chooserList_ = nullptr;
};

// Opens an outside address in the desktop's browser (or the test observer).
void OpenExternalLink(const QUrl& url);

}  // namespace platform::help
