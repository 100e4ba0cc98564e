// The shared start of a gas engine test: a run's state up to the lattice
// start, without any window (the inputs read as the window reads them, the
// tables built, the lattice placed).
#pragma once

#include <functional>
#include <string>

#include "gas/GasState.h"
#include "gas/RunParameters.h"

namespace testing_support {

struct PreparedGas {
    gas::GasState state;
    gas::RunParameters parameters;
};

// Fails the calling test for inputs the engine refuses. adjust, when given,
// changes the parameters the inputs gave before the tables are built.
void PrepareGas(PreparedGas& run, const std::string& configurations, const std::string& box,
                const std::string& temperature, int species,
                const std::function<void(gas::RunParameters&)>& adjust = {});

}  // namespace testing_support
