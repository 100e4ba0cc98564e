// Opening a compiled help file safely: the header and directory are checked by
// our own parser before chmlib sees the file, and objects are fetched through
// the checked directory rather than chmlib's own index walk.
#include "platform/helpviewer/HelpFile.h"

#include <chm_lib.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <set>

#include "platform/helpviewer/chm/Compression.h"
#include "platform/helpviewer/chm/Container.h"
#include "platform/helpviewer/chm/PopupText.h"
#include "platform/helpviewer/chm/Text.h"
#include "platform/helpviewer/chm/TopicPath.h"

namespace platform::help {

namespace {

// Bytes of topics read for titles, links and search, so that an enormous file
// costs a bounded time.
constexpr std::size_t kMaxScannedBytes = 256u << 20;

// Works on one lower-cased copy, so "/INTRO.HTM" passes as well as "/intro.htm".
bool IsHtmlName(std::string_view name) {
    auto lower = chm::Lower(name);
    auto endsWith = [&](std::string_view suffix) {
        // The length test comes first because size() is unsigned: for a name shorter than the
        // suffix the subtraction would wrap and compare would throw.
        return lower.size() >= suffix.size() &&
               lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    return endsWith(".htm") || endsWith(".html");
}

// Keeps the order in which items were first seen. Dropping empty items lets callers pass the
// result of Find straight in, since Find answers empty for a topic the file does not hold.
void AddUnique(std::vector<std::string>& list, const std::string& item) {
    if (!item.empty() && std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

}  // namespace

namespace {

// Steps from lead byte to lead byte and checks the continuation bytes between them. Empty text and
// plain ASCII pass.
bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The top bits of the lead byte give the number of bytes that follow: 0xC3 >> 5 is 6, so
        // one; 0xE2 >> 4 is 14, so two. A stray continuation byte such as 0x80 fits no case and
        // ends the test.
        if ((c >> 5) == 6)
            extra = 1;
        else if ((c >> 4) == 14)
            extra = 2;
        else if ((c >> 3) == 30)
            extra = 3;
        else
            return false;
        // A sequence cut off by the end of the text fails, which also keeps text[i + k] in range:
        // with 3 bytes, i = 1 and extra = 2, the last index would be 3.
        if (i + extra >= text.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
        i += extra + 1;
    }
    return true;
}

// Needs no converter and cannot fail, so FromCodePage falls back on it. Outside 0x80 to 0x9F the
// byte value is already the code point; inside it the table gives the code point, with U+FFFD for
// the undefined bytes.
std::string FromWindows1252(std::string_view text) {
    static const char16_t kHigh[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    std::string out;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        // Byte 0x80 becomes 0x20AC and leaves as E2 82 AC by the three-byte branch; byte 0xE9
        // stays 0xE9 and leaves as C3 A9 by the two-byte branch.
        std::uint32_t code = c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c;
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// glibc's converters know every Windows code page a help file names; a byte
// sequence the code page does not define becomes U+FFFD and reading goes on.
std::string FromCodePage(std::string_view text, int codePage) {
    auto name = "CP" + std::to_string(codePage);
    iconv_t converter = iconv_open("UTF-8", name.c_str());
    // Without a converter for this code page the text is still shown, read as Windows-1252.
    if (converter == reinterpret_cast<iconv_t>(-1)) return FromWindows1252(text);
    // iconv wants a pointer to non-const input, hence the copy.
    std::string input(text);
    char* in = input.data();
    std::size_t inLeft = input.size();
    std::string out;
    char buffer[4096];
    // Each pass fills the buffer at most once. iconv itself moves in and inLeft forward, so the
    // next pass carries on where this one stopped.
    while (inLeft > 0) {
        char* outAt = buffer;
        std::size_t outLeft = sizeof buffer;
        auto result = iconv(converter, &in, &inLeft, &outAt, &outLeft);
        // Appended before the result is looked at, since iconv may have converted good text ahead
        // of the byte it stopped at.
        out.append(buffer, static_cast<std::size_t>(outAt - buffer));
        // E2BIG only means that the buffer is full and needs another pass. Other errors concern
        // the input at in, including a sequence cut short at the end; stepping over one byte there
        // makes sure the loop moves on and ends.
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out += "\xEF\xBF\xBD";  // U+FFFD for the byte that does not convert
            ++in;
            --inLeft;
            // Puts the converter back in its initial state, so that the broken sequence does not
            // colour what follows.
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(converter);
    return out;
}

}  // namespace

// The UTF-8 test comes first, so plain ASCII is returned unchanged whatever the code page. The
// code page matters only for text that fails the test.
std::string ToUtf8(std::string_view text, int codePage) {
    if (IsUtf8(text)) return std::string(text);
    if (codePage == 1252) return FromWindows1252(text);
    return FromCodePage(text, codePage);
}

// Goes from header to directory to compression settings before chm_open, and only then loads the
// tables through Read. The first check that fails returns null.
std::unique_ptr<HelpFile> HelpFile::Open(const std::filesystem::path& hostPath) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(hostPath, error)) return nullptr;
    auto fileSize = std::filesystem::file_size(hostPath, error);
    if (error) return nullptr;
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) return nullptr;
    std::string head(chm::kContainerHeaderBytes, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A file shorter than the header leaves a short read; cutting head down shows the parser only
    // bytes that were really there.
    head.resize(static_cast<std::size_t>(in.gcount()));
    auto header = chm::ParseContainerHeader(head, fileSize);
    if (!header) return nullptr;
    std::string directory(header->directoryLength, '\0');
    in.seekg(static_cast<std::streamoff>(header->directoryOffset));
    in.read(directory.data(), static_cast<std::streamsize>(directory.size()));
    if (static_cast<std::uint64_t>(in.gcount()) != header->directoryLength) return nullptr;
    auto entries = chm::ParseDirectory(directory);
    if (!entries) return nullptr;

    // chmlib finds these objects by its own walk of the directory, so a second
    // entry of the same name could show it a table other than the one checked.
    static constexpr const char* kControlData = "::DataSpace/Storage/MSCompressed/ControlData";
    static constexpr const char* kResetTable =
        "::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/"
        "InstanceData/ResetTable";
    static constexpr const char* kContent = "::DataSpace/Storage/MSCompressed/Content";
    for (const char* name : {kControlData, kResetTable, kContent}) {
        auto wanted = chm::Lower(name);
        if (std::count_if(entries->begin(), entries->end(), [&](const chm::DirectoryEntry& entry) {
                return chm::Lower(entry.name) == wanted;
            }) > 1)
            return nullptr;
    }

    // The constructor is private, so make_unique cannot reach it. From here on an early return
    // destroys the object, and its destructor copes with a handle not yet opened.
    std::unique_ptr<HelpFile> file(new HelpFile);
    file->path_ = hostPath;
    for (auto& entry : *entries) {
        // Read copies the name into the fixed path array of chmUnitInfo, so longer names are left
        // out here.
        if (entry.name.empty() || entry.name.size() > CHM_MAX_PATHLEN) continue;
        auto key = chm::Lower(entry.name);
        // The first of several names that differ only in case wins. Skipping before both
        // insertions keeps order_ and entries_ on the same keys, which Topics relies on when it
        // calls at().
        if (file->entries_.count(key)) continue;
        // order_ takes its copy before the next line moves key away.
        file->order_.push_back(key);
        file->entries_.emplace(std::move(key), std::move(entry));
    }
    // The compressed section's settings are read by chmlib before any check of
    // its own; look at them first, straight from the file's uncompressed part.
    auto sectionZeroEntry = [&](const char* name) -> const chm::DirectoryEntry* {
        // Only section 0 is accepted because rawBytes reads straight from the file, where objects
        // of the other section are compressed.
        auto found = file->entries_.find(chm::Lower(name));
        if (found == file->entries_.end() || found->second.section != 0) return nullptr;
        return &found->second;
    };
    // Up to `wanted` bytes of an uncompressed object; nothing when it lies outside the file.
    auto rawBytes = [&](const chm::DirectoryEntry& entry,
                        std::uint64_t wanted) -> std::optional<std::string> {
        auto length = std::min(entry.length, wanted);
        // Subtracts step by step, as adding the unsigned offsets could wrap. With fileSize 1000,
        // entry offset 700 and dataOffset 200, 100 bytes remain, so a length of 101 is refused.
        if (entry.offset > fileSize || header->dataOffset > fileSize - entry.offset ||
            length > fileSize - entry.offset - header->dataOffset)
            return std::nullopt;
        std::string bytes(length, '\0');
        // An earlier read that ran into the end leaves the stream failed, and seekg would then do
        // nothing.
        in.clear();
        in.seekg(static_cast<std::streamoff>(header->dataOffset + entry.offset));
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (static_cast<std::uint64_t>(in.gcount()) != length) return std::nullopt;
        return bytes;
    };
    auto* controlEntry = sectionZeroEntry(kControlData);
    auto* resetEntry = sectionZeroEntry(kResetTable);
    auto* contentEntry = sectionZeroEntry(kContent);
    if (controlEntry && resetEntry && contentEntry) {
        // Control data is 28 bytes in every file; a longer one is damage.
        if (controlEntry->length > 4096) return nullptr;
        auto controlData = rawBytes(*controlEntry, 0x18);
        auto resetHeader = rawBytes(*resetEntry, chm::kResetTableHeaderBytes);
        if (!controlData || !resetHeader) return nullptr;
        // The table is read in two steps: its header tells how many bytes are needed, that count
        // must fit in the directory entry, and then the table is read again from its start, header
        // included.
        auto tableBytes = chm::ResetTableBytes(*resetHeader);
        if (!tableBytes || *tableBytes > resetEntry->length) return nullptr;
        auto resetTable = rawBytes(*resetEntry, *tableBytes);
        if (!resetTable ||
            !chm::CompressionSettingsSafe(*controlData, *resetTable, contentEntry->length))
            return nullptr;
    }

    file->handle_ = chm_open(hostPath.c_str());
    if (!file->handle_) return nullptr;

    // Order matters from here: the system record gives the language, the language gives the code
    // page, and Text needs the code page. A missing table leaves its member at the default.
    if (auto system = file->Read("/#SYSTEM")) file->system_ = chm::ParseSystem(*system);
    // Text in the file is in the code page of the language it was written for.
    file->codePage_ = chm::CodePageForLanguage(file->system_.languageId);
    file->system_.title = file->Text(file->system_.title);
    // Read before #WINDOWS and #IVB, which both point into it. When it is absent they are parsed
    // against an empty string.
    auto strings = file->Read("/#STRINGS").value_or(std::string());
    if (auto windows = file->Read("/#WINDOWS"))
        file->windows_ = chm::ParseWindows(*windows, strings);
    // Only the caption is converted; window names and file paths keep their stored bytes.
    for (auto& window : file->windows_) window.caption = file->Text(window.caption);
    if (auto ivb = file->Read("/#IVB")) file->contexts_ = chm::ParseContextTable(*ivb, strings);
    return file;
}

HelpFile::~HelpFile() {
    if (handle_) chm_close(handle_);
}

// Returns the spelling stored in the directory, not the caller's, so results can be compared with
// each other and handed to Read.
std::string HelpFile::Find(std::string_view topic) const {
    auto name = chm::DirectoryName(topic);
    if (name.empty()) return {};
    auto found = entries_.find(chm::Lower(name));
    return found == entries_.end() ? std::string() : found->second.name;
}

// Looks the name up as given, without DirectoryName, which drops a fragment; that is how
// "/#SYSTEM" reaches the map whole.
std::optional<std::string> HelpFile::Read(std::string_view name) const {
    auto found = entries_.find(chm::Lower(name));
    if (found == entries_.end() || !handle_) return std::nullopt;
    const auto& entry = found->second;
    // The size is checked before the buffer is allocated from a length the file itself states.
    if (entry.section > 1 || entry.length > chm::kMaxObjectBytes) return std::nullopt;
    // An empty object exists and gives an empty string; nothing is kept for failure.
    if (entry.length == 0) return std::string();
    // Filled from our own entry in place of a chmlib lookup, so chmlib fetches by the offset and
    // length given here.
    chmUnitInfo unit{};
    unit.start = entry.offset;
    unit.length = entry.length;
    unit.space = static_cast<int>(entry.section);
    // unit{} zeroed the array, so the copied name is terminated.
    std::copy_n(entry.name.begin(), std::min<std::size_t>(entry.name.size(), CHM_MAX_PATHLEN),
                unit.path);
    std::string bytes(entry.length, '\0');
    auto got = chm_retrieve_object(handle_, &unit, reinterpret_cast<unsigned char*>(bytes.data()),
                                   0, static_cast<LONGINT64>(entry.length));
    // A partial read counts as failure, otherwise the rest of the buffer would pass for content as
    // zero bytes.
    if (got != static_cast<LONGINT64>(entry.length)) return std::nullopt;
    return bytes;
}

// The pointer leads into windows_, which does not change after Open, and is good as long as this
// HelpFile lives. The first match wins.
const chm::WindowDefinition* HelpFile::FindWindow(std::string_view name) const {
    auto wanted = chm::Lower(chm::Trim(name));
    for (auto& window : windows_)
        if (chm::Lower(window.name) == wanted) return &window;
    return nullptr;
}

std::string HelpFile::TopicForContext(std::uint32_t context) const {
    auto found = contexts_.find(context);
    if (found == contexts_.end()) return {};
    // Our compiler stores the topic's path as it stood on the building machine;
    // the topic is the longest tail of that path that the file holds.
    std::string path = found->second;
    std::replace(path.begin(), path.end(), '\\', '/');
    std::size_t from = 0;
    // Tries the whole path, then drops one leading part at a time: "C:\build\html\intro.htm" is
    // tried as "C:/build/html/intro.htm", "build/html/intro.htm", "html/intro.htm" and
    // "intro.htm". The first hit is therefore the longest.
    while (true) {
        auto name = Find(std::string_view(path).substr(from));
        if (!name.empty()) return name;
        auto slash = path.find('/', from);
        if (slash == std::string::npos) return {};
        from = slash + 1;
    }
}

std::vector<chm::SitemapEntry> HelpFile::Sitemap(std::string_view file) const {
    auto name = Find(file);
    if (name.empty()) return {};
    auto bytes = Read(name);
    return bytes ? chm::ParseSitemap(Text(*bytes)) : std::vector<chm::SitemapEntry>{};
}

std::vector<std::string> HelpFile::Topics() const {
    std::vector<std::string> topics;
    // Walks order_ because entries_ is sorted by name and has lost the directory's order.
    for (auto& key : order_) {
        auto& entry = entries_.at(key);
        if (!entry.name.empty() && entry.name[0] == '/' && entry.name.find("/#") != 0 &&
            entry.name.find("/$") != 0 && IsHtmlName(entry.name))
            topics.push_back(entry.name);
    }
    return topics;
}

void HelpFile::ScanTopics(const std::function<void()>& step) const {
    if (scanned_) return;
    // Set before the loop, so that a call coming back in through step returns at once instead of
    // starting a second scan; it sees only what has been gathered so far.
    scanned_ = true;
    std::size_t read = 0;
    bool indexFull = false;
    for (auto& topic : Topics()) {
        // Tested before each read, so the total can pass the bound by at most one object.
        if (read >= kMaxScannedBytes) {
            scanPartial_ = true;
            break;
        }
        if (step) step();
        auto bytes = Read(topic);
        // An unreadable topic gets no entry in topics_; Title then falls back to its file name.
        if (!bytes) continue;
        read += bytes->size();
        auto text = Text(*bytes);
        auto facts = chm::ParseTopicFacts(text);
        if (!indexFull) {
            // The title is indexed with the text so that its words are found too. indexedTopics_
            // grows only when Add accepts, which keeps its positions in step with the index's
            // topic numbers. After a refusal indexing stops, but titles and links are still
            // collected.
            if (searchIndex_.Add(facts.title + " " + chm::TopicText(text)))
                indexedTopics_.push_back(topic);
            else
                indexFull = scanPartial_ = true;
        }
        // Moves facts away, so it has to follow the use of facts.title.
        topics_.emplace(chm::Lower(topic), std::move(facts));
    }
}

// May run the whole scan on first use. Without a title it gives the last part of the name,
// "intro.htm" for "/html/intro.htm", and an empty string for a topic the file does not hold.
std::string HelpFile::Title(std::string_view topic) const {
    ScanTopics();
    auto name = Find(topic);
    auto found = topics_.find(chm::Lower(name));
    if (found != topics_.end() && !found->second.title.empty()) return found->second.title;
    auto slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::vector<std::string> HelpFile::TopicsForKeyword(std::string_view keyword) const {
    std::vector<std::string> result;
    auto wanted = chm::Lower(chm::Trim(keyword));
    if (wanted.empty()) return result;
    // A set, because the system record and several windows may name the same index file, and so
    // that the files are visited in a fixed order.
    std::set<std::string> indexFiles;
    if (!system_.indexFile.empty()) indexFiles.insert(system_.indexFile);
    for (auto& window : windows_)
        if (!window.indexFile.empty()) indexFiles.insert(window.indexFile);
    // Index entries come first in the result. Each target goes through Find, so one that is not in
    // the file comes back empty and is dropped by AddUnique.
    for (auto& file : indexFiles)
        for (auto& entry : Sitemap(file))
            if (chm::Lower(entry.name) == wanted)
                for (auto& local : entry.locals) AddUnique(result, Find(local));
    ScanTopics();
    // Goes by Topics rather than topics_ to give directory order; topics the scan did not reach or
    // could not read are passed over.
    for (auto& topic : Topics()) {
        auto found = topics_.find(chm::Lower(topic));
        if (found == topics_.end()) continue;
        for (auto& name : found->second.keywords)
            if (chm::Lower(name) == wanted) AddUnique(result, topic);
    }
    return result;
}

std::vector<std::string> HelpFile::TopicsForAssociativeLink(std::string_view linkName) const {
    std::vector<std::string> result;
    auto wanted = chm::Lower(chm::Trim(linkName));
    if (wanted.empty()) return result;
    ScanTopics();
    for (auto& topic : Topics()) {
        auto found = topics_.find(chm::Lower(topic));
        if (found == topics_.end()) continue;
        for (auto& name : found->second.associativeLinks)
            if (chm::Lower(name) == wanted) AddUnique(result, topic);
    }
    return result;
}

std::vector<std::string> HelpFile::Search(std::string_view query) const {
    // A query without words is answered before it can cost a scan.
    if (SearchWords(ToUtf8(query)).empty()) return {};
    ScanTopics();
    std::vector<std::string> result;
    // The index answers with topic numbers, which indexedTopics_ turns back into names.
    for (auto topic : searchIndex_.Find(ToUtf8(query))) result.push_back(indexedTopics_[topic]);
    return result;
}

std::optional<std::string> HelpFile::PopupText(std::string_view file, std::uint32_t topic) const {
    auto name = Find(file);
    if (name.empty()) return std::nullopt;
    auto bytes = Read(name);
    if (!bytes) return std::nullopt;
    // Splits the stored bytes first and converts only the block asked for. The file is read and
    // parsed again on each call.
    auto topics = chm::ParsePopupTopics(*bytes);
    auto found = topics.find(topic);
    if (found == topics.end()) return std::nullopt;
    return Text(found->second);
}

}  // namespace platform::help
