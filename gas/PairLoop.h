// The pair loops of the observables: each pair's grid differences, plain or at
// the shortest periodic distance, so that an observable says only what it does
// with a pair. The Monte Carlo step's own sums stay in PairSums, whose order
// of additions is fixed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "gas/GasState.h"

namespace gas {

// |a - b|, or with the minimum image the smaller of it and L minus it
// (coordinates 0 and L are then one point).
template <bool MinimumImage>
inline std::int32_t AxisDifference(std::int32_t a, std::int32_t b, std::int32_t boxLength) {
    const std::int32_t d = std::abs(a - b);
    if constexpr (MinimumImage) return std::min(d, boxLength - d);
    return d;
}

// visit(l, dx, dy) for particles first..last in order, with their differences
// from the point (px, py).
template <bool MinimumImage, typename Visit>
inline void ForEachFrom(const std::int32_t* x, const std::int32_t* y, std::int32_t first,
                        std::int32_t last, std::int32_t px, std::int32_t py, std::int32_t boxLength,
                        Visit&& visit) {
    for (std::int32_t l = first; l <= last; ++l)
        visit(l, AxisDifference<MinimumImage>(px, x[l], boxLength),
              AxisDifference<MinimumImage>(py, y[l], boxLength));
}

// visit(k, l, dx, dy) for every pair k < l of particles 1..N, row by row.
template <bool MinimumImage, typename Visit>
inline void ForEachPair(const GasState& state, Visit&& visit) {
    const std::int32_t n = state.ParticleCount;
    const std::int32_t* x = state.PosX.data();
    const std::int32_t* y = state.PosY.data();
    for (std::int32_t k = 1; k < n; ++k)
        ForEachFrom<MinimumImage>(
            x, y, k + 1, n, x[k], y[k], state.BoxLength,
            [&](std::int32_t l, std::int32_t dx, std::int32_t dy) { visit(k, l, dx, dy); });
}

// The same with the distance rule chosen at run time (once, not per pair).
template <typename Visit>
inline void ForEachPair(const GasState& state, bool minimumImage, Visit&& visit) {
    if (minimumImage)
        ForEachPair<true>(state, visit);
    else
        ForEachPair<false>(state, visit);
}

}  // namespace gas
