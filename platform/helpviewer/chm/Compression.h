// The compressed section's settings: the LZXC control data and the reset table
// of block starts, checked before the reading library may act on them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::chm {

// The compressed section's settings (LZXC control data and reset table). The
// reading library divides by values derived from them and sizes its window by
// them, so a file whose settings are out of the format's range is refused.
// It also copies each compressed block, sized from the reset table's starts,
// into a buffer of fixed size without a check of its own, so every start is
// checked too: resetTable is the whole table (header and starts, as many bytes
// as ResetTableBytes gives) and contentLength the compressed section's length.
bool CompressionSettingsSafe(std::string_view controlData, std::string_view resetTable,
                             std::uint64_t contentLength);
// Bytes of the reset table that the check above reads, from its 0x28-byte
// header; nothing when the header is cut short or names an absurd table.
std::optional<std::uint64_t> ResetTableBytes(std::string_view header);
inline constexpr std::size_t kResetTableHeaderBytes = 0x28;
// The reading library's buffer for one compressed block: the block length of
// 32 KiB and the 6 KiB it allows for a block that did not compress.
inline constexpr std::uint64_t kMaxCompressedBlockBytes = 0x8000 + 6144;

}  // namespace platform::chm
