// The periodic L x L Ising lattice (J = k = 1) exactly, to test runs
// against: every state summed for L up to 4, in a field if asked; and the
// distribution of the magnetisation from a row-to-row transfer matrix for L
// up to about 8, <|m|> and the chi of |m| (ising::KaufmanAverages gives
// <E>/N and C for any L).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace exact {

// Canonical averages per spin, m = M/N, with the energy's field part -h M.
struct Enumeration {
    double absMagnetisation, magnetisation, mSquared, mFourth;
    double energyPerSpin, heatCapacity;  // C = N (<e^2> - <e>^2) / T^2
    double susceptibility;               // of |m|: N (<m^2> - <|m|>^2) / T
    double susceptibilityOfM;            // N (<m^2> - <m>^2) / T
    double binderCumulant;               // 1 - <m^4> / (3 <m^2>^2)
};

// Every one of the 2^(L^2) states, the neighbours taken across the edges as
// a run takes them (on an edge of 2 each bond counts twice). For L up to 4.
inline Enumeration Enumerate(int edge, double temperature, double field = 0.0) {
    const int sites = edge * edge;
    // Weights relative to the lowest energy, so that nothing overflows.
    const double lowest = -2.0 * sites - std::abs(field) * sites;
    double z = 0, absM = 0, m = 0, m2 = 0, m4 = 0, e = 0, e2 = 0;
    for (std::uint32_t state = 0; state < (1u << sites); ++state) {
        auto spin = [&](int x, int y) {
            return (state >> ((y % edge) * edge + x % edge)) & 1u ? 1 : -1;
        };
        int magnetisation = 0, bonds = 0;
        for (int y = 0; y < edge; ++y)
            for (int x = 0; x < edge; ++x) {
                magnetisation += spin(x, y);
                bonds += spin(x, y) * (spin(x + 1, y) + spin(x, y + 1));
            }
        const double energy = -bonds - field * magnetisation;
        const double w = std::exp(-(energy - lowest) / temperature);
        const double mm = static_cast<double>(magnetisation) / sites, ee = energy / sites;
        z += w;
        absM += w * std::abs(mm);
        m += w * mm;
        m2 += w * mm * mm;
        m4 += w * mm * mm * mm * mm;
        e += w * ee;
        e2 += w * ee * ee;
    }
    absM /= z, m /= z, m2 /= z, m4 /= z, e /= z, e2 /= z;
    return {absM,
            m,
            m2,
            m4,
            e,
            sites * (e2 - e * e) / (temperature * temperature),
            sites * (m2 - absM * absM) / temperature,
            sites * (m2 - m * m) / temperature,
            1.0 - m4 / (3.0 * m2 * m2)};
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
