// The lab's checks of what was typed.
#include "lab/LabInputs.h"

#include <charconv>
#include <cmath>
#include <string>

#include "gas/RunParameters.h"
#include "ising/Experiment.h"

namespace lab {

// Only blanks and tabs at the ends are dropped, because from_chars does not skip leading ones and
// the end test below would refuse trailing ones. Blanks inside the text still make it fail.
std::optional<double> ParseNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    // from_chars accepts a leading minus but not a plus, so +5 would be refused without this.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test refuses a number followed by anything else, such as 100K or "40 50". from_chars
    // also reads "inf" and "nan" without an error, hence the finite test.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

namespace {

// A number written well that no double holds (1e400): worth saying so, since
// the text looks like a number to whoever typed it.
bool BeyondAnyNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports the same error for a value too large and one too close to zero, and still
    // moves end past the number, so 1e400K is turned away here.
    if (error != std::errc::result_out_of_range || end != text.data() + text.size()) return false;
    // Out of range one way or the other; a negative exponent is the tiny way.
    const std::size_t exponent = text.find_first_of("eE");
    // 1e400 gives true, as does a plain run of several hundred digits with no exponent. 1e-400
    // gives false and gets the ordinary message.
    return exponent == std::string_view::npos || exponent + 1 >= text.size() ||
           text[exponent + 1] != '-';
}

}  // namespace

// Checks temperature, box and steps in that order and returns the first problem found, so one
// message is shown at a time. An empty result means all three passed.
std::optional<InputProblem> CheckGasTexts(std::string_view temperature, std::string_view box,
                                          std::string_view steps) {
    const std::optional<double> t = ParseNumber(temperature);
    if (!t && BeyondAnyNumber(temperature))
        return InputProblem{"temperatureBox",
                            "Temperature: " + std::string(temperature) +
                                " is too large for a number; enter a temperature in kelvin, a "
                                "number such as 100."};
    if (!t)
        return InputProblem{"temperatureBox",
                            "Temperature: enter a temperature in kelvin, a number such as 100."};
    // Zero and negative temperatures end here too; exactly 0.1 passes.
    if (*t < 0.1)
        return InputProblem{
            "temperatureBox",
            "Temperature: enter at least 0.1 K, the lowest temperature a run takes."};
    const std::optional<double> b = ParseNumber(box);
    if (!b || *b <= 0)
        return InputProblem{"boxBox",
                            "Box size: enter the box edge in \u00c5, a number such as 40."};
    const std::optional<double> n = ParseNumber(steps);
    const std::string range = "a whole number from 1 to 500,000";
    // The test for a missing value comes first, so n is never read when empty. The floor test
    // refuses 1.5 but takes 1e3, which is 1000.
    if (!n || *n != std::floor(*n) || *n < 1)
        return InputProblem{"stepsBox", "Steps: enter " + range + "."};
    // The limit itself is allowed. The messages spell out 500,000 while the test uses the engine's
    // constant, so the two must be changed together.
    if (*n > gas::kMaxConfigurations)
        return InputProblem{"stepsBox",
                            "Steps: at most 500,000 steps in one run; enter " + range + "."};
    return std::nullopt;
}

std::optional<std::string> CheckIsingTemperature(const std::string& label, double temperature) {
    // Both ends are allowed. The lower limit comes from the engine, but the upper one and the
    // message's figures are written here and must be kept in step with it.
    if (std::isfinite(temperature) && temperature >= ising::LowestTemperature &&
        temperature <= 100.0)
        return std::nullopt;
    return label + ": enter a temperature from 0.1 to 100 (in units of J/k).";
}

}  // namespace lab
