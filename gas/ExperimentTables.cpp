// Trace and g(r) tables of a gas experiment: six significant digits, an empty
// acceptance where a trace point has none (the start).
#include "gas/ExperimentTables.h"

#include <cmath>
#include <cstdio>

namespace gas {
namespace {

std::string Short(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

}  // namespace

std::string TraceCsvHeader() {
    return "run,step,energy_K,energy_per_particle_K,acceptance,temperature_K";
}

std::string TraceCsvRows(std::int32_t run, const std::vector<TracePoint>& trace,
                         std::int32_t particles) {
    std::string rows;
    for (const TracePoint& point : trace) {
        rows += std::to_string(run) + ',' + std::to_string(point.Step) + ',' + Short(point.Energy) +
                ',' + Short(point.Energy / particles) + ',';
        if (!std::isnan(point.Acceptance)) rows += Short(point.Acceptance);
        rows += ',' + Short(point.Temperature) + '\n';
    }
    return rows;
}

std::string TraceCsvRows(std::int32_t run, const ExperimentResult& result) {
    return TraceCsvRows(run, result.Trace, result.Particles);
}

std::string PairCorrelationCsvHeader() {
    return "run,r_A,g,error,error_known";
}

std::string PairCorrelationCsvRows(std::int32_t run, const PairCorrelationResult& g) {
    std::string rows;
    for (std::size_t b = 0; b < g.G.size(); ++b)
        rows += std::to_string(run) + ',' + Short(g.RadiusAngstrom[b]) + ',' + Short(g.G[b]) + ',' +
                (g.ErrorKnown[b] ? Short(g.Error[b]) : std::string()) + ',' +
                (g.ErrorKnown[b] ? "1" : "0") + '\n';
    return rows;
}

}  // namespace gas
