// The files an Ising experiment writes: the runs' CSV table and the sweep
// trace. One writer for the runner and any window, so both write the same
// digits for the same runs.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "ising/Experiment.h"

namespace ising {

// The shortest text that reads back to the same double, whatever the locale.
std::string ShortestText(double value);

// One row per run, numbered from 0, under the header
// run,size,temperature,start,generator,seed,first_draw,steps,whole_sweeps,
// equilibration,equilibration_from_data,samples,drifts,acceptance,
// final_up_fraction,final_magnetisation,final_energy, and for each of abs_m,
// energy_per_spin, heat_capacity and susceptibility five columns: X, X_err,
// X_tau_int (sweeps), X_effective_samples, X_error_known (1 or 0; X_err is
// empty when 0). The seed is empty for the program's generator.
void WriteCsv(std::ostream& out, const std::vector<ExperimentResult>& results);

// run,sweep,step,temperature,magnetisation,energy: a row per recorded sweep.
void WriteTrace(std::ostream& out, const std::vector<ExperimentResult>& results);

}  // namespace ising
