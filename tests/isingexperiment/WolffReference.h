// An independent reference for the periodic L x L Ising lattice (J = k = 1)
// where the transfer matrix is out of reach: Wolff's single-cluster update,
// written apart from the program's engine (its own lattice, its own
// generator), measuring <|m|> and the chi of |m|, N (<m^2> - <|m|>^2) / T,
// with errors from 20 blocks. The constants below are its long runs.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace wolff {

struct Reference {
    double absMagnetisation, absMagnetisationError, susceptibility, susceptibilityError;
};

inline Reference Measure(int edge, double temperature, long updates, std::uint64_t seed) {
    const int sites = edge * edge;
    std::vector<int> spin(static_cast<std::size_t>(sites), 1), stack;
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const double join = 1.0 - std::exp(-2.0 / temperature);
    constexpr int kBlocks = 20;
    const long perBlock = updates / kBlocks, settle = updates / 10;
    std::vector<double> sum(kBlocks, 0.0), squares(kBlocks, 0.0);
    long magnetisation = sites;
    for (long k = 0; k < settle + perBlock * kBlocks; ++k) {
        const int seedSite = static_cast<int>(uniform(random) * sites);
        const int old = spin[static_cast<std::size_t>(seedSite)];
        spin[static_cast<std::size_t>(seedSite)] = -old;
        stack.assign(1, seedSite);
        long size = 1;
        while (!stack.empty()) {
            const int j = stack.back();
            stack.pop_back();
            const int x = j % edge, y = j / edge;
            const int neighbours[4] = {y * edge + (x + 1) % edge, y * edge + (x + edge - 1) % edge,
                                       ((y + 1) % edge) * edge + x,
                                       ((y + edge - 1) % edge) * edge + x};
            for (int q : neighbours)
                if (spin[static_cast<std::size_t>(q)] == old && uniform(random) < join) {
                    spin[static_cast<std::size_t>(q)] = -old;
                    stack.push_back(q);
                    ++size;
                }
        }
        magnetisation -= 2 * old * size;
        if (k < settle) continue;
        const auto block = static_cast<std::size_t>((k - settle) / perBlock);
        const double m = std::abs(static_cast<double>(magnetisation)) / sites;
        sum[block] += m;
        squares[block] += m * m;
    }
    double meanM = 0.0, meanM2 = 0.0;
    for (int b = 0; b < kBlocks; ++b) {
        meanM += sum[static_cast<std::size_t>(b)] / perBlock / kBlocks;
        meanM2 += squares[static_cast<std::size_t>(b)] / perBlock / kBlocks;
    }
    const double chi = sites * (meanM2 - meanM * meanM) / temperature;
    double spreadM = 0.0, spreadChi = 0.0;
    for (int b = 0; b < kBlocks; ++b) {
        const double m = sum[static_cast<std::size_t>(b)] / perBlock;
        const double m2 = squares[static_cast<std::size_t>(b)] / perBlock;
        spreadM += (m - meanM) * (m - meanM);
        const double c = sites * (m2 - m * m) / temperature;
        spreadChi += (c - chi) * (c - chi);
    }
    return {meanM, std::sqrt(spreadM / (kBlocks * (kBlocks - 1.0))), chi,
            std::sqrt(spreadChi / (kBlocks * (kBlocks - 1.0)))};
}

// Measure(20, 2.0, 4000000, 5) and Measure(32, 2.3, 4000000, 3), run once in
// a release build (half a minute each); their errors are far below any run's.
inline constexpr Reference kTwentyAtTwo = {0.911308, 0.000039, 0.38842, 0.00117};
inline constexpr Reference kThirtyTwoAtTwoPointThree = {0.567988, 0.000213, 18.74990, 0.02377};

}  // namespace wolff
