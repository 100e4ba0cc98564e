// The CSV and trace writers of the Ising experiment.
#include "ising/ExperimentFiles.h"

#include "platform/decimal/Decimal.h"

namespace ising {

std::string ShortestText(double value) {
    return platform::ShortestDecimal(value);
}

namespace {

using Result = ExperimentResult;

std::string Whole(std::int64_t value) {
    return std::to_string(value);
}

std::string SeedText(const ExperimentSettings& settings) {
    return settings.Generator == GeneratorKind::Independent ? std::to_string(settings.Seed)
                                                            : std::string();
}

double Sites(const Result& r) {
    return static_cast<double>(SiteCount(r.Settings));
}

// The CSV's columns after the run's number, in order, each with how a run's
// row fills it: a new column is one line here.
struct CsvColumn {
    const char* Name;
    std::string (*Value)(const Result& result);
};
const CsvColumn kCsvColumns[] = {
    {"size", [](const Result& r) { return Whole(r.Settings.Edge); }},
    {"temperature", [](const Result& r) { return ShortestText(r.Settings.Temperature); }},
    {"start", [](const Result& r) { return std::string(StartName(r.Settings.Start)); }},
    {"generator", [](const Result& r) { return std::string(GeneratorName(r.Settings.Generator)); }},
    {"seed", [](const Result& r) { return SeedText(r.Settings); }},
    {"first_draw", [](const Result& r) { return std::to_string(r.Settings.FirstDraw); }},
    {"steps", [](const Result& r) { return Whole(r.Settings.Steps); }},
    {"whole_sweeps", [](const Result& r) { return Whole(WholeSweeps(r.Settings)); }},
    {"equilibration", [](const Result& r) { return Whole(r.Settings.EquilibrationSweeps); }},
    {"samples", [](const Result& r) { return std::to_string(r.Averages.Samples); }},
    {"block_length",
     [](const Result& r) { return std::to_string(r.Averages.AbsMagnetisation.BlockLength); }},
    {"acceptance",
     [](const Result& r) {
         return ShortestText(static_cast<double>(r.Accepted) /
                             static_cast<double>(r.Settings.Steps));
     }},
    {"final_up_fraction",
     [](const Result& r) { return ShortestText(static_cast<double>(r.FinalUpCount) / Sites(r)); }},
    {"final_magnetisation", [](const Result& r) { return Whole(r.FinalMagnetisation); }},
    {"final_energy", [](const Result& r) { return Whole(r.FinalEnergy); }},
    {"abs_m", [](const Result& r) { return ShortestText(r.Averages.AbsMagnetisation.Mean); }},
    {"abs_m_err",
     [](const Result& r) { return ShortestText(r.Averages.AbsMagnetisation.StandardError); }},
    {"energy_per_spin",
     [](const Result& r) { return ShortestText(r.Averages.EnergyPerSpin.Mean); }},
    {"energy_per_spin_err",
     [](const Result& r) { return ShortestText(r.Averages.EnergyPerSpin.StandardError); }},
    {"heat_capacity", [](const Result& r) { return ShortestText(r.Averages.HeatCapacity.Mean); }},
    {"heat_capacity_err",
     [](const Result& r) { return ShortestText(r.Averages.HeatCapacity.StandardError); }},
    {"susceptibility",
     [](const Result& r) { return ShortestText(r.Averages.Susceptibility.Mean); }},
    {"susceptibility_err",
     [](const Result& r) { return ShortestText(r.Averages.Susceptibility.StandardError); }},
    {"field", [](const Result& r) { return ShortestText(r.Settings.Field); }},
    {"m", [](const Result& r) { return ShortestText(r.Averages.Magnetisation.Mean); }},
    {"m_err", [](const Result& r) { return ShortestText(r.Averages.Magnetisation.StandardError); }},
};

}  // namespace

std::string CsvHeader() {
    std::string header = "run";
    for (const CsvColumn& column : kCsvColumns) header += std::string(",") + column.Name;
    return header + "\n";
}

std::string CsvRow(std::size_t run, const ExperimentResult& result) {
    std::string row = std::to_string(run);
    for (const CsvColumn& column : kCsvColumns) row += "," + column.Value(result);
    return row + "\n";
}

std::string TraceHeader() {
    return "run,sweep,step,temperature,magnetisation,energy,field\n";
}

std::string TraceRows(std::size_t run, const ExperimentResult& result) {
    std::string rows;
    const std::string number = std::to_string(run + 1) + ",";
    std::size_t sweep = 0;
    for (const SweepRecord& record : result.Trace)
        rows += number + std::to_string(++sweep) + "," + Whole(record.Step) + "," +
                ShortestText(record.Temperature) + "," + Whole(record.Magnetisation) + "," +
                Whole(record.Energy) + "," + ShortestText(record.Field) + "\n";
    return rows;
}

void WriteTrace(std::ostream& out, const std::vector<ExperimentResult>& results) {
    out << TraceHeader();
    for (std::size_t run = 0; run < results.size(); ++run) out << TraceRows(run, results[run]);
}

void WriteCsv(std::ostream& out, const std::vector<ExperimentResult>& results) {
    out << CsvHeader();
    for (std::size_t run = 0; run < results.size(); ++run) out << CsvRow(run, results[run]);
}

}  // namespace ising
