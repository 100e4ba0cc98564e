// What the error estimates cost on long series: the mean's error (Gamma method,
// autocorrelation by FFT), a fluctuation's jackknife, and the choice of the
// averaged part, each on 10^6 samples of an AR(1) series with tau_int 100.
#include <benchmark/benchmark.h>

#include <vector>

#include "montecarlo/Fft.h"
#include "montecarlo/Statistics.h"
#include "montecarlo/Xoshiro256.h"

namespace {

const std::vector<double>& Series() {
    static const std::vector<double> series = [] {
        constexpr double tau = 100.0;
        const double a = (2 * tau - 1) / (2 * tau + 1);
        montecarlo::Xoshiro256StarStar generator(1);
        std::vector<double> values(1'000'000);
        double x = 0.0;
        for (double& v : values) {
            x = a * x + (generator.NextDouble() - 0.5);
            v = x;
        }
        return values;
    }();
    return series;
}

void AutocovarianceOfAMillion(benchmark::State& bench) {
    for (auto _ : bench) benchmark::DoNotOptimize(montecarlo::AutocovarianceSums(Series()).size());
}
void MeanWithErrorOfAMillion(benchmark::State& bench) {
    for (auto _ : bench)
        benchmark::DoNotOptimize(montecarlo::MeanWithError(Series()).StandardError);
}
void FluctuationWithErrorOfAMillion(benchmark::State& bench) {
    for (auto _ : bench)
        benchmark::DoNotOptimize(montecarlo::FluctuationWithError(Series()).StandardError);
}
void ChooseEquilibrationOfAMillion(benchmark::State& bench) {
    for (auto _ : bench) benchmark::DoNotOptimize(montecarlo::ChooseEquilibration(Series()).Start);
}

}  // namespace

BENCHMARK(AutocovarianceOfAMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(MeanWithErrorOfAMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(FluctuationWithErrorOfAMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(ChooseEquilibrationOfAMillion)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
