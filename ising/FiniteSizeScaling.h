// Finite-size scaling from lattices of a few sizes: where the Binder
// cumulants of two sizes cross, which for growing sizes closes in on Tc, and
// the exponent of a quantity's power law in L (such as tau_int's z).
#pragma once

#include <span>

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

}  // namespace ising
