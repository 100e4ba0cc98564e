// The shared start of a gas engine test.
#include "tests/support/PreparedGas.h"

#include <gtest/gtest.h>

#include "gas/Simulation.h"

namespace testing_support {

// The assertions return from this function only. After a refusal the calling test runs on with a
// half-prepared run unless it checks HasFatalFailure().
void PrepareGas(PreparedGas& run, const std::string& configurations, const std::string& box,
                const std::string& temperature, int species,
                const std::function<void(gas::RunParameters&)>& adjust) {
    gas::InitializeGasState(run.state);
    const gas::ReadResult read =
        gas::ReadRunParameters(run.state, configurations, box, temperature, species, {});
    ASSERT_TRUE(read.Accepted) << read.Refusal;
    run.parameters = read.Parameters;
    // Must come before BuildTables, so that the tables and the lattice both follow the changed
    // parameters.
    if (adjust) adjust(run.parameters);
    ASSERT_TRUE(gas::BuildTables(run.state, run.parameters, [] { return true; }));
    gas::PlaceLattice(run.state, run.parameters);
}

}  // namespace testing_support
