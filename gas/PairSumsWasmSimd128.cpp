// The pair sums with distances computed four particles at a time in 128-bit
// WebAssembly SIMD registers, for the browser build. A WebAssembly module
// either has these instructions or does not load, so there is nothing to ask
// at run time: a build with -msimd128 takes this path, any other build none.
#include "gas/PairSumPaths.h"

#if defined(__wasm_simd128__)

#include <wasm_simd128.h>

#include <cstring>

namespace gas {
namespace {

using pair_sums::AddInOrder;
using pair_sums::PackedPlace;

constexpr int kLanes = 4;

// Places of four particles packed as PackedPlace packs them: x in the low
// half of each lane, y in the high.
inline v128_t PackPlaces(v128_t x, v128_t y) {
    return wasm_v128_or(wasm_v128_and(x, wasm_i32x4_splat(0xFFFF)), wasm_i32x4_shl(y, 16));
}

// Up to four places; past count, lanes hold place (0, 0) and read no memory.
inline v128_t LoadPlaces(const std::int32_t* x, const std::int32_t* y, std::int32_t count) {
    if (count >= kLanes) return PackPlaces(wasm_v128_load(x), wasm_v128_load(y));
    std::int32_t tx[kLanes] = {}, ty[kLanes] = {};
    std::memcpy(tx, x, static_cast<std::size_t>(count) * sizeof(std::int32_t));
    std::memcpy(ty, y, static_cast<std::size_t>(count) * sizeof(std::int32_t));
    return PackPlaces(wasm_v128_load(tx), wasm_v128_load(ty));
}

// The distance table's rule, sqrt(dx^2 + dy^2) rounded to the nearest integer,
// settled exactly as on the other vector paths: the single-precision root
// rounded to the nearest integer is off by at most one, and the integer test
// r^2 - r < s <= r^2 + r corrects it.
template <bool MinimumImage>
inline v128_t Distances(v128_t here, v128_t places, v128_t box) {
    v128_t d = wasm_i16x8_sub(here, places);
    if constexpr (MinimumImage) {
        d = wasm_i16x8_abs(d);
        d = wasm_i16x8_min(d, wasm_i16x8_sub(box, d));
    }
    const v128_t s = wasm_i32x4_dot_i16x8(d, d);
    // The root is below 2^16: adding 1.5 x 2^23 leaves it rounded to the
    // nearest integer (ties to even) in the low bits of the sum, which two
    // instructions read out where a conversion back to integers takes many.
    const v128_t shifted =
        wasm_f32x4_add(wasm_f32x4_sqrt(wasm_f32x4_convert_i32x4(s)), wasm_f32x4_splat(12582912.0f));
    const v128_t r = wasm_i32x4_sub(shifted, wasm_i32x4_splat(0x4B400000));
    // r stays below 2^15 with its high half clear, so this is s - r^2.
    const v128_t excess = wasm_i32x4_sub(s, wasm_i32x4_dot_i16x8(r, r));
    // Comparisons give -1 where true: r + 1 when s - r^2 > r, r - 1 when
    // s - r^2 <= -r; the result is kept at 0 or above for s = 0.
    const v128_t tooSmall = wasm_i32x4_gt(excess, r);
    const v128_t tooLarge = wasm_i32x4_gt(wasm_i32x4_splat(1), wasm_i32x4_add(excess, r));
    return wasm_i32x4_max(wasm_i32x4_add(wasm_i32x4_sub(r, tooSmall), tooLarge),
                          wasm_i32x4_splat(0));
}

inline v128_t BoxLanes(std::int32_t boxLength) {
    return wasm_i16x8_splat(static_cast<std::int16_t>(boxLength));
}

// As on the other vector paths, a stretch of distances is found before its
// energies are added in order.
constexpr int kStretch = 128;

template <bool MinimumImage>
void StepSums(const PairTables& t, const std::int32_t* x, const std::int32_t* y, std::int32_t n,
              std::int32_t m, std::int32_t ox, std::int32_t oy, std::int32_t nx, std::int32_t ny,
              double& eo, double& en) {
    const v128_t oldPlace = wasm_i32x4_splat(PackedPlace(ox, oy));
    const v128_t newPlace = wasm_i32x4_splat(PackedPlace(nx, ny));
    const v128_t box = BoxLanes(t.boxLength);
    alignas(16) std::int32_t oldDistances[kStretch];
    alignas(16) std::int32_t newDistances[kStretch];
    double oldSum = 0.0;
    double newSum = 0.0;
    for (std::int32_t first = 1; first <= n; first += kStretch) {
        const std::int32_t count = n + 1 - first < kStretch ? n + 1 - first : kStretch;
        std::int32_t i = 0;
        for (; i + kLanes <= count; i += kLanes) {
            const v128_t places =
                PackPlaces(wasm_v128_load(x + first + i), wasm_v128_load(y + first + i));
            wasm_v128_store(oldDistances + i, Distances<MinimumImage>(oldPlace, places, box));
            wasm_v128_store(newDistances + i, Distances<MinimumImage>(newPlace, places, box));
        }
        if (i < count) {
            const v128_t places = LoadPlaces(x + first + i, y + first + i, count - i);
            wasm_v128_store(oldDistances + i, Distances<MinimumImage>(oldPlace, places, box));
            wasm_v128_store(newDistances + i, Distances<MinimumImage>(newPlace, places, box));
        }
        const std::int32_t skip = m - first;  // the moving particle's place, if here
        if (skip >= 0 && skip < count) {
            AddInOrder(t.energy, oldDistances, newDistances, 0, skip, oldSum, newSum);
            AddInOrder(t.energy, oldDistances, newDistances, skip + 1, count, oldSum, newSum);
        } else {
            AddInOrder(t.energy, oldDistances, newDistances, 0, count, oldSum, newSum);
        }
    }
    eo = oldSum;
    en = newSum;
}

template <bool MinimumImage>
double RowSum(const PairTables& t, const std::int32_t* x, const std::int32_t* y, std::int32_t first,
              std::int32_t last, std::int32_t px, std::int32_t py, double total) {
    const v128_t here = wasm_i32x4_splat(PackedPlace(px, py));
    const v128_t box = BoxLanes(t.boxLength);
    alignas(16) std::int32_t distances[kStretch];
    for (std::int32_t start = first; start < last; start += kStretch) {
        const std::int32_t count = last - start < kStretch ? last - start : kStretch;
        std::int32_t i = 0;
        for (; i + kLanes <= count; i += kLanes)
            wasm_v128_store(
                distances + i,
                Distances<MinimumImage>(
                    here, PackPlaces(wasm_v128_load(x + start + i), wasm_v128_load(y + start + i)),
                    box));
        if (i < count)
            wasm_v128_store(distances + i,
                            Distances<MinimumImage>(
                                here, LoadPlaces(x + start + i, y + start + i, count - i), box));
        total = AddInOrder(t.energy, distances, 0, count, total);
    }
    return total;
}

template <bool MinimumImage>
void ComputeDistances(const std::int32_t* x, const std::int32_t* y, std::int32_t count,
                      std::int32_t px, std::int32_t py, std::int32_t boxLength,
                      std::int32_t* distances) {
    const v128_t here = wasm_i32x4_splat(PackedPlace(px, py));
    const v128_t box = BoxLanes(boxLength);
    // Whole groups straight into place (g(r) takes every row of every
    // sample this way); the last few through a small buffer.
    std::int32_t i = 0;
    for (; i + kLanes <= count; i += kLanes)
        wasm_v128_store(distances + i,
                        Distances<MinimumImage>(here, LoadPlaces(x + i, y + i, kLanes), box));
    if (i < count) {
        alignas(16) std::int32_t lanes[kLanes];
        wasm_v128_store(lanes,
                        Distances<MinimumImage>(here, LoadPlaces(x + i, y + i, count - i), box));
        std::memcpy(distances + i, lanes,
                    static_cast<std::size_t>(count - i) * sizeof(std::int32_t));
    }
}

const PairSumKernels kWasmSimd128Kernels = {
    PairSumPath::WasmSimd128,
    {StepSums<false>, StepSums<true>},
    {RowSum<false>, RowSum<true>},
    {ComputeDistances<false>, ComputeDistances<true>},
};

}  // namespace

const PairSumKernels* WasmSimd128PairSumKernels() {
    return &kWasmSimd128Kernels;
}

}  // namespace gas

#else

namespace gas {
const PairSumKernels* WasmSimd128PairSumKernels() {
    return nullptr;
}
}  // namespace gas

#endif
