// Storing a floating-point value into a 32-bit integer: nearest integer, ties to
// even (the current rounding mode, which the program never changes).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace gas {

// False when the value is not finite or its rounding does not fit in 32 bits.
inline bool RoundToEven32(double value, std::int32_t& result) {
    if (!std::isfinite(value)) return false;
    const double rounded = std::nearbyint(value);
    if (rounded < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
        rounded > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return false;
    result = static_cast<std::int32_t>(rounded);
    return true;
}

}  // namespace gas
