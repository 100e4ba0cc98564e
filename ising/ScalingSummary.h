// What a run of several lattice sizes over a few temperatures shows, size by
// size: the Binder cumulant's curve, where successive sizes' curves cross,
// the peak of the susceptibility with the power law it grows by, and tau_int
// of |m| near Tc with its own power law (the dynamic exponent z).
#pragma once

#include <vector>

#include "ising/Experiment.h"
#include "ising/FiniteSizeScaling.h"
#include "ising/Reweighting.h"
#include "montecarlo/Statistics.h"

namespace ising {

struct SizeSummary {
    int Edge = 0;
    // The size's finished runs in temperature order, and U4 of each.
    std::vector<double> Temperatures;
    std::vector<montecarlo::MeanAndError> Cumulant;
    // The largest chi of |m| among the runs and the reweighted curves around
    // them, and where it lies; its error is that of the value taken. At the
    // lowest or highest temperature reached it is no peak (the curve may go
    // on rising beyond): not found, and PeakAtEdge says why.
    bool PeakFound = false;
    bool PeakAtEdge = false;
    double PeakTemperature = 0.0;
    montecarlo::MeanAndError Peak;
    // tau_int of |m| in sweeps at the run nearest Tc, with its own error
    // (0 when the run was too short to estimate it).
    bool TauFound = false;
    double TauTemperature = 0.0;
    double Tau = 0.0;
    double TauError = 0.0;
    bool TauKnown = false;  // the run was long enough to know its errors
};

struct SizePairCrossing {
    int Smaller = 0;
    int Larger = 0;
    CumulantCrossing Crossing;
};

struct ScalingSummary {
    std::vector<SizeSummary> Sizes;  // smallest first
    // Of each size with the next larger one, on the temperatures both have.
    std::vector<SizePairCrossing> Crossings;
    // chi_max ~ L^(gamma/nu), over the sizes whose peak has a known error.
    PowerLawFit PeakFit;
    // tau_int ~ L^z, over the sizes whose tau_int has an error.
    PowerLawFit TauFit;
};

// runs: finished runs of any sizes and temperatures; curves: each run's
// reweighted curve in the same order, or empty (then the peaks are the
// runs' own values).
ScalingSummary SummarizeSizes(const std::vector<ExperimentResult>& runs,
                              const std::vector<std::vector<Reweighted>>& curves);

}  // namespace ising
