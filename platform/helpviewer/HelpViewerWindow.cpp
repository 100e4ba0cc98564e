// The viewer window and its topic pane.
#include "platform/helpviewer/HelpViewerWindow.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/helpviewer/chm/Text.h"
#include "platform/helpviewer/chm/TopicPath.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/SystemMenu.h"
#include "platform/ui/UserInterface.h"

namespace platform::help {

namespace {

// The constructor registers "Jump to URL..." under this number and the Options menu compares
// against it, so both ends must use this constant.
constexpr std::uint32_t kJumpToUrlCommand = 0xEFFF;
// Tree and list items keep their topic under this role: a QStringList in the index list, a single
// string elsewhere, with no value for a contents heading that leads nowhere.
constexpr int kTopicRole = Qt::UserRole;

// QString::fromStdString reads its input as UTF-8, so the text goes through ToUtf8 first.
QString FromUtf8(const std::string& text) {
    return QString::fromStdString(ToUtf8(text));
}

// Splits at the first '#': "/intro.htm#top" becomes path "/intro.htm" and fragment "top". The
// "chm" scheme set here is what loadResource and followLink test to tell a page of the help file
// from anything else.
QUrl TopicUrl(const std::string& topic) {
    QUrl url;
    url.setScheme(QStringLiteral("chm"));
    auto hash = topic.find('#');
    url.setPath(QString::fromStdString(topic.substr(0, hash)));
    if (hash != std::string::npos) url.setFragment(QString::fromStdString(topic.substr(hash + 1)));
    return url;
}

// An address without a scheme, such as "intro.htm", gives false, which is how jumpToUrl comes to
// treat it as a topic.
bool IsOutsideAddress(const QUrl& url) {
    static const QStringList schemes{"http", "https", "mailto", "ftp"};
    return schemes.contains(url.scheme().toLower());
}

}  // namespace

TopicBrowser::TopicBrowser(std::shared_ptr<const HelpFile> file, QWidget* parent)
    : QTextBrowser(parent), file_(std::move(file)) {
    // With both settings off a click only emits anchorClicked, so the window's followLink decides
    // where each link goes instead of the browser navigating by itself.
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

// Turns the address into an object of the help file, reads it and converts it by resource type. A
// foreign scheme, a name that is not found, a failed read and an unhandled type all give an
// invalid QVariant.
QVariant TopicBrowser::loadResource(int type, const QUrl& name) {
    // Style sheets are fetched while a page is parsed, before source() names
    // that page, so relative names resolve against the page being loaded.
    QUrl url = name.isRelative() ? (loading_.isEmpty() ? source() : loading_).resolved(name) : name;
    if (url.scheme() != QLatin1String("chm"))
        return {};  // nothing is fetched from outside the file
    // Pages alone become the base for relative names; a style sheet or picture must not replace
    // it. While "/a/b.htm" loads, "c.css" resolves to "/a/c.css".
    if (type == QTextDocument::HtmlResource) loading_ = url;
    auto object = file_->Find(url.path().toStdString());
    if (object.empty()) return {};
    auto bytes = file_->Read(object);
    if (!bytes) return {};
    // Pages and style sheets are text and go through the file's Text conversion, pages after
    // ForDisplay. Pictures are handed over as raw bytes, in a QByteArray that makes its own copy
    // because the buffer read here ends with this call.
    switch (type) {
        case QTextDocument::HtmlResource:
            return QString::fromStdString(file_->Text(chm::ForDisplay(*bytes)));
        case QTextDocument::StyleSheetResource:
            return QString::fromStdString(file_->Text(*bytes));
        case QTextDocument::ImageResource:
            return QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
        default:
            return {};
    }
}

// Settles names and topics first, then creates the widgets, fills the tabs and connects the
// signals. It shows no topic itself, so the pane stays empty until showTopic is called. The parent
// is the owner's top-level window, and Qt::Window keeps the viewer a separate window despite
// having a parent.
HelpViewerWindow::HelpViewerWindow(std::shared_ptr<const HelpFile> file, std::string windowType,
                                   const chm::WindowDefinition* definition, QWidget* owner)
    : QWidget(owner ? owner->window() : nullptr, Qt::Window),
      file_(std::move(file)),
      windowType_(std::move(windowType)) {
    // Closing the window deletes this object, so code that lets events run must check that it
    // still exists, as search does.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("HelpViewer"));
    AnnounceWindowsAsWindows();
    const auto& system = file_->system();

    // The caption comes from the window definition, then from the file's title, then from the file
    // name, whichever is first not empty.
    std::string caption =
        definition && !definition->caption.empty() ? definition->caption : system.title;
    if (caption.empty()) caption = file_->path().filename().string();
    setWindowTitle(FromUtf8(caption));

    // Prefers the definition's topic but falls back when the file does not hold it, not just when
    // it is unset. The result is empty if neither name is found.
    auto pick = [&](std::string_view fromDefinition, const std::string& fromSystem) {
        auto name = file_->Find(fromDefinition);
        return name.empty() ? file_->Find(fromSystem) : name;
    };
    defaultTopic_ =
        pick(definition ? definition->defaultTopic : std::string(), system.defaultTopic);
    // The contents and index files are chosen by whether the definition names one; unlike in pick,
    // existence is not checked here.
    std::string contentsFile = definition && !definition->contentsFile.empty()
                                   ? definition->contentsFile
                                   : system.contentsFile;
    std::string indexFile =
        definition && !definition->indexFile.empty() ? definition->indexFile : system.indexFile;
    // Without a usable default topic, the first contents entry that leads to a topic in the file
    // is taken. The inner test keeps that first hit while the loops run on.
    if (defaultTopic_.empty()) {
        for (auto& entry : file_->Sitemap(contentsFile))
            for (auto& local : entry.locals)
                if (defaultTopic_.empty()) defaultTopic_ = file_->Find(local);
    }
    // The last resort is the first topic the file lists; with no topics at all the default stays
    // empty.
    if (defaultTopic_.empty()) {
        auto topics = file_->Topics();
        if (!topics.empty()) defaultTopic_ = topics.front();
    }
    // The home page falls back to the default topic, so this must come after the fallbacks above
    // have settled it.
    homeTopic_ = pick(definition ? definition->homeTopic : std::string(), defaultTopic_);

    toolbar_ = new QToolBar(this);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    auto* hide = toolbar_->addAction(
        style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton), tr("Hide"));
    hide->setObjectName(QStringLiteral("hideNavigation"));
    auto* back = toolbar_->addAction(style()->standardIcon(QStyle::SP_ArrowBack), tr("Back"));
    back->setObjectName(QStringLiteral("back"));
    back->setShortcut(QKeySequence::Back);
    auto* forward =
        toolbar_->addAction(style()->standardIcon(QStyle::SP_ArrowForward), tr("Forward"));
    forward->setObjectName(QStringLiteral("forward"));
    forward->setShortcut(QKeySequence::Forward);
    auto* home = toolbar_->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), tr("Home"));
    home->setObjectName(QStringLiteral("home"));
    home->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Home));
    auto* options = new QToolButton(toolbar_);
    options->setObjectName(QStringLiteral("options"));
    options->setText(tr("Options"));
    options->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    options->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    options->setPopupMode(QToolButton::InstantPopup);
    auto* windowMenu = new QMenu(options);
    windowMenu->setObjectName(QStringLiteral("windowMenu"));
    options->setMenu(windowMenu);
    toolbar_->addWidget(options);
    // The menu is rebuilt from the window's system menu items each time it opens, so it follows
    // later changes to them. Commands other than the jump are listed but do nothing when chosen
    // here.
    connect(windowMenu, &QMenu::aboutToShow, this, [this, windowMenu] {
        windowMenu->clear();
        for (auto& item : SystemMenuItems(this)) {
            auto* action = windowMenu->addAction(QString::fromStdString(item.text));
            // The command is copied because the item belongs to the loop, while the action's
            // handler runs long after it.
            auto command = item.command;
            connect(action, &QAction::triggered, this, [this, command] {
                if (command == kJumpToUrlCommand) askForJumpUrl();
            });
        }
    });

    // The tabs must be added in the order Contents, Index, Search: showTab casts ViewerTab to a
    // tab index and currentTabName reads its names by the same index.
    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("navigationTabs"));
    contents_ = new QTreeWidget;
    contents_->setObjectName(QStringLiteral("contents"));
    contents_->setHeaderHidden(true);
    tabs_->addTab(contents_, tr("Contents"));

    auto* indexPage = new QWidget;
    auto* indexLayout = new QVBoxLayout(indexPage);
    auto* indexPrompt = new QLabel(tr("Type in the keyword to find:"));
    indexLayout->addWidget(indexPrompt);
    indexFilter_ = new QLineEdit;
    indexPrompt->setBuddy(indexFilter_);
    indexFilter_->setObjectName(QStringLiteral("indexFilter"));
    indexLayout->addWidget(indexFilter_);
    indexList_ = new QListWidget;
    indexList_->setObjectName(QStringLiteral("indexList"));
    indexLayout->addWidget(indexList_);
    auto* indexDisplay = new QPushButton(tr("Display"));
    indexLayout->addWidget(indexDisplay, 0, Qt::AlignRight);
    tabs_->addTab(indexPage, tr("Index"));

    auto* searchPage = new QWidget;
    auto* searchLayout = new QVBoxLayout(searchPage);
    auto* searchPrompt = new QLabel(tr("Type in the word(s) to search for:"));
    searchLayout->addWidget(searchPrompt);
    searchQuery_ = new QLineEdit;
    searchPrompt->setBuddy(searchQuery_);
    searchQuery_->setObjectName(QStringLiteral("searchQuery"));
    searchLayout->addWidget(searchQuery_);
    auto* listTopics = new QPushButton(tr("List Topics"));
    listTopics->setObjectName(QStringLiteral("listTopics"));
    searchLayout->addWidget(listTopics, 0, Qt::AlignRight);
    searchLayout->addWidget(new QLabel(tr("Select topic to display:")));
    searchResults_ = new QListWidget;
    searchResults_->setObjectName(QStringLiteral("searchResults"));
    searchLayout->addWidget(searchResults_);
    searchStatus_ = new QLabel;
    searchStatus_->setObjectName(QStringLiteral("searchStatus"));
    searchStatus_->setWordWrap(true);
    searchLayout->addWidget(searchStatus_);
    tabs_->addTab(searchPage, tr("Search"));

    browser_ = new TopicBrowser(file_, nullptr);
    browser_->setObjectName(QStringLiteral("topic"));

    splitter_ = new QSplitter;
    splitter_->addWidget(tabs_);
    splitter_->addWidget(browser_);
    // The topic pane takes the extra width when the window is resized.
    splitter_->setStretchFactor(1, 1);
    // The definition's width counts only if it is marked valid and lies in 120 to 800. A width of
    // 300 splits the 900 pixels into 300 and 600; a width of 50 is ignored and gives 260 and 640.
    int navigationWidth = 260;
    if (definition && (definition->validMembers & chm::kWindowValidNavWidth) &&
        definition->navigationWidth >= 120 && definition->navigationWidth <= 800)
        navigationWidth = definition->navigationWidth;
    splitter_->setSizes({navigationWidth, 900 - navigationWidth});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar_);
    layout->addWidget(splitter_, 1);

    // A definition without valid properties is treated like no definition: both the navigation
    // tabs and the toolbar are shown.
    bool propertiesGiven = definition && (definition->validMembers & chm::kWindowValidProperties);
    bool triPane = !propertiesGiven || (definition->properties & chm::kWindowTriPane);
    tabs_->setVisible(triPane);
    hide->setText(triPane ? tr("Hide") : tr("Show"));
    toolbar_->setVisible(!propertiesGiven || !(definition->properties & chm::kWindowNoToolbar));

    resize(900, 640);
    // The rectangle is used whole or not at all. Left 100, top 50, right 740, bottom 530 gives 640
    // by 480 at (100, 50); an all-zero rectangle has width 0, so the 900 by 640 default size stays
    // and the window is not moved.
    if (definition && (definition->validMembers & chm::kWindowValidRect)) {
        int width = definition->right - definition->left;
        int height = definition->bottom - definition->top;
        if (width >= 300 && width <= 4000 && height >= 200 && height <= 4000) {
            resize(width, height);
            move(definition->left, definition->top);
        }
    }

    // Both lists are filled before any topic can be shown, because syncContents looks for the
    // shown page among the contents items.
    buildContents(contentsFile);
    buildIndex(indexFile);

    connect(hide, &QAction::triggered, this, [this, hide] {
        tabs_->setVisible(!tabs_->isVisible());
        hide->setText(tabs_->isVisible() ? tr("Hide") : tr("Show"));
    });
    connect(back, &QAction::triggered, browser_, &QTextBrowser::backward);
    connect(forward, &QAction::triggered, browser_, &QTextBrowser::forward);
    connect(home, &QAction::triggered, this, [this] { showTopic(homeTopic_); });
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    // The browser reports back and forward availability when its history changes, so the buttons
    // must start out disabled by hand.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(browser_, &QTextBrowser::anchorClicked, this, &HelpViewerWindow::followLink);
    connect(browser_, &QTextBrowser::sourceChanged, this, &HelpViewerWindow::syncContents);
    // Opens a topic on a single click; the itemActivated handler below does the same for the
    // keyboard. Headings without a topic are passed over.
    connect(contents_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        auto topic = item->data(0, kTopicRole).toString();
        if (!topic.isEmpty()) showTopic(topic.toStdString());
    });
    connect(contents_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        auto topic = item->data(0, kTopicRole).toString();
        if (!topic.isEmpty()) showTopic(topic.toStdString());
    });
    // textEdited fires for typing but not for setText, so setIndexFilter can rewrite the box
    // without calling itself again.
    connect(indexFilter_, &QLineEdit::textEdited, this,
            [this](const QString& text) { setIndexFilter(text.toStdString()); });
    // Shared by item activation, the Display button and Return in the filter box. The last two
    // pass currentItem(), which is null when no row is current.
    auto displayIndexItem = [this](QListWidgetItem* item) {
        if (!item) return;
        std::vector<std::string> topics;
        for (auto& topic : item->data(kTopicRole).toStringList())
            topics.push_back(topic.toStdString());
        showTopicsOrChoose(topics);
    };
    connect(indexList_, &QListWidget::itemActivated, this, displayIndexItem);
    connect(indexDisplay, &QPushButton::clicked, this,
            [this, displayIndexItem] { displayIndexItem(indexList_->currentItem()); });
    connect(indexFilter_, &QLineEdit::returnPressed, this,
            [this, displayIndexItem] { displayIndexItem(indexList_->currentItem()); });
    auto runSearch = [this] { search(searchQuery_->text().toStdString()); };
    connect(listTopics, &QPushButton::clicked, this, runSearch);
    connect(searchQuery_, &QLineEdit::returnPressed, this, runSearch);
    connect(searchResults_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        showTopic(item->data(kTopicRole).toString().toStdString());
    });

    SetSystemMenuItems(this, {{kJumpToUrlCommand, "Jump to URL..."}});
}

HelpViewerWindow::~HelpViewerWindow() = default;

// Rebuilds the tree from a flat list in which each entry carries its depth. An entry deeper than
// its predecessors allow is attached to the last item: depths 0, 1, 3 put the third entry at depth
// 2, under the second. A following depth 1 cuts the parents back to one, so it goes under the
// root.
void HelpViewerWindow::buildContents(const std::string& contentsFile) {
    std::vector<QTreeWidgetItem*> parents;  // parents[d] is the last item at depth d
    for (auto& entry : file_->Sitemap(contentsFile)) {
        int depth = std::min<int>(entry.depth, static_cast<int>(parents.size()));
        parents.resize(depth);
        auto* item =
            depth == 0 ? new QTreeWidgetItem(contents_) : new QTreeWidgetItem(parents.back());
        item->setText(0, entry.name.empty() ? tr("(untitled)") : FromUtf8(entry.name));
        // The first target that the file holds wins, kept with its fragment so that a click lands
        // at the right place in the page. An entry with none gets no topic.
        for (auto& local : entry.locals) {
            auto topic = file_->Find(local);
            if (!topic.empty()) {
                auto fragment = chm::Fragment(local);
                item->setData(
                    0, kTopicRole,
                    QString::fromStdString(fragment.empty() ? topic : topic + "#" + fragment));
                break;
            }
        }
        parents.push_back(item);
    }
    // Opens the top-level entries so their direct children show, and leaves deeper levels folded.
    contents_->expandToDepth(0);
}

// A keyword keeps all its topics, not just the first. Targets that resolve to the same name count
// once, so a keyword that names one page twice opens it directly instead of bringing up the
// chooser.
void HelpViewerWindow::buildIndex(const std::string& indexFile) {
    for (auto& entry : file_->Sitemap(indexFile)) {
        if (entry.name.empty()) continue;  // no keyword to look up or filter by
        QStringList topics;
        for (auto& local : entry.locals) {
            auto topic = file_->Find(local);
            if (!topic.empty() && !topics.contains(QString::fromStdString(topic)))
                topics << QString::fromStdString(topic);
        }
        // Nesting is shown with four spaces per level, eight at depth 2. setIndexFilter trims the
        // row text before comparing for this reason.
        auto* item = new QListWidgetItem(
            QString(entry.depth * 4, QLatin1Char(' ')) + FromUtf8(entry.name), indexList_);
        item->setData(kTopicRole, topics);
    }
}

// An unknown topic leaves the pane as it is. Otherwise setSource makes the browser call
// loadResource for the page, and its sourceChanged signal then moves the contents selection
// through syncContents.
bool HelpViewerWindow::showTopic(const std::string& topic) {
    auto name = file_->Find(topic);
    if (name.empty()) return false;
    auto fragment = chm::Fragment(topic);
    browser_->setSource(TopicUrl(fragment.empty() ? name : name + "#" + fragment));
    return true;
}

// Brings the navigation pane back even if it was hidden, and puts the cursor in the tab's input
// box where there is one.
void HelpViewerWindow::showTab(ViewerTab tab) {
    tabs_->setVisible(true);
    tabs_->setCurrentIndex(static_cast<int>(tab));
    if (tab == ViewerTab::Search) searchQuery_->setFocus();
    if (tab == ViewerTab::Index) indexFilter_->setFocus();
}

// Writes the query into the box, so a search started from code looks the same as one typed by the
// user. Old results and status are cleared first, so a query without words leaves both empty.
void HelpViewerWindow::search(const std::string& query) {
    searchQuery_->setText(QString::fromStdString(ToUtf8(query)));
    searchResults_->clear();
    searchStatus_->clear();
    if (SearchWords(ToUtf8(query)).empty()) return;
    // The first search reads every topic of the file, seconds for a large one:
    // show the busy pointer and keep the windows painting meanwhile. The file
    // is held here in case the window is closed while events are handled.
    auto file = file_;
    if (!file->TopicsScanned()) {
        // Events handled during the scan may close and so delete this window; the QPointer turns
        // null then.
        QPointer<HelpViewerWindow> alive(this);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        int topics = 0;
        file->ScanTopics([&topics] {
            // Events run at every 32nd topic. User input is held back, so no second search can be
            // typed or clicked in the middle of this one.
            if (++topics % 32 == 0)
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
        // The pointer is restored before the check because the override belongs to the whole
        // application and must end even when the window is gone. After the check fails, no member
        // may be touched.
        QApplication::restoreOverrideCursor();
        if (!alive) return;
    }
    for (auto& topic : file->Search(query)) {
        auto* item = new QListWidgetItem(FromUtf8(file->Title(topic)), searchResults_);
        item->setData(kTopicRole, QString::fromStdString(topic));
    }
    // The two messages are independent: a partly read file without hits shows both, one per line.
    QStringList status;
    if (searchResults_->count() > 0)
        searchResults_->setCurrentRow(0);
    else
        status << tr("No topics found");
    if (file->ScanPartial())
        status << tr(
            "Only part of this help file was searched: it is larger than the viewer reads.");
    searchStatus_->setText(status.join(QLatin1Char('\n')));
}

std::string HelpViewerWindow::searchStatus() const {
    return searchStatus_->text().toStdString();
}

// Hides no rows; it selects the first one that starts with the text, ignoring case, and scrolls it
// to the top. "pri" finds an indented "Printing". Empty text matches the first row, and text
// without a match leaves the selection alone.
void HelpViewerWindow::setIndexFilter(const std::string& text) {
    auto wanted = QString::fromStdString(ToUtf8(text)).trimmed();
    // The box is rewritten only if its trimmed text differs; otherwise typing would lose trailing
    // spaces and have its cursor moved to the end.
    if (indexFilter_->text().trimmed() != wanted) indexFilter_->setText(wanted);
    for (int row = 0; row < indexList_->count(); ++row) {
        if (indexList_->item(row)->text().trimmed().startsWith(wanted, Qt::CaseInsensitive)) {
            indexList_->setCurrentRow(row);
            indexList_->scrollToItem(indexList_->item(row), QAbstractItemView::PositionAtTop);
            return;
        }
    }
}

// A single topic opens at once, several bring up the chooser, and an empty list does nothing.
void HelpViewerWindow::showTopicsOrChoose(const std::vector<std::string>& topics) {
    if (topics.size() == 1)
        showTopic(topics.front());
    else if (topics.size() > 1)
        chooseTopic(topics);
}

// The dialog is built on first use, then kept and refilled. It is a child of the window and goes
// with it. It is shown without blocking, so this returns before the user has chosen.
void HelpViewerWindow::chooseTopic(const std::vector<std::string>& topics) {
    if (!chooser_) {
        chooser_ = new QDialog(this);
        chooser_->setObjectName(QStringLiteral("TopicsFound"));
        chooser_->setWindowTitle(tr("Topics Found"));
        auto* layout = new QVBoxLayout(chooser_);
        layout->addWidget(new QLabel(tr("Click a topic, then click Display.")));
        chooserList_ = new QListWidget;
        chooserList_->setObjectName(QStringLiteral("chooserTopics"));
        layout->addWidget(chooserList_);
        auto* buttons = new QDialogButtonBox;
        auto* display = buttons->addButton(tr("Display"), QDialogButtonBox::AcceptRole);
        display->setObjectName(QStringLiteral("display"));
        buttons->addButton(QDialogButtonBox::Cancel);
        layout->addWidget(buttons);
        // Reads the current row at the moment of choosing, so the same handler serves every later
        // list put into the dialog.
        auto choose = [this] {
            if (auto* item = chooserList_->currentItem())
                showTopic(item->data(kTopicRole).toString().toStdString());
            chooser_->hide();
        };
        connect(buttons, &QDialogButtonBox::accepted, chooser_, choose);
        connect(buttons, &QDialogButtonBox::rejected, chooser_, &QDialog::hide);
        connect(chooserList_, &QListWidget::itemActivated, chooser_, choose);
        chooser_->resize(380, 260);
    }
    chooserList_->clear();
    for (auto& topic : topics) {
        auto* item = new QListWidgetItem(FromUtf8(file_->Title(topic)), chooserList_);
        item->setData(kTopicRole, QString::fromStdString(topic));
    }
    // Preselects the first topic so that Display works without a click in the list.
    chooserList_->setCurrentRow(0);
    chooser_->show();
    chooser_->raise();
}

// Changing the parent hides a widget, so visibility is noted beforehand and restored afterwards.
// Qt::Window is passed again because without it the viewer would become an embedded child of its
// owner.
void HelpViewerWindow::setOwner(QWidget* owner) {
    QWidget* wanted = owner ? owner->window() : nullptr;
    if (parentWidget() == wanted) return;
    bool wasVisible = isVisible();
    setParent(wanted, Qt::Window);
    if (wasVisible) show();
}

// Gives the path without its fragment, and an empty string before the first topic is shown.
std::string HelpViewerWindow::currentTopic() const {
    auto url = browser_->source();
    if (url.isEmpty()) return {};
    return url.path().toStdString();
}

std::string HelpViewerWindow::currentTabName() const {
    static const char* names[] = {"Contents", "Index", "Search"};
    int index = tabs_->currentIndex();
    return index >= 0 && index < 3 ? names[index] : "";
}

// Asks whether the tabs themselves were hidden; isVisible would also be false while the whole
// window is not shown.
bool HelpViewerWindow::navigationVisible() const {
    return !tabs_->isHidden();
}

std::vector<std::string> HelpViewerWindow::searchResultTitles() const {
    std::vector<std::string> titles;
    for (int row = 0; row < searchResults_->count(); ++row)
        titles.push_back(searchResults_->item(row)->text().toStdString());
    return titles;
}

// The chooser outlives its use, so a hidden one must count as closed or its old list would be
// reported.
std::vector<std::string> HelpViewerWindow::chooserTitles() const {
    std::vector<std::string> titles;
    if (!chooser_ || chooser_->isHidden()) return titles;
    for (int row = 0; row < chooserList_->count(); ++row)
        titles.push_back(chooserList_->item(row)->text().toStdString());
    return titles;
}

// GCC 12 at -O3 reports a false overlap inside libstdc++'s string copy once
// "#" + fragment is inlined (GCC bug 105329).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
// Relative links resolve against the shown page: on "/a/b.htm", "c.htm#x" becomes "/a/c.htm#x".
// Pages of the file go to showTopic, web, mail and ftp addresses go to OpenExternalLink, and links
// with other schemes are ignored.
void HelpViewerWindow::followLink(const QUrl& link) {
    QUrl url = link.isRelative() ? browser_->source().resolved(link) : link;
    if (url.scheme() == QLatin1String("chm")) {
        auto topic = url.path().toStdString();
        if (url.hasFragment()) topic += "#" + url.fragment().toStdString();
        showTopic(topic);
    } else if (IsOutsideAddress(url)) {
        OpenExternalLink(url);
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Takes the page from the signal: the browser may not report it as its source yet.
void HelpViewerWindow::syncContents(const QUrl& shown) {
    auto current = shown.path().toStdString();
    if (current.empty()) return;
    // Compares without fragment or letter case and stops at the first match in tree order. Setting
    // the current item emits neither itemClicked nor itemActivated, so the page is not loaded
    // again. A page missing from the contents leaves the selection unchanged.
    for (QTreeWidgetItemIterator it(contents_); *it; ++it) {
        auto topic = (*it)->data(0, kTopicRole).toString().toStdString();
        if (chm::Lower(topic.substr(0, topic.find('#'))) == chm::Lower(current)) {
            contents_->setCurrentItem(*it);
            return;
        }
    }
}

void HelpViewerWindow::jumpToUrl(const QString& address) {
    QUrl url(address.trimmed());
    if (IsOutsideAddress(url)) {
        OpenExternalLink(url);
        return;
    }
    // Everything else is taken as a topic name; if the file does not hold it, the shown page
    // stays.
    showTopic(address.trimmed().toStdString());
}

// The prompt starts with the current topic filled in. Cancelling or entering only blanks changes
// nothing.
void HelpViewerWindow::askForJumpUrl() {
    bool accepted = false;
    QString address =
        QInputDialog::getText(this, tr("Jump to URL"), tr("Type the address of a topic or page:"),
                              QLineEdit::Normal, QString::fromStdString(currentTopic()), &accepted);
    if (accepted && !address.trimmed().isEmpty()) jumpToUrl(address);
}

}  // namespace platform::help
