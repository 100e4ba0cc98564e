// The summary of a run of several sizes, gathered for the engine's
// crossings, peak fits and power-law fit of tau_int.
#include "ising/ScalingSummary.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>

#include "ising/ExactSolution.h"

namespace ising {
namespace {

// The temperatures at which both sizes have a run (a stopped run may lack some).
std::vector<double> SharedTemperatures(const SizeSummary& a, const SizeSummary& b) {
    std::vector<double> shared;
    // Both lists must be ascending, which SummarizeSizes ensures by sorting each size's runs.
    // Values match only when the doubles are equal: {2.0, 2.2, 2.4} and {2.2, 2.4, 2.6} share
    // {2.2, 2.4}.
    std::set_intersection(a.Temperatures.begin(), a.Temperatures.end(), b.Temperatures.begin(),
                          b.Temperatures.end(), std::back_inserter(shared));
    return shared;
}

// U4 of the size at each given temperature, in their order. Each must be one of the size's own, as
// those from SharedTemperatures are: the binary search then lands on its entry, while a
// temperature above the last would index past the end of Cumulant.
std::vector<montecarlo::MeanAndError> CumulantAt(const SizeSummary& size,
                                                 const std::vector<double>& temperatures) {
    std::vector<montecarlo::MeanAndError> values;
    for (const double t : temperatures) {
        const auto at = std::lower_bound(size.Temperatures.begin(), size.Temperatures.end(), t);
        values.push_back(size.Cumulant[static_cast<std::size_t>(at - size.Temperatures.begin())]);
    }
    return values;
}

}  // namespace

ScalingSummary SummarizeSizes(const std::vector<ExperimentResult>& runs,
                              const std::map<int, Peaks>& peaks,
                              const std::map<std::pair<int, int>, ReweightedCrossing>& reweighted) {
    // The ordered map yields the edges ascending, so Sizes comes out smallest first and neighbours
    // in it are successive sizes. It holds positions in runs, so sorting moves indices and not
    // whole results.
    std::map<int, std::vector<std::size_t>> bySize;
    for (std::size_t i = 0; i < runs.size(); ++i) bySize[runs[i].Settings.Edge].push_back(i);
    const double tc = CriticalTemperature();
    ScalingSummary summary;
    for (auto& [edge, indices] : bySize) {
        std::sort(indices.begin(), indices.end(), [&](std::size_t a, std::size_t b) {
            return runs[a].Settings.Temperature < runs[b].Settings.Temperature;
        });
        SizeSummary size;
        size.Edge = edge;
        if (const auto found = peaks.find(edge); found != peaks.end()) {
            size.PeaksKnown = true;
            size.SizePeaks = found->second;
        }
        double nearest = 0.0;
        for (const std::size_t i : indices) {
            const ExperimentResult& run = runs[i];
            const double t = run.Settings.Temperature;
            size.Temperatures.push_back(t);
            size.Cumulant.push_back(run.Averages.BinderCumulant);
            const montecarlo::MeanAndError& m = run.Averages.AbsMagnetisation;
            // The first run is taken whatever its distance, so the starting value of nearest is
            // never compared. The strict comparison keeps the earlier, colder run when two are
            // equally far from Tc.
            if (!size.TauFound || std::abs(t - tc) < nearest) {
                nearest = std::abs(t - tc);
                size.TauFound = true;
                size.TauTemperature = t;
                size.Tau = m.TauInt;
                size.TauError = m.TauIntError;
                size.TauKnown = m.ErrorKnown;
            }
        }
        summary.Sizes.push_back(std::move(size));
    }
    // Written as k + 1 < size() because size() is unsigned: with no sizes, size() - 1 would wrap
    // round to a huge number.
    for (std::size_t k = 0; k + 1 < summary.Sizes.size(); ++k) {
        const SizeSummary& smaller = summary.Sizes[k];
        const SizeSummary& larger = summary.Sizes[k + 1];
        const auto found = reweighted.find({smaller.Edge, larger.Edge});
        if (found != reweighted.end() && found->second.Crossing.Found) {
            summary.Crossings.push_back({smaller.Edge, larger.Edge, found->second.Crossing, true});
            continue;
        }
        // Reached when the pair has no reweighted entry or its entry found no crossing. Both
        // curves are read at the same temperatures, so their values correspond index by index.
        const std::vector<double> shared = SharedTemperatures(smaller, larger);
        summary.Crossings.push_back(
            {smaller.Edge, larger.Edge,
             CrossingOf(shared, CumulantAt(smaller, shared), CumulantAt(larger, shared)), false});
    }
    std::vector<int> peakSizes;
    std::vector<Peaks> sizePeaks;
    std::vector<double> tauSizes, taus, tauErrors;
    for (const SizeSummary& size : summary.Sizes) {
        if (size.PeaksKnown) {
            peakSizes.push_back(size.Edge);
            sizePeaks.push_back(size.SizePeaks);
        }
        // A size without a known, positive error is left out of all three lists together, which
        // keeps them parallel for the fit.
        if (size.TauFound && size.TauKnown && size.TauError > 0.0) {
            tauSizes.push_back(size.Edge);
            taus.push_back(size.Tau);
            tauErrors.push_back(size.TauError);
        }
    }
    summary.PeakFits = FitPeaks(peakSizes, sizePeaks);
    summary.TauFit = FitPowerLaw(tauSizes, taus, tauErrors);
    return summary;
}

}  // namespace ising
