// The tables of a gas experiment as comma-separated text, with the columns and
// number forms of tamrix-gas's --trace and --rdf output, so that every program
// that writes them writes the same digits.
#pragma once

#include <cstdint>
#include <string>

#include "gas/Experiment.h"

namespace gas {

// run,step,energy_K,energy_per_particle_K,acceptance,temperature_K
std::string TraceCsvHeader();
std::string TraceCsvRows(std::int32_t run, const ExperimentResult& result);
std::string TraceCsvRows(std::int32_t run, const std::vector<TracePoint>& trace,
                         std::int32_t particles);
std::string PairCorrelationCsvHeader();  // run,r_A,g,error,error_known (error empty when 0)
std::string PairCorrelationCsvRows(std::int32_t run, const PairCorrelationResult& g);

}  // namespace gas
