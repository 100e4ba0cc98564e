// The observables of a gas run, measured between stretches of the Monte Carlo
// loop so that the loop itself stays the plain one.
#include "gas/Experiment.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

#include "gas/Observables.h"
#include "gas/PairLoop.h"
#include "gas/PairSums.h"

namespace gas {
namespace {

// Equal strips along x, counted for each sampled configuration. The counts lie flat in
// stripCounts_, ten to a sample, so strip k of sample i is entry i * 10 + k.
constexpr std::size_t kStrips = 10;

// The start, every interval'th step and the last step.
std::int64_t TracePoints(std::int32_t steps, std::int32_t interval) {
    // An upper bound, used for reserving. 1000 steps at interval 300 give points 0, 300, 600, 900
    // and 1000, which is 3 + 2. When the interval divides the steps the last two coincide and one
    // place stays unused.
    return interval > 0 ? std::int64_t{steps} / interval + 2 : 0;
}

// Bins reach half the box: 2000 grid units with bins of 5 give 200. There is at least one bin, and
// a width below 1 counts as 1, which keeps the division defined.
std::int64_t PairCorrelationBins(std::int32_t boxLength, const ExperimentOptions& options) {
    if (!options.PairCorrelation) return 0;
    return std::max<std::int64_t>(1, boxLength / 2 / std::max(1, options.PairCorrelationBin));
}

}  // namespace

// Estimates what the constructor reserves and Finish works with, before either happens, so a new
// per-step or per-sample buffer must be added here too. The averaged part of 1000 steps is all
// 1000 when chosen from the data, 500 with AverageFrom 501, and 500 by default. Sums are 64-bit,
// since the products can pass 32 bits.
std::int64_t ObservationBytes(std::int32_t steps, std::int32_t boxLength, std::int32_t particles,
                              const ExperimentOptions& options) {
    // A part chosen at the end is recorded from the first step.
    const std::int64_t averaged =
        options.AverageFromData   ? std::int64_t{steps}
        : options.AverageFrom > 0 ? std::int64_t{steps} - std::min(options.AverageFrom, steps) + 1
                                  : std::int64_t{steps} - steps / 2;
    const std::int64_t bins = PairCorrelationBins(boxLength, options);
    // One sample a sweep, rounded up generously: 500 averaged steps of 100 particles count as 6,
    // where the constructor plans 5.
    const std::int64_t samples = averaged / std::max<std::int64_t>(1, particles) + 1;
    // The pressure's samples and its sampler's two axes of lines.
    const std::int64_t pressure =
        WantsPressure(options)
            ? (samples / std::max(1, options.PressureSweeps) + 1) *
                      static_cast<std::int64_t>(sizeof(std::int32_t) + 2 * sizeof(double)) +
                  2 * (std::int64_t{boxLength} + 1) *
                      static_cast<std::int64_t>(sizeof(double) + 2 * sizeof(std::int32_t)) +
                  montecarlo::ErrorWorkBytes(
                      static_cast<std::size_t>(samples / std::max(1, options.PressureSweeps) + 1))
            : 0;
    // Energies and what taking their error holds; the trace; per sampled
    // configuration its step, strip counts and g(r) counts, and the series of
    // one bin while its error is taken; the ideal shares and the distance
    // shares along one axis.
    return pressure + averaged * static_cast<std::int64_t>(sizeof(double)) +
           montecarlo::ErrorWorkBytes(static_cast<std::size_t>(averaged)) +
           TracePoints(steps, options.TraceInterval) *
               static_cast<std::int64_t>(sizeof(TracePoint)) +
           samples *
               static_cast<std::int64_t>(sizeof(std::int32_t) + (kStrips + bins) * sizeof(float) +
                                         sizeof(double) + options.Sampled.size() * sizeof(double)) +
           bins * static_cast<std::int64_t>(sizeof(double)) +
           (options.PairCorrelation
                ? (std::int64_t{boxLength} + 1) * static_cast<std::int64_t>(sizeof(double))
                : 0);
}

// What an ExperimentResult holds once the run's own buffers are gone: its copy of the trace, and a
// radius, a value and an error for each bin.
std::int64_t ResultBytes(std::int32_t steps, std::int32_t boxLength,
                         const ExperimentOptions& options) {
    constexpr std::int64_t kRecord = 4096;  // the numbers and texts of one run
    return kRecord +
           TracePoints(steps, options.TraceInterval) *
               static_cast<std::int64_t>(sizeof(TracePoint)) +
           3 * PairCorrelationBins(boxLength, options) * static_cast<std::int64_t>(sizeof(double));
}

// The trace interval, pair correlation and sampled names need no test here, because the
// constructor and Advance act on them only when Observe is set.
bool IsPlainRun(const ExperimentOptions& options) {
    return options.Kind == Generator::Program && !options.Model.HardCore &&
           !options.Model.MinimumImage && !options.Observe && options.Particles == 0 &&
           !options.Pressure;
}

// Adds up the chance of every (dx, dy) in the bin its tabulated distance falls in, at a cost of
// boxLength squared. Using DistanceTable, with the same rounding as the sampled distances, lets
// the rounding cancel when Finish divides counts by these shares. The shares add up to less than 1
// when some distances lie beyond the last bin. The bin must be positive, as it divides here
// unguarded.
std::vector<double> IdealPairDistanceShares(const GasState& state, std::int32_t bin,
                                            bool minimumImage) {
    const std::int32_t boxLength = state.BoxLength;
    const std::int32_t bins = std::max<std::int32_t>(1, boxLength / 2 / bin);
    // The share of each coordinate difference for two independent uniform
    // coordinates among 1..L.
    std::vector<double> axis(static_cast<std::size_t>(boxLength) + 1, 0.0);
    const double side = boxLength;
    // For a box of 4, differences 0, 1, 2, 3 fold to 0, 1, 2, 1, giving shares 1/4, 1/2 and 1/4.
    // Without images the shares of 0 to 3 are 0.25, 0.375, 0.25 and 0.125. Both sets add up to 1.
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
        // With the minimum image nothing lies beyond half the box, so this test and the one for dy
        // skip about three quarters of the table.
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

// Fixes the averaged part, takes the starting energy and reserves the buffers that Advance fills.
// programStart_ copies the program generator's state before any step moves it, since Finish
// reports it as the seed.
GasExperiment::GasExperiment(GasState& state, const RunParameters& parameters,
                             const ExperimentOptions& options, ExperimentObserver* observer)
    : state_(state),
      parameters_(parameters),
      options_(options),
      observer_(observer),
      programStart_(static_cast<std::uint64_t>(state.RandState)) {
    // Left empty for the program's generator, in which case Advance passes a null pointer to the
    // step loop.
    if (options_.Kind == Generator::Independent) independent_.emplace(options_.Seed);
    const std::int32_t steps = state_.ConfigCount;
    // A part chosen at the end is recorded from the first step on.
    averageFrom_ = options_.AverageFromData   ? 1
                   : options_.AverageFrom > 0 ? std::min(options_.AverageFrom, steps)
                                              : steps / 2 + 1;
    // Keeps the first averaged step within 1 to steps, and at 1 even for a run of no steps, whose
    // energy series then has length 0. By default 1000 steps start at 501.
    averageFrom_ = std::max(1, std::min(averageFrom_, steps));
    // An unobserved run needs none of the buffers below, and Advance does not touch them.
    if (!options_.Observe) return;

    bool completed = true;
    // N times epsilon is the smallest scale Finish measures a mismatch of energies against, so a
    // total near zero does not fail on rounding alone.
    tally_.Floor = state_.ParticleCount * std::abs(parameters_.Epsilon);
    tally_.Start(FullEnergy([] { return true; }, completed));
    // One slot for each step from averageFrom_ to the last: 501 to 1000 gives 500. Advance hands
    // out pointers into this vector, so it must keep this size for the whole run.
    energies_.assign(static_cast<std::size_t>(steps - averageFrom_ + 1), 0.0);
    if (options_.TraceInterval > 0) {
        // All of it at once: grown by doubling, a long trace would hold up to
        // twice its size.
        trace_.reserve(static_cast<std::size_t>(TracePoints(steps, options_.TraceInterval)));
        // The start has no steps behind it, hence NaN for the accepted fraction. Advance measures
        // its first block from this point, so the trace may not be empty when tracing is on.
        trace_.push_back(
            {0, tally_.Energy(), std::numeric_limits<double>::quiet_NaN(), state_.Temperature});
        // The observer is called from inside the constructor, so it must be ready before the
        // experiment is built.
        if (observer_) observer_->TracePointMade(trace_.back());
    }
    // At least 1, as it is divided by even when there are no particles.
    sampleInterval_ = std::max<std::int32_t>(1, state_.ParticleCount);
    // With steps 1000, averageFrom_ 501 and 100 particles, samples fall at 501, 601, 701, 801 and
    // 901: 499 / 100 + 1 = 5.
    const std::size_t planned =
        static_cast<std::size_t>(std::max(0, steps - averageFrom_) / sampleInterval_ + 1);
    sampleSteps_.reserve(planned);
    stripCounts_.reserve(planned * kStrips);
    // Unknown names and observables without a Sample function get no column. Finish walks the same
    // names with the same two tests to find each column again, so both loops must change together.
    for (const std::string& name : options_.Sampled)
        if (const SampledObservable* observable = FindSampled(name);
            observable && observable->Sample)
            sampled_.push_back(observable);
    sampledValues_.reserve(planned * sampled_.size());
    if (options_.PairCorrelation) {
        idealShare_ = IdealPairDistanceShares(state_, options_.PairCorrelationBin,
                                              options_.Model.MinimumImage);
        pairCounts_.reserve(planned * idealShare_.size());
    }
    // Without the minimum image no sampler is made, and Finish gives the reason in place of a
    // pressure.
    if (WantsPressure(options_) && options_.Model.MinimumImage) {
        pressureSampler_.emplace(parameters_.Potential, state_.BoxLength);
        const std::size_t pressurePlanned =
            planned / static_cast<std::size_t>(std::max(1, options_.PressureSweeps)) + 1;
        pressureSteps_.reserve(pressurePlanned);
        lineSums_.reserve(pressurePlanned);
        virials_.reserve(pressurePlanned);
    }
}

// The steps divided by 1000, rounded up: 1000 steps give 1, 1001 give 2 and 2500 give 3. Each
// change of temperature ends a stretch in Advance, so this limits how finely a long ramp cuts up
// the loop.
std::int32_t GasExperiment::RampStride(std::int32_t steps) {
    constexpr std::int32_t kMostLevels = 1000;
    return std::max<std::int32_t>(1, (std::max(steps, 1) + kMostLevels - 1) / kMostLevels);
}

// Ends any ramp first, or FollowRamp would soon overwrite the temperature set here. The finite
// test is needed beside the lower limit because NaN passes a less-than comparison.
bool GasExperiment::SetTemperature(double kelvin) {
    if (!std::isfinite(kelvin) || kelvin < 0.1) return false;
    rampSteps_ = 0;
    ApplyTemperature(kelvin);
    return true;
}

// Everything is tested before a member changes, so a refused ramp leaves the current temperature
// and a ramp under way alone. The ramp counts from the steps already done and may reach past the
// end of the run, where NextStop simply stops at the last step.
bool GasExperiment::StartRamp(double from, double to, std::int32_t steps) {
    for (double kelvin : {from, to})
        if (!std::isfinite(kelvin) || kelvin < 0.1) return false;
    if (steps < 1) return false;
    rampStart_ = done_;
    rampSteps_ = steps;
    rampStride_ = RampStride(steps);
    rampFrom_ = from;
    rampTo_ = to;
    ApplyTemperature(from);
    return true;
}

// The inverse temperature as the run's inputs make it, so that a run set to
// its own temperature again goes on bit for bit.
void GasExperiment::ApplyTemperature(double kelvin) {
    // Returning here also keeps a setting that changes nothing from being recorded as a change
    // within the averaged part.
    if (kelvin == state_.Temperature) return;
    state_.Temperature = kelvin;
    state_.InvTemperature = 1 / kelvin;
    // A new temperature first acts on step done_ + 1, so lastTemperatureChange_ is the last step
    // made at the old one. After the final step there is nothing left for it to act on.
    if (done_ >= averageFrom_ - 1 && done_ < state_.ConfigCount) {
        temperatureChangedInAverage_ = true;
        lastTemperatureChange_ = done_;
    }
}

// At a step of the ramp's grid: the ramp's temperature there, and its end.
void GasExperiment::FollowRamp() {
    if (rampSteps_ <= 0) return;
    const std::int32_t into = done_ - rampStart_;
    // The end is set to rampTo_ itself, not interpolated, and clearing rampSteps_ ends the ramp.
    if (into >= rampSteps_) {
        ApplyTemperature(rampTo_);
        rampSteps_ = 0;
    } else if (into % rampStride_ == 0) {
        // Stops made for the trace or samples can fall between grid steps, and the test above
        // passes over them. The arithmetic is in doubles from the first product on: from 300 to
        // 100 over 2000 steps, step 500 gives 300 - 200 * 500 / 2000 = 250.
        ApplyTemperature(rampFrom_ + (rampTo_ - rampFrom_) * into / rampSteps_);
    }
}

// The nearest later step at which Advance has something to do. While the run is unfinished the
// answer is greater than done_, which is what makes Advance's loop end; a new kind of stop must
// keep to that.
std::int32_t GasExperiment::NextStop() const {
    std::int32_t stop = state_.ConfigCount;
    if (rampSteps_ > 0) {
        const std::int32_t into = done_ - rampStart_;
        // The next grid step, cut off at the ramp's end: for 2500 steps with stride 3, step 2499
        // is followed by 2500, not 2502.
        const std::int32_t next = std::min(rampSteps_, (into / rampStride_ + 1) * rampStride_);
        stop = std::min(stop, rampStart_ + next);
    }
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
    // With averageFrom_ 501 and 100 particles, the next sample after step 500 is 501, and after
    // step 650 it is 701.
    return std::min(stop, sample);
}

// Runs stretches that end at the steps NextStop names and does the measuring between them. A
// negative request counts as 0, and the sum is formed in 64 bits so that a huge one stops at the
// run's end. Returns the rejections of this call alone.
std::int32_t GasExperiment::Advance(std::int32_t steps, StepReport* lastStep) {
    const std::int32_t target = static_cast<std::int32_t>(
        std::min<std::int64_t>(state_.ConfigCount, std::int64_t{done_} + std::max(0, steps)));
    montecarlo::Xoshiro256StarStar* independent = independent_ ? &*independent_ : nullptr;
    std::int32_t rejectedNow = 0;
    while (done_ < target) {
        const std::int32_t stop = std::min(target, NextStop());
        const std::int32_t count = stop - done_;
        if (!options_.Observe) {
            rejectedNow += RunStepsWith(state_, parameters_, count, options_.Model, independent,
                                        nullptr, lastStep);
            // done_ moves before FollowRamp, which reads it to find its place on the ramp.
            done_ = stop;
            FollowRamp();
            continue;
        }
        // The averaged part starts from a whole sum, whatever came before it.
        if (done_ == averageFrom_ - 1 && done_ > 0) {
            // This drops rounding gathered in the running energy so far. Step 0 is left out
            // because the constructor has only just taken the sum.
            bool completed = true;
            tally_.Start(FullEnergy([] { return true; }, completed));
        }
        // Points at the slot of the next step: with averageFrom_ 501, 500 steps done gives slot 0
        // and 650 gives slot 150. NextStop halts at averageFrom_ - 1, so no stretch lies partly
        // before the averaged part and partly in it.
        tally_.EnergyAfterStep =
            done_ >= averageFrom_ - 1 ? energies_.data() + (done_ - (averageFrom_ - 1)) : nullptr;
        const std::int32_t acceptedBefore = tally_.Accepted;
        rejectedNow += RunStepsWith(state_, parameters_, count, options_.Model, independent,
                                    &tally_, lastStep);
        tally_.EnergyAfterStep = nullptr;
        // One trace block may span several stretches, so acceptances gather here until the next
        // trace point.
        blockAccepted_ += tally_.Accepted - acceptedBefore;
        done_ = stop;
        if (options_.TraceInterval > 0 &&
            (done_ % options_.TraceInterval == 0 || done_ == state_.ConfigCount)) {
            // The last block can be short: after points at 900 and 1000 it has 100 steps at
            // interval 300. It is never empty, since a step that is both on the interval and last
            // makes a single point.
            const std::int32_t blockSteps = done_ - trace_.back().Step;
            trace_.push_back({done_, tally_.Energy(),
                              static_cast<double>(blockAccepted_) / blockSteps,
                              state_.Temperature});
            blockAccepted_ = 0;
            if (observer_) observer_->TracePointMade(trace_.back());
        }
        if (done_ >= averageFrom_ && (done_ - averageFrom_) % sampleInterval_ == 0) {
            // Each sample adds one row to the steps, the strip counts and, where wanted, the pair
            // counts and observables. Finish finds them all by the same row number, so none may
            // skip a sample.
            sampleSteps_.push_back(done_);
            SampleStrips();
            if (options_.PairCorrelation) SampleDistances();
            if (pressureSampler_ &&
                (done_ - averageFrom_) / sampleInterval_ % std::max(1, options_.PressureSweeps) ==
                    0) {
                // The pressure is taken at fewer samples, so it keeps its own list of steps. With
                // PressureSweeps 5 and 100 particles, samples at 501 and 1001 are used.
                const PressureSample sample = pressureSampler_->Sample(state_);
                pressureSteps_.push_back(done_);
                lineSums_.push_back(sample.LineSum);
                virials_.push_back(sample.Virial);
            }
            for (const SampledObservable* observable : sampled_)
                sampledValues_.push_back(observable->Sample(state_, options_.Model.MinimumImage));
        }
        // Comes last, so that the trace point and samples above belong to the temperature their
        // steps were made at.
        FollowRamp();
    }
    rejected_ += rejectedNow;
    return rejectedNow;
}

// Appends one row of pair counts, a float for each bin, for the present configuration.
void GasExperiment::SampleDistances() {
    const std::size_t bins = idealShare_.size();
    const std::int32_t bin = options_.PairCorrelationBin;
    // Each distance's bin looked up, the last entry standing for "beyond the
    // bins"; every distance indexes the energy table, so that bounds them.
    const std::size_t reach = std::max<std::size_t>(1, state_.EnergyTable.size());
    // Looking the bin up replaces a division for each pair.
    std::vector<std::size_t> binOfDistance(reach);
    for (std::size_t d = 0; d < reach; ++d)
        binOfDistance[d] = std::min(bins, d / static_cast<std::size_t>(bin));
    // Whole-number tallies in four interleaved sets: neighbouring pairs often
    // share a bin, and one running count each would make every addition wait
    // for the one before it.
    constexpr std::size_t kSets = 4;
    // The extra slot in each set takes the pairs beyond the last bin, which saves a branch in the
    // counting loop. It is left out when the sets are added up.
    const std::size_t stride = bins + 1;
    std::vector<std::int64_t> tallies(kSets * stride, 0);
    auto binOf = [&](std::int32_t distance) {
        const auto d = static_cast<std::size_t>(distance);
        return d < reach ? binOfDistance[d] : bins;
    };
    // A vector path computes a row's distances many at a time; looking each
    // pair up in the distance table (megabytes for a large box) costs a cache
    // miss a pair. Both give the same rounded distances.
    const bool minimumImage = options_.Model.MinimumImage;
    const DistanceFunction rowDistances =
        PairSumKernelsFor(PairTablesOf(state_)).distances[minimumImage ? 1 : 0];
    // With no vector routine for these tables, each pair goes through the distance table into the
    // first set alone.
    if (!rowDistances) {
        ForEachPair(state_, minimumImage,
                    [&](std::int32_t, std::int32_t, std::int32_t dx, std::int32_t dy) {
                        ++tallies[binOf(state_.DistanceTable(dx, dy))];
                    });
    } else {
        const std::int32_t n = state_.ParticleCount;
        const std::int32_t* x = state_.PosX.data();
        const std::int32_t* y = state_.PosY.data();
        std::vector<std::int32_t> row(static_cast<std::size_t>(std::max(0, n)));
        std::int64_t* const t = tallies.data();
        // Particles are numbered from 1 and entry 0 is not a particle, so row k compares particle
        // k with k + 1 to n. Four particles give rows of 3, 2 and 1, each of the 6 pairs once.
        for (std::int32_t k = 1; k < n; ++k) {
            const auto others = static_cast<std::size_t>(n - k);
            rowDistances(x + k + 1, y + k + 1, static_cast<std::int32_t>(others), x[k], y[k],
                         state_.BoxLength, row.data());
            std::size_t i = 0;
            for (; i + kSets <= others; i += kSets) {
                ++t[binOf(row[i])];
                ++t[stride + binOf(row[i + 1])];
                ++t[2 * stride + binOf(row[i + 2])];
                ++t[3 * stride + binOf(row[i + 3])];
            }
            // Up to three pairs are left over from the groups of four.
            for (; i < others; ++i) ++t[binOf(row[i])];
        }
    }
    // The sample's counts as single floats, as adding 1.0f a pair makes them:
    // exact up to 2^24, where a further 1 rounds back (ties to even) and the
    // count stays.
    constexpr std::int64_t kLargestFloatCount = std::int64_t{1} << 24;
    pairCounts_.resize(pairCounts_.size() + bins, 0.0f);
    // Taken after the resize, which may move the buffer.
    float* const counts = pairCounts_.data() + pairCounts_.size() - bins;
    for (std::size_t b = 0; b < bins; ++b) {
        std::int64_t total = 0;
        for (std::size_t set = 0; set < kSets; ++set) total += tallies[set * stride + b];
        counts[b] = static_cast<float>(std::min(total, kLargestFloatCount));
    }
}

// In a box of 2000, x = 199 falls in strip 0 and x = 200 in strip 1. A particle at x = 2000 would
// give strip 10, so the index is held at 9.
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
    // Entry 0 holds no particle and is dropped, so the snapshot counts from 0 where the state
    // counts from 1.
    snapshot.X.assign(state_.PosX.begin() + 1, state_.PosX.end());
    snapshot.Y.assign(state_.PosY.begin() + 1, state_.PosY.end());
    return snapshot;
}

// Uses the same image rule as the steps. With the other rule the running energy would start from a
// sum its changes do not belong to.
double GasExperiment::FullEnergy(const PhaseYield& yield, bool& completed) const {
    return options_.Model.MinimumImage ? TotalPairEnergyMinimumImage(state_, yield, completed)
                                       : TotalPairEnergy(state_, yield, completed);
}

// Works from the steps done so far, so a run stopped early gives a result too. totalEnergy is the
// whole pair sum that the running energy is held against. The order matters: the energy's averaged
// part and slow mode come first, then the pressure, then the sampled observables, each using what
// came before.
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
    // The smallest normal double stands in for an energy of zero, so the division below stays
    // defined.
    const double scale = std::max(std::abs(totalEnergy), std::numeric_limits<double>::min());
    result.TraceRelativeDifference = std::abs(result.TracedEnergy - totalEnergy) / scale;
    result.EnergyPerParticle = totalEnergy / result.Particles;
    result.EnergyPerParticleEpsilon = parameters_.Epsilon > 0
                                          ? result.EnergyPerParticle / parameters_.Epsilon
                                          : std::numeric_limits<double>::quiet_NaN();
    result.AverageFrom = averageFrom_;
    result.AverageFromData = options_.AverageFromData;
    result.OneTemperature = !temperatureChangedInAverage_;
    result.FinalTemperature = state_.Temperature;
    montecarlo::SlowMode energyMode;  // in steps
    if (options_.Observe && done_ >= averageFrom_) {
        // Slots for steps not yet run still hold zeros and must stay out: a run stopped at 650
        // with averageFrom_ 501 uses 150 of its 500.
        const std::size_t length =
            std::min(static_cast<std::size_t>(done_ - averageFrom_ + 1), energies_.size());
        std::span<const double> series(energies_.data(), length);
        montecarlo::SlowMode slowest;
        if (options_.AverageFromData) {
            // Only the steps run at the last temperature set are candidates.
            const std::size_t settled =
                temperatureChangedInAverage_
                    ? std::min(length,
                               static_cast<std::size_t>(lastTemperatureChange_ + 1 - averageFrom_))
                    : 0;
            // averageFrom_ is 1 here, so a last change after step 400 drops 400 entries and the
            // series begins at step 401. If the choice then starts 50 entries later, averaging is
            // from step 451.
            series = series.subspan(settled);
            const montecarlo::Equilibration choice = montecarlo::ChooseEquilibration(series);
            result.AverageFrom = averageFrom_ + static_cast<std::int32_t>(settled + choice.Start);
            result.OneTemperature = true;
            const std::span<const double> whole[] = {series};
            // The slow mode is judged on the whole settled series, so it has to be taken before
            // the line below cuts the start off.
            slowest = montecarlo::EquilibriumMode(whole, choice);
            series = series.subspan(choice.Start);
        }
        result.MeanEnergy = montecarlo::MeanWithError(series, slowest);
        result.Drifts = montecarlo::Drifts(series);
        // Only the observables and the pressure use this mode, so its cost is spared when neither
        // is wanted.
        if (!sampled_.empty() || pressureSampler_)
            energyMode =
                montecarlo::Slower(slowest, montecarlo::ModeOf(montecarlo::PreparedSeries(series)));
        // Energies that do not add up to the whole sum carry no error bar.
        // (Against N epsilon where the energy itself is nearer zero.)
        result.TraceCheckFailed = std::abs(result.TracedEnergy - totalEnergy) >
                                  kTraceTolerance * std::max(std::abs(totalEnergy), tally_.Floor);
        // The mean stays in the result, but without an error that would lend it false weight.
        if (result.TraceCheckFailed) {
            result.MeanEnergy.ErrorKnown = false;
            result.MeanEnergy.StandardError = 0.0;
            result.MeanEnergy.SamplesNeeded = 0;
        }
    }
    result.Resums = tally_.Resums;
    result.CoincidentPairs = CoincidentPairs(state_, options_.Model.MinimumImage);
    // The configurations sampled within the part averaged.
    const std::size_t first = static_cast<std::size_t>(
        std::lower_bound(sampleSteps_.begin(), sampleSteps_.end(), result.AverageFrom) -
        sampleSteps_.begin());
    // Sample steps ascend, which the search relies on. With samples at 501, 601, 701, 801 and 901
    // and averaging from 650, first is 2 and three samples remain.
    const std::size_t samples = sampleSteps_.size() - first;
    if (samples > 0) {
        std::vector<double> strips(kStrips, 0.0);
        for (std::size_t i = first; i < sampleSteps_.size(); ++i)
            for (std::size_t k = 0; k < kStrips; ++k) strips[k] += stripCounts_[i * kStrips + k];
        // The fullest strip over the emptiest, summed over all samples: 1 means even filling, and
        // an empty strip gives infinity.
        const auto [least, most] = std::minmax_element(strips.begin(), strips.end());
        result.StripContrast =
            *least > 0 ? *most / *least : std::numeric_limits<double>::infinity();
    }
    result.PressureAsked = WantsPressure(options_);
    if (result.PressureAsked && !options_.Model.MinimumImage) {
        result.Pressure.Undefined = kNoPressureWithoutMinimumImage;
    } else if (result.PressureAsked) {
        const std::size_t from = static_cast<std::size_t>(
            std::lower_bound(pressureSteps_.begin(), pressureSteps_.end(), result.AverageFrom) -
            pressureSteps_.begin());
        // The energy's slow mode, counted in the pressure's samples, holds
        // the pressure's verdict to the same standard.
        const double stepsPerSample =
            static_cast<double>(sampleInterval_) * std::max(1, options_.PressureSweeps);
        // Converts the mode from steps to pressure samples. With 100 particles and PressureSweeps
        // 5 a sample stands for 500 steps, so a correlation time of 2000 steps becomes 4. The
        // window is rounded up so that it does not shrink to nothing.
        montecarlo::SlowMode slowest = energyMode;
        slowest.TauInt /= stepsPerSample;
        slowest.UpperTauInt /= stepsPerSample;
        slowest.Window = static_cast<std::size_t>(
            std::ceil(static_cast<double>(slowest.Window) / stepsPerSample));
        const std::span<const double> sums(lineSums_.data() + from, lineSums_.size() - from);
        const std::span<const double> virials(virials_.data() + from, virials_.size() - from);
        result.Pressure = PressureFromSamples(sums, virials, state_.ParticleCount, state_.BoxLength,
                                              state_.Temperature, parameters_.Potential,
                                              options_.Model.HardCore, slowest);
        result.Pressure.SampleInterval = static_cast<std::int32_t>(stepsPerSample);
        // The configurations behind the samples come from the same run, so a failed energy check
        // withdraws the pressure as well.
        if (result.TraceCheckFailed) {
            result.Pressure.Defined = false;
            result.Pressure.Undefined =
                "no pressure: the running energy does not add up to the whole pair sum";
        }
    }
    // Each sampled observable's mean over the samples of the part averaged,
    // judged against the energy's slowest mode (in sweeps, the samples' unit).
    const std::size_t count = sampled_.size();
    montecarlo::SlowMode sweepMode = energyMode;
    sweepMode.TauInt /= sampleInterval_;
    sweepMode.UpperTauInt /= sampleInterval_;
    // Rounded up in whole numbers: a window of 250 steps with 100 particles gives 349 / 100 = 3
    // sweeps.
    sweepMode.Window = (sweepMode.Window + static_cast<std::size_t>(sampleInterval_) - 1) /
                       static_cast<std::size_t>(sampleInterval_);
    // The column in sampledValues_. It moves on only for names that have a Sample function, as in
    // the constructor's list.
    std::size_t k = 0;
    for (const std::string& name : options_.Sampled) {
        const SampledObservable* observable = FindSampled(name);
        if (!observable) continue;
        // FromRun reads the result built so far, so this loop has to stay after the pressure is
        // filled in.
        if (!observable->Sample) {
            // Made by the run from its own samples (the pressure's).
            result.Sampled.push_back(
                {name, observable->FromRun(result), std::max(1, result.Pressure.SampleInterval)});
            continue;
        }
        std::vector<double> series(samples);
        for (std::size_t i = 0; i < samples; ++i)
            series[i] = sampledValues_[(first + i) * count + k];
        result.Sampled.push_back({name, montecarlo::MeanWithError(series, sweepMode)});
        ++k;
    }
    result.Trace = trace_;

    if (options_.PairCorrelation && samples > 0) {
        PairCorrelationResult& g = result.PairCorrelation;
        // N(N - 1) / 2 in doubles, so that a large N cannot overflow: 100 particles make 4950
        // pairs.
        const double pairs = 0.5 * state_.ParticleCount * (state_.ParticleCount - 1.0);
        const std::size_t bins = idealShare_.size();
        g.BinWidthAngstrom = options_.PairCorrelationBin * 0.1;
        g.Samples = static_cast<std::int64_t>(samples);
        g.SampleInterval = sampleInterval_;
        std::vector<double> series(samples);
        for (std::size_t b = 0; b < bins; ++b) {
            // A bin that no ideal pair can reach has nothing to divide by and is left out. The
            // lists can therefore be shorter than the bins, and an entry is placed by its radius,
            // not its index.
            if (idealShare_[b] <= 0.0) continue;
            // One over the pairs expected in the bin. With 4950 pairs and a share of 0.01 that is
            // 49.5, so a count of 99 gives g = 2.
            const double scale = 1.0 / (pairs * idealShare_[b]);
            for (std::size_t i = 0; i < samples; ++i)
                series[i] = pairCounts_[(first + i) * bins + b] * scale;
            const montecarlo::MeanAndError value = montecarlo::MeanWithError(series);
            // The middle of the bin: bin 3 of width 0.5 stands at 1.75.
            g.RadiusAngstrom.push_back((static_cast<double>(b) + 0.5) * g.BinWidthAngstrom);
            g.G.push_back(value.Mean);
            g.Error.push_back(value.StandardError);
            g.ErrorKnown.push_back(value.ErrorKnown);
        }
    }
    return result;
}

// An empty text means the count is accepted. Zero passes as well, being the value IsPlainRun takes
// for no count asked.
std::string ParticleCountRefusal(std::int32_t particles, std::int32_t sites) {
    if (particles >= 0 && particles <= sites) return {};
    return "Particles: enter a whole number from 1 to " + std::to_string(sites) +
           ", the sites of this box's start lattice.";
}

// The last value is the number of steps before the averaged part, so averaging from step 451 gives
// 450.
montecarlo::SampleSpacing StepSpacing(const ExperimentResult& result) {
    return {"steps", 1.0, std::max(0, result.AverageFrom - 1)};
}

std::string TraceCheckWarning(const ExperimentResult& result) {
    char difference[32];
    std::snprintf(difference, sizeof difference, "%.3g", result.TraceRelativeDifference);
    return std::string("the running energy differs from the whole pair sum at the end by ") +
           difference +
           " of it, more than rounding allows: the energies averaged are not reliable, and the "
           "mean has no error bar";
}

// Adds only what departs from the program's own way, for example "[independent generator, seed 7,
// hard core]". With none of these the text comes back unchanged.
std::string ExperimentResultText(const std::string& resultText, const ExperimentOptions& options) {
    std::string note;
    if (options.Kind == Generator::Independent)
        note = "independent generator, seed " + std::to_string(options.Seed);
    if (options.Model.HardCore) note += std::string(note.empty() ? "" : ", ") + "hard core";
    if (options.Model.MinimumImage) note += std::string(note.empty() ? "" : ", ") + "minimum image";
    return note.empty() ? resultText : resultText + "  [" + note + "]";
}

// Each draw multiplies the state by 25 modulo 2^24, so many draws are one multiplication by a
// power of 25. Repeated squaring finds it in about log2(draws) rounds: for 5 draws, binary 101,
// the factor is 25 * 25^4 = 9765625. Both factors stay below 2^24, so their products fit easily in
// 64 bits.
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
