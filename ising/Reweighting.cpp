// Reweighting a run's sweeps to nearby temperatures.
#include "ising/Reweighting.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace ising {
namespace {

std::string Short(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

}  // namespace

std::vector<double> ReweightingWeights(const Histogram& sweeps, double temperature) {
    const double shift = 1.0 / temperature - 1.0 / sweeps.Temperature;
    // The largest exponent is found first and subtracted from each, so exp cannot overflow for
    // energies in the thousands; the common factor cancels in every ratio of weighted sums. From
    // T0 = 2 to T = 2.5 the shift is -0.1, so energies -800 and -700 have exponents -80 and -70
    // and weights of about 4.5e-5 and 1.
    double largest = -std::numeric_limits<double>::infinity();
    for (double e : sweeps.Energy) largest = std::max(largest, -shift * e);
    std::vector<double> weights(sweeps.Energy.size());
    for (std::size_t i = 0; i < weights.size(); ++i)
        weights[i] = std::exp(-shift * sweeps.Energy[i] - largest);
    return weights;
}

namespace {

// The mean of the total energy, not per spin, so that it compares directly with the deviation of
// sweeps.Energy. With at least one sweep the divisor is at least 1, the largest weight.
double WeightedMeanEnergy(const Histogram& sweeps, double temperature) {
    const std::vector<double> w = ReweightingWeights(sweeps, temperature);
    double sum = 0.0, weighted = 0.0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        sum += w[i];
        weighted += w[i] * sweeps.Energy[i];
    }
    return weighted / sum;
}

// The temperature between `near` (where the shift is within reach) and `far`
// at which the reweighted mean energy moves `reach` from the sampled mean.
double Edge(const Histogram& sweeps, double mean, double reach, double near, double far) {
    if (std::abs(WeightedMeanEnergy(sweeps, far) - mean) <= reach) return far;
    // Bisection that keeps `near` within reach and `far` beyond it, whichever of the two is the
    // higher temperature. It relies on the reweighted mean energy rising with temperature. Fifty
    // halvings shrink the gap by about 1e15, and returning `near` keeps the answer on the
    // permitted side.
    for (int i = 0; i < 50; ++i) {
        const double middle = 0.5 * (near + far);
        (std::abs(WeightedMeanEnergy(sweeps, middle) - mean) <= reach ? near : far) = middle;
    }
    return near;
}

}  // namespace

HistogramReading ReadHistogram(const std::vector<SweepRecord>& trace, std::int64_t sites,
                               std::int64_t firstSweep) {
    HistogramReading reading;
    Histogram& h = reading.Sweeps;
    h.Sites = sites;
    std::int64_t whole = 0;
    for (const SweepRecord& record : trace) {
        // The short circuit means that only whole sweeps advance the count. With firstSweep = 2,
        // the first two whole sweeps are dropped and partial records between them do not matter.
        // The checks below therefore apply to the kept sweeps alone: a field or another
        // temperature during equilibration is no obstacle.
        if (!record.Whole || whole++ < firstSweep) continue;
        if (record.Field != 0.0) {
            reading.Refusal = "a run in a field cannot be reweighted in temperature alone";
            return reading;
        }
        // The first kept sweep sets T0, and the later ones must equal it exactly. A refusal after
        // this point leaves the sweeps read so far in the result, so callers have to test Refusal
        // before using them.
        if (h.Energy.empty()) h.Temperature = record.Temperature;
        if (record.Temperature != h.Temperature) {
            reading.Refusal =
                "the temperature changed during the sweeps averaged; only a run at one "
                "temperature can be reweighted";
            return reading;
        }
        h.Energy.push_back(static_cast<double>(record.Energy));
        h.Magnetisation.push_back(std::abs(static_cast<double>(record.Magnetisation)));
    }
    if (h.Energy.size() < 2) reading.Refusal = "fewer than two sweeps were averaged";
    return reading;
}

HistogramReading ReadHistogram(const ExperimentResult& run) {
    if (run.Trace.empty()) {
        HistogramReading reading;
        reading.Refusal = "the run kept no record of its sweeps";
        return reading;
    }
    return ReadHistogram(run.Trace, SiteCount(run.Settings), run.Averages.EquilibrationSweeps);
}

montecarlo::SlowMode SlowestModeOf(const Histogram& sweeps) {
    // Per spin, as every reweighted series is.
    const double n = static_cast<double>(sweeps.Sites);
    std::vector<double> energy(sweeps.Energy.size()), magnetisation(sweeps.Energy.size());
    for (std::size_t i = 0; i < energy.size(); ++i) {
        energy[i] = sweeps.Energy[i] / n;
        magnetisation[i] = sweeps.Magnetisation[i] / n;
    }
    const montecarlo::PreparedSeries preparedE(energy), preparedM(magnetisation);
    return montecarlo::Slower(montecarlo::ModeOf(preparedE), montecarlo::ModeOf(preparedM));
}

TemperatureRange ReweightingRange(const Histogram& sweeps) {
    const montecarlo::MeanAndDeviation energy = montecarlo::Describe(sweeps.Energy);
    const double t0 = sweeps.Temperature;
    // With no spread in energy there is nothing to reweight, and the range shrinks to the run's
    // own temperature.
    if (!(energy.StandardDeviation > 0.0)) return {t0, t0};
    // Both searches start at t0, where the shift is zero and the mean is the sampled one. They
    // stop at a quarter of t0 (or LowestTemperature if that is higher) and at four times t0, so a
    // run at 2.4 never reaches above 9.6.
    return {Edge(sweeps, energy.Mean, energy.StandardDeviation, t0,
                 std::max(LowestTemperature, t0 / 4)),
            Edge(sweeps, energy.Mean, energy.StandardDeviation, t0, 4 * t0)};
}

Reweighted Reweight(const Histogram& sweeps, double temperature, const TemperatureRange& range) {
    Reweighted result;
    result.Temperature = temperature;
    // A NaN temperature fails this test too. On refusal the averages keep their defaults and
    // EffectiveShare stays 1, so Refusal has to be read first.
    if (!range.Contains(temperature)) {
        result.Refusal = "T = " + Short(temperature) +
                         " lies outside the temperatures this run can be reweighted to, " +
                         Short(range.Low) + " to " + Short(range.High) +
                         " (where the reweighted energy stays within the spread of the run's "
                         "own energies): make a run nearer to it";
        return result;
    }
    const double n = static_cast<double>(sweeps.Sites);
    const std::vector<double> w = ReweightingWeights(sweeps, temperature);
    const std::size_t count = w.size();
    // The weight and the weighted sums, per spin, as series of the sweeps.
    std::vector<double> we(count), we2(count), wm(count), wm2(count);
    double sum = 0.0, squares = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double e = sweeps.Energy[i] / n, m = sweeps.Magnetisation[i] / n;
        we[i] = w[i] * e;
        we2[i] = w[i] * e * e;
        wm[i] = w[i] * m;
        wm2[i] = w[i] * m * m;
        sum += w[i];
        squares += w[i] * w[i];
    }
    // Equal weights give 1; four sweeps weighing 1, 0, 0, 0 give 1 / (4 * 1) = 0.25, as if one
    // sweep in four counted.
    result.EffectiveShare = sum * sum / (static_cast<double>(count) * squares);
    // Taken once from the unweighted series and passed to all four averages, so their errors share
    // one slowest mode.
    const montecarlo::SlowMode slowest = SlowestModeOf(sweeps);
    const montecarlo::PreparedSeries pw(w), pwe(we), pwe2(we2), pwm(wm), pwm2(wm2);
    const double t = temperature;
    // Each average is a function of the means of several series. The weight series is always the
    // first of them, because the normalisation a[0] varies with the sweeps just as the numerators
    // do and its share belongs in the error. The functions capture nothing, so that they convert
    // to a plain pointer, and hence receive n and t as arguments.
    auto of = [&](std::initializer_list<const montecarlo::PreparedSeries*> series,
                  double (*function)(std::span<const double>, double n, double t)) {
        const std::vector<const montecarlo::PreparedSeries*> list(series);
        return montecarlo::FunctionOfMeansWithError(
            list, [&](std::span<const double> means) { return function(means, n, t); }, slowest);
    };
    result.EnergyPerSpin =
        of({&pw, &pwe}, [](std::span<const double> a, double, double) { return a[1] / a[0]; });
    // With e = E / N, the variance of e times N equals the variance of E over N, which makes this
    // the heat capacity per spin.
    result.HeatCapacity = of({&pw, &pwe, &pwe2}, [](std::span<const double> a, double n, double t) {
        const double e = a[1] / a[0];
        return n * (a[2] / a[0] - e * e) / (t * t);
    });
    result.AbsMagnetisation =
        of({&pw, &pwm}, [](std::span<const double> a, double, double) { return a[1] / a[0]; });
    result.Susceptibility =
        of({&pw, &pwm, &pwm2}, [](std::span<const double> a, double n, double t) {
            const double m = a[1] / a[0];
            return n * (a[2] / a[0] - m * m) / t;
        });
    return result;
}

Reweighted Reweight(const Histogram& sweeps, double temperature) {
    return Reweight(sweeps, temperature, ReweightingRange(sweeps));
}

std::vector<Reweighted> ReweightedCurve(const Histogram& sweeps, int points) {
    std::vector<Reweighted> curve;
    const TemperatureRange range = ReweightingRange(sweeps);
    const double t0 = sweeps.Temperature;
    // Too few points, or a range of a single temperature, give an empty curve rather than a
    // refusal.
    if (points < 3 || !(range.High > range.Low)) return curve;
    // Evenly from the low end up to the run's own temperature, and from there
    // to the high end: the curve passes through the point it comes from.
    const int below = points / 2, above = points - 1 - below;
    // Seven points split into 3 below, t0 and 3 above; six into 3, t0 and 2. This loop stops short
    // of t0, which is added once after it.
    for (int i = 0; i < below; ++i)
        curve.push_back(Reweight(sweeps, range.Low + (t0 - range.Low) * i / below, range));
    curve.push_back(Reweight(sweeps, t0, range));
    // The last point uses range.High itself, since rounding in the interpolation could land just
    // above it and be refused.
    for (int i = 1; i <= above; ++i)
        curve.push_back(
            Reweight(sweeps, i == above ? range.High : t0 + (range.High - t0) * i / above, range));
    return curve;
}

}  // namespace ising
