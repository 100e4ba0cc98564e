// Reading the directory: chunk bounds, index-chunk cycles and entry sections checked.
#include "platform/helpviewer/chm/Directory.h"

#include "platform/helpviewer/chm/LittleEndian.h"

namespace platform::chm {

namespace {

// The directory's variable-length number: 7 bits per byte, high bit continues.
std::optional<std::uint64_t> ReadEncodedInt(std::string_view bytes, std::size_t& at,
                                            std::size_t end) {
    std::uint64_t value = 0;
    // Nine bytes of 7 bits make at most 63 bits, so the shift never pushes a bit out of the value.
    // A ninth byte that still has its high bit set ends the loop and the number is refused. For
    // example 0x81 0x05 gives (1 << 7) | 5 = 133.
    for (int count = 0; count < 9; ++count) {
        if (at >= end) return std::nullopt;
        auto byte = static_cast<unsigned char>(bytes[at++]);
        value = (value << 7) | (byte & 0x7f);
        if (!(byte & 0x80)) return value;
    }
    return std::nullopt;
}

}  // namespace

// Works in three passes: the header fields are checked, then the index chunks are walked for bad
// children and cycles, then the listing chunks are read into entries. Listing chunks are taken in
// chunk order rather than by following links. One bad chunk or entry refuses the whole directory,
// so a caller never gets a partial list.
std::optional<std::vector<DirectoryEntry>> ParseDirectory(std::string_view directory) {
    // The size test comes first because the header reads below are dereferenced unchecked; the
    // last of them, at 44, ends well inside 0x54 bytes.
    if (directory.size() < 0x54 || directory.substr(0, 4) != "ITSP") return std::nullopt;
    auto headerLength = *ReadU32(directory, 8);
    auto chunkSize = *ReadU32(directory, 16);
    auto indexRoot = static_cast<std::int32_t>(*ReadU32(directory, 28));
    auto firstListing = static_cast<std::int32_t>(*ReadU32(directory, 32));
    auto chunkCount = *ReadU32(directory, 44);
    if (headerLength < 0x54 || headerLength > directory.size()) return std::nullopt;
    if (chunkSize < 0x100 || chunkSize > 0x100000) return std::nullopt;
    std::string_view chunks = directory.substr(headerLength);
    // Dividing avoids a product that could overflow, and guarantees that each chunk below
    // chunkCount is present in full. With 10000 bytes of chunks and a chunkSize of 4096, at most 2
    // are accepted.
    if (chunkCount == 0 || chunkCount > chunks.size() / chunkSize) return std::nullopt;
    auto chunk = [&](std::uint32_t index) {
        // The product is taken in 64 bits, since a 32-bit one could wrap for a large directory.
        return chunks.substr(std::uint64_t(index) * chunkSize, chunkSize);
    };
    auto validIndex = [&](std::int32_t index) {
        return index >= 0 && std::uint32_t(index) < chunkCount;
    };
    if (!validIndex(firstListing)) return std::nullopt;
    // -1 means there is no index root, which is accepted.
    if (indexRoot != -1 && !validIndex(indexRoot)) return std::nullopt;

    // Entries end where the chunk's free space and quick-reference area begin.
    auto entryEnd = [&](std::string_view bytes) -> std::optional<std::size_t> {
        auto freeSpace = *ReadU32(bytes, 4);
        // Without this test the unsigned subtraction below would wrap to a huge end.
        if (freeSpace > chunkSize) return std::nullopt;
        return chunkSize - freeSpace;
    };

    // Index chunks: every child must be a chunk of the directory, and no path
    // from one index chunk may come back to it.
    std::vector<std::vector<std::uint32_t>> children(chunkCount);
    std::vector<bool> isIndex(chunkCount, false);
    for (std::uint32_t c = 0; c < chunkCount; ++c) {
        auto bytes = chunk(c);
        if (bytes.substr(0, 4) != "PMGI") continue;
        isIndex[c] = true;
        auto end = entryEnd(bytes);
        // Entries of an index chunk start at byte 8, so an earlier end would leave no room for the
        // chunk's own header.
        if (!end || *end < 8) return std::nullopt;
        std::size_t at = 8;
        while (at < *end) {
            auto nameLength = ReadEncodedInt(bytes, at, *end);
            // Comparing with what is left, instead of adding to the position, cannot overflow for
            // a huge nameLength.
            if (!nameLength || *nameLength > *end - at) return std::nullopt;
            at += *nameLength;
            auto child = ReadEncodedInt(bytes, at, *end);
            if (!child || *child >= chunkCount) return std::nullopt;
            children[c].push_back(static_cast<std::uint32_t>(*child));
        }
    }
    // Depth-first search with its own stack, so a long chain of index chunks cannot exhaust the
    // call stack. Each stack item holds a chunk and the number of its next child to visit.
    std::vector<int> state(chunkCount, 0);  // 0 unseen, 1 on the path, 2 finished
    for (std::uint32_t start = 0; start < chunkCount; ++start) {
        if (!isIndex[start] || state[start]) continue;
        std::vector<std::pair<std::uint32_t, std::size_t>> stack{{start, 0}};
        state[start] = 1;
        while (!stack.empty()) {
            auto& [node, next] = stack.back();
            if (next == children[node].size()) {
                state[node] = 2;
                stack.pop_back();
                continue;
            }
            auto child = children[node][next++];
            // A listing chunk ends a path, and a finished chunk is known to lead to no cycle, so
            // neither is entered again.
            if (!isIndex[child] || state[child] == 2) continue;
            // The child is still on the current path, so the path has closed on itself. If chunk 0
            // names 1 and chunk 1 names 0, the walk meets 0 again in state 1.
            if (state[child] == 1) return std::nullopt;
            state[child] = 1;
            // This may move the stack's storage, so node and next must not be used after it; the
            // next round binds them anew.
            stack.emplace_back(child, 0);
        }
    }

    std::vector<DirectoryEntry> entries;
    for (std::uint32_t c = 0; c < chunkCount; ++c) {
        auto bytes = chunk(c);
        if (bytes.substr(0, 4) != "PMGL") continue;
        auto end = entryEnd(bytes);
        if (!end || *end < 20) return std::nullopt;
        std::size_t at = 20;
        while (at < *end) {
            auto nameLength = ReadEncodedInt(bytes, at, *end);
            if (!nameLength || *nameLength > *end - at) return std::nullopt;
            DirectoryEntry entry;
            entry.name = std::string(bytes.substr(at, *nameLength));
            at += *nameLength;
            auto section = ReadEncodedInt(bytes, at, *end);
            auto offset = ReadEncodedInt(bytes, at, *end);
            auto length = ReadEncodedInt(bytes, at, *end);
            // Only the uncompressed and the compressed section exist; chmlib
            // takes any other number for compressed data it has not set up.
            if (!section || !offset || !length || *section > 1) return std::nullopt;
            entry.section = *section;
            entry.offset = *offset;
            entry.length = *length;
            // Tested before the insertion, so a directory with exactly the maximum number of
            // entries still passes.
            if (entries.size() >= kMaxDirectoryEntries) return std::nullopt;
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

}  // namespace platform::chm
