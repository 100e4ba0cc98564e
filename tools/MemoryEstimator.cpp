// Memory estimate: n = diagonal in tenths of an angstrom, n entries of 8 bytes
// and n x n entries of 4 bytes, kilobytes of 1000 bytes. Figures are 64-bit so
// that boxes whose n squared overflows 32 bits still get their true figures.
#include "tools/MemoryEstimator.h"

#include <cmath>

#include "platform/runtime/Runtime.h"

namespace tools {
namespace {

// n squared must fit in a signed 64-bit integer.
constexpr std::int64_t LargestDiagonal = 3037000499;

// a / b rounded to the nearest integer, ties to even; b > 0.
std::int64_t DivideRoundingHalfEven(std::int64_t a, std::int64_t b) {
    std::int64_t quotient = a / b;
    std::int64_t remainder = a % b;
    if (remainder < 0) {
        quotient -= 1;
        remainder += b;
    }
    const std::int64_t twice = 2 * remainder;
    if (twice > b || (twice == b && (quotient % 2 != 0))) {
        quotient += 1;
    }
    return quotient;
}

}  // namespace

MemoryEstimate EstimateMemory(std::string_view boxSizeText, std::string_view thousandsSeparator) {
    MemoryEstimate estimate;
    const double boxSize = platform::LeadingNumber(boxSizeText);
    // The ten-digit constant, not the exact root of two: it fixes which figures users see.
    const double diagonal = (boxSize * 10.0) * 1.414213562;
    if (!std::isfinite(diagonal) || std::fabs(diagonal) > static_cast<double>(LargestDiagonal)) {
        estimate.message =
            "The box size is too large to estimate: its lookup tables would not fit in any "
            "computer's memory."
            "\r"
            "\r"
            "Please enter a smaller box size.";
        return estimate;
    }
    // nearbyint follows the default rounding mode: to nearest, ties to even.
    const auto n = static_cast<std::int64_t>(std::nearbyint(diagonal));

    // Exact integer forms of n x 0.008 and n x n x 0.004; they agree with the
    // double-precision products wherever those are exact enough to matter.
    estimate.computed = true;
    estimate.diagonal = n;
    estimate.energyKB = DivideRoundingHalfEven(n, 125);
    estimate.distanceKB = DivideRoundingHalfEven(n * n, 250);
    estimate.totalKB = estimate.energyKB + estimate.distanceKB;

    const char cr = '\r';
    std::string& m = estimate.message;
    m = "The simulation using the current parameters will require ";
    m += "(in kilobytes): ";
    m += cr;
    m += cr;
    m += "For Energy Array:    " + platform::FormatThousands(estimate.energyKB, thousandsSeparator);
    m += cr;
    m += "For Distance Array:  " +
         platform::FormatThousands(estimate.distanceKB, thousandsSeparator);
    m += cr;
    m += cr;
    m += cr;
    m += "Total Estimated Minimum kilobytes of Memory Needed: " +
         platform::FormatThousands(estimate.totalKB, thousandsSeparator);
    return estimate;
}

}  // namespace tools
