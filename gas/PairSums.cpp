// The plain path of the pair sums (two table reads per pair energy), which every
// build and processor has, and the choice among the paths at run time.
#include "gas/PairSums.h"

#include <atomic>
#include <cstdlib>

#include "gas/PairSumPaths.h"

namespace gas {
namespace {

// Finds each pair energy by turning coordinate differences into a distance-table cell and using
// the rounded distance stored there as an index into the energy table. PlainStepSums and
// PlainRowSum are the entry points of this arithmetic; the step version picks one of two loops by
// table size, and both loops add in the same order. One atomic pointer, shared by the whole
// process, names the kernels in use. It is filled by Widest on first access, and UsePairSumPath or
// UseWidestPairSumPath can replace it later.
template <bool MinimumImage>
inline std::int32_t Difference(std::int32_t a, std::int32_t b, std::int32_t boxLength) {
    const std::int32_t d = std::abs(a - b);
    // With differences in 0..L the result stays in 0..L/2: for L = 100, coordinates 2 and 98 give
    // d = 96 and so 4.
    if constexpr (MinimumImage) return d < boxLength - d ? d : boxLength - d;
    return d;
}

// The x difference picks the row and the y difference the column: with extent 102, plain
// differences 7 and 2 give cell 7 * 102 + 2 = 716. Both differences must be below extent, or the
// index lands in another row or past the table.
template <bool MinimumImage>
inline std::int32_t Cell(std::int32_t px, std::int32_t py, std::int32_t qx, std::int32_t qy,
                         std::int32_t extent, std::int32_t boxLength) {
    return Difference<MinimumImage>(px, qx, boxLength) * extent +
           Difference<MinimumImage>(py, qy, boxLength);
}

// The sums of one step run over other particles [first, last): Eo and En are
// two chains of additions in particle order.
template <bool MinimumImage>
inline void AccumulatePair(const PairTables& t, const std::int32_t* x, const std::int32_t* y,
                           std::int32_t first, std::int32_t last, std::int32_t ox, std::int32_t oy,
                           std::int32_t nx, std::int32_t ny, double& eo, double& en) {
    // Summed in locals, since eo and en might alias the energy table and would otherwise have to
    // be written back after each addition.
    double oldSum = eo;
    double newSum = en;
    for (std::int32_t l = first; l < last; ++l) {
        const std::int32_t px = x[l];
        const std::int32_t py = y[l];
        oldSum += t.energy[t.distance[Cell<MinimumImage>(ox, oy, px, py, t.extent, t.boxLength)]];
        newSum += t.energy[t.distance[Cell<MinimumImage>(nx, ny, px, py, t.extent, t.boxLength)]];
    }
    eo = oldSum;
    en = newSum;
}

// The same sums for tables too large for the nearer caches: the distance cells
// of a particle a few places ahead are requested early, so that their memory
// latencies overlap; the additions keep their order.
template <bool MinimumImage>
inline void AccumulatePairAhead(const PairTables& t, const std::int32_t* x, const std::int32_t* y,
                                std::int32_t first, std::int32_t last, std::int32_t ox,
                                std::int32_t oy, std::int32_t nx, std::int32_t ny, double& eo,
                                double& en) {
    constexpr std::int32_t kAhead = 32;
    double oldSum = eo;
    double newSum = en;
    std::int32_t l = first;
    // The bound keeps l + kAhead inside the range. For first = 1 and last = 101, l runs from 1 to
    // 68 here and the last 32 particles, 69 to 100, are left to the plain loop; a range of 32 or
    // fewer goes there whole.
    for (; l + kAhead < last; ++l) {
        const std::int32_t ax = x[l + kAhead];
        const std::int32_t ay = y[l + kAhead];
        __builtin_prefetch(t.distance + Cell<MinimumImage>(ox, oy, ax, ay, t.extent, t.boxLength));
        __builtin_prefetch(t.distance + Cell<MinimumImage>(nx, ny, ax, ay, t.extent, t.boxLength));
        const std::int32_t px = x[l];
        const std::int32_t py = y[l];
        oldSum += t.energy[t.distance[Cell<MinimumImage>(ox, oy, px, py, t.extent, t.boxLength)]];
        newSum += t.energy[t.distance[Cell<MinimumImage>(nx, ny, px, py, t.extent, t.boxLength)]];
    }
    eo = oldSum;
    en = newSum;
    // Continues both chains from the partial sums just stored, so the split changes no rounding.
    AccumulatePair<MinimumImage>(t, x, y, l, last, ox, oy, nx, ny, eo, en);
}

// A distance table of a few megabytes no longer sits in the core's own cache
// (measured: early requests pay off at 32 MB and cost at 1.3 MB).
bool IsFarTable(const PairTables& t) {
    // Widened before multiplying so that the product is not formed in 32 bits. The limit is 4 MiB
    // of 4-byte cells: extent 1024 meets it exactly and still counts as near, 1025 is far.
    return static_cast<std::size_t>(t.extent) * static_cast<std::size_t>(t.extent) *
               sizeof(std::int32_t) >
           (4u << 20);
}

template <bool MinimumImage>
void PlainStepSums(const PairTables& t, const std::int32_t* x, const std::int32_t* y,
                   std::int32_t n, std::int32_t m, std::int32_t ox, std::int32_t oy,
                   std::int32_t nx, std::int32_t ny, double& eo, double& en) {
    // Cleared here because the accumulating loops add to whatever they are given.
    eo = 0.0;
    en = 0.0;
    if (IsFarTable(t)) {
        // Two ranges around m leave the moving particle out without a test per particle: n = 5, m
        // = 3 gives 1, 2 and then 4, 5. For m = 1 or m = n one range is empty and adds nothing.
        AccumulatePairAhead<MinimumImage>(t, x, y, 1, m, ox, oy, nx, ny, eo, en);
        AccumulatePairAhead<MinimumImage>(t, x, y, m + 1, n + 1, ox, oy, nx, ny, eo, en);
    } else {
        AccumulatePair<MinimumImage>(t, x, y, 1, m, ox, oy, nx, ny, eo, en);
        AccumulatePair<MinimumImage>(t, x, y, m + 1, n + 1, ox, oy, nx, ny, eo, en);
    }
}

template <bool MinimumImage>
double PlainRowSum(const PairTables& t, const std::int32_t* x, const std::int32_t* y,
                   std::int32_t first, std::int32_t last, std::int32_t px, std::int32_t py,
                   double total) {
    // Adds straight onto the caller's total; summing the row separately and adding it afterwards
    // could round differently. An empty range returns total unchanged.
    for (std::int32_t l = first; l < last; ++l)
        total +=
            t.energy[t.distance[Cell<MinimumImage>(px, py, x[l], y[l], t.extent, t.boxLength)]];
    return total;
}

const PairSumKernels* Widest() {
    // __builtin_cpu_supports also asks whether the system saves the wide registers.
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    // Both features are required because the AVX-512 kernels are compiled for both. A null from a
    // path falls through to the next narrower one.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
        if (const PairSumKernels* kernels = Avx512PairSumKernels()) return kernels;
    if (__builtin_cpu_supports("avx2"))
        if (const PairSumKernels* kernels = Avx2PairSumKernels()) return kernels;
#endif
    if (const PairSumKernels* kernels = WasmSimd128PairSumKernels()) return kernels;
    // The plain kernels end the search, so the result is never null.
    return &kPlainPairSumKernels;
}

// Unlike Widest, this has no fallback: null means that this very path cannot be used here.
const PairSumKernels* Find(PairSumPath path) {
    if (path == PairSumPath::Plain) return &kPlainPairSumKernels;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (path == PairSumPath::Avx512 && __builtin_cpu_supports("avx512f") &&
        __builtin_cpu_supports("avx512bw"))
        return Avx512PairSumKernels();
    if (path == PairSumPath::Avx2 && __builtin_cpu_supports("avx2")) return Avx2PairSumKernels();
#endif
    if (path == PairSumPath::WasmSimd128) return WasmSimd128PairSumKernels();
    return nullptr;
}

std::atomic<const PairSumKernels*>& Active() {
    // A local static is initialised once, on the first call, even when several threads arrive
    // together.
    static std::atomic<const PairSumKernels*> active{Widest()};
    return active;
}

}  // namespace

// Each pair is ordered false, true, because callers index it with the MinimumImage flag. The
// distances entries are null, so they must be checked before being called.
const PairSumKernels kPlainPairSumKernels = {
    PairSumPath::Plain,
    {PlainStepSums<false>, PlainStepSums<true>},
    {PlainRowSum<false>, PlainRowSum<true>},
    {nullptr, nullptr},
};

// The pointers are borrowed from state: they hold only while its tables live and are not
// reallocated.
PairTables PairTablesOf(const GasState& state) {
    PairTables tables;
    tables.distance = state.DistanceTable.cells.get();
    tables.extent = state.DistanceTable.extent;
    tables.energy = state.EnergyTable.data();
    tables.boxLength = state.BoxLength;
    return tables;
}

std::string_view PairSumPathName(PairSumPath path) {
    switch (path) {
        case PairSumPath::Plain:
            return "plain";
        case PairSumPath::Avx2:
            return "avx2";
        case PairSumPath::Avx512:
            return "avx512";
        case PairSumPath::WasmSimd128:
            return "wasm-simd128";
    }
    return "unknown";
}

std::vector<PairSumPath> AvailablePairSumPaths() {
    std::vector<PairSumPath> paths;
    for (PairSumPath path :
         {PairSumPath::Plain, PairSumPath::Avx2, PairSumPath::Avx512, PairSumPath::WasmSimd128})
        if (Find(path) != nullptr) paths.push_back(path);
    return paths;
}

const PairSumKernels& ActivePairSumKernels() {
    // Relaxed order is enough, as only the pointer itself changes and the kernel tables are
    // constant.
    return *Active().load(std::memory_order_relaxed);
}

bool UsePairSumPath(PairSumPath path) {
    const PairSumKernels* kernels = Find(path);
    if (kernels == nullptr) return false;
    Active().store(kernels, std::memory_order_relaxed);
    return true;
}

void UseWidestPairSumPath() {
    Active().store(Widest(), std::memory_order_relaxed);
}

}  // namespace gas
