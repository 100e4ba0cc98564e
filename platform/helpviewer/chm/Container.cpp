// Reading the container header; every offset is checked against the file size.
#include "platform/helpviewer/chm/Container.h"

#include "platform/helpviewer/chm/LittleEndian.h"

namespace platform::chm {

// Checks sizes before fields, because the later reads dereference their results untested and rely
// on head being long enough. Any value out of range gives nothing.
std::optional<ContainerHeader> ParseContainerHeader(std::string_view head, std::uint64_t fileSize) {
    if (head.size() < 0x58 || head.substr(0, 4) != "ITSF") return std::nullopt;
    auto version = ReadU32(head, 4);
    auto headerLength = ReadU32(head, 8);
    if (!version || (*version != 2 && *version != 3) || !headerLength) return std::nullopt;
    if (*version == 3 && (head.size() < 0x60 || *headerLength < 0x60)) return std::nullopt;
    if (*version == 2 && *headerLength < 0x58) return std::nullopt;
    ContainerHeader header;
    header.directoryOffset = *ReadU64(head, 0x48);
    header.directoryLength = *ReadU64(head, 0x50);
    if (header.directoryLength < 0x54 || header.directoryLength > kMaxDirectoryBytes)
        return std::nullopt;
    // Subtracting after the first test avoids offset + length, which could wrap around in 64 bits
    // and pass.
    if (header.directoryOffset > fileSize ||
        fileSize - header.directoryOffset < header.directoryLength)
        return std::nullopt;
    // Version 3 states the data offset; for version 2 the data follows the directory, a sum
    // already known to fit the file.
    if (*version == 3)
        header.dataOffset = *ReadU64(head, 0x58);
    else
        header.dataOffset = header.directoryOffset + header.directoryLength;
    if (header.dataOffset > fileSize) return std::nullopt;
    return header;
}

}  // namespace platform::chm
