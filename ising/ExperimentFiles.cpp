// The CSV and trace writers of the Ising experiment.
#include "ising/ExperimentFiles.h"

#include <locale>

#include "platform/decimal.h"

namespace ising {

std::string ShortestText(double value) {
    return platform::ShortestDecimal(value);
}

namespace {

std::string SeedText(const ExperimentSettings& settings) {
    return settings.Generator == GeneratorKind::Independent ? std::to_string(settings.Seed)
                                                            : std::string();
}

}  // namespace

void WriteTrace(std::ostream& out, const std::vector<ExperimentResult>& results) {
    out.imbue(std::locale::classic());
    out << "run,sweep,step,temperature,magnetisation,energy\n";
    for (std::size_t run = 0; run < results.size(); ++run) {
        std::size_t sweep = 0;
        for (const SweepRecord& record : results[run].Trace)
            out << run << ',' << ++sweep << ',' << record.Step << ','
                << ShortestText(record.Temperature) << ',' << record.Magnetisation << ','
                << record.Energy << '\n';
    }
}

void WriteCsv(std::ostream& out, const std::vector<ExperimentResult>& results) {
    out.imbue(std::locale::classic());
    out << "run,size,temperature,start,generator,seed,first_draw,steps,whole_sweeps,"
           "equilibration,samples,block_length,acceptance,final_up_fraction,"
           "final_magnetisation,final_energy,abs_m,abs_m_err,energy_per_spin,"
           "energy_per_spin_err,heat_capacity,heat_capacity_err,susceptibility,"
           "susceptibility_err\n";
    for (std::size_t run = 0; run < results.size(); ++run) {
        const ExperimentResult& r = results[run];
        const ExperimentSettings& s = r.Settings;
        const Observables& a = r.Averages;
        const double sites = static_cast<double>(SiteCount(s));
        out << run << ',' << s.Edge << ',' << ShortestText(s.Temperature) << ','
            << StartName(s.Start) << ',' << GeneratorName(s.Generator) << ',' << SeedText(s) << ','
            << s.FirstDraw << ',' << s.Steps << ',' << WholeSweeps(s) << ','
            << s.EquilibrationSweeps << ',' << a.Samples << ',' << a.AbsMagnetisation.BlockLength
            << ',' << ShortestText(static_cast<double>(r.Accepted) / static_cast<double>(s.Steps))
            << ',' << ShortestText(static_cast<double>(r.FinalUpCount) / sites) << ','
            << r.FinalMagnetisation << ',' << r.FinalEnergy << ','
            << ShortestText(a.AbsMagnetisation.Mean) << ','
            << ShortestText(a.AbsMagnetisation.StandardError) << ','
            << ShortestText(a.EnergyPerSpin.Mean) << ','
            << ShortestText(a.EnergyPerSpin.StandardError) << ','
            << ShortestText(a.HeatCapacity.Mean) << ','
            << ShortestText(a.HeatCapacity.StandardError) << ','
            << ShortestText(a.Susceptibility.Mean) << ','
            << ShortestText(a.Susceptibility.StandardError) << '\n';
    }
}

}  // namespace ising
