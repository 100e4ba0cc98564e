// The lab's tables as comma-separated text: one header line, then one row per
// record; numbers in the shortest form that reads back to the same double.
#pragma once

#include <string>
#include <vector>

#include "lab/LabWorkers.h"

namespace lab {

std::string CsvNumber(double value);

// One row for a finished (or analysed) gas run, with every input and result.
std::string GasResultCsv(const GasSettings& settings, const GasSnapshot& snapshot,
                         std::int32_t averageFrom);
std::string GasTraceCsv(const std::vector<GasTracePoint>& trace, std::int32_t particles);
std::string PairCorrelationCsv(const PairCorrelation& rdf);
// The particle configuration: one "x y" line per particle, in angstroms.
std::string ConfigurationText(const GasSnapshot& snapshot);

std::string IsingTraceCsv(const std::vector<IsingTracePoint>& trace);
std::string SweepCsv(const IsingSettings& settings, const std::vector<IsingSweepPoint>& points);

}  // namespace lab
