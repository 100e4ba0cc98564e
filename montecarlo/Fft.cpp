// Iterative Cooley-Tukey: bit-reversed order, then butterflies of doubling
// span. The loops work on the numbers' real and imaginary parts through a
// plain pointer (which std::complex allows), and the roots of unity are
// computed once per call and read in order. This file is compiled with
// optimisation in every build type: the statistics tests feed it series of a
// million samples, and they run in the sanitizer build too.
#include "montecarlo/Fft.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <utility>

namespace montecarlo {
namespace {

// exp(-i pi / 2^j) for j = 0..levels, as (cos, sin) pairs, by halving the
// angle from pi / 2 with +, *, / and sqrt alone: these are correctly rounded
// on every machine, where the C libraries' cos and sin differ in their last
// digit, so every root below, and every autocovariance made with them, is the
// same in the native and the WebAssembly builds. cos(t/2) = sqrt((1 + cos t)/2)
// loses nothing for t <= pi/2; sin(t/2) = sin t / (2 cos(t/2)) keeps the small
// sines accurate.
std::vector<std::pair<double, double>> HalfTurns(std::size_t levels) {
    std::vector<std::pair<double, double>> turns(levels + 1);
    turns[0] = {-1.0, 0.0};
    double c = 0.0, s = 1.0;
    for (std::size_t j = 1; j <= levels; ++j) {
        if (j > 1) {
            const double halfCos = std::sqrt(0.5 * (1.0 + c));
            s = s / (2.0 * halfCos);
            c = halfCos;
        }
        turns[j] = {c, -s};
    }
    return turns;
}

std::size_t Log2(std::size_t powerOfTwo) {
    std::size_t log = 0;
    while ((std::size_t{1} << log) < powerOfTwo) ++log;
    return log;
}

// exp(-2 pi i k / n) for k < n/2, as (cos, sin) pairs: the roots every span
// of a transform of length n uses (span 2h reads every (n/2h)-th). Each is the
// root of k without its top bit turned by that bit's angle, one complex
// product, so a root is at most log2 n products away from an exact one.
std::vector<double> Roots(std::size_t n) {
    std::vector<double> roots(2 * std::max<std::size_t>(n / 2, 1));
    if (n < 2) return roots;
    const std::size_t levels = Log2(n);
    const std::vector<std::pair<double, double>> turns = HalfTurns(levels);
    roots[0] = 1.0;
    roots[1] = 0.0;
    for (std::size_t top = 1, bit = 0; top < n / 2; top <<= 1, ++bit) {
        // 2 pi top / n = pi / 2^(levels - 1 - bit).
        const auto [tc, ts] = turns[levels - 1 - bit];
        for (std::size_t k = top; k < 2 * top && k < n / 2; ++k) {
            const double rc = roots[2 * (k - top)], rs = roots[2 * (k - top) + 1];
            roots[2 * k] = rc * tc - rs * ts;
            roots[2 * k + 1] = rc * ts + rs * tc;
        }
    }
    return roots;
}

// The transform of n (a power of two) complex numbers at z, in place.
void Transform(double* z, std::size_t n, const std::vector<double>& roots, bool inverse) {
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) {
            std::swap(z[2 * i], z[2 * j]);
            std::swap(z[2 * i + 1], z[2 * j + 1]);
        }
    }
    const double* const w = roots.data();
    const double sign = inverse ? -1.0 : 1.0;
    for (std::size_t halfSpan = 1; halfSpan < n; halfSpan <<= 1) {
        const std::size_t stride = n / (2 * halfSpan);
        for (std::size_t start = 0; start < n; start += 2 * halfSpan) {
            double* const a = z + 2 * start;
            double* const b = z + 2 * (start + halfSpan);
            for (std::size_t k = 0; k < halfSpan; ++k) {
                const double wr = w[2 * k * stride], wi = sign * w[2 * k * stride + 1];
                const double br = b[2 * k], bi = b[2 * k + 1];
                const double tr = wr * br - wi * bi, ti = wr * bi + wi * br;
                const double ar = a[2 * k], ai = a[2 * k + 1];
                a[2 * k] = ar + tr;
                a[2 * k + 1] = ai + ti;
                b[2 * k] = ar - tr;
                b[2 * k + 1] = ai - ti;
            }
        }
    }
}

}  // namespace

void FourierTransform(std::vector<std::complex<double>>& data, bool inverse) {
    const std::size_t n = data.size();
    if (n == 0 || (n & (n - 1)) != 0)
        throw std::invalid_argument("FourierTransform: the length must be a power of two");
    Transform(reinterpret_cast<double*>(data.data()), n, Roots(n), inverse);
}

std::vector<double> AutocovarianceSums(std::span<const double> deviations) {
    const std::size_t n = deviations.size();
    if (n == 0) return {};
    // Zero-padded to at least 2n, so the circular correlation is the plain one.
    std::size_t size = 2;
    while (size < 2 * n) size <<= 1;
    const std::size_t half = size / 2;
    const std::vector<double> roots = Roots(half);
    // exp(-2 pi i k / size): the half-length roots at even k, one rotation
    // further at odd k.
    const std::pair<double, double> step = HalfTurns(Log2(half))[Log2(half)];
    const double stepCos = step.first, stepSin = step.second;
    auto twiddle = [&](std::size_t k, double& c, double& s) {
        if (k == half) {
            c = -1.0;
            s = 0.0;
            return;
        }
        const double rc = half > 1 ? roots[k / 2 * 2] : 1.0;
        const double rs = half > 1 ? roots[k / 2 * 2 + 1] : 0.0;
        if (k % 2 == 0) {
            c = rc;
            s = rs;
        } else {
            c = rc * stepCos - rs * stepSin;
            s = rc * stepSin + rs * stepCos;
        }
    };
    // The real series packed two to a complex number: one transform of half
    // the length gives the spectrum of the whole (and the same on the way back).
    std::vector<double> packed(size, 0.0);
    double* const z = packed.data();
    for (std::size_t i = 0; i < n; ++i) z[i] = deviations[i];
    Transform(z, half, roots, false);
    // X_k = E_k + W^k O_k, with E and O the spectra of the even and odd
    // samples, E_k = (Z_k + conj Z_(h-k)) / 2 and O_k = (Z_k - conj Z_(h-k)) / 2i.
    std::vector<double> power(half + 1);
    for (std::size_t k = 0; k <= half; ++k) {
        const std::size_t at = k % half, mirror = (half - k) % half;
        const double zr = z[2 * at], zi = z[2 * at + 1];
        const double mr = z[2 * mirror], mi = -z[2 * mirror + 1];
        const double er = 0.5 * (zr + mr), ei = 0.5 * (zi + mi);
        const double odr = 0.5 * (zi - mi), odi = -0.5 * (zr - mr);
        double c = 0.0, s = 0.0;
        twiddle(k, c, s);
        const double xr = er + c * odr - s * odi, xi = ei + c * odi + s * odr;
        power[k] = xr * xr + xi * xi;
    }
    // The power spectrum is real and even, so its transform is a real series:
    // Z_k = E_k + i O_k with E_k = (P_k + P_(h-k)) / 2, O_k = (P_k - P_(h-k)) W^-k / 2.
    for (std::size_t k = 0; k < half; ++k) {
        const double even = 0.5 * (power[k] + power[half - k]);
        const double odd = 0.5 * (power[k] - power[half - k]);
        double c = 0.0, s = 0.0;
        twiddle(k, c, s);
        z[2 * k] = even + odd * s;
        z[2 * k + 1] = odd * c;
    }
    Transform(z, half, roots, true);
    // The sums are the first n numbers, in place.
    packed.resize(n);
    const double scale = 1.0 / static_cast<double>(half);
    for (double& v : packed) v *= scale;
    return packed;
}

}  // namespace montecarlo
