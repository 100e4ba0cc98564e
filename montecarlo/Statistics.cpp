// Block averages and jackknife errors for the engines' observables.
#include "montecarlo/Statistics.h"

#include <algorithm>
#include <cmath>

namespace montecarlo {
namespace {

// Standard error of the mean of the block means of one block length.
double BlockError(std::span<const double> series, std::size_t length, std::size_t& blocks) {
    blocks = series.size() / length;
    if (blocks < 2) return 0.0;
    std::vector<double> means(blocks);
    for (std::size_t b = 0; b < blocks; ++b) {
        double sum = 0.0;
        for (std::size_t i = 0; i < length; ++i) sum += series[b * length + i];
        means[b] = sum / static_cast<double>(length);
    }
    return Describe(means).StandardDeviation / std::sqrt(static_cast<double>(blocks));
}

// The block length where the error estimate reaches its plateau: the first
// length whose doubling no longer raises the estimate by more than twice the
// estimate's own statistical uncertainty, about 1 / sqrt(2 (blocks - 1)).
// Lengths keep at least minimumBlocks blocks.
std::size_t PlateauLength(std::span<const double> series, std::size_t minimumBlocks) {
    const std::size_t fewest = std::max<std::size_t>(minimumBlocks, 2);
    std::size_t length = 1;
    std::size_t blocks = 0;
    double error = BlockError(series, length, blocks);
    while (series.size() / (2 * length) >= fewest) {
        std::size_t nextBlocks = 0;
        const double next = BlockError(series, 2 * length, nextBlocks);
        const double uncertainty = 1.0 / std::sqrt(2.0 * static_cast<double>(nextBlocks - 1));
        if (next <= error * (1.0 + 2.0 * uncertainty)) break;
        length *= 2;
        error = next;
    }
    return length;
}

}  // namespace

MeanAndDeviation Describe(std::span<const double> values) {
    MeanAndDeviation result;
    if (values.empty()) return result;
    double sum = 0.0;
    for (double v : values) sum += v;
    result.Mean = sum / static_cast<double>(values.size());
    if (values.size() < 2) return result;
    double squares = 0.0;
    for (double v : values) squares += (v - result.Mean) * (v - result.Mean);
    result.StandardDeviation = std::sqrt(squares / static_cast<double>(values.size() - 1));
    return result;
}

MeanAndError BlockAverage(std::span<const double> series, std::size_t minimumBlocks) {
    MeanAndError result;
    if (series.empty()) return result;
    result.Mean = Describe(series).Mean;
    result.BlockLength = PlateauLength(series, minimumBlocks);
    result.StandardError = BlockError(series, result.BlockLength, result.Blocks);
    if (result.Blocks < 2) result.Blocks = 1;
    return result;
}

double SamplesPerIndependentSample(std::span<const double> series, const MeanAndError& mean) {
    const MeanAndDeviation spread = Describe(series);
    if (series.size() < 2 || spread.StandardDeviation == 0.0) return 0.0;
    const double ratio = mean.StandardError / spread.StandardDeviation;
    return static_cast<double>(series.size()) * ratio * ratio;
}

MeanAndError BlockFluctuation(std::span<const double> series, std::size_t minimumBlocks) {
    MeanAndError result;
    const std::size_t n = series.size();
    if (n == 0) return result;
    auto fluctuation = [](double sum, double squares, double count) {
        const double mean = sum / count;
        return squares / count - mean * mean;
    };
    double sum = 0.0, squares = 0.0;
    for (double v : series) {
        sum += v;
        squares += v * v;
    }
    result.Mean = fluctuation(sum, squares, static_cast<double>(n));
    // The same block length as the series' own mean error.
    const std::size_t length = PlateauLength(series, minimumBlocks);
    const std::size_t blocks = n / length;
    result.BlockLength = length;
    result.Blocks = blocks;
    if (blocks < 2) return result;
    // Jackknife: leave one block out at a time.
    const std::size_t used = blocks * length;
    double usedSum = 0.0, usedSquares = 0.0;
    for (std::size_t i = 0; i < used; ++i) {
        usedSum += series[i];
        usedSquares += series[i] * series[i];
    }
    std::vector<double> estimates(blocks);
    for (std::size_t b = 0; b < blocks; ++b) {
        double blockSum = 0.0, blockSquares = 0.0;
        for (std::size_t i = 0; i < length; ++i) {
            const double v = series[b * length + i];
            blockSum += v;
            blockSquares += v * v;
        }
        estimates[b] = fluctuation(usedSum - blockSum, usedSquares - blockSquares,
                                   static_cast<double>(used - length));
    }
    const MeanAndDeviation spread = Describe(estimates);
    const double k = static_cast<double>(blocks);
    // Jackknife standard error: sqrt((k-1)/k * sum (e_b - mean)^2).
    result.StandardError = spread.StandardDeviation * (k - 1.0) / std::sqrt(k);
    return result;
}

}  // namespace montecarlo
