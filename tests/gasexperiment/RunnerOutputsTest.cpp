// tamrix-gas's files never lose what they held: a refused, failed or killed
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

#include "tests/support/FileSystems.h"
#include "tests/support/ProgramRun.h"

namespace {

namespace fs = std::filesystem;
using testing_support::OldFiles;

class RunnerOutputs : public testing_support::ProgramFolderTest {
  protected:
    RunnerOutputs() : ProgramFolderTest(TAMRIX_GAS_RUNNER, "tamrix-gas-outputs") {}
};

const std::vector<std::string> kRun = {"--species", "He", "--temperature",    "100",
                                       "--box",     "40", "--configurations", "2000"};

std::vector<std::string> With(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// Each case points the command at earlier trace, g(r) and CSV files and says
// how it must end; the files must all be as they were, except in the one case
// that finishes.
TEST_F(RunnerOutputs, EveryEarlierFileSurvivesARefusedOrFailedCommand) {
    const fs::path f = folder_;
    fs::create_directories(f / "sub");
    fs::create_symlink("runs.csv", f / "link.csv");
    OldFiles old(f);
    const std::string trace = old.Add("trace.csv").string();
    const std::string rdf = old.Add("rdf.csv").string();
    const std::string csv = old.Add("runs.csv").string();
    const std::vector<std::string> all = {"--trace",    "10", "--trace-file", trace, "--rdf",
                                          "--rdf-file", rdf,  "--csv",        csv};
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string prefix;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {"tables beyond the memory free",
         With(
             {"--species", "He", "--temperature", "100", "--box", "1000", "--configurations", "10"},
             all),
         "TAMRIX_AVAILABLE_MEMORY=100000000 ", 2,
         " megabytes of memory (lookup tables, particles and observables), more than the 100 "
         "megabytes available."},
        {"a step beyond the run", With(kRun, With(all, {"--average-from", "2001"})), "", 2,
         "--average-from: step 2001 is beyond the run of 2000 steps."},
        {"trace and CSV in one file",
         With(kRun,
              {"--trace", "10", "--trace-file", csv, "--csv", (f / "." / "runs.csv").string()}),
         "", 2,
         "--trace-file and --csv name the same file \"" + (f / "." / "runs.csv").string() +
             "\"; give each output a file of its own."},
        {"g(r) and CSV in one file through a link",
         With(kRun, {"--rdf", "--rdf-file", (f / "link.csv").string(), "--csv", csv}), "", 2,
         "--rdf-file and --csv name the same file"},
        {"trace and g(r) in one file",
         With(kRun, {"--trace", "10", "--trace-file", trace, "--rdf", "--rdf-file",
                     (f / "sub" / ".." / "trace.csv").string()}),
         "", 2, "--trace-file and --rdf-file name the same file"},
        {"a repeated option", With(kRun, With(all, {"--csv", csv})), "", 2,
         "--csv is given twice; give each option once."},
        {"the CSV to /dev/full",
         With(kRun, With({"--trace", "10", "--trace-file", trace, "--rdf", "--rdf-file", rdf},
                         {"--csv", "/dev/full"})),
         "", 1, "--csv: writing \"/dev/full\" failed: No space left on device"},
        {"standard output full, the trace on it", With(kRun, {"--trace", "10", "--csv", csv}),
         "exec >/dev/full; ", 1, "writing standard output failed."},
        {"a file-size limit, as a full disk",
         {"--species", "He", "--temperature", "100", "--box", "40", "--configurations", "20000",
          "--trace", "1", "--trace-file", trace, "--rdf", "--rdf-file", rdf, "--csv", csv},
         testing_support::FileSizeLimitPrefix(64 * 1024),
         1,
         "--trace: writing \"" + trace + "\" failed: File too large"},
    };
    for (const Case& c : cases) {
        const testing_support::ProgramOutcome outcome = Run(c.arguments, c.prefix);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name << "\n" << outcome.err;
        EXPECT_EQ(outcome.err.rfind("tamrix-gas: ", 0), 0u) << c.name << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << c.name << "\n" << outcome.err;
        EXPECT_EQ(old.Changed(), std::set<std::string>{}) << c.name;
        if (c.exitCode == 2) {
            EXPECT_EQ(outcome.out, "") << c.name;
        }
    }
    // The same command that finishes replaces all three files.
    const testing_support::ProgramOutcome finished = Run(With(kRun, all));
    EXPECT_EQ(finished.exitCode, 0) << finished.err;
    EXPECT_EQ(old.Changed(), old.Names());
    EXPECT_EQ(testing_support::FileBytes(csv).rfind("species,temperature_K,", 0), 0u);
}

// A full file system where the test may mount one: the run fails with the
// system's reason and the old file stays whole, with nothing beside it.
TEST_F(RunnerOutputs, AFullFileSystemLeavesTheOldTrace) {
    testing_support::SmallFileSystem small(folder_ / "small", 64 * 1024);
    if (!small.Mounted())
        GTEST_SKIP() << "no tmpfs may be mounted here; the file-size limit case stands in";
    OldFiles old(small.Folder());
    const std::string trace = old.Add("trace.csv").string();
    const testing_support::ProgramOutcome outcome =
        Run({"--species", "He", "--temperature", "100", "--box", "40", "--configurations", "20000",
             "--trace", "1", "--trace-file", trace});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.err.find("tamrix-gas: --trace: writing \"" + trace +
                               "\" failed: No space left on device"),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(old.Changed(), std::set<std::string>{});
}

// Killed at a random moment of a long traced sweep, again and again: the old
// files stay byte for byte, and no temporary file is left beside them.
TEST_F(RunnerOutputs, AKillAtAnyMomentLeavesTheOldFiles) {
    OldFiles old(folder_);
    const std::string trace = old.Add("trace.csv").string();
    const std::string csv = old.Add("runs.csv").string();
    // 200 short runs of 20,000 trace rows each, written while later runs go
    // on: the kill lands among the writes, long before the end.
    const std::vector<std::string> arguments = {
        "--species", "He", "--temperature", "100", "--box", "40", "--configurations", "20000",
        "--trace",   "1",  "--trace-file",  trace, "--csv", csv,  "--repeat",         "200",
        "--threads", "2"};
    std::mt19937 random(::testing::UnitTest::GetInstance()->random_seed());
    std::uniform_int_distribution<int> milliseconds(20, 1500);
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int delay = milliseconds(random);
        EXPECT_TRUE(testing_support::RunAndKill(TAMRIX_GAS_RUNNER, arguments,
                                                std::chrono::milliseconds(delay)))
            << "the command ended by itself before " << delay << " ms";
        EXPECT_EQ(old.Changed(), std::set<std::string>{}) << "killed after " << delay << " ms";
    }
}

}  // namespace
