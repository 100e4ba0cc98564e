// tamrix-gas's files never lose what they held: a refused, failed or killed
// command leaves every earlier output byte for byte, with the right exit code
// and message; only a command that finished replaces them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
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
        {"no memory at all", With(kRun, all), "TAMRIX_AVAILABLE_MEMORY=0 ", 2,
         " megabytes of memory (lookup tables, particles and observables), more than the 0 "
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

// The runner started in the background, standard output thrown away and
// standard error kept in a file, for the tests that act while it runs.
class Background {
  public:
    Background(const std::vector<std::string>& arguments, const fs::path& errFile) {
        std::vector<std::string> all = {TAMRIX_GAS_RUNNER};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : all) argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(null, 1);
            ::dup2(err, 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~Background() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
    }
    pid_t Pid() const { return pid_; }
    // Waits at most 60 s for `ready` while the program runs; false when it did not come.
    bool WaitUntil(const std::function<bool()>& ready) const {
        for (int i = 0; i < 6000; ++i) {
            if (ready()) return true;
            siginfo_t ended{};
            if (::waitid(P_PID, static_cast<id_t>(pid_), &ended, WEXITED | WNOHANG | WNOWAIT) !=
                    0 ||
                ended.si_pid != 0)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    int Wait() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        ended_ = true;
        return status;
    }

  private:
    pid_t pid_ = -1;
    bool ended_ = false;
};

// The files the process has open in the folder (unnamed ones included).
int OpenFilesIn(pid_t pid, const fs::path& folder) {
    int count = 0;
    std::error_code error;
    for (const fs::directory_entry& entry :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code unreadable;
        const std::string target = fs::read_symlink(entry.path(), unreadable).string();
        if (!unreadable && target.rfind(folder.string() + "/", 0) == 0) ++count;
    }
    return count;
}

int HiddenNamesIn(const fs::path& folder) {
    int count = 0;
    for (const std::string& name : testing_support::FolderNames(folder))
        count += name.rfind(".tamrix-", 0) == 0 ? 1 : 0;
    return count;
}

// Each edge of "whole or not at all" that once failed, on the real program:
// names up to the folder's limit write; a longer one is refused before the run.
TEST_F(RunnerOutputs, EveryLegalNameWritesAndALongerOneIsRefusedFirst) {
    struct Case {
        std::size_t length;  // of the file's name, ".csv" included
        int exitCode;
        std::string message;
    };
    const Case cases[] = {{242, 0, ""}, {250, 0, ""}, {255, 0, ""}, {256, 2, "File name too long"}};
    for (const Case& c : cases) {
        const fs::path csv = folder_ / (std::string(c.length - 4, 'x') + ".csv");
        const testing_support::ProgramOutcome outcome = Run(With(kRun, {"--csv", csv.string()}));
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.length << "\n" << outcome.err;
        if (c.exitCode == 0) {
            EXPECT_EQ(testing_support::FileBytes(csv).rfind("species,temperature_K,", 0), 0u)
                << c.length;
            EXPECT_EQ(testing_support::FolderNames(folder_),
                      std::set<std::string>{csv.filename().string()})
                << c.length;
            fs::remove(csv);
        } else {
            EXPECT_EQ(outcome.err, "tamrix-gas: --csv: cannot write \"" + csv.string() +
                                       "\": " + c.message + "\n");
            EXPECT_EQ(outcome.out, "");
            EXPECT_EQ(testing_support::FolderNames(folder_), std::set<std::string>{});
        }
    }
}

// The CSV on standard output beside the trace: one writer at a time, in the
// stated order (the result lines, the trace after a blank line, then the
// CSV), byte for byte what the same command writes to files.
TEST_F(RunnerOutputs, TheCsvOnStandardOutputFollowsTheTraceWhole) {
    const std::vector<std::string> command = {
        "--species",        "He",    "--temperature", "100",         "--box",   "20",
        "--configurations", "20000", "--generator",   "independent", "--trace", "10",
        "--repeat",         "3"};
    const testing_support::ProgramOutcome mixed = Run(With(command, {"--csv", "/dev/stdout"}));
    const std::string csv = (folder_ / "runs.csv").string();
    const testing_support::ProgramOutcome apart = Run(With(command, {"--csv", csv}));
    ASSERT_EQ(mixed.exitCode, 0) << mixed.err;
    ASSERT_EQ(apart.exitCode, 0) << apart.err;
    EXPECT_GT(apart.out.size(), 64u * 1024);  // more than one buffer of trace
    EXPECT_TRUE(mixed.out == apart.out + testing_support::FileBytes(csv));
    EXPECT_EQ(mixed.out.size(), apart.out.size() + testing_support::FileBytes(csv).size());
}

// When the last file cannot take its place (its destination became a folder
// during the run), the first gets its old file back: exit 1 means every old
// file as it was.
TEST_F(RunnerOutputs, AFailureAtTheSecondFilePutsTheFirstBack) {
    const fs::path csv = folder_ / "runs.csv";
    testing_support::WriteBytes(csv, "old runs\n");
    OldFiles old(folder_);
    const std::string trace = old.Add("trace.csv").string();
    const fs::path err = folder_.string() + ".err";
    Background run(With(kRun, {"--trace", "10", "--trace-file", trace, "--csv", csv.string(),
                               "--repeat", "60", "--threads", "1"}),
                   err);
    ASSERT_TRUE(run.WaitUntil([&] { return OpenFilesIn(run.Pid(), folder_) >= 2; }));
    fs::remove(csv);
    fs::create_directory(csv);
    const int status = run.Wait();
    const std::string message = testing_support::FileBytes(err);
    fs::remove(err);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << message;
    EXPECT_EQ(message, "tamrix-gas: --csv: putting the new file in the place of \"" + csv.string() +
                           "\" failed: Is a directory\n");
    EXPECT_EQ(old.Changed(), std::set<std::string>{});
    EXPECT_TRUE(fs::is_directory(csv));  // the folder put there, untouched
    EXPECT_EQ(testing_support::FolderNames(folder_),
              (std::set<std::string>{"trace.csv", "runs.csv"}));
}

// Where the file system has no unnamed files, SIGINT, SIGTERM and SIGHUP
// still leave only the old files: the named temporary files go with the program.
TEST_F(RunnerOutputs, ASignalLeavesNoTemporaryFileWithoutUnnamedFiles) {
    testing_support::FuseFileSystem fuse(folder_ / "fuse");
    if (!fuse.Mounted()) GTEST_SKIP() << fuse.Why();
    OldFiles old(fuse.Folder());
    const std::string trace = old.Add("trace.csv").string();
    const std::string csv = old.Add("runs.csv").string();
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        Background run(With(kRun, {"--trace", "1", "--trace-file", trace, "--csv", csv, "--repeat",
                                   "200", "--threads", "2"}),
                       "/dev/null");
        ASSERT_TRUE(run.WaitUntil([&] { return HiddenNamesIn(fuse.Folder()) == 2; })) << signal;
        ::kill(run.Pid(), signal);
        const int status = run.Wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal;
        EXPECT_EQ(old.Changed(), std::set<std::string>{}) << signal;
    }
}

}  // namespace
