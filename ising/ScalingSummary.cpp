// The summary of a run of several sizes, from the engine's crossings,
// reweighted curves and power-law fits.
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
    std::set_intersection(a.Temperatures.begin(), a.Temperatures.end(), b.Temperatures.begin(),
                          b.Temperatures.end(), std::back_inserter(shared));
    return shared;
}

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
                              const std::vector<std::vector<Reweighted>>& curves) {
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
        double nearest = 0.0;
        double lowest = 0.0, highest = 0.0;
        bool reached = false;
        for (const std::size_t i : indices) {
            const ExperimentResult& run = runs[i];
            const double t = run.Settings.Temperature;
            size.Temperatures.push_back(t);
            size.Cumulant.push_back(run.Averages.BinderCumulant);
            const auto offer = [&](double at, const montecarlo::MeanAndError& chi) {
                lowest = reached ? std::min(lowest, at) : at;
                highest = reached ? std::max(highest, at) : at;
                reached = true;
                if (!size.PeakFound || chi.Mean > size.Peak.Mean) {
                    size.PeakFound = true;
                    size.PeakTemperature = at;
                    size.Peak = chi;
                }
            };
            offer(t, run.Averages.Susceptibility);
            if (i < curves.size())
                for (const Reweighted& r : curves[i])
                    if (r.Refusal.empty()) offer(r.Temperature, r.Susceptibility);
            const montecarlo::MeanAndError& m = run.Averages.AbsMagnetisation;
            if (!size.TauFound || std::abs(t - tc) < nearest) {
                nearest = std::abs(t - tc);
                size.TauFound = true;
                size.TauTemperature = t;
                size.Tau = m.TauInt;
                size.TauError = m.TauIntError;
                size.TauKnown = m.ErrorKnown;
            }
        }
        if (size.PeakFound && (size.PeakTemperature == lowest || size.PeakTemperature == highest)) {
            size.PeakFound = false;
            size.PeakAtEdge = true;
        }
        summary.Sizes.push_back(std::move(size));
    }
    for (std::size_t k = 0; k + 1 < summary.Sizes.size(); ++k) {
        const SizeSummary& smaller = summary.Sizes[k];
        const SizeSummary& larger = summary.Sizes[k + 1];
        const std::vector<double> shared = SharedTemperatures(smaller, larger);
        summary.Crossings.push_back(
            {smaller.Edge, larger.Edge,
             CrossingOf(shared, CumulantAt(smaller, shared), CumulantAt(larger, shared))});
    }
    std::vector<double> peakSizes, peaks, peakErrors, tauSizes, taus, tauErrors;
    for (const SizeSummary& size : summary.Sizes) {
        if (size.PeakFound && size.Peak.ErrorKnown && size.Peak.StandardError > 0.0) {
            peakSizes.push_back(size.Edge);
            peaks.push_back(size.Peak.Mean);
            peakErrors.push_back(size.Peak.StandardError);
        }
        if (size.TauFound && size.TauKnown && size.TauError > 0.0) {
            tauSizes.push_back(size.Edge);
            taus.push_back(size.Tau);
            tauErrors.push_back(size.TauError);
        }
    }
    summary.PeakFit = FitPowerLaw(peakSizes, peaks, peakErrors);
    summary.TauFit = FitPowerLaw(tauSizes, taus, tauErrors);
    return summary;
}

}  // namespace ising
