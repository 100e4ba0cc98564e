// The CSV and trace writers of the Ising experiment.
#include "ising/ExperimentFiles.h"

#include "platform/decimal/Decimal.h"

namespace ising {

// The real-valued cells of both the CSV and the trace go through here, so a change of number
// format reaches both kinds of output at once.
std::string ShortestText(double value) {
    return platform::ShortestDecimal(value);
}

namespace {

using Result = ExperimentResult;

// Counts stay integers all the way to text; passing them through a double would lose digits above
// 2^53.
std::string Whole(std::int64_t value) {
    return std::to_string(value);
}

// With the program generator the cell is empty, but its comma is still written, so the columns
// after it keep their places.
std::string SeedText(const ExperimentSettings& settings) {
    return settings.Generator == GeneratorKind::Independent ? std::to_string(settings.Seed)
                                                            : std::string();
}

// Returned as a double so that the division for final_up_fraction is not an integer one: 200 up
// spins on a 20 x 20 lattice give 0.5, not 0.
double Sites(const Result& r) {
    return static_cast<double>(SiteCount(r.Settings));
}

// An average's five columns: its value, its error (empty where the run is too
// short to know it), tau_int in sweeps, the effective samples, and whether
// the error is known.
// Every column of the CSV in order, with its unit and words; an average
// (Average set) stands for its five columns: X, X_err, X_tau_int (in
// sweeps), X_effective_samples and X_error_known. New columns go at the end,
// so that readers of old files keep theirs.
const Column kColumns[] = {
    {"size", "", "L, the lattice's edge in spins",
     [](const Result& r) { return Whole(r.Settings.Edge); }},
    {"temperature", "J/k", "the temperature at the start",
     [](const Result& r) { return ShortestText(r.Settings.Temperature); }},
    {"start", "", "the starting state",
     [](const Result& r) { return std::string(StartName(r.Settings.Start)); }},
    {"generator", "", "program or independent",
     [](const Result& r) { return std::string(GeneratorName(r.Settings.Generator)); }},
    {"seed", "", "the independent generator's seed; empty for the program's generator",
     [](const Result& r) { return SeedText(r.Settings); }},
    {"first_draw", "",
     "the draws that earlier runs took from the program generator's sequence (0 for the "
     "independent generator)",
     [](const Result& r) { return std::to_string(r.Settings.FirstDraw); }},
    {"steps", "", "single-spin steps of the run",
     [](const Result& r) { return Whole(r.Settings.Steps); }},
    {"whole_sweeps", "", "the whole sweeps those steps make",
     [](const Result& r) { return Whole(WholeSweeps(r.Settings)); }},
    {"equilibration", "", "whole sweeps left out, given or chosen",
     [](const Result& r) { return Whole(r.Averages.EquilibrationSweeps); }},
    {"equilibration_from_data", "", "1 when they were chosen from the run's series",
     [](const Result& r) { return std::string(r.Averages.EquilibrationFromData ? "1" : "0"); }},
    {"samples", "", "whole sweeps averaged",
     [](const Result& r) { return std::to_string(r.Averages.Samples); }},
    {"drifts", "", "1 when the averaged part still drifts",
     [](const Result& r) { return std::string(r.Averages.Drifts ? "1" : "0"); }},
    {"acceptance", "", "the fraction of steps whose flip was accepted",
     [](const Result& r) {
         // The divisor is the run's set length, which must not be zero. For a cluster update
         // Accepted counts the spins turned over, so the cell is then spins turned per step of
         // length.
         return ShortestText(static_cast<double>(r.Accepted) /
                             static_cast<double>(r.Settings.Steps));
     }},
    {"final_up_fraction", "", "the fraction of spins up at the end",
     [](const Result& r) { return ShortestText(static_cast<double>(r.FinalUpCount) / Sites(r)); }},
    {"final_magnetisation", "", "M, the sum of the spins at the end",
     [](const Result& r) { return Whole(r.FinalMagnetisation); }},
    {"final_energy", "J", "the bonds' energy at the end",
     [](const Result& r) { return Whole(r.FinalEnergy); }},
    {"abs_m", "", "<|m|>, the mean magnetisation per spin without its sign", nullptr,
     &Observables::AbsMagnetisation},
    {"energy_per_spin", "J", "<E>/N, the mean energy per spin", nullptr,
     &Observables::EnergyPerSpin},
    {"heat_capacity", "k", "C per spin, from the energy's fluctuation", nullptr,
     &Observables::HeatCapacity},
    {"susceptibility", "1/J", "chi per spin, from the fluctuation of |m|", nullptr,
     &Observables::Susceptibility},
    {"field", "J", "h, the run's field at its start",
     [](const Result& r) { return ShortestText(r.Settings.Field); }},
    {"m", "", "<m>, the signed magnetisation per spin: the field's response", nullptr,
     &Observables::Magnetisation},
};

// An average's five cells.
std::string AverageCells(const montecarlo::MeanAndError& v) {
    // The order must match the suffixes CsvHeader appends. An unknown error leaves its cell empty
    // and ends the group with 0, so there are four commas either way and later columns do not
    // shift.
    return ShortestText(v.Mean) + "," + (v.ErrorKnown ? ShortestText(v.StandardError) : "") + "," +
           ShortestText(v.TauInt) + "," + ShortestText(v.EffectiveSamples) + "," +
           (v.ErrorKnown ? "1" : "0");
}

}  // namespace

// The span looks at the static table itself, in CSV order, and stays valid as long as the program
// runs.
std::span<const Column> Columns() {
    return kColumns;
}

// Walks the same table as CsvRow, which keeps names and cells aligned. The 17 plain columns, the 5
// averages of five names each and the leading run make 43 names. Nothing is quoted, so a column's
// name must not contain a comma.
std::string CsvHeader() {
    std::string header = "run";
    for (const Column& column : kColumns) {
        header += "," + std::string(column.Name);
        // The plain name above already heads the mean; abs_m is followed by abs_m_err,
        // abs_m_tau_int and so on.
        if (column.Average)
            for (const char* suffix : {"_err", "_tau_int", "_effective_samples", "_error_known"})
                header += "," + std::string(column.Name) + suffix;
    }
    return header + "\n";
}

std::string CsvRow(std::size_t run, const ExperimentResult& result) {
    std::string row = std::to_string(run);
    // Average is a pointer to a member of Observables and decides the branch. An entry without it
    // must supply Cell, since Cell is called without a check, and a cell's text must hold no
    // comma.
    for (const Column& column : kColumns)
        row += "," + (column.Average ? AverageCells(result.Averages.*column.Average)
                                     : column.Cell(result));
    return row + "\n";
}

// Unlike the CSV's header, this order is kept by hand: a new column has to be added here and in
// TraceRows at the same position.
std::string TraceHeader() {
    return "run,sweep,step,temperature,magnetisation,energy,field\n";
}

// Gives one line per record, and an empty string when the result kept no trace. The energy written
// is the bonds' part alone; a reader gets E - h M from the field and magnetisation cells.
std::string TraceRows(std::size_t run, const ExperimentResult& result) {
    std::string rows;
    const std::string number = std::to_string(run + 1) + ",";
    std::size_t sweep = 0;
    // Sweeps count from 1. A last sweep cut short gets a number too and shows only in its step: by
    // default row 7 ends at step 2800 and row 8 at 3000, 200 steps later instead of 400.
    for (const SweepRecord& record : result.Trace)
        rows += number + std::to_string(++sweep) + "," + Whole(record.Step) + "," +
                ShortestText(record.Temperature) + "," + Whole(record.Magnetisation) + "," +
                Whole(record.Energy) + "," + ShortestText(record.Field) + "\n";
    return rows;
}

// One header serves all runs, and the text is built run by run, so only one run's rows are held as
// a string at a time.
void WriteTrace(std::ostream& out, const std::vector<ExperimentResult>& results) {
    out << TraceHeader();
    for (std::size_t run = 0; run < results.size(); ++run) out << TraceRows(run, results[run]);
}

// Rows follow the order of the results; an empty list still gives the header line.
void WriteCsv(std::ostream& out, const std::vector<ExperimentResult>& results) {
    out << CsvHeader();
    for (std::size_t run = 0; run < results.size(); ++run) out << CsvRow(run, results[run]);
}

}  // namespace ising
