// Feeds arbitrary bytes to each table reader of the help viewer. The first byte
// picks the reader; readers of two tables split the rest at a point the next
// two bytes give.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/helpviewer/ChmFormat.h"

using namespace platform::chm;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);
    std::size_t split = std::min<std::size_t>(bytes.size(), data[1] | (data[2] << 8));
    std::string_view first = bytes.substr(0, split), second = bytes.substr(split);
    switch (data[0] % 12) {
        case 0:
            ParseContainerHeader(bytes, split * 64);
            break;
        case 1:
            ParseDirectory(bytes);
            CompressionSettingsSafe(first, second, split * 64);
            ResetTableBytes(second);
            break;
        case 2:
            ParseSystem(bytes);
            break;
        case 3:
            ParseWindows(first, second);
            break;
        case 4:
            ParseContextTable(first, second);
            break;
        case 5:
            ParseSitemap(bytes);
            break;
        case 6:
            ParsePopupTopics(bytes);
            break;
        case 7:
            ParseTopicFacts(bytes);
            break;
        case 8:
            TopicText(bytes);
            ForDisplay(bytes);
            break;
        case 9:
            SplitFileArgument(bytes);
            DirectoryName(bytes);
            Fragment(bytes);
            break;
        case 10:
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
