// The Ising magnet's lattice, Metropolis step and run.
#include "ising/IsingMagnet.h"

#include <cmath>

#include "platform/runtime/Runtime.h"

namespace ising {

double InverseTemperature(std::string_view temperatureText) {
    double temperature = platform::LeadingNumber(temperatureText);
    // Written so that a NaN also falls to the floor.
    if (!(temperature >= 0.1)) {
        // Holding the result at 10 or less bounds the exponent in Step by 2 * 10 * 4 = 80, and
        // exp(80), about 5.5e34, still fits a float.
        temperature = 0.1;
    }
    return 1.0 / temperature;
}

Lattice InitialLattice() {
    Lattice lattice{};
    for (int y = 0; y <= 22; ++y) {
        const std::int32_t value = ((y >= 1 && y <= 10) || y == 21) ? 1 : -1;
        for (int x = 0; x <= 22; ++x) {
            lattice.spins[x][y] = value;
        }
    }
    lattice.upCount = 200;
    return lattice;
}

StepOutcome Step(Lattice& lattice, double beta, float u1, float u2, float u3) {
    // Both draws are below 1, so the floor never reaches 21.
    const int y = static_cast<int>(std::floor(20.0 * static_cast<double>(u1) + 1.0));
    const int x = static_cast<int>(std::floor(20.0 * static_cast<double>(u2) + 1.0));
    auto& s = lattice.spins;
    const std::int32_t spin = s[x][y];
    const std::int32_t flipped = -spin;
    const std::int32_t sum = s[x][y - 1] + s[x - 1][y] + s[x + 1][y] + s[x][y + 1];

    // This is minus the energy change over T for coupling 1. An up spin among four up neighbours
    // at beta 0.4 gives -1 * 0.4 * 4 * 2 = -3.2, a weight of about 0.041; a flip that does not
    // raise the energy weighs at least 1, so any draw below 1 accepts it.
    const float exponent = static_cast<float>((static_cast<double>(flipped) * beta * sum) * 2.0);
    const float weight = static_cast<float>(std::exp(static_cast<double>(exponent)));
    if (!(u3 <= weight)) {
        return {x, y, false};
    }

    s[x][y] = flipped;
    lattice.upCount += flipped;
    // A flipped edge site must also change its ghost copy, or later neighbour sums would read the
    // old spin. The x and y tests are separate because a corner such as (1, 1) has two copies,
    // s[21][1] and s[1][21].
    if (x == 1) {
        s[21][y] = flipped;
    } else if (x == 20) {
        s[0][y] = flipped;
    }
    if (y == 1) {
        s[x][21] = flipped;
    } else if (y == 20) {
        s[x][0] = flipped;
    }
    return {x, y, true};
}

std::string UpFractionText(std::int32_t upCount) {
    const float fraction = static_cast<float>(static_cast<double>(upCount) / 400.0);
    return "n+/n = " + platform::NumberText(fraction);
}

void DrawLattice(const Lattice& lattice, RunObserver& observer) {
    for (int x = 1; x <= LatticeEdge; ++x) {
        for (int y = 1; y <= LatticeEdge; ++y) {
            if (lattice.spins[x][y] == 1) {
                observer.DrawCircle(static_cast<float>(x), static_cast<float>(y), SpinRadius);
            }
        }
    }
}

RunEnd Run(double beta, UniformGenerator& generator, RunObserver& observer) {
    Lattice lattice = InitialLattice();
    observer.ClearPlot();
    DrawLattice(lattice, observer);
    if (!observer.AskToBegin()) {
        return RunEnd::Abandoned;
    }
    for (int step = 1; step <= StepsPerRun; ++step) {
        // Three draws are used up even when the flip is certain, and in separate statements
        // because C++ leaves the evaluation order of arguments open.
        const float u1 = generator.Next();
        const float u2 = generator.Next();
        const float u3 = generator.Next();
        const StepOutcome outcome = Step(lattice, beta, u1, u2, u3);
        observer.AfterStep(step, lattice, outcome);
        if (step % StepsPerRedraw == 0) {
            observer.ClearPlot();
            DrawLattice(lattice, observer);
            observer.ShowStatus(UpFractionText(lattice.upCount));
            if (!observer.YieldEvents()) {
                return RunEnd::Abandoned;
            }
        }
    }
    // The last step is a multiple of StepsPerRedraw, so the final lattice is already drawn.
    observer.Beep();
    return RunEnd::Completed;
}

}  // namespace ising
