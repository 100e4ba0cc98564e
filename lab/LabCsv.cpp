// Writing the lab's tables.
#include "lab/LabCsv.h"

#include <charconv>
#include <cmath>

#include "gas/GasSpecies.h"

namespace lab {

// A NaN or an infinity becomes an empty field, so a quantity without a usable value keeps its
// column but leaves it blank. std::to_chars ignores the locale, so a decimal comma can never split
// a field: a tenth is written 0.1 on every machine.
std::string CsvNumber(double value) {
    if (!std::isfinite(value)) return "";
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so the conversion cannot run out of room. to_chars writes no terminating zero, which is why
    // the string is built from result.ptr.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

namespace {

// Wraps text in double quotes and doubles each quote inside, so a"b comes out as "a""b". Commas
// and line breaks in typed or composed text then stay within one field.
std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

std::string GasResultCsv(const GasSettings& settings, const GasSnapshot& snapshot,
                         std::int32_t averageFrom) {
    // The mean, its error and the block length are worked out here from the trace, not read from
    // the snapshot, so they follow the averageFrom passed in, which the row also records.
    const montecarlo::MeanAndError mean =
        MeanEnergyPerParticle(snapshot.Trace, averageFrom, snapshot.Particles);
    // A negative index turns into a huge unsigned one, so the single size test below catches both
    // ends and gives an empty species field instead of reading outside the table.
    const std::size_t species = static_cast<std::size_t>(settings.SpeciesIndex);
    std::string csv =
        "species,temperature,box,configurations,generator,seed,hard_core,trace_interval,"
        "particles,steps_done,energy,fraction_rejected,average_from,energy_per_particle_mean,"
        "energy_per_particle_error,block_length,coincident_pairs,result\n";
    // The fields must follow the header's order, so a new column means a change in both places.
    // Those that do not apply stay blank: the seed unless the generator is Independent, the energy
    // until the snapshot is Analysed, and the rejected fraction at zero steps, which also avoids
    // dividing by zero. With 250 rejected in 1000 steps the fraction is 0.25.
    csv += std::string(species < gas::SpeciesTable.size() ? gas::SpeciesTable[species].ListText
                                                           : "") +
           "," + Quoted(settings.TemperatureText) + "," + Quoted(settings.BoxText) + "," +
           std::to_string(snapshot.Configurations) + "," + GeneratorName(settings.Source) + "," +
           (settings.Source == Generator::Independent ? std::to_string(settings.Seed) : "") + "," +
           (settings.HardCore ? "1" : "0") + "," + std::to_string(settings.TraceInterval) + "," +
           std::to_string(snapshot.Particles) + "," + std::to_string(snapshot.Steps) + "," +
           (snapshot.Analysed ? CsvNumber(snapshot.FullEnergy) : "") + "," +
           (snapshot.Steps > 0 ? CsvNumber(static_cast<double>(snapshot.Rejected) / snapshot.Steps)
                               : "") +
           "," + std::to_string(averageFrom) + "," + CsvNumber(mean.Mean) + "," +
           CsvNumber(mean.StandardError) + "," + std::to_string(mean.BlockLength) + "," +
           std::to_string(snapshot.CoincidentPairs) + "," + Quoted(snapshot.ResultText) + "\n";
    return csv;
}

// Each point holds the energy of the whole system, so the particle count is needed for the
// per-particle column. A count of zero divides to an infinity or a NaN, which CsvNumber leaves
// blank. Acceptance is blank at step 0, where no move has been tried.
std::string GasTraceCsv(const std::vector<GasTracePoint>& trace, std::int32_t particles) {
    std::string csv = "step,energy,energy_per_particle,acceptance\n";
    for (const GasTracePoint& point : trace)
        csv += std::to_string(point.Step) + "," + CsvNumber(point.Energy) + "," +
               CsvNumber(point.Energy / particles) + "," +
               (point.Step > 0 ? CsvNumber(point.Acceptance) : "") + "\n";
    return csv;
}

std::string PairCorrelationCsv(const PairCorrelation& rdf) {
    std::string csv = "r,g\n";
    for (std::size_t b = 0; b < rdf.Values.size(); ++b)
        csv += CsvNumber((b + 0.5) * rdf.BinWidth) + "," + CsvNumber(rdf.Values[b]) + "\n";
    return csv;
}

// Lengths in the snapshot are in tenths of an angstrom, so a stored 405 is written as 40.5. X sets
// the number of lines, and Y must be at least as long.
std::string ConfigurationText(const GasSnapshot& snapshot) {
    std::string text = "# " + std::to_string(snapshot.Particles) + " particles, box " +
                       CsvNumber(snapshot.BoxLength / 10.0) + " angstroms, step " +
                       std::to_string(snapshot.Steps) + "; x y in angstroms\n";
    for (std::size_t i = 0; i < snapshot.X.size(); ++i)
        text += CsvNumber(snapshot.X[i] / 10.0) + " " + CsvNumber(snapshot.Y[i] / 10.0) + "\n";
    return text;
}

std::string IsingTraceCsv(const std::vector<IsingTracePoint>& trace) {
    std::string csv = "sweep,temperature,magnetisation,energy\n";
    for (const IsingTracePoint& point : trace)
        csv += std::to_string(point.Sweep) + "," + CsvNumber(point.Temperature) + "," +
               CsvNumber(point.Magnetisation) + "," + CsvNumber(point.Energy) + "\n";
    return csv;
}

// The settings are repeated on each row, so rows from several sweeps can be joined in one table
// and still be told apart.
std::string SweepCsv(const IsingSettings& settings, const std::vector<IsingSweepPoint>& points) {
    std::string csv =
        "size,start,sweeps,generator,seed,temperature,abs_magnetisation,abs_magnetisation_error,"
        "energy,energy_error,heat_capacity,heat_capacity_error,susceptibility,"
        "susceptibility_error\n";
    for (const IsingSweepPoint& point : points)
        csv += std::to_string(settings.Size) + "," + IsingStartName(settings.Start) + "," +
               std::to_string(settings.Sweeps) + "," + GeneratorName(settings.Source) + "," +
               (settings.Source == Generator::Independent ? std::to_string(settings.Seed) : "") +
               "," + CsvNumber(point.Temperature) + "," + CsvNumber(point.AbsMagnetisation.Mean) +
               "," + CsvNumber(point.AbsMagnetisation.StandardError) + "," +
               CsvNumber(point.Energy.Mean) + "," + CsvNumber(point.Energy.StandardError) + "," +
               CsvNumber(point.HeatCapacity.Mean) + "," +
               CsvNumber(point.HeatCapacity.StandardError) + "," +
               CsvNumber(point.Susceptibility.Mean) + "," +
               CsvNumber(point.Susceptibility.StandardError) + "\n";
    return csv;
}

}  // namespace lab
