// Doubles that exercise every branch of a decimal conversion, for comparing
// platform/decimal/Decimal.h with std::to_chars: random bit patterns over the whole
// range, short decimals (where the fewest digits are few), powers of two and
// their neighbours (where the rounding interval is lopsided), subnormals and
// whole numbers. Shared by the test and the large check in bench/.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace decimal_samples {

class Samples {
  public:
    explicit Samples(std::uint64_t seed) : random_(seed) {}

    // The next finite double, cycling through the kinds.
    double Next() {
        switch (kind_++ % 6) {
            case 0:
                return AnyFinite();
            case 1:
                return ShortDecimal();
            case 2:
                return NearPowerOfTwo();
            case 3:
                return std::bit_cast<double>(random_() & 0x000FFFFFFFFFFFFFull);  // subnormal
            case 4:
                return static_cast<double>(static_cast<std::int64_t>(random_() >> Pick(0, 63)));
            default:
                return static_cast<double>(Pick(0, 999999)) / std::pow(10.0, Pick(0, 12));
        }
    }

  private:
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    double AnyFinite() {
        for (;;) {
            const double value = std::bit_cast<double>(random_());
            if (std::isfinite(value)) return value;
        }
    }

    double ShortDecimal() {
        std::string text = std::to_string(random_() % 100000000000000000ull);
        text.resize(static_cast<std::size_t>(Pick(1, static_cast<int>(text.size()))));
        text += "e" + std::to_string(Pick(-340, 310));
        const double value = std::strtod(text.c_str(), nullptr);
        return std::isfinite(value) ? value : 1.0;
    }

    double NearPowerOfTwo() {
        double value = std::ldexp(1.0, Pick(-1074, 1023));
        for (int steps = Pick(-2, 2); steps != 0; steps += steps > 0 ? -1 : 1)
            value =
                std::nextafter(value, steps > 0 ? std::numeric_limits<double>::infinity() : 0.0);
        return value;
    }

    std::mt19937_64 random_;
    unsigned kind_ = 0;
};

}  // namespace decimal_samples
