// Tables of contents (.hhc) and indexes (.hhk): HTML lists of sitemap objects.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::chm {

// Deeper lists count as this depth, and entries past the limit are not read.
inline constexpr int kMaxSitemapDepth = 64;
inline constexpr std::size_t kMaxSitemapEntries = 100000;

struct SitemapEntry {
    std::string name;
    std::vector<std::string> locals;
    int depth = 0;  // 0 for the outermost list
    std::vector<std::string> seeAlso;
};
// Entries of a table of contents (.hhc) or index (.hhk), in document order,
// those without a name too (a contents entry keeps its place and children).
std::vector<SitemapEntry> ParseSitemap(std::string_view html);

}  // namespace platform::chm
