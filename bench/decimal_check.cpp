// platform::ShortestDecimal against std::to_chars over ten million doubles of
// every kind (tests/decimal checks fewer under the sanitizers), and the speed
// of both. A mismatch stops the benchmark with an error.
#include <benchmark/benchmark.h>

#include <charconv>
#include <string>

#include "platform/decimal/Decimal.h"
#include "tests/decimal/DecimalSamples.h"

namespace {

void BM_ShortestDecimalEqualsToChars(benchmark::State& state) {
    decimal_samples::Samples samples(20261216);
    std::int64_t checked = 0;
    for (auto _ : state) {
        const double value = samples.Next();
        // The shortest form of a double takes at most 24 characters, as in
        // -2.2250738585072014e-308, so 64 leave room to spare.
        char text[64];
        // to_chars writes no terminating null; the text's length comes from the returned pointer.
        const char* end = std::to_chars(text, text + sizeof text, value).ptr;
        const std::string expected(text, static_cast<std::size_t>(end - text));
        const std::string actual = platform::ShortestDecimal(value);
        if (actual != expected) {
            state.SkipWithError(("value " + expected + " written as " + actual).c_str());
            // SkipWithError does not leave a range-based loop by itself, so the break is needed.
            break;
        }
        // Reached only after a match, so a value that differs is not counted.
        ++checked;
    }
    state.counters["values_checked"] = static_cast<double>(checked);
}
// The fixed count keeps the library from choosing one by elapsed time.
BENCHMARK(BM_ShortestDecimalEqualsToChars)->Iterations(10'000'000)->Unit(benchmark::kMillisecond);

void BM_ToCharsAlone(benchmark::State& state) {
    decimal_samples::Samples samples(20261216);
    for (auto _ : state) {
        char text[64];
        // Drawing the sample is timed here and in the next benchmark alike.
        benchmark::DoNotOptimize(std::to_chars(text, text + sizeof text, samples.Next()).ptr);
    }
}
BENCHMARK(BM_ToCharsAlone);

void BM_ShortestDecimalAlone(benchmark::State& state) {
    decimal_samples::Samples samples(20261216);
    for (auto _ : state) benchmark::DoNotOptimize(platform::ShortestDecimal(samples.Next()));
}
BENCHMARK(BM_ShortestDecimalAlone);

}  // namespace

BENCHMARK_MAIN();
