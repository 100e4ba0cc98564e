// The mean energy a live run shows while it goes.
#include "live/Snapshots.h"

#include "montecarlo/Statistics.h"

namespace live {

std::optional<double> MeanEnergyPerParticle(const std::vector<gas::TracePoint>& trace,
                                            std::int32_t fromStep, std::int32_t particles) {
    std::vector<double> values;
    for (const gas::TracePoint& point : trace)
        if (point.Step > 0 && point.Step >= fromStep) values.push_back(point.Energy / particles);
    if (values.empty()) return std::nullopt;
    return montecarlo::Describe(values).Mean;
}

}  // namespace live
