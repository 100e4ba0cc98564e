// The file's own tables: #SYSTEM (contents, index, default topic, title,
// language), #WINDOWS (window definitions) and #IVB (context numbers), the
// last two naming their texts by offsets into #STRINGS.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform::chm {

struct SystemInfo {
    std::string contentsFile;
    std::string indexFile;
    std::string defaultTopic;
    std::string title;
    std::string defaultWindow;
    std::uint32_t languageId = 0;  // the LCID the file was written for
};
SystemInfo ParseSystem(std::string_view system);

// The Windows code page of the text of a file written for a language
// (932 for Japanese, 1251 for Russian, ...); 1252 for Western languages and
// for any language this does not know.
int CodePageForLanguage(std::uint32_t languageId);

// Window-definition property bits that the viewer honours.
inline constexpr std::uint32_t kWindowTriPane = 0x20;
inline constexpr std::uint32_t kWindowSearchTab = 0x400;
inline constexpr std::uint32_t kWindowNoToolbar = 0x8000;
inline constexpr std::uint32_t kWindowValidProperties = 0x2;
inline constexpr std::uint32_t kWindowValidRect = 0x10;
inline constexpr std::uint32_t kWindowValidNavWidth = 0x20;

struct WindowDefinition {
    std::string name;
    std::string caption;
    std::string contentsFile;
    std::string indexFile;
    std::string defaultTopic;
    std::string homeTopic;
    std::uint32_t validMembers = 0;
    std::uint32_t properties = 0;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::int32_t navigationWidth = 0;
};
// #WINDOWS with the #STRINGS it points into.
std::vector<WindowDefinition> ParseWindows(std::string_view windows, std::string_view strings);

// Context number -> topic path as stored (#IVB with #STRINGS).
std::map<std::uint32_t, std::string> ParseContextTable(std::string_view ivb,
                                                       std::string_view strings);

}  // namespace platform::chm
