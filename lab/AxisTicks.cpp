// Choosing and writing the ticks of a chart axis.
#include "lab/AxisTicks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lab {
namespace {

// Beyond this nothing a run makes is meaningful, and steps stay finite.
constexpr double kLargest = 1e300;

// The smallest step of 1, 2, 2.5 or 5 times a power of ten that is at least
// `raw`; whole numbers only for counts.
double NiceStep(double raw, bool whole) {
    if (!(raw > 0.0)) return 1.0;
    if (whole && raw <= 1.0) return 1.0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double mantissa : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        const double step = mantissa * magnitude;
        if (whole && step != std::round(step)) continue;
        if (step >= raw * (1.0 - 1e-12)) return step;
    }
    return 10.0 * magnitude;
}

// The fewest decimals (up to 15) that write x exactly enough.
int Decimals(double x) {
    x = std::abs(x);
    for (int decimals = 0; decimals < 15; ++decimals) {
        const double scaled = x * std::pow(10.0, decimals);
        if (std::abs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, scaled)) return decimals;
    }
    return 15;
}

std::string Fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, std::abs(value));
    std::string text = buffer;
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    if (value < 0 && text != "0") text = "\u2212" + text;
    return text;
}

std::string Superscript(int exponent) {
    static const char* const kDigits[] = {"\u2070", "\u00b9", "\u00b2", "\u00b3", "\u2074",
                                          "\u2075", "\u2076", "\u2077", "\u2078", "\u2079"};
    std::string digits = std::to_string(std::abs(exponent));
    std::string text = exponent < 0 ? "\u207b" : "";
    for (const char d : digits) text += kDigits[d - '0'];
    return text;
}

}  // namespace

std::string TickLabel(double value, double step, double largest, bool wholeNumbers) {
    step = std::abs(step);
    largest = std::abs(largest);
    if (std::abs(value) <= step * 1e-9) return "0";
    if (wholeNumbers) {
        const struct {
            double size;
            const char* suffix;
        } units[] = {{1e9, "G"}, {1e6, "M"}, {1e4, "k"}};
        for (const auto& unit : units)
            if (largest >= unit.size) {
                const double size = unit.size == 1e4 ? 1e3 : unit.size;
                return Fixed(value / size, Decimals(step / size)) + unit.suffix;
            }
        return Fixed(value, 0);
    }
    if (largest >= 1e6 || largest < 1e-3) {
        const int exponent = static_cast<int>(std::floor(std::log10(largest)));
        const double scale = std::pow(10.0, exponent);
        return Fixed(value / scale, Decimals(step / scale)) + "\u00d710" + Superscript(exponent);
    }
    return Fixed(value, std::min(10, Decimals(step)));
}

AxisTicks ChooseTicks(double dataMin, double dataMax, int mostTicks, const AxisOptions& options) {
    mostTicks = std::max(2, mostTicks);
    double low = dataMin, high = dataMax;
    if (!(std::isfinite(low) && std::isfinite(high) && low <= high)) {
        low = options.EmptyMin;
        high = options.EmptyMax;
    }
    low = std::clamp(low, -kLargest, kLargest);
    high = std::clamp(high, -kLargest, kLargest);
    if (options.NonNegative) {
        low = std::max(0.0, low);
        high = std::max(0.0, high);
    }
    // A single value, or one the chart cannot tell apart from a single
    // value, is shown with room on both sides.
    const double size = std::max(std::abs(low), std::abs(high));
    if (high - low <= 1e-9 * size || high == low) {
        const double middle = 0.5 * (low + high);
        const double room = middle == 0.0 ? 1.0 : 0.1 * std::abs(middle);
        low = middle - room;
        high = middle + room;
        if (options.WholeNumbers) {
            low = std::floor(low);
            high = std::max(std::ceil(high), low + 1.0);
        }
        if (options.NonNegative) low = std::max(0.0, low);
    }
    // A quantity that cannot be negative starts at zero when its smallest
    // value is near zero against its spread.
    if (options.NonNegative && low <= 0.25 * high) low = 0.0;

    AxisTicks ticks;
    double step = NiceStep((high / (mostTicks - 1) - low / (mostTicks - 1)), options.WholeNumbers);
    for (int attempt = 0; attempt < 64; ++attempt) {
        // A value a rounding away from a tick is on it.
        ticks.Min = std::floor(low / step + 1e-9) * step;
        ticks.Max = std::ceil(high / step - 1e-9) * step;
        if (ticks.Max == ticks.Min) ticks.Max = ticks.Min + step;
        const double count = std::round((ticks.Max - ticks.Min) / step) + 1;
        if (count <= mostTicks) break;
        step = NiceStep(step * 1.0001, options.WholeNumbers);
    }
    if (options.NonNegative) ticks.Min = std::max(0.0, ticks.Min);
    ticks.Step = step;
    const int count = static_cast<int>(std::round((ticks.Max - ticks.Min) / step)) + 1;
    const double largest = std::max(std::abs(ticks.Min), std::abs(ticks.Max));
    for (int i = 0; i < count; ++i) {
        double value = ticks.Min + i * step;
        if (std::abs(value) <= step * 1e-9) value = 0.0;
        ticks.Values.push_back(value);
        ticks.Labels.push_back(TickLabel(value, step, largest, options.WholeNumbers));
    }
    return ticks;
}

AxisTicks FitTicks(double dataMin, double dataMax, const AxisOptions& options, double length,
                   double gap, const std::function<double(const std::string&)>& width) {
    for (int most = 11; most > 2; --most) {
        AxisTicks ticks = ChooseTicks(dataMin, dataMax, most, options);
        double widest = 0.0;
        for (const std::string& label : ticks.Labels) widest = std::max(widest, width(label));
        // Each label gets an equal share of the axis, as Qt Charts gives it.
        if (widest + gap <= length / static_cast<double>(ticks.Values.size())) return ticks;
    }
    return ChooseTicks(dataMin, dataMax, 2, options);
}

}  // namespace lab
