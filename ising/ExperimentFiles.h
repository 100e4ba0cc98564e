// The files an Ising experiment writes: the runs' CSV table and the sweep
// trace. One writer for the runner and any window, so both write the same
// digits for the same runs. Rows come a run at a time, so that a long sweep
// can be written while it runs.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "ising/Experiment.h"

namespace ising {

// The shortest text that reads back to the same double, whatever the locale.
std::string ShortestText(double value);

// The CSV's header line, run,size,temperature,start,generator,seed,first_draw,
// steps,whole_sweeps,equilibration,equilibration_from_data,samples,drifts,
// acceptance,final_up_fraction,final_magnetisation,final_energy, five columns
// for each of abs_m, energy_per_spin, heat_capacity and susceptibility: X,
// X_err, X_tau_int (sweeps), X_effective_samples, X_error_known (1 or 0; X_err
// is empty when 0); field, and the same five for m; and the row of the run
// with index `run` (from 0), numbered from 0. The seed is empty for the
// program's generator; field is the run's field at its start, m the signed
// magnetisation per spin.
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
