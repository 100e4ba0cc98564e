// The lab's tables as comma-separated text: the gas and Ising runners' own
// columns and digits (the engines' table writers), and the particle
// configuration as plain text.
#pragma once

#include <string>
#include <vector>

#include "live/Snapshots.h"

namespace live {

// The shortest form that reads back to the same double.
std::string CsvNumber(double value);

// What tamrix-gas --csv writes for the run (header and one row); empty
// before the run has been analysed.
std::string GasResultCsv(const GasSnapshot& snapshot);
// What tamrix-gas --trace K writes, for the trace so far.
std::string GasTraceCsv(const GasSnapshot& snapshot);
// What tamrix-gas --rdf writes; empty before the run has been analysed.
std::string PairCorrelationCsv(const GasSnapshot& snapshot);
// The pressure chart's points: step and the pressure each sample gives alone.
std::string PressureTraceCsv(const GasSnapshot& snapshot);
// What tamrix-gas --csv writes for a density sweep's finished points.
std::string GasSweepCsv(const GasSweepSnapshot& snapshot);
// The particle configuration: a comment line, then "x y" per particle in angstroms.
std::string ConfigurationText(const GasSnapshot& snapshot);

// What tamrix-ising --trace writes for the run so far.
std::string IsingTraceCsv(const IsingSnapshot& snapshot);
// What tamrix-ising --csv writes for the sweep's finished points; with
// `moments`, the columns it adds for --moments, --algorithm or --sizes.
std::string SweepCsv(const SweepSnapshot& snapshot, bool moments = false);

}  // namespace live
