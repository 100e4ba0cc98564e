// The lab's Ising magnet: an L x L lattice with periodic boundaries, run by
// the main window's single-spin Metropolis step (same draws, same
// single-precision weight), advanced by sweeps of L x L steps so a worker
// thread can stop it, change its temperature, and record M(t) and E(t).
// Plain C++; nothing here knows a window.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "ising/UniformRandom.h"
#include "lab/GasLabRun.h"
#include "montecarlo/Statistics.h"
#include "montecarlo/Xoshiro256.h"

namespace lab {

enum class IsingStart { Half, Up, Random };

const char* IsingStartName(IsingStart start);

struct IsingSettings {
    int Size = 20;
    double Temperature = 2.0;
    IsingStart Start = IsingStart::Half;
    std::int32_t Sweeps = 1000;
    Generator Source = Generator::Program;
    std::uint64_t Seed = montecarlo::kDefaultSeed;
};

inline constexpr int kSmallestIsingSize = 2;
inline constexpr int kLargestIsingSize = 512;

// A message for settings the run cannot take, empty when they are fine.
std::string CheckIsingSettings(const IsingSettings& settings);

struct IsingTracePoint {
    std::int32_t Sweep = 0;
    double Temperature = 0.0;
    double Magnetisation = 0.0;  // M / N after the sweep
    double Energy = 0.0;         // E / N after the sweep
};

class IsingLabRun {
  public:
    explicit IsingLabRun(const IsingSettings& settings);

    // One sweep at the current temperature; records a trace point.
    void Sweep();
    // Takes effect from the next sweep on.
    void SetTemperature(double temperature);

    // One step with its three draws (row, column, acceptance), as the main
    // window's magnet takes them; true when the spin flipped.
    bool Step(float u1, float u2, float u3);

    int Size() const { return size_; }
    double Temperature() const { return temperature_; }
    std::int32_t SweepsDone() const { return sweepsDone_; }
    bool Finished() const { return sweepsDone_ >= settings_.Sweeps; }
    const IsingSettings& Settings() const { return settings_; }
    // Row-major from the bottom row: spin of column x, row y (0-based) at
    // y * Size() + x.
    const std::vector<std::int8_t>& Spins() const { return spins_; }
    std::int64_t TotalMagnetisation() const { return magnetisation_; }
    std::int64_t TotalEnergy() const { return energy_; }
    const std::vector<IsingTracePoint>& Trace() const { return trace_; }

    // Both totals summed afresh from the spins (the tracked ones must agree).
    std::int64_t SummedMagnetisation() const;
    std::int64_t SummedEnergy() const;

  private:
    float Draw();
    std::int8_t& At(int x, int y) { return spins_[static_cast<std::size_t>(y * size_ + x)]; }
    std::int8_t Spin(int x, int y) const {
        return spins_[static_cast<std::size_t>(y * size_ + x)];
    }

    IsingSettings settings_;
    int size_;
    double temperature_;
    double beta_;
    std::vector<std::int8_t> spins_;
    std::int64_t magnetisation_ = 0;
    std::int64_t energy_ = 0;
    std::int32_t sweepsDone_ = 0;
    std::vector<IsingTracePoint> trace_;
    ising::UniformGenerator program_;  // a fresh one: never the main program's
    montecarlo::Xoshiro256StarStar independent_;
};

// One point of a temperature sweep: the means over the sweeps after the first
// `discarded`, with block-averaged standard errors.
struct IsingSweepPoint {
    double Temperature = 0.0;
    montecarlo::MeanAndError AbsMagnetisation;  // <|m|>
    montecarlo::MeanAndError Energy;            // <E>/N
    montecarlo::MeanAndError HeatCapacity;      // per spin: N (<e^2> - <e>^2) / T^2
    montecarlo::MeanAndError Susceptibility;    // per spin: N (<m^2> - <|m|>^2) / T
    bool Completed = false;
};

// A run at one temperature of a sweep. The point's seed is the settings' seed
// plus its index, so each point is repeatable on its own. stop is read between
// sweeps; a stopped point comes back with Completed false.
IsingSweepPoint RunSweepPoint(IsingSettings settings, double temperature, std::size_t index,
                              std::int32_t discarded, const std::atomic<bool>& stop);

// Evenly spaced temperatures from first to last, count of them (count >= 2).
std::vector<double> SweepTemperatures(double first, double last, int count);

// The infinite square lattice, exactly: the critical temperature
// 2 / ln(1 + sqrt 2), Onsager's energy per spin and Yang's spontaneous
// magnetisation (0 above Tc).
double CriticalTemperature();
double OnsagerEnergy(double temperature);
double YangMagnetisation(double temperature);

}  // namespace lab
