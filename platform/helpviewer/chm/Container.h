// The container header (ITSF) at the start of a compiled help file: where its
// directory and its uncompressed content lie.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::chm {

// A directory larger than this is refused, not cut.
inline constexpr std::uint64_t kMaxDirectoryBytes = 16u << 20;

struct ContainerHeader {
    std::uint64_t directoryOffset = 0;
    std::uint64_t directoryLength = 0;
    std::uint64_t dataOffset = 0;  // start of section 0 content
};
inline constexpr std::size_t kContainerHeaderBytes = 0x60;

// The ITSF header at the start of the file. Nothing when the bytes are not one,
// or when its offsets do not fit inside fileSize.
std::optional<ContainerHeader> ParseContainerHeader(std::string_view head, std::uint64_t fileSize);

}  // namespace platform::chm
