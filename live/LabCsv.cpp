// Writing the lab's tables through the engines' table writers.
#include "live/LabCsv.h"

#include <cmath>
#include <sstream>

#include "gas/ExperimentTables.h"
#include "gas/Observables.h"
#include "ising/ExperimentFiles.h"
#include "platform/decimal/Decimal.h"

namespace live {

// Turns snapshots of live runs into text tables, each built whole in one string. The engines'
// writers supply the gas and Ising columns, while the pressure table and the configuration are
// formatted here through CsvNumber, which leaves a non-finite value as an empty field. The gas
// tables come back empty, without a lone header, when their data is absent.
std::string CsvNumber(double value) {
    if (!std::isfinite(value)) return "";
    // What std::to_chars writes, which the page's C++ library lacks for doubles.
    return platform::ShortestDecimal(value);
}

std::string GasResultCsv(const GasSnapshot& snapshot) {
    if (!snapshot.Analysed) return {};
    // CsvRow is stored without header or line end, so both are added here.
    return gas::CsvHeader(snapshot.Result) + "\n" + snapshot.CsvRow + "\n";
}

std::string GasTraceCsv(const GasSnapshot& snapshot) {
    if (snapshot.Particles <= 0) return {};
    return gas::TraceCsvHeader() + "\n" + gas::TraceCsvRows(1, snapshot.Trace, snapshot.Particles);
}

std::string PairCorrelationCsv(const GasSnapshot& snapshot) {
    if (!snapshot.Analysed) return {};
    return gas::PairCorrelationCsvHeader() + "\n" +
           gas::PairCorrelationCsvRows(1, snapshot.Result.PairCorrelation);
}

std::string PressureTraceCsv(const GasSnapshot& snapshot) {
    if (snapshot.PressureTrace.empty()) return {};
    std::string text = "step,pressure_K_per_A2\n";
    for (const PressurePoint& point : snapshot.PressureTrace)
        text += std::to_string(point.Step) + "," + CsvNumber(point.Pressure) + "\n";
    return text;
}

std::string GasSweepCsv(const GasSweepSnapshot& snapshot) {
    // Also guards the front() below, which needs at least one point.
    if (snapshot.Points.empty()) return {};
    std::string text = gas::CsvHeader(snapshot.Points.front().Record.Result) + "\n";
    for (const GasSweepPoint& point : snapshot.Points) text += gas::CsvRow(point.Record) + "\n";
    return text;
}

std::string ConfigurationText(const GasSnapshot& snapshot) {
    // Lengths are whole tenths of an angstrom; dividing by 10.0 keeps the fraction, so 305 gives
    // 30.5.
    std::string text = "# " + std::to_string(snapshot.Particles) + " particles, box " +
                       CsvNumber(snapshot.BoxLength / 10.0) + " angstroms, step " +
                       std::to_string(snapshot.Steps) + "; x y in angstroms\n";
    // Y is read by X's index, so it must be at least as long.
    for (std::size_t i = 0; i < snapshot.X.size(); ++i)
        text += CsvNumber(snapshot.X[i] / 10.0) + " " + CsvNumber(snapshot.Y[i] / 10.0) + "\n";
    return text;
}

std::string IsingTraceCsv(const IsingSnapshot& snapshot) {
    // WriteTrace takes a list of results, so the trace is wrapped in an otherwise default one.
    ising::ExperimentResult result;
    result.Trace = snapshot.Trace;
    std::ostringstream out;
    ising::WriteTrace(out, {result});
    return out.str();
}

std::string SweepCsv(const SweepSnapshot& snapshot, bool moments) {
    // Header and rows must get the same moments flag or their columns would disagree.
    std::string text = ising::CsvHeader(moments);
    for (std::size_t run = 0; run < snapshot.Results.size(); ++run)
        text += ising::CsvRow(run, snapshot.Results[run], moments);
    return text;
}

}  // namespace live
