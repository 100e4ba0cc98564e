// The pair sums with distances computed eight particles at a time in AVX2
// registers. Only the functions marked for AVX2 use it; PairSums.cpp calls them
// only on a processor that has it, so this build still runs anywhere.
#include "gas/PairSumPaths.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define TAMRIX_AVX2 __attribute__((target("avx2")))

namespace gas {
namespace {

using pair_sums::AddInOrder;
using pair_sums::PackedPlace;

constexpr int kLanes = 8;

TAMRIX_AVX2 inline __m256i LeadingLanes(std::int32_t count) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// Places of up to eight particles, packed as PackedPlace packs them; lanes past
// count read no memory.
TAMRIX_AVX2 inline __m256i LoadPlaces(const std::int32_t* x, const std::int32_t* y, __m256i lanes) {
    const __m256i px = _mm256_maskload_epi32(reinterpret_cast<const int*>(x), lanes);
    const __m256i py = _mm256_maskload_epi32(reinterpret_cast<const int*>(y), lanes);
    return _mm256_blend_epi16(px, _mm256_slli_epi32(py, 16), 0xAA);
}

// The distance table's rule, sqrt(dx^2 + dy^2) rounded to the nearest integer.
// The square root of an integer never lies halfway between two integers, and
// single precision comes within 0.003 of it below 2^30, so its rounding is off
// by at most one; the exact integer test r^2 - r < s <= r^2 + r then settles it.
template <bool MinimumImage>
TAMRIX_AVX2 inline __m256i Distances(__m256i here, __m256i places, __m256i box) {
    __m256i d = _mm256_sub_epi16(here, places);
    if constexpr (MinimumImage) {
        d = _mm256_abs_epi16(d);
        d = _mm256_min_epi16(d, _mm256_sub_epi16(box, d));
    }
    const __m256i s = _mm256_madd_epi16(d, d);
    const __m256i r = _mm256_cvtps_epi32(_mm256_sqrt_ps(_mm256_cvtepi32_ps(s)));
    // r stays below 2^15 with its high half clear, so this is s - r^2.
    const __m256i excess = _mm256_sub_epi32(s, _mm256_madd_epi16(r, r));
    // Comparisons give -1 where true: r + 1 when s - r^2 > r, r - 1 when
    // s - r^2 <= -r; s = 0 gives r = 0 exactly, which the lower bound would
    // take to -1, so the result is kept at 0 or above.
    const __m256i tooSmall = _mm256_cmpgt_epi32(excess, r);
    const __m256i tooLarge = _mm256_cmpgt_epi32(_mm256_set1_epi32(1), _mm256_add_epi32(excess, r));
    return _mm256_max_epi32(_mm256_add_epi32(_mm256_sub_epi32(r, tooSmall), tooLarge),
                            _mm256_setzero_si256());
}

TAMRIX_AVX2 inline __m256i BoxLanes(std::int32_t boxLength) {
    return _mm256_set1_epi16(static_cast<short>(boxLength));
}

// Distances are found for a stretch of particles before its energies are added:
// the additions then read indices stored well before, instead of waiting each
// block for its own fresh stores.
constexpr int kStretch = 128;

template <bool MinimumImage>
TAMRIX_AVX2 void StepSums(const PairTables& t, const std::int32_t* x, const std::int32_t* y,
                          std::int32_t n, std::int32_t m, std::int32_t ox, std::int32_t oy,
                          std::int32_t nx, std::int32_t ny, double& eo, double& en) {
    const __m256i oldPlace = _mm256_set1_epi32(PackedPlace(ox, oy));
    const __m256i newPlace = _mm256_set1_epi32(PackedPlace(nx, ny));
    const __m256i box = BoxLanes(t.boxLength);
    alignas(64) std::int32_t oldDistances[kStretch];
    alignas(64) std::int32_t newDistances[kStretch];
    double oldSum = 0.0;
    double newSum = 0.0;
    for (std::int32_t first = 1; first <= n; first += kStretch) {
        const std::int32_t count = n + 1 - first < kStretch ? n + 1 - first : kStretch;
        for (std::int32_t i = 0; i < count; i += kLanes) {
            const std::int32_t l = first + i;
            const std::int32_t lanes = count - i < kLanes ? count - i : kLanes;
            const __m256i places = LoadPlaces(x + l, y + l, LeadingLanes(lanes));
            _mm256_store_si256(reinterpret_cast<__m256i*>(oldDistances + i),
                               Distances<MinimumImage>(oldPlace, places, box));
            _mm256_store_si256(reinterpret_cast<__m256i*>(newDistances + i),
                               Distances<MinimumImage>(newPlace, places, box));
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
TAMRIX_AVX2 double RowSum(const PairTables& t, const std::int32_t* x, const std::int32_t* y,
                          std::int32_t first, std::int32_t last, std::int32_t px, std::int32_t py,
                          double total) {
    const __m256i here = _mm256_set1_epi32(PackedPlace(px, py));
    const __m256i box = BoxLanes(t.boxLength);
    alignas(64) std::int32_t distances[kStretch];
    for (std::int32_t start = first; start < last; start += kStretch) {
        const std::int32_t count = last - start < kStretch ? last - start : kStretch;
        for (std::int32_t i = 0; i < count; i += kLanes) {
            const std::int32_t l = start + i;
            const std::int32_t lanes = count - i < kLanes ? count - i : kLanes;
            _mm256_store_si256(
                reinterpret_cast<__m256i*>(distances + i),
                Distances<MinimumImage>(here, LoadPlaces(x + l, y + l, LeadingLanes(lanes)), box));
        }
        total = AddInOrder(t.energy, distances, 0, count, total);
    }
    return total;
}

template <bool MinimumImage>
TAMRIX_AVX2 void ComputeDistances(const std::int32_t* x, const std::int32_t* y, std::int32_t count,
                                  std::int32_t px, std::int32_t py, std::int32_t boxLength,
                                  std::int32_t* distances) {
    const __m256i here = _mm256_set1_epi32(PackedPlace(px, py));
    const __m256i box = BoxLanes(boxLength);
    for (std::int32_t i = 0; i < count; i += kLanes) {
        const __m256i lanes = LeadingLanes(count - i);
        _mm256_maskstore_epi32(reinterpret_cast<int*>(distances + i), lanes,
                               Distances<MinimumImage>(here, LoadPlaces(x + i, y + i, lanes), box));
    }
}

const PairSumKernels kAvx2Kernels = {
    PairSumPath::Avx2,
    {StepSums<false>, StepSums<true>},
    {RowSum<false>, RowSum<true>},
    {ComputeDistances<false>, ComputeDistances<true>},
};

}  // namespace

const PairSumKernels* Avx2PairSumKernels() {
    return &kAvx2Kernels;
}

}  // namespace gas

#else

namespace gas {
const PairSumKernels* Avx2PairSumKernels() {
    return nullptr;
}
}  // namespace gas

#endif
