// The lab's Ising magnet and its temperature sweep.
#include "lab/IsingLabRun.h"

#include <cmath>
#include <numbers>

namespace lab {

// Runs a Metropolis simulation of a square, periodic lattice of +1 and -1 spins and turns runs
// into averages with error bars. The constructor checks nothing and divides by the temperature, so
// settings have to pass CheckIsingSettings beforehand. Sweep feeds size * size triples of draws to
// Step, which updates the spins and both running totals, and then records one trace point.
// RunSweepPoint drives a run of its own to the end and averages its trace; the closing functions
// give exact infinite-lattice values to compare with.
const char* IsingStartName(IsingStart start) {
    switch (start) {
        case IsingStart::Half: return "half";
        case IsingStart::Up: return "up";
        case IsingStart::Random: return "random";
    }
    return "half";
}

std::string CheckIsingSettings(const IsingSettings& settings) {
    if (settings.Size < kSmallestIsingSize || settings.Size > kLargestIsingSize)
        return "Size: enter a whole number of spins per side from " +
               std::to_string(kSmallestIsingSize) + " to " + std::to_string(kLargestIsingSize) +
               ".";
    // Written as a negated >= so that NaN, which fails the comparison, is refused too; isfinite
    // then catches infinity.
    if (!(settings.Temperature >= 0.1) || !std::isfinite(settings.Temperature))
        return "Temperature: enter a number from 0.1 up.";
    if (settings.Sweeps < 1) return "Sweeps: enter a whole number from 1.";
    return {};
}

IsingLabRun::IsingLabRun(const IsingSettings& settings)
    : settings_(settings),
      size_(settings.Size),
      temperature_(settings.Temperature),
      beta_(1.0 / settings.Temperature),
      spins_(static_cast<std::size_t>(settings.Size) * settings.Size, 1),
      independent_(settings.Seed) {
    for (int y = 0; y < size_; ++y)
        for (int x = 0; x < size_; ++x) {
            std::int8_t value = 1;
            // With an odd size the smaller part is up: for 5, rows 0 and 1 hold +1 and rows 2 to 4
            // hold -1.
            if (settings.Start == IsingStart::Half) value = y < size_ / 2 ? 1 : -1;
            if (settings.Start == IsingStart::Random) value = Draw() < 0.5f ? 1 : -1;
            At(x, y) = value;
        }
    magnetisation_ = SummedMagnetisation();
    energy_ = SummedEnergy();
}

float IsingLabRun::Draw() {
    return settings_.Source == Generator::Program ? program_.Next() : independent_.NextFloat();
}

void IsingLabRun::SetTemperature(double temperature) {
    temperature_ = temperature;
    beta_ = 1.0 / temperature;
}

bool IsingLabRun::Step(float u1, float u2, float u3) {
    // Draws in [0, 1) map to indices 0 to size_ - 1: with size_ 20, u1 = 0.37 gives floor(8.4) - 1
    // = 7.
    const int y = static_cast<int>(std::floor(size_ * static_cast<double>(u1) + 1.0)) - 1;
    const int x = static_cast<int>(std::floor(size_ * static_cast<double>(u2) + 1.0)) - 1;
    const int left = x == 0 ? size_ - 1 : x - 1;
    const int right = x == size_ - 1 ? 0 : x + 1;
    const int down = y == 0 ? size_ - 1 : y - 1;
    const int up = y == size_ - 1 ? 0 : y + 1;
    const std::int32_t spin = Spin(x, y);
    const std::int32_t flipped = -spin;
    const std::int32_t sum = Spin(x, down) + Spin(left, y) + Spin(right, y) + Spin(x, up);
    // Minus the energy change over T. At T = 2, a +1 spin among four +1 neighbours gives -4 and a
    // weight of about 0.018.
    const float exponent = static_cast<float>((static_cast<double>(flipped) * beta_ * sum) * 2.0);
    const float weight = static_cast<float>(std::exp(static_cast<double>(exponent)));
    if (!(u3 <= weight)) return false;
    At(x, y) = static_cast<std::int8_t>(flipped);
    // A flip from -1 to +1 adds 2 to M. The bonds to the four neighbours change sign, so E moves
    // by 2 * spin * sum.
    magnetisation_ += 2 * flipped;
    energy_ += 2 * spin * sum;
    return true;
}

void IsingLabRun::Sweep() {
    const std::int64_t steps = static_cast<std::int64_t>(size_) * size_;
    for (std::int64_t k = 0; k < steps; ++k) {
        // Three separate statements fix the order of the draws, which the evaluation of call
        // arguments would leave open.
        const float u1 = Draw();
        const float u2 = Draw();
        const float u3 = Draw();
        Step(u1, u2, u3);
    }
    ++sweepsDone_;
    const double sites = static_cast<double>(steps);
    trace_.push_back({sweepsDone_, temperature_, magnetisation_ / sites, energy_ / sites});
}

std::int64_t IsingLabRun::SummedMagnetisation() const {
    std::int64_t sum = 0;
    for (std::int8_t s : spins_) sum += s;
    return sum;
}

std::int64_t IsingLabRun::SummedEnergy() const {
    std::int64_t sum = 0;
    // A site counts only its right and upper bonds, wrapping at the edges, so no bond enters
    // twice.
    for (int y = 0; y < size_; ++y)
        for (int x = 0; x < size_; ++x)
            sum -= Spin(x, y) * (Spin((x + 1) % size_, y) + Spin(x, (y + 1) % size_));
    return sum;
}

IsingSweepPoint RunSweepPoint(IsingSettings settings, double temperature, std::size_t index,
                              std::int32_t discarded, const std::atomic<bool>& stop) {
    IsingSweepPoint point;
    point.Temperature = temperature;
    settings.Temperature = temperature;
    settings.Seed += index;
    IsingLabRun run(settings);
    std::vector<double> absM, e;
    while (!run.Finished()) {
        if (stop.load(std::memory_order_relaxed)) return point;
        run.Sweep();
        if (run.SweepsDone() <= discarded) continue;
        const IsingTracePoint& last = run.Trace().back();
        absM.push_back(std::fabs(last.Magnetisation));
        e.push_back(last.Energy);
    }
    const double sites = static_cast<double>(settings.Size) * settings.Size;
    point.AbsMagnetisation = montecarlo::BlockAverage(absM);
    point.Energy = montecarlo::BlockAverage(e);
    point.HeatCapacity = montecarlo::BlockFluctuation(e);
    // Fluctuations of per-spin values need the factor N / T^2: for L = 20 and T = 2 that is 400 /
    // 4 = 100. A constant factor scales the error alike.
    const double c = sites / (temperature * temperature);
    point.HeatCapacity.Mean *= c;
    point.HeatCapacity.StandardError *= c;
    point.Susceptibility = montecarlo::BlockFluctuation(absM);
    const double x = sites / temperature;
    point.Susceptibility.Mean *= x;
    point.Susceptibility.StandardError *= x;
    // Stays false when discarded leaves no sweep to average.
    point.Completed = !absM.empty();
    return point;
}

std::vector<double> SweepTemperatures(double first, double last, int count) {
    std::vector<double> temperatures;
    // A count of 1 takes first directly, since count - 1 would divide by zero.
    for (int i = 0; i < count; ++i)
        temperatures.push_back(count == 1 ? first : first + (last - first) * i / (count - 1));
    return temperatures;
}

double CriticalTemperature() {
    return 2.0 / std::log(1.0 + std::numbers::sqrt2);
}

double OnsagerEnergy(double temperature) {
    const double beta = 1.0 / temperature;
    const double k = 2.0 * std::sinh(2 * beta) / (std::cosh(2 * beta) * std::cosh(2 * beta));
    const double t = std::tanh(2 * beta);
    // At Tc, k = 1 and K(k) diverges, but its factor 2 tanh^2 - 1 vanishes.
    const double elliptic = k < 1.0 ? std::comp_ellint_1(k) : 0.0;
    return -1.0 / t * (1.0 + 2.0 / std::numbers::pi * (2 * t * t - 1) * elliptic);
}

double YangMagnetisation(double temperature) {
    // From Tc up, sinh(2/T) is at most 1 and the base of the power would be zero or negative. At T
    // = 2 the formula gives about 0.911.
    if (temperature >= CriticalTemperature()) return 0.0;
    const double s = std::sinh(2.0 / temperature);
    return std::pow(1.0 - 1.0 / (s * s * s * s), 0.125);
}

}  // namespace lab
