// The Ising magnet: lattice invariants through whole runs, the temperature
// floor, the site choice, the single-precision acceptance and the ghost lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>

#include "ising/IsingMagnet.h"
#include "platform/runtime/Runtime.h"
#include "tests/ising/RecordingObserver.h"

namespace {

using ising::Lattice;
using ising_test::RecordingObserver;

constexpr float LargestBelowOne = 1.0f - 1.0f / 16777216.0f;

// Every invariant the lattice promises; returns a description of the first broken one.
std::string BrokenInvariant(const Lattice& lattice) {
    const auto& s = lattice.spins;
    int up = 0;
    for (int x = 1; x <= 20; ++x) {
        for (int y = 1; y <= 20; ++y) {
            if (s[x][y] != 1 && s[x][y] != -1) return "site not +/-1";
            up += s[x][y] == 1;
        }
    }
    for (int i = 1; i <= 20; ++i) {
        if (s[0][i] != s[20][i]) return "column 0 differs from column 20 at " + std::to_string(i);
        if (s[21][i] != s[1][i]) return "column 21 differs from column 1 at " + std::to_string(i);
        if (s[i][0] != s[i][20]) return "row 0 differs from row 20 at " + std::to_string(i);
        if (s[i][21] != s[i][1]) return "row 21 differs from row 1 at " + std::to_string(i);
    }
    if (up != lattice.upCount)
        return "upCount " + std::to_string(lattice.upCount) + " for " + std::to_string(up) +
               " up sites";
    return {};
}

// A draw that lands on index (1..20): the middle of its twentieth.
float DrawFor(int index) {
    return (static_cast<float>(index) - 0.5f) / 20.0f;
}

TEST(IsingTemperature, TypedTextGivesInverseTemperatureWithFloor) {
    struct Case {
        const char* text;
        double beta;
    };
    const Case cases[] = {{"100", 0.01},  {"2", 0.5},     {"0.1", 10.0},  {"0.0999", 10.0},
                          {"0", 10.0},    {"", 10.0},     {"abc", 10.0},  {"-5", 10.0},
                          {"  4K", 0.25}, {"1e999", 0.0}, {"0.5e1", 0.2}, {"-1e999", 10.0}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ising::InverseTemperature(c.text), c.beta) << '"' << c.text << '"';
    }
}

TEST(IsingLattice, InitialStateHasLowerHalfUpAndConsistentGhosts) {
    const Lattice lattice = ising::InitialLattice();
    EXPECT_EQ(BrokenInvariant(lattice), "");
    EXPECT_EQ(lattice.upCount, 200);
    for (int x = 1; x <= 20; ++x) {
        for (int y = 1; y <= 20; ++y) {
            EXPECT_EQ(lattice.spins[x][y], y <= 10 ? 1 : -1) << x << ',' << y;
        }
    }
}

TEST(IsingStep, SiteChoiceCoversOneToTwentyAndNeverLeavesTheLattice) {
    struct Case {
        float draw;
        int index;
    };
    const Case cases[] = {{0.0f, 1}, {0.05f, 2}, {0.5f, 11}, {0.96f, 20}, {LargestBelowOne, 20}};
    for (const Case& c : cases) {
        Lattice lattice = ising::InitialLattice();
        // u1 chooses the row, u2 the column.
        const auto rowOutcome = ising::Step(lattice, 1.0, c.draw, 0.0f, 1.0f);
        EXPECT_EQ(rowOutcome.y, c.index) << c.draw;
        EXPECT_EQ(rowOutcome.x, 1);
        const auto columnOutcome = ising::Step(lattice, 1.0, 0.0f, c.draw, 1.0f);
        EXPECT_EQ(columnOutcome.x, c.index) << c.draw;
        EXPECT_EQ(columnOutcome.y, 1);
    }
}

// A flip at each kind of border site updates exactly its own ghost cells.
TEST(IsingStep, AcceptedFlipKeepsGhostLinesInStep) {
    struct Case {
        int x;
        int y;
        std::vector<std::pair<int, int>> ghosts;
    };
    const Case cases[] = {{1, 20, {{21, 20}, {1, 0}}},
                          {20, 1, {{0, 1}, {20, 21}}},
                          {1, 1, {{21, 1}, {1, 21}}},
                          {20, 20, {{0, 20}, {20, 0}}},
                          {1, 7, {{21, 7}}},
                          {13, 20, {{13, 0}}},
                          {7, 11, {}}};
    for (const Case& c : cases) {
        Lattice lattice = ising::InitialLattice();
        const Lattice before = lattice;
        // u3 = 0 accepts whatever the weight, which is never zero.
        const auto outcome = ising::Step(lattice, 10.0, DrawFor(c.y), DrawFor(c.x), 0.0f);
        ASSERT_TRUE(outcome.accepted);
        ASSERT_EQ(outcome.x, c.x);
        ASSERT_EQ(outcome.y, c.y);
        const int flipped = -before.spins[c.x][c.y];
        EXPECT_EQ(lattice.spins[c.x][c.y], flipped);
        EXPECT_EQ(lattice.upCount, before.upCount + flipped);
        int changed = 0;
        for (int x = 0; x <= 22; ++x) {
            for (int y = 0; y <= 22; ++y) {
                changed += lattice.spins[x][y] != before.spins[x][y];
            }
        }
        EXPECT_EQ(changed, 1 + static_cast<int>(c.ghosts.size())) << c.x << ',' << c.y;
        for (auto [gx, gy] : c.ghosts) {
            EXPECT_EQ(lattice.spins[gx][gy], flipped) << "ghost " << gx << ',' << gy;
        }
        EXPECT_EQ(BrokenInvariant(lattice), "") << c.x << ',' << c.y;
    }
}

// Site (5, 10) starts up with three up neighbours and one down one: sum 2, and
// flipping it raises the energy by 4. At T = 2 the weight is exp(-2) in single
// precision; u3 equal to it flips, the next float above does not.
TEST(IsingStep, AcceptanceComparesSinglePrecisionDrawWithWeight) {
    const float weight = static_cast<float>(std::exp(-2.0));
    struct Case {
        double beta;
        float u3;
        bool accepted;
    };
    const Case cases[] = {
        {0.5, weight, true},          {0.5, std::nextafter(weight, 1.0f), false}, {0.5, 0.0f, true},
        {10.0, 1e-10f, false},         // w = exp(-40) ~ 4e-18
        {0.0, LargestBelowOne, true},  // infinite temperature: w = 1
    };
    for (const Case& c : cases) {
        Lattice lattice = ising::InitialLattice();
        const auto outcome = ising::Step(lattice, c.beta, DrawFor(10), DrawFor(5), c.u3);
        EXPECT_EQ(outcome.accepted, c.accepted) << "beta " << c.beta << " u3 " << c.u3;
        EXPECT_EQ(lattice.spins[5][10], c.accepted ? -1 : 1);
    }
}

TEST(IsingStep, FlipThatLowersOrKeepsTheEnergyIsAlwaysAccepted) {
    // (5, 10) at +1 with neighbours +1 (5,9), -1 (4,10), +1 (6,10), -1 (5,11): sum 0.
    Lattice lattice = ising::InitialLattice();
    lattice.spins[4][10] = -1;
    EXPECT_TRUE(ising::Step(lattice, 10.0, DrawFor(10), DrawFor(5), LargestBelowOne).accepted);
    // Flipping it back costs nothing either.
    EXPECT_TRUE(ising::Step(lattice, 10.0, DrawFor(10), DrawFor(5), LargestBelowOne).accepted);

    // (5, 11) at -1 with sum -2: turning it up raises the energy, refused for a draw near 1.
    Lattice fresh = ising::InitialLattice();
    EXPECT_FALSE(ising::Step(fresh, 0.5, DrawFor(11), DrawFor(5), LargestBelowOne).accepted);

    // A lone +1 among -1 spins (sum -4) turns down at once, even at T = 0.1,
    // where the weight exp(80) is still a finite single-precision number.
    Lattice lonely = ising::InitialLattice();
    for (auto& column : lonely.spins) {
        for (auto& cell : column) cell = -1;
    }
    lonely.spins[5][10] = 1;
    lonely.upCount = 1;
    EXPECT_TRUE(ising::Step(lonely, 10.0, DrawFor(10), DrawFor(5), LargestBelowOne).accepted);
    EXPECT_EQ(lonely.upCount, 0);
}

TEST(IsingRun, InvariantsHoldAfterEveryStepAtAnyTemperature) {
    for (const char* temperature : {"0", "1", "2.269", "5", "1e6"}) {
        RecordingObserver observer;
        ising::UniformGenerator generator;
        const auto end = ising::Run(ising::InverseTemperature(temperature), generator, observer);
        EXPECT_EQ(end, ising::RunEnd::Completed);
        ASSERT_EQ(observer.outcomes.size(), 3000u) << temperature;
        // Checked step by step through a replay of the same draws.
        ising::UniformGenerator replay;
        Lattice lattice = ising::InitialLattice();
        for (int step = 1; step <= 3000; ++step) {
            const float u1 = replay.Next();
            const float u2 = replay.Next();
            const float u3 = replay.Next();
            const auto outcome =
                ising::Step(lattice, ising::InverseTemperature(temperature), u1, u2, u3);
            ASSERT_EQ(outcome.x, observer.outcomes[step - 1].x);
            ASSERT_EQ(outcome.y, observer.outcomes[step - 1].y);
            ASSERT_EQ(outcome.accepted, observer.outcomes[step - 1].accepted);
            ASSERT_EQ(BrokenInvariant(lattice), "") << temperature << " step " << step;
        }
        // Nine thousand draws, no more: the run left its generator where the replay is.
        EXPECT_EQ(generator.Next(), replay.Next());
    }
}

TEST(IsingRun, HotLatticeFlipsFreelyAndColdOneKeepsItsHalves) {
    RecordingObserver hot;
    ising::UniformGenerator hotGenerator;
    ising::Run(ising::InverseTemperature("1e6"), hotGenerator, hot);
    int hotAccepted = 0;
    for (const auto& outcome : hot.outcomes) hotAccepted += outcome.accepted;
    EXPECT_GT(hotAccepted, 2990);

    // At T = 0.1 every site of the starting state would raise the energy by 4
    // or 8 (weight e^-40 or less): the halves stay as they are.
    RecordingObserver cold;
    ising::UniformGenerator coldGenerator;
    ising::Run(ising::InverseTemperature("0.1"), coldGenerator, cold);
    for (const auto& outcome : cold.outcomes) {
        ASSERT_FALSE(outcome.accepted) << outcome.x << ',' << outcome.y;
    }
    ASSERT_EQ(cold.statuses.size(), 30u);
    EXPECT_EQ(cold.statuses.back(), "n+/n =  0.5");
}

TEST(IsingRun, DrawsPausesReportsAndBeepsInOrder) {
    RecordingObserver observer;
    ising::UniformGenerator generator;
    ising::Run(ising::InverseTemperature("2"), generator, observer);

    // Cleared, 200 circles in rows 1..10, then the pause; 30 updates; the beep.
    std::string expected = "CA";
    for (int i = 0; i < 30; ++i) expected += "CSY";
    expected += 'B';
    EXPECT_EQ(observer.events, expected);

    ASSERT_EQ(observer.circlesBeforeBegin.size(), 200u);
    for (const auto& circle : observer.circlesBeforeBegin) {
        EXPECT_GE(circle.y, 1.0f);
        EXPECT_LE(circle.y, 10.0f);
        EXPECT_GE(circle.x, 1.0f);
        EXPECT_LE(circle.x, 20.0f);
        EXPECT_EQ(circle.radius, 0.45f);
    }
    // Column by column, rows upward within a column.
    EXPECT_EQ(observer.circlesBeforeBegin[0].x, 1.0f);
    EXPECT_EQ(observer.circlesBeforeBegin[0].y, 1.0f);
    EXPECT_EQ(observer.circlesBeforeBegin[1].y, 2.0f);
    EXPECT_EQ(observer.circlesBeforeBegin[10].x, 2.0f);

    // Each update shows the up sites of the lattice at that step as circles and
    // as the fraction, which stays in [0, 1].
    ASSERT_EQ(observer.statuses.size(), 30u);
    ising::UniformGenerator replay;
    Lattice lattice = ising::InitialLattice();
    const double beta = ising::InverseTemperature("2");
    for (int step = 1; step <= 3000; ++step) {
        const float u1 = replay.Next();
        const float u2 = replay.Next();
        const float u3 = replay.Next();
        ising::Step(lattice, beta, u1, u2, u3);
        if (step % 100 == 0) {
            const int update = step / 100;
            EXPECT_EQ(observer.pictures[update].size(), static_cast<std::size_t>(lattice.upCount));
            const std::string& status = observer.statuses[update - 1];
            ASSERT_EQ(status.rfind("n+/n = ", 0), 0u) << status;
            const double fraction = platform::LeadingNumber(status.substr(7));
            EXPECT_FLOAT_EQ(fraction, lattice.upCount / 400.0f) << status;
            EXPECT_GE(fraction, 0.0);
            EXPECT_LE(fraction, 1.0);
        }
    }
}

TEST(IsingRun, FractionTextIsSinglePrecisionPlainNumber) {
    struct Case {
        int upCount;
        const char* text;
    };
    const Case cases[] = {{200, "n+/n =  0.5"},
                          {0, "n+/n =  0"},
                          {400, "n+/n =  1"},
                          {1, "n+/n =  0.0025"},
                          {133, "n+/n =  0.3325"}};
    for (const Case& c : cases) {
        EXPECT_EQ(ising::UpFractionText(c.upCount), c.text);
    }
}

TEST(IsingRun, StopsWhenTheProgramClosesDuringAYieldOrThePause) {
    RecordingObserver closing;
    closing.yieldsAllowed = 2;  // the third yield reports the shut-down
    ising::UniformGenerator generator;
    EXPECT_EQ(ising::Run(0.5, generator, closing), ising::RunEnd::Abandoned);
    EXPECT_EQ(closing.outcomes.size(), 300u);
    EXPECT_EQ(closing.events.find('B'), std::string::npos);

    RecordingObserver refused;
    refused.allowBegin = false;
    EXPECT_EQ(ising::Run(0.5, generator, refused), ising::RunEnd::Abandoned);
    EXPECT_TRUE(refused.outcomes.empty());
    EXPECT_EQ(refused.events, "CA");
}

// Two starts of the program give the same first run; within one start the
// second run continues the sequence and so differs.
TEST(IsingRun, FirstRunRepeatsAtEveryProgramStartAndTheSecondDiffers) {
    auto runProbe = [] {
        std::string output;
        FILE* pipe = popen(ISING_PROBE_PATH, "r");
        EXPECT_NE(pipe, nullptr);
        if (pipe == nullptr) return output;
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
        EXPECT_EQ(pclose(pipe), 0);
        return output;
    };
    const std::string firstStart = runProbe();
    const std::string secondStart = runProbe();
    EXPECT_EQ(firstStart, secondStart);
    std::istringstream lines(firstStart);
    std::string firstRun;
    std::string secondRun;
    ASSERT_TRUE(std::getline(lines, firstRun) && std::getline(lines, secondRun)) << firstStart;
    EXPECT_NE(firstRun, secondRun);

    // The program's generator starts where a fresh one does.
    RecordingObserver fresh;
    ising::UniformGenerator generator;
    ising::Run(ising::InverseTemperature("2"), generator, fresh);
    EXPECT_EQ(std::to_string(fresh.digest), firstRun);
}

}  // namespace
