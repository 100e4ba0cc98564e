// Whether a run's lookup tables fit in the memory the system says it can give:
// a box that does not fit is refused before anything is allocated, rather than
// allocated and then killed by the system while the tables fill.
#pragma once

#include <cstdint>
#include <optional>

namespace gas {

// True when tables of tableBytes can be allocated: they fit in what is
// available plus what the previous run's tables (heldBytes), freed first, give
// back. An unknown figure refuses nothing.
bool TablesFitAvailableMemory(std::int64_t tableBytes, std::int64_t heldBytes,
                              std::optional<std::int64_t> available);

}  // namespace gas
