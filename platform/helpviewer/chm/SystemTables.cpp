// Reading #SYSTEM, #WINDOWS and #IVB; a text offset outside #STRINGS reads as empty.
#include "platform/helpviewer/chm/SystemTables.h"

#include <algorithm>

#include "platform/helpviewer/chm/LittleEndian.h"

namespace platform::chm {

namespace {

// NUL-terminated text at an offset, empty when the offset is outside.
std::string StringAt(std::string_view strings, std::uint64_t offset) {
    // An offset equal to the size is outside too, as no byte lies there.
    if (offset >= strings.size()) return {};
    auto rest = strings.substr(offset);
    // Without a NUL, find gives npos and substr takes all the text that is left.
    return std::string(rest.substr(0, rest.find('\0')));
}

}  // namespace

// The low ten bits of the identifier name the language and the bits above them the sublanguage.
// Most languages are settled by the low bits alone: 0x0411 gives 0x11 and so 932. Where the script
// depends on the sublanguage, the low 16 bits are compared as a whole.
int CodePageForLanguage(std::uint32_t languageId) {
    const std::uint32_t primary = languageId & 0x3FF;
    switch (primary) {
        case 0x04:  // Chinese: traditional in Taiwan, Hong Kong and Macao
            // 0x0404 gives 950, while 0x0804 has the same low ten bits but gives 936.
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
        default:
            return 1252;
    }
}

// Walks records of a 16-bit code, a 16-bit length and that many bytes of data. It stops at the
// first record that does not fit and keeps what was read until then. When a code comes twice, the
// later record replaces the earlier one.
SystemInfo ParseSystem(std::string_view system) {
    SystemInfo info;
    std::size_t at = 4;  // after the version
    while (true) {
        auto code = ReadU16(system, at);
        auto length = ReadU16(system, at + 2);
        // Both reads must have succeeded before the subtraction: they prove that at + 4 is within
        // the table, so it cannot wrap.
        if (!code || !length || system.size() - (at + 4) < *length) break;
        auto data = system.substr(at + 4, *length);
        // The text ends at the first NUL, or fills the record when there is none.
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
                // A record shorter than four bytes leaves languageId at 0, for which
                // CodePageForLanguage gives 1252.
                if (auto lcid = ReadU32(data, 0)) info.languageId = *lcid;
                break;
            case 5:
                info.defaultWindow = text;
                break;
            default:
                break;
        }
        // Codes not handled above are stepped over by their length. A record at 4 with 10 bytes of
        // data puts the next one at 18.
        at += 4 + *length;
    }
    return info;
}

// The table starts with a count and an entry size of four bytes each. Fields are read at fixed
// offsets while the step is the stored entry size, so longer entries are accepted and their extra
// bytes ignored.
std::vector<WindowDefinition> ParseWindows(std::string_view windows, std::string_view strings) {
    std::vector<WindowDefinition> result;
    auto count = ReadU32(windows, 0);
    auto entrySize = ReadU32(windows, 4);
    constexpr std::uint32_t kNeeded = 116;  // up to and including the home topic
    // The lower bound on the entry size keeps the fixed-offset reads inside each entry, which is
    // why they are dereferenced unchecked, and also rules out a division by zero below.
    if (!count || !entrySize || *entrySize < kNeeded) return result;
    // The count in the file may exceed what is there, so only whole entries are taken. With 400
    // bytes and entries of 196, (400 - 8) / 196 = 2 fit.
    std::uint64_t fitting = (windows.size() - 8) / *entrySize;
    std::uint64_t total = std::min<std::uint64_t>(*count, fitting);
    for (std::uint64_t i = 0; i < total; ++i) {
        auto entry = windows.substr(8 + i * *entrySize, *entrySize);
        auto text = [&](std::uint64_t at) { return StringAt(strings, *ReadU32(entry, at)); };
        WindowDefinition definition;
        if (*ReadU32(entry, 4) != 0)
            continue;  // wide-character definitions are not produced by our compiler
        definition.name = text(8);
        definition.validMembers = *ReadU32(entry, 12);
        definition.properties = *ReadU32(entry, 16);
        definition.caption = text(20);
        definition.left = static_cast<std::int32_t>(*ReadU32(entry, 32));
        definition.top = static_cast<std::int32_t>(*ReadU32(entry, 36));
        definition.right = static_cast<std::int32_t>(*ReadU32(entry, 40));
        definition.bottom = static_cast<std::int32_t>(*ReadU32(entry, 44));
        definition.navigationWidth = static_cast<std::int32_t>(*ReadU32(entry, 76));
        definition.contentsFile = text(96);
        definition.indexFile = text(100);
        definition.defaultTopic = text(104);
        definition.homeTopic = text(108);
        // A definition whose name is empty, or whose name offset lies outside the strings, is
        // dropped.
        if (!definition.name.empty()) result.push_back(std::move(definition));
    }
    return result;
}

// After a leading byte count come pairs of a 32-bit number and a 32-bit offset into the strings.
std::map<std::uint32_t, std::string> ParseContextTable(std::string_view ivb,
                                                       std::string_view strings) {
    std::map<std::uint32_t, std::string> table;
    auto byteCount = ReadU32(ivb, 0);
    if (!byteCount) return table;
    // The stored byte count is cut to the bytes that follow it, so a table cut short still gives
    // its whole pairs.
    std::uint64_t usable = std::min<std::uint64_t>(*byteCount, ivb.size() - 4);
    // With a count of 16 the pairs at 4 and 12 are read; a last piece under 8 bytes is ignored.
    for (std::uint64_t at = 4; at + 8 <= 4 + usable; at += 8) {
        auto id = *ReadU32(ivb, at);
        auto path = StringAt(strings, *ReadU32(ivb, at + 4));
        // Empty paths are skipped before the insertion, so they do not block a later pair with the
        // same number. Among pairs with a path, the first one wins.
        if (!path.empty()) table.emplace(id, path);
    }
    return table;
}

}  // namespace platform::chm
