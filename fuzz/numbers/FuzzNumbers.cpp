// Any text typed into a box: the leading-number parser must read it without
// harm, and what it reads must survive the trip through the number text.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "platform/runtime/Runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const double value = platform::LeadingNumber(text);
    if (std::isnan(value)) std::abort();  // no text reads as "not a number"

    const std::string shown = platform::NumberText(value);
    if (shown.empty() || (shown[0] != ' ' && shown[0] != '-')) std::abort();
    if (std::isfinite(value)) {
        // Fifteen significant digits: the text reads back to within a relative 1e-14.
        // Near the largest double, rounding the last digit up can carry the text
        // past it, and it then reads back as an infinity of the same sign.
        const double back = platform::LeadingNumber(shown);
        if (std::isinf(back)) {
            if (std::signbit(back) != std::signbit(value) ||
                std::fabs(value) < std::numeric_limits<double>::max() / (1 + 1e-14))
                std::abort();
        } else if (std::fabs(back - value) > std::fabs(value) * 1e-14) {
            std::abort();
        }
        if (shown.find(',') != std::string::npos) std::abort();
    }
    std::int32_t rounded = 0;
    if (platform::RoundToInt32(value, rounded) && std::fabs(rounded - value) > 0.5) std::abort();
    platform::NumberText(static_cast<float>(value));
    return 0;
}
