// The program's uniform generator (xorshift64*, top 24 bits of each output).
#include "ising/UniformRandom.h"

#include <array>

namespace ising {

float UniformGenerator::Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    const std::uint64_t output = state_ * 0x2545F4914F6CDD1Dull;
    const auto bits = static_cast<std::uint32_t>(output >> 40);  // 24 bits
    return static_cast<float>(bits) * (1.0f / 16777216.0f);
}

namespace {

constinit UniformGenerator programGenerator;

// A linear map on 64-bit words over GF(2), kept as the images of the 64 unit words.
using BitMatrix = std::array<std::uint64_t, 64>;

std::uint64_t Apply(const BitMatrix& matrix, std::uint64_t word) {
    std::uint64_t image = 0;
    for (int bit = 0; bit < 64; ++bit) {
        if ((word >> bit) & 1u) image ^= matrix[bit];
    }
    return image;
}

// first, then second.
BitMatrix Compose(const BitMatrix& second, const BitMatrix& first) {
    BitMatrix product{};
    for (int bit = 0; bit < 64; ++bit) product[bit] = Apply(second, first[bit]);
    return product;
}

std::uint64_t XorshiftStep(std::uint64_t state) {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state;
}

}  // namespace

void UniformGenerator::Discard(std::uint64_t count) {
    BitMatrix power{};
    for (int bit = 0; bit < 64; ++bit) power[bit] = XorshiftStep(std::uint64_t{1} << bit);
    for (; count != 0; count >>= 1) {
        if (count & 1u) state_ = Apply(power, state_);
        if (count > 1) power = Compose(power, power);
    }
}

UniformGenerator& ProgramUniformGenerator() {
    return programGenerator;
}

}  // namespace ising
