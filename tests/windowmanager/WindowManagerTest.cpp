// The windows under Xvfb with openbox, a window manager that honours Motif
// hints: the plot window cannot be moved by its caption (the window manager
// withholds the move action), goes back if moved anyway, both windows' frames
// (not just their client areas) are centred on the screen, and a run's pause
// box belongs to the plot window, shows its whole title, and leaves the plot
// window in front of the main window.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The probe's report: each line's first word, and the numbers after it.
using Report = std::map<std::string, std::vector<long>>;

Report RunProbe(std::string* raw) {
    // The probe's own leaks are not what it reports on; every other check stays on.
    const std::string command = std::string(XVFB_RUN) + " -a -s '-screen 0 1280x1024x24' sh -c '" +
                                OPENBOX +
                                " >/dev/null 2>&1 & exec env QT_QPA_PLATFORM=xcb "
                                "ASAN_OPTIONS=detect_leaks=0 " +
                                WINDOW_MANAGER_PROBE + "' 2>/dev/null";
    Report report;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return report;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        raw->append(line);
        std::istringstream words(line);
        std::string name;
        words >> name;
        std::vector<long> numbers;
        std::string word;
        while (words >> word) {
            char* end = nullptr;
            const long number = std::strtol(word.c_str(), &end, 10);
            if (end != word.c_str() && *end == '\0') numbers.push_back(number);
        }
        report[name] = numbers;
    }
    ::pclose(pipe);
    return report;
}

class UnderAWindowManager : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_NE(std::string(XVFB_RUN), "XVFB_RUN-NOTFOUND") << "xvfb-run is not installed";
        ASSERT_NE(std::string(OPENBOX), "OPENBOX-NOTFOUND") << "openbox is not installed";
        report_ = new Report(RunProbe(&raw_));
    }
    static void TearDownTestSuite() { delete report_; }

    static std::vector<long> Get(const std::string& name) {
        const auto found = report_->find(name);
        EXPECT_NE(found, report_->end()) << name << " missing from:\n" << raw_;
        return found != report_->end() ? found->second : std::vector<long>();
    }

    static inline Report* report_ = nullptr;
    static inline std::string raw_;
};

TEST_F(UnderAWindowManager, ThePlotWindowsHintsNowWithholdMovingAndTheManagerAllowsNoMove) {
    ASSERT_EQ(Get("window-manager"), std::vector<long>{1}) << raw_;
    const std::vector<long> hints = Get("motif-hints");
    ASSERT_EQ(hints.size(), 5u) << raw_;
    constexpr long kFunctionsGiven = 1, kMove = 4, kResize = 2, kClose = 32;
    EXPECT_TRUE(hints[0] & kFunctionsGiven) << raw_;
    EXPECT_FALSE(hints[1] & kMove) << raw_;
    EXPECT_FALSE(hints[1] & kResize) << raw_;
    EXPECT_TRUE(hints[1] & kClose) << raw_;
    // "allowed-actions <count> move <0|1> resize <0|1> close <0|1>"
    const std::vector<long> allowed = Get("allowed-actions");
    ASSERT_EQ(allowed.size(), 4u) << raw_;
    EXPECT_GT(allowed[0], 0) << "the window manager published its allowed actions";
    EXPECT_EQ(allowed[1], 0) << "move allowed:\n" << raw_;
    EXPECT_EQ(allowed[2], 0) << "resize allowed:\n" << raw_;
    EXPECT_EQ(allowed[3], 1) << "the close box stays:\n" << raw_;
}

TEST_F(UnderAWindowManager, ThePlotWindowMovedAnywayGoesBackToTheCentre) {
    // "forced-move <moved> offset <dx> <dy>"
    const std::vector<long> forced = Get("forced-move");
    ASSERT_EQ(forced.size(), 3u) << raw_;
    EXPECT_LE(std::labs(forced[1]), 1) << raw_;
    EXPECT_LE(std::labs(forced[2]), 1) << raw_;
}

// Both were centred before the window manager added its frame, about 10 px off.
TEST_F(UnderAWindowManager, FramesAreNowCentredOnceTheWindowManagerHasAddedThem) {
    for (const char* window : {"main", "plot"}) {
        EXPECT_EQ(Get(std::string(window) + "-framed"), std::vector<long>{1}) << raw_;
        const std::vector<long> offset = Get(std::string(window) + "-offset");
        ASSERT_EQ(offset.size(), 2u) << raw_;
        EXPECT_LE(std::labs(offset[0]), 1) << window << "\n" << raw_;
        EXPECT_LE(std::labs(offset[1]), 1) << window << "\n" << raw_;
    }
}

// Both windows are centred and the plot window is the smaller: behind the main
// window it would show nothing. The main window is brought forward before each
// run (as the user who clicks its button does); the run shows the plot window,
// the box comes up transient for it, and once the box is answered the plot
// window stands above the main window.
TEST_F(UnderAWindowManager, ARunsPauseBoxBelongsToThePlotWindowWhichStaysInFront) {
    for (const std::string run : {"gas", "ising"}) {
        SCOPED_TRACE(run);
        // "<run>-before main <place> plot <place>", bottom of the stack first
        const std::vector<long> before = Get(run + "-before");
        ASSERT_EQ(before.size(), 2u) << raw_;
        EXPECT_GT(before[0], before[1]) << "the main window was not brought forward:\n" << raw_;
        // "<run>-box owner-plot <0|1> frame-width <w> title-width <w> program-title-width <w>
        //  title-height <h>"
        const std::vector<long> box = Get(run + "-box");
        ASSERT_EQ(box.size(), 5u) << raw_;
        EXPECT_EQ(box[0], 1) << "the box is not transient for the plot window:\n" << raw_;
        // The frame holds the title in the window manager's font beside an icon
        // and three buttons with their padding: openbox's take some five times
        // the title bar's height.
        EXPECT_GT(box[4], 0) << "the box was never framed:\n" << raw_;
        EXPECT_GE(box[1], box[2] + 5 * box[4]) << raw_;
        const std::vector<long> after = Get(run + "-after");
        ASSERT_EQ(after.size(), 3u) << raw_;
        EXPECT_EQ(after[0], 1) << "no box came up:\n" << raw_;
        EXPECT_GE(after[1], 0) << raw_;
        EXPECT_GT(after[2], after[1]) << "the main window stands above the plot window:\n" << raw_;
    }
}

}  // namespace
