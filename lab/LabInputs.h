// Reading the lab's typed numbers strictly: where the main window reads the
// number at the start of a box and runs whatever it finds (an empty
// temperature at 0.1 K, a count over the limit at the limit), the lab names
// the box and says what it takes, and runs nothing. Plain C++.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lab {

// The whole text as a finite number ("." decimals, an exponent allowed,
// blanks around it ignored); nothing for an empty or partly numeric text.
std::optional<double> ParseNumber(std::string_view text);

// Which box is wrong and what to type instead.
struct InputProblem {
    std::string Field;    // the box's object name
    std::string Message;  // starts with the box's label
};

// The Gas page's Temperature, Box size and Steps boxes, before the engine
// reads them as the main window does.
std::optional<InputProblem> CheckGasTexts(std::string_view temperature, std::string_view box,
                                          std::string_view steps);

// A temperature a run or a sweep of the Ising page can take (0.1 to 100).
std::optional<std::string> CheckIsingTemperature(const std::string& label, double temperature);

}  // namespace lab
