// The generators a run can draw from, for every engine: the program's own
// sequence (the default, as the main window's runs draw it) and xoshiro256**
// from a 64-bit seed; their names on command lines and in tables, and how a
// typed seed is read.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace montecarlo {

enum class Generator {
    Program,      // the program's own generator, as the window's runs use it
    Independent,  // xoshiro256** from a 64-bit seed
};

// "program" or "independent"; the names the runners, the Lab and the page accept.
std::string_view GeneratorName(Generator generator);
std::optional<Generator> GeneratorNamed(std::string_view name);

// A seed as typed: a decimal whole number from 0 to 2^64 - 1, nothing else
// (no sign, blank or leading text).
std::optional<std::uint64_t> ParseSeed(std::string_view text);

}  // namespace montecarlo
