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

    // Moves on by `count` draws at once, as if Next() had been called that
    // many times: the state's step is linear over GF(2), so its count-th power
    // costs a few dozen 64 x 64 bit-matrix products. Lets a sweep start each
    // of its runs where the serial order would have it begin.
    void Discard(std::uint64_t count);

  private:
    // xorshift64* state; any non-zero value works.
    std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

// The one generator of the running program, in its start state when the
// program starts (constant-initialised, so there is no first-use seeding).
UniformGenerator& ProgramUniformGenerator();

}  // namespace ising
