// Refusing tables the system cannot back: the comparison, and the run refusing
// before it allocates anything.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gas/GasState.h"
#include "gas/MemoryCheck.h"
#include "gas/Simulation.h"
#include "platform/memory/AvailableMemory.h"

namespace {

TEST(TablesFitAvailableMemory, CountsTheTablesThePreviousRunFreesFirst) {
    EXPECT_TRUE(gas::TablesFitAvailableMemory(1000, 0, 1000));
    EXPECT_FALSE(gas::TablesFitAvailableMemory(1001, 0, 1000));
    EXPECT_TRUE(gas::TablesFitAvailableMemory(1001, 1, 1000));
    EXPECT_FALSE(gas::TablesFitAvailableMemory(1, 0, 0));
    EXPECT_TRUE(gas::TablesFitAvailableMemory(INT64_MAX, INT64_MAX, INT64_MAX));
    // Without a figure nothing is refused on a guess.
    EXPECT_TRUE(gas::TablesFitAvailableMemory(INT64_MAX, 0, std::nullopt));
}

class NullView : public gas::RunView {
  public:
    std::vector<std::string> refusals;
    bool asked = false;
    void SetStatus(const std::string&) override {}
    bool Yield() override { return true; }
    void SizePlot() override {}
    void SetPlotScale(std::int32_t) override {}
    void ShowPlot() override {}
    void DrawParticles(const gas::GasState&, float) override {}
    bool AskToBegin() override {
        asked = true;
        return true;
    }
    void SetBusyPointer(bool) override {}
    void Beep() override {}
    void ShowConfigLimit(const std::string&, const std::string&) override {}
    void ShowRefusal(const std::string& message) override { refusals.push_back(message); }
};

// The run reads the figure that a test gives it.
class GasRunUnderMemory : public ::testing::Test {
  protected:
    void Available(std::optional<std::int64_t> bytes) {
        platform::SetAvailableMemorySourceForTesting([bytes] { return bytes; });
    }
    void TearDown() override { platform::SetAvailableMemorySourceForTesting({}); }
};

// The 40-angstrom tables: cnt = 566, so 568 doubles and 568 x 568 integers.
constexpr std::int64_t kBox40Bytes = 568 * 8 + 568LL * 568 * 4;

TEST_F(GasRunUnderMemory, RefusesTablesThatDoNotFitWithTheAllocationMessageAndAllocatesNothing) {
    gas::GasState state;
    gas::InitializeGasState(state);
    NullView view;
    Available(kBox40Bytes - 1);
    const gas::RunResult result = gas::RunGas(state, {"100", "40", "100", 0}, view);
    EXPECT_EQ(result.End, gas::RunEnd::Refused);
    // The estimator's figures for 40 angstroms: 5 kB + 1,281 kB.
    const std::string message =
        "Box Size: the lookup tables for a box of 40 angstroms need about 1 megabytes (1,286 "
        "kilobytes) of memory, which could not be allocated. Enter a smaller Box Size.";
    EXPECT_EQ(result.Refusal, message);
    EXPECT_EQ(view.refusals, std::vector<std::string>{message});
    EXPECT_FALSE(view.asked);
    EXPECT_TRUE(state.EnergyTable.empty());
    EXPECT_EQ(state.DistanceTable.size(), 0u);
    EXPECT_EQ(state.RandState, 20000);
}

TEST_F(GasRunUnderMemory, RunsWhenTheTablesFitExactlyOrThePreviousTablesMakeRoom) {
    gas::GasState state;
    gas::InitializeGasState(state);
    NullView view;
    Available(kBox40Bytes);
    EXPECT_EQ(gas::RunGas(state, {"100", "40", "100", 0}, view).End, gas::RunEnd::Finished);
    // Nothing free now but the first run's tables, which the second frees first.
    Available(0);
    EXPECT_EQ(gas::RunGas(state, {"100", "40", "100", 0}, view).End, gas::RunEnd::Finished);
    // A larger box needs more than they give back.
    EXPECT_EQ(gas::RunGas(state, {"100", "41", "100", 0}, view).End, gas::RunEnd::Refused);
    EXPECT_TRUE(view.refusals.size() == 1 &&
                view.refusals[0].find("41 angstroms") != std::string::npos);
    // The refused run left the earlier tables as they were.
    EXPECT_EQ(state.EnergyTable.size(), 568u);
}

}  // namespace
