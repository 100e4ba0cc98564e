// Single-histogram reweighting: a run at one temperature in no field gives
// the averages at nearby temperatures too, each sweep averaged weighed by
// exp(-(1/T - 1/T0) E), so that a sweep's curves are smooth between its
// points. Only as far as the run's own energies reach: beyond that the few
// sweeps in the tail would carry every average, and the run refuses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ising/Experiment.h"
#include "montecarlo/Statistics.h"

namespace ising {

// The sweeps of a run that can be reweighted: whole sweeps from `first` on
// (the first sweep averaged), all at one temperature and in no field.
struct Histogram {
    std::vector<double> Energy;         // E of each sweep (J)
    std::vector<double> Magnetisation;  // |M| of each sweep
    std::int64_t Sites = 0;
    double Temperature = 0.0;  // T0, of every sweep
};

// The run's averaged sweeps as a histogram, or the reason it cannot be one
// (the trace was not kept, the temperature or the field changed, a field,
// fewer than two sweeps averaged).
struct HistogramReading {
    Histogram Sweeps;
    std::string Refusal;  // empty when Sweeps can be reweighted
};
HistogramReading ReadHistogram(const std::vector<SweepRecord>& trace, std::int64_t sites,
                               std::int64_t firstSweep);
HistogramReading ReadHistogram(const ExperimentResult& run);

// Each sweep's weight at `temperature`, exp(-(1/T - 1/T0) E) scaled so that
// the largest is 1: the weighted sums over sweeps give the averages there.
std::vector<double> ReweightingWeights(const Histogram& sweeps, double temperature);

// The slower of the modes of E and |m|: the blocks of every reweighted
// error are made as long as it asks.
montecarlo::SlowMode SlowestModeOf(const Histogram& sweeps);

// The temperatures the run can be reweighted to: where the reweighted mean
// energy stays within one standard deviation of the sampled energies' mean
// (the width of the run's own histogram), so that the sweeps near the middle
// of the histogram still carry the averages.
struct TemperatureRange {
    double Low = 0.0;
    double High = 0.0;
    bool Contains(double t) const { return t >= Low && t <= High; }
};
TemperatureRange ReweightingRange(const Histogram& sweeps);

// The averages per spin at `temperature`, with jackknife errors over blocks
// of sweeps as long as the run's slowest series asks: <E>/N, C = (<E^2> -
// <E>^2) / (N T^2), <|m|> and chi = N (<m^2> - <|m|>^2) / T, m = |M| / N.
struct Reweighted {
    double Temperature = 0.0;
    std::string Refusal;  // outside the range: the words, and no averages
    montecarlo::MeanAndError EnergyPerSpin;
    montecarlo::MeanAndError HeatCapacity;
    montecarlo::MeanAndError AbsMagnetisation;
    montecarlo::MeanAndError Susceptibility;
    // The sweeps' share of the weight, (sum w)^2 / (n sum w^2): 1 at T0, and
    // smaller the further the temperature is from it.
    double EffectiveShare = 1.0;
};
Reweighted Reweight(const Histogram& sweeps, double temperature);
// The same within a range already found with ReweightingRange, which costs
// many passes over the sweeps: for several temperatures of one run.
Reweighted Reweight(const Histogram& sweeps, double temperature, const TemperatureRange& range);

// The averages at `points` temperatures (at least 3) over the run's range,
// evenly on each side of the run's own temperature, which is among them: the
// smooth curve a point of a sweep gives around itself.
std::vector<Reweighted> ReweightedCurve(const Histogram& sweeps, int points);

}  // namespace ising
