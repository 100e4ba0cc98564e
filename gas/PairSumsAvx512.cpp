// The pair sums with distances computed sixteen particles at a time in AVX-512
// registers. Only the functions marked for AVX-512 use it; PairSums.cpp calls
// them only on a processor that has it, so this build still runs anywhere.
#include "gas/PairSumPaths.h"

#if defined(__x86_64__) || defined(__i386__)

// GCC 12's AVX-512 intrinsics start their results from a deliberately
// undefined register, which its uninitialised-use check takes for a fault when
// they are inlined (fixed in later releases).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#define TAMRIX_AVX512 __attribute__((target("avx512f,avx512bw")))

namespace gas {
namespace {

using pair_sums::AddInOrder;
using pair_sums::PackedPlace;

constexpr int kLanes = 16;

TAMRIX_AVX512 inline __mmask16 LeadingLanes(std::int32_t count) {
    return count >= kLanes ? static_cast<__mmask16>(0xFFFF)
                           : static_cast<__mmask16>((1u << count) - 1u);
}

// Places of up to sixteen particles, packed as PackedPlace packs them; lanes
// past count read no memory.
TAMRIX_AVX512 inline __m512i LoadPlaces(const std::int32_t* x, const std::int32_t* y,
                                        std::int32_t count) {
    const __mmask16 lanes = LeadingLanes(count);
    const __m512i px = _mm512_maskz_loadu_epi32(lanes, x);
    const __m512i py = _mm512_maskz_loadu_epi32(lanes, y);
    return _mm512_mask_blend_epi16(0xAAAAAAAAu, px, _mm512_slli_epi32(py, 16));
}

// The distance table's rule, sqrt(dx^2 + dy^2) rounded to the nearest integer.
// The square root of an integer never lies halfway between two integers, and
// single precision comes within 0.003 of it below 2^30, so its rounding is off
// by at most one; the exact integer test r^2 - r < s <= r^2 + r then settles it.
template <bool MinimumImage>
TAMRIX_AVX512 inline __m512i Distances(__m512i here, __m512i places, __m512i box) {
    __m512i d = _mm512_sub_epi16(here, places);
    if constexpr (MinimumImage) {
        d = _mm512_abs_epi16(d);
        d = _mm512_min_epi16(d, _mm512_sub_epi16(box, d));
    }
    const __m512i s = _mm512_madd_epi16(d, d);
    const __m512i r = _mm512_cvtps_epi32(_mm512_sqrt_ps(_mm512_cvtepi32_ps(s)));
    // r stays below 2^15 with its high half clear, so this is s - r^2.
    const __m512i excess = _mm512_sub_epi32(s, _mm512_madd_epi16(r, r));
    // r + 1 when s - r^2 > r, r - 1 when s - r^2 <= -r; s = 0 gives r = 0
    // exactly, which the lower bound would take to -1, so the result is kept at
    // 0 or above.
    const __m512i one = _mm512_set1_epi32(1);
    const __mmask16 tooSmall = _mm512_cmpgt_epi32_mask(excess, r);
    const __mmask16 tooLarge =
        _mm512_cmple_epi32_mask(_mm512_add_epi32(excess, r), _mm512_setzero_si512());
    const __m512i up = _mm512_mask_add_epi32(r, tooSmall, r, one);
    return _mm512_max_epi32(_mm512_mask_sub_epi32(up, tooLarge, up, one), _mm512_setzero_si512());
}

TAMRIX_AVX512 inline __m512i BoxLanes(std::int32_t boxLength) {
    return _mm512_set1_epi16(static_cast<short>(boxLength));
}

// Distances are found for a stretch of particles before its energies are added:
// the additions then read indices stored well before, instead of waiting each
// block for its own fresh stores.
constexpr int kStretch = 128;

template <bool MinimumImage>
TAMRIX_AVX512 void StepSums(const PairTables& t, const std::int32_t* x, const std::int32_t* y,
                            std::int32_t n, std::int32_t m, std::int32_t ox, std::int32_t oy,
                            std::int32_t nx, std::int32_t ny, double& eo, double& en) {
    const __m512i oldPlace = _mm512_set1_epi32(PackedPlace(ox, oy));
    const __m512i newPlace = _mm512_set1_epi32(PackedPlace(nx, ny));
    const __m512i box = BoxLanes(t.boxLength);
    alignas(64) std::int32_t oldDistances[kStretch];
    alignas(64) std::int32_t newDistances[kStretch];
    double oldSum = 0.0;
    double newSum = 0.0;
    for (std::int32_t first = 1; first <= n; first += kStretch) {
        const std::int32_t count = n + 1 - first < kStretch ? n + 1 - first : kStretch;
        for (std::int32_t i = 0; i < count; i += kLanes) {
            const std::int32_t l = first + i;
            const std::int32_t lanes = count - i < kLanes ? count - i : kLanes;
            const __m512i places = LoadPlaces(x + l, y + l, lanes);
            _mm512_store_si512(oldDistances + i, Distances<MinimumImage>(oldPlace, places, box));
            _mm512_store_si512(newDistances + i, Distances<MinimumImage>(newPlace, places, box));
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
TAMRIX_AVX512 double RowSum(const PairTables& t, const std::int32_t* x, const std::int32_t* y,
                            std::int32_t first, std::int32_t last, std::int32_t px, std::int32_t py,
                            double total) {
    const __m512i here = _mm512_set1_epi32(PackedPlace(px, py));
    const __m512i box = BoxLanes(t.boxLength);
    alignas(64) std::int32_t distances[kStretch];
    for (std::int32_t start = first; start < last; start += kStretch) {
        const std::int32_t count = last - start < kStretch ? last - start : kStretch;
        for (std::int32_t i = 0; i < count; i += kLanes) {
            const std::int32_t l = start + i;
            const std::int32_t lanes = count - i < kLanes ? count - i : kLanes;
            _mm512_store_si512(distances + i,
                               Distances<MinimumImage>(here, LoadPlaces(x + l, y + l, lanes), box));
        }
        total = AddInOrder(t.energy, distances, 0, count, total);
    }
    return total;
}

template <bool MinimumImage>
TAMRIX_AVX512 void ComputeDistances(const std::int32_t* x, const std::int32_t* y,
                                    std::int32_t count, std::int32_t px, std::int32_t py,
                                    std::int32_t boxLength, std::int32_t* distances) {
    const __m512i here = _mm512_set1_epi32(PackedPlace(px, py));
    const __m512i box = BoxLanes(boxLength);
    for (std::int32_t i = 0; i < count; i += kLanes) {
        const std::int32_t lanes = count - i < kLanes ? count - i : kLanes;
        _mm512_mask_storeu_epi32(
            distances + i, LeadingLanes(lanes),
            Distances<MinimumImage>(here, LoadPlaces(x + i, y + i, lanes), box));
    }
}

const PairSumKernels kAvx512Kernels = {
    PairSumPath::Avx512,
    {StepSums<false>, StepSums<true>},
    {RowSum<false>, RowSum<true>},
    {ComputeDistances<false>, ComputeDistances<true>},
};

}  // namespace

const PairSumKernels* Avx512PairSumKernels() {
    return &kAvx512Kernels;
}

}  // namespace gas

#else

namespace gas {
const PairSumKernels* Avx512PairSumKernels() {
    return nullptr;
}
}  // namespace gas

#endif
