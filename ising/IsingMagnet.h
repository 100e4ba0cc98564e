// The simple Ising magnet: a 20 x 20 lattice of +1/-1 spins with periodic
// boundaries, run by single-spin-flip Metropolis steps. Plain C++; the window
// that shows a run supplies a RunObserver.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ising/UniformRandom.h"

namespace ising {

inline constexpr int LatticeEdge = 20;
inline constexpr int StepsPerRun = 3000;
inline constexpr int StepsPerRedraw = 100;
inline constexpr float SpinRadius = 0.45f;

// The lattice with its ghost border. spins[x][y]: sites are 1..20 in both
// indices; line 0 copies line 20 and line 21 copies line 1, so the four
// neighbours of every site can be read without wrapping. Line 22 and the
// corners of the border are never read.
struct Lattice {
    std::int32_t spins[23][23];
    std::int32_t upCount;  // sites holding +1
};

// 1/T for the typed temperature text: its leading number, floored at 0.1
// (empty, letters or a negative value all give 10).
double InverseTemperature(std::string_view temperatureText);

// Rows 1..10 at +1, rows 11..20 at -1, ghost lines already consistent; 200 up.
Lattice InitialLattice();

struct StepOutcome {
    int x;
    int y;
    bool accepted;
};

// One Metropolis step with its three draws: u1 picks the row, u2 the column,
// u3 decides the flip against the single-precision weight.
StepOutcome Step(Lattice& lattice, double beta, float u1, float u2, float u3);

// "n+/n = " and the up fraction, rounded to single precision, as plain number text.
std::string UpFractionText(std::int32_t upCount);

// What a run needs from the window that shows it.
class RunObserver {
  public:
    virtual ~RunObserver() = default;
    virtual void ClearPlot() = 0;
    virtual void DrawCircle(float x, float y, float radius) = 0;
    // The pause before the first step; false ends the run (the program is closing).
    virtual bool AskToBegin() = 0;
    virtual void ShowStatus(const std::string& text) = 0;
    // Lets pending window events run; false ends the run (the program is closing).
    virtual bool YieldEvents() = 0;
    virtual void Beep() = 0;
    // Called after every step; lets tests watch the whole trajectory.
    virtual void AfterStep(int /*step*/, const Lattice& /*lattice*/,
                           const StepOutcome& /*outcome*/) {}
};

// Draws a circle for every +1 site, column by column.
void DrawLattice(const Lattice& lattice, RunObserver& observer);

enum class RunEnd { Completed, Abandoned };

// The whole run after the plot window is sized and scaled: clear, draw, pause,
// 3000 steps with a redraw, status and yield every 100, then the beep.
RunEnd Run(double beta, UniformGenerator& generator, RunObserver& observer);

}  // namespace ising
