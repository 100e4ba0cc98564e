// Round tick values for the lab's chart axes, plain C++ so the choice can be
// tested on a table of ranges: steps of 1, 2, 2.5 or 5 times a power of ten,
// whole counts written compactly (50k, 1.2M), and as many ticks as the
// axis's length leaves room for without cutting a label.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lab {

struct AxisOptions {
    // Counts (steps, sweeps): whole-number ticks, thousands written 50k, 1.2M.
    bool WholeNumbers = false;
    // Quantities that cannot be negative: the axis never goes below zero.
    bool NonNegative = false;
    // The range an empty chart shows (before any data).
    double EmptyMin = 0.0;
    double EmptyMax = 1.0;
};

struct AxisTicks {
    double Min = 0.0;  // the axis's ends, each on a tick
    double Max = 1.0;
    double Step = 0.25;
    std::vector<double> Values;
    std::vector<std::string> Labels;
};

// Ticks for data from dataMin to dataMax with at most mostTicks of them
// (at least 2). A range with no finite data (dataMin > dataMax, NaN) gets the
// empty range; a single value gets a range around it.
AxisTicks ChooseTicks(double dataMin, double dataMax, int mostTicks, const AxisOptions& options);

// As ChooseTicks, with the most ticks whose labels fit side by side (each in
// an equal share of an axis `length` long, with `gap` to spare), as `width`
// measures a label; at least two ticks, the axis's ends, whatever the room.
AxisTicks FitTicks(double dataMin, double dataMax, const AxisOptions& options, double length,
                   double gap, const std::function<double(const std::string&)>& width);

// One tick's label: as few digits as the step needs, "0" for zero, the Unicode
// minus sign; counts of ten thousand and more in k or M (the same unit along
// one axis, chosen from its largest value); other values of a million and
// more, or with steps below a thousandth, as a mantissa times a power of ten.
std::string TickLabel(double value, double step, double largest, bool wholeNumbers);

}  // namespace lab
