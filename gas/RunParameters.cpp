// Reading a gas run's inputs: every value is checked before any is stored, so a
// refused input leaves the previous run's values in place.
#include "gas/RunParameters.h"

#include <cmath>
#include <limits>

#include "gas/GasSpecies.h"
#include "gas/Rounding.h"
#include "platform/runtime/Runtime.h"

namespace gas {
namespace {

constexpr double kDiagonal = 1.414213562;
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

std::string Grouped(std::int64_t value) {
    return platform::FormatThousands(value, ",");
}

std::string BoxRangeText() {
    return "Box Size: enter a number of angstroms from 1 to " + Grouped(LargestAcceptedBox()) + ".";
}

std::string SpeciesListText() {
    std::string names;
    for (const Species& species : SpeciesTable) {
        if (!names.empty()) names += ", ";
        names += species.ListText;
    }
    return names;
}

bool TablesFit(const TableMemory& memory) {
    return memory.Bytes <= kTableMemoryCeiling;
}

}  // namespace

TableMemory TableMemoryFor(double boxAngstroms) {
    TableMemory memory;
    const double extent = std::nearbyint(boxAngstroms * 10 * kDiagonal);
    if (!std::isfinite(extent) || std::fabs(extent) > 3037000499.0) {
        // Beyond any box the run's 32-bit coordinates can hold; only the
        // saturated byte count matters to callers.
        memory.n = std::isfinite(extent) ? static_cast<std::int64_t>(extent) : kInt64Max;
        memory.Bytes = kInt64Max;
        return memory;
    }
    const std::int64_t n = static_cast<std::int64_t>(extent);
    const std::int64_t square = n * n;
    memory.n = n;
    memory.EnergyKB = static_cast<std::int64_t>(std::nearbyint(static_cast<double>(n) * 0.008));
    memory.DistanceKB =
        static_cast<std::int64_t>(std::nearbyint(static_cast<double>(square) * 0.004));
    memory.TotalKB = memory.EnergyKB + memory.DistanceKB;
    memory.Bytes = square > (kInt64Max - 8 * std::abs(n)) / 4 ? kInt64Max : square * 4 + n * 8;
    return memory;
}

std::int32_t LargestAcceptedBox() {
    static const std::int32_t largest = [] {
        // Tables are about 4 x (14.14 B)^2 bytes: start just above the root and step down.
        std::int32_t box =
            static_cast<std::int32_t>(std::sqrt(static_cast<double>(kTableMemoryCeiling) / 4.0) /
                                      (10 * kDiagonal)) +
            2;
        while (box > 1 && !TablesFit(TableMemoryFor(box))) --box;
        return box;
    }();
    return largest;
}

double TemperatureRead(std::string_view temperatureText) {
    const double temperature = platform::LeadingNumber(temperatureText);
    // Written so that a value that is not a number also ends up at the floor.
    return temperature >= kLowestTemperature ? temperature : kLowestTemperature;
}

ReadResult ReadRunParameters(GasState& state, std::string_view configurationsText,
                             std::string_view boxText, std::string_view temperatureText,
                             int speciesIndex, const ConfigLimitNotice& notice) {
    ReadResult result;

    // Every count above the limit runs the limit, however large: only the
    // notice depends on it, so such a count never has to fit in 32 bits.
    const double configurationsRead = std::nearbyint(platform::LeadingNumber(configurationsText));
    const bool overLimit = configurationsRead > kMaxConfigurations;
    std::int32_t configurations = kMaxConfigurations;
    if (!overLimit && (!RoundToEven32(configurationsRead, configurations) || configurations < 1)) {
        result.Refusal =
            "Number of Configurations: enter a whole number from 1 to 500,000 (larger numbers "
            "run 500,000 configurations).";
        return result;
    }

    std::int32_t box = 0;
    if (!RoundToEven32(platform::LeadingNumber(boxText), box) || box < 1 ||
        static_cast<std::int64_t>(box) * 10 > std::numeric_limits<std::int32_t>::max()) {
        result.Refusal = BoxRangeText();
        return result;
    }
    const TableMemory memory = TableMemoryFor(box);
    if (!TablesFit(memory)) {
        result.Refusal =
            "Box Size: the lookup tables for a box of " + Grouped(box) + " angstroms need about " +
            Grouped((memory.TotalKB + 500) / 1000) + " megabytes (" + Grouped(memory.TotalKB) +
            " kilobytes) of memory, more than the " + Grouped(kTableMemoryCeiling / 1000000) +
            " megabytes a run may use. Enter a number of angstroms from 1 to " +
            Grouped(LargestAcceptedBox()) + ".";
        return result;
    }

    if (speciesIndex < 0 || speciesIndex >= static_cast<int>(SpeciesTable.size())) {
        result.Refusal = "System: choose one of " + SpeciesListText() + ".";
        return result;
    }
    const Species& species = SpeciesTable[static_cast<std::size_t>(speciesIndex)];

    const double temperature = TemperatureRead(temperatureText);

    RunParameters& p = result.Parameters;
    p.Epsilon = species.EpsilonK;
    p.Sigma = species.SigmaAngstrom;
    RoundToEven32(p.Sigma * 11.224, p.LatticeSpacing);  // sigma < 6: always fits
    p.Potential = PairPotential::LennardJones(p.Epsilon, p.Sigma);
    const std::int32_t boxLength = box * 10;
    const std::int64_t particles =
        (static_cast<std::int64_t>(boxLength / (2 * p.LatticeSpacing)) + 1) *
        (static_cast<std::int64_t>(boxLength / p.LatticeSpacing) + 1);
    if (particles > std::numeric_limits<std::int32_t>::max()) {  // not reached under the ceiling
        result.Refusal = BoxRangeText();
        return result;
    }
    p.MaxStep = boxLength / 4;
    p.TableExtent = static_cast<double>(boxLength) * kDiagonal;
    RoundToEven32(p.TableExtent, p.TableCount);

    if (overLimit && notice) notice(state.ConfigLimitMessage, state.ConfigLimitTitle);
    state.ConfigCount = configurations;
    state.BoxLength = boxLength;
    state.Temperature = temperature;
    state.InvTemperature = 1 / temperature;
    state.ParticleCount = static_cast<std::int32_t>(particles);
    result.Accepted = true;
    return result;
}

}  // namespace gas
