// Little-endian numbers read from a compiled help file's bytes, each checked
// against the end of the bytes: a read past it gives nothing, never a wild value.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::chm {

inline std::optional<std::uint32_t> ReadU32(std::string_view bytes, std::uint64_t at) {
    if (at > bytes.size() || bytes.size() - at < 4) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

inline std::optional<std::uint64_t> ReadU64(std::string_view bytes, std::uint64_t at) {
    auto low = ReadU32(bytes, at);
    auto high = ReadU32(bytes, at + 4);
    if (!low || !high) return std::nullopt;
    return (static_cast<std::uint64_t>(*high) << 32) | *low;
}

inline std::optional<std::uint16_t> ReadU16(std::string_view bytes, std::uint64_t at) {
    if (at > bytes.size() || bytes.size() - at < 2) return std::nullopt;
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

}  // namespace platform::chm
