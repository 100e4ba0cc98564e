// The program's uniform generator: its range, its resolution and its repeatability.
#include <gtest/gtest.h>

#include <cmath>

#include "ising/UniformRandom.h"

namespace {

TEST(UniformGenerator, ValuesAre24BitFractionsInHalfOpenUnitInterval) {
    ising::UniformGenerator generator;
    double sum = 0.0;
    float smallest = 1.0f;
    float largest = 0.0f;
    constexpr int Draws = 1 << 20;
    for (int i = 0; i < Draws; ++i) {
        const float u = generator.Next();
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
        const float scaled = u * 16777216.0f;
        ASSERT_EQ(scaled, std::floor(scaled)) << u;
        sum += u;
        smallest = std::min(smallest, u);
        largest = std::max(largest, u);
    }
    // A generator that lost bits or got stuck would miss these by far.
    EXPECT_NEAR(sum / Draws, 0.5, 0.005);
    EXPECT_LT(smallest, 1e-4f);
    EXPECT_GT(largest, 1.0f - 1e-4f);
}

TEST(UniformGenerator, EveryFreshGeneratorGivesTheSameSequence) {
    ising::UniformGenerator first;
    ising::UniformGenerator second;
    bool varied = false;
    float previous = -1.0f;
    for (int i = 0; i < 1000; ++i) {
        const float u = first.Next();
        ASSERT_EQ(u, second.Next()) << i;
        varied = varied || (u != previous);
        previous = u;
    }
    EXPECT_TRUE(varied);
}

}  // namespace
