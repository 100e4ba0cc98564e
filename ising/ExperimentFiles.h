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
// equilibration,samples,block_length,acceptance,final_up_fraction,
// final_magnetisation,final_energy,abs_m,abs_m_err,energy_per_spin,
// energy_per_spin_err,heat_capacity,heat_capacity_err,susceptibility,
// susceptibility_err,field,m,m_err. The seed is empty for the program's generator;
// field is the run's field at its start, m the signed magnetisation per spin.
void WriteCsv(std::ostream& out, const std::vector<ExperimentResult>& results);

// run,sweep,step,temperature,magnetisation,energy,field: a row per recorded
// sweep; energy is the bonds' part, without the field's -h M.
void WriteTrace(std::ostream& out, const std::vector<ExperimentResult>& results);

}  // namespace ising
