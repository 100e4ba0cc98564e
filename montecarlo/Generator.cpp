// The generators' names and the seed reader.
#include "montecarlo/Generator.h"

#include <limits>

namespace montecarlo {

// Maps generators to names and back and reads typed seeds; an unknown name or malformed seed gives
// nullopt, not a default.
std::string_view GeneratorName(Generator generator) {
    return generator == Generator::Independent ? "independent" : "program";
}

std::optional<Generator> GeneratorNamed(std::string_view name) {
    if (name == "program") return Generator::Program;
    if (name == "independent") return Generator::Independent;
    return std::nullopt;
}

std::optional<std::uint64_t> ParseSeed(std::string_view text) {
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, because unsigned overflow would wrap silently: after
        // 1844674407370955161 a final 5 is accepted and a final 6 refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace montecarlo
