// The independent generator of the experiments: xoshiro256** (Blackman and
// Vigna), seeded from one 64-bit number through SplitMix64 as its authors
// recommend. Uniforms are made here from the raw bits, so a seed gives the same
// numbers with every compiler and standard library.
#pragma once

#include <cstdint>

namespace montecarlo {

// SplitMix64: turns one 64-bit seed into a stream of well-mixed words.
class SplitMix64 {
  public:
    explicit constexpr SplitMix64(std::uint64_t seed) : state_(seed) {}
    constexpr std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

  private:
    std::uint64_t state_;
};

class Xoshiro256StarStar {
  public:
    // The four state words from SplitMix64 of the seed; never all zero.
    explicit constexpr Xoshiro256StarStar(std::uint64_t seed) : seed_(seed) {
        SplitMix64 mix(seed);
        for (std::uint64_t& word : state_) word = mix.Next();
    }
    // A given state, as the reference outputs are published for.
    constexpr Xoshiro256StarStar(std::uint64_t s0, std::uint64_t s1, std::uint64_t s2,
                                 std::uint64_t s3)
        : state_{s0, s1, s2, s3} {}

    constexpr std::uint64_t Next() {
        const std::uint64_t result = RotateLeft(state_[1] * 5, 7) * 9;
        const std::uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = RotateLeft(state_[3], 45);
        return result;
    }

    // The top 24 bits over 2^24: exact in single precision, in [0, 1), with
    // the same resolution as the program's own generator.
    constexpr float NextFloat() { return static_cast<float>(Next() >> 40) * (1.0f / 16777216.0f); }
    // The top 53 bits over 2^53: a double in [0, 1).
    constexpr double NextDouble() {
        return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0);
    }

    // The seed this generator was made from (0 when built from a state).
    constexpr std::uint64_t Seed() const { return seed_; }

  private:
    static constexpr std::uint64_t RotateLeft(std::uint64_t x, int k) {
        return (x << k) | (x >> (64 - k));
    }
    std::uint64_t state_[4] = {};
    std::uint64_t seed_ = 0;
};

// The seed used when the user gives none; printed with every result.
inline constexpr std::uint64_t kDefaultSeed = 20261215;

}  // namespace montecarlo
