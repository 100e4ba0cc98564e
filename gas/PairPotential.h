// The gas's Lennard-Jones pair energy in one place: the energy table of a run,
// the continuous energy and force, and the rounded grid distance the model uses.
#pragma once

#include <cmath>
#include <cstdint>

namespace gas {

// A grid unit is 0.1 angstrom; positions are whole grid units.
inline constexpr double kGridAngstroms = 0.1;

// The model's distance of a grid difference (dx, dy): sqrt(dx^2 + dy^2) rounded
// to the nearest whole grid unit, ties to even. The distance table holds it.
inline std::int32_t RoundedGridDistance(std::int64_t dx, std::int64_t dy) {
    return static_cast<std::int32_t>(
        std::nearbyint(std::sqrt(static_cast<double>(dx * dx + dy * dy))));
}

// 4 epsilon ((sigma/r)^12 - (sigma/r)^6), kelvin and angstroms. The members are
// the constants the energy is made of, kept so that every table is the one the
// program has always built.
struct PairPotential {
    double FourEpsilon = 0.0;
    double Sigma6 = 0.0;   // sigma^6, A^6
    double Sigma12 = 0.0;  // sigma^12, A^12

    static PairPotential LennardJones(double epsilonK, double sigmaAngstrom);

    // U(r) in kelvin at r angstroms.
    double Energy(double r) const {
        const double r6 = r * r * r * r * r * r;
        const double r12 = r6 * r6;
        const double e = Sigma12 / r12 - Sigma6 / r6;
        return FourEpsilon * e;
    }
    // r F(r) = -r dU/dr in kelvin: what the virial of a pair adds.
    double Virial(double r) const { return VirialAtSquare(r * r); }
    // The same from r^2, which a pair loop has without a square root.
    double VirialAtSquare(double r2) const {
        const double inverse = 1.0 / r2;
        const double inverse6 = inverse * inverse * inverse;
        return FourEpsilon * inverse6 * (12.0 * Sigma12 * inverse6 - 6.0 * Sigma6);
    }
    double Epsilon() const { return FourEpsilon / 4; }
    double Sigma() const { return std::pow(Sigma6, 1.0 / 6.0); }
    // The model's pair energy at a rounded distance of `grid` tenths of an
    // angstrom: U at that distance, and 0 for two particles on one point.
    double TableEnergy(std::int32_t grid) const {
        return grid == 0 ? 0.0 : Energy(grid * kGridAngstroms);
    }
};

}  // namespace gas
