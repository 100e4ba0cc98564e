// The program's uniform generator (xorshift64*, top 24 bits of each output).
#include "ising/UniformRandom.h"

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
}

UniformGenerator& ProgramUniformGenerator() {
    return programGenerator;
}

}  // namespace ising
