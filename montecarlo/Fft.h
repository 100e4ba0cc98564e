// A small radix-2 fast Fourier transform, and the autocovariance of a long
// Monte Carlo series that it makes cheap: what the error estimates need.
#pragma once

#include <complex>
#include <span>
#include <vector>

namespace montecarlo {

// In place, for a length that is a power of two (1 included):
// X_k = sum_j x_j exp(-2 pi i j k / n), or with +i when inverse (no 1/n factor).
void FourierTransform(std::vector<std::complex<double>>& data, bool inverse = false);

// The autocovariance sums sum_i d_i d_(i+t), t = 0..n-1, of a series of
// deviations from its mean, in O(n log n).
std::vector<double> AutocovarianceSums(std::span<const double> deviations);

}  // namespace montecarlo
