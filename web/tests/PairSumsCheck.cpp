// The WebAssembly SIMD pair sums held to the plain path, as tests/pairsums
// holds the native vector paths: computed distances against the distance
// table's cells (whole tables, plain and minimum image), and every step's two
// sums and the final energy against the plain path, bit for bit, for every
// species. Run under node by web/tests/modules.test.cjs; prints
// "N passed, M failed".
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gas/GasSpecies.h"
#include "gas/GasState.h"
#include "gas/PairSums.h"
#include "gas/RunParameters.h"
#include "gas/Simulation.h"

namespace {

int passed = 0, failed = 0;

// A failed check is printed and counted but does not stop the program, so one run reports the
// failures of all the groups. The counts end up in main's last line and its exit status.
void Check(bool ok, const std::string& what) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        std::printf("FAILED: %s\n", what.c_str());
    }
}

// Only the box and the species vary between callers. The order matters: the tables are built from
// the parameters that were read, and the lattice is placed last. A refused input or an unfinished
// table build gives false, and the state is then not fit for use.
bool Prepare(gas::GasState& state, gas::RunParameters& parameters, const char* box, int species) {
    gas::InitializeGasState(state);
    const gas::ReadResult read = gas::ReadRunParameters(state, "500000", box, "100", species, {});
    if (!read.Accepted) return false;
    parameters = read.Parameters;
    if (!gas::BuildTables(state, parameters, [] { return true; })) return false;
    gas::PlaceLattice(state, parameters);
    return true;
}

// Compares the bytes, which is stricter than ==: 0.0 and -0.0 count as different, while two NaNs
// with the same bits count as equal.
bool Same(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every cell (j, k) of the table against the vector path's distance from
// (j, 0) to points (0, k); with minimum image, against the folded differences.
void DistancesMatchTheTable(const gas::PairSumKernels& kernels, const char* box) {
    gas::GasState state;
    gas::RunParameters parameters;
    if (!Prepare(state, parameters, box, 0)) return Check(false, std::string("prepare box ") + box);
    const std::int32_t extent = state.DistanceTable.extent - 1;  // 0..cnt
    const std::int32_t L = state.BoxLength;
    for (int minimum = 0; minimum < 2; ++minimum) {
        const std::int32_t reach = minimum ? L : extent;
        // With every x at 0 and y[k] = k, one kernel call from (j, 0) yields the differences (j,
        // k) for all k, which is one row of the table.
        std::vector<std::int32_t> x(static_cast<std::size_t>(reach), 0), y(x.size()), d(x.size());
        for (std::int32_t k = 0; k < reach; ++k) y[static_cast<std::size_t>(k)] = k;
        bool ok = true;
        for (std::int32_t j = 0; j < reach && ok; ++j) {
            kernels.distances[minimum](x.data(), y.data(), reach, j, 0, L, d.data());
            for (std::int32_t k = 0; k < reach && ok; ++k) {
                std::int32_t dx = j, dy = k;
                if (minimum) {
                    // A difference past half the box is replaced by the shorter way round: with L
                    // = 40, 25 becomes 15 and 20 stays 20.
                    dx = std::min(dx, L - dx);
                    dy = std::min(dy, L - dy);
                }
                // The first mismatch ends both loops, so at most one cell is printed for each
                // mode.
                ok = d[static_cast<std::size_t>(k)] == state.DistanceTable(dx, dy);
                if (!ok)
                    std::printf("box %s (%d, %d)%s: %d, table %d\n", box, j, k,
                                minimum ? " minimum image" : "", d[static_cast<std::size_t>(k)],
                                state.DistanceTable(dx, dy));
            }
        }
        Check(ok, std::string("distances, box ") + box + (minimum ? ", minimum image" : ""));
    }
}

// A run's steps with both paths side by side: each step's two sums from both
// before the move is decided, and the final energies.
void SumsMatchThePlainPath(const gas::PairSumKernels& kernels, const char* box, int species) {
    gas::GasState state;
    gas::RunParameters parameters;
    const std::string name =
        std::string("box ") + box + " " +
        std::string(gas::SpeciesTable[static_cast<std::size_t>(species)].ListText);
    if (!Prepare(state, parameters, box, species)) return Check(false, "prepare " + name);
    const gas::PairTables tables = gas::PairTablesOf(state);
    const std::int32_t n = state.ParticleCount;
    bool ok = true;
    for (int round = 0; round < 40 && ok; ++round) {
        // The run itself advances on the plain path, so the configurations compared do not depend
        // on the kernels under test. Those are called directly below, whatever path is selected.
        gas::UsePairSumPath(gas::PairSumPath::Plain);
        gas::RunSteps(state, parameters, 50);
        for (int minimum = 0; minimum < 2 && ok; ++minimum) {
            // Particles are numbered from 1. The stride samples at most seven of them: n = 20
            // gives stride 3 and particles 1, 4, 7, 10, 13, 16 and 19.
            for (std::int32_t m = 1; m <= n && ok; m += 1 + n / 7) {
                const std::int32_t ox = state.PosX[static_cast<std::size_t>(m)];
                const std::int32_t oy = state.PosY[static_cast<std::size_t>(m)];
                // The trial place varies with the round and stays within 1..BoxLength. With a box
                // length of 40, ox = oy = 5 and round 2 give nx = 1 + 39 % 40 = 40 and ny = 1 + 63
                // % 40 = 24. It is only passed to the kernels, so the configuration is not moved.
                const std::int32_t nx = 1 + (ox + 17 * round) % state.BoxLength;
                const std::int32_t ny = 1 + (oy + 29 * round) % state.BoxLength;
                double plainOld, plainNew, vectorOld, vectorNew;
                gas::kPlainPairSumKernels.step[minimum](tables, state.PosX.data(),
                                                        state.PosY.data(), n, m, ox, oy, nx, ny,
                                                        plainOld, plainNew);
                kernels.step[minimum](tables, state.PosX.data(), state.PosY.data(), n, m, ox, oy,
                                      nx, ny, vectorOld, vectorNew);
                ok = Same(plainOld, vectorOld) && Same(plainNew, vectorNew);
            }
        }
    }
    Check(ok, "step sums, " + name);
    for (int minimum = 0; minimum < 2; ++minimum) {
        double plain = 0, vector = 0;
        // Row k covers the partners after k, so each pair counts once: n = 4 gives 3 + 2 + 1 = 6
        // pairs. The running sum goes into each call and comes back from it, because
        // floating-point addition depends on order and the totals must agree bit for bit.
        for (std::int32_t k = 1; k < n; ++k) {
            const std::int32_t px = state.PosX[static_cast<std::size_t>(k)];
            const std::int32_t py = state.PosY[static_cast<std::size_t>(k)];
            plain = gas::kPlainPairSumKernels.row[minimum](
                tables, state.PosX.data(), state.PosY.data(), k + 1, n + 1, px, py, plain);
            vector = kernels.row[minimum](tables, state.PosX.data(), state.PosY.data(), k + 1,
                                          n + 1, px, py, vector);
        }
        Check(Same(plain, vector), "final energy, " + name + (minimum ? ", minimum image" : ""));
    }
}

// Whole runs' result lines on both paths.
void ResultLinesMatch() {
    for (std::size_t species = 0; species < gas::SpeciesTable.size(); ++species) {
        std::string lines[2];
        const gas::PairSumPath paths[] = {gas::PairSumPath::Plain, gas::PairSumPath::WasmSimd128};
        for (int p = 0; p < 2; ++p) {
            // The path is a program-wide selection, so it has to be set before RunGas. Each run
            // starts from a fresh state and inherits nothing from the other path's run.
            gas::UsePairSumPath(paths[p]);
            gas::GasState state;
            gas::InitializeGasState(state);
            gas::SilentRunView view;
            const gas::RunInputs inputs{"3000", "60", "150", static_cast<int>(species)};
            lines[p] = gas::RunGas(state, inputs, view).ResultText;
        }
        // Two empty lines would compare equal, so an empty result is made to fail as well.
        Check(lines[0] == lines[1] && !lines[0].empty(),
              "result line, " + std::string(gas::SpeciesTable[species].ListText) + ": " + lines[0] +
                  " | " + lines[1]);
    }
    gas::UseWidestPairSumPath();
}

}  // namespace

int main() {
    // This comes before any call that selects a path, so it tests the default choice.
    Check(gas::ActivePairSumKernels().path == gas::PairSumPath::WasmSimd128,
          "the widest path of the SIMD build is wasm-simd128");
    gas::UsePairSumPath(gas::PairSumPath::WasmSimd128);
    // Held by value, so the later switches to the plain path do not change which kernels are being
    // tested.
    const gas::PairSumKernels kernels = gas::ActivePairSumKernels();
    gas::UseWidestPairSumPath();
    for (const char* box : {"1", "40", "120", "200"}) DistancesMatchTheTable(kernels, box);
    for (int species = 0; species < static_cast<int>(gas::SpeciesTable.size()); ++species)
        SumsMatchThePlainPath(kernels, species % 2 ? "120" : "40", species);
    ResultLinesMatch();
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
