// The pressure of the gas as it runs: positions on a 0.1 A grid, pair energies
// at the rounded distance, each pair at its shortest periodic distance. The
// exact second virial coefficient of that model, the continuum's beside it, and
// a per-configuration sample from which the pressure follows exactly.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gas/GasState.h"
#include "gas/PairPotential.h"
#include "montecarlo/Statistics.h"

namespace gas {

// B2(T) in A^2 of the model: -1/2 the sum over grid differences d of
// (exp(-U(d)/T) - 1) times the grid cell's area, U at the rounded distance.
// With the hard core two particles never share a point (that term is -1);
// without it they may, at no energy (0). The grid sum runs to 10 sigma; the
// tail beyond, where the grid no longer matters, is the continuum's.
double GridSecondVirial(const PairPotential& potential, double temperature, bool hardCore);

// B2(T) of the continuous Lennard-Jones energy: pi times the integral of
// (1 - exp(-U(r)/T)) r dr.
double ContinuumSecondVirial(const PairPotential& potential, double temperature);

// The Boyle temperature of the model, where its B2 changes sign (negative
// below it, where the attraction outweighs the core), in kelvin to a
// thousandth of a kelvin; searched between epsilon and 10 epsilon, where the
// sign changes once.
double BoyleTemperature(const PairPotential& potential, bool hardCore);

// The B2 the virial of the continuous force converges to on the grid: r F(r)
// at each pair's exact distance, weighted by the model's own Boltzmann factor
// at the rounded one. An approximation; its difference from GridSecondVirial
// is that route's error at low density.
double ContinuousForceSecondVirial(const PairPotential& potential, double temperature);

// What one configuration gives the pressure.
//
// LineSum: removing an empty grid column from an L x L periodic box leaves an
// (L-1) x L box, and every configuration of that box arises from exactly one
// configuration with an empty column and one choice of the column. So
// Q(L-1, L) / Q(L, L) = <LineSum> / L exactly, where LineSum adds, over the
// empty columns c, exp(-(change of energy when c is removed) / T); rows are
// the same by symmetry, and the sample is the mean of the two.
//
// Virial: the sum over pairs of r F(r) of the continuous force at the exact
// distance (coincident pairs left out), in kelvin.
struct PressureSample {
    double LineSum = 0.0;
    double Virial = 0.0;
};

// Takes samples of one run; it keeps its scratch between samples so that a
// sample allocates nothing. Needs the minimum image.
class PressureSampler {
  public:
    PressureSampler(const PairPotential& potential, std::int32_t boxLength);
    PressureSample Sample(const GasState& state);

  private:
    struct Axis {
        std::vector<double> Shift;         // per line: energy change, as differences
        std::vector<std::int32_t> Walls;   // per line: pairs that forbid removing it
        std::vector<std::int32_t> Filled;  // particles on each line
    };
    double LineSum(const Axis& axis, double always, std::int32_t alwaysWalls,
                   double temperature) const;

    PairPotential potential_;
    std::int32_t boxLength_ = 0;
    Axis columns_;
    Axis rows_;
};

// The pressure of a run in kelvin per square angstrom (P / k_B) and the
// compressibility factor, or the reason there is none.
struct PressureResult {
    bool Defined = false;
    // Why not, when not defined (the plain distances: the energy then depends
    // on where the box's edges are, and the box has no pressure).
    const char* Undefined = "";
    double Density = 0.0;         // N / A, per square angstrom
    double ReducedDensity = 0.0;  // N sigma^2 / A
    double IdealPressure = 0.0;   // N T / A
    // P = N T / A + the interaction part, from the line sums; Z = P A / (N T);
    // the reduced pressure P sigma^2 / epsilon.
    montecarlo::MeanAndError Pressure;
    montecarlo::MeanAndError Interaction;
    montecarlo::MeanAndError Compressibility;
    montecarlo::MeanAndError Reduced;
    // The continuous force's virial route beside it (an approximation).
    montecarlo::MeanAndError VirialPressure;
    double SecondVirial = 0.0;           // the model's exact B2, A^2
    double ContinuumSecondVirial = 0.0;  // the continuum's, A^2
    double Sigma = 0.0;                  // the potential's, A
    // The low-density line Z = 1 + B2 (N - 1) / A of this N and box, which a
    // Z-against-density chart draws beside the ideal gas's Z = 1: N - 1 other
    // particles are what each particle meets in a canonical run.
    double VirialLineZ = 1.0;
    std::int32_t SampleInterval = 0;  // steps between samples
};

// The result from the samples of the part averaged. lineSums and virials are
// one value a sample, in order.
PressureResult PressureFromSamples(std::span<const double> lineSums,
                                   std::span<const double> virials, std::int32_t particles,
                                   std::int32_t boxLength, double temperature,
                                   const PairPotential& potential, bool hardCore,
                                   const montecarlo::SlowMode& slowest = {});

// A point of an isotherm: the runs of one setting (species, box, temperature
// and N) taken together. Z is the mean of the runs' Z with the error of that
// mean from their scatter (a handful of runs gives it to some tens of
// percent); one run is its own point, with its own error.
struct IsothermPoint {
    bool Defined = false;   // some run has a pressure
    std::int32_t Runs = 0;  // the runs with a pressure
    double ReducedDensity = 0.0;
    montecarlo::MeanAndError Compressibility;
    double VirialLineZ = 1.0;
};
IsothermPoint CombineIsothermRuns(std::span<const PressureResult> runs);

// The interaction part of the pressure (K/A^2) that a mean line sum gives:
// what PressureFromSamples makes of the mean, and of one sample alone the
// value a chart of P against the step shows (NaN when no line was free).
double InteractionPressure(double meanLineSum, std::int32_t particles, std::int32_t boxLength,
                           double temperature);

// The words for a run whose model has no pressure.
inline constexpr const char* kNoPressureWithoutMinimumImage =
    "no pressure: with plain distances the pair energies depend on where the box's edges are, "
    "so the box has no pressure; run with the minimum image";

}  // namespace gas
