// The files an Ising experiment writes: the runs' CSV table and the sweep
// trace. One writer for the runner and any window, so both write the same
// digits for the same runs. Rows come a run at a time, so that a long sweep
// can be written while it runs.
#pragma once

#include <cstddef>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ising/Experiment.h"

namespace ising {

// The shortest text that reads back to the same double, whatever the locale.
std::string ShortestText(double value);

// A column of the CSV after the run's number, declared once with its unit
// ("J", "k", "J/k", "1/J"; empty for a pure number or a text) and words, and
// how a run's row fills it: a plain cell, or an average of the run's
// Observables, which stands for five columns: X, X_err (empty when the error
// is not known), X_tau_int (sweeps), X_effective_samples and X_error_known
// (1 or 0). The manual page's list is held to this table by a test.
struct Column {
    std::string_view Name;
    std::string_view Unit;
    std::string_view Words;
    std::string (*Cell)(const ExperimentResult& result) = nullptr;
    montecarlo::MeanAndError Observables::*Average = nullptr;
};
std::span<const Column> Columns();

// The CSV's header line (run, then the columns above) and the row of the run
// with index `run`, numbered from 0.
std::string CsvHeader();
std::string CsvRow(std::size_t run, const ExperimentResult& result);

// The trace's header line, run,sweep,step,temperature,magnetisation,energy,field,
// and a row per recorded sweep of the run with index `run` (from 0), which
// the trace numbers from 1 as the gas trace does; energy is the bonds' part,
// without the field's -h M.
std::string TraceHeader();
std::string TraceRows(std::size_t run, const ExperimentResult& result);

// The whole table of the runs.
void WriteCsv(std::ostream& out, const std::vector<ExperimentResult>& results);
void WriteTrace(std::ostream& out, const std::vector<ExperimentResult>& results);

}  // namespace ising
