// A run of several lattice sizes over a few temperatures, gathered size by
// size for the finite-size-scaling panel: the Binder cumulant's curve, where
// successive sizes' curves cross, the peaks found from each size's runs with
// their fits, and tau_int of |m| near Tc with its power law (the dynamic
// exponent z). Every number is one of the engine's analyses.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "ising/Experiment.h"
#include "ising/FiniteSizeScaling.h"
#include "montecarlo/Statistics.h"

namespace ising {

struct SizeSummary {
    int Edge = 0;
    // The size's finished runs in temperature order, and U4 of each.
    std::vector<double> Temperatures;
    std::vector<montecarlo::MeanAndError> Cumulant;
    // The peaks of the size's runs (PeaksOfSize), once all of them are in.
    bool PeaksKnown = false;
    Peaks SizePeaks;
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
    // From the reweighted curves; otherwise by straight lines between the
    // sampled temperatures, as tamrix-ising --sizes falls back to them.
    bool Reweighted = false;
};

struct ScalingSummary {
    std::vector<SizeSummary> Sizes;  // smallest first
    // Of each size with the next larger one, on the temperatures both have.
    std::vector<SizePairCrossing> Crossings;
    // FitPeaks over the sizes whose peaks are known.
    PeakScaling PeakFits;
    // tau_int ~ L^z, over the sizes whose tau_int has an error.
    PowerLawFit TauFit;
};

// runs: finished runs of any sizes and temperatures; peaks: those of the
// sizes whose runs are all in; reweighted: the crossings found on the
// reweighted curves of successive sizes (CrossingByReweighting), where known.
ScalingSummary SummarizeSizes(
    const std::vector<ExperimentResult>& runs, const std::map<int, Peaks>& peaks,
    const std::map<std::pair<int, int>, ReweightedCrossing>& reweighted = {});

}  // namespace ising
