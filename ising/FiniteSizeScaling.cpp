// The crossing of two sizes' Binder cumulants.
#include "ising/FiniteSizeScaling.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace ising {

CumulantCrossing CrossingOf(std::span<const double> temperatures,
                            std::span<const montecarlo::MeanAndError> smaller,
                            std::span<const montecarlo::MeanAndError> larger) {
    CumulantCrossing crossing;
    const std::size_t count = std::min({temperatures.size(), smaller.size(), larger.size()});
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return temperatures[a] < temperatures[b]; });
    for (std::size_t k = 0; k + 1 < count; ++k) {
        const std::size_t i = order[k], j = order[k + 1];
        const double below = larger[i].Mean - smaller[i].Mean;
        const double above = larger[j].Mean - smaller[j].Mean;
        if (!(below * above <= 0.0) || below == above) continue;
        const double width = temperatures[j] - temperatures[i];
        const double step = below - above;
        const double fraction = below / step;
        crossing.Found = true;
        crossing.Temperature = temperatures[i] + fraction * width;
        crossing.Cumulant = smaller[i].Mean + fraction * (smaller[j].Mean - smaller[i].Mean);
        // dT/d(below) = -width above / step^2, dT/d(above) = width below / step^2.
        const auto squared = [](const montecarlo::MeanAndError& v) {
            return v.StandardError * v.StandardError;
        };
        const double belowVariance = squared(larger[i]) + squared(smaller[i]);
        const double aboveVariance = squared(larger[j]) + squared(smaller[j]);
        crossing.ErrorKnown = larger[i].ErrorKnown && smaller[i].ErrorKnown &&
                              larger[j].ErrorKnown && smaller[j].ErrorKnown;
        if (crossing.ErrorKnown)
            crossing.Error =
                width / (step * step) *
                std::sqrt(above * above * belowVariance + below * below * aboveVariance);
        return crossing;
    }
    return crossing;
}

}  // namespace ising
