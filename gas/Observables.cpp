// The table of a gas run's observables, and the CSV and lines made from it.
#include "gas/Observables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "gas/PairLoop.h"

namespace gas {
namespace {

using Record = ExperimentRecord;

// Seventeen significant digits are enough for a double to read back unchanged. NaN becomes an
// empty cell, which is how the table marks a value the run does not have; an infinity is not
// caught here and prints as inf. The longest text, such as -1.2345678901234567e-308, is 24
// characters, so the buffer has room to spare.
std::string Number(double value) {
    if (std::isnan(value)) return "";
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}
// The 64-bit parameter lets 32-bit and 64-bit counts go through the same function without
// narrowing.
std::string Whole(std::int64_t value) {
    return std::to_string(value);
}
std::string Flag(bool value) {
    return value ? "1" : "0";
}
// An error the series cannot support is left empty.
std::string KnownError(const montecarlo::MeanAndError& value) {
    // The flag decides, not the number: a known error of zero prints as 0, while an unknown one
    // leaves the cell blank whatever StandardError holds.
    return value.ErrorKnown ? Number(value.StandardError) : std::string();
}
montecarlo::MeanAndError PerParticleEpsilon(const ExperimentResult& r) {
    // With 100 particles and an epsilon of 124 K the factor is 1/12400, so a mean of -24800 K
    // becomes -2. Without particles or without a positive epsilon the factor is NaN rather than a
    // division by zero.
    const double factor = r.Particles > 0 && r.Epsilon > 0
                              ? 1.0 / (r.Particles * r.Epsilon)
                              : std::numeric_limits<double>::quiet_NaN();
    return montecarlo::Scaled(r.MeanEnergy, factor);
}

// New columns go at the end, so that readers of old files keep theirs.
const Column kColumns[] = {
    {"species", "", "the gas", [](const Record& r) { return r.Species; }},
    {"temperature_K", "K", "the temperature as the run used it",
     [](const Record& r) { return Number(r.Temperature); }},
    {"box_A", "A", "the box edge", [](const Record& r) { return Whole(r.BoxAngstroms); }},
    {"configurations", "", "Monte Carlo steps of the run",
     [](const Record& r) { return Whole(r.Configurations); }},
    {"run", "", "1 for the first run of a setting", [](const Record& r) { return Whole(r.Run); }},
    {"generator", "", "program or independent",
     [](const Record& r) { return std::string(GeneratorName(r.Result.Kind)); }},
    {"seed", "",
     "the independent generator's seed; for the program's generator its state at the start of "
     "the run",
     [](const Record& r) { return std::to_string(r.Result.Seed); }},
    {"hard_core", "", "1 when a move onto an occupied grid point is rejected",
     [](const Record& r) { return Flag(r.Result.Model.HardCore); }},
    {"minimum_image", "", "1 when pairs interact at their shortest periodic distance",
     [](const Record& r) { return Flag(r.Result.Model.MinimumImage); }},
    {"particles", "", "N, the particles in the box",
     [](const Record& r) { return Whole(r.Result.Particles); }},
    {"rejected", "", "moves rejected", [](const Record& r) { return Whole(r.Result.Rejected); }},
    {"fraction_rejected", "", "the fraction of moves rejected",
     [](const Record& r) { return Number(r.Result.FractionRejected); }},
    {"energy_K", "K", "the full pair sum at the end",
     [](const Record& r) { return Number(r.Result.TotalEnergy); }},
    {"energy_per_particle_K", "K", "that energy per particle",
     [](const Record& r) { return Number(r.Result.EnergyPerParticle); }},
    {"energy_per_particle_epsilon", "", "that energy per particle in units of epsilon",
     [](const Record& r) { return Number(r.Result.EnergyPerParticleEpsilon); }},
    {"traced_energy_K", "K", "the starting energy plus every accepted change",
     [](const Record& r) { return Number(r.Result.TracedEnergy); }},
    {"trace_relative_difference", "", "between the traced energy and the full pair sum",
     [](const Record& r) { return Number(r.Result.TraceRelativeDifference); }},
    {"average_from", "", "the first step of the averaged part",
     [](const Record& r) { return Whole(r.Result.AverageFrom); }},
    {"average_from_data", "", "1 when that step was chosen from the energy series",
     [](const Record& r) { return Flag(r.Result.AverageFromData); }},
    {"mean_energy_K", "K", "the mean energy over the averaged part",
     [](const Record& r) { return Number(r.Result.MeanEnergy.Mean); }},
    {"mean_energy_error_K", "K", "its standard error; empty when the part is too short for one",
     [](const Record& r) { return KnownError(r.Result.MeanEnergy); }},
    {"mean_energy_per_particle_epsilon", "", "the same mean per particle in units of epsilon",
     [](const Record& r) { return Number(PerParticleEpsilon(r.Result).Mean); }},
    {"mean_energy_per_particle_epsilon_error", "", "its standard error",
     [](const Record& r) { return KnownError(PerParticleEpsilon(r.Result)); }},
    {"tau_int_steps", "", "the energy's integrated autocorrelation time in steps",
     [](const Record& r) { return Number(r.Result.MeanEnergy.TauInt); }},
    {"effective_samples", "", "the averaged steps over 2 tau_int",
     [](const Record& r) { return Number(r.Result.MeanEnergy.EffectiveSamples); }},
    {"error_known", "", "1, or 0 when the part is too short for an error",
     [](const Record& r) { return Flag(r.Result.MeanEnergy.ErrorKnown); }},
    {"drifts", "", "1 when the part's halves differ by more than 3 standard errors",
     [](const Record& r) { return Flag(r.Result.Drifts); }},
    {"coincident_pairs", "", "pairs of particles on the same grid point at the end",
     [](const Record& r) { return Whole(r.Result.CoincidentPairs); }},
    {"strip_contrast", "",
     "the densest tenth of the box across x over the emptiest, counted once a sweep over the "
     "averaged part; inf when a tenth stayed empty, about 1 for a uniform fluid",
     [](const Record& r) { return Number(r.Result.StripContrast); }},
};

// The distance from each particle to its nearest other particle, in
// angstroms, averaged over the particles: about 1/(2 sqrt(density)) for an
// ideal gas, and near the pair potential's minimum in a liquid.
double NearestNeighbourDistance(const GasState& state, bool minimumImage) {
    const std::int32_t n = state.ParticleCount;
    // A lone particle would keep the starting maximum below and report about 3e8 angstroms, and an
    // empty box would divide by zero.
    if (n < 2) return std::numeric_limits<double>::quiet_NaN();
    // Particles are numbered from 1, so slot 0 stays unused and the vector is one longer than the
    // count. The maximum as starting value loses to any real squared distance.
    std::vector<std::int64_t> nearest(static_cast<std::size_t>(n) + 1,
                                      std::numeric_limits<std::int64_t>::max());
    // The loop keeps squared distances in whole grid units, which order the same way as the
    // distances themselves, so one square root per particle at the end is enough.
    ForEachPair(state, minimumImage,
                [&](std::int32_t k, std::int32_t l, std::int32_t dx, std::int32_t dy) {
                    // Widened before multiplying, because a 32-bit product already overflows at a
                    // separation of 46341 grid units.
                    const std::int64_t squared = std::int64_t{dx} * dx + std::int64_t{dy} * dy;
                    // Both ends of the pair are updated, so a pair needs to be visited just once,
                    // in either order.
                    std::int64_t& a = nearest[static_cast<std::size_t>(k)];
                    std::int64_t& b = nearest[static_cast<std::size_t>(l)];
                    a = std::min(a, squared);
                    b = std::min(b, squared);
                });
    double sum = 0.0;
    for (std::int32_t k = 1; k <= n; ++k)
        sum += std::sqrt(static_cast<double>(nearest[static_cast<std::size_t>(k)]));
    // Two particles 30 and 40 grid units apart in x and y have a squared distance of 2500 and 50
    // units each, so the sum of 100 gives 0.1 * 100 / 2 = 5 angstroms.
    return 0.1 * sum / n;  // grid units of 0.1 A
}

// The pressure's values (docs/pressure.md), NaN where the run has none.
montecarlo::MeanAndError Defined(const ExperimentResult& r, const montecarlo::MeanAndError& v) {
    // A run without a pressure gets a NaN mean, and that NaN is what CsvRow tests to blank the
    // cells. The other fields keep their defaults, so no stale error or sample count travels with
    // it.
    if (r.Pressure.Defined) return v;
    montecarlo::MeanAndError none;
    none.Mean = std::numeric_limits<double>::quiet_NaN();
    return none;
}
// Wraps a calculated number that has no sampling error. ErrorKnown is set even when the mean is
// NaN, so a reader has to look at the mean first, as CsvRow and SampledLine do.
montecarlo::MeanAndError Exactly(const ExperimentResult& r, double value) {
    montecarlo::MeanAndError exact;
    exact.Mean = r.Pressure.Defined ? value : std::numeric_limits<double>::quiet_NaN();
    exact.ErrorKnown = true;
    return exact;
}

// A row is measured either from the particle state, through the first function, or from the
// finished result, through the second, with nullptr in the first slot. WantsPressure and
// PressureNames take a result function to mean that the row needs the pressure calculation, so a
// new row of that kind is treated as a pressure too. The trailing true marks an exact value, which
// is written without sampling statistics. The order here is the order of the name lists.
const SampledObservable kSampled[] = {
    {"nearest_neighbour_A", "A", "mean nearest-neighbour distance",
     "the distance from each particle to its nearest other particle, averaged over the particles",
     NearestNeighbourDistance},
    {"pressure", "K/A^2", "pressure P/k",
     "P/k_B of the periodic box, exact for the grid model: the free energy of taking out an "
     "empty grid line (needs --minimum-image)",
     nullptr, [](const ExperimentResult& r) { return Defined(r, r.Pressure.Pressure); }},
    {"pressure_interaction", "K/A^2", "its interaction part P/k - NT/A",
     "the pressure less the ideal gas's N T / A", nullptr,
     [](const ExperimentResult& r) { return Defined(r, r.Pressure.Interaction); }},
    {"reduced_pressure", "", "P sigma^2/epsilon", "the pressure in units of epsilon / sigma^2",
     nullptr, [](const ExperimentResult& r) { return Defined(r, r.Pressure.Reduced); }},
    {"compressibility_factor", "", "Z = PA/(NkT)", "the compressibility factor, 1 for an ideal gas",
     nullptr, [](const ExperimentResult& r) { return Defined(r, r.Pressure.Compressibility); }},
    {"virial_pressure", "K/A^2", "P/k from the continuous force's virial (an approximation)",
     "N T / A plus the virial of the continuous Lennard-Jones force at the exact distances, which "
     "the grid's rounded energies only approximate",
     nullptr, [](const ExperimentResult& r) { return Defined(r, r.Pressure.VirialPressure); }},
    {"second_virial_A2", "A^2", "B2 of the model (exact)",
     "the second virial coefficient of the grid model, summed over the grid: Z = 1 + B2 (N-1)/A "
     "at low density",
     nullptr, [](const ExperimentResult& r) { return Exactly(r, r.Pressure.SecondVirial); }, true},
    {"second_virial_sigma2", "", "B2/sigma^2 of the model (exact)", "the same in units of sigma^2",
     nullptr,
     [](const ExperimentResult& r) {
         // The quotient is formed even for a run without a pressure; Exactly then discards it and
         // returns NaN.
         return Exactly(r, r.Pressure.SecondVirial / (r.Pressure.Sigma * r.Pressure.Sigma));
     },
     true},
    {"second_virial_continuum_A2", "A^2", "B2 of the continuous Lennard-Jones gas (exact)",
     "the continuum's integral, beside the grid's sum", nullptr,
     [](const ExperimentResult& r) { return Exactly(r, r.Pressure.ContinuumSecondVirial); }, true},
    // What a chart of Z against density needs beside Z: where the point sits,
    // and the virial line there (the ideal gas's is Z = 1).
    {"density_sigma2", "", "density rho sigma^2", "N sigma^2 / A, the density in units of sigma^-2",
     nullptr, [](const ExperimentResult& r) { return Exactly(r, r.Pressure.ReducedDensity); },
     true},
    {"virial_Z", "", "virial line Z = 1 + B2 (N-1)/A",
     "the low-density line of Z at this N and box, from the model's exact B2", nullptr,
     [](const ExperimentResult& r) { return Exactly(r, r.Pressure.VirialLineZ); }, true},
};

// Steps between a sampled value's samples.
double StepsPerSample(const SampledValue& value, const ExperimentResult& result) {
    // A spacing of zero or less stands for one sample a sweep, that is one step per particle and
    // at least 1. With 200 particles a TauInt of 3 samples is therefore written by CsvRow as 600
    // steps.
    return static_cast<double>(value.StepsPerSample > 0 ? value.StepsPerSample
                                                        : std::max(1, result.Particles));
}

// The five columns of a sampled mean, after its name.
constexpr std::string_view kSampledSuffixes[] = {"", "_err", "_tau_int_steps", "_effective_samples",
                                                 "_error_known"};

}  // namespace

// The span views a static table, so it stays valid for the whole program and callers need no copy.
std::span<const Column> Columns() {
    return kColumns;
}

std::span<const SampledObservable> SampledObservables() {
    return kSampled;
}

// The first row with the name wins, so names in the table must be unique. The pointer leads into
// the static table and must not be freed. An unknown name gives nullptr, which CsvRow and
// SampledLine accept: the value is then handled as an ordinary sampled mean under its own name.
const SampledObservable* FindSampled(std::string_view name) {
    for (const SampledObservable& observable : kSampled)
        if (observable.Name == name) return &observable;
    return nullptr;
}

// Asking for one of the pressure rows by name has the same effect as the option itself. Names not
// in the table are passed over here without an error.
bool WantsPressure(const ExperimentOptions& options) {
    if (options.Pressure) return true;
    for (const std::string& name : options.Sampled)
        if (const SampledObservable* observable = FindSampled(name);
            observable && observable->FromRun)
            return true;
    return false;
}

// Picks the rows by their result function rather than by name, so a row added to the table is
// included without a change here.
std::vector<std::string> PressureNames() {
    std::vector<std::string> names;
    for (const SampledObservable& observable : kSampled)
        if (observable.FromRun) names.emplace_back(observable.Name);
    return names;
}

// Joined with a comma and a blank for people to read, unlike the header, whose commas have no
// blank after them.
std::string SampledNames() {
    std::string names;
    for (const SampledObservable& observable : kSampled)
        names += std::string(names.empty() ? "" : ", ") + std::string(observable.Name);
    return names;
}

// The fixed columns come first, then five for each sampled name: pressure gives pressure,
// pressure_err, pressure_tau_int_steps, pressure_effective_samples and pressure_error_known.
// CsvRow must write its cells in this same order. Names are neither checked against the table nor
// quoted, and the caller adds the line end.
std::string CsvHeader(std::span<const std::string> sampled) {
    std::string header;
    for (const Column& column : kColumns)
        header += std::string(header.empty() ? "" : ",") + std::string(column.Name);
    for (const std::string& name : sampled)
        for (std::string_view suffix : kSampledSuffixes) header += "," + name + std::string(suffix);
    return header;
}

// Takes the names from the result, so the header fits that result's own row. Rows of other runs
// line up under it if they sampled the same values in the same order.
std::string CsvHeader(const ExperimentResult& result) {
    std::vector<std::string> names;
    for (const SampledValue& value : result.Sampled) names.push_back(value.Name);
    return CsvHeader(names);
}

std::string CsvRow(const ExperimentRecord& record) {
    std::string row;
    for (const Column& column : kColumns) {
        // The comma depends on the column's address, not on the row being empty, so an empty first
        // cell still gets its separator.
        if (&column != kColumns) row += ',';
        row += column.Cell(record);
    }
    for (const SampledValue& sampled : record.Result.Sampled) {
        const montecarlo::MeanAndError& v = sampled.Value;
        // The tau_int column is in steps, as the energy's is; an exact value
        // has an error of 0 and no samples.
        const SampledObservable* observable = FindSampled(sampled.Name);
        // A run without a pressure leaves its five cells empty.
        if (observable && observable->FromRun && std::isnan(v.Mean)) {
            // Each comma opens one cell, so their number must equal the number of suffixes in
            // kSampledSuffixes. Even error_known stays blank here instead of being 0. This test
            // comes before the exact case because exact rows can be NaN too.
            row += ",,,,,";
            continue;
        }
        if (observable && observable->Exact) {
            row += ',';
            row += Number(v.Mean);
            // Error 0, no tau, no sample count, error known: a value of -12.5 gives the five cells
            // -12.5, 0, empty, empty and 1.
            row += ",0,,,1";
            continue;
        }
        // Appended piece by piece: GCC 12 warns (-Wrestrict, a false
        // positive) on "," + a string made in the same expression.
        for (const std::string& cell : {Number(v.Mean), KnownError(v),
                                        Number(v.TauInt * StepsPerSample(sampled, record.Result)),
                                        Number(v.EffectiveSamples), Flag(v.ErrorKnown)})
            row.append(",").append(cell);
    }
    return row;
}

// Makes one line of the printed report without a line end. An empty string means that the row has
// nothing to print, so a caller should skip it rather than print a blank line. The checks run from
// the missing pressure to the missing mean to the exact value; a missing pressure also has a NaN
// mean and would otherwise be reported as n/a without its reason.
std::string SampledLine(const SampledValue& value, const ExperimentResult& result) {
    const SampledObservable* observable = FindSampled(value.Name);
    const std::string_view label = observable ? observable->Label : value.Name;
    const std::string_view unit = observable ? observable->Unit : std::string_view();
    // A run without a pressure says why, once, under the first of its rows.
    if (observable && observable->FromRun && !result.Pressure.Defined) {
        // Finds the first pressure row of the result and compares addresses, so value must be a
        // reference to an element of result.Sampled. A copy would match nothing, and the reason
        // would not be printed.
        for (const SampledValue& other : result.Sampled) {
            const SampledObservable* row = FindSampled(other.Name);
            if (row && row->FromRun) {
                if (&other != &value) return {};
                break;
            }
        }
        return "  " + std::string(result.Pressure.Undefined);
    }
    // No value to average (one particle has no nearest neighbour).
    if (!std::isfinite(value.Value.Mean)) return "  " + std::string(label) + " = n/a";
    // An exact value has no samples to give a spacing or an error, so it is printed alone with six
    // significant digits.
    if (observable && observable->Exact) {
        char number[32];
        std::snprintf(number, sizeof number, "%.6g", value.Value.Mean);
        std::string line = "  ";
        line += label;
        line += " = ";
        line += number;
        // Dimensionless values have an empty unit and get no trailing blank.
        if (!unit.empty()) line.append(" ").append(unit);
        return line;
    }
    // One sample every StepsPerSample steps, from the first step averaged on.
    const montecarlo::SampleSpacing spacing{"steps", StepsPerSample(value, result),
                                            std::max(0, result.AverageFrom - 1)};
    // Steps count from 1 while the spacing takes an offset, so averaging from step 1 gives an
    // offset of 0 and from step 5001 an offset of 5000.
    return "  " + std::string(label) + " = " +
           montecarlo::ValueWithError(value.Value, spacing, unit);
}

}  // namespace gas
