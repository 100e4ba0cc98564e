// Scanning HTML tags and their attributes, with entities decoded in values.
#include "platform/helpviewer/chm/HtmlTags.h"

#include <cctype>

#include "platform/helpviewer/chm/HtmlEntities.h"
#include "platform/helpviewer/chm/Text.h"

namespace platform::chm {

// Reads the name first, then one attribute per round of the main loop until '>' or the end of the
// text. An unfinished tag still yields what was read, with its end at the end of the text, which
// lets ForEachTag stop.
Tag ScanTag(std::string_view html, std::size_t at) {
    Tag tag;
    std::size_t i = at + 1;
    if (html.substr(i, 3) == "!--") {
        auto close = html.find("-->", i + 3);
        tag.end = close == std::string_view::npos ? html.size() : close + 3;
        return tag;
    }
    while (i < html.size() && (std::isalnum(static_cast<unsigned char>(html[i])) ||
                               html[i] == '/' || html[i] == '!' || html[i] == '?'))
        tag.name += static_cast<char>(std::tolower(static_cast<unsigned char>(html[i++])));
    // Declarations such as "<!DOCTYPE ...>" lose their name here but are still scanned to their
    // end, so the caller resumes after them.
    if (!tag.name.empty() && (tag.name[0] == '!' || tag.name[0] == '?')) tag.name.clear();
    while (i < html.size() && html[i] != '>') {
        if (std::isspace(static_cast<unsigned char>(html[i])) || html[i] == '/') {
            ++i;
            continue;
        }
        std::string name;
        while (i < html.size() && !std::isspace(static_cast<unsigned char>(html[i])) &&
               html[i] != '=' && html[i] != '>')
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(html[i++])));
        while (i < html.size() && std::isspace(static_cast<unsigned char>(html[i]))) ++i;
        std::string value;
        if (i < html.size() && html[i] == '=') {
            ++i;
            while (i < html.size() && std::isspace(static_cast<unsigned char>(html[i]))) ++i;
            // A quoted value may contain '>' and spaces, so it runs to the matching quote; when
            // that is missing it takes the rest of the text.
            if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                char quote = html[i++];
                auto close = html.find(quote, i);
                if (close == std::string_view::npos) close = html.size();
                value = std::string(html.substr(i, close - i));
                i = std::min(close + 1, html.size());
            } else {
                // An unquoted value keeps its slashes: href=/a.htm gives "/a.htm".
                while (i < html.size() && !std::isspace(static_cast<unsigned char>(html[i])) &&
                       html[i] != '>')
                    value += html[i++];
            }
        }
        // A stray '=' with no name before it is consumed but not stored. An attribute without '='
        // is stored with an empty value.
        if (!name.empty()) tag.attributes.emplace_back(std::move(name), DecodeEntities(value));
    }
    tag.end = std::min(i + 1, html.size());
    return tag;
}

// The first matching end tag counts, whatever was opened in between. Case is ignored.
std::size_t SkipElement(std::string_view html, std::size_t from, std::string_view name) {
    std::size_t at = from;
    while ((at = html.find("</", at)) != std::string_view::npos) {
        if (StartsWithNoCase(html.substr(at + 2), name)) {
            auto close = html.find('>', at);
            return close == std::string_view::npos ? html.size() : close + 1;
        }
        at += 2;
    }
    return html.size();
}

}  // namespace platform::chm
