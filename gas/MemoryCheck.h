// Whether a run's lookup tables fit in the memory the system says it can give:
// a box that does not fit is refused before anything is allocated, rather than
// allocated and then killed by the system while the tables fill.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace gas {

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

// The least of MemAvailable and the room under RLIMIT_AS and RLIMIT_DATA, as
// this system reports them now; nothing when none of them is known.
std::optional<std::int64_t> SystemAvailableMemory();

// True when tables of tableBytes can be allocated: they fit in what is
// available plus what the previous run's tables (heldBytes), freed first, give
// back. An unknown figure refuses nothing.
bool TablesFitAvailableMemory(std::int64_t tableBytes, std::int64_t heldBytes,
                              std::optional<std::int64_t> available);

// Where the runs read the available memory; tests put a figure of their own in
// its place, and an empty function restores the system's.
using AvailableMemorySource = std::function<std::optional<std::int64_t>()>;
void SetAvailableMemorySourceForTesting(AvailableMemorySource source);
std::optional<std::int64_t> AvailableMemoryForRun();

}  // namespace gas
