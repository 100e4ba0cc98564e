// The numbers an equation-of-state chart puts beside a run's pressure: its
// reduced density and what the exact second virial coefficient predicts.
#pragma once

#include <cstdint>

#include "gas/PairPotential.h"

namespace gas {

// N / A of a box of boxLength grid units, per square angstrom.
inline double Density(std::int32_t particles, std::int32_t boxLength) {
    const double side = boxLength * kGridAngstroms;
    return particles / (side * side);
}

// rho sigma^2, the density a chart of Z compares species by.
inline double ReducedDensity(std::int32_t particles, std::int32_t boxLength, double sigma) {
    return Density(particles, boxLength) * sigma * sigma;
}

// Z = 1 + B2 rho1 with rho1 = (N - 1) / A: the low-density law of N particles
// in a periodic box, where each particle meets N - 1 others, not N.
inline double VirialCompressibility(double secondVirial, std::int32_t particles,
                                    std::int32_t boxLength) {
    return 1.0 + secondVirial * Density(particles - 1, boxLength);
}

}  // namespace gas
