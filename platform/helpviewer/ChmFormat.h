// Reading the inside of a compiled help file: the container's directory and the
// tables the viewer needs. Pure functions over bytes, no window system and no
// file access, so that every one of them can be fed hostile input directly.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::chm {

// Upper bounds on what is read from one file; larger tables are refused, not cut.
inline constexpr std::uint64_t kMaxDirectoryBytes = 16u << 20;
inline constexpr std::uint64_t kMaxObjectBytes = 32u << 20;
inline constexpr std::size_t kMaxDirectoryEntries = 200000;
inline constexpr int kMaxSitemapDepth = 64;
inline constexpr std::size_t kMaxSitemapEntries = 100000;

struct ContainerHeader {
    std::uint64_t directoryOffset = 0;
    std::uint64_t directoryLength = 0;
    std::uint64_t dataOffset = 0;  // start of section 0 content
};
inline constexpr std::size_t kContainerHeaderBytes = 0x60;

// The ITSF header at the start of the file. Nothing when the bytes are not one,
// or when its offsets do not fit inside fileSize.
std::optional<ContainerHeader> ParseContainerHeader(std::string_view head, std::uint64_t fileSize);

struct DirectoryEntry {
    std::string name;  // as stored, e.g. "/intro.htm"
    std::uint64_t section = 0;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// The directory (ITSP header and its listing and index chunks). Refuses a
// directory whose index chunks could send a lookup round in a circle or out of
// the directory, since the reading library follows them without a bound, and
// entries of a section other than the two the format has.
std::optional<std::vector<DirectoryEntry>> ParseDirectory(std::string_view directory);

// The compressed section's settings (LZXC control data and reset table). The
// reading library divides by values derived from them and sizes its window by
// them, so a file whose settings are out of the format's range is refused.
// It also copies each compressed block, sized from the reset table's starts,
// into a buffer of fixed size without a check of its own, so every start is
// checked too: resetTable is the whole table (header and starts, as many bytes
// as ResetTableBytes gives) and contentLength the compressed section's length.
bool CompressionSettingsSafe(std::string_view controlData, std::string_view resetTable,
                             std::uint64_t contentLength);
// Bytes of the reset table that the check above reads, from its 0x28-byte
// header; nothing when the header is cut short or names an absurd table.
std::optional<std::uint64_t> ResetTableBytes(std::string_view header);
inline constexpr std::size_t kResetTableHeaderBytes = 0x28;
// The reading library's buffer for one compressed block: the block length of
// 32 KiB and the 6 KiB it allows for a block that did not compress.
inline constexpr std::uint64_t kMaxCompressedBlockBytes = 0x8000 + 6144;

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

struct SitemapEntry {
    std::string name;
    std::vector<std::string> locals;
    int depth = 0;  // 0 for the outermost list
    std::vector<std::string> seeAlso;
};
// Entries of a table of contents (.hhc) or index (.hhk), in document order,
// those without a name too (a contents entry keeps its place and children).
std::vector<SitemapEntry> ParseSitemap(std::string_view html);

// ".topic N" blocks of a popup text file; symbolic topic names are skipped.
std::map<std::uint32_t, std::string> ParsePopupTopics(std::string_view text);

struct TopicFacts {
    std::string title;
    std::vector<std::string> associativeLinks;  // ALink names
    std::vector<std::string> keywords;
};
TopicFacts ParseTopicFacts(std::string_view html);

// The words a reader sees in a topic, for full-text search.
std::string TopicText(std::string_view html);

// HTML as the topic pane shows it: script blocks removed, and style-sheet links
// that name no type marked as CSS (the pane loads only those that say so).
std::string ForDisplay(std::string_view html);

// A viewer file argument: "file.chm", "file.chm>window", "file.chm::/inner.txt"
// (the last two may be combined as "file.chm::/inner.htm>window").
struct FileArgument {
    std::string file;
    std::string windowType;
    std::string inner;
};
FileArgument SplitFileArgument(std::string_view argument);

// A topic path as the file's directory names it: "/" separators, one leading
// "/", no fragment. Empty for a path that leaves the file ("..", schemes).
std::string DirectoryName(std::string_view topic);
// The "#fragment" part of a topic path, without the "#".
std::string Fragment(std::string_view topic);

struct PopupFont {
    std::string family = "Arial";
    int pointSize = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};
// "Arial, 10, ascii, Bold Italic Underline" and its shorter forms.
PopupFont ParsePopupFont(std::string_view text);

// ASCII lower case, for the file's case-blind names.
// The UTF-8 bytes of one code point; NUL, surrogates and values past U+10FFFF
// become U+FFFD.
void AppendUtf8(std::string& out, std::uint32_t code);
std::string Lower(std::string_view text);
std::string Trim(std::string_view text);

}  // namespace platform::chm
