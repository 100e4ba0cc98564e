// Finite-size scaling from lattices of a few sizes: where the Binder
// cumulants of two sizes cross, which for growing sizes closes in on Tc, the
// exponent of a quantity's power law in L (such as tau_int's z), and the
// peaks of C and chi with the exponents and amplitude their growth gives.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "ising/Experiment.h"
#include "ising/Reweighting.h"
#include "montecarlo/Statistics.h"

namespace ising {

struct CumulantCrossing {
    bool Found = false;
    double Temperature = 0.0;
    double Error = 0.0;  // one standard error; 0 when ErrorKnown is false
    bool ErrorKnown = false;
    double Cumulant = 0.0;  // U4 there, interpolated along the smaller size's curve
};

// U4 of a smaller and a larger lattice on one list of temperatures (in any
// order): the first pair of neighbouring temperatures, going up, between
// which their difference changes sign, and the temperature where the
// straight line between the two differences is zero. Its error is that of
// the four values, taken as independent (separate runs), carried through to
// first order; it is known only when all four are. No sign change: not found.
CumulantCrossing CrossingOf(std::span<const double> temperatures,
                            std::span<const montecarlo::MeanAndError> smaller,
                            std::span<const montecarlo::MeanAndError> larger);

// The same crossing from the two sizes' U4 curves reweighted, which a
// straight line between sampled temperatures a few hundredths apart biases
// by several thousandths. Near the crossing each size's curve comes from its
// run that reaches there (within ReweightingRange) and was sampled nearest
// to it; the crossing of the two smooth curves is then found by bisection.
// The runs are passed with or without their sweeps; those without are
// passed over. The error is the jackknife over blocks of each of the two
// runs, the crossing found again for each block left out, and the two
// variances added, since the runs are independent.
struct ReweightedCrossing {
    CumulantCrossing Crossing;
    // Not found: why, in words (a size's runs kept no sweeps, no run of a
    // size reaches where the curves cross, or they do not cross within what
    // the runs reach).
    std::string Refusal;
    // A size's runs kept no sweeps: the straight-line crossing is all there is.
    bool SweepsMissing = false;
    double SmallerFrom = 0.0, LargerFrom = 0.0;  // T0 of the two runs reweighted
};
ReweightedCrossing CrossingByReweighting(std::span<const ExperimentResult> smaller,
                                         std::span<const ExperimentResult> larger);

// Repeats of one pair of sizes, each with its own crossing: the mean with
// the standard error of their spread (one repeat: itself). Not found when
// any is not, with that one's refusal.
ReweightedCrossing CombineCrossings(std::span<const ReweightedCrossing> repeats);

// The exponent of value ~ A L^slope: the least-squares line through
// (ln L, ln value), each point weighted by 1/(its relative error)^2 (the
// error of ln value to first order). The slope's error comes from the
// weights alone, so it is only as good as the points' errors.
struct PowerLawFit {
    bool Found = false;  // false with fewer than two sizes, or a value or error not > 0
    double Slope = 0.0;
    double SlopeError = 0.0;
    double Amplitude = 0.0;  // A
    // Sum of the squared residuals over their errors; about points - 2 when
    // the errors are right and the law holds.
    double ChiSquare = 0.0;
};
PowerLawFit FitPowerLaw(std::span<const double> sizes, std::span<const double> values,
                        std::span<const double> errors);

// value = Intercept + Slope ln L: the least-squares line weighted by
// 1/error^2, for a quantity that grows like a logarithm of L (C at Tc).
struct LogarithmicFit {
    bool Found = false;  // false with fewer than two sizes, or a size or error not > 0
    double Slope = 0.0;
    double SlopeError = 0.0;
    double Intercept = 0.0;
    double InterceptError = 0.0;
    double ChiSquare = 0.0;
};
LogarithmicFit FitLogarithm(std::span<const double> sizes, std::span<const double> values,
                            std::span<const double> errors);

// The 2D Ising model's exponents that the fits are set beside.
inline constexpr double kExactGammaOverNu = 1.75;
inline constexpr double kExactNu = 1.0;

// The highest point over temperature of C or of chi (that of |m|, N (<m^2> -
// <|m|>^2) / T, which on a finite lattice peaks a little above Tc; chi_m =
// N <m^2> / T only grows as T falls and has no peak) on one run's curve
// reweighted across the range it can be trusted in. Where and how high come
// with jackknife errors over blocks of the run's sweeps (blocks as long as
// its slowest series asks), the search for the top included.
struct Peak {
    bool Found = false;
    // Not found: why (the run cannot be reweighted, or its curve is highest
    // at an end of its range, so the peak lies beyond what it reaches).
    std::string Refusal;
    double SampledTemperature = 0.0;  // T0 of the run reweighted
    double Low = 0.0, High = 0.0;     // the range searched, the run's reach
    montecarlo::MeanAndError Temperature;
    montecarlo::MeanAndError Height;
};
struct Peaks {
    Peak HeatCapacity;
    Peak Susceptibility;
    // chi_m = N <m^2> / T reweighted to the exact Tc (Temperature is Tc,
    // Height the value): it grows as L^(gamma/nu) with far smaller
    // corrections at small L than chi's peak, which lies well above Tc there.
    Peak SusceptibilityOfMAtTc;
};
Peaks PeaksOf(const Histogram& sweeps);
// chi_m of one run reweighted to `temperature`, with its jackknife error;
// not found outside the run's reach.
Peak SusceptibilityOfMAt(const Histogram& sweeps, double temperature);

// The peaks of one lattice size from its runs at several temperatures (with
// their traces kept): each from the run whose own C (or chi) is highest,
// the sampled point nearest the peak, and chi_m at Tc from the run nearest
// Tc. Runs without a trace are passed over.
Peaks PeaksOfSize(std::span<const ExperimentResult> runs);

// Repeats of one size, each with its own peak: the mean of their heights
// and places with the standard error of their spread (one repeat: itself).
// Not found when any is not.
Peak CombinePeaks(std::span<const Peak> repeats);

// What the peaks of several sizes give, beside the exact 2D values:
// gamma/nu from chi_max ~ L^(gamma/nu) and from chi_m at Tc; nu from the shift of chi's peak
// above the exact Tc, T_max - Tc ~ L^(-1/nu); and the slope b of
// C_max = a + b ln L (exactly HeatCapacityLogAmplitude() for large L). Each
// fit uses the sizes whose peak was found with an error.
struct PeakScaling {
    // Each fit with the sizes it used.
    std::vector<double> GammaSizes;
    PowerLawFit GammaOverNu;
    std::vector<double> GammaAtTcSizes;  // from chi_m at Tc ~ L^(gamma/nu)
    PowerLawFit GammaOverNuAtTc;
    std::vector<double> ShiftSizes;
    montecarlo::MeanAndError Nu;  // ErrorKnown false when not fitted
    std::vector<double> HeatCapacitySizes;
    LogarithmicFit HeatCapacity;
};
PeakScaling FitPeaks(std::span<const int> sizes, std::span<const Peaks> peaks);

}  // namespace ising
