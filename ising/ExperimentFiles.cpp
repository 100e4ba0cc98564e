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

// An average's five columns: its value, its error (empty where the run is too
// short to know it), tau_int in sweeps, the effective samples, and whether
// the error is known.
template <montecarlo::MeanAndError Observables::*Member>
std::string Value(const Result& r) {
    return ShortestText((r.Averages.*Member).Mean);
}
template <montecarlo::MeanAndError Observables::*Member>
std::string Error(const Result& r) {
    const montecarlo::MeanAndError& v = r.Averages.*Member;
    return v.ErrorKnown ? ShortestText(v.StandardError) : std::string();
}
template <montecarlo::MeanAndError Observables::*Member>
std::string TauInt(const Result& r) {
    return ShortestText((r.Averages.*Member).TauInt);
}
template <montecarlo::MeanAndError Observables::*Member>
std::string EffectiveSamples(const Result& r) {
    return ShortestText((r.Averages.*Member).EffectiveSamples);
}
template <montecarlo::MeanAndError Observables::*Member>
std::string ErrorKnown(const Result& r) {
    return (r.Averages.*Member).ErrorKnown ? "1" : "0";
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
    {"equilibration", [](const Result& r) { return Whole(r.Averages.EquilibrationSweeps); }},
    {"equilibration_from_data",
     [](const Result& r) { return std::string(r.Averages.EquilibrationFromData ? "1" : "0"); }},
    {"samples", [](const Result& r) { return std::to_string(r.Averages.Samples); }},
    {"drifts", [](const Result& r) { return std::string(r.Averages.Drifts ? "1" : "0"); }},
    {"acceptance",
     [](const Result& r) {
         return ShortestText(static_cast<double>(r.Accepted) /
                             static_cast<double>(r.Settings.Steps));
     }},
    {"final_up_fraction",
     [](const Result& r) { return ShortestText(static_cast<double>(r.FinalUpCount) / Sites(r)); }},
    {"final_magnetisation", [](const Result& r) { return Whole(r.FinalMagnetisation); }},
    {"final_energy", [](const Result& r) { return Whole(r.FinalEnergy); }},
    {"abs_m", &Value<&Observables::AbsMagnetisation>},
    {"abs_m_err", &Error<&Observables::AbsMagnetisation>},
    {"abs_m_tau_int", &TauInt<&Observables::AbsMagnetisation>},
    {"abs_m_effective_samples", &EffectiveSamples<&Observables::AbsMagnetisation>},
    {"abs_m_error_known", &ErrorKnown<&Observables::AbsMagnetisation>},
    {"energy_per_spin", &Value<&Observables::EnergyPerSpin>},
    {"energy_per_spin_err", &Error<&Observables::EnergyPerSpin>},
    {"energy_per_spin_tau_int", &TauInt<&Observables::EnergyPerSpin>},
    {"energy_per_spin_effective_samples", &EffectiveSamples<&Observables::EnergyPerSpin>},
    {"energy_per_spin_error_known", &ErrorKnown<&Observables::EnergyPerSpin>},
    {"heat_capacity", &Value<&Observables::HeatCapacity>},
    {"heat_capacity_err", &Error<&Observables::HeatCapacity>},
    {"heat_capacity_tau_int", &TauInt<&Observables::HeatCapacity>},
    {"heat_capacity_effective_samples", &EffectiveSamples<&Observables::HeatCapacity>},
    {"heat_capacity_error_known", &ErrorKnown<&Observables::HeatCapacity>},
    {"susceptibility", &Value<&Observables::Susceptibility>},
    {"susceptibility_err", &Error<&Observables::Susceptibility>},
    {"susceptibility_tau_int", &TauInt<&Observables::Susceptibility>},
    {"susceptibility_effective_samples", &EffectiveSamples<&Observables::Susceptibility>},
    {"susceptibility_error_known", &ErrorKnown<&Observables::Susceptibility>},
    {"field", [](const Result& r) { return ShortestText(r.Settings.Field); }},
    {"m", &Value<&Observables::Magnetisation>},
    {"m_err", &Error<&Observables::Magnetisation>},
    {"m_tau_int", &TauInt<&Observables::Magnetisation>},
    {"m_effective_samples", &EffectiveSamples<&Observables::Magnetisation>},
    {"m_error_known", &ErrorKnown<&Observables::Magnetisation>},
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
