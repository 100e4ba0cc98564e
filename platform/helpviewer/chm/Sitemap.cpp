// Reading sitemap lists: nesting depth from <ul>, entries from their <param>s.
#include "platform/helpviewer/chm/Sitemap.h"

#include <algorithm>

#include "platform/helpviewer/chm/HtmlTags.h"
#include "platform/helpviewer/chm/Text.h"

namespace platform::chm {

// Two nested scans: the outer one follows the lists and finds sitemap objects, the inner one reads
// the params between an object's start and end tags.
std::vector<SitemapEntry> ParseSitemap(std::string_view html) {
    std::vector<SitemapEntry> entries;
    // Starts at -1 so that the first <ul> gives depth 0.
    int depth = -1;
    ForEachTag(html, [&](const Tag& tag, std::size_t) -> std::size_t {
        if (tag.name == "ul") {
            ++depth;
        } else if (tag.name == "/ul") {
            // Surplus end tags cannot push the depth below -1, so a later list still starts at 0.
            depth = std::max(-1, depth - 1);
        } else if (tag.name == "object" && EqualsNoCase(tag.attribute("type"), "text/sitemap")) {
            auto close = SkipElement(html, tag.end, "object");
            SitemapEntry entry;
            // An object outside any list has depth -1 and is recorded as 0.
            entry.depth = std::clamp(depth, 0, kMaxSitemapDepth);
            ForEachTag(html.substr(tag.end, close - tag.end),
                       [&](const Tag& param, std::size_t) -> std::size_t {
                           if (param.name != "param") return param.end;
                           auto name = Lower(param.attribute("name"));
                           auto value = param.attribute("value");
                           // The first name that is not blank stays; later ones are ignored,
                           // whereas each "local" and "see also" is kept in order.
                           if (name == "name" && entry.name.empty())
                               entry.name = CollapseSpaces(value);
                           else if (name == "local")
                               entry.locals.push_back(Trim(value));
                           else if (name == "see also")
                               entry.seeAlso.push_back(CollapseSpaces(value));
                           return param.end;
                       });
            entries.push_back(std::move(entry));
            // Returning the end of the text stops the outer scan once the limit is reached;
            // otherwise it goes on after the object, whose params were already read.
            return entries.size() >= kMaxSitemapEntries ? html.size() : close;
        }
        return tag.end;
    });
    return entries;
}

}  // namespace platform::chm
