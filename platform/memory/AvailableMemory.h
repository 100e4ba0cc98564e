// How much memory this process can still count on: the system's MemAvailable,
// the room left under the process's own address-space and data limits, and a
// setting that lowers both. Runs that would need more are refused before they
// allocate, rather than allocated and then killed by the system.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace platform {

// MemAvailable of a /proc/meminfo text, in bytes; nothing when the line is
// missing or unreadable.
std::optional<std::int64_t> MemAvailableBytes(std::string_view meminfo);

// The room left under one address-space or data limit, in bytes: the limit
// less what the process already uses (never below 0); nothing when unlimited.
struct ProcessLimit {
    std::optional<std::int64_t> limitBytes;  // nothing: unlimited
    std::int64_t usedBytes = 0;
};
std::optional<std::int64_t> RoomUnder(const ProcessLimit& limit);

// A TAMRIX_AVAILABLE_MEMORY text: a whole number of bytes; nothing for any other text.
std::optional<std::int64_t> MemorySetting(const char* text);

// The least of MemAvailable, the room under RLIMIT_AS and RLIMIT_DATA and the
// TAMRIX_AVAILABLE_MEMORY setting, as they are now; nothing when none is known.
std::optional<std::int64_t> SystemAvailableMemory();

// What the runs read: SystemAvailableMemory, unless a test has put a figure
// of its own in its place (an empty function restores the system's).
using AvailableMemorySource = std::function<std::optional<std::int64_t>()>;
void SetAvailableMemorySourceForTesting(AvailableMemorySource source);
std::optional<std::int64_t> AvailableMemory();

}  // namespace platform
