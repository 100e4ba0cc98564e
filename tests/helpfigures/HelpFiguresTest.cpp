// The help quotes numbers from runs: the start-up run's energy, coincident
// pairs, the band the program's generator makes, an M(T) table, means with
// their errors and spreads over seeds. Each quoted figure is marked in the
// page's source with the run and observable that make it,
// <span data-figure="run.observable">-1,234.5</span>; a value the help says
// has no error bar with <span data-too-short="run.observable">too short</span>;
// and each worked example's output with the command that prints it,
// <pre data-command="...">. Here the engines make every marked figure again,
// and the runners print every example again, so a change that moves a number
// the help teaches fails. An error is a figure only where the run supports one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "gas/Experiment.h"
#include "gas/GasSpecies.h"
#include "gas/GasState.h"
#include "gas/PairPotential.h"
#include "gas/Pressure.h"
#include "gas/Simulation.h"
#include "gas/Sweep.h"
#include "ising/ExactSolution.h"
#include "ising/Experiment.h"
#include "montecarlo/Statistics.h"
#include "montecarlo/Xoshiro256.h"

namespace {

using Figures = std::map<std::string, double>;

std::vector<std::filesystem::path> HelpSources() {
    std::vector<std::filesystem::path> files;
    std::stringstream folders(TAMRIX_HELP_FOLDERS);
    std::string folder;
    while (std::getline(folders, folder, '|'))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".htm") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The text a reader sees for a piece of page source.
std::string Unescape(std::string text) {
    text = std::regex_replace(text, std::regex("<[^>]*>"), "");
    for (const auto& [entity, plain] :
         std::vector<std::pair<std::string, std::string>>{{"&minus;", "-"},
                                                          {"&nbsp;", " "},
                                                          {"&plusmn;", "\u00b1"},
                                                          {"&lt;", "<"},
                                                          {"&gt;", ">"},
                                                          {"&quot;", "\""},
                                                          {"&amp;", "&"}})
        text = ReplaceAll(text, entity, plain);
    return text;
}

// A quoted figure as a number and the decimals it is quoted to: "+726.4",
// "-2,269.8", "0.82", "3".
bool ParseQuoted(const std::string& quoted, double& value, int& decimals) {
    std::string digits;
    for (char c : Unescape(quoted))
        if (c != ',' && c != ' ' && c != '+') digits += c;
    if (!std::regex_match(digits, std::regex(R"(-?\d+(\.\d+)?)"))) return false;
    const std::size_t point = digits.find('.');
    decimals = point == std::string::npos ? 0 : static_cast<int>(digits.size() - point - 1);
    value = std::stod(digits);
    return true;
}

// ---- Gas runs -------------------------------------------------------------

struct GasRun {
    int Species = 0;  // the System list's order: He, Ar, Xe, H2, N2, O2, CH4, CCl4
    std::string Temperature = "100";
    std::string Box = "40";
    std::string Configurations = "30000";
    gas::Generator Kind = gas::Generator::Program;
    int Click = 1;  // the run's place among successive clicks after a start
    std::int32_t AverageFrom = 0;
    bool AverageFromData = false;
    gas::ModelSwitches Model;
    bool PairCorrelation = false;
    std::int32_t TraceInterval = 0;
    std::uint64_t Seed = montecarlo::kDefaultSeed;
};

// A mean's figures: the value, and its error only where the run supports one.
void AddMean(Figures& figures, const std::string& name, const montecarlo::MeanAndError& value) {
    figures[name] = value.Mean;
    figures[name + "known"] = value.ErrorKnown ? 1 : 0;
    if (value.ErrorKnown) figures[name + "error"] = value.StandardError;
    figures[name + "tau"] = value.TauInt;
    figures[name + "effective"] = value.EffectiveSamples;
}

Figures MeasureGas(const GasRun& run) {
    gas::GasState state;
    gas::InitializeGasState(state);
    gas::SilentRunView view;
    const gas::RunInputs inputs{run.Configurations, run.Box, run.Temperature, run.Species};
    gas::ExperimentOptions options;
    options.Kind = run.Kind;
    options.Observe = true;
    options.AverageFrom = run.AverageFrom;
    options.AverageFromData = run.AverageFromData;
    options.Model = run.Model;
    options.Seed = run.Seed;
    options.PairCorrelation = run.PairCorrelation;
    options.TraceInterval = run.TraceInterval;
    gas::ExperimentResult result;
    for (int click = 1; click <= run.Click; ++click) {
        // Earlier clicks are the plain run, as the window makes them.
        if (click < run.Click) {
            gas::RunGas(state, inputs, view);
            continue;
        }
        const gas::RunResult done = gas::RunGas(state, inputs, view, options, &result);
        EXPECT_EQ(done.End, gas::RunEnd::Finished) << done.Refusal;
    }
    Figures figures{{"energy", result.TotalEnergy},
                    {"rejected", result.FractionRejected},
                    {"pairs", result.CoincidentPairs},
                    {"particles", result.Particles},
                    {"perparticle", result.EnergyPerParticle},
                    {"pereps", result.EnergyPerParticleEpsilon},
                    {"from", result.AverageFrom},
                    {"drifts", result.Drifts ? 1 : 0},
                    {"contrast", result.StripContrast}};
    AddMean(figures, "mean", result.MeanEnergy);
    AddMean(figures, "meaneps",
            montecarlo::Scaled(result.MeanEnergy, 1.0 / (result.Particles * result.Epsilon)));
    // The band: particles in each of ten upright strips of the box.
    std::array<int, 10> strips{};
    for (std::int32_t i = 1; i <= state.ParticleCount; ++i) {
        const std::int32_t x =
            std::clamp(state.PosX[static_cast<std::size_t>(i)], 0, state.BoxLength);
        ++strips[static_cast<std::size_t>(std::min(9, x * 10 / (state.BoxLength + 1)))];
    }
    figures["densest"] = *std::max_element(strips.begin(), strips.end());
    figures["emptiest"] = *std::min_element(strips.begin(), strips.end());
    for (const gas::TracePoint& point : result.Trace) {
        figures["e" + std::to_string(point.Step)] = point.Energy;
        figures["a" + std::to_string(point.Step)] = point.Acceptance;
    }
    const gas::PairCorrelationResult& g = result.PairCorrelation;
    if (!g.G.empty()) {
        const auto peak = std::max_element(g.G.begin(), g.G.end());
        const std::size_t at = static_cast<std::size_t>(peak - g.G.begin());
        figures["gpeak"] = *peak;
        figures["rpeak"] = g.RadiusAngstrom[at];
    }
    return figures;
}

// The same run with `seeds` seeds from run.Seed on: the spread over seeds of
// its mean, in K (low, high, sd) and per particle in epsilon (epslow,
// epshigh), and the rms of the errors the runs print (rmserror, with known
// the number of runs that print one).
Figures MeasureGasSeeds(const GasRun& run, int seeds) {
    gas::SweepPlan plan;
    plan.Settings = {{run.Species, run.Temperature, run.Box}};
    plan.ConfigurationsText = run.Configurations;
    plan.Repeats = seeds;
    plan.Options.Kind = gas::Generator::Independent;
    plan.Options.Seed = run.Seed;
    plan.Options.Model = run.Model;
    plan.Options.AverageFrom = run.AverageFrom;
    plan.Options.AverageFromData = run.AverageFromData;
    std::vector<double> means, perEpsilon;
    double squaredErrors = 0.0;
    int known = 0;
    for (const gas::SweepRun& one : gas::RunSweep(plan)) {
        const gas::ExperimentResult& r = one.Record.Result;
        means.push_back(r.MeanEnergy.Mean);
        perEpsilon.push_back(r.MeanEnergy.Mean / (r.Particles * r.Epsilon));
        if (!r.MeanEnergy.ErrorKnown) continue;
        ++known;
        squaredErrors += r.MeanEnergy.StandardError * r.MeanEnergy.StandardError;
    }
    Figures figures{{"low", *std::min_element(means.begin(), means.end())},
                    {"high", *std::max_element(means.begin(), means.end())},
                    {"sd", montecarlo::Describe(means).StandardDeviation},
                    {"epslow", *std::min_element(perEpsilon.begin(), perEpsilon.end())},
                    {"epshigh", *std::max_element(perEpsilon.begin(), perEpsilon.end())},
                    {"known", known},
                    {"seeds", seeds}};
    if (known > 0) figures["rmserror"] = std::sqrt(squaredErrors / known);
    // The same in units of epsilon per particle (every run of a setting has the same N).
    if (known > 0) figures["epsrms"] = figures["rmserror"] * (perEpsilon[0] / means[0]);
    return figures;
}

GasRun Helium100(gas::Generator kind) {
    GasRun run;
    run.Kind = kind;
    run.AverageFrom = 15001;
    return run;
}

GasRun Helium20(gas::Generator kind) {
    GasRun run;
    run.Temperature = "20";
    run.Configurations = "100000";
    run.Kind = kind;
    run.AverageFrom = 50001;
    run.TraceInterval = 1000;
    run.PairCorrelation = true;
    return run;
}

GasRun Argon100(gas::Generator kind) {
    GasRun run;
    run.Species = 1;
    run.Configurations = "100000";
    run.Kind = kind;
    return run;
}

GasRun Lattice(int species) {
    GasRun run;
    run.Species = species;
    run.Configurations = "1";
    return run;
}

GasRun Helium(const std::string& temperature, gas::Generator kind) {
    GasRun run;
    run.Temperature = temperature;
    run.Kind = kind;
    return run;
}

// Corresponding states: 300,000 steps, the part averaged chosen from the data.
GasRun Scaled(int species, const std::string& temperature, const std::string& box) {
    GasRun run;
    run.Species = species;
    run.Temperature = temperature;
    run.Box = box;
    run.Configurations = "300000";
    run.Kind = gas::Generator::Independent;
    run.AverageFromData = true;
    return run;
}

// Helium at 20 K for 100,000 steps, averaged from the step the series chooses.
GasRun Helium20Auto() {
    GasRun run;
    run.Temperature = "20";
    run.Configurations = "100000";
    run.Kind = gas::Generator::Independent;
    run.AverageFromData = true;
    return run;
}

GasRun Box(const std::string& box) {
    GasRun run;
    run.Box = box;
    return run;
}

GasRun Click(const std::string& configurations, int click) {
    GasRun run;
    run.Configurations = configurations;
    run.Click = click;
    return run;
}

// ---- Ising runs -----------------------------------------------------------

Figures MeasureIsing(const ising::ExperimentSettings& settings) {
    const ising::ExperimentResult result = ising::RunExperiment(settings, false);
    const ising::Observables& a = result.Averages;
    Figures figures{
        {"nplus", static_cast<double>(result.FinalUpCount) /
                      static_cast<double>(ising::SiteCount(settings))},
        {"final", static_cast<double>(result.FinalEnergy)},
        // Unlike neighbour pairs: E = -2N J + 2 J x unlike on the periodic lattice.
        {"unlike", static_cast<double>(result.FinalEnergy + 2 * ising::SiteCount(settings)) / 2.0},
        {"from", static_cast<double>(a.EquilibrationSweeps + 1)}};
    AddMean(figures, "absm", a.AbsMagnetisation);
    AddMean(figures, "energy", a.EnergyPerSpin);
    AddMean(figures, "c", a.HeatCapacity);
    AddMean(figures, "chi", a.Susceptibility);
    return figures;
}

// Kaufman's exact <E>/N and C of the L x L torus at the M(T) table's temperatures.
Figures ExactFiniteLattice(int edge) {
    Figures figures;
    for (const auto& [name, temperature] : std::vector<std::pair<const char*, double>>{
             {"150", 1.5}, {"200", 2.0}, {"227", 2.27}, {"250", 2.5}, {"300", 3.0}}) {
        const ising::FiniteLatticeAverages exact = ising::KaufmanAverages(edge, temperature);
        figures[std::string("e") + name] = exact.EnergyPerSpin;
        figures[std::string("c") + name] = exact.HeatCapacityPerSpin;
    }
    return figures;
}

ising::ExperimentSettings IsingWindow(double temperature) {
    ising::ExperimentSettings settings;
    settings.Temperature = temperature;
    return settings;
}

// A run of the independent generator: `sweeps` sweeps from `start`, the
// default equilibration (the first fifth).
ising::ExperimentSettings IsingIndependent(double temperature, int edge, int sweeps,
                                           ising::StartPattern start) {
    ising::ExperimentSettings settings;
    settings.Temperature = temperature;
    settings.Edge = edge;
    settings.Start = start;
    settings.Steps = static_cast<std::int64_t>(sweeps) * edge * edge;
    settings.Generator = ising::GeneratorKind::Independent;
    settings.EquilibrationSweeps = sweeps / 5;
    return settings;
}

// The sweep the exercises use: random start, 2000 sweeps, the first 400 left out.
ising::ExperimentSettings IsingLong(double temperature, ising::StartPattern start) {
    ising::ExperimentSettings settings;
    settings.Temperature = temperature;
    settings.Start = start;
    settings.Steps = 2000 * 400;
    settings.EquilibrationSweeps = 400;
    settings.Generator = ising::GeneratorKind::Independent;
    return settings;
}

// ---- The lessons of Tamrix Lab --------------------------------------------

// The spread of a figure over the seeds 20261215, 20261216, ...: a lesson
// runs with the independent generator, so its page quotes what five seeds give.
void Spread(Figures& figures, const std::string& name, const std::vector<double>& values) {
    figures[name + "min"] = *std::min_element(values.begin(), values.end());
    figures[name + "max"] = *std::max_element(values.begin(), values.end());
}

constexpr int kLessonSeeds = 5;

// A gas lesson: hard core, the independent generator, and a ramp of the
// temperature to `to` over `rampSteps` from the first step (0: none).
Figures MeasureGasLesson(int species, const std::string& temperature, const std::string& box,
                         const std::string& steps, bool minimumImage, double to,
                         std::int32_t rampSteps) {
    std::vector<double> final, peak, start, acceptance;
    for (int seed = 0; seed < kLessonSeeds; ++seed) {
        gas::GasState state;
        gas::InitializeGasState(state);
        const gas::ReadResult read =
            gas::ReadRunParameters(state, steps, box, temperature, species, {});
        EXPECT_TRUE(read.Accepted) << read.Refusal;
        EXPECT_TRUE(gas::BuildTables(state, read.Parameters, [] { return true; }));
        gas::PlaceLattice(state, read.Parameters);
        gas::ExperimentOptions options;
        options.Kind = gas::Generator::Independent;
        options.Seed = montecarlo::kDefaultSeed + static_cast<std::uint64_t>(seed);
        options.Model = {true, minimumImage};
        options.Observe = true;
        options.TraceInterval = state.ConfigCount / 10;
        options.PairCorrelation = true;
        gas::GasExperiment experiment(state, read.Parameters, options);
        if (rampSteps > 0) experiment.StartRamp(state.Temperature, to, rampSteps);
        experiment.Advance(state.ConfigCount);
        bool completed = true;
        const gas::ExperimentResult r =
            experiment.Finish(experiment.FullEnergy([] { return true; }, completed));
        final.push_back(r.TotalEnergy / r.Particles);
        peak.push_back(*std::max_element(r.PairCorrelation.G.begin(), r.PairCorrelation.G.end()));
        start.push_back(r.Trace.front().Energy / r.Particles);
        acceptance.push_back(1.0 - r.FractionRejected);
    }
    Figures figures{{"start", start.front()}};
    Spread(figures, "final", final);
    Spread(figures, "gpeak", peak);
    Spread(figures, "accepted", acceptance);
    return figures;
}

// The isotherms of the lesson on the equation of state, as one tamrix-gas
// command makes them: argon in 40 A with the hard core and the minimum image,
// the independent generator from the default seed (run k of the sweep takes
// seed + k - 1), 200,000 steps each, the pressure every 2 sweeps from step
// 50,001. Point i of the isotherm at `label` gives label + "rho" + i
// (rho sigma^2), "z" + i and "p" + i (Z and P sigma^2 / epsilon, with their
// errors), and "virial" + i (1 + B2 (N - 1) / A).
constexpr std::int32_t kIsothermParticles[] = {7, 14, 27, 41, 55};

Figures MeasureIsotherms(const std::vector<std::pair<std::string, std::string>>& isotherms) {
    gas::SweepPlan plan;
    for (const auto& [label, temperature] : isotherms)
        for (std::int32_t particles : kIsothermParticles)
            plan.Settings.push_back({1, temperature, "40", particles});
    plan.ConfigurationsText = "200000";
    plan.Options.Kind = gas::Generator::Independent;
    plan.Options.Model = {true, true};
    plan.Options.AverageFrom = 50001;
    plan.Options.Pressure = true;
    plan.Options.PressureSweeps = 2;
    Figures figures;
    for (const gas::SweepRun& run : gas::RunSweep(plan)) {
        EXPECT_EQ(run.Run.End, gas::RunEnd::Finished) << run.Run.Refusal;
        const gas::PressureResult& p = run.Record.Result.Pressure;
        EXPECT_TRUE(p.Defined) << p.Undefined;
        const std::string point = std::to_string(run.Setting % std::size(kIsothermParticles) + 1);
        const std::string& label = isotherms[run.Setting / std::size(kIsothermParticles)].first;
        figures[label + "rho" + point] = p.ReducedDensity;
        figures[label + "virial" + point] = p.VirialLineZ;
        AddMean(figures, label + "z" + point, p.Compressibility);
        AddMean(figures, label + "p" + point, p.Reduced);
    }
    return figures;
}

// The magnet under a field cycle: the loop's area over five seeds.
Figures MeasureHysteresis(double temperature, double amplitude, std::int64_t sweepsPerLeg) {
    std::vector<double> areas;
    for (int seed = 0; seed < kLessonSeeds; ++seed) {
        ising::ExperimentSettings settings;
        settings.Temperature = temperature;
        settings.Start = ising::StartPattern::Up;
        settings.Generator = ising::GeneratorKind::Independent;
        settings.Seed = montecarlo::kDefaultSeed + static_cast<std::uint64_t>(seed);
        const std::int64_t sweeps = sweepsPerLeg / 2 + 2 * sweepsPerLeg + 1;
        settings.Steps = sweeps * ising::SiteCount(settings);
        ising::ExperimentRun run(settings);
        run.RampField(ising::FieldCycle(0.0, amplitude, sweepsPerLeg));
        run.RunToEnd();
        const std::size_t top = static_cast<std::size_t>(sweepsPerLeg / 2);
        areas.push_back(ising::LoopArea(run.Trace(), ising::SiteCount(settings), top,
                                        top + 2 * static_cast<std::size_t>(sweepsPerLeg)));
    }
    Figures figures;
    Spread(figures, "area", areas);
    return figures;
}

// A magnet from a start at a fixed temperature, five seeds: how many sweeps
// make one independent sample of |m|, and the energy per spin after some sweeps.
Figures MeasureIsingLesson(int edge, double temperature, ising::StartPattern start,
                           std::int64_t sweeps) {
    std::vector<double> perSample;
    std::map<std::int64_t, std::vector<double>> energyAt;
    for (int seed = 0; seed < kLessonSeeds; ++seed) {
        ising::ExperimentSettings settings;
        settings.Edge = edge;
        settings.Temperature = temperature;
        settings.Start = start;
        settings.Generator = ising::GeneratorKind::Independent;
        settings.Seed = montecarlo::kDefaultSeed + static_cast<std::uint64_t>(seed);
        settings.Steps = sweeps * ising::SiteCount(settings);
        settings.EquilibrationSweeps = sweeps / 10;
        const ising::ExperimentResult r = ising::RunExperiment(settings, true);
        perSample.push_back(r.Averages.SweepsPerIndependentSample);
        for (std::int64_t sweep : {1, 10, 100, 1000})
            if (sweep <= static_cast<std::int64_t>(r.Trace.size()))
                energyAt[sweep].push_back(
                    static_cast<double>(r.Trace[static_cast<std::size_t>(sweep - 1)].Energy) /
                    static_cast<double>(ising::SiteCount(settings)));
    }
    Figures figures;
    Spread(figures, "persample", perSample);
    for (const auto& [sweep, values] : energyAt)
        Spread(figures, "e" + std::to_string(sweep), values);
    return figures;
}

// The first step of the first run after a start, with the start-up inputs.
Figures MeasureFirstStep() {
    gas::GasState state;
    gas::InitializeGasState(state);
    const gas::ReadResult read = gas::ReadRunParameters(state, "30000", "40", "100", 0, {});
    EXPECT_TRUE(gas::BuildTables(state, read.Parameters, [] { return true; }));
    gas::PlaceLattice(state, read.Parameters);
    gas::GasExperiment experiment(state, read.Parameters, {});
    gas::StepReport step;
    experiment.Advance(1, &step);
    const std::vector<gas::PairChange> shares = gas::StepPairChanges(
        state, false, step.Particle, step.OldX, step.OldY, step.TrialX, step.TrialY);
    const auto largest = std::max_element(
        shares.begin(), shares.end(),
        [](const auto& a, const auto& b) { return a.After - a.Before < b.After - b.Before; });
    return {{"particle", step.Particle},
            {"u1", step.U1},
            {"u2", step.U2},
            {"u3", step.U3},
            {"u4", step.U4},
            {"oldx", step.OldX / 10.0},
            {"oldy", step.OldY / 10.0},
            {"newx", step.TrialX / 10.0},
            {"newy", step.TrialY / 10.0},
            {"eo", step.OldEnergy},
            {"en", step.NewEnergy},
            {"de", step.EnergyChange},
            {"exponent", step.EnergyChange * step.InverseTemperature},
            {"accepted", step.Accepted ? 1.0 : 0.0},
            {"culprit", largest->Particle},
            {"culpritshare", largest->After - largest->Before}};
}

// ---- The runs the help quotes, by name ------------------------------------

const std::map<std::string, std::function<Figures()>>& Runs() {
    using gas::Generator;
    static const std::map<std::string, std::function<Figures()>> runs = [] {
        std::map<std::string, std::function<Figures()>> table{
            {"he100", [] { return MeasureGas(Helium100(Generator::Program)); }},
            {"he100i", [] { return MeasureGas(Helium100(Generator::Independent)); }},
            {"he20", [] { return MeasureGas(Helium20(Generator::Program)); }},
            {"he20i", [] { return MeasureGas(Helium20(Generator::Independent)); }},
            {"ar100", [] { return MeasureGas(Argon100(Generator::Program)); }},
            {"ar100i", [] { return MeasureGas(Argon100(Generator::Independent)); }},
            {"click2", [] { return MeasureGas(Click("30000", 2)); }},
            {"click3", [] { return MeasureGas(Click("30000", 3)); }},
            {"p8192a", [] { return MeasureGas(Click("8192", 1)); }},
            {"p8192b", [] { return MeasureGas(Click("8192", 2)); }},
            {"p8192c", [] { return MeasureGas(Click("8192", 3)); }},
            {"p16384b", [] { return MeasureGas(Click("16384", 2)); }},
            {"ising05", [] { return MeasureIsing(IsingWindow(0.5)); }},
            {"ising15", [] { return MeasureIsing(IsingWindow(1.5)); }},
            {"ising3", [] { return MeasureIsing(IsingWindow(3.0)); }},
            {"ising5", [] { return MeasureIsing(IsingWindow(5.0)); }},
            // Corresponding states: helium at T* = 1 in 40 A, argon at T* = 1 in 53 A.
            {"cshe", [] { return MeasureGas(Scaled(0, "10.22", "40")); }},
            {"he1022", [] { return MeasureGas(Helium("10.22", gas::Generator::Program)); }},
            {"ar124",
             [] {
                 GasRun run = Helium("124", gas::Generator::Program);
                 run.Species = 1;
                 return MeasureGas(run);
             }},
            {"csar", [] { return MeasureGas(Scaled(1, "124", "53")); }},
            {"ising15up", [] { return MeasureIsing(IsingLong(1.5, ising::StartPattern::Up)); }},
            // Exercise 6: from a random start at 1.5, 200 and 2000 sweeps; above
            // Tc, 20 x 20 and 40 x 40 from an all-up start.
            {"ising15r200",
             [] {
                 return MeasureIsing(IsingIndependent(1.5, 20, 200, ising::StartPattern::Random));
             }},
            {"ising15r2000",
             [] {
                 return MeasureIsing(IsingIndependent(1.5, 20, 2000, ising::StartPattern::Random));
             }},
            {"ising3l20",
             [] { return MeasureIsing(IsingIndependent(3.0, 20, 2000, ising::StartPattern::Up)); }},
            {"ising3l40",
             [] { return MeasureIsing(IsingIndependent(3.0, 40, 2000, ising::StartPattern::Up)); }},
            {"exact20", [] { return ExactFiniteLattice(20); }},
            // Exercise 7 over seeds 1 to 4 of each gas; exercise 9 over seeds 1 to 4.
            {"cshe4",
             [] {
                 GasRun run = Scaled(0, "10.22", "40");
                 run.Seed = 1;
                 return MeasureGasSeeds(run, 4);
             }},
            {"csar4",
             [] {
                 GasRun run = Scaled(1, "124", "53");
                 run.Seed = 1;
                 return MeasureGasSeeds(run, 4);
             }},
            {"he20auto", [] { return MeasureGas(Helium20Auto()); }},
            {"he20from1001",
             [] {
                 GasRun run = Helium20Auto();
                 run.AverageFromData = false;
                 run.AverageFrom = 1001;
                 return MeasureGas(run);
             }},
            {"he20auto4",
             [] {
                 GasRun run = Helium20Auto();
                 run.Seed = 1;
                 return MeasureGasSeeds(run, 4);
             }},
            // Exercise 13 with the hard core.
            {"ar100hc",
             [] {
                 GasRun run = Argon100(Generator::Independent);
                 run.Model.HardCore = true;
                 return MeasureGas(run);
             }},
            // The lessons of Tamrix Lab.
            {"firststep", [] { return MeasureFirstStep(); }},
            {"melt",
             [] { return MeasureGasLesson(1, "10", "40", "300000", false, 150.0, 250000); }},
            {"cold", [] { return MeasureGasLesson(1, "10", "40", "300000", false, 10.0, 0); }},
            {"condense",
             [] { return MeasureGasLesson(1, "150", "60", "200000", true, 30.0, 150000); }},
            {"warm", [] { return MeasureGasLesson(1, "150", "60", "200000", true, 150.0, 0); }},
            {"loop15", [] { return MeasureHysteresis(1.5, 1.5, 300); }},
            {"loop35", [] { return MeasureHysteresis(3.5, 1.5, 300); }},
            {"quench",
             [] { return MeasureIsingLesson(100, 1.5, ising::StartPattern::Random, 100); }},
            {"crit227", [] { return MeasureIsingLesson(32, 2.27, ising::StartPattern::Up, 3000); }},
            {"crit3", [] { return MeasureIsingLesson(32, 3.0, ising::StartPattern::Up, 3000); }},
            // The equation of state: argon below its critical temperature
            // (0.40 epsilon/k) and above it (epsilon/k), and the Boyle
            // temperatures of the model's B2.
            {"eos",
             [] {
                 return MeasureIsotherms({{"cold", "49.6"}, {"warm", "124"}});
             }},
            {"boyle",
             [] {
                 Figures figures;
                 for (int index : {0, 1}) {
                     const gas::Species& species =
                         gas::SpeciesTable[static_cast<std::size_t>(index)];
                     const double kelvin = gas::BoyleTemperature(
                         gas::PairPotential::LennardJones(species.EpsilonK, species.SigmaAngstrom),
                         true);
                     const std::string name = index == 0 ? "he" : "ar";
                     figures[name] = kelvin;
                     figures[name + "reduced"] = kelvin / species.EpsilonK;
                 }
                 return figures;
             }},
        };
        const char* species[] = {"he", "ar", "xe", "h2", "n2", "o2", "ch4", "ccl4"};
        for (int i = 0; i < 8; ++i)
            table[std::string("lattice") + species[i]] = [i] { return MeasureGas(Lattice(i)); };
        for (const char* box : {"10", "20", "30", "60"})
            table[std::string("box") + box] = [box] { return MeasureGas(Box(box)); };
        for (const char* t : {"1", "5", "10", "1000", "1e9"}) {
            table[std::string("he") + t] = [t] {
                return MeasureGas(Helium(t, Generator::Program));
            };
            table[std::string("he") + t + "i"] = [t] {
                return MeasureGas(Helium(t, Generator::Independent));
            };
        }
        // The M(T) table as tamrix-ising --temperatures makes it: run k takes seed + k.
        const std::vector<std::pair<const char*, double>> sweep{
            {"m150", 1.5}, {"m200", 2.0}, {"m227", 2.27}, {"m250", 2.5}, {"m300", 3.0}};
        for (std::size_t k = 0; k < sweep.size(); ++k)
            table[sweep[k].first] = [t = sweep[k].second, k] {
                ising::ExperimentSettings settings = IsingLong(t, ising::StartPattern::Random);
                settings.Seed += k;
                return MeasureIsing(settings);
            };
        return table;
    }();
    return runs;
}

const Figures& FiguresOf(const std::string& run) {
    static std::map<std::string, Figures> made;
    const auto found = made.find(run);
    if (found != made.end()) return found->second;
    return made[run] = Runs().at(run)();
}

struct Mark {
    std::string Where;
    std::string Run;
    std::string Observable;
    std::string Quoted;
};

std::vector<Mark> FigureMarks() {
    const std::regex mark(R"re(<span[^>]*data-figure="([\w-]+)\.([\w-]+)"[^>]*>([^<]*)</span>)re");
    std::vector<Mark> marks;
    for (const std::filesystem::path& file : HelpSources()) {
        const std::string text = ReadFile(file);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), mark);
             it != std::sregex_iterator(); ++it)
            marks.push_back({file.filename().string(), (*it)[1], (*it)[2], (*it)[3]});
    }
    return marks;
}

TEST(HelpFiguresTest, EveryQuotedFigureIsWhatTheEngineMakesAtItsQuotedPrecision) {
    const std::vector<Mark> marks = FigureMarks();
    ASSERT_FALSE(marks.empty()) << "no figure marks found in " << TAMRIX_HELP_FOLDERS;
    for (const Mark& mark : marks) {
        SCOPED_TRACE(mark.Where + ": " + mark.Run + "." + mark.Observable + " = " + mark.Quoted);
        if (Runs().count(mark.Run) == 0) {
            ADD_FAILURE() << "no run of that name";
            continue;
        }
        const Figures& figures = FiguresOf(mark.Run);
        const auto made = figures.find(mark.Observable);
        if (made == figures.end()) {
            ADD_FAILURE() << "the run makes no such figure";
            continue;
        }
        double quoted = 0.0;
        int decimals = 0;
        if (!ParseQuoted(mark.Quoted, quoted, decimals)) {
            ADD_FAILURE() << "not a number";
            continue;
        }
        const double scale = std::pow(10.0, decimals);
        EXPECT_EQ(std::llround(made->second * scale), std::llround(quoted * scale))
            << "the engine makes " << made->second;
    }
}

// A value the help says has no error bar: the run must say so too.
TEST(HelpFiguresTest, EveryValueCalledTooShortHasNoErrorInItsRun) {
    const std::regex mark(
        R"re(<span[^>]*data-too-short="([\w-]+)\.([\w-]+)"[^>]*>([^<]*)</span>)re");
    int marks = 0;
    for (const std::filesystem::path& file : HelpSources()) {
        const std::string text = ReadFile(file);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), mark);
             it != std::sregex_iterator(); ++it) {
            ++marks;
            const std::string run = (*it)[1], observable = (*it)[2];
            SCOPED_TRACE(file.filename().string() + ": " + run + "." + observable);
            EXPECT_EQ((*it)[3], "too short");
            if (Runs().count(run) == 0) {
                ADD_FAILURE() << "no run of that name";
                continue;
            }
            const Figures& figures = FiguresOf(run);
            const auto known = figures.find(observable + "known");
            if (known == figures.end()) {
                ADD_FAILURE() << "the run makes no such value";
                continue;
            }
            EXPECT_EQ(known->second, 0.0) << "the run gives this value an error";
        }
    }
    EXPECT_GT(marks, 0) << "no value is marked too short";
}

// A worked example's command, run as the reader would type it, in the
// application folder.
std::string RunCommand(const std::string& command) {
    std::string line = command;
    for (const auto& [name, path] : std::vector<std::pair<std::string, std::string>>{
             {"tamrix-gas", TAMRIX_GAS_RUNNER}, {"tamrix-ising", TAMRIX_ISING_RUNNER}})
        if (line.rfind(name + " ", 0) == 0) line = "'" + path + "'" + line.substr(name.size());
    std::string output;
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe) return "cannot run " + command;
    std::array<char, 4096> buffer{};
    std::size_t read = 0;
    while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), read);
    pclose(pipe);
    return output;
}

std::string TrimEnd(std::string text) {
    std::string trimmed;
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        trimmed += line + "\n";
    }
    while (trimmed.size() > 1 && trimmed[trimmed.size() - 2] == '\n') trimmed.pop_back();
    while (!trimmed.empty() && trimmed.front() == '\n') trimmed.erase(trimmed.begin());
    return trimmed;
}

TEST(HelpFiguresTest, EveryWorkedExamplePrintsWhatItsPageShows) {
    const std::regex example(R"re(<pre[^>]*data-command="([^"]+)"[^>]*>([\s\S]*?)</pre>)re");
    int examples = 0;
    for (const std::filesystem::path& file : HelpSources()) {
        const std::string text = ReadFile(file);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), example);
             it != std::sregex_iterator(); ++it) {
            const std::string command = Unescape((*it)[1]);
            SCOPED_TRACE(file.filename().string() + ": " + command);
            ASSERT_TRUE(command.rfind("tamrix-gas ", 0) == 0 ||
                        command.rfind("tamrix-ising ", 0) == 0);
            EXPECT_EQ(TrimEnd(Unescape((*it)[2])), TrimEnd(RunCommand(command)));
            ++examples;
        }
    }
    EXPECT_GT(examples, 0) << "no worked examples found";
}

TEST(HelpFiguresTest, QuotedFiguresAreReadAsThePageWritesThem) {
    struct Case {
        const char* quoted;
        bool number;
        double value;
        int decimals;
    };
    const Case cases[] = {
        {"&minus;2,269.8", true, -2269.8, 1},
        {"+726.4", true, 726.4, 1},
        {"0.82", true, 0.82, 2},
        {"3", true, 3.0, 0},
        {"1,000", true, 1000.0, 0},
        {"about", false, 0, 0},
        {"", false, 0, 0},
        {"1.2.3", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quoted);
        double value = 0.0;
        int decimals = -1;
        ASSERT_EQ(ParseQuoted(c.quoted, value, decimals), c.number);
        if (!c.number) continue;
        EXPECT_DOUBLE_EQ(value, c.value);
        EXPECT_EQ(decimals, c.decimals);
    }
}

}  // namespace
