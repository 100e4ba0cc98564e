// The exact curves that a run's measurements are drawn against: the infinite
// lattice in closed form, and the finite torus from Kaufman's partition function.
#include "ising/ExactSolution.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace ising {

double CriticalTemperature() {
    return 2.0 / std::log(1.0 + std::numbers::sqrt2);
}

double HeatCapacityLogAmplitude() {
    const double coupling = 1.0 / CriticalTemperature();
    return 8.0 / std::numbers::pi * coupling * coupling;
}

namespace {

// The arithmetic-geometric mean of 1 and sqrt(1 - k^2), with the sum
// sum 2^(n-1) c_n^2 that gives E(k) = K(k) (1 - sum).
struct Agm {
    double Mean;
    double Sum;
};
Agm ArithmeticGeometricMean(double modulus) {
    double a = 1.0;
    double b = std::sqrt((1.0 - modulus) * (1.0 + modulus));
    double c = modulus;
    double weight = 0.5;
    double sum = weight * c * c;
    // Quadratic convergence: 40 rounds is far more than enough.
    for (int round = 0; round < 40 && std::abs(a - b) > 1e-16 * a; ++round) {
        c = 0.5 * (a - b);
        const double mean = 0.5 * (a + b);
        b = std::sqrt(a * b);
        a = mean;
        weight *= 2.0;
        sum += weight * c * c;
    }
    return {0.5 * (a + b), sum};
}

// The modulus k = 2 sinh(2b) / cosh^2(2b) of Onsager's formulas, written as
// 2 tanh / cosh so that it goes to 0, not inf/inf, as T goes to 0.
double OnsagerModulus(double twoBeta) {
    return std::min(1.0, 2.0 * std::tanh(twoBeta) / std::cosh(twoBeta));
}

}  // namespace

double CompleteEllipticIntegralFirstKind(double modulus) {
    return std::numbers::pi / (2.0 * ArithmeticGeometricMean(modulus).Mean);
}

double CompleteEllipticIntegralSecondKind(double modulus) {
    if (modulus >= 1.0) return 1.0;
    const Agm agm = ArithmeticGeometricMean(modulus);
    return std::numbers::pi / (2.0 * agm.Mean) * (1.0 - agm.Sum);
}

double OnsagerEnergyPerSpin(double temperature) {
    const double twoBeta = 2.0 / temperature;
    const double tanh2 = std::tanh(twoBeta);
    const double factor = 2.0 * tanh2 * tanh2 - 1.0;
    // Near Tc the modulus reaches 1 and K diverges only logarithmically while
    // its factor vanishes linearly: the product goes to 0.
    const double modulus = OnsagerModulus(twoBeta);
    const double elliptic = modulus < 1.0 ? CompleteEllipticIntegralFirstKind(modulus) : 0.0;
    return -(1.0 / tanh2) * (1.0 + (2.0 / std::numbers::pi) * factor * elliptic);
}

double OnsagerHeatCapacityPerSpin(double temperature) {
    const double beta = 1.0 / temperature;
    const double twoBeta = 2.0 * beta;
    const double modulus = OnsagerModulus(twoBeta);
    if (!(modulus < 1.0)) return std::numeric_limits<double>::infinity();
    const double tanh2 = std::tanh(twoBeta);
    const double first = CompleteEllipticIntegralFirstKind(modulus);
    const double second = CompleteEllipticIntegralSecondKind(modulus);
    const double complement = 2.0 * tanh2 * tanh2 - 1.0;  // k' with k^2 + k'^2 = 1
    const double prefactor = beta / tanh2;
    return (2.0 / std::numbers::pi) * prefactor * prefactor *
           (2.0 * first - 2.0 * second -
            (1.0 - complement) * (std::numbers::pi / 2.0 + complement * first));
}

double SpontaneousMagnetisation(double temperature) {
    if (!(temperature < CriticalTemperature())) return 0.0;
    const double s = std::sinh(2.0 / temperature);
    const double inside = 1.0 - 1.0 / (s * s * s * s);
    return inside > 0.0 ? std::pow(inside, 0.125) : 0.0;
}

// Kaufman: Z = 1/2 (2 sinh 2K)^(N/2) (Z1 + Z2 + Z3 + Z4) on the L x L torus,
// with K = 1/T and
//   Z1 = prod_r 2 cosh(L g(2r+1) / 2),  Z2 = prod_r 2 sinh(L g(2r+1) / 2),
//   Z3 = prod_r 2 cosh(L g(2r) / 2),    Z4 = prod_r 2 sinh(L g(2r) / 2),
// r = 0 .. L-1, cosh g(k) = cosh 2K coth 2K - cos(pi k / L) for k >= 1 and
// g(0) = 2K + ln tanh K, which changes sign at Tc (so Z4 can be negative or 0).
// Each Z_i is carried as e^scale times its r = 0 factor (scaled by
// e^-|x|, exactly, so that it may pass through 0) with the first and second
// K-derivatives of the logarithm of the other factors; <E> and C follow from
// the first and second derivatives of ln Z, the second written as a weighted
// spread about the mean so that no two large numbers are subtracted.
namespace {

// A factor f(x(K)) = 2 cosh x or 2 sinh x, x = L g / 2.
struct Argument {
    double X, D1, D2;  // x, dx/dK, d2x/dK2
};

// The mode g(k), k >= 1, and its derivatives, from c(K) = cosh 2K coth 2K - cos(pi k / L).
Argument Mode(int k, int edge, double coupling) {
    const double s = std::sinh(2.0 * coupling);
    const double h = std::cosh(2.0 * coupling);
    const double c = h * h / s - std::cos(std::numbers::pi * k / edge);
    const double c1 = 2.0 * h * (s * s - 1.0) / (s * s);
    const double c2 = 4.0 * s - 4.0 / s + 8.0 * h * h / (s * s * s);
    const double sinhG = std::sqrt((c - 1.0) * (c + 1.0));
    const double half = 0.5 * edge;
    return {half * std::acosh(c), half * c1 / sinhG,
            half * (c2 / sinhG - c1 * c1 * c / (sinhG * sinhG * sinhG))};
}

Argument ZeroMode(int edge, double coupling) {
    const double s = std::sinh(2.0 * coupling);
    const double half = 0.5 * edge;
    return {half * (2.0 * coupling + std::log(std::tanh(coupling))), half * (2.0 + 2.0 / s),
            half * (-4.0 * std::cosh(2.0 * coupling) / (s * s))};
}

struct Term {
    double Scale = 0.0;                           // ln of the factors' size
    double Lead = 0.0, Lead1 = 0.0, Lead2 = 0.0;  // the scaled r = 0 factor and its derivatives
    double Rest1 = 0.0, Rest2 = 0.0;              // derivatives of ln of the other factors
};

Term Product(const std::vector<Argument>& modes, bool sinh) {
    Term term;
    for (std::size_t r = 0; r < modes.size(); ++r) {
        const Argument& a = modes[r];
        const double size = std::abs(a.X);
        const double tail = std::exp(-2.0 * size);
        if (r == 0) {
            // 2 cosh x = e^|x| (1 + tail), 2 sinh x = e^|x| sign(x) (1 - tail).
            const double even = 1.0 + tail;
            const double odd = a.X != 0.0 ? std::copysign(1.0 - tail, a.X) : 0.0;
            const double value = sinh ? odd : even;
            const double slope = sinh ? even : odd;
            term.Scale += size;
            term.Lead = value;
            term.Lead1 = slope * a.D1;
            term.Lead2 = slope * a.D2 + value * a.D1 * a.D1;
            continue;
        }
        const double t = std::tanh(a.X);
        if (sinh) {
            const double coth = 1.0 / t;
            term.Scale += size + std::log1p(-tail);
            term.Rest1 += a.D1 * coth;
            term.Rest2 += a.D2 * coth - a.D1 * a.D1 * (coth * coth - 1.0);
        } else {
            term.Scale += size + std::log1p(tail);
            term.Rest1 += a.D1 * t;
            term.Rest2 += a.D2 * t + a.D1 * a.D1 * (1.0 - t * t);
        }
    }
    return term;
}

}  // namespace

FiniteLatticeAverages KaufmanAverages(int edge, double temperature) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    if (edge < 2 || !(temperature > 0.0) || !(temperature <= 1e6)) return {kNaN, kNaN};
    // Below T = 0.05 the first excitation (8 above the ground state) weighs
    // e^-160: the ground state is the answer to every digit a double holds.
    if (temperature < 0.05) return {-2.0, 0.0};
    const double coupling = 1.0 / temperature;
    const double sites = static_cast<double>(edge) * edge;
    std::vector<Argument> odd, even;
    for (int r = 0; r < edge; ++r) {
        odd.push_back(Mode(2 * r + 1, edge, coupling));
        even.push_back(r == 0 ? ZeroMode(edge, coupling) : Mode(2 * r, edge, coupling));
    }
    const std::array<Term, 4> terms = {Product(odd, false), Product(odd, true),
                                       Product(even, false), Product(even, true)};
    double largest = -std::numeric_limits<double>::infinity();
    for (const Term& t : terms) largest = std::max(largest, t.Scale);
    // S = sum of the Z_i over e^largest, and its first derivative over S.
    double sum = 0.0, first = 0.0;
    for (const Term& t : terms) {
        const double w = std::exp(t.Scale - largest);
        sum += w * t.Lead;
        first += w * (t.Lead1 + t.Lead * t.Rest1);
    }
    const double mean = first / sum;
    double spread = 0.0;
    for (const Term& t : terms) {
        const double w = std::exp(t.Scale - largest);
        const double offset = t.Rest1 - mean;
        spread += w * (t.Lead2 + 2.0 * t.Lead1 * offset + t.Lead * (t.Rest2 + offset * offset));
    }
    spread /= sum;
    const double s = std::sinh(2.0 * coupling);
    const double h = std::cosh(2.0 * coupling);
    // ln Z = -ln 2 + (N/2) ln(2 sinh 2K) + ln S.
    const double logZ1 = sites * h / s + mean;
    const double logZ2 = -2.0 * sites / (s * s) + spread;
    return {-logZ1 / sites, std::max(0.0, coupling * coupling * logZ2 / sites)};
}

}  // namespace ising
