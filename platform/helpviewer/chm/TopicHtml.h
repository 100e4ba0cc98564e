// A help topic's HTML page as the viewer uses it: its title and keywords, its
// words for search, and the page prepared for the topic pane.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::chm {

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

}  // namespace platform::chm
