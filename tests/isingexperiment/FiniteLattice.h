// The distribution of the magnetisation of the periodic L x L Ising lattice
// (J = k = 1), exactly, from a row-to-row transfer matrix for small L: <|m|>
// and the chi of |m| to test runs against (ising::KaufmanAverages gives <E>/N and C).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace exact {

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
