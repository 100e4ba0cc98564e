// The lookup-table memory estimate shown by Tools, "Memory Requirement
// Estimator": kilobytes for the energy and distance tables of a box size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tools {

inline constexpr char MemoryEstimateTitle[] = "Lookup Table Minimum Memory Estimator";

struct MemoryEstimate {
    // False when the box size is too large for any figure; message then says so.
    bool computed = false;
    std::int64_t diagonal = 0;  // n, tenths of an angstrom
    std::int64_t energyKB = 0;
    std::int64_t distanceKB = 0;
    std::int64_t totalKB = 0;
    // The box's text, lines separated by single carriage returns.
    std::string message;
};

// The estimate for the typed box-size text (its leading number, in angstroms),
// with figures grouped by the given thousands separator.
MemoryEstimate EstimateMemory(std::string_view boxSizeText, std::string_view thousandsSeparator);

}  // namespace tools
