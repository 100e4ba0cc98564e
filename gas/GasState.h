// The gas run's data that the main window keeps between and during runs:
// parameters, particle positions, lookup tables, generator and messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gas {

// DistanceTable(j, k) for j, k in 0..extent-1, one contiguous block, row j first.
// The block is left uninitialised by its allocation and filled row by row by the
// table builder, so that building a large table can pause for window events.
struct DistanceTableData {
    std::int32_t extent = 0;  // cnt + 2
    std::unique_ptr<std::int32_t[]> cells;
    std::int32_t operator()(std::int32_t j, std::int32_t k) const {
        return cells[static_cast<std::size_t>(j) * static_cast<std::size_t>(extent) +
                     static_cast<std::size_t>(k)];
    }
    std::size_t size() const {
        return static_cast<std::size_t>(extent) * static_cast<std::size_t>(extent);
    }
};

struct GasState {
    std::int32_t ConfigCount = 0;
    std::int32_t ParticleCount = 0;
    std::int32_t BoxLength = 0;
    std::int32_t RandLast = 0;
    std::int32_t RandState = 0;
    std::int32_t RandMultiplier = 0;
    std::int32_t RandModulus = 0;
    std::vector<std::int32_t> PosX;
    std::vector<std::int32_t> PosY;
    DistanceTableData DistanceTable;
    float RandScale = 0.0f;
    double Temperature = 0.0;
    double InvTemperature = 0.0;
    std::vector<double> EnergyTable;
    std::string ConfigLimitMessage;
    std::string ConfigLimitTitle;
};

// The start-up values: the generator's seed and constants and the
// too-many-configurations message. The main window's load handler calls it once.
void InitializeGasState(GasState& state);

}  // namespace gas
