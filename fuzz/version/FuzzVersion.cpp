// Any bytes as a PE file: the reader must find a version resource inside the
// input or nothing, and the query must stay inside the resource it is given.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/version/Version.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto location = platform::FindVersionResource(data, size);
    if (!location) return 0;
    if (location->offset > size || location->size > size - location->offset) std::abort();
    // Query a copy of exactly the resource's size, as GetFileVersionInfo hands it on.
    std::vector<std::uint8_t> block(data + location->offset,
                                    data + location->offset + location->size);
    const void* value = nullptr;
    platform::UINT length = 0;
    if (platform::VerQueryValue(block.data(), static_cast<platform::DWORD>(block.size()), "\\",
                                &value, &length)) {
        const auto* start = static_cast<const std::uint8_t*>(value);
        if (start < block.data() || start + length > block.data() + block.size()) std::abort();
    }
    return 0;
}
