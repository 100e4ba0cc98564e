// The viewer's entry point: reads the file argument, command and record, finds
// or opens the viewer window for the file and window type, and answers with its
// handle or 0. Also the popups, closing everything, and the inspection calls.
#include <QApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QUrl>
#include <map>
#include <memory>

#include "platform/helpviewer/HelpFile.h"
#include "platform/helpviewer/HelpViewer.h"
#include "platform/helpviewer/HelpViewerWindow.h"
#include "platform/helpviewer/TextPopup.h"
#include "platform/helpviewer/chm/Text.h"
#include "platform/helpviewer/chm/TopicPath.h"
#include "platform/paths/Paths.h"
#include "platform/ui/UserInterface.h"

namespace platform {

namespace {

using help::HelpFile;
using help::HelpViewerWindow;
using help::TextPopup;

// Carries out help commands on a map of viewer windows and a list of popups, both function-local
// statics that last as long as the process. A call goes to the test entry if one is set, otherwise
// to the dispatcher, which deals with closing and popups before it insists on a usable file
// argument. The other commands settle their topic or record first and obtain a window afterwards,
// so a failed lookup returns 0 without opening anything. Map and list hold QPointers, which turn
// null when Qt destroys a widget, so code that walks them has to test each entry.
HtmlHelpEntry& TestEntry() {
    static HtmlHelpEntry entry;
    return entry;
}

// Empty until a test sets it; while it is empty, links go to the desktop.
std::function<void(const std::string&)>& ExternalOpener() {
    static std::function<void(const std::string&)> opener;
    return opener;
}

// One window exists per pair, so the same file under two window types gets two windows. The
// comparison is exact, which is why ResolveFile normalises the path and ObtainWindow lowers the
// type before a key is built.
struct ViewerKey {
    std::string file;        // host path
    std::string windowType;  // lower case
    bool operator<(const ViewerKey& other) const {
        return std::tie(file, windowType) < std::tie(other.file, other.windowType);
    }
};

// Closing a single window leaves its entry behind; ObtainWindow refills such a slot, and only
// CloseAll empties the map.
std::map<ViewerKey, QPointer<HelpViewerWindow>>& Viewers() {
    static std::map<ViewerKey, QPointer<HelpViewerWindow>> viewers;
    return viewers;
}

// Holds at most one popup, since ShowPopup closes and clears the old ones before adding its own.
std::vector<QPointer<TextPopup>>& Popups() {
    static std::vector<QPointer<TextPopup>> popups;
    return popups;
}

// The pointer turns null only on destruction, so the visibility test is what catches a window that
// was closed but still exists.
bool IsOpen(const QPointer<HelpViewerWindow>& window) {
    return window && window->isVisible();
}

QWidget* OwnerWidget(HWND owner) {
    return owner ? WindowFromHandle(owner) : nullptr;
}

// A null pointer reads as empty text, because building a std::string from null is undefined; the
// records' string fields may therefore be left unset.
std::string Text(const char* text) {
    return text ? std::string(text) : std::string();
}

// Cuts at semicolons and drops blank pieces: "a;;b" gives "a" and "b". The loop also runs with at
// equal to the size, where substr is still valid and yields an empty piece, and then ends because
// at moves one past the size.
std::vector<std::string> SplitKeywords(const std::string& text) {
    std::vector<std::string> keywords;
    std::size_t at = 0;
    while (at <= text.size()) {
        auto end = text.find(';', at);
        if (end == std::string::npos) end = text.size();
        auto keyword = chm::Trim(std::string_view(text).substr(at, end - at));
        if (!keyword.empty()) keywords.push_back(keyword);
        at = end + 1;
    }
    return keywords;
}

// The help file behind a file argument, shared with a window already showing it.
std::shared_ptr<const HelpFile> OpenFile(const std::filesystem::path& host) {
    // Only the path half of the key is compared, so windows of different types on one file share a
    // single HelpFile.
    for (auto& [key, window] : Viewers())
        if (window && key.file == host.string()) return window->sharedFile();
    return std::shared_ptr<const HelpFile>(HelpFile::Open(host));
}

// An empty inner means the argument named no topic; an empty windowType leaves the choice to the
// file's default window.
struct Target {
    std::filesystem::path host;
    std::shared_ptr<const HelpFile> file;
    std::string inner;
    std::string windowType;  // as named (trimmed)
};

// Any step that fails gives nothing, so callers that receive a target may use its file without a
// null test.
std::optional<Target> ResolveFile(const char* fileArgument) {
    if (!fileArgument || !*fileArgument) return std::nullopt;
    auto argument = chm::SplitFileArgument(fileArgument);
    auto host = ToHostPath(argument.file);
    if (!host) return std::nullopt;
    Target target;
    // Makes "/h/x/../a.chm" and "/h/a.chm" the same key. This works on the text alone, so symbolic
    // links are not followed.
    target.host = host->lexically_normal();
    target.file = OpenFile(target.host);
    if (!target.file) return std::nullopt;
    target.inner = argument.inner;
    target.windowType = chm::Trim(argument.windowType);
    return target;
}

// The window for the file and window type, made when there is none.
HelpViewerWindow* ObtainWindow(const Target& target, const std::string& requestedType, HWND owner) {
    // The default is filled in before the key is built, so a call naming the default type and a
    // call naming none reach the same window.
    std::string windowType =
        requestedType.empty() ? target.file->system().defaultWindow : requestedType;
    ViewerKey key{target.host.string(), chm::Lower(windowType)};
    // Inserts a null slot on first use. The reference stays valid while the map grows, as std::map
    // does not move its elements.
    auto& slot = Viewers()[key];
    QWidget* ownerWidget = OwnerWidget(owner);
    if (IsOpen(slot)) {
        // An open window keeps its current topic here and only changes owner; the caller decides
        // what to show next.
        slot->setOwner(ownerWidget);
    } else {
        slot = new HelpViewerWindow(target.file, windowType, target.file->FindWindow(windowType),
                                    ownerWidget);
        slot->showTopic(slot->defaultTopic());
    }
    slot->show();
    slot->raise();
    slot->activateWindow();
    return slot;
}

HWND Handle(QWidget* window) {
    return window ? WindowHandle(window) : 0;
}

// Data, when not 0, is a pointer to the topic's name and wins over the topic in the file argument.
// An empty string there asks for the default topic.
HWND DisplayTopic(const Target& target, HWND owner, std::uintptr_t data) {
    std::string topic = data ? Text(reinterpret_cast<const char*>(data)) : target.inner;
    std::string name;
    if (topic.empty()) {
        // The window definition's default topic comes before the file's own; the definition may be
        // null when the type is not defined.
        auto* definition = target.file->FindWindow(
            target.windowType.empty() ? target.file->system().defaultWindow : target.windowType);
        name = target.file->Find(definition && !definition->defaultTopic.empty()
                                     ? definition->defaultTopic
                                     : target.file->system().defaultTopic);
        if (name.empty()) {
            // No default named: the window's own choice (first topic of the contents).
            auto* window = ObtainWindow(target, target.windowType, owner);
            return Handle(window);
        }
    } else {
        name = target.file->Find(topic);
        // A topic that was asked for but is not in the file fails here, before any window is made.
        if (name.empty()) return 0;
        // The fragment is taken from the request and put back on the name found, so the window can
        // go to that place in the topic.
        auto fragment = chm::Fragment(topic);
        if (!fragment.empty()) name += "#" + fragment;
    }
    auto* window = ObtainWindow(target, target.windowType, owner);
    window->showTopic(name);
    return Handle(window);
}

// Tries its outcomes in a fixed order and stops at the first that applies: topics for the
// keywords, the record's URL, its message, then the Index tab.
HWND Lookup(const Target& target, HWND owner, unsigned command, const HH_AKLINK* link) {
    // The size must match exactly before any other field of the record is read.
    if (!link || link->cbStruct != static_cast<std::int32_t>(HH_AKLINK_SIZE)) return 0;
    std::string windowType = chm::Trim(Text(link->pszWindow));
    if (windowType.empty()) windowType = target.windowType;
    auto keywords = SplitKeywords(Text(link->pszKeywords));
    std::vector<std::string> topics;
    for (auto& keyword : keywords) {
        auto found = command == HH_KEYWORD_LOOKUP ? target.file->TopicsForKeyword(keyword)
                                                  : target.file->TopicsForAssociativeLink(keyword);
        // Two keywords may lead to the same topic. Counting it once matters below: if "a;b" both
        // give one topic, it is shown directly instead of in a chooser of two equal lines.
        for (auto& topic : found)
            if (std::find(topics.begin(), topics.end(), topic) == topics.end())
                topics.push_back(topic);
    }
    if (topics.size() == 1) {
        auto* window = ObtainWindow(target, windowType, owner);
        window->showTopic(topics.front());
        return Handle(window);
    }
    if (topics.size() > 1) {
        auto* window = ObtainWindow(target, windowType, owner);
        window->chooseTopic(topics);
        return Handle(window);
    }
    std::string url = chm::Trim(Text(link->pszUrl));
    if (!url.empty()) {
        // A URL that the file does not hold is no failure yet; the message and the index still get
        // their turn.
        auto name = target.file->Find(url);
        if (!name.empty()) {
            auto* window = ObtainWindow(target, windowType, owner);
            window->showTopic(name);
            return Handle(window);
        }
    }
    std::string message = Text(link->pszMsgText);
    if (!message.empty()) {
        MessageBox(message, Text(link->pszMsgTitle));
        return 0;
    }
    // Only the first keyword goes into the filter, however many were given.
    if (link->fIndexOnFail && !keywords.empty()) {
        auto* window = ObtainWindow(target, windowType, owner);
        window->showTab(help::ViewerTab::Index);
        window->setIndexFilter(keywords.front());
        return Handle(window);
    }
    return 0;
}

// Takes the text from the file argument if there is one, else from the record's pszText, else from
// a string resource. The sources are not combined: a file without the wanted text gives 0 even if
// pszText is set.
HWND ShowPopup(HWND owner, const char* fileArgument, const HH_POPUP* record) {
    if (!record || record->cbStruct != static_cast<std::int32_t>(HH_POPUP_SIZE)) return 0;
    std::string text;
    if (fileArgument && *fileArgument) {
        auto target = ResolveFile(fileArgument);
        if (!target || target->inner.empty()) return 0;
        auto found = target->file->PopupText(target->inner, record->idString);
        if (!found) return 0;
        text = *found;
    } else if (record->pszText) {
        text = record->pszText;
    } else if (!LoadStringResource(record->idString, text)) {
        return 0;
    }
    // Leaving here keeps an earlier popup open, since old ones are closed only once the new text
    // is known.
    if (chm::Trim(text).empty()) return 0;
    help::PopupLook look;
    look.foreground = record->clrForeground;
    look.background = record->clrBackground;
    look.margins = record->rcMargins;
    look.font = chm::ParsePopupFont(Text(record->pszFont));
    for (auto& popup : Popups())
        if (popup) popup->close();
    Popups().clear();
    // No one here owns the popup: it deletes itself on closing, and the list merely watches it.
    auto* popup = new TextPopup(help::ToUtf8(text), record->pt, look, OwnerWidget(owner));
    popup->show();
    Popups().emplace_back(popup);
    return WindowHandle(popup);
}

void CloseAll() {
    for (auto& popup : Popups())
        if (popup) popup->close();
    Popups().clear();
    // The windows are moved to a local map first, so code that runs while one closes sees an empty
    // map and cannot upset the loop.
    auto viewers = std::move(Viewers());
    // A moved-from map has unspecified contents, hence the explicit clear.
    Viewers().clear();
    for (auto& [key, window] : viewers)
        if (window) window->close();
}

HWND RealHtmlHelp(HWND owner, const char* file, unsigned command, std::uintptr_t data) {
    // Widgets need a QApplication; with no application object, or one without widget support,
    // every command answers 0.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
    if (command == HH_CLOSE_ALL) {
        CloseAll();
        return 0;
    }
    // Comes before ResolveFile because a popup may have no file argument at all.
    if (command == HH_DISPLAY_TEXT_POPUP)
        return ShowPopup(owner, file, reinterpret_cast<const HH_POPUP*>(data));

    auto target = ResolveFile(file);
    if (!target) return 0;
    switch (command) {
        case HH_DISPLAY_TOPIC:
            return DisplayTopic(*target, owner, data);
        case HH_DISPLAY_TOC:
        case HH_DISPLAY_INDEX: {
            auto* window = ObtainWindow(*target, target->windowType, owner);
            window->showTab(command == HH_DISPLAY_TOC ? help::ViewerTab::Contents
                                                      : help::ViewerTab::Index);
            return Handle(window);
        }
        case HH_DISPLAY_SEARCH: {
            auto* query = reinterpret_cast<const HH_FTS_QUERY*>(data);
            if (!query || query->cbStruct != static_cast<std::int32_t>(HH_FTS_QUERY_SIZE)) return 0;
            std::string windowType = chm::Trim(Text(query->pszWindow));
            auto* window =
                ObtainWindow(*target, windowType.empty() ? target->windowType : windowType, owner);
            window->showTab(help::ViewerTab::Search);
            std::string words = Text(query->pszSearchQuery);
            // Without fExecute, or with blank words, the Search tab is shown but no search is run.
            if (!chm::Trim(words).empty() && query->fExecute) window->search(words);
            return Handle(window);
        }
        case HH_HELP_CONTEXT: {
            // Here data is the context number itself, not a pointer, and is cut to 32 bits.
            auto topic = target->file->TopicForContext(static_cast<std::uint32_t>(data));
            if (topic.empty()) return 0;
            auto* window = ObtainWindow(*target, target->windowType, owner);
            window->showTopic(topic);
            return Handle(window);
        }
        case HH_KEYWORD_LOOKUP:
        case HH_ALINK_LOOKUP:
            return Lookup(*target, owner, command, reinterpret_cast<const HH_AKLINK*>(data));
        default:
            return 0;
    }
}

}  // namespace

// A test entry replaces the whole call, including the check for an application.
HWND HtmlHelp(HWND owner, const char* file, unsigned command, std::uintptr_t data) {
    if (TestEntry()) return TestEntry()(owner, file, command, data);
    return RealHtmlHelp(owner, file, command, data);
}

// An empty entry brings the real viewer back.
void SetHtmlHelpEntryForTesting(HtmlHelpEntry entry) {
    TestEntry() = std::move(entry);
}

bool LoadStringResource(std::uint32_t, std::string&) {
    return false;
}

// Lists visible windows only, in key order: by path, then by window type.
std::vector<HelpViewerInfo> OpenHelpViewers() {
    std::vector<HelpViewerInfo> result;
    for (auto& [key, window] : Viewers()) {
        if (!IsOpen(window)) continue;
        HelpViewerInfo info;
        info.handle = WindowHandle(window);
        info.owner = window->parentWidget() ? WindowHandle(window->parentWidget()) : 0;
        info.file = key.file;
        info.windowType = window->windowType();
        info.caption = window->windowTitle().toStdString();
        info.currentTopic = window->currentTopic();
        info.currentTab = window->currentTabName();
        info.navigationVisible = window->navigationVisible();
        info.searchResults = window->searchResultTitles();
        info.chooserTopics = window->chooserTitles();
        result.push_back(std::move(info));
    }
    return result;
}

std::vector<HelpPopupInfo> OpenHelpPopups() {
    std::vector<HelpPopupInfo> result;
    for (auto& popup : Popups())
        if (popup && popup->isVisible()) result.push_back(popup->info());
    return result;
}

void SetExternalLinkOpenerForTesting(std::function<void(const std::string&)> opener) {
    ExternalOpener() = std::move(opener);
}

namespace help {
void OpenExternalLink(const QUrl& url) {
    if (ExternalOpener())
        ExternalOpener()(url.toString().toStdString());
    else
        QDesktopServices::openUrl(url);
}
}  // namespace help

}  // namespace platform
