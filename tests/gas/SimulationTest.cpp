// The Metropolis run: the worked first run after start-up, the fast loop against
// a plain one written from the rules, and the order of what a run shows.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "gas/GasState.h"
#include "gas/RunParameters.h"
#include "gas/Simulation.h"
#include "tests/support/PreparedGas.h"

namespace {

// Checks the simulation in two ways. Plain, bounds-checked versions of the pair energy, the step
// and the total are run beside RunSteps, StepEnergies and TotalPairEnergy and must agree to the
// last bit. Whole runs then go through RunGas with a view that records each call and answers from
// a script, which fixes the order of events, the redraws and the stopping points. The generator
// lives in the GasState and a step takes four draws from it, so its state shows how far a run got.
// Callbacks such as this one return true to go on.
bool NeverStop() {
    return true;
}

using PreparedRun = testing_support::PreparedGas;

void Prepare(PreparedRun& run, const char* configurations, const char* box, const char* temperature,
             int species) {
    // The tests read positions and look up energies straight after this call, so it must leave the
    // lattice placed and both tables filled.
    testing_support::PrepareGas(run, configurations, box, temperature, species);
}

// The pair energy the plain way: two checked look-ups.
double PairEnergy(const gas::GasState& s, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                  std::int32_t y2) {
    // The distance is taken directly, without looking for a nearer image across the edge.
    // Particles at x = 1 and x = 400 are 399 apart even though moves wrap around.
    const std::int32_t dx = std::abs(x1 - x2);
    const std::int32_t dy = std::abs(y1 - y2);
    EXPECT_LT(dx, s.DistanceTable.extent);
    EXPECT_LT(dy, s.DistanceTable.extent);
    // The distance table turns the two offsets into an index into the energy table, and at()
    // throws if that index is out of range.
    return s.EnergyTable.at(static_cast<std::size_t>(s.DistanceTable(dx, dy)));
}

// One Monte Carlo step written straight from the rules, with checked indexing.
bool PlainStep(gas::GasState& s, const gas::RunParameters& p) {
    const std::int32_t n = s.ParticleCount;
    const std::int32_t L = s.BoxLength;
    // The draws must come in this order: particle, x, y, acceptance. Any other order would give
    // the same generator values a different meaning and part this loop from the fast one.
    const float u1 = gas::NextUniform(s);
    // Particles are numbered from 1. A draw below 1 gives 1 to n: with 98 particles, 0.02 gives
    // floor(1.96) + 1 = 2.
    const std::int32_t m = static_cast<std::int32_t>(std::floor(double(u1) * n)) + 1;
    const std::int32_t ox = s.PosX.at(m), oy = s.PosY.at(m);
    auto trial = [&](float u, std::int32_t old) {
        // The move is centred on the old place and reaches half of MaxStep either way. With
        // MaxStep 100, a draw of 0.75 takes 58 to 83. Exact halves round to even in the default
        // rounding mode.
        std::int32_t c = static_cast<std::int32_t>(
            std::nearbyint(double(u) * p.MaxStep - p.MaxStep * 0.5 + old));
        // Results lie in 1 to L, so 0 becomes L. One correction is enough because a move is at
        // most about an eighth of the box: from 400 in a box of 400 the furthest trial is 450,
        // which wraps to 50.
        if (c > L)
            c -= L;
        else if (c < 1)
            c += L;
        return c;
    };
    // Separate statements fix x before y. Two draws made as arguments of one call would have no
    // guaranteed order.
    const std::int32_t nx = trial(gas::NextUniform(s), ox);
    const std::int32_t ny = trial(gas::NextUniform(s), oy);
    double eo = 0, en = 0;
    // Both sums run through the particles in ascending order. Floating-point addition depends on
    // order, so another order could break the bit-for-bit comparison.
    for (std::int32_t l = 1; l <= n; ++l) {
        if (l == m) continue;
        eo += PairEnergy(s, ox, oy, s.PosX.at(l), s.PosY.at(l));
        en += PairEnergy(s, nx, ny, s.PosX.at(l), s.PosY.at(l));
    }
    const double de = en - eo;
    // A move that does not raise the energy gets 2, which is above any draw, so it is accepted
    // without computing an exponential.
    const double probability = de > 0 ? std::exp(-de * s.InvTemperature) : 2;
    // The fourth draw is made even when the move is certain to be accepted, which keeps the
    // generator at four draws a step.
    const float u4 = gas::NextUniform(s);
    // The comparison is made in single precision. Comparing in double could decide a near tie
    // differently from the fast loop.
    if (static_cast<float>(probability) >= u4) {
        s.PosX.at(m) = nx;
        s.PosY.at(m) = ny;
        return true;
    }
    return false;
}

double PlainTotal(const gas::GasState& s) {
    double total = 0;
    // Each pair is counted once, with k below l. The total is later compared for exact equality,
    // so this order has to match the one in TotalPairEnergy.
    for (std::int32_t k = 1; k < s.ParticleCount; ++k)
        for (std::int32_t l = k + 1; l <= s.ParticleCount; ++l)
            total += PairEnergy(s, s.PosX.at(k), s.PosY.at(k), s.PosX.at(l), s.PosY.at(l));
    return total;
}

TEST(GasRun, FirstRunAfterStartUpFollowsTheWorkedExample) {
    PreparedRun run;
    Prepare(run, "30000", "40", "100", 0);
    gas::GasState& s = run.state;
    ASSERT_EQ(s.ParticleCount, 98);
    // 14 particles a row at x = 0, 29, ..., 377, 7 rows at y = 0, 29, ..., 174.
    for (std::int32_t p = 1; p <= 98; ++p) {
        // For example, particle 15 starts the second row at (0, 29), and particle 98 ends the last
        // one at (377, 174).
        EXPECT_EQ(s.PosX[p], (p - 1) % 14 * 29) << p;
        EXPECT_EQ(s.PosY[p], (p - 1) / 14 * 29) << p;
    }
    bool completed = false;
    EXPECT_NEAR(gas::TotalPairEnergy(s, NeverStop, completed), -2269.816, 0.0005);
    EXPECT_TRUE(completed);

    // The first step proposes moving particle 3 from (58, 0) to (83, 13).
    const double before = [&] {
        double e = 0;
        for (std::int32_t l = 1; l <= 98; ++l)
            if (l != 3) e += PairEnergy(s, 58, 0, s.PosX[l], s.PosY[l]);
        return e;
    }();
    double after = 0;
    for (std::int32_t l = 1; l <= 98; ++l)
        if (l != 3) after += PairEnergy(s, 83, 13, s.PosX[l], s.PosY[l]);
    // The tolerance is relative, since 7.30e4 is given to three figures. At 100 K a rise of about
    // 73,000 means a probability near exp(-730), which is 0 in single precision, so the move is
    // rejected.
    EXPECT_NEAR((after - before) / 7.30e4, 1.0, 0.001);

    // RunSteps returns the number of rejected steps, not of steps made.
    EXPECT_EQ(gas::RunSteps(s, run.parameters, 1), 1);  // rejected
    EXPECT_EQ(s.PosX[3], 58);
    EXPECT_EQ(s.PosY[3], 0);
    EXPECT_EQ(s.RandState, 11094560);
    // Divided by 2 to the 24th, the last value drawn is the acceptance draw of this step, about
    // 0.661, far above the probability.
    EXPECT_NEAR(s.RandLast / 16777216.0, 0.661, 0.0005);
}

// The fast loop must give the plain loop's results bit for bit, across species,
// temperatures and boxes where moves wrap around often.
TEST(GasRun, StepsMatchThePlainLoopExactly) {
    struct Case {
        const char* box;
        const char* temperature;
        int species;
        std::int32_t steps;
    };
    // The small boxes make wrapping frequent: in a box of 3 the coordinates run only to 30. A
    // temperature of "0" runs at 0.1 K, and 25.5 angstroms rounds to 26.
    const Case cases[] = {
        {"40", "100", 0, 3000}, {"40", "30", 1, 3000}, {"40", "300", 7, 3000}, {"10", "5", 3, 4000},
        {"3", "100", 0, 2000},  {"5", "20", 3, 2000},  {"25.5", "0", 5, 3000},
    };
    for (const Case& c : cases) {
        PreparedRun fast, plain;
        // The configuration count only has to be acceptable here, because the number of steps is
        // passed to RunSteps directly.
        Prepare(fast, "1", c.box, c.temperature, c.species);
        Prepare(plain, "1", c.box, c.temperature, c.species);
        std::int32_t rejected = 0;
        for (std::int32_t k = 0; k < c.steps; ++k)
            if (!PlainStep(plain.state, plain.parameters)) ++rejected;
        // In uneven pieces, as a run takes them between redraws.
        std::int32_t fastRejected = gas::RunSteps(fast.state, fast.parameters, 7);
        // The second call must carry on exactly where the first stopped, so whatever a step needs
        // from the one before has to be in the state.
        fastRejected += gas::RunSteps(fast.state, fast.parameters, c.steps - 7);
        const std::string where = std::string(c.box) + " A, species " + std::to_string(c.species);
        EXPECT_EQ(fastRejected, rejected) << where;
        // Together these two checks make sure that both outcomes of a step occur, as a case that
        // only accepted or only rejected would leave a branch uncompared.
        EXPECT_GT(rejected, 0) << where << ": the case should exercise rejections";
        EXPECT_LT(rejected, c.steps) << where << ": the case should exercise moves";
        EXPECT_EQ(fast.state.PosX, plain.state.PosX) << where;
        EXPECT_EQ(fast.state.PosY, plain.state.PosY) << where;
        EXPECT_EQ(fast.state.RandState, plain.state.RandState) << where;
        // Unmoved particles keep their lattice place on the edge at 0.
        for (std::int32_t p = 1; p <= fast.state.ParticleCount; ++p) {
            EXPECT_GE(fast.state.PosX[p], 0) << where;
            EXPECT_LE(fast.state.PosX[p], fast.state.BoxLength) << where;
            EXPECT_GE(fast.state.PosY[p], 0) << where;
            EXPECT_LE(fast.state.PosY[p], fast.state.BoxLength) << where;
        }
        bool completed = false;
        const double total = gas::TotalPairEnergy(fast.state, NeverStop, completed);
        EXPECT_EQ(total, PlainTotal(plain.state)) << where;  // same order, same bits
    }
}

// Each step's two sums, bit for bit, for every particle moved to places across
// the box: in a table that stays in the nearer caches and in one that does not.
TEST(GasRun, StepEnergiesMatchThePlainSums) {
    // With 4-byte entries the distance table takes about 1.3 MB for a box of 40 and 5.1 MB for one
    // of 80.
    for (const char* box : {"40", "80"}) {
        PreparedRun run;
        Prepare(run, "1", box, "100", 0);
        gas::GasState& s = run.state;
        gas::RunSteps(s, run.parameters, 3000);  // away from the lattice
        const std::int32_t L = s.BoxLength;
        // The corners give the largest offsets: from a lattice place at 0 to L is the full box
        // length, which the distance table must still cover.
        const std::pair<std::int32_t, std::int32_t> trials[] = {{1, 1}, {L, L}, {L / 2, 7}, {L, 1}};
        for (std::int32_t m = 1; m <= s.ParticleCount; ++m)
            for (const auto& [nx, ny] : trials) {
                const std::int32_t ox = s.PosX[m], oy = s.PosY[m];
                double plainOld = 0, plainNew = 0;
                for (std::int32_t l = 1; l <= s.ParticleCount; ++l) {
                    if (l == m) continue;
                    plainOld += PairEnergy(s, ox, oy, s.PosX[l], s.PosY[l]);
                    plainNew += PairEnergy(s, nx, ny, s.PosX[l], s.PosY[l]);
                }
                // The starting values are not 0, so a sum that was never written cannot pass for
                // an empty one.
                double eo = -1, en = -1;
                // This only computes the sums. Particle m has to stay where it is, because the
                // next trial reads its old place again.
                gas::StepEnergies(s, m, ox, oy, nx, ny, eo, en);
                ASSERT_EQ(eo, plainOld) << box << " A, m " << m;
                ASSERT_EQ(en, plainNew) << box << " A, m " << m << " to " << nx << "," << ny;
            }
    }
}

TEST(GasRun, LoneParticleAlwaysMovesBecauseNoChangeIsAccepted) {
    // A 1-angstrom box of xenon holds one particle: every energy change is 0.
    PreparedRun run;
    Prepare(run, "1", "1", "100", 2);
    ASSERT_EQ(run.state.ParticleCount, 1);
    EXPECT_EQ(gas::RunSteps(run.state, run.parameters, 200), 0);
    // The particle starts at (0, 0), and an accepted move gives coordinates from 1 to 10, since 0
    // wraps to 10. A zero sum would mean that it never moved.
    EXPECT_NE(run.state.PosX[1] + run.state.PosY[1], 0);
}

TEST(WrapCoordinate, BringsTrialCoordinatesBackIntoTheBox) {
    struct Case {
        std::int32_t trial, wrapped;
    };
    const std::int32_t L = 400;
    // The valid range is 1 to L with both ends included, so 400 stays, 401 becomes 1 and 0 becomes
    // 400.
    const Case cases[] = {{L + 3, 3}, {0, L},     {-2, L - 2},  {1, 1},
                          {L, L},     {L + 1, 1}, {-99, L - 99}};
    for (const Case& c : cases) EXPECT_EQ(gas::WrapCoordinate(c.trial, L), c.wrapped) << c.trial;
}

// Records what a run shows, in order; Yield and AskToBegin answer from a script.
// Counting turns at a run's fixed points: no turns by the clock, however slow
// or busy the machine, while the test runs.
class NoClockTurns {
  public:
    // The interval is shared by the whole program, so the old value is kept here and put back by
    // the destructor. Otherwise tests that run later would inherit the hour.
    NoClockTurns() : saved_(gas::LongPhaseYieldInterval()) {
        gas::SetLongPhaseYieldInterval(std::chrono::hours(1));
    }
    ~NoClockTurns() { gas::SetLongPhaseYieldInterval(saved_); }

  private:
    std::chrono::milliseconds saved_;
};

// Each call adds one tagged line to a single list, so a test can compare the order across
// different kinds of call. The tags before the colon are what count() looks for.
class RecordingView : public gas::RunView {
  public:
    std::vector<std::string> events;
    std::vector<std::vector<std::int32_t>> drawnX;
    // The number of yields that still succeed. With 2, the first two return true and the third
    // returns false, as do any after it, because the counter stays at 0.
    int yieldsBeforeEnding = -1;  // -1: never ends
    bool answerBegin = true;

    void SetStatus(const std::string& text) override { events.push_back("status:" + text); }
    bool Yield() override {
        events.push_back("yield");
        if (yieldsBeforeEnding == 0) return false;
        if (yieldsBeforeEnding > 0) --yieldsBeforeEnding;
        return true;
    }
    void SizePlot() override { events.push_back("size"); }
    void SetPlotScale(std::int32_t boxLength) override {
        events.push_back("scale:" + std::to_string(boxLength));
    }
    void ShowPlot() override { events.push_back("show"); }
    void DrawParticles(const gas::GasState& state, float radius) override {
        events.push_back("draw:" + std::to_string(state.ParticleCount) + "@" +
                         std::to_string(radius));
        // The positions are copied, since later steps change the state in place.
        drawnX.push_back(state.PosX);
    }
    bool AskToBegin() override {
        events.push_back("ask");
        return answerBegin;
    }
    void SetBusyPointer(bool busy) override { events.push_back(busy ? "busy" : "arrow"); }
    void Beep() override { events.push_back("beep"); }
    void ShowConfigLimit(const std::string&, const std::string& title) override {
        events.push_back("limit:" + title);
    }
    void ShowRefusal(const std::string& message) override {
        events.push_back("refused:" + message);
    }

    int count(const std::string& prefix) const {
        int n = 0;
        // Searching backwards from position 0 can match only at the start of the text, so this is
        // a prefix test.
        for (const auto& e : events) n += e.rfind(prefix, 0) == 0;
        return n;
    }
};

gas::RunInputs Defaults(const char* configurations) {
    return {configurations, "40", "100", 0};
}

TEST(GasRun, ShowsItsStepsInOrder) {
    const NoClockTurns fixedPointsOnly;
    gas::GasState state;
    gas::InitializeGasState(state);
    RecordingView view;
    const gas::RunResult result = gas::RunGas(state, Defaults("999"), view);
    ASSERT_EQ(result.End, gas::RunEnd::Finished);
    // 999 steps end just short of the first redraw, so the only drawing is the starting lattice.
    // Its radius, 14.5, is half of the spacing of 29.
    const std::vector<std::string> expected = {"size",  "status:Initializing ...",
                                               "yield", "scale:400",
                                               "show",  "draw:98@14.500000",
                                               "ask",   "status:Starting Monte Carlo ...",
                                               "yield", "busy",
                                               "beep",  "status:" + result.ResultText,
                                               "arrow"};
    EXPECT_EQ(view.events, expected);
    EXPECT_EQ(result.ResultText, gas::ResultText(result.TotalEnergy, result.RejectedCount, 999));
    EXPECT_EQ(result.ResultText.rfind("Energy = -", 0), 0u) << result.ResultText;
    EXPECT_NE(result.ResultText.find(" Fraction Rejected =  0."), std::string::npos)
        << result.ResultText;
    bool completed = false;
    EXPECT_EQ(result.TotalEnergy, gas::TotalPairEnergy(state, NeverStop, completed));
    // Each step makes two sums over the 97 other particles: 2 x 97 x 999 = 193,806.
    EXPECT_EQ(result.PairEnergies, 2 * 97 * 999);
}

TEST(GasRun, RedrawsAfterEveryThousandthStep) {
    const NoClockTurns fixedPointsOnly;
    struct Case {
        const char* configurations;
        int draws;  // the starting lattice included
    };
    for (const Case& c : {Case{"999", 1}, Case{"1000", 2}, Case{"2500", 3}, Case{"3000", 4}}) {
        gas::GasState state;
        gas::InitializeGasState(state);
        RecordingView view;
        ASSERT_EQ(gas::RunGas(state, Defaults(c.configurations), view).End, gas::RunEnd::Finished);
        EXPECT_EQ(view.count("draw:"), c.draws) << c.configurations;
        // A run yields at its two status pauses and after each redraw during the steps. For 2500
        // steps that is 2 + 2 = 4, one more than its three drawings.
        EXPECT_EQ(view.count("yield"), c.draws + 1) << c.configurations;
        // Only a multiple of 1000 redraws at its last step. At 2500 the last drawing shows step
        // 2000, so it need not match the final positions.
        if (c.draws > 1 && std::string(c.configurations).ends_with("000")) {
            EXPECT_EQ(view.drawnX.back(), state.PosX) << "the last redraw shows the end";
        }
    }
}

TEST(GasRun, RunsContinueTheGeneratorAndDiffer) {
    gas::GasState twice, once;
    gas::InitializeGasState(twice);
    gas::InitializeGasState(once);
    RecordingView view;
    const gas::RunResult first = gas::RunGas(twice, Defaults("1000"), view);
    const gas::RunResult second = gas::RunGas(twice, Defaults("1000"), view);
    gas::RunGas(once, Defaults("2000"), view);
    // A new run does not restart the generator, and setting one up takes no draws. Two runs of
    // 1000 steps therefore use the same 8000 draws as one of 2000.
    EXPECT_EQ(twice.RandState, once.RandState);
    EXPECT_NE(twice.RandState, 20000);
    EXPECT_NE(first.ResultText, second.ResultText);
}

TEST(GasRun, RefusedInputShowsItsMessageAndNothingElse) {
    gas::GasState state;
    gas::InitializeGasState(state);
    RecordingView view;
    const gas::RunResult result = gas::RunGas(state, {"0", "40", "100", 0}, view);
    EXPECT_EQ(result.End, gas::RunEnd::Refused);
    const std::vector<std::string> expected = {"size", "status:Initializing ...", "yield",
                                               "refused:" + result.Refusal};
    EXPECT_EQ(view.events, expected);
    EXPECT_EQ(state.RandState, 20000);
    // The refusal comes before any particle is placed, so a fresh state still has no positions.
    EXPECT_TRUE(state.PosX.empty());
}

TEST(GasRun, ConfigurationLimitMessageComesOnceBeforeTheDrawing) {
    gas::GasState state;
    gas::InitializeGasState(state);
    RecordingView view;
    view.answerBegin = false;  // stop before the steps: 500,000 would be slow here
    gas::RunGas(state, {"500001", "40", "100", 0}, view);
    EXPECT_EQ(view.count("limit:Number of Configurations Too Large"), 1);
    // Index 3 comes right after the size, status and yield events, and so before the scale is set.
    EXPECT_EQ(view.events[3], "limit:Number of Configurations Too Large");
    EXPECT_EQ(state.ConfigCount, 500000);
}

// The program ends during one of the run's pauses: the run stops there, draws
// nothing more and does not beep.
TEST(GasRun, StopsAtOnceWhenTheProgramEnds) {
    const NoClockTurns fixedPointsOnly;
    struct Case {
        int yieldsBeforeEnding;
        bool answerBegin;
        int draws;
        std::int32_t randState;  // how far the generator got
    };
    // The first number picks the pause that fails. In the second case the run gets past the first
    // yield and ends at the question, so its last event is "ask" and not "yield". The -1 marks a
    // generator state that is checked separately below.
    const Case cases[] = {
        {0, true, 0, 20000},   // at "Initializing ..."
        {1, false, 1, 20000},  // at "Enter or OK to Begin"
        {1, true, 1, 20000},   // at "Starting Monte Carlo ..."
        {2, true, 2, -1},      // after the first redraw: 1000 steps done
    };
    for (const Case& c : cases) {
        gas::GasState state;
        gas::InitializeGasState(state);
        RecordingView view;
        view.yieldsBeforeEnding = c.yieldsBeforeEnding;
        view.answerBegin = c.answerBegin;
        const gas::RunResult result = gas::RunGas(state, Defaults("5000"), view);
        EXPECT_EQ(result.End, gas::RunEnd::ProgramEnding) << c.yieldsBeforeEnding;
        EXPECT_EQ(view.count("draw:"), c.draws) << c.yieldsBeforeEnding;
        EXPECT_EQ(view.count("beep"), 0);
        EXPECT_EQ(view.count("status:Energy"), 0);
        EXPECT_EQ(view.events.back(), view.answerBegin ? "yield" : "ask");
        if (c.randState > 0) {
            EXPECT_EQ(state.RandState, c.randState);
        }
    }
    // After 1000 steps the generator has made 4000 draws, no more.
    gas::GasState state, reference;
    gas::InitializeGasState(state);
    gas::InitializeGasState(reference);
    RecordingView view;
    view.yieldsBeforeEnding = 2;
    gas::RunGas(state, Defaults("5000"), view);
    // 1000 steps at four draws each. Equality shows that the run stopped right at the redraw and
    // did not begin another step.
    for (int i = 0; i < 4000; ++i) gas::NextUniform(reference);
    EXPECT_EQ(state.RandState, reference.RandState);
}

}  // namespace
