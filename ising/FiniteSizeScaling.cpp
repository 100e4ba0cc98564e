// The crossing of two sizes' Binder cumulants, straight or reweighted, the
// peaks of C and chi, and power laws in L.
#include "ising/FiniteSizeScaling.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

#include "ising/ExactSolution.h"

namespace ising {

// Finds where two lattice sizes' Binder cumulants cross, where and how high C and chi peak, and
// how those peaks change with size. Recorded sweeps become histograms, are reweighted to nearby
// temperatures, averaged in bins and handed as prepared series to FunctionOfMeansWithError, which
// gives a value with its error. PeaksOfSize chooses the runs of one size, CombinePeaks and
// CombineCrossings merge repeats, and FitPeaks fits the merged or single results across sizes.
// CrossingOf needs only sampled averages, and CrossingByReweighting uses it to explain why it
// found nothing.
CumulantCrossing CrossingOf(std::span<const double> temperatures,
                            std::span<const montecarlo::MeanAndError> smaller,
                            std::span<const montecarlo::MeanAndError> larger) {
    CumulantCrossing crossing;
    // The shortest of the three spans sets the count, so unequal lengths never lead to a read past
    // an end.
    const std::size_t count = std::min({temperatures.size(), smaller.size(), larger.size()});
    // Indices are sorted instead of the data, which leaves the caller's spans as they are and
    // keeps each temperature paired with its two cumulants.
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return temperatures[a] < temperatures[b]; });
    for (std::size_t k = 0; k + 1 < count; ++k) {
        const std::size_t i = order[k], j = order[k + 1];
        const double below = larger[i].Mean - smaller[i].Mean;
        const double above = larger[j].Mean - smaller[j].Mean;
        // The sign test is negated so that a NaN difference is skipped too. Equal differences pass
        // it only when both are zero, and then step would be a zero divisor.
        if (!(below * above <= 0.0) || below == above) continue;
        const double width = temperatures[j] - temperatures[i];
        const double step = below - above;
        // Differences of 0.03 at T = 2.20 and -0.01 at T = 2.24 give a step of 0.04 and a fraction
        // of 0.75, which puts the crossing at 2.23.
        const double fraction = below / step;
        crossing.Found = true;
        crossing.Temperature = temperatures[i] + fraction * width;
        // Read off the smaller size's straight line; the larger size's line has the same value at
        // this point, since their difference is zero there.
        crossing.Cumulant = smaller[i].Mean + fraction * (smaller[j].Mean - smaller[i].Mean);
        // dT/d(below) = -width above / step^2, dT/d(above) = width below / step^2.
        const auto squared = [](const montecarlo::MeanAndError& v) {
            return v.StandardError * v.StandardError;
        };
        // The variance of a difference is the sum of both variances, which takes the two sizes'
        // runs as independent.
        const double belowVariance = squared(larger[i]) + squared(smaller[i]);
        const double aboveVariance = squared(larger[j]) + squared(smaller[j]);
        crossing.ErrorKnown = larger[i].ErrorKnown && smaller[i].ErrorKnown &&
                              larger[j].ErrorKnown && smaller[j].ErrorKnown;
        // One unknown error among the four leaves Error as it started, while the crossing itself
        // is still reported.
        if (crossing.ErrorKnown)
            crossing.Error =
                width / (step * step) *
                std::sqrt(above * above * belowVariance + below * below * aboveVariance);
        // The pairs are visited from cold to hot, so the coldest crossing is returned and later
        // ones are not looked at.
        return crossing;
    }
    return crossing;
}

namespace {

// The least-squares line y = Intercept + Slope x, each point weighted by
// 1/sigma^2; not found with fewer than two points, a sigma not > 0 or a
// value not finite, or all x alike.
LogarithmicFit FitLine(const std::vector<double>& x, const std::vector<double>& y,
                       const std::vector<double>& sigma) {
    LogarithmicFit fit;
    const std::size_t count = x.size();
    if (count < 2) return fit;
    double s = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        // A single bad point ends the whole fit, with Found still unset. The negation makes a NaN
        // sigma count as bad as well.
        if (!(sigma[i] > 0.0 && std::isfinite(x[i]) && std::isfinite(y[i]))) return fit;
        const double w = 1.0 / (sigma[i] * sigma[i]);
        s += w;
        sx += w * x[i];
        sy += w * y[i];
        sxx += w * x[i] * x[i];
        sxy += w * x[i] * y[i];
    }
    // Centred on the weighted mean of x, so that sizes all alike show up as
    // a zero spread rather than as rounding.
    const double meanX = sx / s;
    // The weighted sum of squared distances from meanX: x = 1, 2, 3 with unit weights gives 14 - 6
    // * 2 = 2.
    const double spread = sxx - sx * meanX;
    // Compared with the total weight, the bound is on the weighted variance of x, so scaling all
    // sigmas together does not change the verdict. It also keeps the divisions below away from a
    // zero spread.
    if (!(spread > 1e-12 * s)) return fit;
    // With x = 1, 2, 3, y = 3, 5, 7 and unit weights this is (34 - 2 * 15) / 2 = 2, and the
    // intercept below becomes (15 - 2 * 6) / 3 = 1.
    fit.Slope = (sxy - meanX * sy) / spread;
    // Comes from the sigmas alone: points scattering more than their sigmas do not widen it, but
    // show up in ChiSquare.
    fit.SlopeError = std::sqrt(1.0 / spread);
    fit.Intercept = (sy - fit.Slope * sx) / s;
    // Var(a) = sxx / (s sxx - sx^2) for the intercept at x = 0.
    fit.InterceptError = std::sqrt(sxx / (s * spread));
    // Each residual is counted in units of its own sigma. With just two points the line passes
    // through both, so the sum is zero up to rounding and says nothing about the fit.
    for (std::size_t i = 0; i < count; ++i) {
        const double residual = (y[i] - fit.Intercept - fit.Slope * x[i]) / sigma[i];
        fit.ChiSquare += residual * residual;
    }
    fit.Found = true;
    return fit;
}

}  // namespace

// Fits value = Amplitude * size^Slope as a straight line in ln size and ln value. One entry not
// above zero refuses the whole fit instead of being dropped, since its logarithm or weight would
// not exist. Values 2 and 8 at sizes 10 and 20 give a slope of ln 4 / ln 2 = 2 and an amplitude of
// 0.02.
PowerLawFit FitPowerLaw(std::span<const double> sizes, std::span<const double> values,
                        std::span<const double> errors) {
    PowerLawFit fit;
    const std::size_t count = std::min({sizes.size(), values.size(), errors.size()});
    std::vector<double> x, y, sigma;
    for (std::size_t i = 0; i < count; ++i) {
        if (!(sizes[i] > 0.0 && values[i] > 0.0 && errors[i] > 0.0)) return fit;
        // The error of ln value, to first order.
        x.push_back(std::log(sizes[i]));
        y.push_back(std::log(values[i]));
        sigma.push_back(errors[i] / values[i]);
    }
    const LogarithmicFit line = FitLine(x, y, sigma);
    if (!line.Found) return fit;
    fit.Found = true;
    fit.Slope = line.Slope;
    fit.SlopeError = line.SlopeError;
    // The line's intercept is ln Amplitude, so it has to be raised back; its error is not carried
    // over.
    fit.Amplitude = std::exp(line.Intercept);
    fit.ChiSquare = line.ChiSquare;
    return fit;
}

// Fits value = Intercept + Slope ln size. Only the sizes are checked here, because the values are
// not put through a logarithm and may be zero or negative; FitLine refuses errors not above zero
// and values that are not finite.
LogarithmicFit FitLogarithm(std::span<const double> sizes, std::span<const double> values,
                            std::span<const double> errors) {
    const std::size_t count = std::min({sizes.size(), values.size(), errors.size()});
    std::vector<double> x, y, sigma;
    for (std::size_t i = 0; i < count; ++i) {
        if (!(sizes[i] > 0.0)) return {};
        x.push_back(std::log(sizes[i]));
        y.push_back(values[i]);
        sigma.push_back(errors[i]);
    }
    return FitLine(x, y, sigma);
}

namespace {

// Four significant digits for the refusal messages, so 2.269185 reads 2.269. It is not meant to be
// read back as the same number.
std::string Short(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

// Points of the reweighted curves across a run's range: fine enough that the
// parabola through the highest and its neighbours finds the top well within
// the errors of a run of a few thousand sweeps.
constexpr int kCurvePoints = 21;

// The top of a curve given at evenly spaced temperatures: the parabola
// through the highest point and its two neighbours (the point itself at an
// end). Where or how high.
double Top(const std::vector<double>& temperatures, const std::vector<double>& curve, bool where) {
    const std::size_t k =
        static_cast<std::size_t>(std::max_element(curve.begin(), curve.end()) - curve.begin());
    // An end point lacks a neighbour for the parabola. PeaksOf refuses such a curve for the run's
    // own means, but this function is also evaluated on the means FunctionOfMeansWithError
    // supplies, where the top can move to an end.
    if (k == 0 || k + 1 == curve.size()) return where ? temperatures[k] : curve[k];
    const double below = curve[k - 1], top = curve[k], above = curve[k + 1];
    // Heights 1, 3, 2 give a bend of -3, an offset of 0.5 * (1 - 2) / -3 = 1/6 of a grid step
    // towards the higher neighbour, and a top of 3 + 0.25 / 6, about 3.042.
    const double bend = below - 2.0 * top + above;
    // Three equal heights have no bend to divide by; the grid point itself is then the answer.
    if (!(bend < 0.0)) return where ? temperatures[k] : top;
    const double offset = 0.5 * (below - above) / bend;  // in grid steps, within +-1/2
    if (where) return temperatures[k] + offset * (temperatures[k + 1] - temperatures[k]);
    return top - 0.25 * (below - above) * offset;
}

// A run's sweeps in bins of consecutive sweeps, so that a run of millions of
// sweeps costs the peaks no more memory than one of kMostBins: the means are
// those of the sweeps, and the errors, over blocks of bins, those of blocks
// of sweeps. The few last sweeps that fill no bin are left out.
constexpr std::size_t kMostBins = std::size_t{1} << 16;
struct Bins {
    // Must stay declared before Count: members are initialised in declaration order, and Count's
    // initialiser reads Size.
    std::size_t Size = 1;  // sweeps a bin
    std::size_t Count = 0;
    // Size is rounded up so that Count cannot exceed kMostBins. 65536 sweeps keep bins of one;
    // 200001 sweeps give bins of 4, hence 50000 bins with one sweep left out. Zero sweeps give
    // Size 0 and Count 0, and the max keeps the division defined.
    explicit Bins(std::size_t sweeps)
        : Size((sweeps + kMostBins - 1) / kMostBins),
          Count(sweeps / std::max<std::size_t>(1, Size)) {}
    // The mean of value(i) over each bin's sweeps.
    template <typename Value>
    std::vector<double> Of(Value value) const {
        std::vector<double> means(Count, 0.0);
        for (std::size_t b = 0; b < Count; ++b) {
            // The indices passed to value stay below Count * Size, which is at most the number of
            // sweeps given to the constructor.
            for (std::size_t i = b * Size; i < (b + 1) * Size; ++i) means[b] += value(i);
            if (Size > 1) means[b] /= static_cast<double>(Size);
        }
        return means;
    }
};

// The slower of the modes of the binned E and |m|, per spin: the blocks of
// the errors are made as long as it asks.
montecarlo::SlowMode SlowestModeOf(const Histogram& sweeps, const Bins& bins) {
    const double n = static_cast<double>(sweeps.Sites);
    const std::vector<double> energy = bins.Of([&](std::size_t i) { return sweeps.Energy[i] / n; });
    const std::vector<double> magnetisation =
        bins.Of([&](std::size_t i) { return sweeps.Magnetisation[i] / n; });
    // A prepared series only looks at its values, so both vectors have to live until the modes
    // have been worked out.
    const montecarlo::PreparedSeries preparedE(energy), preparedM(magnetisation);
    return montecarlo::Slower(montecarlo::ModeOf(preparedE), montecarlo::ModeOf(preparedM));
}

}  // namespace

// Reweights one run to kCurvePoints temperatures across its reach and looks for the top of C and
// of chi on the same set of series. Both peaks get the sampled temperature and the reach first, so
// a refused peak carries them too. SusceptibilityOfMAtTc is left alone here; PeaksOfSize fills it.
Peaks PeaksOf(const Histogram& sweeps) {
    Peaks peaks;
    const TemperatureRange range = ReweightingRange(sweeps);
    for (Peak* peak : {&peaks.HeatCapacity, &peaks.Susceptibility}) {
        peak->SampledTemperature = sweeps.Temperature;
        peak->Low = range.Low;
        peak->High = range.High;
    }
    // A single sweep has no fluctuation to measure, and a range without width would put all curve
    // points at one temperature. The negated comparison refuses a NaN end as well.
    if (sweeps.Energy.size() < 2 || !(range.High > range.Low)) {
        peaks.HeatCapacity.Refusal = peaks.Susceptibility.Refusal =
            "the run at T = " + Short(sweeps.Temperature) + " cannot be reweighted";
        return peaks;
    }
    const double n = static_cast<double>(sweeps.Sites);
    const std::size_t count = sweeps.Energy.size();
    // Both ends of the range are included: a reach of 2.2 to 2.4 gives 21 points 0.01 apart.
    std::vector<double> temperatures(kCurvePoints);
    for (int k = 0; k < kCurvePoints; ++k)
        temperatures[static_cast<std::size_t>(k)] =
            range.Low + (range.High - range.Low) * k / (kCurvePoints - 1);
    // For each temperature the series w, w e, w e^2, w m, w m^2 (per spin),
    // whose means give C and chi there.
    constexpr std::size_t kSums = 5;
    const Bins bins(count);
    // Laid out flat, kSums series in a row for each temperature, so w e^2 at temperatures[k] is
    // entry 5k + 2. The curve function below reads this order, so the pushes and its indices must
    // change together.
    std::vector<std::vector<double>> sums;
    for (std::size_t k = 0; k < temperatures.size(); ++k) {
        // The averages are later divided by the mean weight, which cancels a common factor, so the
        // weights need not add up to one.
        const std::vector<double> w = ReweightingWeights(sweeps, temperatures[k]);
        const auto e = [&](std::size_t i) { return sweeps.Energy[i] / n; };
        const auto m = [&](std::size_t i) { return sweeps.Magnetisation[i] / n; };
        sums.push_back(bins.Of([&](std::size_t i) { return w[i]; }));
        sums.push_back(bins.Of([&](std::size_t i) { return w[i] * e(i); }));
        sums.push_back(bins.Of([&](std::size_t i) { return w[i] * e(i) * e(i); }));
        sums.push_back(bins.Of([&](std::size_t i) { return w[i] * m(i); }));
        sums.push_back(bins.Of([&](std::size_t i) { return w[i] * m(i) * m(i); }));
    }
    // Held through unique_ptr so that each prepared series keeps its address while the vector
    // grows, as `series` stores plain pointers to them. From here on sums must not change either,
    // since the prepared series look at its values.
    std::vector<std::unique_ptr<montecarlo::PreparedSeries>> prepared;
    std::vector<const montecarlo::PreparedSeries*> series;
    for (const std::vector<double>& one : sums) {
        prepared.push_back(std::make_unique<montecarlo::PreparedSeries>(one));
        series.push_back(prepared.back().get());
    }
    // Taken from the unweighted sweeps and used for both peaks, so their errors rest on the same
    // slow mode.
    const montecarlo::SlowMode slowest = SlowestModeOf(sweeps, bins);
    // Builds a whole curve from any set of means in the layout of sums, so the same code serves
    // the run's own means and those behind the errors.
    const auto curve = [&](std::span<const double> means, bool heat) {
        std::vector<double> values(temperatures.size());
        for (std::size_t k = 0; k < temperatures.size(); ++k) {
            const double* a = &means[kSums * k];
            const double t = temperatures[k];
            if (heat) {
                const double e = a[1] / a[0];
                // As e is E / n, the factor n turns the variance of e into the variance of E per
                // spin. With n = 100, means 2.01 and 1.4 and T = 2 this gives 100 * (2.01 - 1.96)
                // / 4 = 1.25.
                values[k] = n * (a[2] / a[0] - e * e) / (t * t);
            } else {
                const double m = a[3] / a[0];
                // The same variance for m, but divided by T once rather than twice.
                values[k] = n * (a[4] / a[0] - m * m) / t;
            }
        }
        return values;
    };
    std::vector<double> means(series.size());
    for (std::size_t c = 0; c < series.size(); ++c) means[c] = series[c]->Mean();
    for (const bool heat : {true, false}) {
        Peak& peak = heat ? peaks.HeatCapacity : peaks.Susceptibility;
        const std::vector<double> whole = curve(means, heat);
        const std::size_t k =
            static_cast<std::size_t>(std::max_element(whole.begin(), whole.end()) - whole.begin());
        // A maximum at an end shows only on which side the peak lies. That curve alone is refused,
        // and the other one is still tried.
        if (k == 0 || k + 1 == whole.size()) {
            peak.Refusal = std::string(heat ? "C" : "chi") +
                           " of the run at T = " + Short(sweeps.Temperature) +
                           " is highest at the " + (k == 0 ? "low" : "high") +
                           " end of the temperatures it reaches, " + Short(range.Low) + " to " +
                           Short(range.High) +
                           ": the peak lies beyond; add a temperature nearer to it";
            continue;
        }
        // The place and the height are two functions of the same means, so each is evaluated in
        // its own pass and gets its own error.
        for (const bool where : {true, false}) {
            (where ? peak.Temperature : peak.Height) = montecarlo::FunctionOfMeansWithError(
                series,
                [&](std::span<const double> a) { return Top(temperatures, curve(a, heat), where); },
                slowest);
        }
        peak.Found = true;
    }
    return peaks;
}

// Gives n <m^2> / T at one chosen temperature, without taking off <m>^2 as the chi of PeaksOf
// does. Nothing is searched for: Temperature returns the one asked for and Height the value there.
Peak SusceptibilityOfMAt(const Histogram& sweeps, double temperature) {
    Peak value;
    value.SampledTemperature = sweeps.Temperature;
    const TemperatureRange range = ReweightingRange(sweeps);
    value.Low = range.Low;
    value.High = range.High;
    if (sweeps.Energy.size() < 2 || !range.Contains(temperature)) {
        value.Refusal = "T = " + Short(temperature) +
                        " lies beyond what the run at T = " + Short(sweeps.Temperature) +
                        " reaches (" + Short(range.Low) + " to " + Short(range.High) +
                        "); add a temperature nearer to it";
        return value;
    }
    const double n = static_cast<double>(sweeps.Sites);
    const std::size_t count = sweeps.Energy.size();
    const Bins bins(count);
    const std::vector<double> weights = ReweightingWeights(sweeps, temperature);
    const std::vector<double> w = bins.Of([&](std::size_t i) { return weights[i]; });
    // Built over the same bins as w, so that entry b of both series covers the same sweeps and
    // their ratio can be formed block by block.
    const std::vector<double> wm2 = bins.Of([&](std::size_t i) {
        const double m = sweeps.Magnetisation[i] / n;
        return weights[i] * m * m;
    });
    const montecarlo::PreparedSeries pw(w), pwm2(wm2);
    const montecarlo::SlowMode slowest = SlowestModeOf(sweeps, bins);
    const std::vector<const montecarlo::PreparedSeries*> series = {&pw, &pwm2};
    // The ratio is formed inside the function, so that fluctuations shared by the weighted sum and
    // the weights count together in the error.
    value.Height = montecarlo::FunctionOfMeansWithError(
        series, [&](std::span<const double> a) { return n * a[1] / a[0] / temperature; }, slowest);
    value.Temperature.Mean = temperature;
    // The temperature was chosen, not measured. The flag still has to be set, because FitPeaks
    // passes over peaks whose temperature error is not known.
    value.Temperature.ErrorKnown = true;
    value.Found = true;
    return value;
}

namespace {

// A run whose sweeps can be reweighted, with the temperatures it reaches.
struct ReachingRun {
    Histogram Sweeps;
    TemperatureRange Range;
};

// The runs of one size that kept sweeps a run can be reweighted from.
std::vector<ReachingRun> ReachingRuns(std::span<const ExperimentResult> runs) {
    std::vector<ReachingRun> reaching;
    for (const ExperimentResult& run : runs) {
        // Runs that cannot be used are skipped silently; the caller sees a problem only if the
        // list comes back empty.
        if (run.Trace.empty()) continue;
        HistogramReading reading = ReadHistogram(run);
        if (!reading.Refusal.empty()) continue;
        // Has to come before the move below, since the range is worked out from the sweeps that
        // are moved away.
        const TemperatureRange range = ReweightingRange(reading.Sweeps);
        if (!(range.High > range.Low)) continue;
        reaching.push_back({std::move(reading.Sweeps), range});
    }
    return reaching;
}

// The run of a size that reaches `t` and was sampled nearest to it; none: -1.
int NearestReaching(const std::vector<ReachingRun>& runs, double t) {
    // The result indexes this filtered list, not the caller's runs. A tie keeps the earlier run:
    // with runs sampled at 2.0 and 2.5 that both reach 2.25, the first listed is chosen.
    int best = -1;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (!runs[i].Range.Contains(t)) continue;
        if (best < 0 || std::abs(runs[i].Sweeps.Temperature - t) <
                            std::abs(runs[static_cast<std::size_t>(best)].Sweeps.Temperature - t))
            best = static_cast<int>(i);
    }
    return best;
}

double CumulantOfSums(double weights, double second, double fourth) {
    const double m2 = second / weights;
    return 1.0 - fourth / weights / (3.0 * m2 * m2);
}

// U4 of a run reweighted to `t`, without an error.
double CumulantAt(const Histogram& sweeps, double t) {
    const double n = static_cast<double>(sweeps.Sites);
    const std::vector<double> w = ReweightingWeights(sweeps, t);
    // One pass over all sweeps, including the last few that Bins would leave out. Each call
    // therefore costs a whole run, which is what makes the scans below expensive.
    double sum = 0.0, second = 0.0, fourth = 0.0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        const double m = sweeps.Magnetisation[i] / n, m2 = m * m;
        sum += w[i];
        second += w[i] * m2;
        fourth += w[i] * m2 * m2;
    }
    return CumulantOfSums(sum, second, fourth);
}

// The zero near `start` of the parabola through three points.
double ParabolaZero(const double (&t)[3], const double (&d)[3], double start) {
    // The parabola in Newton's form, from divided differences; the three temperatures must differ.
    // Differences 3, 0, -1 at t = 1, 2, 3 give first = -3 and second = (-1 + 3) / 2 = 1, with a
    // zero at x = 2.
    const double first = (d[1] - d[0]) / (t[1] - t[0]);
    const double second = ((d[2] - d[1]) / (t[2] - t[1]) - first) / (t[2] - t[0]);
    double x = start;
    // Newton's steps from start, so the zero found is normally the one next to it and not the
    // parabola's other one. The fixed count bounds the loop.
    for (int i = 0; i < 30; ++i) {
        const double value = d[0] + first * (x - t[0]) + second * (x - t[0]) * (x - t[1]);
        const double slope = first + second * (2.0 * x - t[0] - t[1]);
        // On a flat spot x is kept as it stands instead of dividing by zero.
        if (!(slope != 0.0)) break;
        x -= value / slope;
    }
    return x;
}

// Steps of the scan for a change of sign, fine enough that the curves of
// sizes up to a few hundred cross once between two of them.
constexpr double kScanStep = 0.002;
// Caps the cost on a wide range: at kScanStep the cap covers about 4 in temperature, and beyond
// that the steps grow wider.
constexpr int kMostScanPoints = 2000;
// The half-width of the three temperatures each jackknife replicate's
// crossing is found from, on the parabola through them.
constexpr double kReplicateStep = 0.002;

}  // namespace

// Scans upward for the first fall of the larger size's U4 from above the smaller's to below it,
// narrows it by halving, and then takes the error from each size in turn. Index 0 stands for the
// smaller size and 1 for the larger throughout. Without a crossing, Refusal names the size or the
// temperatures that fell short.
ReweightedCrossing CrossingByReweighting(std::span<const ExperimentResult> smaller,
                                         std::span<const ExperimentResult> larger) {
    ReweightedCrossing result;
    const auto edgeOf = [](std::span<const ExperimentResult> runs) {
        return runs.empty() ? std::string("?") : std::to_string(runs.front().Settings.Edge);
    };
    const std::vector<ReachingRun> runs[2] = {ReachingRuns(smaller), ReachingRuns(larger)};
    for (int s = 0; s < 2; ++s)
        if (runs[s].empty()) {
            result.SweepsMissing = true;
            result.Refusal =
                "no run of L = " + edgeOf(s ? larger : smaller) + " kept sweeps to reweight";
            return result;
        }
    // Going up in steps over every temperature some run reaches, the first
    // point where the larger size's U4 falls from above the smaller's to
    // below it, each from its run nearest there.
    double low = runs[0].front().Range.Low, high = runs[0].front().Range.High;
    for (const std::vector<ReachingRun>& size : runs)
        for (const ReachingRun& run : size) {
            low = std::min(low, run.Range.Low);
            high = std::max(high, run.Range.High);
        }
    // A range of 0.5 gives about 251 points. At least two are kept because the next line divides
    // by points - 1.
    const int points =
        std::clamp(static_cast<int>((high - low) / kScanStep) + 1, 2, kMostScanPoints);
    const auto at = [&](int k) { return low + (high - low) * k / (points - 1); };
    // The difference of the two runs' curves at t.
    const auto difference = [&](int a, int b, double t) {
        // Larger minus smaller, so it is positive on the cold side of the crossing sought. The
        // scan, the halving and the replicates all rely on this sign.
        return CumulantAt(runs[1][static_cast<std::size_t>(b)].Sweeps, t) -
               CumulantAt(runs[0][static_cast<std::size_t>(a)].Sweeps, t);
    };
    // A first entry of -1 means that no bracket has been found yet; it also keeps the scan going.
    int pair[2] = {-1, -1};
    double below = 0.0, above = 0.0;  // the bracket
    bool reachedBoth = false;
    double previous = 0.0;
    int previousPair[2] = {-1, -1};
    for (int k = 0; k < points && pair[0] < 0; ++k) {
        const double t = at(k);
        const int a = NearestReaching(runs[0], t), b = NearestReaching(runs[1], t);
        if (a < 0 || b < 0) {
            // Forgets the last point when one size has no run here, so that a change of sign is
            // not read across a gap.
            previousPair[0] = -1;
            continue;
        }
        reachedBoth = true;
        const double d = difference(a, b, t);
        // Only a fall counts, and an exact zero counts as having fallen. A rise from below to
        // above is passed over.
        if (previousPair[0] >= 0 && previous > 0.0 && d <= 0.0) {
            // The change with the runs of either end, each pair within its
            // own joint reach: where the runs switch between the two ends,
            // each pair's own crossing may lie a little beyond the switch.
            // Of the two, the one nearer the change.
            const double lower = at(k - 1);
            const int candidates[2][2] = {{previousPair[0], previousPair[1]}, {a, b}};
            double nearest = 0.0;
            for (const auto& c : candidates) {
                const TemperatureRange& x = runs[0][static_cast<std::size_t>(c[0])].Range;
                const TemperatureRange& y = runs[1][static_cast<std::size_t>(c[1])].Range;
                // Both runs of a candidate reach one of the two scan points in common, so this
                // interval is not empty.
                const double from = std::max(x.Low, y.Low), to = std::min(x.High, y.High);
                const int steps =
                    std::clamp(static_cast<int>((to - from) / kScanStep) + 1, 1, kMostScanPoints);
                const auto grid = [&](int i) { return from + (to - from) * i / steps; };
                double last = difference(c[0], c[1], from);
                for (int i = 1; i <= steps; ++i) {
                    const double next = difference(c[0], c[1], grid(i));
                    if (last > 0.0 && next <= 0.0) {
                        // The gap between this bracket and the scan interval from lower to t, zero
                        // when they touch or overlap. For a scan interval of 2.270 to 2.272, a
                        // bracket of 2.275 to 2.277 is 0.003 away.
                        const double distance = std::max({0.0, grid(i - 1) - t, lower - grid(i)});
                        // The strict comparison keeps the first of equals, so the pair of the
                        // previous scan point wins a tie.
                        if (pair[0] < 0 || distance < nearest) {
                            pair[0] = c[0];
                            pair[1] = c[1];
                            below = grid(i - 1);
                            above = grid(i);
                            nearest = distance;
                        }
                    }
                    last = next;
                }
            }
        }
        // Also reached when the sign changed but neither candidate pair crosses by itself, as can
        // happen where the nearest run switches. The scan then goes on from here.
        previous = d;
        previousPair[0] = a;
        previousPair[1] = b;
    }
    if (pair[0] < 0) {
        // Where the sampled points cross, if they do, says which size falls short.
        std::vector<double> temperatures;
        std::vector<montecarlo::MeanAndError> u[2];
        for (const ExperimentResult& one : smaller)
            for (const ExperimentResult& other : larger)
                if (one.Settings.Temperature == other.Settings.Temperature) {
                    // Only temperatures sampled by both sizes and exactly equal are paired. These
                    // averages are used whether or not the run kept its sweeps, so a crossing can
                    // show here that the reweighted curves could not reach.
                    temperatures.push_back(one.Settings.Temperature);
                    u[0].push_back(one.Averages.BinderCumulant);
                    u[1].push_back(other.Averages.BinderCumulant);
                    break;
                }
        const CumulantCrossing sampled = CrossingOf(temperatures, u[0], u[1]);
        if (sampled.Found) {
            // The sampled temperatures on either side of that crossing: a
            // size whose runs leave part of the gap between them unreached
            // may hide the crossing there.
            double from = sampled.Temperature, to = sampled.Temperature;
            for (const double t : temperatures) {
                // Equality with the crossing marks an end that is not yet set. With samples at
                // 2.20, 2.25 and 2.30 and a crossing at 2.27, from becomes 2.25 and to becomes
                // 2.30.
                if (t <= sampled.Temperature && (from == sampled.Temperature || t > from)) from = t;
                if (t >= sampled.Temperature && (to == sampled.Temperature || t < to)) to = t;
            }
            const int steps =
                std::clamp(static_cast<int>((to - from) / kScanStep) + 1, 1, kMostScanPoints);
            for (int s = 0; s < 2; ++s) {
                double first = 0.0, last = 0.0;
                bool missed = false;
                for (int k = 0; k <= steps; ++k) {
                    const double t = from + (to - from) * k / steps;
                    if (NearestReaching(runs[s], t) >= 0) continue;
                    // The first and last missed points enclose the gap that is reported. The
                    // smaller size is looked at first, so it is the one named if both fall short.
                    if (!missed) first = t;
                    missed = true;
                    last = t;
                }
                if (missed) {
                    result.Refusal = "no run of L = " + edgeOf(s ? larger : smaller) +
                                     " reaches T = " + Short(first) +
                                     (last > first ? " to " + Short(last) : std::string()) +
                                     ", between the sampled temperatures where U4 crosses; add a "
                                     "temperature there";
                    return result;
                }
            }
        }
        result.Refusal =
            std::string("the reweighted curves do not cross within the temperatures ") +
            (reachedBoth ? "both sizes' runs reach"
                         : "the runs of both sizes reach, which do not overlap");
        return result;
    }
    const Histogram& first = runs[0][static_cast<std::size_t>(pair[0])].Sweeps;
    const Histogram& second = runs[1][static_cast<std::size_t>(pair[1])].Sweeps;
    result.SmallerFrom = first.Temperature;
    result.LargerFrom = second.Temperature;
    // Keeps the difference positive at below and not positive at above. A bracket 0.002 wide
    // shrinks to 1e-12 after about 31 halvings; the count of 60 bounds the loop for wider ones.
    for (int i = 0; i < 60 && above - below > 1e-12; ++i) {
        const double middle = 0.5 * (below + above);
        (difference(pair[0], pair[1], middle) > 0.0 ? below : above) = middle;
    }
    CumulantCrossing& crossing = result.Crossing;
    crossing.Found = true;
    crossing.Temperature = 0.5 * (below + above);
    crossing.Cumulant = CumulantAt(first, crossing.Temperature);
    // Three temperatures around the crossing within both runs' reach: each
    // replicate's crossing is the zero of the parabola through its
    // differences there.
    const TemperatureRange& r0 = runs[0][static_cast<std::size_t>(pair[0])].Range;
    const TemperatureRange& r1 = runs[1][static_cast<std::size_t>(pair[1])].Range;
    const double common = std::max(r0.Low, r1.Low), commonHigh = std::min(r0.High, r1.High);
    // At most half the joint reach, so that all three points fit inside it and the clamp below has
    // a valid interval. A joint reach of 2.260 to 2.263 gives a step of 0.0015 and a centre of
    // 2.2615.
    const double step = std::min(kReplicateStep, 0.5 * (commonHigh - common));
    const double centre = std::clamp(crossing.Temperature, common + step, commonHigh - step);
    const double grid[3] = {centre - step, centre, centre + step};
    double variance = 0.0;
    // A step of zero would put the three points on one temperature, where no parabola can be
    // drawn, so the crossing is then reported without an error.
    crossing.ErrorKnown = step > 0.0;
    // One size's run is varied while the other's curve stays at its whole-run values. The two
    // variances are added, which takes the runs of the two sizes as independent.
    for (int s = 0; s < 2 && crossing.ErrorKnown; ++s) {
        const Histogram& own = s ? second : first;
        const Histogram& fixed = s ? first : second;
        double fixedCurve[3];
        for (int k = 0; k < 3; ++k) fixedCurve[k] = CumulantAt(fixed, grid[k]);
        const double n = static_cast<double>(own.Sites);
        const Bins bins(own.Energy.size());
        // The sums are kept: a prepared series only looks at its values.
        std::vector<std::vector<double>> sums;
        // Three temperatures times three powers. With the room set aside, the stored vectors do
        // not move while the prepared series made from them are in use.
        sums.reserve(9);
        std::vector<std::unique_ptr<montecarlo::PreparedSeries>> prepared;
        std::vector<const montecarlo::PreparedSeries*> series;
        for (const double t : grid) {
            const std::vector<double> w = ReweightingWeights(own, t);
            const auto m2 = [&](std::size_t i) {
                const double m = own.Magnetisation[i] / n;
                return m * m;
            };
            // Powers 0, 1 and 2 of m^2 give w, w m^2 and w m^4, the order in which CumulantOfSums
            // receives them from a[3k] on.
            for (int power = 0; power < 3; ++power) {
                sums.push_back(
                    bins.Of([&](std::size_t i) { return w[i] * std::pow(m2(i), power); }));
                prepared.push_back(std::make_unique<montecarlo::PreparedSeries>(sums.back()));
                series.push_back(prepared.back().get());
            }
        }
        // Starting at the whole run's crossing ties each replicate to the zero nearby.
        const double start = crossing.Temperature;
        const montecarlo::MeanAndError replicated = montecarlo::FunctionOfMeansWithError(
            series,
            [&](std::span<const double> a) {
                double d[3];
                for (int k = 0; k < 3; ++k) {
                    const double u = CumulantOfSums(a[3 * k], a[3 * k + 1], a[3 * k + 2]);
                    // The varied curve is the larger size's when s is 1 and the smaller's when s
                    // is 0; the order is swapped so that d stays larger minus smaller.
                    d[k] = s ? u - fixedCurve[k] : fixedCurve[k] - u;
                }
                return ParabolaZero(grid, d, start);
            },
            SlowestModeOf(own, bins));
        crossing.ErrorKnown = replicated.ErrorKnown;
        variance += replicated.StandardError * replicated.StandardError;
    }
    // Set only if both passes gave an error. Contributions of 0.003 and 0.004 combine to 0.005.
    if (crossing.ErrorKnown) crossing.Error = std::sqrt(variance);
    return result;
}

// Averages the crossings of repeated runs and takes the error from their scatter, not from their
// own errors: a deviation of 0.02 over four repeats gives 0.01. The first repeat without a
// crossing is returned as it is, so that its refusal reaches the caller, and a lone repeat keeps
// its own error.
ReweightedCrossing CombineCrossings(std::span<const ReweightedCrossing> repeats) {
    if (repeats.empty()) return {};
    for (const ReweightedCrossing& one : repeats)
        if (!one.Crossing.Found) return one;
    if (repeats.size() == 1) return repeats.front();
    // The copy supplies what is not averaged, so SmallerFrom and LargerFrom remain those of the
    // first repeat.
    ReweightedCrossing combined = repeats.front();
    std::vector<double> places, cumulants;
    for (const ReweightedCrossing& one : repeats) {
        places.push_back(one.Crossing.Temperature);
        cumulants.push_back(one.Crossing.Cumulant);
    }
    const montecarlo::MeanAndDeviation place = montecarlo::Describe(places);
    combined.Crossing.Temperature = place.Mean;
    combined.Crossing.Error =
        place.StandardDeviation / std::sqrt(static_cast<double>(repeats.size()));
    combined.Crossing.ErrorKnown = true;
    combined.Crossing.Cumulant = montecarlo::Describe(cumulants).Mean;
    return combined;
}

// Chooses up to three runs among those with a trace: the one with the highest sampled C, the one
// with the highest sampled chi, and the one nearest the critical temperature. Each quantity is
// then reweighted from its own run, and a refusal of one does not stop the others.
Peaks PeaksOfSize(std::span<const ExperimentResult> runs) {
    Peaks peaks;
    const ExperimentResult* hottest = nullptr;  // the highest C
    const ExperimentResult* widest = nullptr;   // the highest chi
    for (const ExperimentResult& run : runs) {
        if (run.Trace.empty()) continue;
        if (!hottest || run.Averages.HeatCapacity.Mean > hottest->Averages.HeatCapacity.Mean)
            hottest = &run;
        if (!widest || run.Averages.Susceptibility.Mean > widest->Averages.Susceptibility.Mean)
            widest = &run;
    }
    const double tc = CriticalTemperature();
    const ExperimentResult* critical = nullptr;  // the nearest Tc
    for (const ExperimentResult& run : runs)
        if (!run.Trace.empty() && (!critical || std::abs(run.Settings.Temperature - tc) <
                                                    std::abs(critical->Settings.Temperature - tc)))
            critical = &run;
    // The three choices skip the same runs without a trace, so this one test also ensures that
    // widest and critical are set below.
    if (!hottest) {
        peaks.HeatCapacity.Refusal = peaks.Susceptibility.Refusal =
            peaks.SusceptibilityOfMAtTc.Refusal = "no run kept its sweeps";
        return peaks;
    }
    const auto refused = [](const std::string& why) {
        Peaks none;
        none.HeatCapacity.Refusal = none.Susceptibility.Refusal =
            none.SusceptibilityOfMAtTc.Refusal = why;
        return none;
    };
    const auto of = [&](const ExperimentResult& run) {
        const HistogramReading reading = ReadHistogram(run);
        if (!reading.Refusal.empty()) return refused(reading.Refusal);
        return PeaksOf(reading.Sweeps);
    };
    const Peaks fromHottest = of(*hottest);
    peaks.HeatCapacity = fromHottest.HeatCapacity;
    // When one run leads in both, its result is reused, which saves reweighting the same sweeps a
    // second time.
    peaks.Susceptibility =
        hottest == widest ? fromHottest.Susceptibility : of(*widest).Susceptibility;
    const HistogramReading reading = ReadHistogram(*critical);
    peaks.SusceptibilityOfMAtTc = reading.Refusal.empty()
                                      ? SusceptibilityOfMAt(reading.Sweeps, tc)
                                      : refused(reading.Refusal).SusceptibilityOfMAtTc;
    return peaks;
}

// Follows the rules of CombineCrossings for one kind of peak: the first repeat without a peak is
// returned with its refusal, a lone repeat keeps its own errors, and otherwise the scatter of the
// repeats gives the errors.
Peak CombinePeaks(std::span<const Peak> repeats) {
    if (repeats.empty()) return {};
    for (const Peak& one : repeats)
        if (!one.Found) return one;
    if (repeats.size() == 1) return repeats.front();
    // The sampled temperature and the reach stay those of the first repeat; only the place and the
    // height are replaced.
    Peak combined = repeats.front();
    // The member pointer lets one calculation serve both fields. For peaks taken at a fixed
    // temperature the places agree, so their error comes out as zero up to rounding.
    const auto spread = [&](montecarlo::MeanAndError Peak::*value) {
        std::vector<double> values;
        for (const Peak& one : repeats) values.push_back((one.*value).Mean);
        const montecarlo::MeanAndDeviation described = montecarlo::Describe(values);
        montecarlo::MeanAndError v;
        v.Mean = described.Mean;
        v.StandardError =
            described.StandardDeviation / std::sqrt(static_cast<double>(values.size()));
        v.ErrorKnown = true;
        return v;
    };
    combined.Temperature = spread(&Peak::Temperature);
    combined.Height = spread(&Peak::Height);
    return combined;
}

// Gathers the usable peaks of each size and fits them across sizes. Each quantity has its own list
// of sizes, so a size refused for C can still count for chi; a list of sizes must grow in step
// with its values and errors, since the fits pair them by position.
PeakScaling FitPeaks(std::span<const int> sizes, std::span<const Peaks> peaks) {
    PeakScaling scaling;
    const double tc = CriticalTemperature();
    std::vector<double> chiAtTc, chiAtTcErrors;
    std::vector<double> chi, chiErrors, shifts, shiftErrors, heat, heatErrors;
    // Both errors must be known, because the fits weight each point by its error.
    const auto usable = [](const Peak& peak) {
        return peak.Found && peak.Height.ErrorKnown && peak.Temperature.ErrorKnown;
    };
    for (std::size_t i = 0; i < std::min(sizes.size(), peaks.size()); ++i) {
        const double size = sizes[i];
        if (const Peak& p = peaks[i].Susceptibility; usable(p)) {
            scaling.GammaSizes.push_back(size);
            chi.push_back(p.Height.Mean);
            chiErrors.push_back(p.Height.StandardError);
            scaling.ShiftSizes.push_back(size);
            // FitPowerLaw takes logarithms of these shifts, so one peak at or below tc refuses the
            // whole shift fit and leaves Nu as it started.
            shifts.push_back(p.Temperature.Mean - tc);
            shiftErrors.push_back(p.Temperature.StandardError);
        }
        if (const Peak& p = peaks[i].SusceptibilityOfMAtTc; usable(p)) {
            scaling.GammaAtTcSizes.push_back(size);
            chiAtTc.push_back(p.Height.Mean);
            chiAtTcErrors.push_back(p.Height.StandardError);
        }
        if (const Peak& p = peaks[i].HeatCapacity; usable(p)) {
            scaling.HeatCapacitySizes.push_back(size);
            heat.push_back(p.Height.Mean);
            heatErrors.push_back(p.Height.StandardError);
        }
    }
    scaling.GammaOverNu = FitPowerLaw(scaling.GammaSizes, chi, chiErrors);
    scaling.GammaOverNuAtTc = FitPowerLaw(scaling.GammaAtTcSizes, chiAtTc, chiAtTcErrors);
    // T_max - Tc ~ L^(-1/nu): nu = -1/slope, its error to first order.
    const PowerLawFit shift = FitPowerLaw(scaling.ShiftSizes, shifts, shiftErrors);
    // Only a negative slope means that the shift shrinks as the size grows. A slope of -0.8 with
    // an error of 0.04 gives nu = 1.25 with an error of 0.04 / 0.64 = 0.0625.
    if (shift.Found && shift.Slope < 0.0) {
        scaling.Nu.Mean = -1.0 / shift.Slope;
        scaling.Nu.StandardError = shift.SlopeError / (shift.Slope * shift.Slope);
        scaling.Nu.ErrorKnown = true;
    }
    // Fitted against ln L and not as a power, since the specific heat of the two-dimensional Ising
    // model diverges logarithmically.
    scaling.HeatCapacity = FitLogarithm(scaling.HeatCapacitySizes, heat, heatErrors);
    return scaling;
}

}  // namespace ising
