// The tables of Ising experiments as comma-separated text, with the columns and
// number forms of tamrix-ising's --trace and --csv files, so that every program
// that writes them writes the same digits.
#pragma once

#include <string>
#include <vector>

#include "ising/Experiment.h"

namespace ising {

// run,sweep,step,temperature,magnetisation,energy; runs numbered from 0.
std::string TraceCsv(const std::vector<ExperimentResult>& results);
// One row per run: every input, the seed and every observable.
std::string ResultsCsv(const std::vector<ExperimentResult>& results);

}  // namespace ising
