// Exact averages of the periodic L x L Ising lattice (J = k = 1) to test runs
// against: <E>/N and C from Kaufman's partition function of the finite
// lattice, and the distribution of the magnetisation (so <|m|> and the chi of
// |m|) from a row-to-row transfer matrix for small L.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace exact {

// ln Z of the L x L periodic lattice at coupling K = 1/T (B. Kaufman, Phys.
// Rev. 76 (1949) 1232, in the form of P. D. Beale, PRL 76 (1996) 78):
// Z = 1/2 (2 sinh 2K)^(L^2/2) (Z1 + Z2 + Z3 + Z4), with
// Z1,2 = prod_r 2 cosh, sinh (L gamma_(2r+1) / 2), Z3,4 the same over gamma_(2r),
// cosh gamma_k = cosh 2K coth 2K - cos(pi k / L), and gamma_0 = 2K + ln tanh K
// (negative above Tc, which makes Z4 negative). Sums in logarithms with signs.
inline long double KaufmanLogZ(int edge, long double k) {
    const long double L = edge;
    const long double pi = 3.141592653589793238462643383279502884L;
    auto gamma = [&](int index) {
        if (index == 0) return 2.0L * k + std::log(std::tanh(k));
        const long double c = std::cosh(2.0L * k) / std::tanh(2.0L * k) - std::cos(pi * index / L);
        return std::acosh(c);
    };
    long double logs[4] = {0, 0, 0, 0};
    int signs[4] = {1, 1, 1, 1};
    for (int r = 0; r < edge; ++r) {
        const long double odd = 0.5L * L * gamma(2 * r + 1);
        const long double even = 0.5L * L * gamma(2 * r);
        // ln(2 cosh x) and ln|2 sinh x| without overflow.
        auto logCosh = [](long double x) {
            x = std::fabs(x);
            return x + std::log1p(std::exp(-2.0L * x));
        };
        auto logSinh = [](long double x) {
            x = std::fabs(x);
            return x + std::log(-std::expm1(-2.0L * x));
        };
        logs[0] += logCosh(odd);
        logs[1] += logSinh(odd);
        logs[2] += logCosh(even);
        logs[3] += logSinh(even);
        if (even < 0) signs[3] = -signs[3];
    }
    long double largest = logs[0];
    for (long double l : logs) largest = std::max(largest, l);
    long double sum = 0;
    for (int i = 0; i < 4; ++i) sum += signs[i] * std::exp(logs[i] - largest);
    return std::log(0.5L) + 0.5L * L * L * std::log(2.0L * std::sinh(2.0L * k)) + largest +
           std::log(sum);
}

struct EnergyAndHeat {
    double energyPerSpin, heatCapacity;  // per spin, C = K^2 d2 ln Z / dK2 / N
};

// By central differences of ln Z in K, in long double: accurate to about 1e-9.
inline EnergyAndHeat Kaufman(int edge, double temperature) {
    const long double k = 1.0L / temperature, h = 1e-4L, n = static_cast<long double>(edge) * edge;
    const long double minus = KaufmanLogZ(edge, k - h), zero = KaufmanLogZ(edge, k),
                      plus = KaufmanLogZ(edge, k + h);
    const long double first = (plus - minus) / (2 * h),
                      second = (plus - 2 * zero + minus) / (h * h);
    return {static_cast<double>(-first / n), static_cast<double>(k * k * second / n)};
}

struct Magnetisation {
    double absMagnetisation, susceptibility;  // <|m|> and N (<m^2> - <|m|>^2) / T
};

// Rows of L spins as the bits of a number: Z(M) summed row by row from each
// first row, the last row closed onto the first. For L up to about 8.
inline Magnetisation TransferMatrix(int edge, double temperature) {
    const int rows = 1 << edge, sites = edge * edge;
    const double beta = 1.0 / temperature;
    auto spin = [](int row, int x) { return ((row >> x) & 1) ? 1 : -1; };
    std::vector<double> within(rows), magnetisation(rows);
    std::vector<double> between(static_cast<std::size_t>(rows) * rows);
    for (int s = 0; s < rows; ++s) {
        int bonds = 0, m = 0;
        for (int x = 0; x < edge; ++x) {
            bonds += spin(s, x) * spin(s, (x + 1) % edge);
            m += spin(s, x);
        }
        within[s] = std::exp(beta * bonds);
        magnetisation[s] = m;
        for (int t = 0; t < rows; ++t) {
            int vertical = 0;
            for (int x = 0; x < edge; ++x) vertical += spin(s, x) * spin(t, x);
            between[static_cast<std::size_t>(s) * rows + t] = std::exp(beta * vertical);
        }
    }
    // Weights by M + sites (0..2 sites), for every current row.
    const int span = 2 * sites + 1;
    std::vector<double> byM(span, 0.0);
    std::vector<double> now(static_cast<std::size_t>(rows) * span), next(now.size());
    for (int first = 0; first < rows; ++first) {
        std::fill(now.begin(), now.end(), 0.0);
        now[static_cast<std::size_t>(first) * span + sites +
            static_cast<int>(magnetisation[first])] = within[first];
        for (int row = 1; row < edge; ++row) {
            std::fill(next.begin(), next.end(), 0.0);
            for (int s = 0; s < rows; ++s) {
                const double* from = &now[static_cast<std::size_t>(s) * span];
                for (int t = 0; t < rows; ++t) {
                    const double w = between[static_cast<std::size_t>(s) * rows + t] * within[t];
                    const int shift = static_cast<int>(magnetisation[t]);
                    double* to = &next[static_cast<std::size_t>(t) * span];
                    for (int m = std::max(0, -shift); m < span && m + shift < span; ++m)
                        if (from[m] != 0.0) to[m + shift] += w * from[m];
                }
            }
            now.swap(next);
        }
        for (int s = 0; s < rows; ++s) {
            const double w = between[static_cast<std::size_t>(s) * rows + first];
            for (int m = 0; m < span; ++m)
                byM[m] += w * now[static_cast<std::size_t>(s) * span + m];
        }
    }
    double z = 0, absM = 0, m2 = 0;
    for (int m = 0; m < span; ++m) {
        const double value = std::abs(m - sites) / static_cast<double>(sites);
        z += byM[m];
        absM += byM[m] * value;
        m2 += byM[m] * value * value;
    }
    absM /= z;
    m2 /= z;
    return {absM, sites * (m2 - absM * absM) / temperature};
}

}  // namespace exact
