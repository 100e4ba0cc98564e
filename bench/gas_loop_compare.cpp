// The gas loop's time per other particle on every pair-sum path this build
// runs, by wall clock, for comparing builds side by side: the same source is
// built natively and as WebAssembly (web/CMakeLists.txt), and
// web/bench/compare runs both in turn on one machine. The best of many short
// repetitions is kept, since other work on the machine only ever adds time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gas/GasState.h"
#include "gas/PairSums.h"
#include "gas/RunParameters.h"
#include "gas/Simulation.h"

namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Helium at 100 K, the lattice melted by 20,000 steps on the widest path.
bool Melt(gas::GasState& state, gas::RunParameters& parameters, const char* box) {
    gas::InitializeGasState(state);
    const gas::ReadResult read = gas::ReadRunParameters(state, "500000", box, "100", 0, {});
    if (!read.Accepted) return false;
    parameters = read.Parameters;
    if (!gas::BuildTables(state, parameters, [] { return true; })) return false;
    gas::PlaceLattice(state, parameters);
    gas::UseWidestPairSumPath();
    gas::RunSteps(state, parameters, 20000);
    return true;
}

}  // namespace

// gas_loop_compare [repetitions] [box...]: one line per path and box,
// "path box particles ns_per_other_particle".
int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const char* defaults[] = {"40", "200"};
    const int boxes = argc > 2 ? argc - 2 : 2;
    for (int b = 0; b < boxes; ++b) {
        const char* box = argc > 2 ? argv[b + 2] : defaults[b];
        gas::GasState state;
        gas::RunParameters parameters;
        if (!Melt(state, parameters, box)) {
            std::fprintf(stderr, "box %s could not be prepared\n", box);
            return 2;
        }
        const std::int32_t steps = std::max(1, 2000000 / state.ParticleCount);
        for (gas::PairSumPath path : gas::AvailablePairSumPaths()) {
            gas::UsePairSumPath(path);
            double best = 1e30;
            for (int r = 0; r < repetitions; ++r) {
                const double start = Now();
                volatile std::int32_t rejected = gas::RunSteps(state, parameters, steps);
                (void)rejected;
                best = std::min(best, Now() - start);
            }
            const double others = static_cast<double>(steps) * (state.ParticleCount - 1);
            std::printf("%s %s %d %.3f\n", std::string(gas::PairSumPathName(path)).c_str(), box,
                        state.ParticleCount, best * 1e9 / others);
            std::fflush(stdout);
        }
        gas::UseWidestPairSumPath();
    }
    return 0;
}
