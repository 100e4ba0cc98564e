// The help viewer for compiled help files (.chm): one entry point taking an
// owner window, a file argument, a command and the command's data, returning
// the viewer window's handle or 0. Records carry their fields in the published
// order; their cbStruct fields hold the published 32-bit sizes (32, 32, 52),
// which this viewer takes as version tags.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/UserInterface.h"

namespace platform {

using COLORREF = std::uint32_t;

inline constexpr unsigned HH_DISPLAY_TOPIC = 0x0000;
inline constexpr unsigned HH_DISPLAY_TOC = 0x0001;
inline constexpr unsigned HH_DISPLAY_INDEX = 0x0002;
inline constexpr unsigned HH_DISPLAY_SEARCH = 0x0003;
inline constexpr unsigned HH_KEYWORD_LOOKUP = 0x000D;
inline constexpr unsigned HH_DISPLAY_TEXT_POPUP = 0x000E;
inline constexpr unsigned HH_HELP_CONTEXT = 0x000F;
inline constexpr unsigned HH_CLOSE_ALL = 0x0012;
inline constexpr unsigned HH_ALINK_LOOKUP = 0x0013;

inline constexpr std::uint32_t HH_FTS_QUERY_SIZE = 32;
inline constexpr std::uint32_t HH_AKLINK_SIZE = 32;
inline constexpr std::uint32_t HH_POPUP_SIZE = 52;

struct HH_FTS_QUERY {
    std::int32_t cbStruct;
    std::int32_t fUniCodeStrings;
    const char* pszSearchQuery;
    std::int32_t iProximity;
    std::int32_t fStemmedSearch;
    std::int32_t fTitleOnly;
    std::int32_t fExecute;
    const char* pszWindow;
};

struct HH_AKLINK {
    std::int32_t cbStruct;
    std::int32_t fReserved;
    const char* pszKeywords;
    const char* pszUrl;
    const char* pszMsgText;
    const char* pszMsgTitle;
    const char* pszWindow;
    std::int32_t fIndexOnFail;
};

struct RECT {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

struct HH_POPUP {
    std::int32_t cbStruct;
    void* hinst;
    std::uint32_t idString;
    const char* pszText;
    POINT pt;
    COLORREF clrForeground;
    COLORREF clrBackground;
    RECT rcMargins;
    const char* pszFont;
};

// The entry point. file may be null. data is a number (topic id, 0) or the
// address of a text or record, by command.
HWND HtmlHelp(HWND owner, const char* file, unsigned command, std::uintptr_t data);

// Tests stand a recorder at the entry point; an empty function restores the
// real viewer.
using HtmlHelpEntry = std::function<HWND(HWND, const char*, unsigned, std::uintptr_t)>;
void SetHtmlHelpEntryForTesting(HtmlHelpEntry entry);

// The program's string resources by identifier (popup type 2). The program
// defines none; returns false when the identifier has no string.
bool LoadStringResource(std::uint32_t id, std::string& text);

// What the open viewer windows and popups show, for tests and tools that must
// see the viewer's state without reading pixels.
struct HelpViewerInfo {
    HWND handle = 0;
    HWND owner = 0;          // 0 for a window of its own
    std::string file;        // the help file, as a host path
    std::string windowType;  // the window definition used, empty for none
    std::string caption;
    std::string currentTopic;  // directory name, e.g. "/intro.htm"
    std::string currentTab;    // "Contents", "Index" or "Search"
    bool navigationVisible = false;
    std::vector<std::string> searchResults;  // titles listed on the Search tab
    std::vector<std::string> chooserTopics;  // titles in an open "Topics Found" chooser
};
std::vector<HelpViewerInfo> OpenHelpViewers();

struct HelpPopupInfo {
    HWND handle = 0;
    HWND owner = 0;
    std::string text;
    COLORREF foreground = 0;  // the colours shown
    COLORREF background = 0;
    std::string fontFamily;
    int pointSize = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    POINT position{};  // top-left corner on the screen
    RECT margins{};    // the margins used, in pixels
};
std::vector<HelpPopupInfo> OpenHelpPopups();

// An outside link (web page, mail address) that the user clicks opens in the
// desktop's browser; tests put an observer there instead (empty restores it).
void SetExternalLinkOpenerForTesting(std::function<void(const std::string&)> opener);

}  // namespace platform
