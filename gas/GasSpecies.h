// The gases a run can simulate, in the order of the species list: the list text
// and the Lennard-Jones constants of each.
#pragma once

#include <array>
#include <string_view>

namespace gas {

struct Species {
    std::string_view ListText;
    double EpsilonK;       // well depth over Boltzmann's constant, in kelvin
    double SigmaAngstrom;  // distance at which the pair energy changes sign
};

// The list position is the selection index of the species list.
inline constexpr std::array<Species, 8> SpeciesTable = {{
    {"He", 10.22, 2.58},
    {"Ar", 124, 3.42},
    {"Xe", 221, 4.1},
    {"H2", 37, 2.23},
    {"N2", 91.5, 3.68},
    {"O2", 118, 3.46},
    {"CH4", 148.2, 3.82},
    {"CCl4", 327, 5.88},
}};

}  // namespace gas
