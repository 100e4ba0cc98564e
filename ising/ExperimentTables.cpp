// Trace and result tables of Ising experiments: temperatures and averages in
// the shortest form that reads back to the same double.
#include "ising/ExperimentTables.h"

#include <charconv>

namespace ising {
namespace {

// Turns finished runs into two comma-separated texts: one row for each recorded sweep, and one row
// for each run with its settings, averages and errors. Both builders number a run by its place in
// the vector, so equal run numbers in the two texts mean the same run as long as both were given
// the same vector. Floating values go through the shortest round-trip form, integers through
// std::to_string.
std::string Shortest(double value) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// The cell is filled only for the Independent generator. For other kinds it stays empty, and the
// commas around it keep the later columns in place.
std::string SeedText(const ExperimentSettings& settings) {
    return settings.Generator == GeneratorKind::Independent ? std::to_string(settings.Seed)
                                                            : std::string();
}

}  // namespace

std::string TraceCsv(const std::vector<ExperimentResult>& results) {
    std::string out = "run,sweep,step,temperature,magnetisation,energy\n";
    for (std::size_t run = 0; run < results.size(); ++run) {
        // Restarts for each run and is raised before it is written, so a run's first record is
        // sweep 1.
        std::size_t sweep = 0;
        for (const SweepRecord& record : results[run].Trace)
            out += std::to_string(run) + ',' + std::to_string(++sweep) + ',' +
                   std::to_string(record.Step) + ',' + Shortest(record.Temperature) + ',' +
                   std::to_string(record.Magnetisation) + ',' + std::to_string(record.Energy) + '\n';
    }
    return out;
}

std::string ResultsCsv(const std::vector<ExperimentResult>& results) {
    // The names and the cells appended below are matched by order alone, so a new column must go
    // in at the same place in both.
    std::string out =
        "run,size,temperature,start,generator,seed,first_draw,steps,whole_sweeps,"
        "equilibration,samples,block_length,acceptance,final_up_fraction,"
        "final_magnetisation,final_energy,abs_m,abs_m_err,energy_per_spin,"
        "energy_per_spin_err,heat_capacity,heat_capacity_err,susceptibility,"
        "susceptibility_err\n";
    for (std::size_t run = 0; run < results.size(); ++run) {
        const ExperimentResult& r = results[run];
        const ExperimentSettings& s = r.Settings;
        const Observables& a = r.Averages;
        // A double, so that the up fraction is not cut to an integer: 50 up sites of 200 give
        // 0.25.
        const double sites = static_cast<double>(SiteCount(s));
        out += std::to_string(run) + ',' + std::to_string(s.Edge) + ',' + Shortest(s.Temperature) +
               ',' + std::string(StartName(s.Start)) + ',' + std::string(GeneratorName(s.Generator)) +
               ',' + SeedText(s) + ',' + std::to_string(s.FirstDraw) + ',' + std::to_string(s.Steps) +
               ',' + std::to_string(WholeSweeps(s)) + ',' + std::to_string(s.EquilibrationSweeps) +
               ',' + std::to_string(a.Samples) + ',' + std::to_string(a.AbsMagnetisation.BlockLength) +
               ',' + Shortest(static_cast<double>(r.Accepted) / static_cast<double>(s.Steps)) + ',' +
               Shortest(static_cast<double>(r.FinalUpCount) / sites) + ',' +
               std::to_string(r.FinalMagnetisation) + ',' + std::to_string(r.FinalEnergy) + ',' +
               Shortest(a.AbsMagnetisation.Mean) + ',' + Shortest(a.AbsMagnetisation.StandardError) +
               ',' + Shortest(a.EnergyPerSpin.Mean) + ',' + Shortest(a.EnergyPerSpin.StandardError) +
               ',' + Shortest(a.HeatCapacity.Mean) + ',' + Shortest(a.HeatCapacity.StandardError) +
               ',' + Shortest(a.Susceptibility.Mean) + ',' + Shortest(a.Susceptibility.StandardError) +
               '\n';
    }
    return out;
}

}  // namespace ising
