// One open compiled help file: its objects read through chmlib by way of our own
// checked directory, and the tables the viewer asks for (titles, contents,
// index, context numbers, associative links, full-text search).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/helpviewer/SearchIndex.h"
#include "platform/helpviewer/chm/Directory.h"
#include "platform/helpviewer/chm/Sitemap.h"
#include "platform/helpviewer/chm/SystemTables.h"
#include "platform/helpviewer/chm/TopicHtml.h"

struct chmFile;

namespace platform::help {

// Text as the viewer shows it: UTF-8 kept, anything else read in the Windows
// code page given (1252, Western European, by default).
std::string ToUtf8(std::string_view text, int codePage = 1252);

class HelpFile {
  public:
    // Nothing when the file is missing, not a compiled help file, or damaged
    // in a way that the reading library could not survive.
    static std::unique_ptr<HelpFile> Open(const std::filesystem::path& hostPath);
    ~HelpFile();
    HelpFile(const HelpFile&) = delete;
    HelpFile& operator=(const HelpFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // The directory name of an object ("/intro.htm") matched without regard to
    // case, or empty when the file holds no such object.
    std::string Find(std::string_view topic) const;
    // The object's bytes; nothing when it is missing, too large or unreadable.
    std::optional<std::string> Read(std::string_view name) const;

    // System record and window definitions; their titles and captions are UTF-8.
    const chm::SystemInfo& system() const { return system_; }
    // Text of the file (a topic, a sitemap) as UTF-8, read in the file's code page.
    std::string Text(std::string_view bytes) const { return ToUtf8(bytes, codePage_); }
    int codePage() const { return codePage_; }
    const std::vector<chm::WindowDefinition>& windows() const { return windows_; }
    const chm::WindowDefinition* FindWindow(std::string_view name) const;

    // Topic for a context number, or empty when the file does not map it.
    std::string TopicForContext(std::uint32_t context) const;

    std::vector<chm::SitemapEntry> Sitemap(std::string_view file) const;
    // Every HTML topic the file holds, in directory order.
    std::vector<std::string> Topics() const;
    // <title> of a topic, else its name.
    std::string Title(std::string_view topic) const;

    // Topics that the index or the topics themselves give for one keyword or
    // associative-link name (compared without regard to case), in a stable order.
    std::vector<std::string> TopicsForKeyword(std::string_view keyword) const;
    std::vector<std::string> TopicsForAssociativeLink(std::string_view name) const;

    // Topics whose text holds every word of the query.
    std::vector<std::string> Search(std::string_view query) const;
    // Reads every topic once for titles, links and the word index; later calls
    // return at once. step, when given, is called between topics, so that a
    // window can keep painting during the first scan of a large file.
    void ScanTopics(const std::function<void()>& step = {}) const;
    bool TopicsScanned() const { return scanned_; }
    // True when the scan stopped at its bound before the last topic, so that
    // titles and search cover only the topics before that point.
    bool ScanPartial() const { return scanPartial_; }

    // Text of topic N of a popup text file inside the help file.
    std::optional<std::string> PopupText(std::string_view file, std::uint32_t topic) const;

  private:
    HelpFile() = default;

    std::filesystem::path path_;
    chmFile* handle_ = nullptr;
    std::map<std::string, chm::DirectoryEntry> entries_;  // lower-case name
    std::vector<std::string> order_;
    chm::SystemInfo system_;
    int codePage_ = 1252;
    std::vector<chm::WindowDefinition> windows_;
    std::map<std::uint32_t, std::string> contexts_;

    mutable bool scanned_ = false;
    mutable bool scanPartial_ = false;
    mutable std::map<std::string, chm::TopicFacts> topics_;  // lower-case name
    mutable SearchIndex searchIndex_;
    mutable std::vector<std::string> indexedTopics_;  // by index topic number
};

}  // namespace platform::help
