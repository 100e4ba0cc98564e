// The infinite-lattice curves that a sweep's points are drawn against.
#include "ising/ExactSolution.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ising {

double CriticalTemperature() {
    return 2.0 / std::log(1.0 + std::numbers::sqrt2);
}

double CompleteEllipticIntegralFirstKind(double modulus) {
    double a = 1.0;
    double b = std::sqrt((1.0 - modulus) * (1.0 + modulus));
    // The arithmetic-geometric mean converges quadratically; 40 rounds is far more than enough.
    for (int round = 0; round < 40 && std::abs(a - b) > 1e-16 * a; ++round) {
        const double mean = 0.5 * (a + b);
        b = std::sqrt(a * b);
        a = mean;
    }
    return std::numbers::pi / (a + b);
}

double OnsagerEnergyPerSpin(double temperature) {
    const double twoBeta = 2.0 / temperature;
    const double tanh2 = std::tanh(twoBeta);
    const double factor = 2.0 * tanh2 * tanh2 - 1.0;
    // Near Tc the modulus reaches 1 and K diverges only logarithmically while
    // its factor vanishes linearly: the product goes to 0.
    const double cosh2 = std::cosh(twoBeta);
    // 2 sinh / cosh^2, written so that it goes to 0, not inf/inf, as T goes to 0.
    const double modulus = std::min(1.0, 2.0 * tanh2 / cosh2);
    const double elliptic = modulus < 1.0 ? CompleteEllipticIntegralFirstKind(modulus) : 0.0;
    return -(1.0 / tanh2) * (1.0 + (2.0 / std::numbers::pi) * factor * elliptic);
}

double SpontaneousMagnetisation(double temperature) {
    if (!(temperature < CriticalTemperature())) return 0.0;
    const double s = std::sinh(2.0 / temperature);
    const double inside = 1.0 - 1.0 / (s * s * s * s);
    return inside > 0.0 ? std::pow(inside, 0.125) : 0.0;
}

}  // namespace ising
