// A gas run one step at a time and heated or cooled on the way: single steps
// are the stretch's steps bit for bit, each step's report holds the numbers
// the step used, and a temperature changed between stretches or ramped is
// taken from the next step and written in the trace.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gas/Experiment.h"
#include "gas/GasState.h"
#include "gas/RunParameters.h"
#include "gas/Simulation.h"
#include "tests/support/PreparedGas.h"

namespace {

using testing_support::PreparedGas;

void Prepare(PreparedGas& run, const char* steps, const char* box, const char* temperature,
             int species) {
    testing_support::PrepareGas(run, steps, box, temperature, species);
}

struct Case {
    gas::Generator generator;
    gas::ModelSwitches model;
    bool observe;
    const char* temperature;
};

std::string Describe(const Case& c) {
    return std::string(gas::GeneratorName(c.generator)) + (c.model.HardCore ? ", hard core" : "") +
           (c.model.MinimumImage ? ", minimum image" : "") + (c.observe ? ", observed" : "") +
           " at " + c.temperature + " K";
}

// 3000 single steps against one stretch of 3000, for both generators, every
// switch, observed and not: the same particles, draws, counts and trace.
TEST(SingleSteps, AreTheStretchsStepsBitForBit) {
    const Case cases[] = {
        {gas::Generator::Program, {}, false, "100"},
        {gas::Generator::Independent, {}, false, "100"},
        {gas::Generator::Program, {true, false}, true, "10"},
        {gas::Generator::Independent, {true, false}, true, "10"},
        {gas::Generator::Program, {false, true}, true, "50"},
        {gas::Generator::Independent, {true, true}, false, "50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c));
        gas::ExperimentOptions options;
        options.Kind = c.generator;
        options.Model = c.model;
        options.Observe = c.observe;
        options.TraceInterval = c.observe ? 250 : 0;
        options.PairCorrelation = c.observe;
        PreparedGas whole, stepped;
        Prepare(whole, "3000", "40", c.temperature, 0);
        Prepare(stepped, "3000", "40", c.temperature, 0);
        gas::GasExperiment once(whole.state, whole.parameters, options);
        gas::GasExperiment oneByOne(stepped.state, stepped.parameters, options);
        once.Advance(3000);
        std::int32_t accepted = 0;
        for (int k = 0; k < 3000; ++k) {
            const std::int32_t rejectedBefore = oneByOne.Rejected();
            gas::StepReport step;
            const std::int32_t rejectedNow = oneByOne.Advance(1, &step);
            ASSERT_EQ(rejectedNow, step.Accepted ? 0 : 1) << "step " << k + 1;
            ASSERT_EQ(oneByOne.StepsDone(), k + 1);
            ASSERT_EQ(oneByOne.Rejected() - rejectedBefore, step.Accepted ? 0 : 1);
            accepted += step.Accepted;
        }
        EXPECT_EQ(stepped.state.PosX, whole.state.PosX);
        EXPECT_EQ(stepped.state.PosY, whole.state.PosY);
        EXPECT_EQ(stepped.state.RandState, whole.state.RandState);
        EXPECT_EQ(oneByOne.Rejected(), once.Rejected());
        EXPECT_EQ(accepted, 3000 - once.Rejected());
        EXPECT_EQ(oneByOne.RunningEnergy(), once.RunningEnergy());
        bool completed = true;
        const double total = once.FullEnergy([] { return true; }, completed);
        const gas::ExperimentResult a = once.Finish(total);
        const gas::ExperimentResult b = oneByOne.Finish(total);
        ASSERT_EQ(a.Trace.size(), b.Trace.size());
        for (std::size_t i = 0; i < a.Trace.size(); ++i) {
            EXPECT_EQ(a.Trace[i].Energy, b.Trace[i].Energy) << i;
            if (i > 0) {
                EXPECT_EQ(a.Trace[i].Acceptance, b.Trace[i].Acceptance) << i;
            }
        }
        EXPECT_EQ(a.MeanEnergy.Mean, b.MeanEnergy.Mean);
        EXPECT_EQ(a.PairCorrelation.G, b.PairCorrelation.G);
    }
}

// The first step after a start with the start-up inputs, worked by hand from
// the generator: particle 3 at (58, 0) would go to (83, 13), raising the
// energy by some 7.30 x 10^4 K, and u4 = 0.661 rejects it. A report's energies
// are its particle's sums with every other particle, and its probability and
// verdict follow from them by the rule.
TEST(StepReports, HoldTheNumbersTheStepUsed) {
    PreparedGas run;
    Prepare(run, "30000", "40", "100", 0);
    gas::GasExperiment experiment(run.state, run.parameters, {});
    gas::StepReport first;
    experiment.Advance(1, &first);
    EXPECT_EQ(first.Particle, 3);
    EXPECT_EQ(first.OldX, 58);
    EXPECT_EQ(first.OldY, 0);
    EXPECT_EQ(first.TrialX, 83);
    EXPECT_EQ(first.TrialY, 13);
    EXPECT_NEAR(first.EnergyChange, 7.30e4, 0.005e4);
    EXPECT_NEAR(first.U4, 0.661, 0.0005);
    EXPECT_FALSE(first.Accepted);
    EXPECT_EQ(first.AcceptanceProbability(), 0.0);
    // u1..u4 are the generator's first four numbers.
    EXPECT_EQ(first.U1, 500000.0f / 16777216.0f);
    EXPECT_EQ(first.U2, 12500000.0f / 16777216.0f);

    int accepted = 0, downhill = 0, wrapped = 0;
    for (int k = 0; k < 4000; ++k) {
        gas::StepReport step;
        const std::vector<std::int32_t> x = run.state.PosX, y = run.state.PosY;
        experiment.Advance(1, &step);
        ASSERT_EQ(step.OldX, x.at(static_cast<std::size_t>(step.Particle)));
        ASSERT_EQ(step.OldY, y.at(static_cast<std::size_t>(step.Particle)));
        // The shares, added in particle order from 0, are the step's sums exactly.
        const std::vector<gas::PairChange> shares = gas::StepPairChanges(
            run.state, false, step.Particle, step.OldX, step.OldY, step.TrialX, step.TrialY);
        ASSERT_EQ(shares.size(), 97u);
        double before = 0, after = 0;
        for (const gas::PairChange& share : shares) {
            before += share.Before;
            after += share.After;
        }
        ASSERT_EQ(before, step.OldEnergy);
        ASSERT_EQ(after, step.NewEnergy);
        ASSERT_EQ(step.EnergyChange, after - before);
        const double p = step.EnergyChange > 0 ? std::exp(-step.EnergyChange / 100.0) : 2.0;
        ASSERT_NEAR(step.Probability, p, 1e-12 * p);
        ASSERT_EQ(step.Accepted, step.RoundedProbability >= step.U4);
        const bool moved =
            run.state.PosX.at(static_cast<std::size_t>(step.Particle)) != step.OldX ||
            run.state.PosY.at(static_cast<std::size_t>(step.Particle)) != step.OldY;
        ASSERT_EQ(moved, step.Accepted && (step.TrialX != step.OldX || step.TrialY != step.OldY));
        accepted += step.Accepted;
        downhill += step.EnergyChange <= 0;
        wrapped += step.DisplacedX != step.TrialX || step.DisplacedY != step.TrialY;
    }
    // The rule's every branch was met.
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, 4000);
    EXPECT_GT(downhill, 0);
    EXPECT_GT(wrapped, 0);
}

// A temperature changed between stretches is used from the next step on: the
// run goes on as a run that had the new temperature's inverse from then, the
// trace says which temperature each block ended at, and a run set back to its
// own temperature is the unchanged run.
TEST(Heating, TakesEffectAtTheNextStepAndIsTraced) {
    gas::ExperimentOptions options;
    options.Kind = gas::Generator::Independent;
    options.Observe = true;
    options.TraceInterval = 500;
    PreparedGas plain, heated, same;
    Prepare(plain, "4000", "40", "20", 1);
    Prepare(heated, "4000", "40", "20", 1);
    Prepare(same, "4000", "40", "20", 1);
    gas::GasExperiment a(plain.state, plain.parameters, options);
    gas::GasExperiment b(heated.state, heated.parameters, options);
    gas::GasExperiment c(same.state, same.parameters, options);
    a.Advance(4000);
    b.Advance(1700);
    c.Advance(1700);
    EXPECT_TRUE(b.SetTemperature(300.0));
    // Set away and back before a step: the inverse is the one the inputs made.
    EXPECT_TRUE(c.SetTemperature(300.0));
    EXPECT_TRUE(c.SetTemperature(20.0));
    EXPECT_FALSE(b.SetTemperature(0.05));
    EXPECT_FALSE(b.SetTemperature(std::nan("")));
    EXPECT_EQ(heated.state.InvTemperature, 1 / 300.0);
    b.Advance(2300);
    c.Advance(2300);
    EXPECT_EQ(same.state.PosX, plain.state.PosX);
    EXPECT_EQ(same.state.PosY, plain.state.PosY);
    EXPECT_EQ(c.Rejected(), a.Rejected());
    EXPECT_GT(a.Rejected() - b.Rejected(), 200) << "the heated run accepts more";
    bool completed = true;
    const gas::ExperimentResult r = b.Finish(b.FullEnergy([] { return true; }, completed));
    ASSERT_EQ(r.Trace.size(), 9u);
    for (const gas::TracePoint& point : r.Trace)
        EXPECT_EQ(point.Temperature, point.Step <= 1500 ? 20.0 : 300.0) << point.Step;
    // The averaged part (the second half) ran at one temperature; a change
    // inside it is said.
    EXPECT_TRUE(r.OneTemperature);
    EXPECT_EQ(r.FinalTemperature, 300.0);
    PreparedGas late;
    Prepare(late, "4000", "40", "20", 1);
    gas::GasExperiment d(late.state, late.parameters, options);
    d.Advance(3000);
    d.SetTemperature(300.0);
    d.Advance(1000);
    EXPECT_FALSE(d.Finish(0.0).OneTemperature);
    // A part chosen from the data starts after the last change.
    PreparedGas chosen;
    Prepare(chosen, "4000", "40", "20", 1);
    gas::ExperimentOptions fromData = options;
    fromData.AverageFromData = true;
    gas::GasExperiment e(chosen.state, chosen.parameters, fromData);
    e.Advance(3000);
    e.SetTemperature(300.0);
    e.Advance(1000);
    const gas::ExperimentResult settled = e.Finish(e.FullEnergy([] { return true; }, completed));
    EXPECT_GT(settled.AverageFrom, 3000);
    EXPECT_TRUE(settled.OneTemperature);
}

// A ramp sets the temperature on its grid of steps, reaches its end value at
// its end and stays there; a temperature set by hand ends it.
TEST(Heating, RampFollowsItsGridAndEnds) {
    EXPECT_EQ(gas::GasExperiment::RampStride(1), 1);
    EXPECT_EQ(gas::GasExperiment::RampStride(1000), 1);
    EXPECT_EQ(gas::GasExperiment::RampStride(1001), 2);
    EXPECT_EQ(gas::GasExperiment::RampStride(250000), 250);
    gas::ExperimentOptions options;
    options.Kind = gas::Generator::Independent;
    options.Observe = true;
    options.TraceInterval = 1;
    PreparedGas run;
    Prepare(run, "9000", "30", "150", 1);
    gas::GasExperiment experiment(run.state, run.parameters, options);
    experiment.Advance(1000);
    ASSERT_TRUE(experiment.StartRamp(150.0, 30.0, 4000));
    EXPECT_TRUE(experiment.Ramping());
    EXPECT_FALSE(experiment.StartRamp(150.0, 0.0, 10));
    EXPECT_FALSE(experiment.StartRamp(150.0, 30.0, 0));
    // Uneven stretches: the grid is the ramp's, not the caller's.
    for (std::int32_t stretch : {7, 333, 1, 2000, 1659}) experiment.Advance(stretch);
    EXPECT_FALSE(experiment.Ramping());
    experiment.Advance(1000);
    ASSERT_TRUE(experiment.StartRamp(30.0, 60.0, 2000));
    experiment.Advance(500);
    experiment.SetTemperature(45.0);
    experiment.Advance(2500);
    EXPECT_FALSE(experiment.Ramping());
    bool completed = true;
    const gas::ExperimentResult r =
        experiment.Finish(experiment.FullEnergy([] { return true; }, completed));
    ASSERT_EQ(r.Trace.size(), 9001u);
    const std::int32_t stride = gas::GasExperiment::RampStride(4000);
    for (const gas::TracePoint& point : r.Trace) {
        // The temperature of step k is the ramp's at the grid step before k.
        const std::int32_t k = point.Step;
        double expected = 150.0;
        if (k > 1000 && k <= 5000) {
            const std::int32_t grid = (k - 1 - 1000) / stride * stride;
            expected = 150.0 + (30.0 - 150.0) * grid / 4000;
        } else if (k > 5000 && k <= 6000) {
            expected = 30.0;
        } else if (k > 6000 && k <= 6500) {
            expected = 30.0 + 30.0 * ((k - 1 - 6000) / 2 * 2) / 2000;
        } else if (k > 6500) {
            expected = 45.0;
        }
        if (k == 0) continue;
        ASSERT_DOUBLE_EQ(point.Temperature, expected) << "step " << k;
    }
    EXPECT_FALSE(r.OneTemperature);
}

}  // namespace
