// Checking the LZX settings and the reset table against the format's ranges.
#include "platform/helpviewer/chm/Compression.h"

#include "platform/helpviewer/chm/Directory.h"
#include "platform/helpviewer/chm/LittleEndian.h"

namespace platform::chm {

bool CompressionSettingsSafe(std::string_view controlData, std::string_view resetTable,
                             std::uint64_t contentLength) {
    if (controlData.size() < 0x18 || controlData.substr(4, 4) != "LZXC") return false;
    std::uint64_t version = *ReadU32(controlData, 8);
    std::uint64_t resetInterval = *ReadU32(controlData, 12);
    std::uint64_t windowSize = *ReadU32(controlData, 16);
    std::uint64_t windowsPerReset = *ReadU32(controlData, 20);
    if (version == 2) {
        resetInterval *= 0x8000;
        windowSize *= 0x8000;
    } else if (version != 1) {
        return false;
    }
    // LZX windows run from 2^15 to 2^21 bytes.
    if (windowSize < 0x8000 || windowSize > 0x200000 || (windowSize & (windowSize - 1)) != 0)
        return false;
    std::uint64_t half = windowSize / 2;
    if (resetInterval < half || resetInterval % half != 0) return false;
    if (windowsPerReset < 1 || windowsPerReset > 64) return false;
    if (resetInterval / half * windowsPerReset > 0x10000) return false;

    if (resetTable.size() < kResetTableHeaderBytes || *ReadU32(resetTable, 0) != 2) return false;
    auto blockLength = ReadU64(resetTable, 32);
    if (!blockLength || *blockLength != 0x8000) return false;
    auto needed = ResetTableBytes(resetTable);
    if (!needed || resetTable.size() < *needed) return false;

    std::uint64_t blockCount = *ReadU32(resetTable, 4);
    std::uint64_t tableOffset = *ReadU32(resetTable, 12);
    std::uint64_t uncompressedLength = *ReadU64(resetTable, 16);
    std::uint64_t compressedLength = *ReadU64(resetTable, 24);
    // The library takes every block past the table's end for the last one and
    // reads its start from beyond the table, so the table must cover all content.
    if (uncompressedLength > blockCount * *blockLength) return false;
    if (blockCount == 0) return true;  // nothing compressed, nothing decompressed
    if (compressedLength > contentLength) return false;
    std::uint64_t previous = 0;
    for (std::uint64_t block = 0; block < blockCount; ++block) {
        std::uint64_t start = *ReadU64(resetTable, tableOffset + block * 8);
        if (start < previous || start > compressedLength) return false;
        if (block > 0 && start - previous > kMaxCompressedBlockBytes) return false;
        previous = start;
    }
    // The last block runs to the end of the compressed data.
    return compressedLength - previous <= kMaxCompressedBlockBytes;
}

std::optional<std::uint64_t> ResetTableBytes(std::string_view header) {
    if (header.size() < kResetTableHeaderBytes) return std::nullopt;
    std::uint64_t blockCount = *ReadU32(header, 4);
    std::uint64_t tableOffset = *ReadU32(header, 12);
    std::uint64_t bytes = tableOffset + blockCount * 8;
    if (bytes > kMaxObjectBytes) return std::nullopt;
    return bytes;
}

}  // namespace platform::chm
