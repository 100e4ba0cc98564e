// Means and their standard errors for correlated Monte Carlo series: block
// averaging (Flyvbjerg and Petersen), so that a time series' correlation does
// not make its error bar look smaller than it is.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace montecarlo {

struct MeanAndError {
    double Mean = 0.0;
    double StandardError = 0.0;  // 0 when fewer than two blocks
    std::size_t BlockLength = 0; // samples per block the error was taken from
    std::size_t Blocks = 0;
};

// Plain mean and standard deviation of independent values (n - 1 in the
// denominator); the deviation is 0 for fewer than two values.
struct MeanAndDeviation {
    double Mean = 0.0;
    double StandardDeviation = 0.0;
};
MeanAndDeviation Describe(std::span<const double> values);

// The mean of the series, and its standard error from averages over blocks of
// consecutive samples. The block length doubles until the error estimate stops
// growing (a plateau), keeping at least minimumBlocks blocks; the length used
// is reported.
MeanAndError BlockAverage(std::span<const double> series, std::size_t minimumBlocks = 16);

// How many consecutive samples of the series are worth one independent sample:
// n SE^2 / s^2 with the block-averaged standard error SE of mean (from
// BlockAverage of the same series) and the series' sample variance s^2. About
// 1 for independent samples and (1 + a) / (1 - a) for an AR(1) series of
// coefficient a; 0 for fewer than two samples or a constant series. It cannot
// exceed what the longest block seen allows, so a series far shorter than its
// correlations gives too small a number.
double SamplesPerIndependentSample(std::span<const double> series, const MeanAndError& mean);

// The variance-like fluctuation <x^2> - <x>^2 over the series, with its
// standard error by blocks (jackknife over the blocks of BlockAverage's length),
// for heat capacity and susceptibility.
MeanAndError BlockFluctuation(std::span<const double> series, std::size_t minimumBlocks = 16);

}  // namespace montecarlo
