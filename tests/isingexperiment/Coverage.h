// How often many runs' one-sigma bars hold an exact value, and where their
// pooled mean lies: the measure every coverage test of the magnet applies.
#pragma once

#include <cmath>
#include <vector>

#include "ising/Experiment.h"
#include "montecarlo/Statistics.h"

namespace exact {

struct Coverage {
    int known = 0;    // runs with a bar
    int covered = 0;  // of those, bars that hold the exact value
    double rate = 0.0;
    montecarlo::MeanAndDeviation pooled;  // of every run's value
    double pooledError = 0.0;             // pooled.StandardDeviation / sqrt(runs)
};

inline Coverage CoverageOf(const std::vector<ising::ExperimentResult>& results,
                           montecarlo::MeanAndError ising::Observables::*member, double value) {
    Coverage c;
    std::vector<double> means;
    for (const ising::ExperimentResult& r : results) {
        const montecarlo::MeanAndError& v = r.Averages.*member;
        means.push_back(v.Mean);
        if (!v.ErrorKnown) continue;
        ++c.known;
        if (std::abs(v.Mean - value) <= v.StandardError) ++c.covered;
    }
    c.rate = c.known ? static_cast<double>(c.covered) / c.known : 0.0;
    c.pooled = montecarlo::Describe(means);
    c.pooledError = c.pooled.StandardDeviation / std::sqrt(static_cast<double>(results.size()));
    return c;
}

}  // namespace exact
