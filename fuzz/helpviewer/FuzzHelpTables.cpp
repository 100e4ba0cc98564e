// Feeds arbitrary bytes to each reader of platform/helpviewer/chm/, one case per
// format file. The first byte picks the reader; readers of two tables split the
// rest at a point the next two bytes give. The case numbers are those of the
// kept corpus (reader-NN-*), so a new reader takes a new number.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/helpviewer/chm/Compression.h"
#include "platform/helpviewer/chm/Container.h"
#include "platform/helpviewer/chm/Directory.h"
#include "platform/helpviewer/chm/PopupText.h"
#include "platform/helpviewer/chm/Sitemap.h"
#include "platform/helpviewer/chm/SystemTables.h"
#include "platform/helpviewer/chm/TopicHtml.h"
#include "platform/helpviewer/chm/TopicPath.h"

using namespace platform::chm;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);
    std::size_t split = std::min<std::size_t>(bytes.size(), data[1] | (data[2] << 8));
    std::string_view first = bytes.substr(0, split), second = bytes.substr(split);
    switch (data[0] % 12) {
        case 0:  // Container
            ParseContainerHeader(bytes, split * 64);
            break;
        case 1:  // Directory, Compression
            ParseDirectory(bytes);
            CompressionSettingsSafe(first, second, split * 64);
            ResetTableBytes(second);
            break;
        case 2:  // SystemTables
            ParseSystem(bytes);
            break;
        case 3:  // SystemTables
            ParseWindows(first, second);
            break;
        case 4:  // SystemTables
            ParseContextTable(first, second);
            break;
        case 5:  // Sitemap
            ParseSitemap(bytes);
            break;
        case 6:  // PopupText
            ParsePopupTopics(bytes);
            break;
        case 7:  // TopicHtml
            ParseTopicFacts(bytes);
            break;
        case 8:  // TopicHtml
            TopicText(bytes);
            ForDisplay(bytes);
            break;
        case 9:  // TopicPath
            SplitFileArgument(bytes);
            DirectoryName(bytes);
            Fragment(bytes);
            break;
        case 10:  // PopupText
            ParsePopupFont(bytes);
            break;
        default: {
            // The directory as the file opener meets it: header first, then the listing.
            auto header = ParseContainerHeader(first, bytes.size());
            if (header && header->directoryOffset <= bytes.size())
                ParseDirectory(bytes.substr(header->directoryOffset, header->directoryLength));
            break;
        }
    }
    return 0;
}
