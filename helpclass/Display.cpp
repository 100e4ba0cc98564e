// HTMLHelp: opening the help viewer at contents, index, search, a topic, a
// keyword or an associative link, and closing every viewer window.
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "helpclass/HTMLHelp.h"
#include "platform/helpviewer/HelpViewer.h"
#include "platform/ui/UserInterface.h"

namespace {

// Blanks around a window-type name do not make it a window type.
bool IsBlank(const std::string& text) {
    // An empty text also gives npos here, so a window type that was not set counts as blank just
    // like one made of spaces.
    return text.find_first_not_of(' ') == std::string::npos;
}

// The link record takes a null pointer for an empty text.
const char* TextOrNull(const std::string& text) {
    // The pointer reaches into the caller's string and is good only while that string lives
    // unchanged, so pass a member or a named local, not a temporary.
    return text.empty() ? nullptr : text.c_str();
}

// The viewer takes its data argument as an integer, so records and texts travel as addresses. What
// they point to must outlive the viewer call.
std::uintptr_t Address(const void* record) {
    return reinterpret_cast<std::uintptr_t>(record);
}

// The link record of a keyword or associative-link lookup, with its own copies
// of the texts it points to, so that the pointers stay valid through the call.
class LinkRecord {
  public:
    // The pointers are taken from the members, not from the parameters, which have been moved from
    // by the time the body runs.
    LinkRecord(std::string keywords, std::string url, std::string text, std::string title,
               std::string window)
        : keywords_(std::move(keywords)),
          url_(std::move(url)),
          text_(std::move(text)),
          title_(std::move(title)),
          window_(std::move(window)) {
        record_.cbStruct = platform::HH_AKLINK_SIZE;
        record_.fReserved = 0;
        record_.pszKeywords = keywords_.c_str();
        record_.pszUrl = TextOrNull(url_);
        record_.pszMsgText = TextOrNull(text_);
        record_.pszMsgTitle = TextOrNull(title_);
        record_.pszWindow = IsBlank(window_) ? nullptr : window_.c_str();
        record_.fIndexOnFail = 0;
    }
    // A copied record would still point into the strings of the object it was copied from, so
    // copying is ruled out.
    LinkRecord(const LinkRecord&) = delete;
    LinkRecord& operator=(const LinkRecord&) = delete;
    std::uintptr_t address() const { return Address(&record_); }

  private:
    std::string keywords_, url_, text_, title_, window_;
    platform::HH_AKLINK record_{};
};

}  // namespace

bool HTMLHelp::DisplayChecks(const char* OperationName, HWND CallingForm) {
    if (!ValidateChmFile(m_CHMFile)) return false;
    // This takes m_CHMFile by reference and may rewrite it: a name without a backslash becomes a
    // full path, either in its registered folder or in the application folder. The Display
    // operations therefore build their file argument after the checks, not before.
    if (!EnsureFileExists(m_CHMFile)) return false;
    if (m_HHShowOnTop && CallingForm == 0) {
        ShowWarningMessage(std::string("The ") + OperationName + " method was called " +
                           "without a form being specified, while HHShowOnTop was set to True.");
        return false;
    }
    return true;
}

HTMLHelp::HWND HTMLHelp::OwnerWindow(HWND CallingForm) const {
    return m_HHShowOnTop ? CallingForm : 0;
}

// Joins file and window type in the viewer's own notation: "C:\help\a.chm" with type "main" gives
// "C:\help\a.chm>main".
std::string HTMLHelp::FileArgumentWithWindowType() const {
    if (IsBlank(m_HHWindow)) return m_CHMFile;
    return m_CHMFile + ">" + m_HHWindow;
}

void HTMLHelp::CallViewer(HWND Owner, const std::string& File, unsigned Command,
                          std::uintptr_t Data) {
    try {
        // The assignment happens only once the call has returned, so an exception cannot disturb
        // the earlier handle, while a returned 0 does replace it.
        m_HHWndHandle = platform::HtmlHelp(Owner, File.c_str(), Command, Data);
    } catch (const std::exception&) {
        // A viewer that cannot be reached opens nothing; the handle stays as it was.
    }
}

void HTMLHelp::HHDisplayTopicURL(HWND& CallingForm) {
    if (!DisplayChecks("HHDisplayTopicURL", CallingForm)) return;
    // The local copy keeps the text behind the address alive until the viewer call returns.
    const std::string topic = m_HHTopicURL;
    CallViewer(OwnerWindow(CallingForm), FileArgumentWithWindowType(), platform::HH_DISPLAY_TOPIC,
               Address(topic.c_str()));
}

void HTMLHelp::HHDisplayTopicID(HWND& CallingForm) {
    if (!DisplayChecks("HHDisplayTopicID", CallingForm)) return;
    // Going through 32 unsigned bits stops sign extension in a 64-bit build: an ID of -1 is passed
    // as 0xFFFFFFFF.
    CallViewer(OwnerWindow(CallingForm), FileArgumentWithWindowType(), platform::HH_HELP_CONTEXT,
               static_cast<std::uintptr_t>(static_cast<std::uint32_t>(m_HHTopicID)));
}

void HTMLHelp::HHDisplaySearch(HWND& CallingForm) {
    if (!DisplayChecks("HHDisplaySearch", CallingForm)) return;
    static const char kEmpty[] = "";
    // The record lives on the stack, which is enough because its address is used only during the
    // call below.
    platform::HH_FTS_QUERY query{};
    query.cbStruct = platform::HH_FTS_QUERY_SIZE;
    query.fUniCodeStrings = 0;
    query.pszSearchQuery = kEmpty;
    query.iProximity = 0;
    query.fStemmedSearch = 0;
    query.fTitleOnly = 0;
    query.fExecute = 1;
    query.pszWindow = kEmpty;
    CallViewer(OwnerWindow(CallingForm), FileArgumentWithWindowType(), platform::HH_DISPLAY_SEARCH,
               Address(&query));
}

void HTMLHelp::HHDisplayKeyword(HWND& CallingForm) {
    if (!DisplayChecks("HHDisplayKeyword", CallingForm)) return;
    const HWND owner = OwnerWindow(CallingForm);
    // Opens the file first, so that the lookup has a help window to work in. The window type is
    // left out of the file argument in both calls and goes into the link record instead.
    CallViewer(owner, m_CHMFile, platform::HH_DISPLAY_TOPIC, 0);

    const LinkRecord link(m_HHKeyword, m_HHDefaultURL, m_HHMsgText, m_HHMsgTitle, m_HHWindow);
    CallViewer(owner, m_CHMFile, platform::HH_KEYWORD_LOOKUP, link.address());
}

void HTMLHelp::HHDisplayIndex(HWND& CallingForm) {
    if (!DisplayChecks("HHDisplayIndex", CallingForm)) return;
    CallViewer(OwnerWindow(CallingForm), FileArgumentWithWindowType(), platform::HH_DISPLAY_INDEX,
               0);
}

void HTMLHelp::HHDisplayContents(HWND& CallingForm) {
    if (!DisplayChecks("HHDisplayContents", CallingForm)) return;
    CallViewer(OwnerWindow(CallingForm), FileArgumentWithWindowType(), platform::HH_DISPLAY_TOC, 0);
}

void HTMLHelp::HHDisplayALink(HWND& CallingForm) {
    if (!DisplayChecks("HHDisplayALink", CallingForm)) return;
    // Differs from the keyword record only in its first text; the fallback URL, message and window
    // type are shared properties.
    const LinkRecord link(m_HHALink, m_HHDefaultURL, m_HHMsgText, m_HHMsgTitle, m_HHWindow);
    CallViewer(OwnerWindow(CallingForm), m_CHMFile, platform::HH_ALINK_LOOKUP, link.address());
}

void HTMLHelp::HHClose() {
    try {
        platform::HtmlHelp(0, "", platform::HH_CLOSE_ALL, 0);
    } catch (const std::exception&) {
        // Nothing to close, or no viewer: either way there is nothing left open.
    }
}

void HTMLHelp::HHDeleteJumpURLSysMenu(HWND& HH_hWnd) {
    constexpr std::uint32_t kJumpToUrlCommand = 0xEFFF;
    // Passing false asks for the window's own menu so that it can be changed; true would reset it
    // to the default.
    const platform::HMENU menu = platform::GetSystemMenu(HH_hWnd, false);
    // The item is found by its command number, so its position in the menu does not matter.
    platform::DeleteMenu(menu, kJumpToUrlCommand, platform::MF_BYCOMMAND);
}
