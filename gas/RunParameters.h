// Turning the main window's input texts into a gas run's parameters, with the
// limits the run can live with. The window and the tamrix-gas runner share it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "gas/GasState.h"
#include "gas/PairPotential.h"

namespace gas {

// The quantities derived from the inputs, held for the length of one run.
struct RunParameters {
    double Epsilon = 0.0;
    double Sigma = 0.0;
    std::int32_t LatticeSpacing = 0;  // o, grid units
    PairPotential Potential;          // of the species, in kelvin and angstroms
    std::int32_t MaxStep = 0;         // width of the trial displacement range
    double TableExtent = 0.0;         // L x 1.414213562
    std::int32_t TableCount = 0;      // TableExtent rounded: cnt
};

inline constexpr std::int32_t kMaxConfigurations = 500000;

// Memory of the two lookup tables, counted as the Memory Requirement Estimator
// counts it (n = round(B x 10 x 1.414213562); n entries of 8 bytes and n x n
// entries of 4 bytes; a kilobyte is 1000 bytes), but in 64 bits so that it holds
// for every box whose edge fits the run's 32-bit grid coordinates.
struct TableMemory {
    std::int64_t n = 0;
    std::int64_t EnergyKB = 0;
    std::int64_t DistanceKB = 0;
    std::int64_t TotalKB = 0;
    std::int64_t Bytes = 0;  // n x 8 + n x n x 4, saturated at INT64_MAX
};
TableMemory TableMemoryFor(double boxAngstroms);

// The most memory the two tables of one run may take: 2 GiB. Larger tables are
// refused before anything is allocated.
inline constexpr std::int64_t kTableMemoryCeiling = std::int64_t{1} << 31;
// The largest box (in whole angstroms) whose tables stay under the ceiling.
std::int32_t LargestAcceptedBox();

// The temperature a run makes of the temperature box's text, in kelvin: its
// leading number, raised to the floor of 0.1 K when below it or not a number.
inline constexpr double kLowestTemperature = 0.1;
double TemperatureRead(std::string_view temperatureText);

// The configuration-limit message box (prompt, title); the run goes on after it.
using ConfigLimitNotice = std::function<void(const std::string& prompt, const std::string& title)>;

struct ReadResult {
    bool Accepted = false;
    std::string Refusal;  // the message for the user when not accepted
    RunParameters Parameters;
};

// Reads the texts of the configurations, box-size and temperature boxes and the
// species list's selection index. When accepted, sets ConfigCount, BoxLength,
// Temperature, InvTemperature and ParticleCount in the state and returns the
// derived quantities; the notice is called (once) when the number of
// configurations was lowered to 500,000. A refused input leaves the state as it
// was and shows no notice: every input is checked before anything is set.
ReadResult ReadRunParameters(GasState& state, std::string_view configurationsText,
                             std::string_view boxText, std::string_view temperatureText,
                             int speciesIndex, const ConfigLimitNotice& notice);

}  // namespace gas
