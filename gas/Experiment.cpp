// The observables of a gas run, measured between stretches of the Monte Carlo
// loop so that the loop itself stays the plain one.
#include "gas/Experiment.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

namespace gas {
namespace {

constexpr std::size_t kStrips = 10;

std::string Number(double value) {
    if (std::isnan(value)) return "";
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

}  // namespace

std::string_view GeneratorName(Generator generator) {
    return generator == Generator::Independent ? "independent" : "program";
}

std::optional<Generator> GeneratorNamed(std::string_view name) {
    if (name == "program") return Generator::Program;
    if (name == "independent") return Generator::Independent;
    return std::nullopt;
}

std::optional<std::uint64_t> ParseSeed(std::string_view text) {
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

bool IsPlainRun(const ExperimentOptions& options) {
    return options.Kind == Generator::Program && !options.Model.HardCore &&
           !options.Model.MinimumImage && !options.Observe;
}

std::vector<double> IdealPairDistanceShares(const GasState& state, std::int32_t bin,
                                            bool minimumImage) {
    const std::int32_t boxLength = state.BoxLength;
    const std::int32_t bins = std::max<std::int32_t>(1, boxLength / 2 / bin);
    // The share of each coordinate difference for two independent uniform
    // coordinates among 1..L.
    std::vector<double> axis(static_cast<std::size_t>(boxLength) + 1, 0.0);
    const double side = boxLength;
    if (minimumImage) {
        // The difference modulo L is uniform; the nearer image is taken.
        for (std::int32_t r = 0; r < boxLength; ++r)
            axis[static_cast<std::size_t>(std::min(r, boxLength - r))] += 1.0 / side;
    } else {
        axis[0] = 1.0 / side;
        for (std::int32_t d = 1; d < boxLength; ++d)
            axis[static_cast<std::size_t>(d)] = 2.0 * (side - d) / (side * side);
    }
    std::vector<double> shares(static_cast<std::size_t>(bins), 0.0);
    for (std::int32_t dx = 0; dx < boxLength; ++dx) {
        const double px = axis[static_cast<std::size_t>(dx)];
        if (px == 0.0) continue;
        for (std::int32_t dy = 0; dy < boxLength; ++dy) {
            const double py = axis[static_cast<std::size_t>(dy)];
            if (py == 0.0) continue;
            const std::int32_t b = state.DistanceTable(dx, dy) / bin;
            if (b < bins) shares[static_cast<std::size_t>(b)] += px * py;
        }
    }
    return shares;
}

GasExperiment::GasExperiment(GasState& state, const RunParameters& parameters,
                             const ExperimentOptions& options, ExperimentObserver* observer)
    : state_(state),
      parameters_(parameters),
      options_(options),
      observer_(observer),
      programStart_(static_cast<std::uint64_t>(state.RandState)) {
    if (options_.Kind == Generator::Independent) independent_.emplace(options_.Seed);
    const std::int32_t steps = state_.ConfigCount;
    // A part chosen at the end is recorded from the first step on.
    averageFrom_ = options_.AverageFromData   ? 1
                   : options_.AverageFrom > 0 ? std::min(options_.AverageFrom, steps)
                                              : steps / 2 + 1;
    averageFrom_ = std::max(1, std::min(averageFrom_, steps));
    if (!options_.Observe) return;

    bool completed = true;
    tally_.Sum = FullEnergy([] { return true; }, completed);
    energies_.assign(static_cast<std::size_t>(steps - averageFrom_ + 1), 0.0);
    if (options_.TraceInterval > 0) {
        trace_.push_back({0, tally_.Energy(), std::numeric_limits<double>::quiet_NaN()});
        if (observer_) observer_->TracePointMade(trace_.back());
    }
    sampleInterval_ = std::max<std::int32_t>(1, state_.ParticleCount);
    const std::size_t planned =
        static_cast<std::size_t>(std::max(0, steps - averageFrom_) / sampleInterval_ + 1);
    sampleSteps_.reserve(planned);
    stripCounts_.reserve(planned * kStrips);
    if (options_.PairCorrelation) {
        idealShare_ = IdealPairDistanceShares(state_, options_.PairCorrelationBin,
                                              options_.Model.MinimumImage);
        pairCounts_.reserve(planned * idealShare_.size());
    }
}

std::int32_t GasExperiment::NextStop() const {
    std::int32_t stop = state_.ConfigCount;
    if (!options_.Observe) return stop;
    if (options_.TraceInterval > 0)
        stop = std::min(stop, (done_ / options_.TraceInterval + 1) * options_.TraceInterval);
    // The series of energies starts after step averageFrom_ - 1.
    if (done_ < averageFrom_ - 1) stop = std::min(stop, averageFrom_ - 1);
    // Configurations are sampled once a sweep (N steps) over the averaged part.
    const std::int32_t sample =
        done_ < averageFrom_
            ? averageFrom_
            : averageFrom_ + ((done_ - averageFrom_) / sampleInterval_ + 1) * sampleInterval_;
    return std::min(stop, sample);
}

std::int32_t GasExperiment::Advance(std::int32_t steps) {
    const std::int32_t target = static_cast<std::int32_t>(
        std::min<std::int64_t>(state_.ConfigCount, std::int64_t{done_} + std::max(0, steps)));
    montecarlo::Xoshiro256StarStar* independent = independent_ ? &*independent_ : nullptr;
    std::int32_t rejectedNow = 0;
    while (done_ < target) {
        const std::int32_t stop = std::min(target, NextStop());
        const std::int32_t count = stop - done_;
        if (!options_.Observe) {
            rejectedNow +=
                RunStepsWith(state_, parameters_, count, options_.Model, independent, nullptr);
            done_ = stop;
            continue;
        }
        tally_.EnergyAfterStep =
            done_ >= averageFrom_ - 1 ? energies_.data() + (done_ - (averageFrom_ - 1)) : nullptr;
        const std::int32_t acceptedBefore = tally_.Accepted;
        rejectedNow +=
            RunStepsWith(state_, parameters_, count, options_.Model, independent, &tally_);
        tally_.EnergyAfterStep = nullptr;
        blockAccepted_ += tally_.Accepted - acceptedBefore;
        done_ = stop;
        if (options_.TraceInterval > 0 &&
            (done_ % options_.TraceInterval == 0 || done_ == state_.ConfigCount)) {
            const std::int32_t blockSteps = done_ - trace_.back().Step;
            trace_.push_back(
                {done_, tally_.Energy(), static_cast<double>(blockAccepted_) / blockSteps});
            blockAccepted_ = 0;
            if (observer_) observer_->TracePointMade(trace_.back());
        }
        if (done_ >= averageFrom_ && (done_ - averageFrom_) % sampleInterval_ == 0) {
            sampleSteps_.push_back(done_);
            SampleStrips();
            if (options_.PairCorrelation) SampleDistances();
        }
    }
    rejected_ += rejectedNow;
    return rejectedNow;
}

void GasExperiment::SampleDistances() {
    const std::size_t bins = idealShare_.size();
    pairCounts_.resize(pairCounts_.size() + bins, 0.0f);
    float* const counts = pairCounts_.data() + pairCounts_.size() - bins;
    const std::int32_t n = state_.ParticleCount;
    const std::int32_t boxLength = state_.BoxLength;
    const std::int32_t bin = options_.PairCorrelationBin;
    const bool minimumImage = options_.Model.MinimumImage;
    for (std::int32_t k = 1; k < n; ++k) {
        const std::int32_t xk = state_.PosX[static_cast<std::size_t>(k)];
        const std::int32_t yk = state_.PosY[static_cast<std::size_t>(k)];
        for (std::int32_t l = k + 1; l <= n; ++l) {
            std::int32_t dx = std::abs(xk - state_.PosX[static_cast<std::size_t>(l)]);
            std::int32_t dy = std::abs(yk - state_.PosY[static_cast<std::size_t>(l)]);
            if (minimumImage) {
                dx = std::min(dx, boxLength - dx);
                dy = std::min(dy, boxLength - dy);
            }
            const std::size_t b = static_cast<std::size_t>(state_.DistanceTable(dx, dy) / bin);
            if (b < bins) counts[b] += 1.0f;
        }
    }
}

void GasExperiment::SampleStrips() {
    const std::int64_t boxLength = std::max(1, state_.BoxLength);
    stripCounts_.resize(stripCounts_.size() + kStrips, 0.0f);
    float* const strips = stripCounts_.data() + stripCounts_.size() - kStrips;
    for (std::int32_t p = 1; p <= state_.ParticleCount; ++p) {
        const std::int64_t x = state_.PosX[static_cast<std::size_t>(p)];
        strips[static_cast<std::size_t>(std::min<std::int64_t>(
            kStrips - 1, x * static_cast<std::int64_t>(kStrips) / boxLength))] += 1;
    }
}

Snapshot GasExperiment::TakeSnapshot() const {
    Snapshot snapshot;
    snapshot.Step = done_;
    snapshot.BoxLength = state_.BoxLength;
    snapshot.X.assign(state_.PosX.begin() + 1, state_.PosX.end());
    snapshot.Y.assign(state_.PosY.begin() + 1, state_.PosY.end());
    return snapshot;
}

double GasExperiment::FullEnergy(const PhaseYield& yield, bool& completed) const {
    return options_.Model.MinimumImage ? TotalPairEnergyMinimumImage(state_, yield, completed)
                                       : TotalPairEnergy(state_, yield, completed);
}

ExperimentResult GasExperiment::Finish(double totalEnergy) const {
    ExperimentResult result;
    result.Kind = options_.Kind;
    result.Seed = options_.Kind == Generator::Independent ? options_.Seed : programStart_;
    result.Model = options_.Model;
    result.Particles = state_.ParticleCount;
    result.Steps = done_;
    result.Rejected = rejected_;
    result.FractionRejected = done_ > 0 ? static_cast<double>(rejected_) / done_ : 0.0;
    result.Epsilon = parameters_.Epsilon;
    result.TotalEnergy = totalEnergy;
    result.TracedEnergy = options_.Observe ? tally_.Energy() : totalEnergy;
    const double scale = std::max(std::abs(totalEnergy), std::numeric_limits<double>::min());
    result.TraceRelativeDifference = std::abs(result.TracedEnergy - totalEnergy) / scale;
    result.EnergyPerParticle = totalEnergy / result.Particles;
    result.EnergyPerParticleEpsilon = parameters_.Epsilon > 0
                                          ? result.EnergyPerParticle / parameters_.Epsilon
                                          : std::numeric_limits<double>::quiet_NaN();
    result.AverageFrom = averageFrom_;
    result.AverageFromData = options_.AverageFromData;
    if (options_.Observe && done_ >= averageFrom_) {
        const std::size_t length =
            std::min(static_cast<std::size_t>(done_ - averageFrom_ + 1), energies_.size());
        std::span<const double> series(energies_.data(), length);
        if (options_.AverageFromData) {
            const montecarlo::Equilibration choice = montecarlo::ChooseEquilibration(series);
            result.AverageFrom = averageFrom_ + static_cast<std::int32_t>(choice.Start);
            series = series.subspan(choice.Start);
        }
        result.MeanEnergy = montecarlo::MeanWithError(series);
        result.Drifts = montecarlo::Drifts(series);
    }
    result.CoincidentPairs = CoincidentPairs(state_, options_.Model.MinimumImage);
    // The configurations sampled within the part averaged.
    const std::size_t first = static_cast<std::size_t>(
        std::lower_bound(sampleSteps_.begin(), sampleSteps_.end(), result.AverageFrom) -
        sampleSteps_.begin());
    const std::size_t samples = sampleSteps_.size() - first;
    if (samples > 0) {
        std::vector<double> strips(kStrips, 0.0);
        for (std::size_t i = first; i < sampleSteps_.size(); ++i)
            for (std::size_t k = 0; k < kStrips; ++k) strips[k] += stripCounts_[i * kStrips + k];
        const auto [least, most] = std::minmax_element(strips.begin(), strips.end());
        result.StripContrast =
            *least > 0 ? *most / *least : std::numeric_limits<double>::infinity();
    }
    result.Trace = trace_;

    if (options_.PairCorrelation && samples > 0) {
        PairCorrelationResult& g = result.PairCorrelation;
        const double pairs = 0.5 * state_.ParticleCount * (state_.ParticleCount - 1.0);
        const std::size_t bins = idealShare_.size();
        g.BinWidthAngstrom = options_.PairCorrelationBin * 0.1;
        g.Samples = static_cast<std::int64_t>(samples);
        g.SampleInterval = sampleInterval_;
        std::vector<double> series(samples);
        for (std::size_t b = 0; b < bins; ++b) {
            if (idealShare_[b] <= 0.0) continue;
            const double scale = 1.0 / (pairs * idealShare_[b]);
            for (std::size_t i = 0; i < samples; ++i)
                series[i] = pairCounts_[(first + i) * bins + b] * scale;
            const montecarlo::MeanAndError value = montecarlo::MeanWithError(series);
            g.RadiusAngstrom.push_back((static_cast<double>(b) + 0.5) * g.BinWidthAngstrom);
            g.G.push_back(value.Mean);
            g.Error.push_back(value.StandardError);
            g.ErrorKnown.push_back(value.ErrorKnown);
        }
    }
    return result;
}

montecarlo::SampleSpacing StepSpacing(const ExperimentResult& result) {
    return {"steps", 1.0, std::max(0, result.AverageFrom - 1)};
}

std::string ExperimentResultText(const std::string& resultText, const ExperimentOptions& options) {
    std::string note;
    if (options.Kind == Generator::Independent)
        note = "independent generator, seed " + std::to_string(options.Seed);
    if (options.Model.HardCore) note += std::string(note.empty() ? "" : ", ") + "hard core";
    if (options.Model.MinimumImage) note += std::string(note.empty() ? "" : ", ") + "minimum image";
    return note.empty() ? resultText : resultText + "  [" + note + "]";
}

std::string CsvHeader() {
    return "species,temperature_K,box_A,configurations,run,generator,seed,hard_core,"
           "minimum_image,particles,rejected,fraction_rejected,energy_K,energy_per_particle_K,"
           "energy_per_particle_epsilon,traced_energy_K,trace_relative_difference,average_from,"
           "average_from_data,mean_energy_K,mean_energy_error_K,"
           "mean_energy_per_particle_epsilon,mean_energy_per_particle_epsilon_error,"
           "tau_int_steps,effective_samples,error_known,drifts,coincident_pairs,strip_contrast";
}

std::string CsvRow(const ExperimentRecord& record) {
    const ExperimentResult& r = record.Result;
    const montecarlo::MeanAndError& mean = r.MeanEnergy;
    const double perEpsilon = r.Particles > 0 && r.Epsilon > 0
                                  ? 1.0 / (r.Particles * r.Epsilon)
                                  : std::numeric_limits<double>::quiet_NaN();
    const montecarlo::MeanAndError scaled = montecarlo::Scaled(mean, perEpsilon);
    // An error the series cannot support is left empty.
    auto error = [&](double value) { return mean.ErrorKnown ? Number(value) : std::string(); };
    std::string row =
        record.Species + "," + Number(record.Temperature) + "," +
        std::to_string(record.BoxAngstroms) + "," + std::to_string(record.Configurations) + "," +
        std::to_string(record.Run) + "," + std::string(GeneratorName(r.Kind)) + "," +
        std::to_string(r.Seed) + "," + (r.Model.HardCore ? "1" : "0") + "," +
        (r.Model.MinimumImage ? "1" : "0") + "," + std::to_string(r.Particles) + "," +
        std::to_string(r.Rejected) + "," + Number(r.FractionRejected) + "," +
        Number(r.TotalEnergy) + "," + Number(r.EnergyPerParticle) + "," +
        Number(r.EnergyPerParticleEpsilon) + "," + Number(r.TracedEnergy) + "," +
        Number(r.TraceRelativeDifference) + "," + std::to_string(r.AverageFrom) + "," +
        (r.AverageFromData ? "1" : "0") + "," + Number(mean.Mean) + "," +
        error(mean.StandardError) + "," + Number(scaled.Mean) + "," + error(scaled.StandardError) +
        "," + Number(mean.TauInt) + "," + Number(mean.EffectiveSamples) + "," +
        (mean.ErrorKnown ? "1" : "0") + "," + (r.Drifts ? "1" : "0") + "," +
        std::to_string(r.CoincidentPairs) + "," + Number(r.StripContrast);
    return row;
}

std::int32_t ProgramStateAfter(std::int32_t state, std::uint64_t draws) {
    constexpr std::uint64_t kModulus = std::uint64_t{1} << 24;
    std::uint64_t factor = 1;
    std::uint64_t base = 25;
    for (std::uint64_t e = draws; e > 0; e >>= 1) {
        if (e & 1) factor = factor * base % kModulus;
        base = base * base % kModulus;
    }
    return static_cast<std::int32_t>(static_cast<std::uint64_t>(state) * factor % kModulus);
}

}  // namespace gas
