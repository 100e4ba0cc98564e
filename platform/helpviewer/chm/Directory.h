// The directory of a compiled help file (ITSP header, listing and index
// chunks): the name, section, offset and length of every object in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::chm {

// The most bytes of one object (an entry's length) that are read, and the most
// entries a directory may list; larger ones are refused, not cut.
inline constexpr std::uint64_t kMaxObjectBytes = 32u << 20;
inline constexpr std::size_t kMaxDirectoryEntries = 200000;

struct DirectoryEntry {
    std::string name;  // as stored, e.g. "/intro.htm"
    std::uint64_t section = 0;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// The directory (ITSP header and its listing and index chunks). Refuses a
// directory whose index chunks could send a lookup round in a circle or out of
// the directory, since the reading library follows them without a bound, and
// entries of a section other than the two the format has.
std::optional<std::vector<DirectoryEntry>> ParseDirectory(std::string_view directory);

}  // namespace platform::chm
