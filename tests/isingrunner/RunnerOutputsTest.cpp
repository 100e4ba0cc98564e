// tamrix-ising's files never lose what they held: a refused, failed or killed
// command leaves every earlier output byte for byte, with the right exit code
// and message; only a command that finished replaces them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ising/Experiment.h"
#include "platform/runtime/Runtime.h"
#include "tests/support/FileSystems.h"
#include "tests/support/ProgramRun.h"

namespace {

namespace fs = std::filesystem;
using testing_support::OldFiles;

// The memory the runner plans for a run, as it words it: whole megabytes, rounded up.
std::string PlannedMegabytes(int edge, std::int64_t sweeps, bool trace, int runs = 1) {
    ising::ExperimentSettings settings;
    settings.Edge = edge;
    settings.Steps = sweeps * edge * edge;
    const std::int64_t bytes =
        runs * (ising::RunMemoryBytes(settings) + ising::ResultMemoryBytes(settings, trace));
    return platform::FormatThousands((bytes + 999999) / 1000000, ",");
}

class IsingRunnerOutputs : public testing_support::ProgramFolderTest {
  protected:
    IsingRunnerOutputs() : ProgramFolderTest(TAMRIX_ISING_RUNNER, "tamrix-ising-outputs") {}
};

// Each case points the command at an earlier trace and CSV file and says how
// it must end; both files must be as they were, except in the one case that
// finishes.
TEST_F(IsingRunnerOutputs, EveryEarlierFileSurvivesARefusedOrFailedCommand) {
    const fs::path f = folder_;
    fs::create_symlink("runs.csv", f / "link.csv");
    OldFiles old(f);
    const std::string trace = old.Add("trace.csv").string();
    const std::string csv = old.Add("runs.csv").string();
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string prefix;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        // The report's case: six 10 M-sweep runs at once on a 3 GB machine,
        // here with 100 MB, where not even one fits.
        {"runs beyond the memory free",
         {"--temperatures", "2", "--repeat", "6", "--size", "2", "--sweeps", "10000000",
          "--threads", "6", "--csv", csv},
         "TAMRIX_AVAILABLE_MEMORY=100000000 ",
         2,
         "a run of 10000000 sweeps needs about " + PlannedMegabytes(2, 10000000, false) +
             " megabytes of memory for its sweep records, more than the 100 megabytes "
             "available; give fewer sweeps"},
        {"no memory at all",
         {"--temperature", "2", "--csv", csv},
         "TAMRIX_AVAILABLE_MEMORY=0 ",
         2,
         "a run of 7 sweeps needs about " + PlannedMegabytes(20, 7, false) +
             " megabytes of memory for its sweep records, more than the 0 megabytes available; "
             "give fewer sweeps"},
        {"an equilibration beyond the run",
         {"--temperature", "2", "--equilibration", "7", "--trace", trace, "--csv", csv},
         "",
         2,
         "the equilibration part must be from 0 to 6 sweeps"},
        {"trace and CSV in one file through a link",
         {"--temperature", "2", "--trace", trace.substr(0, trace.size() - 9) + "link.csv", "--csv",
          csv},
         "",
         2,
         "--csv and --trace name the same file"},
        {"a repeated option",
         {"--temperature", "2", "--csv", csv, "--trace", trace, "--csv", csv},
         "",
         2,
         "--csv is given twice; give each option once"},
        {"the CSV to /dev/full",
         {"--temperature", "2", "--trace", trace, "--csv", "/dev/full"},
         "",
         1,
         "--csv: writing \"/dev/full\" failed: No space left on device"},
        {"standard output full, the trace on it",
         {"--temperature", "2", "--trace", "-", "--csv", csv},
         "exec >/dev/full; ",
         1,
         "--trace: writing standard output failed"},
        // Standard output is flushed before any file takes its place.
        {"standard output full, both outputs to files",
         {"--temperature", "2", "--trace", trace, "--csv", csv},
         "exec >/dev/full; ",
         1,
         "writing standard output failed"},
        {"standard output full, the table and both files",
         {"--temperatures", "2,3", "--trace", trace, "--csv", csv},
         "exec >/dev/full; ",
         1,
         "writing standard output failed"},
        {"a file-size limit, as a full disk",
         {"--temperature", "2", "--sweeps", "20000", "--trace", trace, "--csv", csv},
         testing_support::FileSizeLimitPrefix(64 * 1024),
         1,
         "--trace: writing \"" + trace + "\" failed: File too large"},
    };
    for (const Case& c : cases) {
        const testing_support::ProgramOutcome outcome = Run(c.arguments, c.prefix);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find("tamrix-ising: " + c.message), std::string::npos)
            << c.name << "\n"
            << outcome.err;
        EXPECT_EQ(old.Changed(), std::set<std::string>{}) << c.name;
        if (c.exitCode == 2) {
            EXPECT_EQ(outcome.out, "") << c.name;
        }
    }
    const testing_support::ProgramOutcome finished =
        Run({"--temperature", "2", "--trace", trace, "--csv", csv});
    EXPECT_EQ(finished.exitCode, 0) << finished.err;
    EXPECT_EQ(old.Changed(), old.Names());
    EXPECT_EQ(testing_support::FileBytes(trace).rfind("run,sweep,step,", 0), 0u);
}

TEST_F(IsingRunnerOutputs, AFullFileSystemLeavesTheOldTrace) {
    testing_support::SmallFileSystem small(folder_ / "small", 64 * 1024);
    if (!small.Mounted())
        GTEST_SKIP() << "no tmpfs may be mounted here; the file-size limit case stands in";
    OldFiles old(small.Folder());
    const std::string trace = old.Add("trace.csv").string();
    const testing_support::ProgramOutcome outcome =
        Run({"--temperature", "2", "--sweeps", "20000", "--trace", trace});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.err.find("tamrix-ising: --trace: writing \"" + trace +
                               "\" failed: No space left on device"),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(old.Changed(), std::set<std::string>{});
}

// Fewer runs at once when all of them would not fit: the same table, and a
// word on standard error.
TEST_F(IsingRunnerOutputs, RunsAtOnceAreAsManyAsFitInMemory) {
    const std::vector<std::string> sweep = {"--temperatures", "2,3",         "--repeat",  "3",
                                            "--size",         "2",           "--sweeps",  "100000",
                                            "--generator",    "independent", "--threads", "6"};
    // Room for two runs and a half.
    ising::ExperimentSettings settings;
    settings.Edge = 2;
    settings.Steps = 100000 * 4;
    const std::int64_t run =
        ising::RunMemoryBytes(settings) + ising::ResultMemoryBytes(settings, false);
    const std::int64_t room = run * 5 / 2;
    const testing_support::ProgramOutcome fewer =
        Run(sweep, "TAMRIX_AVAILABLE_MEMORY=" + std::to_string(room) + " ");
    ASSERT_EQ(fewer.exitCode, 0) << fewer.err;
    EXPECT_EQ(fewer.err, "tamrix-ising: 6 runs at once would need about " +
                             PlannedMegabytes(2, 100000, false, 6) +
                             " megabytes of memory, more than the " +
                             platform::FormatThousands((room + 999999) / 1000000, ",") +
                             " megabytes available; 2 run at once.\n");
    std::vector<std::string> serial = sweep;
    serial.back() = "1";
    const testing_support::ProgramOutcome one = Run(serial);
    EXPECT_EQ(one.err, "");
    EXPECT_EQ(fewer.out, one.out);
}

// Killed at a random moment of a long traced sweep, again and again: both old
// files stay byte for byte, and no temporary file is left beside them.
TEST_F(IsingRunnerOutputs, AKillAtAnyMomentLeavesTheOldFiles) {
    OldFiles old(folder_);
    const std::string trace = old.Add("trace.csv").string();
    const std::string csv = old.Add("runs.csv").string();
    // 200 short runs of 20,000 trace rows each, written while later runs go
    // on: the kill lands among the writes, long before the end.
    const std::vector<std::string> arguments = {
        "--temperatures", "2,2.5",   "--repeat", "100",   "--size", "10",        "--sweeps",
        "20000",          "--trace", trace,      "--csv", csv,      "--threads", "2"};
    std::mt19937 random(::testing::UnitTest::GetInstance()->random_seed());
    std::uniform_int_distribution<int> milliseconds(20, 1500);
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int delay = milliseconds(random);
        EXPECT_TRUE(testing_support::RunAndKill(TAMRIX_ISING_RUNNER, arguments,
                                                std::chrono::milliseconds(delay)))
            << "the command ended by itself before " << delay << " ms";
        EXPECT_EQ(old.Changed(), std::set<std::string>{}) << "killed after " << delay << " ms";
    }
}

// A command of days is said up front, from this machine's measured pace, and
// then goes on (stopped here after a few seconds).
TEST_F(IsingRunnerOutputs, AVeryLongCommandSaysHowLongItWillTake) {
    const testing_support::ProgramOutcome outcome =
        Run({"--temperature", "2.27", "--size", "1000", "--sweeps", "1000000"}, "timeout 10 ");
    EXPECT_EQ(outcome.exitCode, 124) << outcome.err;  // still running when stopped
    EXPECT_EQ(outcome.err.rfind("tamrix-ising: this command makes 1e+12 spin flips; at the ", 0),
              0u)
        << outcome.err;
    EXPECT_NE(outcome.err.find(" a second that one run makes on this machine (measured just now) "
                               "it will take about "),
              std::string::npos)
        << outcome.err;
    EXPECT_NE(
        outcome.err.find(". It goes on; Ctrl-C stops it, and the files keep what they held.\n"),
        std::string::npos)
        << outcome.err;
    // A run of minutes says nothing.
    const testing_support::ProgramOutcome short_ =
        Run({"--temperature", "2.27", "--size", "100", "--sweeps", "100"});
    EXPECT_EQ(short_.exitCode, 0);
    EXPECT_EQ(short_.err, "");
}

// A thread the system will not start names the limits that stop it, not
// only the system's words: here another user's limit of 8 processes.
TEST_F(IsingRunnerOutputs, AThreadThatCannotStartNamesTheLimits) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root, to run as another user under a limit";
    std::string temperatures = "1";
    for (int i = 1; i < 64; ++i) temperatures += "," + std::to_string(1 + i * 0.01);
    const testing_support::ProgramOutcome outcome =
        Run({"--temperatures", temperatures, "--size", "4", "--sweeps", "10", "--threads", "64"},
            "prlimit --nproc=8 setpriv --reuid=65534 --regid=65534 --clear-groups ");
    EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
    EXPECT_EQ(outcome.err,
              "tamrix-ising: a thread for the runs could not start (Resource temporarily "
              "unavailable): the process has reached its limit on memory, which each thread's "
              "stack takes (ulimit -v), or on threads (ulimit -u); give fewer --threads. No "
              "output file was changed\n");
    EXPECT_EQ(outcome.out, "");
}

}  // namespace
