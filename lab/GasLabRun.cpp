// The lab's gas run: the main window's step, draw for draw, with the choice of
// generator and the observables computed as the run goes.
#include "lab/GasLabRun.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <new>
#include <numbers>

#include "gas/Simulation.h"

namespace lab {
namespace {

// Runs a Monte Carlo simulation of particles in a square box and measures it along the way.
// Prepare has to succeed first: it fills state_ with parameters, tables and starting positions,
// and resets the counters, trace and histogram. Advance then carries the run forward in stretches,
// choosing the generator that feeds the trial moves in Steps, and adds a trace point at the end of
// each block. Between stretches the same positions can be summed afresh by FullEnergy, searched
// for overlaps by CoincidentPairs, or added to the pair histogram, which is normalised against
// points spread evenly over a square.
constexpr double kRdfBinWidth = 0.25;  // angstroms

}  // namespace

const char* GeneratorName(Generator generator) {
    return generator == Generator::Program ? "program" : "independent";
}

std::optional<std::uint64_t> ParseSeed(const std::string& text) {
    // The largest 64-bit value, 18446744073709551615, has 20 digits, so longer text is refused,
    // even when the extra digits are leading zeros.
    if (text.empty() || text.size() > 20) return std::nullopt;
    // Checked before strtoull, which would skip leading blanks and take a sign, turning "-1" into
    // a huge seed.
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // Twenty digits can still overflow, as 99999999999999999999 does; strtoull reports that only
    // through errno, which is why it is zeroed before the call.
    if (errno != 0 || *end != '\0') return std::nullopt;
    return static_cast<std::uint64_t>(value);
}

// The chance that two points placed evenly at random in a unit square lie within r of each other,
// with no wrapping at the edges. The polynomial holds up to r = 1; at r = 0.5 it gives 0.785 -
// 0.333 + 0.031, about 0.483.
double SquareDistanceFraction(double r) {
    if (r <= 0) return 0.0;
    if (r >= 1) r = 1;  // only the part up to the side is used
    const double r2 = r * r;
    return std::numbers::pi * r2 - 8.0 / 3.0 * r2 * r + 0.5 * r2 * r2;
}

bool GasLabRun::Prepare(const GasSettings& settings, const std::function<bool()>& keepGoing,
                        std::string& message) {
    settings_ = settings;
    notice_.clear();
    // A fresh state for every run: the program generator starts where a
    // program start leaves it, and no run shares anything with another.
    state_ = gas::GasState();
    gas::InitializeGasState(state_);
    // Advance takes remainders by this interval, so a zero must not get past here.
    if (settings.TraceInterval < 1) {
        message = "Trace interval: enter a whole number of steps from 1.";
        return false;
    }
    const gas::ReadResult read = gas::ReadRunParameters(
        state_, settings.StepsText, settings.BoxText, settings.TemperatureText,
        settings.SpeciesIndex,
        [this](const std::string& prompt, const std::string&) { notice_ = prompt; });
    if (!read.Accepted) {
        message = read.Refusal;
        return false;
    }
    parameters_ = read.Parameters;
    try {
        if (!gas::BuildTables(state_, parameters_, keepGoing)) {
            message = "Stopped while the tables were built.";
            return false;
        }
    } catch (const std::bad_alloc&) {
        // Assigning new empty objects gives back whatever memory the tables had already taken,
        // which clear() on a vector would keep.
        state_.EnergyTable = std::vector<double>();
        state_.DistanceTable = gas::DistanceTableData();
        message = "Box Size: the lookup tables for this box could not be allocated. Enter a "
                  "smaller Box Size.";
        return false;
    }
    gas::PlaceLattice(state_, parameters_);
    independent_ = montecarlo::Xoshiro256StarStar(settings.Seed);
    stepsDone_ = 0;
    rejected_ = 0;
    blockRejected_ = 0;
    trace_.clear();
    // Positions are in tenths of an angstrom, so the 0.25 angstrom bin is 2.5 in the histogram's
    // units.
    rdf_ = PairHistogram(state_.BoxLength, kRdfBinWidth * 10);
    const std::optional<double> start = FullEnergy(keepGoing);
    if (!start) {
        message = "Stopped while the starting energy was summed.";
        return false;
    }
    energy_ = *start;
    // The trace opens with the starting energy at step 0; no move has been tried yet, so its
    // acceptance is entered as 0.
    trace_.push_back({0, energy_, 0.0});
    return true;
}

std::int32_t GasLabRun::StretchSteps() const {
    // About a million pair energies: a millisecond or two in an optimised
    // build, so a stop request is seen within a few stretches at any box.
    const std::int64_t perStep = 2 * static_cast<std::int64_t>(std::max(1, state_.ParticleCount - 1));
    // With 1001 particles perStep is 2000, giving stretches of 200 steps. The bounds keep at least
    // one step for huge counts and at most 1000 for small ones.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(400000 / perStep, 1, 1000));
}

bool GasLabRun::Occupied(std::int32_t x, std::int32_t y, std::int32_t except) const {
    const std::int32_t n = state_.ParticleCount;
    for (std::int32_t l = 1; l <= n; ++l)
        if (l != except && state_.PosX[static_cast<std::size_t>(l)] == x &&
            state_.PosY[static_cast<std::size_t>(l)] == y)
            return true;
    return false;
}

// Tries count single-particle moves, each taking exactly four draws in a fixed order: particle, x,
// y, acceptance. Adding, dropping or reordering a draw changes every later step of a seeded run.
template <typename Draw>
void GasLabRun::Steps(std::int32_t count, Draw& draw) {
    const std::int32_t n = state_.ParticleCount;
    const std::int32_t boxLength = state_.BoxLength;
    const double maxStep = parameters_.MaxStep;
    const double halfStep = parameters_.MaxStep * 0.5;
    const double inverseTemperature = state_.InvTemperature;
    std::int32_t* x = state_.PosX.data();
    std::int32_t* y = state_.PosY.data();
    for (std::int32_t step = 0; step < count; ++step) {
        const float u1 = draw();
        // Particles are numbered from 1, so a draw below 1 picks from 1 to n: with n = 100, 0.253
        // gives particle 26.
        const std::int32_t m =
            static_cast<std::int32_t>(static_cast<double>(u1) * static_cast<double>(n)) + 1;
        const std::int32_t ox = x[m];
        const std::int32_t oy = y[m];
        const float u2 = draw();
        // The shift is centred on zero and rounded to the grid: with maxStep 10, a draw of 0.75
        // from x = 100 gives 102.5, which nearbyint takes to the even 102 in the default rounding
        // mode.
        const std::int32_t nx = gas::WrapCoordinate(
            static_cast<std::int32_t>(std::nearbyint(static_cast<double>(u2) * maxStep - halfStep + ox)),
            boxLength);
        const float u3 = draw();
        const std::int32_t ny = gas::WrapCoordinate(
            static_cast<std::int32_t>(std::nearbyint(static_cast<double>(u3) * maxStep - halfStep + oy)),
            boxLength);
        // The hard core still takes the fourth draw, so a run with it keeps
        // the same sequence of draws as one without.
        if (settings_.HardCore && (nx != ox || ny != oy) && Occupied(nx, ny, m)) {
            draw();
            ++rejected_;
            ++blockRejected_;
            continue;
        }
        double eo = 0.0;
        double en = 0.0;
        gas::StepEnergies(state_, m, ox, oy, nx, ny, eo, en);
        const double de = en - eo;
        // A move that does not raise the energy gets 2, above any draw from 0 to 1, so it is
        // accepted; a rise is accepted with probability exp(-de/T). The fourth draw is taken
        // either way.
        const double p = de > 0 ? std::exp(-de * inverseTemperature) : 2.0;
        const float u4 = draw();
        if (static_cast<float>(p) >= u4) {
            x[m] = nx;
            y[m] = ny;
            // Only the difference is added, so energy_ follows the run without a full sum but
            // gathers rounding error; FullEnergy gives the fresh total.
            energy_ += de;
        } else {
            ++rejected_;
            ++blockRejected_;
        }
    }
}

std::int32_t GasLabRun::Advance(std::int32_t maxSteps) {
    const std::int32_t interval = settings_.TraceInterval;
    // Steps left to the next trace point: at step 250 with interval 100 it is 50. A stretch
    // therefore never crosses a trace point, and blockRejected_ belongs to one block.
    const std::int32_t toTrace = interval - stepsDone_ % interval;
    const std::int32_t count =
        std::min({maxSteps, toTrace, state_.ConfigCount - stepsDone_});
    if (count <= 0) return 0;
    if (settings_.Source == Generator::Program) {
        auto draw = [this] { return gas::NextUniform(state_); };
        Steps(count, draw);
    } else {
        auto draw = [this] { return independent_.NextFloat(); };
        Steps(count, draw);
    }
    stepsDone_ += count;
    if (stepsDone_ % interval == 0 || stepsDone_ == state_.ConfigCount) {
        // The block's real length, since the last may be short: interval 100 gives 100 at step 300
        // but 50 for a run ending at step 250. There, 20 rejections make an acceptance of 0.6.
        const std::int32_t block = (stepsDone_ - 1) % interval + 1;
        trace_.push_back({stepsDone_, energy_, 1.0 - static_cast<double>(blockRejected_) / block});
        blockRejected_ = 0;
    }
    return count;
}

std::optional<double> GasLabRun::FullEnergy(const std::function<bool()>& keepGoing) const {
    bool completed = true;
    const double total = gas::TotalPairEnergy(state_, keepGoing, completed);
    if (!completed) return std::nullopt;
    return total;
}

std::string GasLabRun::ResultText(double fullEnergy) const {
    return gas::ResultText(fullEnergy, rejected_, state_.ConfigCount);
}

// Counts pairs of particles on the same grid point, or returns -1 if an x lies outside the box.
std::int64_t GasLabRun::CoincidentPairs() const {
    // Particles bucketed by x (coordinates lie in 0..L), then each short
    // bucket's y values sorted: linear in N and L, cheap enough to show live.
    const std::int32_t n = state_.ParticleCount;
    const std::size_t columns = static_cast<std::size_t>(std::max(0, state_.BoxLength)) + 1;
    std::vector<std::int32_t> first(columns + 1, 0);
    for (std::int32_t p = 1; p <= n; ++p) {
        const std::int32_t x = state_.PosX[static_cast<std::size_t>(p)];
        if (x < 0 || static_cast<std::size_t>(x) >= columns) return -1;
        // Counted one slot late so that the running sum turns counts into start positions. For x
        // values 0, 2, 2 and L = 2, first goes from 0, 1, 0, 2 to 0, 1, 1, 3, and column 2 owns
        // entries 1 and 2.
        ++first[static_cast<std::size_t>(x) + 1];
    }
    for (std::size_t c = 1; c <= columns; ++c) first[c] += first[c - 1];
    std::vector<std::int32_t> ys(static_cast<std::size_t>(n));
    // A separate copy moves on as the columns fill, because first is still needed below for the
    // column bounds.
    std::vector<std::int32_t> fill(first.begin(), first.end() - 1);
    for (std::int32_t p = 1; p <= n; ++p)
        ys[static_cast<std::size_t>(fill[static_cast<std::size_t>(state_.PosX[static_cast<std::size_t>(p)])]++)] =
            state_.PosY[static_cast<std::size_t>(p)];
    std::int64_t pairs = 0;
    for (std::size_t c = 0; c < columns; ++c) {
        const auto begin = ys.begin() + first[c];
        const auto end = ys.begin() + first[c + 1];
        if (end - begin < 2) continue;
        std::sort(begin, end);
        for (auto i = begin; i != end;) {
            auto j = i;
            while (j != end && *j == *i) ++j;
            const std::int64_t group = j - i;
            // Three particles on one point make 3 pairs, four make 6.
            pairs += group * (group - 1) / 2;
            i = j;
        }
    }
    return pairs;
}

bool GasLabRun::SamplePairCorrelation(const std::function<bool()>& keepGoing) {
    // Slot 0 of the position arrays is not a particle, while Add expects its first particle at
    // index 0.
    return rdf_.Add(state_.PosX.data() + 1, state_.PosY.data() + 1,
                    static_cast<std::size_t>(state_.ParticleCount), keepGoing);
}

PairCorrelation GasLabRun::PairCorrelationSoFar() const {
    return rdf_.Normalised(kRdfBinWidth);
}

PairHistogram::PairHistogram(double side, double binWidth)
    : side_(side),
      binWidth_(binWidth),
      counts_(side > 0 && binWidth > 0 ? static_cast<std::size_t>(side / 2 / binWidth) : 0, 0) {}

bool PairHistogram::Add(const std::int32_t* x, const std::int32_t* y, std::size_t count,
                        const std::function<bool()>& keepGoing) {
    // Collected apart and merged only when complete, so a stopped sample leaves the totals and
    // samples_ untouched.
    std::vector<std::int64_t> sample(counts_.size(), 0);
    const std::size_t bins = sample.size();
    for (std::size_t k = 0; k + 1 < count; ++k) {
        const double xk = x[k];
        const double yk = y[k];
        for (std::size_t l = k + 1; l < count; ++l) {
            // Plain distances without wrapping, to match the reference in SquareDistanceFraction.
            const double dx = xk - x[l];
            const double dy = yk - y[l];
            const std::size_t bin = static_cast<std::size_t>(std::sqrt(dx * dx + dy * dy) / binWidth_);
            if (bin < bins) ++sample[bin];
        }
        if (keepGoing && !keepGoing()) return false;
    }
    for (std::size_t b = 0; b < bins; ++b) counts_[b] += sample[b];
    // Only the latest count is kept and Normalised applies it to all samples, so every sample must
    // have the same number of particles.
    particles_ = count;
    ++samples_;
    return true;
}

PairCorrelation PairHistogram::Normalised(double binWidthAngstroms) const {
    PairCorrelation result;
    result.BinWidth = binWidthAngstroms;
    result.Samples = samples_;
    if (samples_ == 0 || particles_ < 2 || side_ <= 0) return result;
    // Only bins up to half the side: beyond it the corners thin the pairs out
    // and the reference gets too small to divide by.
    const double pairs = 0.5 * static_cast<double>(particles_) * (static_cast<double>(particles_) - 1.0);
    for (std::size_t b = 0; b < counts_.size(); ++b) {
        // The pairs this bin would hold if the particles were spread evenly, summed over the
        // samples; 100 particles give 4950 pairs a sample. A value of 1 thus means no structure at
        // that distance, and above 1 an excess of pairs.
        const double expected = pairs * static_cast<double>(samples_) *
                                (SquareDistanceFraction((b + 1) * binWidth_ / side_) -
                                 SquareDistanceFraction(b * binWidth_ / side_));
        result.Values.push_back(expected > 0 ? static_cast<double>(counts_[b]) / expected : 0.0);
    }
    return result;
}

}  // namespace lab
