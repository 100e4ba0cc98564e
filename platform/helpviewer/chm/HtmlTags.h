// A forgiving HTML tag scanner for the help file's own pages (topics, tables of
// contents, indexes): it never reads past the text and always moves forward.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::chm {

// One HTML tag, scanned from '<'.
struct Tag {
    std::string name;  // lower case, "/ul" for an end tag
    std::vector<std::pair<std::string, std::string>> attributes;  // names lower case
    std::size_t end = 0;                                          // position after '>'

    std::string attribute(std::string_view wanted) const {
        for (auto& [name, value] : attributes)
            if (name == wanted) return value;
        return {};
    }
};

// Scans the tag that starts at html[at] == '<'. Comments and declarations come
// back with an empty name.
Tag ScanTag(std::string_view html, std::size_t at);

// Calls visit(tag, position) for each tag in order; visit returns where to
// continue (at least tag.end).
template <typename Visit>
void ForEachTag(std::string_view html, Visit visit) {
    std::size_t at = 0;
    while ((at = html.find('<', at)) != std::string_view::npos) {
        Tag tag = ScanTag(html, at);
        std::size_t next = visit(tag, at);
        at = std::max(next, std::max(tag.end, at + 1));
    }
}

// Position after the end tag "</name>", or the end of the text.
std::size_t SkipElement(std::string_view html, std::size_t from, std::string_view name);

}  // namespace platform::chm
