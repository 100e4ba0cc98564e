// Trace and g(r) tables of a gas experiment: six significant digits, an empty
// acceptance where a trace point has none (the start).
#include "gas/ExperimentTables.h"

#include <algorithm>
#include <cinttypes>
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
    // One formatted line a point, straight into the text: a run traced every
    // step has hundreds of thousands of them, and four number texts and their
    // joins a line cost more than the run's last tenth of steps.
    std::string rows;
    char line[192];
    for (const TracePoint& point : trace) {
        const double perParticle = point.Energy / particles;
        const int length =
            std::isnan(point.Acceptance)
                ? std::snprintf(line, sizeof line, "%" PRId32 ",%" PRId32 ",%.6g,%.6g,,%.6g\n", run,
                                point.Step, point.Energy, perParticle, point.Temperature)
                : std::snprintf(line, sizeof line, "%" PRId32 ",%" PRId32 ",%.6g,%.6g,%.6g,%.6g\n",
                                run, point.Step, point.Energy, perParticle, point.Acceptance,
                                point.Temperature);
        rows.append(line, static_cast<std::size_t>(std::clamp(length, 0, int{sizeof line} - 1)));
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
