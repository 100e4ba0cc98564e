// Start-up values of the gas run's state.
#include "gas/GasState.h"

#include <cmath>

namespace gas {

void InitializeGasState(GasState& state) {
    state.ConfigLimitMessage = std::string("The entered value for the number of configurations ") +
                               "exceeds 500,000, so the number of configurations " +
                               "has been set to 500,000.";
    state.ConfigLimitTitle = "Number of Configurations Too Large";
    state.RandMultiplier = 25;
    // The modulus is formed in floating point and stored as an integer, as the
    // generator has always done; 2^24 is exact either way.
    state.RandModulus = static_cast<std::int32_t>(std::pow(2.0, 24.0));
    state.RandState = 20000;
    state.RandScale = static_cast<float>(1.0 / static_cast<double>(state.RandModulus));
}

}  // namespace gas
