// The program launcher: Windows command-line splitting, Z:\ programs, and
// failures reported instead of raised.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/launcher/Launcher.h"
#include "platform/paths/Paths.h"
#include "tests/support/TestEnvironment.h"

namespace {

TEST(CommandLineSplitting, FollowsWindowsRules) {
    struct Case {
        const char* command;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"prog", {"prog"}},
        {"  prog  a   b ", {"prog", "a", "b"}},
        {"prog\ta\tb", {"prog", "a", "b"}},
        {R"("Z:\Program Files\tool" /x)", {R"(Z:\Program Files\tool)", "/x"}},
        // Backslashes in the program word are plain, even before its quote.
        {R"("Z:\dir\\" arg)", {R"(Z:\dir\\)", "arg"}},
        {R"(Z:\a\b.exe c:\x\y)", {R"(Z:\a\b.exe)", R"(c:\x\y)"}},
        {R"(p "a b" c)", {"p", "a b", "c"}},
        {R"(p a"b c"d)", {"p", "ab cd"}},
        {R"(p \"a)", {"p", "\"a"}},
        {R"(p \\"a b")", {"p", "\\a b"}},
        {R"(p \\\"a)", {"p", "\\\"a"}},
        {R"(p a\\b)", {"p", "a\\\\b"}},
        {R"(p a\\\\"b c")", {"p", "a\\\\b c"}},
        {R"(p "")", {"p", ""}},
        {R"(p "a""b")", {"p", "a\"b"}},
        {R"(p "unclosed quote)", {"p", "unclosed quote"}},
        {R"("unclosed program)", {"unclosed program"}},
        {R"(p a\)", {"p", "a\\"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::SplitCommandLine(c.command), c.words) << c.command;
    }
}

// A script that records its arguments, one a line, in a file beside it. The
// file is renamed into place whole, so that a reader never sees it half written.
std::filesystem::path RecordingScript(testing_support::TempFolder& folder,
                                      const std::string& relative) {
    const auto script = folder.write(relative,
                                     "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > "
                                     "\"$0.part\" && mv \"$0.part\" \"$0.out\"\n");
    chmod(script.c_str(), 0755);
    return script;
}

// The started program runs on its own; wait (a minute at most, for a busy
// machine) for it to leave its trace.
std::string WaitForFile(const std::filesystem::path& path) {
    for (int i = 0; i < 6000 && !std::filesystem::exists(path); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Launcher, StartsAZProgramWithItsArguments) {
    testing_support::TempFolder folder;
    const auto script = RecordingScript(folder, "tool");
    const auto result = platform::LaunchProgram(platform::ToProgramPath(script) +
                                                R"( one "two words" three\"quote)");
    ASSERT_TRUE(result.started) << result.error;
    EXPECT_EQ(WaitForFile(script.string() + ".out"), "one\ntwo words\nthree\"quote\n");
}

TEST(Launcher, UnquotedProgramPathWithBlanksIsResolvedAsWindowsDoes) {
    testing_support::TempFolder folder;
    const auto script = RecordingScript(folder, "My Tools/sys info");
    const auto result = platform::LaunchProgram(platform::ToProgramPath(script) + " /report");
    ASSERT_TRUE(result.started) << result.error;
    EXPECT_EQ(WaitForFile(script.string() + ".out"), "/report\n");
}

TEST(Launcher, FailuresToStartAreReported) {
    testing_support::TempFolder folder;
    const auto plain = folder.write("notes.txt", "not a program");
    const auto directory = folder.host() / "folder";
    std::filesystem::create_directories(directory);
    const auto noInterpreter = folder.write("broken", "");
    chmod(noInterpreter.c_str(), 0755);
    const std::string commands[] = {
        "",
        "   ",
        platform::ToProgramPath(folder.host() / "missing"),
        platform::ToProgramPath(plain),
        platform::ToProgramPath(directory),
        "/usr/bin/env",  // a host path is not a path of this program
        "tamrix-sysinfo",
        std::string("Z:\\usr\\bin\\env") + '\0' + "x",
    };
    for (const std::string& command : commands) {
        const auto result = platform::LaunchProgram(command);
        EXPECT_FALSE(result.started) << command;
        EXPECT_FALSE(result.error.empty()) << command;
    }
}

}  // namespace
