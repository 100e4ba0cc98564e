// The square-lattice Ising magnet in the limit of an infinite lattice (J = k = 1),
// for comparing a finite run with the exact answer: Onsager's critical
// temperature and energy, Yang's spontaneous magnetisation.
#pragma once

namespace ising {

// Tc = 2 / ln(1 + sqrt 2), about 2.2692.
double CriticalTemperature();

// Onsager's energy per spin, u = -coth(2b) [1 + (2/pi)(2 tanh^2(2b) - 1) K(k)]
// with b = 1/T, k = 2 sinh(2b) / cosh^2(2b) and K the complete elliptic
// integral of the first kind; -sqrt 2 at Tc, where K diverges but its factor vanishes.
double OnsagerEnergyPerSpin(double temperature);

// Yang's spontaneous magnetisation per spin, (1 - sinh^-4(2/T))^(1/8) below Tc, 0 above.
double SpontaneousMagnetisation(double temperature);

// K(k) = pi / (2 AGM(1, sqrt(1 - k^2))) for 0 <= k < 1.
double CompleteEllipticIntegralFirstKind(double modulus);

}  // namespace ising
