// The square-lattice Ising magnet solved exactly (J = k = 1), for comparing a
// run with the answer: Onsager's infinite lattice (critical temperature,
// energy and heat capacity), Yang's spontaneous magnetisation, and Kaufman's
// partition function of the finite L x L torus the lab simulates.
#pragma once

namespace ising {

// Tc = 2 / ln(1 + sqrt 2), about 2.2692.
double CriticalTemperature();

// The amplitude b of the heat capacity's logarithm: Onsager's C/N =
// -b ln|1 - T/Tc| + ... near Tc, with b = (8/pi) Kc^2, Kc = 1/Tc =
// ln(1 + sqrt 2)/2, about 0.4945. As the correlation length grows like
// 1/|1 - T/Tc| (nu = 1), on the L x L torus the height of C grows as b ln L.
double HeatCapacityLogAmplitude();

// Onsager's energy per spin, u = -coth(2b) [1 + (2/pi)(2 tanh^2(2b) - 1) K(k)]
// with b = 1/T, k = 2 sinh(2b) / cosh^2(2b) and K the complete elliptic
// integral of the first kind; -sqrt 2 at Tc, where K diverges but its factor vanishes.
double OnsagerEnergyPerSpin(double temperature);

// Onsager's heat capacity per spin, du/dT:
// (2/pi) (b coth 2b)^2 {2K(k) - 2E(k) - (1 - tanh^2 2b)[pi/2 + (2 tanh^2 2b - 1) K(k)]};
// it diverges logarithmically at Tc, where this gives +infinity.
double OnsagerHeatCapacityPerSpin(double temperature);

// Yang's spontaneous magnetisation per spin, (1 - sinh^-4(2/T))^(1/8) below Tc, 0 above.
double SpontaneousMagnetisation(double temperature);

// K(k) = pi / (2 AGM(1, sqrt(1 - k^2))) for 0 <= k < 1.
double CompleteEllipticIntegralFirstKind(double modulus);
// E(k) by the same arithmetic-geometric mean, for 0 <= k <= 1.
double CompleteEllipticIntegralSecondKind(double modulus);

// Canonical averages of the L x L lattice with periodic edges, the lattice a
// run simulates: <E>/N and C/N = (<E^2> - <E>^2) / (N T^2).
struct FiniteLatticeAverages {
    double EnergyPerSpin = 0.0;
    double HeatCapacityPerSpin = 0.0;
};

// From Kaufman's exact partition function of the torus, differentiated in
// closed form; edge >= 2 (an edge of 2 doubles each bond, as a run's
// neighbours do), temperature > 0. Exact to rounding for every edge a run
// takes (the terms are summed in logarithms, so nothing overflows).
FiniteLatticeAverages KaufmanAverages(int edge, double temperature);

}  // namespace ising
