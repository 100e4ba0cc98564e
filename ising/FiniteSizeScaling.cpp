// The crossing of two sizes' Binder cumulants, and power laws in L.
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

PowerLawFit FitPowerLaw(std::span<const double> sizes, std::span<const double> values,
                        std::span<const double> errors) {
    PowerLawFit fit;
    const std::size_t count = std::min({sizes.size(), values.size(), errors.size()});
    if (count < 2) return fit;
    double s = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!(sizes[i] > 0.0 && values[i] > 0.0 && errors[i] > 0.0)) return fit;
        const double x = std::log(sizes[i]), y = std::log(values[i]);
        const double relative = errors[i] / values[i];
        const double w = 1.0 / (relative * relative);
        s += w;
        sx += w * x;
        sy += w * y;
        sxx += w * x * x;
        sxy += w * x * y;
    }
    // Centred on the weighted mean of ln L, so that sizes all alike show up
    // as a zero spread rather than as rounding.
    const double meanX = sx / s;
    const double spread = sxx - sx * meanX;
    if (!(spread > 1e-12 * s)) return fit;
    fit.Slope = (sxy - meanX * sy) / spread;
    fit.SlopeError = std::sqrt(1.0 / spread);
    const double intercept = (sy - fit.Slope * sx) / s;
    fit.Amplitude = std::exp(intercept);
    for (std::size_t i = 0; i < count; ++i) {
        const double residual = (std::log(values[i]) - intercept - fit.Slope * std::log(sizes[i])) *
                                values[i] / errors[i];
        fit.ChiSquare += residual * residual;
    }
    fit.Found = true;
    return fit;
}

}  // namespace ising
