// Whether a run's tables fit beside what the previous run's tables give back.
#include "gas/MemoryCheck.h"

#include <algorithm>
#include <limits>

namespace gas {

bool TablesFitAvailableMemory(std::int64_t tableBytes, std::int64_t heldBytes,
                              std::optional<std::int64_t> available) {
    constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
    if (!available) return true;
    const std::int64_t room = *available > kInt64Max - heldBytes
                                  ? kInt64Max
                                  : *available + std::max<std::int64_t>(0, heldBytes);
    return tableBytes <= room;
}

}  // namespace gas
