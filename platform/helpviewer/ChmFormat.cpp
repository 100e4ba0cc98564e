// Reading the inside of a compiled help file from bytes: container header,
// directory, system record, window definitions, context table, sitemaps,
// popup text files and topic facts. Every offset is checked before use.
#include "platform/helpviewer/ChmFormat.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/helpviewer/HtmlEntities.h"

namespace platform::chm {

namespace {

// Reads the least significant byte first, so the bytes 2A 01 00 00 give 0x12A. The room test
// subtracts instead of computing at + 4, because an offset near 2^64 taken from the file would
// wrap around and pass.
std::optional<std::uint32_t> ReadU32(std::string_view bytes, std::uint64_t at) {
    if (at > bytes.size() || bytes.size() - at < 4) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Low half first: 01 00 00 00 02 00 00 00 gives 0x200000001. If at + 4 wraps for a huge offset,
// the low read has already failed, and both halves must be present.
std::optional<std::uint64_t> ReadU64(std::string_view bytes, std::uint64_t at) {
    auto low = ReadU32(bytes, at);
    auto high = ReadU32(bytes, at + 4);
    if (!low || !high) return std::nullopt;
    return (static_cast<std::uint64_t>(*high) << 32) | *low;
}

std::optional<std::uint16_t> ReadU16(std::string_view bytes, std::uint64_t at) {
    if (at > bytes.size() || bytes.size() - at < 2) return std::nullopt;
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// The directory's variable-length number: 7 bits per byte, high bit continues.
std::optional<std::uint64_t> ReadEncodedInt(std::string_view bytes, std::size_t& at,
                                            std::size_t end) {
    // The most significant group comes first: 0x81 0x05 gives 1 * 128 + 5 = 133. Nine bytes carry
    // at most 63 bits, so the shift cannot lose bits. After a success, at stands just behind the
    // number and is no larger than end; the callers' subtraction end - at relies on that.
    std::uint64_t value = 0;
    for (int count = 0; count < 9; ++count) {
        if (at >= end) return std::nullopt;
        auto byte = static_cast<unsigned char>(bytes[at++]);
        value = (value << 7) | (byte & 0x7f);
        if (!(byte & 0x80)) return value;
    }
    return std::nullopt;
}

// NUL-terminated text at an offset, empty when the offset is outside.
std::string StringAt(std::string_view strings, std::uint64_t offset) {
    if (offset >= strings.size()) return {};
    auto rest = strings.substr(offset);
    // Without a NUL, find returns npos and the text runs to the end of the string table.
    return std::string(rest.substr(0, rest.find('\0')));
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    // The casts matter: tolower is undefined for a negative char, which bytes from 0x80 up can be
    // where char is signed.
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

// Works in one pass and does not look again at what it has written, so "&amp;lt;" becomes the text
// "&lt;" and not a less-than sign.
std::string DecodeEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        auto end = text.find(';', i);
        // An entity name may have at most nine characters. An ampersand with no semicolon that
        // near is plain text, which keeps an ordinary "&" from swallowing the words behind it.
        if (end == std::string_view::npos || end - i > 10) {
            out += '&';
            continue;
        }
        auto name = text.substr(i + 1, end - i - 1);
        static const std::pair<std::string_view, std::string_view> named[] = {
            {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
        bool done = false;
        for (auto& [entity, replacement] : named)
            if (name == entity) {
                out += replacement;
                done = true;
            }
        if (!done) {
            if (auto code = NamedEntity(name)) {
                AppendUtf8(out, *code);
                done = true;
            }
        }
        // Numeric references, decimal or hexadecimal: "&#65;" and "&#x41;" both give "A".
        if (!done && name.size() > 1 && name[0] == '#') {
            std::uint32_t code = 0;
            auto digits = name.substr(1);
            int base = 10;
            if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) {
                digits.remove_prefix(1);
                base = 16;
            }
            // The number must use up all the digits and fit 32 bits. Otherwise, as in "&#65a;",
            // the reference is left in the text as written.
            auto result = std::from_chars(digits.data(), digits.data() + digits.size(), code, base);
            if (result.ec == std::errc() && result.ptr == digits.data() + digits.size() &&
                !digits.empty()) {
                AppendUtf8(out, code);
                done = true;
            }
        }
        // After a replacement the loop goes on behind the semicolon. For an unknown name only the
        // ampersand is written here, and the following characters are copied by later turns of the
        // loop.
        if (done)
            i = end;
        else
            out += '&';
    }
    return out;
}

// A run of white space is remembered, not written, until the next visible character arrives. That
// drops trailing space, and the test for an empty result drops leading space: "  a \n b " becomes
// "a b".
std::string CollapseSpaces(std::string_view text) {
    std::string out;
    bool space = false;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            space = !out.empty();
        } else {
            if (space) out += ' ';
            space = false;
            out += c;
        }
    }
    return out;
}

// One HTML tag, scanned from '<'.
struct Tag {
    std::string name;  // lower case, "/ul" for an end tag
    std::vector<std::pair<std::string, std::string>> attributes;  // names lower case
    std::size_t end = 0;                                          // position after '>'

    // The first attribute of a name wins when it is repeated. A missing attribute and one with an
    // empty value look the same to the caller.
    std::string attribute(std::string_view wanted) const {
        for (auto& [name, value] : attributes)
            if (name == wanted) return value;
        return {};
    }
};

// Scans the tag that starts at html[at] == '<'. Comments and declarations come
// back with an empty name.
Tag ScanTag(std::string_view html, std::size_t at) {
    // Reads past broken markup without failing: at the end of the text it returns what it has
    // gathered, with end at most html.size().
    Tag tag;
    std::size_t i = at + 1;
    // A comment needs its own search, since it may contain ">" characters. An unclosed comment
    // takes the rest of the text.
    if (html.substr(i, 3) == "!--") {
        auto close = html.find("-->", i + 3);
        tag.end = close == std::string_view::npos ? html.size() : close + 3;
        return tag;
    }
    // The slash is accepted as part of the name, which is how end tags come to be called "/ul" and
    // the like.
    while (i < html.size() && (std::isalnum(static_cast<unsigned char>(html[i])) ||
                               html[i] == '/' || html[i] == '!' || html[i] == '?'))
        tag.name += static_cast<char>(std::tolower(static_cast<unsigned char>(html[i++])));
    // Declarations lose their name here but are still scanned to their ">" below, so that end is
    // right for them too.
    if (!tag.name.empty() && (tag.name[0] == '!' || tag.name[0] == '?')) tag.name.clear();
    while (i < html.size() && html[i] != '>') {
        if (std::isspace(static_cast<unsigned char>(html[i])) || html[i] == '/') {
            ++i;
            continue;
        }
        // The name may stay empty, when a stray "=" stands first. The "=" and its value are then
        // consumed and dropped, so the loop still moves forward.
        std::string name;
        while (i < html.size() && !std::isspace(static_cast<unsigned char>(html[i])) &&
               html[i] != '=' && html[i] != '>')
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(html[i++])));
        while (i < html.size() && std::isspace(static_cast<unsigned char>(html[i]))) ++i;
        std::string value;
        if (i < html.size() && html[i] == '=') {
            ++i;
            while (i < html.size() && std::isspace(static_cast<unsigned char>(html[i]))) ++i;
            // A quoted value may hold spaces and ">" without ending the tag. Without a closing
            // quote it takes the rest of the text, and the min below keeps the position inside it.
            if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                char quote = html[i++];
                auto close = html.find(quote, i);
                if (close == std::string_view::npos) close = html.size();
                value = std::string(html.substr(i, close - i));
                i = std::min(close + 1, html.size());
            } else {
                while (i < html.size() && !std::isspace(static_cast<unsigned char>(html[i])) &&
                       html[i] != '>')
                    value += html[i++];
            }
        }
        // Entities are decoded after the value has been cut out, so an encoded quote inside it
        // cannot end it early.
        if (!name.empty()) tag.attributes.emplace_back(std::move(name), DecodeEntities(value));
    }
    // Steps over the ">", or stays at the end of the text when the tag was never closed.
    tag.end = std::min(i + 1, html.size());
    return tag;
}

// Calls visit(tag, position) for each tag in order; visit returns where to
// continue (at least tag.end).
template <typename Visit>
void ForEachTag(std::string_view html, Visit visit) {
    std::size_t at = 0;
    while ((at = html.find('<', at)) != std::string_view::npos) {
        Tag tag = ScanTag(html, at);
        std::size_t next = visit(tag, at);
        // Takes the furthest of the three positions, so a visitor can jump ahead over an element's
        // content but cannot send the scan back or make it stand still.
        at = std::max(next, std::max(tag.end, at + 1));
    }
}

// Position after the end tag "</name>", or the end of the text.
std::size_t SkipElement(std::string_view html, std::size_t from, std::string_view name) {
    // Nesting is not counted: the first end tag that matches closes the element. With no such tag
    // the element reaches to the end of the text, so the callers then skip everything that is
    // left.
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

}  // namespace

// Zero, surrogates and values above 0x10FFFF are no characters to write, so they become the
// replacement character U+FFFD. The branches then choose one to four bytes: 0xE9 gives C3 A9, and
// 0x20AC gives E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Strips the ends only; inner spacing stays as it is, unlike in CollapseSpaces.
std::string Trim(std::string_view text) {
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// Needs just the first bytes of the file in head; fileSize is used to check that the places they
// name lie inside the file.
std::optional<ContainerHeader> ParseContainerHeader(std::string_view head, std::uint64_t fileSize) {
    // The length test comes first because the reads at 0x48 and 0x50 below are dereferenced
    // unchecked, and the second ends exactly at 0x58.
    if (head.size() < 0x58 || head.substr(0, 4) != "ITSF") return std::nullopt;
    auto version = ReadU32(head, 4);
    auto headerLength = ReadU32(head, 8);
    if (!version || (*version != 2 && *version != 3) || !headerLength) return std::nullopt;
    // Version 3 has one more field, the data offset at 0x58, so both the bytes at hand and the
    // stated header length must reach 0x60.
    if (*version == 3 && (head.size() < 0x60 || *headerLength < 0x60)) return std::nullopt;
    if (*version == 2 && *headerLength < 0x58) return std::nullopt;
    ContainerHeader header;
    header.directoryOffset = *ReadU64(head, 0x48);
    header.directoryLength = *ReadU64(head, 0x50);
    // The lower limit is the smallest directory that ParseDirectory accepts.
    if (header.directoryLength < 0x54 || header.directoryLength > kMaxDirectoryBytes)
        return std::nullopt;
    // The offset is tested first, so the subtraction cannot wrap; adding offset and length could.
    if (header.directoryOffset > fileSize ||
        fileSize - header.directoryOffset < header.directoryLength)
        return std::nullopt;
    // Version 2 stores no data offset: the data follows the directory. A directory at 0x78 of
    // length 0x1054 puts it at 0x10CC. The sum cannot overflow, as the range was checked against
    // the file size above.
    if (*version == 3)
        header.dataOffset = *ReadU64(head, 0x58);
    else
        header.dataOffset = header.directoryOffset + header.directoryLength;
    if (header.dataOffset > fileSize) return std::nullopt;
    return header;
}

// Works in two passes over the chunks. The first checks the index chunks and the links between
// them; the second collects the entries of the listing chunks in the order they are stored. The
// index is not used to find entries here, but a bad one still rejects the whole directory. One
// malformed chunk means no result, not a partial one.
std::optional<std::vector<DirectoryEntry>> ParseDirectory(std::string_view directory) {
    if (directory.size() < 0x54 || directory.substr(0, 4) != "ITSP") return std::nullopt;
    // These reads are dereferenced without a test: the last ends at byte 48, within the 0x54 bytes
    // required above.
    auto headerLength = *ReadU32(directory, 8);
    auto chunkSize = *ReadU32(directory, 16);
    // Signed, because -1 stands for a directory without an index and is accepted below.
    auto indexRoot = static_cast<std::int32_t>(*ReadU32(directory, 28));
    auto firstListing = static_cast<std::int32_t>(*ReadU32(directory, 32));
    auto chunkCount = *ReadU32(directory, 44);
    if (headerLength < 0x54 || headerLength > directory.size()) return std::nullopt;
    if (chunkSize < 0x100 || chunkSize > 0x100000) return std::nullopt;
    std::string_view chunks = directory.substr(headerLength);
    // Dividing avoids a product that a large chunkCount could overflow. Once this holds, chunk()
    // returns a full chunkSize bytes for a valid index.
    if (chunkCount == 0 || chunkCount > chunks.size() / chunkSize) return std::nullopt;
    auto chunk = [&](std::uint32_t index) {
        return chunks.substr(std::uint64_t(index) * chunkSize, chunkSize);
    };
    auto validIndex = [&](std::int32_t index) {
        return index >= 0 && std::uint32_t(index) < chunkCount;
    };
    if (!validIndex(firstListing)) return std::nullopt;
    if (indexRoot != -1 && !validIndex(indexRoot)) return std::nullopt;

    // Entries end where the chunk's free space and quick-reference area begin.
    auto entryEnd = [&](std::string_view bytes) -> std::optional<std::size_t> {
        // With chunks of 4096 bytes and 100 bytes free, entries end at 3996. The read at 4 fits
        // because a chunk has at least 0x100 bytes.
        auto freeSpace = *ReadU32(bytes, 4);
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
        if (!end || *end < 8) return std::nullopt;
        // The entries of an index chunk start behind its 8-byte header; those of a listing chunk,
        // below, start after 20 bytes.
        std::size_t at = 8;
        while (at < *end) {
            auto nameLength = ReadEncodedInt(bytes, at, *end);
            // The name length is compared with the room left and not added to the position, so a
            // huge length cannot wrap. The name itself is skipped, as the check needs only the
            // child number.
            if (!nameLength || *nameLength > *end - at) return std::nullopt;
            at += *nameLength;
            auto child = ReadEncodedInt(bytes, at, *end);
            if (!child || *child >= chunkCount) return std::nullopt;
            children[c].push_back(static_cast<std::uint32_t>(*child));
        }
    }
    // A depth-first search with its own stack, since the depth is set by the file and recursion
    // could exhaust the call stack. Each stack item holds a chunk and the number of its next child
    // to visit.
    std::vector<int> state(chunkCount, 0);  // 0 unseen, 1 on the path, 2 finished
    for (std::uint32_t start = 0; start < chunkCount; ++start) {
        if (!isIndex[start] || state[start]) continue;
        std::vector<std::pair<std::uint32_t, std::size_t>> stack{{start, 0}};
        state[start] = 1;
        while (!stack.empty()) {
            // These references point into the stack, so they must not be used after pop_back or
            // emplace_back. That is why the state is set before the pop, and the child copied and
            // next advanced before the push.
            auto& [node, next] = stack.back();
            if (next == children[node].size()) {
                state[node] = 2;
                stack.pop_back();
                continue;
            }
            auto child = children[node][next++];
            // Listing chunks are leaves. A finished index chunk may be reached again by another
            // route; only a chunk still on the current path closes a loop. With links A to B, A to
            // C and B to C the directory passes; adding C to A rejects it.
            if (!isIndex[child] || state[child] == 2) continue;
            if (state[child] == 1) return std::nullopt;
            state[child] = 1;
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
            // The three numbers stand in this order and each read moves at forward, so these lines
            // must not be reordered.
            auto section = ReadEncodedInt(bytes, at, *end);
            auto offset = ReadEncodedInt(bytes, at, *end);
            auto length = ReadEncodedInt(bytes, at, *end);
            // Only the uncompressed and the compressed section exist; chmlib
            // takes any other number for compressed data it has not set up.
            if (!section || !offset || !length || *section > 1) return std::nullopt;
            entry.section = *section;
            entry.offset = *offset;
            entry.length = *length;
            // Fails instead of cutting the list short, so a caller does not mistake part of a
            // directory for the whole.
            if (entries.size() >= kMaxDirectoryEntries) return std::nullopt;
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

// Checks the compression settings and the table of block starts against each other and against the
// length of the compressed content, before decompression relies on them. False means that the
// content must not be decompressed.
bool CompressionSettingsSafe(std::string_view controlData, std::string_view resetTable,
                             std::uint64_t contentLength) {
    // The 0x18 bytes required here cover the four reads that follow, the last of which ends at
    // byte 24.
    if (controlData.size() < 0x18 || controlData.substr(4, 4) != "LZXC") return false;
    std::uint64_t version = *ReadU32(controlData, 8);
    std::uint64_t resetInterval = *ReadU32(controlData, 12);
    std::uint64_t windowSize = *ReadU32(controlData, 16);
    std::uint64_t windowsPerReset = *ReadU32(controlData, 20);
    // Version 2 counts in units of 0x8000 bytes, version 1 in bytes: a stored window of 2 in
    // version 2 is 65536 bytes. The 64-bit variables keep the products from wrapping.
    if (version == 2) {
        resetInterval *= 0x8000;
        windowSize *= 0x8000;
    } else if (version != 1) {
        return false;
    }
    // LZX windows run from 2^15 to 2^21 bytes.
    if (windowSize < 0x8000 || windowSize > 0x200000 || (windowSize & (windowSize - 1)) != 0)
        return false;
    // The reset interval must be a whole number of half windows. For a 65536-byte window and an
    // equal interval, half is 32768 and the interval holds 2 halves; with windowsPerReset 1 the
    // product limited below is 2.
    std::uint64_t half = windowSize / 2;
    if (resetInterval < half || resetInterval % half != 0) return false;
    if (windowsPerReset < 1 || windowsPerReset > 64) return false;
    if (resetInterval / half * windowsPerReset > 0x10000) return false;

    if (resetTable.size() < kResetTableHeaderBytes || *ReadU32(resetTable, 0) != 2) return false;
    // A successful read here proves that the table has at least 40 bytes, which the unchecked
    // reads at 16 and 24 below depend on.
    auto blockLength = ReadU64(resetTable, 32);
    if (!blockLength || *blockLength != 0x8000) return false;
    // ResetTableBytes counts the space in front of the table and 8 bytes per block, so this test
    // covers the reads of block starts in the loop.
    auto needed = ResetTableBytes(resetTable);
    if (!needed || resetTable.size() < *needed) return false;

    std::uint64_t blockCount = *ReadU32(resetTable, 4);
    std::uint64_t tableOffset = *ReadU32(resetTable, 12);
    std::uint64_t uncompressedLength = *ReadU64(resetTable, 16);
    std::uint64_t compressedLength = *ReadU64(resetTable, 24);
    // The library takes every block past the table's end for the last one and
    // reads its start from beyond the table, so the table must cover all content.
    if (uncompressedLength > blockCount * *blockLength) return false;
    // With no blocks, the test above has already forced the uncompressed length to be 0.
    if (blockCount == 0) return true;  // nothing compressed, nothing decompressed
    if (compressedLength > contentLength) return false;
    std::uint64_t previous = 0;
    // Starts must not fall and must stay within the compressed data; the gap between two is the
    // compressed size of the earlier block. Starts 0, 9000 and 15000 with 20000 bytes in total
    // give blocks of 9000, 6000 and 5000 bytes, the last checked after the loop.
    for (std::uint64_t block = 0; block < blockCount; ++block) {
        std::uint64_t start = *ReadU64(resetTable, tableOffset + block * 8);
        if (start < previous || start > compressedLength) return false;
        if (block > 0 && start - previous > kMaxCompressedBlockBytes) return false;
        previous = start;
    }
    // The last block runs to the end of the compressed data.
    return compressedLength - previous <= kMaxCompressedBlockBytes;
}

// Finds the size from the header alone, so it can be asked before the rest of the table is at
// hand. An offset of 40 and 3 blocks give 40 + 3 * 8 = 64 bytes. Both fields are 32 bits wide, so
// the 64-bit sum cannot overflow.
std::optional<std::uint64_t> ResetTableBytes(std::string_view header) {
    if (header.size() < kResetTableHeaderBytes) return std::nullopt;
    std::uint64_t blockCount = *ReadU32(header, 4);
    std::uint64_t tableOffset = *ReadU32(header, 12);
    std::uint64_t bytes = tableOffset + blockCount * 8;
    if (bytes > kMaxObjectBytes) return std::nullopt;
    return bytes;
}

int CodePageForLanguage(std::uint32_t languageId) {
    // The low ten bits are the primary language, the bits above them the sublanguage: 0x0404 and
    // 0x0804 both have primary 0x04, but give 950 and 936. Where the sublanguage decides, the full
    // low 16 bits are compared.
    const std::uint32_t primary = languageId & 0x3FF;
    switch (primary) {
        case 0x04:  // Chinese: traditional in Taiwan, Hong Kong and Macao
            return (languageId & 0xFFFF) == 0x0404 || (languageId & 0xFFFF) == 0x0C04 ||
                           (languageId & 0xFFFF) == 0x1404
                       ? 950
                       : 936;
        case 0x11:
            return 932;
        case 0x12:
            return 949;
        case 0x1E:
            return 874;
        case 0x2A:
            return 1258;
        case 0x02:
        case 0x19:
        case 0x22:
        case 0x23:
        case 0x2F:
        case 0x3F:
        case 0x40:
        case 0x44:
        case 0x50:
            return 1251;
        case 0x1A:  // Croatian, Bosnian and Serbian: Cyrillic or Latin by sublanguage
            return (languageId & 0xFFFF) == 0x0C1A || (languageId & 0xFFFF) == 0x1C1A ||
                           (languageId & 0xFFFF) == 0x201A
                       ? 1251
                       : 1250;
        case 0x05:
        case 0x0E:
        case 0x15:
        case 0x18:
        case 0x1B:
        case 0x1C:
        case 0x24:
            return 1250;
        case 0x08:
            return 1253;
        case 0x1F:
            return 1254;
        case 0x2C:
        case 0x43:  // Azeri and Uzbek: Cyrillic or Latin by sublanguage
            return (languageId & 0xFFFF) == 0x082C || (languageId & 0xFFFF) == 0x0843 ? 1251 : 1254;
        case 0x0D:
            return 1255;
        case 0x01:
        case 0x20:
        case 0x29:
            return 1256;
        case 0x25:
        case 0x26:
        case 0x27:
            return 1257;
        // Also reached for language 0, so a help file without a language is given the Western code
        // page.
        default:
            return 1252;
    }
}

// Walks records of a 16-bit code, a 16-bit length and that many bytes. A cut-off record ends the
// walk and the fields found so far are kept; input too short for one record gives the defaults.
// When a code is repeated, the later record overwrites the earlier.
SystemInfo ParseSystem(std::string_view system) {
    SystemInfo info;
    std::size_t at = 4;  // after the version
    while (true) {
        auto code = ReadU16(system, at);
        auto length = ReadU16(system, at + 2);
        // Both reads succeeded, so at + 4 is within the input and the subtraction cannot wrap.
        if (!code || !length || system.size() - (at + 4) < *length) break;
        auto data = system.substr(at + 4, *length);
        std::string text(data.substr(0, data.find('\0')));
        switch (*code) {
            case 0:
                info.contentsFile = text;
                break;
            case 1:
                info.indexFile = text;
                break;
            case 2:
                info.defaultTopic = text;
                break;
            case 3:
                info.title = text;
                break;
            case 4:
                // Read from the raw data, not from text, which stops at the first zero byte and
                // would lose part of a binary number. A record shorter than 4 bytes leaves the
                // language unchanged.
                if (auto lcid = ReadU32(data, 0)) info.languageId = *lcid;
                break;
            case 5:
                info.defaultWindow = text;
                break;
            default:
                break;
        }
        // Moves at least 4 bytes even for an empty record, so the loop ends. Unknown codes are
        // stepped over in the same way.
        at += 4 + *length;
    }
    return info;
}

std::vector<WindowDefinition> ParseWindows(std::string_view windows, std::string_view strings) {
    std::vector<WindowDefinition> result;
    auto count = ReadU32(windows, 0);
    auto entrySize = ReadU32(windows, 4);
    constexpr std::uint32_t kNeeded = 116;  // up to and including the home topic
    // An entry of at least 116 bytes covers the fixed offsets dereferenced below, the highest
    // being 108. Larger entries are accepted, and the stored size is used as the step.
    if (!count || !entrySize || *entrySize < kNeeded) return result;
    // Trusts neither count nor size alone: a table of 400 bytes with entries of 196 has room for
    // (400 - 8) / 196 = 2, whatever the count says. The two reads above guarantee the 8 bytes
    // subtracted.
    std::uint64_t fitting = (windows.size() - 8) / *entrySize;
    std::uint64_t total = std::min<std::uint64_t>(*count, fitting);
    for (std::uint64_t i = 0; i < total; ++i) {
        auto entry = windows.substr(8 + i * *entrySize, *entrySize);
        // Text fields hold offsets into the string table. One outside the table gives an empty
        // text, not an error.
        auto text = [&](std::uint64_t at) { return StringAt(strings, *ReadU32(entry, at)); };
        WindowDefinition definition;
        if (*ReadU32(entry, 4) != 0)
            continue;  // wide-character definitions are not produced by our compiler
        definition.name = text(8);
        definition.validMembers = *ReadU32(entry, 12);
        definition.properties = *ReadU32(entry, 16);
        definition.caption = text(20);
        // Stored unsigned but meant as signed: 0xFFFFFFFF becomes -1.
        definition.left = static_cast<std::int32_t>(*ReadU32(entry, 32));
        definition.top = static_cast<std::int32_t>(*ReadU32(entry, 36));
        definition.right = static_cast<std::int32_t>(*ReadU32(entry, 40));
        definition.bottom = static_cast<std::int32_t>(*ReadU32(entry, 44));
        definition.navigationWidth = static_cast<std::int32_t>(*ReadU32(entry, 76));
        definition.contentsFile = text(96);
        definition.indexFile = text(100);
        definition.defaultTopic = text(104);
        definition.homeTopic = text(108);
        // A definition without a name is dropped, so the result may be shorter than the table.
        if (!definition.name.empty()) result.push_back(std::move(definition));
    }
    return result;
}

std::map<std::uint32_t, std::string> ParseContextTable(std::string_view ivb,
                                                       std::string_view strings) {
    std::map<std::uint32_t, std::string> table;
    auto byteCount = ReadU32(ivb, 0);
    if (!byteCount) return table;
    // The stated byte count is limited to the bytes that are there; the successful read above
    // makes the subtraction valid.
    std::uint64_t usable = std::min<std::uint64_t>(*byteCount, ivb.size() - 4);
    // Pairs of id and string offset, 8 bytes each. An incomplete pair at the end is ignored: 20
    // usable bytes give two pairs.
    for (std::uint64_t at = 4; at + 8 <= 4 + usable; at += 8) {
        auto id = *ReadU32(ivb, at);
        auto path = StringAt(strings, *ReadU32(ivb, at + 4));
        // emplace keeps the first path when an id is repeated. Ids whose path is empty or out of
        // range are left out, so a lookup fails for them instead of finding an empty path.
        if (!path.empty()) table.emplace(id, path);
    }
    return table;
}

// Turns nested lists into a flat sequence in which depth alone records the nesting. The outer scan
// follows the list tags and jumps over each sitemap object, whose parameters an inner scan reads.
std::vector<SitemapEntry> ParseSitemap(std::string_view html) {
    std::vector<SitemapEntry> entries;
    // Starts at -1 so that the first list opened gives depth 0.
    int depth = -1;
    ForEachTag(html, [&](const Tag& tag, std::size_t) -> std::size_t {
        if (tag.name == "ul") {
            ++depth;
        } else if (tag.name == "/ul") {
            // Surplus end tags stop at -1, so a list opened after them is again at depth 0.
            depth = std::max(-1, depth - 1);
        } else if (tag.name == "object" && EqualsNoCase(tag.attribute("type"), "text/sitemap")) {
            auto close = SkipElement(html, tag.end, "object");
            SitemapEntry entry;
            // An object outside a list has depth -1 and is raised to 0.
            entry.depth = std::clamp(depth, 0, kMaxSitemapDepth);
            ForEachTag(html.substr(tag.end, close - tag.end),
                       [&](const Tag& param, std::size_t) -> std::size_t {
                           if (param.name != "param") return param.end;
                           auto name = Lower(param.attribute("name"));
                           auto value = param.attribute("value");
                           // The first non-empty name is the entry's own, and later ones are
                           // ignored. Targets and cross references may repeat and are kept in
                           // their order.
                           if (name == "name" && entry.name.empty())
                               entry.name = CollapseSpaces(value);
                           else if (name == "local")
                               entry.locals.push_back(Trim(value));
                           else if (name == "see also")
                               entry.seeAlso.push_back(CollapseSpaces(value));
                           return param.end;
                       });
            entries.push_back(std::move(entry));
            // Returning the end of the text stops the outer scan once the limit is reached; the
            // entries read so far are kept.
            return entries.size() >= kMaxSitemapEntries ? html.size() : close;
        }
        return tag.end;
    });
    return entries;
}

// GCC 12 at -O3 takes the engaged optional's value for uninitialised once the
// map's insertion is inlined into the lambda (a false report from libstdc++'s
// tree code).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Reads blocks that open with a ".topic" line carrying a number, followed by the lines of the
// topic's text. Lines before the first such line, or after one whose number cannot be read, belong
// to no topic and are dropped.
std::map<std::uint32_t, std::string> ParsePopupTopics(std::string_view text) {
    std::map<std::uint32_t, std::string> topics;
    std::optional<std::uint32_t> current;
    std::string body;
    // Stores the block gathered so far: blanks and newlines go from the end, but only newlines
    // from the start, so the first line keeps its indent. When a number is repeated the first text
    // wins.
    auto finish = [&] {
        if (current) {
            auto last = body.find_last_not_of(" \t\n");
            body.erase(last == std::string::npos ? 0 : last + 1);
            auto first = body.find_first_not_of('\n');
            topics.emplace(*current,
                           first == std::string::npos ? std::string() : body.substr(first));
        }
        body.clear();
    };
    std::size_t at = 0;
    while (at <= text.size()) {
        auto end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        auto line = text.substr(at, end - at);
        // At the end of the text this is size + 1, which ends the loop even when a heading on the
        // last line skips the break below by its continue.
        at = end + 1;
        // CR LF counts as one line end; without this step each such line would be followed by an
        // empty one.
        if (end < text.size() && text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
        // The character after ".topic" must be white space or missing, so a line starting
        // ".topics" is body text.
        if (StartsWithNoCase(line, ".topic") &&
            (line.size() == 6 || std::isspace(static_cast<unsigned char>(line[6])))) {
            // The previous block must be stored before current is cleared, because finish reads
            // its number from there.
            finish();
            current.reset();
            auto id = Trim(line.substr(6));
            std::uint32_t number = 0;
            int base = 10;
            std::string_view digits = id;
            // ".topic 0x1F" and ".topic 31" name the same topic. A bare "0x" is not taken as
            // hexadecimal, and fails below because the "x" is no decimal digit.
            if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
                digits.remove_prefix(2);
                base = 16;
            }
            auto result =
                std::from_chars(digits.data(), digits.data() + digits.size(), number, base);
            if (!digits.empty() && result.ec == std::errc() &&
                result.ptr == digits.data() + digits.size())
                current = number;
            continue;
        }
        if (current) {
            body += line;
            body += '\n';
        }
        if (end == text.size()) break;
    }
    finish();
    return topics;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Collects the title and the link names and keywords of embedded objects in one scan, skipping
// whole elements so that their content is not read as tags of the topic.
TopicFacts ParseTopicFacts(std::string_view html) {
    TopicFacts facts;
    ForEachTag(html, [&](const Tag& tag, std::size_t) -> std::size_t {
        if (tag.name == "title" && facts.title.empty()) {
            auto close = SkipElement(html, tag.end, "title");
            auto inner = html.substr(tag.end, close - tag.end);
            // SkipElement returns the position behind the end tag, so inner still contains it:
            // "Setup" followed by its end tag is cut back to "Setup".
            inner = inner.substr(0, inner.rfind("</"));
            // Decodes first, so that line breaks written as entities are collapsed as well.
            facts.title = CollapseSpaces(DecodeEntities(inner));
            return close;
        }
        // Script and style text may contain "<" or quoted markup that would otherwise be scanned
        // as tags.
        if (tag.name == "script" || tag.name == "style")
            return SkipElement(html, tag.end, tag.name);
        if (tag.name == "object" &&
            EqualsNoCase(tag.attribute("type"), "application/x-oleobject")) {
            auto close = SkipElement(html, tag.end, "object");
            ForEachTag(html.substr(tag.end, close - tag.end),
                       [&](const Tag& param, std::size_t) -> std::size_t {
                           if (param.name == "param") {
                               auto name = Lower(param.attribute("name"));
                               auto value = CollapseSpaces(param.attribute("value"));
                               // An empty link name or keyword would match nothing useful and is
                               // left out.
                               if (value.empty()) return param.end;
                               if (name == "alink name") facts.associativeLinks.push_back(value);
                               if (name == "keyword") facts.keywords.push_back(value);
                           }
                           return param.end;
                       });
            return close;
        }
        return tag.end;
    });
    return facts;
}

// Copies the stretches between tags. copied marks where the last skipped markup ended and is also
// the position returned to the scan, so it cannot pass the next tag.
std::string TopicText(std::string_view html) {
    std::string text;
    std::size_t copied = 0;
    ForEachTag(html, [&](const Tag& tag, std::size_t at) -> std::size_t {
        text.append(html.substr(copied, at - copied));
        // One space per tag keeps words apart that only a tag separates, such as two lines divided
        // by a line break; CollapseSpaces removes the surplus.
        text += ' ';
        std::size_t next = tag.end;
        if (tag.name == "script" || tag.name == "style" || tag.name == "object")
            next = SkipElement(html, tag.end, tag.name);
        copied = std::max(next, at + 1);
        return copied;
    });
    if (copied < html.size()) text.append(html.substr(copied));
    // Entities are decoded after the tags are gone, so an encoded less-than sign stays text and is
    // not taken for the start of a tag.
    return CollapseSpaces(DecodeEntities(text));
}

// Copies the page unchanged but for two edits: stylesheet links without a type attribute gain one,
// and script elements are left out. Text is copied up to an edit, and copied then marks where the
// next stretch begins.
std::string ForDisplay(std::string_view html) {
    std::string out;
    std::size_t copied = 0;
    ForEachTag(html, [&](const Tag& tag, std::size_t at) -> std::size_t {
        if (tag.name == "link" && EqualsNoCase(Trim(tag.attribute("rel")), "stylesheet") &&
            std::none_of(tag.attributes.begin(), tag.attributes.end(),
                         [](auto& attribute) { return attribute.first == "type"; })) {
            // The "<" and the four letters of the name make the 5 characters. The new attribute
            // goes right behind them, and the rest of the tag follows with the next stretch.
            out.append(html.substr(copied, at + 5 - copied));  // up to and including "<link"
            out += " type=\"text/css\"";
            copied = at + 5;
            return tag.end;
        }
        if (tag.name != "script") return tag.end;
        out.append(html.substr(copied, at - copied));
        // A script without an end tag removes the rest of the page.
        copied = SkipElement(html, tag.end, "script");
        return copied;
    });
    if (copied < html.size()) out.append(html.substr(copied));
    return out;
}

// Takes the parts off from the right: "help.chm::/a.htm>main" gives the window type "main", then
// the inner path "/a.htm", then the file "help.chm". A part that is missing stays empty.
FileArgument SplitFileArgument(std::string_view argument) {
    FileArgument result;
    auto text = argument;
    auto angle = text.rfind('>');
    if (angle != std::string_view::npos) {
        result.windowType = std::string(text.substr(angle + 1));
        text = text.substr(0, angle);
    }
    auto inner = text.find("::");
    if (inner != std::string_view::npos) {
        result.inner = std::string(text.substr(inner + 2));
        text = text.substr(0, inner);
    }
    result.file = std::string(text);
    return result;
}

// A topic without "#" and one that ends in "#" both give an empty text.
std::string Fragment(std::string_view topic) {
    auto hash = topic.find('#');
    return hash == std::string_view::npos ? std::string() : std::string(topic.substr(hash + 1));
}

// Brings a topic path into one form, with a leading slash and forward slashes:
// "a.chm::/html\../x.htm#p" gives "/x.htm". An empty result means that the topic names nothing
// inside the file.
std::string DirectoryName(std::string_view topic) {
    auto inner = topic.find("::");
    // The file part must go before the test for a colon below, or the "::" itself would be taken
    // for a scheme.
    if (inner != std::string_view::npos) topic = topic.substr(inner + 2);
    topic = topic.substr(0, topic.find('#'));
    topic = topic.substr(0, topic.find('?'));
    auto colon = topic.find(':');
    if (colon != std::string_view::npos) return {};  // a scheme or a drive: outside the file
    std::vector<std::string> parts;
    std::string part;
    auto flush = [&]() -> bool {
        if (part == "..") {
            // A ".." above the root makes the whole name invalid; it is not held at the root.
            if (parts.empty()) return false;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            // Empty parts and "." are skipped, so "//a/./b" gives "/a/b".
            parts.push_back(part);
        }
        part.clear();
        return true;
    };
    for (char c : topic) {
        if (c == '/' || c == '\\') {
            if (!flush()) return {};
        } else {
            part += c;
        }
    }
    // The last part has no slash behind it, so it is flushed here. A path with no parts left, such
    // as "/", gives an empty name.
    if (!flush() || parts.empty()) return {};
    std::string name;
    for (auto& p : parts) name += "/" + p;
    return name;
}

// Reads a comma-separated description: family, size, a third part that is not used, then style
// words. "Helvetica,8,,BOLD ITALIC" gives that family at 8 points, bold and italic. Missing or
// unusable parts leave the defaults of PopupFont.
PopupFont ParsePopupFont(std::string_view text) {
    PopupFont font;
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (true) {
        auto comma = text.find(',', at);
        parts.push_back(Trim(text.substr(
            at, comma == std::string_view::npos ? std::string_view::npos : comma - at)));
        if (comma == std::string_view::npos) break;
        at = comma + 1;
    }
    if (!parts.empty() && !parts[0].empty()) font.family = parts[0];
    if (parts.size() > 1) {
        int size = 0;
        auto& digits = parts[1];
        auto result = std::from_chars(digits.data(), digits.data() + digits.size(), size);
        // The size must be a whole number from 1 to 96 with nothing behind it, so "8pt" keeps the
        // default.
        if (result.ec == std::errc() && result.ptr == digits.data() + digits.size() && size >= 1 &&
            size <= 96)
            font.pointSize = size;
    }
    if (parts.size() > 3) {
        std::string word;
        // Applies one finished word, ignoring case and unknown words. An empty word, as between
        // two spaces, changes nothing.
        auto apply = [&] {
            auto lower = Lower(word);
            if (lower == "bold") font.bold = true;
            if (lower == "italic") font.italic = true;
            if (lower == "underline") font.underline = true;
            word.clear();
        };
        for (char c : parts[3]) {
            if (std::isspace(static_cast<unsigned char>(c)))
                apply();
            else
                word += c;
        }
        // The last word has no space behind it to trigger this in the loop.
        apply();
    }
    return font;
}

}  // namespace platform::chm
