// The CSV and trace writers of the Ising experiment.
#include "ising/ExperimentFiles.h"

#include <charconv>
#include <locale>

namespace ising {

std::string ShortestText(double value) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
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
           "equilibration,equilibration_from_data,samples,drifts,acceptance,final_up_fraction,"
           "final_magnetisation,final_energy";
    for (const char* name : {"abs_m", "energy_per_spin", "heat_capacity", "susceptibility"})
        out << ',' << name << ',' << name << "_err," << name << "_tau_int," << name
            << "_effective_samples," << name << "_error_known";
    out << '\n';
    // A value's error is left empty where the series cannot support one.
    auto value = [&](const montecarlo::MeanAndError& v) {
        out << ',' << ShortestText(v.Mean) << ','
            << (v.ErrorKnown ? ShortestText(v.StandardError) : std::string()) << ','
            << ShortestText(v.TauInt) << ',' << ShortestText(v.EffectiveSamples) << ','
            << (v.ErrorKnown ? 1 : 0);
    };
    for (std::size_t run = 0; run < results.size(); ++run) {
        const ExperimentResult& r = results[run];
        const ExperimentSettings& s = r.Settings;
        const Observables& a = r.Averages;
        const double sites = static_cast<double>(SiteCount(s));
        out << run << ',' << s.Edge << ',' << ShortestText(s.Temperature) << ','
            << StartName(s.Start) << ',' << GeneratorName(s.Generator) << ',' << SeedText(s) << ','
            << s.FirstDraw << ',' << s.Steps << ',' << WholeSweeps(s) << ','
            << a.EquilibrationSweeps << ',' << (a.EquilibrationFromData ? 1 : 0) << ',' << a.Samples
            << ',' << (a.Drifts ? 1 : 0) << ','
            << ShortestText(static_cast<double>(r.Accepted) / static_cast<double>(s.Steps)) << ','
            << ShortestText(static_cast<double>(r.FinalUpCount) / sites) << ','
            << r.FinalMagnetisation << ',' << r.FinalEnergy;
        value(a.AbsMagnetisation);
        value(a.EnergyPerSpin);
        value(a.HeatCapacity);
        value(a.Susceptibility);
        out << '\n';
    }
}

}  // namespace ising
