// Output files on real files: the old file stays byte for byte until a commit,
// and through every failure (abandon, full disk, a device that refuses, a
// killed writer); links, devices and shared destinations are recognised.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/outputfile/OutputFile.h"
#include "tests/support/FileSystems.h"

namespace {

namespace fs = std::filesystem;
using platform::OutputFile;
using testing_support::FileBytes;
using testing_support::FolderNames;
using testing_support::WriteBytes;

// Rows like a runner's, long enough to pass through the buffer many times.
std::string Rows(int count) {
    std::string rows;
    for (int i = 0; i < count; ++i) rows += std::to_string(i) + ",0.123456,-42.5,0.25\n";
    return rows;
}

class OutputFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("tamrix-outputfile-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

OutputFile Opened(const std::string& path) {
    platform::OutputFileOpening opening = OutputFile::Open(path);
    EXPECT_TRUE(opening.File) << opening.Error;
    return std::move(*opening.File);
}

TEST_F(OutputFiles, TheOldFileStaysUntilCommitThenTheNewOneTakesItsPlaceAndMode) {
    const fs::path path = folder_ / "runs.csv";
    WriteBytes(path, "the old file\n");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const std::string rows = Rows(20000);  // about 500 kB: many buffers
    OutputFile file = Opened(path.string());
    for (std::size_t at = 0; at < rows.size(); at += 1000)
        ASSERT_TRUE(file.Write(std::string_view(rows).substr(at, 1000))) << file.Error();
    ASSERT_TRUE(file.Write(std::string(200000, 'x')));  // one piece larger than the buffer
    EXPECT_EQ(FileBytes(path), "the old file\n");
    EXPECT_EQ(FolderNames(folder_), std::set<std::string>{"runs.csv"});
    ASSERT_TRUE(file.Commit()) << file.Error();
    EXPECT_EQ(FileBytes(path), rows + std::string(200000, 'x'));
    EXPECT_EQ(fs::status(path).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(FolderNames(folder_), std::set<std::string>{"runs.csv"});
}

TEST_F(OutputFiles, WhatIsNotCommittedLeavesNoTrace) {
    struct Case {
        const char* name;
        bool oldFile;
        bool abandon;  // explicitly; otherwise the object is destroyed uncommitted
    };
    const Case cases[] = {
        {"abandoned", true, true},
        {"destroyed", true, false},
        {"new file abandoned", false, true},
        {"new file destroyed", false, false},
    };
    for (const Case& c : cases) {
        const fs::path path = folder_ / "out.csv";
        fs::remove(path);
        if (c.oldFile) WriteBytes(path, "old\n");
        {
            OutputFile file = Opened(path.string());
            ASSERT_TRUE(file.Write(Rows(5000)));
            if (c.abandon) {
                file.Abandon();
                EXPECT_FALSE(file.Write("more"));
                EXPECT_FALSE(file.Commit()) << c.name;
            }
        }
        EXPECT_EQ(fs::exists(path), c.oldFile) << c.name;
        if (c.oldFile) {
            EXPECT_EQ(FileBytes(path), "old\n") << c.name;
        }
        EXPECT_EQ(FolderNames(folder_).size(), c.oldFile ? 1u : 0u) << c.name;
    }
}

// A full disk: the write or the commit fails with the system's reason, and
// the old file is whole. A mounted 64 kB tmpfs where the test may mount one,
// and a file-size limit in every case.
TEST_F(OutputFiles, AFullDiskLeavesTheOldFileWhole) {
    const std::string old = Rows(1600);  // about 39 kB, as in the report
    auto writeTooMuch = [&](const fs::path& path) {
        WriteBytes(path, old);
        OutputFile file = Opened(path.string());
        bool written = true;
        for (int i = 0; i < 10 && written; ++i) written = file.Write(old);
        const bool committed = written && file.Commit();
        EXPECT_FALSE(committed);
        EXPECT_TRUE(file.Failed());
        EXPECT_NE(file.Error().find(path.string()), std::string::npos) << file.Error();
        EXPECT_EQ(FileBytes(path), old);
        return file.Error();
    };

    testing_support::SmallFileSystem small(folder_ / "small", 64 * 1024);
    if (small.Mounted()) {
        const std::string error = writeTooMuch(small.Folder() / "old.csv");
        EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
        EXPECT_EQ(FolderNames(small.Folder()), std::set<std::string>{"old.csv"});
    }

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    rlimit small64k = saved;
    small64k.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small64k), 0);
    const std::string error = writeTooMuch(folder_ / "old.csv");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_NE(error.find("File too large"), std::string::npos) << error;
}

// Several files: every one synced before any is committed, so that a full
// disk for one of them leaves all the old files.
TEST_F(OutputFiles, SyncingEveryFileFirstLeavesEveryOldFileWhenOneFails) {
    const fs::path first = folder_ / "trace.csv";
    WriteBytes(first, "old trace\n");
    OutputFile trace = Opened(first.string());
    OutputFile full = Opened("/dev/full");
    ASSERT_TRUE(trace.Write(Rows(100)) && full.Write(Rows(100)));
    EXPECT_TRUE(trace.Sync()) << trace.Error();
    EXPECT_FALSE(full.Sync());
    EXPECT_NE(full.Error().find("No space left on device"), std::string::npos) << full.Error();
    trace.Abandon();
    EXPECT_EQ(FileBytes(first), "old trace\n");
    // Synced, then more written: Commit syncs again and puts all of it in place.
    OutputFile again = Opened(first.string());
    ASSERT_TRUE(again.Write("a\n") && again.Sync() && again.Write("b\n") && again.Commit());
    EXPECT_EQ(FileBytes(first), "a\nb\n");
}

// A device cannot be replaced: it is written in place, and its refusal is an error.
TEST_F(OutputFiles, DevicesAreWrittenInPlaceAndTheirFailuresReported) {
    {
        OutputFile full = Opened("/dev/full");
        const bool ok = full.Write(Rows(10000)) && full.Commit();
        EXPECT_FALSE(ok);
        EXPECT_NE(full.Error().find("\"/dev/full\""), std::string::npos) << full.Error();
        EXPECT_NE(full.Error().find("No space left on device"), std::string::npos) << full.Error();
    }
    {
        OutputFile null = Opened("/dev/null");
        EXPECT_TRUE(null.Write(Rows(100)) && null.Commit()) << null.Error();
    }
    for (const char* device : {"/dev/full", "/dev/null"})
        EXPECT_TRUE(fs::is_character_file(device)) << device;
}

// /dev/stdout is the program's own output, a pipe or a file: written in place
// among the program's other lines, never replaced under it.
TEST_F(OutputFiles, StandardOutputIsWrittenInPlace) {
    const fs::path out = folder_ / "out.txt";
    for (bool toFile : {true, false}) {
        int pipeEnds[2] = {-1, -1};
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int target =
                toFile ? ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) : pipeEnds[1];
            ::dup2(target, STDOUT_FILENO);
            ::close(pipeEnds[0]);
            if (::write(STDOUT_FILENO, "line 1\n", 7) != 7) ::_exit(2);
            platform::OutputFileOpening opening = OutputFile::Open("/dev/stdout");
            if (!opening.File || !opening.File->Write("a,b\n") || !opening.File->Commit())
                ::_exit(3);
            if (::write(STDOUT_FILENO, "line 2\n", 7) != 7) ::_exit(2);
            ::_exit(0);
        }
        ::close(pipeEnds[1]);
        std::string piped;
        char buffer[256];
        for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            piped.append(buffer, static_cast<std::size_t>(got));
        ::close(pipeEnds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << toFile;
        EXPECT_EQ(toFile ? FileBytes(out) : piped, "line 1\na,b\nline 2\n") << toFile;
    }
}

TEST_F(OutputFiles, WhatCannotBeWrittenIsRefusedBeforeAnythingChanges) {
    fs::create_directories(folder_ / "folder");
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {(folder_ / "folder").string(), "it names a folder"},
        {(folder_ / "folder").string() + "/", "it names a folder"},
        {(folder_ / "missing" / "x.csv").string(), "its folder does not exist"},
        {"", "no file name was given"},
    };
    for (const Case& c : cases) {
        const platform::OutputFileOpening opening = OutputFile::Open(c.path);
        EXPECT_FALSE(opening.File) << c.path;
        EXPECT_EQ(opening.Error, "cannot write \"" + c.path + "\": " + c.reason);
    }
    EXPECT_EQ(FolderNames(folder_), std::set<std::string>{"folder"});
}

// A link stays a link: the file it names is replaced, or made when missing.
TEST_F(OutputFiles, LinksAreFollowedToTheFileTheyName) {
    fs::create_directories(folder_ / "data");
    WriteBytes(folder_ / "data" / "real.csv", "old\n");
    fs::create_symlink("data/real.csv", folder_ / "link.csv");
    fs::create_symlink("data/new.csv", folder_ / "dangling.csv");
    for (const char* name : {"link.csv", "dangling.csv"}) {
        OutputFile file = Opened((folder_ / name).string());
        ASSERT_TRUE(file.Write("new\n") && file.Commit()) << file.Error();
        EXPECT_TRUE(fs::is_symlink(folder_ / name)) << name;
        EXPECT_EQ(FileBytes(folder_ / name), "new\n") << name;
    }
    EXPECT_EQ(FolderNames(folder_ / "data"), (std::set<std::string>{"new.csv", "real.csv"}));
}

TEST_F(OutputFiles, SameFileSeesThroughDotsLinksAndHardLinks) {
    fs::create_directories(folder_ / "sub");
    WriteBytes(folder_ / "a.csv", "a");
    WriteBytes(folder_ / "b.csv", "b");
    fs::create_symlink("a.csv", folder_ / "link.csv");
    fs::create_hard_link(folder_ / "a.csv", folder_ / "hard.csv");
    fs::create_symlink(folder_ / "sub", folder_ / "sublink");
    const std::string f = folder_.string() + "/";
    struct Case {
        std::string first, second;
        bool same;
    };
    const Case cases[] = {
        {f + "a.csv", f + "a.csv", true},
        {f + "a.csv", f + "./sub/../a.csv", true},
        {f + "a.csv", f + "link.csv", true},
        {f + "a.csv", f + "hard.csv", true},
        {f + "a.csv", f + "b.csv", false},
        {f + "new.csv", f + "sub/../new.csv", true},  // neither exists yet
        {f + "sub/new.csv", f + "sublink/new.csv", true},
        {f + "new.csv", f + "other.csv", false},
        {f + "a.csv", f + "sub/a.csv", false},
        {"/dev/null", "/dev/./null", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::SameFile(c.first, c.second), c.same) << c.first << " " << c.second;
    // Relative to the working folder as the programs see their arguments.
    const fs::path here = fs::current_path();
    fs::current_path(folder_);
    EXPECT_TRUE(platform::SameFile("a.csv", f + "a.csv"));
    EXPECT_TRUE(platform::SameFile("new.csv", "./new.csv"));
    fs::current_path(here);
}

// A writer killed at any moment leaves the old file as it was and no temporary file.
TEST_F(OutputFiles, AKilledWriterLeavesTheOldFileAndNothingElse) {
    const fs::path path = folder_ / "runs.csv";
    WriteBytes(path, "the old file\n");
    for (int when : {0, 1, 2}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            platform::OutputFileOpening opening = OutputFile::Open(path.string());
            if (!opening.File) ::_exit(3);
            if (when >= 1) opening.File->Write(Rows(50000));
            if (when >= 2) opening.File->Write(Rows(50000));
            ::raise(SIGKILL);
            ::_exit(4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << when;
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        EXPECT_EQ(FileBytes(path), "the old file\n") << when;
        EXPECT_EQ(FolderNames(folder_), std::set<std::string>{"runs.csv"}) << when;
    }
}

}  // namespace

namespace {

// Every legal name writes, up to the folder's limit of 255 bytes: the
// temporary file's name does not grow with the destination's. On a file
// system without unnamed files too, where the temporary file has a name from
// the start.
TEST_F(OutputFiles, NamesUpToTheFoldersLimitWriteAndLongerOnesAreRefusedFirst) {
    testing_support::FuseFileSystem fuse(folder_ / "fuse");
    std::vector<fs::path> folders = {folder_ / "plain"};
    fs::create_directories(folders.front());
    if (fuse.Mounted()) folders.push_back(fuse.Folder());
    for (const fs::path& folder : folders) {
        for (std::size_t length : {1, 200, 241, 242, 250, 255}) {
            for (bool old : {false, true}) {
                const fs::path path = folder / std::string(length, 'x');
                fs::remove(path);
                if (old) WriteBytes(path, "old\n");
                OutputFile file = Opened(path.string());
                ASSERT_TRUE(file.Write(Rows(100)) && file.Commit())
                    << folder << " " << length << ": " << file.Error();
                EXPECT_EQ(FileBytes(path), Rows(100)) << folder << " " << length;
                EXPECT_EQ(FolderNames(folder), std::set<std::string>{path.filename().string()})
                    << folder << " " << length;
                fs::remove(path);
            }
        }
        const std::string tooLong = (folder / std::string(256, 'x')).string();
        const platform::OutputFileOpening opening = OutputFile::Open(tooLong);
        EXPECT_FALSE(opening.File);
        EXPECT_EQ(opening.Error, "cannot write \"" + tooLong + "\": File name too long");
        EXPECT_EQ(FolderNames(folder), std::set<std::string>{}) << folder;
    }
    if (!fuse.Mounted()) std::cout << "[ SKIPPED  ] the FUSE folder: " << fuse.Why() << "\n";
}

// Several files committed as one: when a later file cannot take its place,
// the earlier ones get their old files back (or go again where there was
// none), and nothing is left beside them.
TEST_F(OutputFiles, AFailedCommitOfSeveralFilesPutsEveryOldFileBack) {
    testing_support::FuseFileSystem fuse(folder_ / "fuse");
    std::vector<fs::path> folders = {folder_ / "plain"};
    fs::create_directories(folders.front());
    if (fuse.Mounted()) folders.push_back(fuse.Folder());
    struct Case {
        const char* name;
        int failing;  // the file whose destination becomes a folder; -1 for none
    };
    const Case cases[] = {{"the last fails", 2},
                          {"the second fails", 1},
                          {"the first fails", 0},
                          {"all succeed", -1}};
    for (const fs::path& folder : folders) {
        for (const Case& c : cases) {
            const fs::path paths[] = {folder / "trace.csv", folder / "new.csv",
                                      folder / "runs.csv"};
            for (const fs::path& path : paths) fs::remove_all(path);
            WriteBytes(paths[0], "old trace\n");
            WriteBytes(paths[2], "old runs\n");
            std::vector<OutputFile> files;
            for (const fs::path& path : paths) files.push_back(Opened(path.string()));
            for (OutputFile& file : files) ASSERT_TRUE(file.Write(Rows(1000)));
            if (c.failing >= 0) {
                fs::remove(paths[c.failing]);
                fs::create_directory(paths[c.failing]);
            }
            const std::string problem = platform::CommitTogether(
                {{"--trace", &files[0]}, {"--new", &files[1]}, {"--csv", &files[2]}});
            const std::string where = folder.string() + ", " + c.name;
            if (c.failing < 0) {
                EXPECT_EQ(problem, "") << where;
                for (const fs::path& path : paths) EXPECT_EQ(FileBytes(path), Rows(1000)) << where;
                EXPECT_EQ(FolderNames(folder),
                          (std::set<std::string>{"trace.csv", "new.csv", "runs.csv"}))
                    << where;
                continue;
            }
            const char* labels[] = {"--trace", "--new", "--csv"};
            EXPECT_EQ(problem, std::string(labels[c.failing]) +
                                   ": putting the new file in the place of \"" +
                                   paths[c.failing].string() + "\" failed: Is a directory")
                << where;
            EXPECT_EQ(c.failing == 0 || FileBytes(paths[0]) == "old trace\n", true) << where;
            EXPECT_EQ(c.failing == 2 || FileBytes(paths[2]) == "old runs\n", true) << where;
            EXPECT_EQ(c.failing == 1 || !fs::exists(paths[1]), true) << where;
            std::set<std::string> expected = {"trace.csv", "runs.csv"};
            if (c.failing == 1) expected.insert("new.csv");  // the folder made in its place
            EXPECT_EQ(FolderNames(folder), expected) << where;
            for (const OutputFile& file : files) EXPECT_TRUE(file.Failed()) << where;
        }
    }
    if (!fuse.Mounted()) std::cout << "[ SKIPPED  ] the FUSE folder: " << fuse.Why() << "\n";
}

// A file that is the program's own standard output is fed by one writer at a
// time: what the program's stream holds first, then the file's bytes whole,
// however large, never cut into a row.
TEST_F(OutputFiles, StandardOutputGetsTheFileWholeAfterTheProgramsLines) {
    const fs::path out = folder_ / "out.txt";
    const std::string rows = Rows(20000);  // many buffers' worth
    std::fflush(stdout);                   // nothing of this process's for the child to pass on
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int target = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(target, STDOUT_FILENO);
        std::cout << "line 1\n";
        platform::OutputFileOpening opening = OutputFile::Open("/dev/stdout");
        if (!opening.File) ::_exit(3);
        // The program's lines between the file's writes, and the file
        // written past its buffer: neither may reach the descriptor first.
        opening.File->Write(std::string_view(rows).substr(0, 700));
        std::cout << "line 2\n";
        opening.File->Write(std::string_view(rows).substr(700));
        std::cout << "line 3\n";
        if (!platform::CommitTogether({{"--csv", &*opening.File}}).empty()) ::_exit(4);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(FileBytes(out), "line 1\nline 2\nline 3\n" + rows);
}

// Where the file system has no unnamed files, a signal that ends the program
// takes its named temporary files with it; the old file stays.
TEST_F(OutputFiles, ASignalRemovesTheNamedTemporaryFiles) {
    testing_support::FuseFileSystem fuse(folder_ / "fuse");
    if (!fuse.Mounted()) GTEST_SKIP() << fuse.Why();
    const fs::path path = fuse.Folder() / "runs.csv";
    WriteBytes(path, "the old file\n");
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            platform::OutputFileOpening first = OutputFile::Open(path.string());
            platform::OutputFileOpening second =
                OutputFile::Open((fuse.Folder() / "new.csv").string());
            if (!first.File || !second.File) ::_exit(3);
            first.File->Write(Rows(50000));
            second.File->Write(Rows(50000));
            // Both temporary files are there, by name, until the signal.
            if (FolderNames(fuse.Folder()).size() != 3) ::_exit(5);
            ::raise(signal);
            ::_exit(4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << signal << " exit " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(FileBytes(path), "the old file\n") << signal;
        EXPECT_EQ(FolderNames(fuse.Folder()), std::set<std::string>{"runs.csv"}) << signal;
    }
}

// A file this user may write, in a folder where this user may not make a
// file: writing it whole needs a new file beside it, and the refusal names the
// folder and says why, before anything changes.
TEST_F(OutputFiles, AFolderThatRefusesANewFileIsNamedWithTheReason) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root, to be another user in a child";
    const fs::path folder = folder_ / "shared";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    const fs::path path = folder / "runs.csv";
    WriteBytes(path, "old\n");
    fs::permissions(path, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec |
                                             fs::perms::others_exec));
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeEnds[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const platform::OutputFileOpening opening = OutputFile::Open(path.string());
        const std::string answer = opening.File ? std::string("opened") : opening.Error;
        if (::write(pipeEnds[1], answer.data(), answer.size()) < 0) ::_exit(4);
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string answer;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
    EXPECT_EQ(answer, "cannot write \"" + path.string() + "\": its folder \"" + folder.string() +
                          "\" does not let this user make a file in it (Permission denied); the "
                          "new contents are written to a new file beside the old one, which then "
                          "takes its place, so that the file is never half written");
    EXPECT_EQ(FileBytes(path), "old\n");
    EXPECT_EQ(FolderNames(folder), std::set<std::string>{"runs.csv"});
}

}  // namespace
