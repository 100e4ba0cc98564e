// The vector paths of the pair sums, one source file per instruction set. Each
// returns its kernels, or nothing when this build has no such path (another
// processor family); whether the processor runs it is PairSums.cpp's question.
#pragma once

#include "gas/PairSums.h"

namespace gas {

const PairSumKernels* Avx2PairSumKernels();
const PairSumKernels* Avx512PairSumKernels();
const PairSumKernels* WasmSimd128PairSumKernels();

}  // namespace gas

// Natively, unrolling the in-order additions by eight keeps both chains busy;
// the browser's compiler (V8) keeps the sums of that unrolled WebAssembly loop
// in memory, three to four times slower, so the WebAssembly build leaves the
// unrolling to clang's own choice. The order of the additions is the same.
#if defined(__wasm__)
#define TAMRIX_UNROLL_SUMS
#else
#define TAMRIX_UNROLL_SUMS _Pragma("GCC unroll 8")
#endif

namespace gas::pair_sums {

// Adds the energies at distances[begin..end) to sum, one by one in order: the
// one part of a sum whose order fixes its result, kept out of the vector
// registers so that every path rounds exactly as the plain loop does.
inline double AddInOrder(const double* energy, const std::int32_t* distances, int begin, int end,
                         double sum) {
    TAMRIX_UNROLL_SUMS
    for (int i = begin; i < end; ++i) sum += energy[distances[i]];
    return sum;
}

// The same for a step's two sums, which advance side by side. They are added
// in locals: a compiler that does not inline this (clang for WebAssembly) must
// otherwise keep them in memory, since the energies might alias them.
inline void AddInOrder(const double* energy, const std::int32_t* oldDistances,
                       const std::int32_t* newDistances, int begin, int end, double& oldSum,
                       double& newSum) {
    double oldTotal = oldSum;
    double newTotal = newSum;
    TAMRIX_UNROLL_SUMS
    for (int i = begin; i < end; ++i) {
        oldTotal += energy[oldDistances[i]];
        newTotal += energy[newDistances[i]];
    }
    oldSum = oldTotal;
    newSum = newTotal;
}

// A particle's place as one 32-bit lane, x in the low 16 bits and y in the
// high: a 16-bit subtraction then gives both differences at once, exactly,
// since no difference in a box the vector paths take leaves -32768..32767.
inline std::int32_t PackedPlace(std::int32_t x, std::int32_t y) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(x) & 0xFFFFu) |
                                     (static_cast<std::uint32_t>(y) << 16));
}

}  // namespace gas::pair_sums
