// The gas run's pair-energy sums: one step's two sums and the rows of the final
// energy. Each sum adds its pair energies one by one in particle order, so every
// result is the plain table loop's bit for bit; the vector paths only find the
// distances faster (arithmetically, many particles at a time) and are chosen at
// run time from what the processor offers.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "gas/GasState.h"

namespace gas {

// What the sums read besides the positions. The plain path looks distances up
// in the distance table; the vector paths compute them and read only energies.
struct PairTables {
    const std::int32_t* distance = nullptr;  // DistanceTable's cells, row j first
    std::int32_t extent = 0;                 // its side, cnt + 2
    const double* energy = nullptr;          // EnergyTable
    std::int32_t boxLength = 0;              // L, for the minimum image
};
PairTables PairTablesOf(const GasState& state);

// Eo and En of particle m at (ox, oy) and at (nx, ny), over the particles
// 1..n in order without m, each sum a chain of additions starting from 0.
using StepSumFunction = void (*)(const PairTables& tables, const std::int32_t* x,
                                 const std::int32_t* y, std::int32_t n, std::int32_t m,
                                 std::int32_t ox, std::int32_t oy, std::int32_t nx, std::int32_t ny,
                                 double& eo, double& en);
// total plus the energies of the particle at (px, py) with particles
// first..last-1, added in that order: one row of the final sum over pairs k < l.
using RowSumFunction = double (*)(const PairTables& tables, const std::int32_t* x,
                                  const std::int32_t* y, std::int32_t first, std::int32_t last,
                                  std::int32_t px, std::int32_t py, double total);
// The rounded distances, in grid units, from (px, py) to particles 0..count-1:
// what a vector path puts in place of the distance table.
using DistanceFunction = void (*)(const std::int32_t* x, const std::int32_t* y, std::int32_t count,
                                  std::int32_t px, std::int32_t py, std::int32_t boxLength,
                                  std::int32_t* distances);

enum class PairSumPath { Plain, Avx2, Avx512, WasmSimd128 };

// One path's functions; index 0 takes plain differences, index 1 the minimum
// image (each of |dx| and |dy| replaced by the smaller of it and L minus it).
struct PairSumKernels {
    PairSumPath path = PairSumPath::Plain;
    StepSumFunction step[2] = {};
    RowSumFunction row[2] = {};
    DistanceFunction distances[2] = {};  // none on the plain path: it has the table
};

std::string_view PairSumPathName(PairSumPath path);

// The paths this build holds and this processor runs, plain first.
std::vector<PairSumPath> AvailablePairSumPaths();

// The widest available path, unless a test or benchmark chose another.
const PairSumKernels& ActivePairSumKernels();
// Makes path the one used from now on, so that tests and benchmarks can compare
// every path on one machine. False, and nothing changed, when it is not available.
bool UsePairSumPath(PairSumPath path);
// Back to the widest available path.
void UseWidestPairSumPath();

// The vector paths keep coordinate differences and distances in 16-bit halves;
// boxes up to this edge (grid units) fit, far beyond the largest box a run takes.
inline constexpr std::int32_t kLargestVectorBoxLength = 23000;

// The plain path, which every build has.
extern const PairSumKernels kPlainPairSumKernels;

// The active kernels, or the plain ones for a box the vector paths cannot take.
inline const PairSumKernels& PairSumKernelsFor(const PairTables& tables) {
    return tables.boxLength <= kLargestVectorBoxLength ? ActivePairSumKernels()
                                                       : kPlainPairSumKernels;
}

template <bool MinimumImage = false>
inline void SumStepEnergies(const PairTables& tables, const std::int32_t* x, const std::int32_t* y,
                            std::int32_t n, std::int32_t m, std::int32_t ox, std::int32_t oy,
                            std::int32_t nx, std::int32_t ny, double& eo, double& en) {
    PairSumKernelsFor(tables).step[MinimumImage](tables, x, y, n, m, ox, oy, nx, ny, eo, en);
}

template <bool MinimumImage = false>
inline double AddRowEnergies(const PairTables& tables, const std::int32_t* x, const std::int32_t* y,
                             std::int32_t first, std::int32_t last, std::int32_t px,
                             std::int32_t py, double total) {
    return PairSumKernelsFor(tables).row[MinimumImage](tables, x, y, first, last, px, py, total);
}

}  // namespace gas
