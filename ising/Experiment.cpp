// The Ising experiment run, its averages and its parallel sweeps.
#include "ising/Experiment.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <span>
#include <stdexcept>

#include "montecarlo/ParallelMap.h"

namespace ising {

std::string_view AlgorithmName(Algorithm algorithm) {
    switch (algorithm) {
        case Algorithm::Metropolis:
            return "metropolis";
        case Algorithm::Wolff:
            return "wolff";
        case Algorithm::SwendsenWang:
            return "swendsen-wang";
    }
    return "metropolis";
}

std::optional<Algorithm> AlgorithmNamed(std::string_view name) {
    for (Algorithm algorithm : {Algorithm::Metropolis, Algorithm::Wolff, Algorithm::SwendsenWang})
        if (name == AlgorithmName(algorithm)) return algorithm;
    return std::nullopt;
}

std::int64_t SiteCount(const ExperimentSettings& settings) {
    return static_cast<std::int64_t>(settings.Edge) * settings.Edge;
}

std::int64_t WholeSweeps(const ExperimentSettings& settings) {
    const std::int64_t sites = SiteCount(settings);
    return sites > 0 ? settings.Steps / sites : 0;
}

std::uint64_t DrawsPerRun(const ExperimentSettings& settings) {
    const auto start = settings.Start == StartPattern::Random
                           ? static_cast<std::uint64_t>(SiteCount(settings))
                           : 0;
    return start + 3 * static_cast<std::uint64_t>(settings.Steps);
}

std::int64_t DefaultEquilibration(const ExperimentSettings& settings) {
    return WholeSweeps(settings) / 5;
}

namespace {

// What a run needs to exist at all; the averages need more (CheckSettings).
std::string CheckRunnable(const ExperimentSettings& settings) {
    if (settings.Edge < SmallestExperimentEdge || settings.Edge > LargestExperimentEdge)
        return "the lattice edge must be a whole number from " +
               std::to_string(SmallestExperimentEdge) + " to " +
               std::to_string(LargestExperimentEdge);
    if (!std::isfinite(settings.Temperature) || settings.Temperature < LowestTemperature)
        return "the temperature must be a number of at least 0.1";
    if (!std::isfinite(settings.Field) || std::abs(settings.Field) > LargestField)
        return "the field must be a number from -100 to 100";
    if (settings.Steps < 1) return "the run needs at least one step";
    const std::int64_t sites = SiteCount(settings);
    if (settings.Steps / sites > LargestSweepCount ||
        (settings.Steps / sites == LargestSweepCount && settings.Steps % sites != 0))
        return "the run may have at most " + std::to_string(LargestSweepCount) + " sweeps of " +
               std::to_string(sites) + " steps";
    if (settings.Update != Algorithm::Metropolis) {
        const std::string name(AlgorithmName(settings.Update));
        // The ghost-spin form would take a field; without it the cluster
        // rule is that of the model in no field, and would sample the wrong one.
        if (settings.Field != 0.0)
            return "the " + name +
                   " update works in zero field only; leave the field at 0, or use "
                   "the metropolis algorithm in a field";
        if (settings.Generator != GeneratorKind::Independent)
            return "the " + name +
                   " update draws from the independent generator; the program's generator "
                   "serves the metropolis run only";
        if (settings.Steps % sites != 0)
            return "the " + name + " update makes whole sweeps only: give a length that is a " +
                   "multiple of " + std::to_string(sites) + " steps (a sweep of the " +
                   std::to_string(settings.Edge) + " x " + std::to_string(settings.Edge) +
                   " lattice)";
    }
    return {};
}

const ExperimentSettings& Runnable(const ExperimentSettings& settings) {
    if (const std::string problem = CheckRunnable(settings); !problem.empty())
        throw std::invalid_argument(problem);
    return settings;
}

}  // namespace

std::string CheckSettings(const ExperimentSettings& settings) {
    if (std::string problem = CheckRunnable(settings); !problem.empty()) return problem;
    const std::int64_t sites = SiteCount(settings);
    const std::int64_t whole = WholeSweeps(settings);
    if (whole == 0)
        return "the run has no whole sweep to average: give it at least " + std::to_string(sites) +
               " steps (one sweep of the " + std::to_string(settings.Edge) + " x " +
               std::to_string(settings.Edge) + " lattice)";
    if (!settings.EquilibrationFromData &&
        (settings.EquilibrationSweeps < 0 || settings.EquilibrationSweeps >= whole))
        return "the equilibration part must be from 0 to " + std::to_string(whole - 1) +
               " sweeps, leaving at least one of the run's " + std::to_string(whole) +
               " whole sweeps to average";
    return {};
}

std::string_view StartName(StartPattern start) {
    switch (start) {
        case StartPattern::Half:
            return "half";
        case StartPattern::Up:
            return "up";
        case StartPattern::Random:
            return "random";
    }
    return "half";
}

ExperimentRun::ExperimentRun(const ExperimentSettings& settings)
    : settings_(Runnable(settings)),
      edge_(settings.Edge),
      sites_(SiteCount(settings)),
      spins_(
          static_cast<std::size_t>(settings.Edge + 2) * static_cast<std::size_t>(settings.Edge + 2),
          -1),
      temperature_(settings.Temperature),
      field_(settings.Field),
      pendingTemperature_(settings.Temperature),
      pendingField_(settings.Field),
      independent_(settings.Seed),
      // Each Wolff pilot draws a stream of its own from the seed, so the
      // run's own draws are those of its moves alone.
      pilotSeeds_(settings.Seed ^ 0x5A17C0DE5A17C0DEull) {
    program_.Discard(settings.FirstDraw);
    for (int y = 1; y <= edge_; ++y) {
        for (int x = 1; x <= edge_; ++x) {
            bool up = true;
            switch (settings.Start) {
                case StartPattern::Half:
                    up = y <= edge_ / 2;
                    break;
                case StartPattern::Up:
                    up = true;
                    break;
                case StartPattern::Random: {
                    const float u = settings.Generator == GeneratorKind::Independent
                                        ? independent_.NextFloat()
                                        : program_.Next();
                    up = u < 0.5f;
                    break;
                }
            }
            spins_[Index(x, y)] = up ? 1 : -1;
            upCount_ += up;
        }
    }
    for (int i = 1; i <= edge_; ++i) {
        spins_[Index(0, i)] = spins_[Index(edge_, i)];
        spins_[Index(edge_ + 1, i)] = spins_[Index(1, i)];
        spins_[Index(i, 0)] = spins_[Index(i, edge_)];
        spins_[Index(i, edge_ + 1)] = spins_[Index(i, 1)];
    }
    for (int y = 1; y <= edge_; ++y) {
        for (int x = 1; x <= edge_; ++x) {
            energy_ -= spins_[Index(x, y)] * (spins_[Index(x + 1, y)] + spins_[Index(x, y + 1)]);
        }
    }
    SetWeights(temperature_, field_);
    if (settings.Update != Algorithm::Metropolis)
        clusterMoves_ = std::make_unique<ClusterMoves>(edge_);
}

void ExperimentRun::SetWeights(double temperature, double field) {
    temperature_ = temperature;
    field_ = field;
    const double beta = 1.0 / temperature;
    for (int proposed : {-1, 1}) {
        for (std::int32_t sum = -4; sum <= 4; ++sum) {
            // The window's step, term for term, so the weights are its weights;
            // the field joins the neighbours' sum (sum + 0 is sum exactly).
            const double local = static_cast<double>(sum) + field;
            const float exponent =
                static_cast<float>((static_cast<double>(proposed) * beta * local) * 2.0);
            weights_[proposed > 0][sum + 4] =
                static_cast<float>(std::exp(static_cast<double>(exponent)));
        }
    }
}

bool ExperimentRun::SetTemperature(double temperature) {
    if (!std::isfinite(temperature) || temperature < LowestTemperature) return false;
    pendingTemperature_.store(temperature, std::memory_order_relaxed);
    temperatureRequests_.fetch_add(1, std::memory_order_release);
    return true;
}

bool ExperimentRun::SetField(double field) {
    if (!std::isfinite(field) || std::abs(field) > LargestField) return false;
    if (clusterMoves_ && field != 0.0) return false;
    pendingField_.store(field, std::memory_order_relaxed);
    fieldRequests_.fetch_add(1, std::memory_order_release);
    return true;
}

bool ExperimentRun::RampTemperature(const std::vector<Ramp>& ramps) {
    for (const Ramp& ramp : ramps)
        for (double t : {ramp.From, ramp.To})
            if (!std::isfinite(t) || t < LowestTemperature || ramp.Sweeps < 1) return false;
    temperatureRequestsSeen_ = temperatureRequests_.load(std::memory_order_acquire);
    temperatureRamps_ = RampQueue{ramps, 0, 0};
    return true;
}

bool ExperimentRun::RampField(const std::vector<Ramp>& ramps) {
    for (const Ramp& ramp : ramps)
        for (double h : {ramp.From, ramp.To})
            if (!std::isfinite(h) || std::abs(h) > LargestField || ramp.Sweeps < 1 ||
                (clusterMoves_ && h != 0.0))
                return false;
    fieldRequestsSeen_ = fieldRequests_.load(std::memory_order_acquire);
    fieldRamps_ = RampQueue{ramps, 0, 0};
    return true;
}

bool ExperimentRun::NextRampValue(RampQueue& queue, double& value) {
    if (queue.empty()) return false;
    const Ramp& ramp = queue.Ramps[queue.Current];
    value = ramp.At(queue.SweepInRamp);
    if (queue.SweepInRamp >= ramp.Sweeps) {
        // The last ramp's end value, held from here on.
        queue.Current = queue.Ramps.size();
        return true;
    }
    if (++queue.SweepInRamp == ramp.Sweeps && queue.Current + 1 < queue.Ramps.size()) {
        ++queue.Current;
        queue.SweepInRamp = 0;
    }
    return true;
}

// A request from another thread wins over a ramp and ends it.
void ExperimentRun::StartSweep() {
    double temperature = temperature_;
    double field = field_;
    const std::uint64_t temperatureRequests = temperatureRequests_.load(std::memory_order_acquire);
    if (temperatureRequests != temperatureRequestsSeen_) {
        temperatureRequestsSeen_ = temperatureRequests;
        temperature = pendingTemperature_.load(std::memory_order_relaxed);
        temperatureRamps_ = RampQueue{};
    } else {
        NextRampValue(temperatureRamps_, temperature);
    }
    const std::uint64_t fieldRequests = fieldRequests_.load(std::memory_order_acquire);
    if (fieldRequests != fieldRequestsSeen_) {
        fieldRequestsSeen_ = fieldRequests;
        field = pendingField_.load(std::memory_order_relaxed);
        fieldRamps_ = RampQueue{};
    } else {
        NextRampValue(fieldRamps_, field);
    }
    if (temperature != temperature_ || field != field_) SetWeights(temperature, field);
}

void ExperimentRun::RequestStop() {
    stop_.store(true, std::memory_order_relaxed);
}

template <typename Source>
void ExperimentRun::Steps(Source& source, std::int64_t count) {
    const double edge = static_cast<double>(edge_);
    const std::ptrdiff_t stride = edge_ + 2;
    std::int8_t* const s = spins_.data();
    for (std::int64_t step = 0; step < count; ++step) {
        const float u1 = source();
        const float u2 = source();
        const float u3 = source();
        // Both draws are below 1, so the site lies in 1..L; the conversion
        // truncates a positive value, as the window's floor does.
        const int y = static_cast<int>(edge * static_cast<double>(u1) + 1.0);
        const int x = static_cast<int>(edge * static_cast<double>(u2) + 1.0);
        const std::ptrdiff_t at = y * stride + x;
        const int spin = s[at];
        const int sum = s[at - stride] + s[at - 1] + s[at + 1] + s[at + stride];
        if (!(u3 <= weights_[spin < 0][sum + 4])) continue;
        ++accepted_;
        upCount_ -= spin;
        energy_ += 2 * spin * sum;
        Flip(x, y);
    }
}

void ExperimentRun::Flip(int x, int y) {
    const std::int8_t flipped = static_cast<std::int8_t>(-spins_[Index(x, y)]);
    spins_[Index(x, y)] = flipped;
    if (x == 1) spins_[Index(edge_ + 1, y)] = flipped;
    if (x == edge_) spins_[Index(0, y)] = flipped;
    if (y == 1) spins_[Index(x, edge_ + 1)] = flipped;
    if (y == edge_) spins_[Index(x, 0)] = flipped;
}

void ExperimentRun::Record(bool whole) {
    trace_.push_back({stepsDone_, temperature_, Magnetisation(), energy_, whole, field_});
}

std::int64_t ExperimentRun::Advance(std::int64_t steps) {
    if (clusterMoves_) return AdvanceClusters(steps);
    // A stop is looked at this often, so it ends even a 1000 x 1000 sweep quickly.
    constexpr std::int64_t kStopCheck = 4096;
    std::int64_t done = 0;
    while (done < steps && !Finished() && !Stopped()) {
        const std::int64_t intoSweep = stepsDone_ % sites_;
        if (intoSweep == 0) StartSweep();
        const std::int64_t chunk =
            std::min({steps - done, settings_.Steps - stepsDone_, sites_ - intoSweep, kStopCheck});
        if (settings_.Generator == GeneratorKind::Independent) {
            auto source = [this] { return independent_.NextFloat(); };
            Steps(source, chunk);
        } else {
            auto source = [this] { return program_.Next(); };
            Steps(source, chunk);
        }
        stepsDone_ += chunk;
        done += chunk;
        if (stepsDone_ % sites_ == 0) {
            Record(true);
        } else if (Finished()) {
            Record(false);
        }
    }
    return done;
}

std::int64_t ExperimentRun::AdvanceClusters(std::int64_t steps) {
    std::int64_t done = 0;
    while (done < steps && !Finished() && !Stopped()) {
        StartSweep();
        ClusterSweep();
        stepsDone_ += sites_;
        done += sites_;
        Record(true);
    }
    return done;
}

void ExperimentRun::ClusterSweep() {
    std::int8_t* const s = spins_.data();
    if (temperature_ != clusterTemperature_) {
        clusterTemperature_ = temperature_;
        clusterMoves_->SetTemperature(temperature_);
        if (settings_.Update == Algorithm::Wolff) {
            flipsPerSweep_ = clusterMoves_->WolffFlipsPerSweep(pilotSeeds_.Next());
            sweepsAtTemperature_ = 0;
        }
    }
    const auto take = [this](const ClusterOutcome& outcome) {
        accepted_ += outcome.SpinsTurned;
        upCount_ += outcome.UpChange;
        energy_ += outcome.EnergyChange;
        clusters_ += outcome.Clusters;
    };
    if (settings_.Update == Algorithm::Wolff) {
        const std::int64_t flips = WolffFlipsInSweep(flipsPerSweep_, sweepsAtTemperature_++);
        for (std::int64_t flip = 0; flip < flips; ++flip)
            take(clusterMoves_->Wolff(s, independent_));
    } else {
        take(clusterMoves_->SwendsenWang(s, independent_));
    }
    clusterMoves_->RefreshBorder(s);
}

void ExperimentRun::ReserveTrace() {
    trace_.reserve(static_cast<std::size_t>(settings_.Steps / sites_ + 1));
}

std::int64_t ExperimentRun::AdvanceSweeps(std::int64_t sweeps) {
    // No more than the sweeps left, so that a huge count cannot overflow.
    const std::int64_t left = (settings_.Steps - stepsDone_) / sites_ + 1;
    sweeps = std::clamp<std::int64_t>(sweeps, 0, left);
    const std::int64_t target = (stepsDone_ / sites_ + sweeps) * sites_;
    return Advance(target - stepsDone_);
}

void ExperimentRun::RunToEnd() {
    Advance(settings_.Steps - stepsDone_);
}

std::vector<std::int8_t> ExperimentRun::Spins() const {
    std::vector<std::int8_t> picture;
    picture.reserve(static_cast<std::size_t>(sites_));
    for (int y = 1; y <= edge_; ++y)
        for (int x = 1; x <= edge_; ++x) picture.push_back(spins_[Index(x, y)]);
    return picture;
}

namespace {

// Sign changes of m over a run, a zero passed over.
std::int64_t SignChanges(std::span<const double> signedM) {
    std::int64_t changes = 0;
    double previous = 0.0;
    for (double v : signedM) {
        if (v == 0.0) continue;
        if (previous != 0.0 && (v > 0.0) != (previous > 0.0)) ++changes;
        previous = v;
    }
    return changes;
}

// In a field: when m turned over fewer than kFewestTurnsInField times in the part
// averaged, the share of the equilibrium weight that the ordered state of the
// side it spent less time on holds (against the field exp(-2 |h| N <|m|> / T)
// beside the state with it), if that share moves <m> by more than
// kUnvisitedShift; 0 otherwise. A run that went there once or twice has seen
// too little of it to weigh it.
double UnvisitedSide(std::span<const double> signedM, double field, double temperature,
                     double sites) {
    if (signedM.empty() || field == 0.0 || SignChanges(signedM) >= kFewestTurnsInField) return 0.0;
    double meanAbs = 0.0;
    std::int64_t upSweeps = 0;
    for (double v : signedM) {
        meanAbs += std::abs(v);
        if (v > 0.0) ++upSweeps;
    }
    const auto count = static_cast<std::int64_t>(signedM.size());
    meanAbs /= static_cast<double>(count);
    const bool mostlyUp = 2 * upSweeps >= count;
    const double against = std::exp(-2.0 * std::abs(field) * sites * meanAbs / temperature);
    const double share = (mostlyUp == (field > 0.0) ? against : 1.0) / (1.0 + against);
    return 2.0 * share * meanAbs > kUnvisitedShift ? share : 0.0;
}

}  // namespace

Observables Summarize(const std::vector<SweepRecord>& trace, std::int64_t sites,
                      std::int64_t equilibrationSweeps, bool fromData) {
    Observables result;
    const double n = static_cast<double>(sites);
    std::vector<double> absM, signedM, energy;
    std::vector<double> temperatures, fields;
    absM.reserve(trace.size());
    signedM.reserve(trace.size());
    energy.reserve(trace.size());
    temperatures.reserve(trace.size());
    fields.reserve(trace.size());
    for (const SweepRecord& record : trace) {
        if (!record.Whole) continue;
        absM.push_back(std::abs(static_cast<double>(record.Magnetisation)) / n);
        signedM.push_back(static_cast<double>(record.Magnetisation) / n);
        energy.push_back(record.TotalEnergy() / n);
        temperatures.push_back(record.Temperature);
        fields.push_back(record.Field);
    }
    std::size_t start = static_cast<std::size_t>(
        std::clamp<std::int64_t>(equilibrationSweeps, 0, static_cast<std::int64_t>(absM.size())));
    montecarlo::Equilibration choice;
    std::size_t settled = 0;
    if (fromData) {
        // Only the sweeps since the temperature or the field was last changed
        // are candidates: a start before it would mix two states.
        for (std::size_t i = 1; i < absM.size(); ++i)
            if (temperatures[i] != temperatures[i - 1] || fields[i] != fields[i - 1]) settled = i;
        const std::span<const double> series[] = {std::span<const double>(absM).subspan(settled),
                                                  std::span<const double>(energy).subspan(settled)};
        choice = montecarlo::ChooseEquilibration(series);
        start = settled + choice.Start;
        result.EquilibrationFromData = true;
    }
    result.EquilibrationSweeps = static_cast<std::int64_t>(start);
    const std::span<const double> m = std::span<const double>(absM).subspan(start);
    const std::span<const double> e = std::span<const double>(energy).subspan(start);
    result.Samples = m.size();
    if (m.empty()) return result;
    result.Temperature = temperatures.back();
    result.Field = fields.back();
    const auto from = static_cast<std::ptrdiff_t>(start);
    result.OneTemperature = std::all_of(temperatures.begin() + from, temperatures.end(),
                                        [&](double t) { return t == result.Temperature; });
    result.OneField = std::all_of(fields.begin() + from, fields.end(),
                                  [&](double h) { return h == result.Field; });
    // Whichever way the start was found, the part averaged may still drift.
    result.Drifts = montecarlo::Drifts(m) || montecarlo::Drifts(e);
    const double t = result.Temperature;
    const std::span<const double> sm = std::span<const double>(signedM).subspan(start);
    const bool zeroField = result.OneField && result.Field == 0.0;
    // The run's slowest mode: |m|'s or the energy's, and in a field the signed
    // m's, whose slow visits to the state against the field the energy follows.
    const montecarlo::PreparedSeries preparedM(m), preparedE(e), preparedSigned(sm);
    montecarlo::SlowMode slowest =
        montecarlo::Slower(montecarlo::ModeOf(preparedM), montecarlo::ModeOf(preparedE));
    if (!zeroField) slowest = montecarlo::Slower(slowest, montecarlo::ModeOf(preparedSigned));
    if (fromData) {
        // The same modes over all of the run's equilibrium: the start chosen
        // may lie past the run's slow motions, which the verdicts must see.
        std::vector<std::span<const double>> whole = {
            std::span<const double>(absM).subspan(settled),
            std::span<const double>(energy).subspan(settled)};
        if (!zeroField) whole.push_back(std::span<const double>(signedM).subspan(settled));
        slowest = montecarlo::Slower(slowest, montecarlo::EquilibriumMode(whole, choice));
    }
    // Without a field the two ordered states are alike, and near Tc a run
    // passes from one to the other only through the disordered states that
    // <|m|>, E, C and chi average over: a run that stayed in one ordered patch
    // looks fast to every series and has seen none of them. Where |m| is not
    // far from zero for its spread, a bar needs the run to have turned over a
    // few times; chi, the spread itself, is carried by the rare deep dips
    // toward the other sign even further from Tc, and asks for them there too.
    montecarlo::SlowMode fluctuationMode = slowest;
    if (zeroField) {
        const montecarlo::MeanAndDeviation spread = montecarlo::Describe(m);
        const double reach = spread.Mean / std::max(spread.StandardDeviation, 1e-300);
        result.Turns = SignChanges(sm);
        if (result.Turns < kFewestTurns) {
            if (reach < kTurnsReachForMeans) slowest.Settled = false;
            if (reach < kTurnsReachForSusceptibility) fluctuationMode.Settled = false;
        }
    } else {
        result.UnvisitedWeight = UnvisitedSide(sm, result.Field, t, n);
    }
    result.AbsMagnetisation = montecarlo::MeanWithError(preparedM, slowest);
    // 2 tau_int sweeps make one independent sample.
    result.SweepsPerIndependentSample = 2.0 * result.AbsMagnetisation.TauInt;
    result.Magnetisation = montecarlo::MeanWithError(preparedSigned, slowest);
    result.EnergyPerSpin = montecarlo::MeanWithError(preparedE, slowest);
    result.HeatCapacity =
        montecarlo::Scaled(montecarlo::FluctuationWithError(preparedE, slowest), n / (t * t));
    result.Susceptibility =
        montecarlo::Scaled(montecarlo::FluctuationWithError(preparedM, fluctuationMode), n / t);
    // The moments are even in m, so, as for |m|, a bar needs the sign's turns
    // near Tc; the cumulant, a shape of the distribution, asks for them as chi does.
    std::vector<double> squares(sm.size()), fourths(sm.size());
    for (std::size_t i = 0; i < sm.size(); ++i) {
        squares[i] = sm[i] * sm[i];
        fourths[i] = squares[i] * squares[i];
    }
    const montecarlo::PreparedSeries preparedM2(squares), preparedM4(fourths);
    result.MSquared = montecarlo::MeanWithError(preparedM2, slowest);
    result.MFourth = montecarlo::MeanWithError(preparedM4, slowest);
    const montecarlo::PreparedSeries* const moments[] = {&preparedM2, &preparedM4};
    result.BinderCumulant = montecarlo::FunctionOfMeansWithError(
        moments,
        [](std::span<const double> mean) { return 1.0 - mean[1] / (3.0 * mean[0] * mean[0]); },
        fluctuationMode);
    // In a field <m> is no longer 0 by symmetry: the fluctuation about it.
    result.SusceptibilityOfM =
        zeroField
            ? montecarlo::Scaled(result.MSquared, n / t)
            : montecarlo::Scaled(montecarlo::FluctuationWithError(preparedSigned, slowest), n / t);
    if (result.UnvisitedWeight > 0.0) {
        // The mean of one side only: no error bar can describe what it misses.
        for (montecarlo::MeanAndError* v :
             {&result.Magnetisation, &result.AbsMagnetisation, &result.EnergyPerSpin,
              &result.HeatCapacity, &result.Susceptibility, &result.MSquared, &result.MFourth,
              &result.BinderCumulant, &result.SusceptibilityOfM}) {
            v->ErrorKnown = false;
            v->StandardError = 0.0;
            v->SamplesNeeded = 0;
        }
    }
    return result;
}

std::string UnvisitedWarning(const Observables& averages) {
    if (averages.UnvisitedWeight <= 0.0) return {};
    const std::string turns =
        "m turned over fewer than " + std::to_string(kFewestTurnsInField) + " times in the field, ";
    if (averages.UnvisitedWeight > 0.5)
        return turns +
               "and spent most of the run against it, on the side that holds the least weight "
               "at equilibrium: the averages are not the equilibrium's, and have no error bars "
               "(run much longer)";
    char share[32];
    std::snprintf(share, sizeof share, "%.2g", 100.0 * averages.UnvisitedWeight);
    return turns + "so the ordered state against it, which holds about " + share +
           " % of the weight at equilibrium, is missing from the averages: they have no error "
           "bars (run much longer, or in a weaker field)";
}

montecarlo::SampleSpacing SweepSpacing(const Observables& averages) {
    return {"sweeps", 1.0, averages.EquilibrationSweeps};
}

ExperimentResult RunExperiment(const ExperimentSettings& settings, bool keepTrace) {
    ExperimentRun run(settings);
    run.ReserveTrace();
    run.RunToEnd();
    ExperimentResult result;
    result.Settings = settings;
    result.Accepted = run.Accepted();
    result.Clusters = run.Clusters();
    result.FlipsPerSweep = run.FlipsPerSweep();
    result.FinalUpCount = run.UpCount();
    result.FinalMagnetisation = run.Magnetisation();
    result.FinalEnergy = run.Energy();
    result.Averages = Summarize(run.Trace(), SiteCount(settings), settings.EquilibrationSweeps,
                                settings.EquilibrationFromData);
    if (keepTrace) result.Trace = run.ReleaseTrace();
    return result;
}

std::vector<Ramp> FieldCycle(double from, double amplitude, std::int64_t sweepsPerLeg) {
    const std::int64_t leg = std::max<std::int64_t>(1, sweepsPerLeg);
    return {{from, amplitude, std::max<std::int64_t>(1, leg / 2)},
            {amplitude, -amplitude, leg},
            {-amplitude, amplitude, leg}};
}

double LoopArea(const std::vector<SweepRecord>& trace, std::int64_t sites, std::size_t first,
                std::size_t last) {
    if (sites <= 0 || trace.empty()) return 0.0;
    last = std::min(last, trace.size() - 1);
    const double n = static_cast<double>(sites);
    double area = 0.0;
    for (std::size_t i = first + 1; i <= last; ++i) {
        const double m0 = static_cast<double>(trace[i - 1].Magnetisation) / n;
        const double m1 = static_cast<double>(trace[i].Magnetisation) / n;
        area += 0.5 * (m0 + m1) * (trace[i].Field - trace[i - 1].Field);
    }
    return std::abs(area);
}

std::vector<ExperimentSettings> SweepSettings(const ExperimentSettings& base,
                                              const std::vector<double>& temperatures,
                                              int repeats) {
    std::vector<ExperimentSettings> runs;
    std::uint64_t run = 0;
    std::uint64_t draws = base.FirstDraw;
    for (double temperature : temperatures) {
        for (int repeat = 0; repeat < repeats; ++repeat, ++run) {
            ExperimentSettings settings = base;
            settings.Temperature = temperature;
            if (base.Generator == GeneratorKind::Independent) {
                settings.Seed = base.Seed + run;
            } else {
                settings.FirstDraw = draws;
                draws += DrawsPerRun(settings);
            }
            runs.push_back(settings);
        }
    }
    return runs;
}

std::vector<ExperimentSettings> SizeSweepSettings(const ExperimentSettings& base,
                                                  const std::vector<int>& edges,
                                                  std::int64_t sweeps,
                                                  const std::vector<double>& temperatures,
                                                  int repeats) {
    std::vector<ExperimentSettings> runs;
    ExperimentSettings next = base;
    for (int edge : edges) {
        next.Edge = edge;
        next.Steps = sweeps * SiteCount(next);
        const std::vector<ExperimentSettings> these = SweepSettings(next, temperatures, repeats);
        if (these.empty()) continue;
        if (base.Generator == GeneratorKind::Independent)
            next.Seed = these.back().Seed + 1;
        else
            next.FirstDraw = these.back().FirstDraw + DrawsPerRun(these.back());
        runs.insert(runs.end(), these.begin(), these.end());
    }
    return runs;
}

std::vector<ExperimentResult> RunExperiments(const std::vector<ExperimentSettings>& runs,
                                             bool keepTrace, unsigned threads) {
    const std::function<ExperimentResult(std::size_t)> job = [&](std::size_t i) {
        return RunExperiment(runs[i], keepTrace);
    };
    return montecarlo::ParallelMap<ExperimentResult>(runs.size(), job, threads);
}

bool RunExperiments(const std::vector<ExperimentSettings>& runs, bool keepTrace, unsigned threads,
                    const std::function<bool(std::size_t, ExperimentResult&&)>& take) {
    const std::function<ExperimentResult(std::size_t)> job = [&](std::size_t i) {
        return RunExperiment(runs[i], keepTrace);
    };
    return montecarlo::ParallelForEachInOrder<ExperimentResult>(runs.size(), job, take, threads);
}

std::int64_t RunMemoryBytes(const ExperimentSettings& settings) {
    const std::int64_t edge = settings.Edge + 2;
    const std::int64_t records = WholeSweeps(settings) + 1;
    // The trace, then |m|, m, e, the temperature, the field, m^2 and m^4 of
    // every whole sweep, the prepared sums of the two moments beyond the
    // three ErrorWorkBytes counts, and what taking the errors holds.
    std::int64_t bytes = edge * edge + records * static_cast<std::int64_t>(sizeof(SweepRecord)) +
                         8 * records * static_cast<std::int64_t>(sizeof(double)) +
                         montecarlo::ErrorWorkBytes(static_cast<std::size_t>(records)) +
                         ResultMemoryBytes(settings, false);
    // A cluster update's site map (and Swendsen-Wang's forest and marks),
    // and Wolff's pilot copy of the lattice and its stack.
    if (settings.Update != Algorithm::Metropolis) bytes += 14 * edge * edge;
    return bytes;
}

std::int64_t ResultMemoryBytes(const ExperimentSettings& settings, bool keepTrace) {
    constexpr std::int64_t kRecord = 1024;  // the settings and averages
    return kRecord +
           (keepTrace ? (WholeSweeps(settings) + 1) * static_cast<std::int64_t>(sizeof(SweepRecord))
                      : 0);
}

}  // namespace ising
