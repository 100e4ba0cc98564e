// The Gamma method (U. Wolff, Comput. Phys. Commun. 156 (2004) 143) for the
// error of a mean, the block jackknife for fluctuations, the equilibration
// choice, and the one text every face of the program shows beside a value.
#include "montecarlo/Statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <numbers>

#include "montecarlo/Fft.h"

namespace montecarlo {
namespace {

// A series is worth an error bar from this many tau_int on: below it the
// estimate of tau_int itself is too rough for the bar to mean one sigma.
constexpr double kSamplesPerTau = 50.0;
// And never from fewer samples than this: the window needs room to settle.
constexpr double kFewestSamples = 100.0;
// The verdict's tau_int is the estimate plus this many of its own errors.
constexpr double kVerdictSigmas = 1.0;
// Wolff's S: the window grows until exp(-W / (S tau)) falls below the
// statistical error of the sum; 1.5 suits slow modes near exponential.
constexpr double kWindowFactor = 1.5;
// Jackknife blocks are at least this many tau_int long, and at most this many.
constexpr double kBlockTaus = 5.0;
constexpr std::size_t kMostBlocks = 64;
constexpr std::size_t kFewestBlocks = 10;
// Candidate starts for the equilibration, and the resolution it looks at.
constexpr std::size_t kStartCandidates = 30;
constexpr std::size_t kEquilibrationBins = 4096;
constexpr double kDriftSigmas = 3.0;
constexpr double kBurnInTaus = 10.0;
// A value this many standard deviations of the settled part away from its
// mean belongs to the transient before it.
constexpr double kTransientSigmas = 3.0;

double MeanOf(std::span<const double> series) {
    double sum = 0.0;
    for (double v : series) sum += v;
    return series.empty() ? 0.0 : sum / static_cast<double>(series.size());
}

// The autocorrelation of a series about a given mean, with its window.
struct Autocorrelation {
    double Variance = 0.0;   // Gamma(0), corrected for the subtracted mean
    double Spectrum = 0.0;   // C_F(W) = Gamma(0) + 2 sum Gamma(1..W), corrected
    std::size_t Window = 0;  // W
    bool Settled = false;    // a window was found before W reached n/2
    double TauInt() const { return Variance > 0.0 ? Spectrum / (2.0 * Variance) : 0.5; }
};

std::vector<double> SumsAbout(std::span<const double> series, double mean) {
    std::vector<double> deviations(series.size());
    for (std::size_t i = 0; i < series.size(); ++i) deviations[i] = series[i] - mean;
    return AutocovarianceSums(deviations);
}

// The autocorrelation from a series' autocovariance sums (n samples).
// leastWindow: sum at least this far, past the automatic window (a slower
// mode of the run, seen in another series, is in this one's tail).
Autocorrelation FromSums(const std::vector<double>& sums, std::size_t n,
                         std::size_t leastWindow = 0) {
    Autocorrelation result;
    if (n < 2) return result;
    const double nn = static_cast<double>(n);
    auto gamma = [&](std::size_t t) { return sums[t] / static_cast<double>(n - t); };
    const double gamma0 = gamma(0);
    if (!(gamma0 > 0.0)) {
        result.Settled = true;
        return result;
    }
    // Wolff's automatic window: the first W where the truncation error
    // exp(-W/tau) no longer exceeds the statistical one, tau / sqrt(W n).
    const std::size_t most = n / 2;
    double sum = gamma0;
    std::size_t window = 0;
    for (std::size_t w = 1; w <= most; ++w) {
        sum += 2.0 * gamma(w);
        const double tauInt = sum / (2.0 * gamma0);
        double g = -1.0;
        if (tauInt > 0.5) {
            const double tau =
                kWindowFactor / std::log((2.0 * tauInt + 1.0) / (2.0 * tauInt - 1.0));
            g = std::exp(-static_cast<double>(w) / tau) -
                tau / std::sqrt(static_cast<double>(w) * nn);
        }
        window = w;
        if (g < 0.0) {
            result.Settled = true;
            break;
        }
    }
    for (std::size_t w = window + 1; w <= std::min(leastWindow, most); ++w) {
        sum += 2.0 * gamma(w);
        window = w;
    }
    result.Window = window;
    // The mean was taken from the same data, which lowers every Gamma(t) by
    // about C_F / n: put it back (Wolff's bias correction).
    result.Spectrum = sum * (1.0 + (2.0 * static_cast<double>(window) + 1.0) / nn);
    result.Variance = gamma0 + sum / nn;
    if (!(result.Spectrum > 0.0)) result.Settled = false;
    return result;
}

Autocorrelation Analyse(std::span<const double> series, double mean, std::size_t leastWindow = 0) {
    if (series.size() < 2) return {};
    return FromSums(SumsAbout(series, mean), series.size(), leastWindow);
}

// tau_int plus kVerdictSigmas of its own statistical error (Madras and
// Sokal: var(tau) = (4W + 2) tau^2 / n). The verdict asks for 50 of these: a
// short series that happens to underestimate its tau_int would otherwise
// pass for a long one, and its bar would be too short just where the data
// are thinnest.
double UpperTau(double tau, std::size_t window, double samples) {
    return tau *
           (1.0 + kVerdictSigmas * std::sqrt((4.0 * static_cast<double>(window) + 2.0) / samples));
}

// The mode a verdict is judged against: a series' own, or the run's slowest.
struct Governing {
    double Tau = 0.5;
    std::size_t Window = 1;
    bool Settled = true;
};

Governing Govern(const Autocorrelation& own, const SlowMode& slowest, std::size_t samples) {
    const double tau = std::max(own.TauInt(), 0.5);
    Governing g{tau, std::max<std::size_t>(own.Window, 1), own.Settled && slowest.Settled};
    if (slowest.UpperTauInt > UpperTau(tau, g.Window, static_cast<double>(samples))) {
        g.Tau = slowest.TauInt;
        g.Window = std::max<std::size_t>(slowest.Window, 1);
    }
    return g;
}

bool LongEnough(const Governing& g, std::size_t samples) {
    const double n = static_cast<double>(samples);
    return g.Settled && n >= kFewestSamples && n >= kSamplesPerTau * UpperTau(g.Tau, g.Window, n);
}

// Samples that would give a known error: enough for 50 upper tau_int at
// that length; when the window did not settle (tau_int then only a lower
// bound), at least twice what there is.
std::size_t Needed(const Governing& g, std::size_t samples) {
    const double tau = std::max(g.Tau, 0.5);
    const double first = kSamplesPerTau * tau;
    const double wanted = std::ceil(kSamplesPerTau * UpperTau(tau, g.Window, first));
    const double fallback = g.Settled ? 0.0 : 2.0 * static_cast<double>(samples);
    return static_cast<std::size_t>(std::max({wanted, fallback, kFewestSamples}));
}

// The verdict on a series of n samples with this autocorrelation.
void Judge(MeanAndError& value, const Autocorrelation& a, const SlowMode& slowest, std::size_t n,
           double errorSquared) {
    const Governing g = Govern(a, slowest, n);
    value.Samples = n;
    value.TauInt = std::max(a.TauInt(), 0.5);
    value.EffectiveSamples = static_cast<double>(n) / (2.0 * value.TauInt);
    value.TauIntError = value.TauInt * std::sqrt((4.0 * static_cast<double>(a.Window) + 2.0) /
                                                 static_cast<double>(std::max<std::size_t>(n, 1)));
    value.ErrorKnown = LongEnough(g, n);
    value.StandardError = value.ErrorKnown ? std::sqrt(std::max(errorSquared, 0.0)) : 0.0;
    value.SamplesNeeded = value.ErrorKnown ? 0 : Needed(g, n);
}

// Two or more samples, all the same.
bool Constant(std::span<const double> series) {
    return series.size() >= 2 &&
           std::all_of(series.begin(), series.end(), [&](double v) { return v == series.front(); });
}

// A series that never changed: its mean has no statistical error, which is
// worth saying once there are enough samples to say it of.
MeanAndError ConstantSeries(double value, std::size_t n) {
    MeanAndError result;
    result.Mean = value;
    result.TauInt = 0.5;
    result.Samples = n;
    result.EffectiveSamples = static_cast<double>(n);
    result.ErrorKnown = static_cast<double>(n) >= kFewestSamples;
    if (!result.ErrorKnown) result.SamplesNeeded = static_cast<std::size_t>(kFewestSamples);
    return result;
}

// Effective samples of the part of a binned series from bin `from` on (the
// raw variance over the squared error of the mean), with their relative
// uncertainty, that of tau_int: sqrt((4W + 2) / n).
struct Effective {
    double Samples = 0.0;
    double Uncertainty = 0.0;
};

Effective EffectiveFrom(std::span<const double> bins, std::size_t from, double rawVariance,
                        std::size_t rawSamples) {
    const std::span<const double> tail = bins.subspan(from);
    const Autocorrelation a = Analyse(tail, MeanOf(tail));
    if (a.Variance <= 0.0 || rawVariance <= 0.0) return {static_cast<double>(rawSamples), 0.0};
    const double errorSquared = a.Spectrum / static_cast<double>(tail.size());
    return {rawVariance / errorSquared, std::sqrt((4.0 * static_cast<double>(a.Window) + 2.0) /
                                                  static_cast<double>(tail.size()))};
}

// The first sample within kTransientSigmas standard deviations of the mean
// of the series' second half: before it, the series was still arriving.
std::size_t FirstWithinLaterPart(std::span<const double> series) {
    if (series.size() < 4) return 0;
    const std::span<const double> later = series.last(series.size() / 2);
    const double mean = MeanOf(later);
    double squares = 0.0;
    for (double v : later) squares += (v - mean) * (v - mean);
    const double reach = kTransientSigmas * std::sqrt(squares / static_cast<double>(later.size()));
    for (std::size_t i = 0; i < series.size(); ++i)
        if (std::abs(series[i] - mean) <= reach) return i;
    return 0;
}

std::string Fixed(double value, int decimals) {
    char text[64];
    if (decimals >= 0) {
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
    } else {
        const double unit = std::pow(10.0, -decimals);
        std::snprintf(text, sizeof text, "%.0f", std::round(value / unit) * unit);
    }
    std::string result = text;
    if (result == "-0" ||
        (result.rfind("-0.", 0) == 0 && result.find_first_not_of("0.", 1) == std::string::npos))
        result.erase(0, 1);
    return result;
}

std::string Significant(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    std::string result = text;
    if (result == "-0") result = "0";
    return result;
}

// Decimals for an error: two significant figures when it starts with 1 or
// 2, one otherwise; the value is given to the same place.
int ErrorDecimals(double error) {
    const int exponent = static_cast<int>(std::floor(std::log10(error)));
    const double leading = error / std::pow(10.0, exponent);
    return -exponent + (leading < 3.0 ? 1 : 0);
}

std::int64_t RoundUpTwoFigures(double value) {
    if (value <= 100.0) return static_cast<std::int64_t>(std::ceil(value));
    const double unit = std::pow(10.0, std::floor(std::log10(value)) - 1.0);
    return static_cast<std::int64_t>(std::ceil(value / unit - 1e-9) * unit);
}

std::string UnitText(std::string_view unit) {
    return unit.empty() ? std::string() : " " + std::string(unit);
}

}  // namespace

PreparedSeries::PreparedSeries(std::span<const double> series)
    : series_(series),
      mean_(MeanOf(series)),
      constant_(series.size() < 2 || montecarlo::Constant(series)) {
    if (constant_) return;
    sums_ = SumsAbout(series, mean_);
    // No window reaches past half the series.
    sums_.resize(series.size() / 2 + 1);
    sums_.shrink_to_fit();
}

namespace {

SlowMode ModeFrom(const Autocorrelation& a, std::size_t samples) {
    SlowMode mode;
    mode.TauInt = std::max(a.TauInt(), 0.5);
    mode.UpperTauInt = UpperTau(mode.TauInt, a.Window, static_cast<double>(samples));
    mode.Window = a.Window;
    mode.Settled = a.Settled;
    return mode;
}

}  // namespace

SlowMode ModeOf(const PreparedSeries& series) {
    if (series.Constant()) return {};
    return ModeFrom(FromSums(series.Sums(), series.Series().size()), series.Series().size());
}

SlowMode Slower(const SlowMode& a, const SlowMode& b) {
    SlowMode slower = a.UpperTauInt >= b.UpperTauInt ? a : b;
    slower.Settled = a.Settled && b.Settled;
    return slower;
}

SlowMode SlowestMode(std::span<const std::span<const double>> series) {
    SlowMode slowest;
    for (const std::span<const double>& one : series)
        slowest = Slower(slowest, ModeOf(PreparedSeries(one)));
    return slowest;
}

MeanAndError MeanWithError(std::span<const double> series, const SlowMode& slowest) {
    return MeanWithError(PreparedSeries(series), slowest);
}

MeanAndError MeanWithError(const PreparedSeries& prepared, const SlowMode& slowest) {
    MeanAndError result;
    const std::span<const double> series = prepared.Series();
    const std::size_t n = series.size();
    result.Samples = n;
    if (n == 0) {
        result.SamplesNeeded = static_cast<std::size_t>(kFewestSamples);
        return result;
    }
    if (prepared.Constant()) return ConstantSeries(series.front(), n);
    result.Mean = prepared.Mean();
    const Autocorrelation a = FromSums(prepared.Sums(), n, slowest.Window);
    Judge(result, a, slowest, n, a.Spectrum / static_cast<double>(n));
    return result;
}

MeanAndError FluctuationWithError(std::span<const double> series, const SlowMode& slowest) {
    return FluctuationWithError(PreparedSeries(series), slowest);
}

namespace {

// Blocks of a jackknife: equal ones from the end, at least kBlockTaus blockTau
// long and at most kMostBlocks of them; the few samples left over are the earliest.
struct Blocks {
    std::size_t Count = 0;
    std::size_t Length = 0;
    std::size_t Skipped = 0;
    double Tau = 0.5;  // the tau_int they are made long enough for
};

std::size_t ShortestBlock(double blockTau) {
    return static_cast<std::size_t>(std::ceil(kBlockTaus * blockTau));
}

Blocks PlanBlocks(std::size_t n, double blockTau) {
    Blocks plan;
    plan.Tau = blockTau;
    plan.Count = std::min(kMostBlocks, n / ShortestBlock(blockTau));
    if (plan.Count > 0) {
        plan.Length = n / plan.Count;
        plan.Skipped = n - plan.Count * plan.Length;
    }
    return plan;
}

// The jackknife's bias-corrected value from the estimate over all blocks and
// those with one block left out, and its error where the result's verdict
// allows one.
void FinishJackknife(MeanAndError& result, double all, std::span<const double> leftOut,
                     const Blocks& plan) {
    const double k = static_cast<double>(plan.Count);
    double leftOutMean = 0.0;
    for (double v : leftOut) leftOutMean += v;
    leftOutMean /= k;
    double spread = 0.0;
    for (double v : leftOut) spread += (v - leftOutMean) * (v - leftOutMean);
    // The jackknife removes the 1/n bias, which correlated samples make
    // 2 tau_int times larger than independent ones would.
    result.Mean = k * all - (k - 1.0) * leftOutMean;
    // Neighbouring blocks share the correlation across their common edge, so
    // their scatter falls short of the error by about tau/B of the variance
    // (a block of B samples is worth B - tau of them, not B): put it back.
    const double blockLength = static_cast<double>(plan.Length);
    const double edgeShare = blockLength / std::max(blockLength - plan.Tau, 0.5 * blockLength);
    if (result.ErrorKnown) result.StandardError = std::sqrt((k - 1.0) / k * spread * edgeShare);
}

}  // namespace

MeanAndError FluctuationWithError(const PreparedSeries& prepared, const SlowMode& slowest) {
    const std::span<const double> series = prepared.Series();
    const std::size_t n = series.size();
    if (n == 0) {
        MeanAndError result;
        result.SamplesNeeded = static_cast<std::size_t>(kFewestSamples);
        return result;
    }
    if (prepared.Constant()) return ConstantSeries(0.0, n);
    const double mean = prepared.Mean();
    std::vector<double> squares(n);
    for (std::size_t i = 0; i < n; ++i) squares[i] = (series[i] - mean) * (series[i] - mean);
    // The error of a variance follows the squared deviations' correlation,
    // its bias the series' own: the slower of the two sets the blocks.
    const Autocorrelation ofSeries = FromSums(prepared.Sums(), n, slowest.Window);
    const Autocorrelation ofSquares = Analyse(squares, MeanOf(squares), slowest.Window);
    const Autocorrelation& slower = ofSquares.TauInt() > ofSeries.TauInt() ? ofSquares : ofSeries;
    const double tau = std::max(slower.TauInt(), 0.5);
    // A slower mode seen in another observable of the run is in this one's
    // tail too, where its own window may not reach: the blocks outlast it.
    const Blocks plan = PlanBlocks(n, std::max(tau, slowest.TauInt));
    MeanAndError result;
    result.Samples = n;
    result.TauInt = tau;
    result.EffectiveSamples = static_cast<double>(n) / (2.0 * tau);
    SlowMode own = slowest;
    own.Settled = slowest.Settled && ofSeries.Settled;
    const Governing g = Govern(slower, own, n);
    result.ErrorKnown = LongEnough(g, n) && plan.Count >= kFewestBlocks;
    if (!result.ErrorKnown)
        result.SamplesNeeded = std::max(Needed(g, n), kFewestBlocks * ShortestBlock(plan.Tau));
    if (plan.Count < 2) {
        // Too few blocks to correct anything: the plain fluctuation.
        double sum = 0.0;
        for (double q : squares) sum += q;
        result.Mean = sum / static_cast<double>(n);
        return result;
    }
    const std::size_t blocks = plan.Count, length = plan.Length;
    std::vector<double> blockSum(blocks, 0.0), blockSquares(blocks, 0.0);
    double total = 0.0, totalSquares = 0.0;
    for (std::size_t b = 0; b < blocks; ++b) {
        for (std::size_t i = 0; i < length; ++i) {
            const std::size_t at = plan.Skipped + b * length + i;
            blockSum[b] += series[at] - mean;
            blockSquares[b] += squares[at];
        }
        total += blockSum[b];
        totalSquares += blockSquares[b];
    }
    const double used = static_cast<double>(blocks * length);
    auto fluctuation = [](double sum, double squares, double count) {
        const double m = sum / count;
        return squares / count - m * m;
    };
    std::vector<double> leftOut(blocks);
    for (std::size_t b = 0; b < blocks; ++b)
        leftOut[b] = fluctuation(total - blockSum[b], totalSquares - blockSquares[b],
                                 used - static_cast<double>(length));
    FinishJackknife(result, fluctuation(total, totalSquares, used), leftOut, plan);
    return result;
}

MeanAndError FunctionOfMeansWithError(
    std::span<const PreparedSeries* const> series,
    const std::function<double(std::span<const double>)>& function, const SlowMode& slowest) {
    MeanAndError result;
    const std::size_t n = series.empty() ? 0 : series.front()->Series().size();
    const std::size_t count = series.size();
    std::vector<double> means(count);
    for (std::size_t c = 0; c < count; ++c) means[c] = series[c]->Mean();
    if (n == 0) {
        result.SamplesNeeded = static_cast<std::size_t>(kFewestSamples);
        return result;
    }
    if (std::all_of(series.begin(), series.end(),
                    [](const PreparedSeries* s) { return s->Constant(); }))
        return ConstantSeries(function(means), n);
    // The slowest of the series sets the blocks and the verdict.
    Autocorrelation slower;
    bool settled = slowest.Settled;
    for (const PreparedSeries* s : series) {
        if (s->Constant()) continue;
        const Autocorrelation a = FromSums(s->Sums(), n, slowest.Window);
        settled = settled && a.Settled;
        if (a.TauInt() >= slower.TauInt() || slower.Window == 0) slower = a;
    }
    const double tau = std::max(slower.TauInt(), 0.5);
    const Blocks plan = PlanBlocks(n, std::max(tau, slowest.TauInt));
    result.Samples = n;
    result.TauInt = tau;
    result.EffectiveSamples = static_cast<double>(n) / (2.0 * tau);
    SlowMode own = slowest;
    own.Settled = settled;
    const Governing g = Govern(slower, own, n);
    result.ErrorKnown = LongEnough(g, n) && plan.Count >= kFewestBlocks;
    if (!result.ErrorKnown)
        result.SamplesNeeded = std::max(Needed(g, n), kFewestBlocks * ShortestBlock(plan.Tau));
    if (plan.Count < 2) {
        result.Mean = function(means);
        return result;
    }
    // Sums of each series' deviations from its mean, block by block, so that
    // a left-out mean keeps its digits however large the mean is.
    std::vector<double> blockSums(plan.Count * count, 0.0), totals(count, 0.0);
    for (std::size_t c = 0; c < count; ++c) {
        const std::span<const double> values = series[c]->Series();
        for (std::size_t b = 0; b < plan.Count; ++b) {
            double& sum = blockSums[b * count + c];
            for (std::size_t i = 0; i < plan.Length; ++i)
                sum += values[plan.Skipped + b * plan.Length + i] - means[c];
            totals[c] += sum;
        }
    }
    const double used = static_cast<double>(plan.Count * plan.Length);
    const double kept = used - static_cast<double>(plan.Length);
    std::vector<double> blockMeans(count), leftOut(plan.Count);
    for (std::size_t c = 0; c < count; ++c) blockMeans[c] = means[c] + totals[c] / used;
    const double all = function(blockMeans);
    for (std::size_t b = 0; b < plan.Count; ++b) {
        for (std::size_t c = 0; c < count; ++c)
            blockMeans[c] = means[c] + (totals[c] - blockSums[b * count + c]) / kept;
        leftOut[b] = function(blockMeans);
    }
    FinishJackknife(result, all, leftOut, plan);
    return result;
}

MeanAndError Scaled(MeanAndError value, double factor) {
    value.Mean *= factor;
    value.StandardError *= std::abs(factor);
    return value;
}

bool Drifts(std::span<const double> part) {
    if (part.size() < 4) return false;
    // Each half with the tau_int of the second half: a half that still climbs
    // would make its own (or the whole part's) tau_int, and so its error,
    // large enough to hide the very climb.
    const std::size_t halfLength = part.size() / 2;
    const std::span<const double> halves[] = {part.first(halfLength), part.last(halfLength)};
    const double tau = std::max(Analyse(halves[1], MeanOf(halves[1])).TauInt(), 0.5);
    double error2 = 0.0, means[2];
    for (std::size_t h = 0; h < 2; ++h) {
        means[h] = MeanOf(halves[h]);
        double squares = 0.0;
        for (double v : halves[h]) squares += (v - means[h]) * (v - means[h]);
        error2 +=
            squares / static_cast<double>(halfLength) * 2.0 * tau / static_cast<double>(halfLength);
    }
    const double difference = std::abs(means[0] - means[1]);
    return difference > 0.0 && difference > kDriftSigmas * std::sqrt(error2);
}

Equilibration ChooseEquilibration(std::span<const std::span<const double>> series) {
    Equilibration choice;
    if (series.empty()) return choice;
    std::size_t n = series.front().size();
    for (const std::span<const double>& one : series) n = std::min(n, one.size());
    if (n < 4) return choice;
    // Bin means keep the choice cheap on long series; a bin much shorter than
    // tau_int changes neither the mean nor its error.
    const std::size_t binLength = (n + kEquilibrationBins - 1) / kEquilibrationBins;
    const std::size_t bins = n / binLength;
    std::vector<std::vector<double>> binned(series.size(), std::vector<double>(bins));
    for (std::size_t s = 0; s < series.size(); ++s)
        for (std::size_t b = 0; b < bins; ++b)
            binned[s][b] = MeanOf(series[s].subspan(b * binLength, binLength));

    // No start inside a transient: a handful of values far outside the rest
    // (a start with overlapping particles, a quench) look like uncorrelated
    // noise to the window, and would make the earliest start seem the best.
    std::size_t firstSettled = 0;
    for (const std::span<const double>& one : series)
        firstSettled = std::max(firstSettled, FirstWithinLaterPart(one.first(n)));
    const std::size_t firstBin = std::min((firstSettled + binLength - 1) / binLength, bins - 1);
    choice.Settled = firstSettled;

    // Every candidate's effective samples (the least over the series), then
    // the earliest start whose count is within its noise of the best: taking
    // the best alone would throw away, on a stationary series, the stretches
    // whose slow excursions happen to lower the count, and bias the means.
    std::vector<Effective> counts;
    std::vector<std::size_t> starts;
    // The same grid whatever the transient, so that a run without one
    // chooses as it always did: points before the transient's end move to it.
    const std::size_t lastCandidate = std::max(firstBin, bins * 3 / 4);
    auto candidate = [&](std::size_t c) {
        return std::max(firstBin, lastCandidate * c / kStartCandidates);
    };
    for (std::size_t c = 0; c <= kStartCandidates; ++c) {
        const std::size_t fromBin = candidate(c);
        if (c > 0 && fromBin == candidate(c - 1)) continue;
        if (bins - fromBin < 2) break;
        Effective least{std::numeric_limits<double>::infinity(), 0.0};
        for (std::size_t s = 0; s < series.size(); ++s) {
            const std::span<const double> raw =
                series[s].subspan(fromBin * binLength, (bins - fromBin) * binLength);
            const double mean = MeanOf(raw);
            double squares = 0.0;
            for (double v : raw) squares += (v - mean) * (v - mean);
            const double variance = squares / static_cast<double>(raw.size());
            const Effective one = EffectiveFrom(binned[s], fromBin, variance, raw.size());
            if (one.Samples < least.Samples) least = one;
        }
        counts.push_back(least);
        starts.push_back(fromBin * binLength);
    }
    std::size_t best = 0;
    for (std::size_t c = 1; c < counts.size(); ++c)
        if (counts[c].Samples > counts[best].Samples) best = c;
    const double floor =
        counts.empty() ? 0.0 : counts[best].Samples * (1.0 - counts[best].Uncertainty);
    std::size_t chosen = 0;
    while (chosen < best && counts[chosen].Samples * (1.0 + counts[chosen].Uncertainty) < floor)
        ++chosen;
    // A relaxation short beside the run hides in that noise, yet it moves
    // the mean: leave out at least 10 tau_int as well, after which what is
    // left of a relaxation at the pace of the series' own slowest mode is
    // far below its error.
    if (!counts.empty() && counts[chosen].Samples > 0.0) {
        const double tail = static_cast<double>(n - starts[chosen]);
        const double tau = tail / (2.0 * counts[chosen].Samples);
        const double burnIn = static_cast<double>(firstSettled) + std::ceil(kBurnInTaus * tau);
        choice.Start =
            static_cast<std::size_t>(std::min(std::max(static_cast<double>(starts[chosen]), burnIn),
                                              static_cast<double>(starts.back())));
    }
    for (const std::span<const double>& one : series)
        if (Drifts(one.first(n).subspan(choice.Start))) choice.Drifts = true;
    return choice;
}

SlowMode EquilibriumMode(std::span<const std::span<const double>> series,
                         const Equilibration& choice) {
    const std::size_t cut = choice.Start - std::min(choice.Settled, choice.Start);
    std::vector<std::span<const double>> equilibrium;
    for (const std::span<const double>& one : series)
        if (choice.Settled < one.size() && cut * 100 > one.size() - choice.Settled)
            equilibrium.push_back(one.subspan(choice.Settled));
    return SlowestMode(equilibrium);
}

Equilibration ChooseEquilibration(std::span<const double> series) {
    const std::span<const double> one[] = {series};
    return ChooseEquilibration(std::span<const std::span<const double>>(one));
}

std::int64_t RunLengthNeeded(const MeanAndError& value, const SampleSpacing& spacing) {
    const double units = static_cast<double>(spacing.UnitsBefore) +
                         static_cast<double>(value.SamplesNeeded) * spacing.UnitsPerSample;
    return RoundUpTwoFigures(units);
}

std::string NumberWithError(const MeanAndError& value) {
    if (!value.ErrorKnown) return Significant(value.Mean, 4);
    if (value.StandardError == 0.0) return Significant(value.Mean, 6) + " \u00b1 0";
    const int decimals = ErrorDecimals(value.StandardError);
    return Fixed(value.Mean, decimals) + " \u00b1 " + Fixed(value.StandardError, decimals);
}

std::string ValueWithError(const MeanAndError& value, const SampleSpacing& spacing,
                           std::string_view valueUnit) {
    const std::string unit = UnitText(valueUnit);
    const std::string spacingUnit = UnitText(spacing.Unit);
    // Known to be unreliable rather than short: no length would help.
    if (!value.ErrorKnown && value.SamplesNeeded == 0 && value.Samples > 0)
        return NumberWithError(value) + unit + " (no error bar)";
    if (!value.ErrorKnown)
        return NumberWithError(value) + unit + " (too short for an error bar: run at least " +
               std::to_string(RunLengthNeeded(value, spacing)) + spacingUnit + ")";
    if (value.StandardError == 0.0) {
        const double span = static_cast<double>(value.Samples) * spacing.UnitsPerSample;
        return NumberWithError(value) + unit + " (no change over " + Significant(span, 12) +
               spacingUnit + ")";
    }
    const double tau = value.TauInt * spacing.UnitsPerSample;
    return NumberWithError(value) + unit + " (tau_int " +
           (tau < 10 ? Significant(tau, 2) : Significant(std::round(tau), 12)) + spacingUnit +
           ", " + Significant(std::round(value.EffectiveSamples), 12) + " effective samples)";
}

std::int64_t ErrorWorkBytes(std::size_t samples) {
    // Deviations (n), the padded transform (up to 4n), its roots and the
    // power spectrum (up to 2n each): 72 bytes a sample; the squared
    // deviations of a fluctuation (n) and the prepared sums of three series
    // held at once (n/2 each): 92 bytes, counted as 104.
    return 104 * static_cast<std::int64_t>(samples) + 4096;
}

MeanAndDeviation Describe(std::span<const double> values) {
    MeanAndDeviation result;
    if (values.empty()) return result;
    result.Mean = MeanOf(values);
    if (values.size() < 2) return result;
    double squares = 0.0;
    for (double v : values) squares += (v - result.Mean) * (v - result.Mean);
    result.StandardDeviation = std::sqrt(squares / static_cast<double>(values.size() - 1));
    return result;
}

}  // namespace montecarlo
