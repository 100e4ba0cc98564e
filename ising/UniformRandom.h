// The program's uniform random generator: single-precision values in [0, 1),
// the same sequence at every program start, never reseeded. Only the Ising
// magnet draws from it; the gas run has a generator of its own.
#pragma once

#include <cstdint>

namespace ising {

class UniformGenerator {
  public:
    // Every generator starts from the same fixed state, so a fresh generator
    // repeats the sequence that a program start gives.
    constexpr UniformGenerator() = default;

    // The next value: 24 random bits over 2^24, so exactly representable as a
    // float and never 1.0.
    float Next();

  private:
    // xorshift64* state; any non-zero value works.
    std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

// The one generator of the running program, in its start state when the
// program starts (constant-initialised, so there is no first-use seeding).
UniformGenerator& ProgramUniformGenerator();

}  // namespace ising
