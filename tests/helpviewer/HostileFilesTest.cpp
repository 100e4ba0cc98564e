// Damaged, hostile and enormous help files: every command on them ends with a
// window or 0, never with a crash or a hang.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/helpviewer/HelpViewer.h"
#include "platform/paths/Paths.h"
#include "platform/ui/UserInterface.h"
#include "tests/support/TestEnvironment.h"

using namespace platform;

namespace {

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Fixture() {
    return ReadAll(std::filesystem::path(HELPVIEWER_FIXTURES) / "basic.chm");
}

// Runs every command of the viewer on the file; each must answer with 0 or a
// live window. Returns how many opened a window.
int ExerciseEveryCommand(const std::filesystem::path& host) {
    std::string file = ToProgramPath(host);
    std::string popupFile = file + "::/popups.txt";
    std::string typed = file + ">main";
    const char* topic = "second.htm";
    HH_FTS_QUERY query{32, 0, "energy", 0, 0, 0, 1, ""};
    HH_AKLINK keyword{32, 0, "temperature;energy", "third.htm", nullptr, nullptr, nullptr, 0};
    HH_AKLINK link{32, 0, "Shared", nullptr, nullptr, nullptr, "wide", 1};
    HH_POPUP popup{
        52, nullptr, 1, nullptr, {5, 5}, 0, 0xFFFFFF, {-1, -1, -1, -1}, "Arial, 10, ascii, "};
    struct Call {
        const char* file;
        unsigned command;
        std::uintptr_t data;
    };
    const Call calls[] = {
        {file.c_str(), HH_DISPLAY_TOC, 0},
        {typed.c_str(), HH_DISPLAY_INDEX, 0},
        {file.c_str(), HH_DISPLAY_TOPIC, 0},
        {file.c_str(), HH_DISPLAY_TOPIC, reinterpret_cast<std::uintptr_t>(topic)},
        {file.c_str(), HH_DISPLAY_SEARCH, reinterpret_cast<std::uintptr_t>(&query)},
        {file.c_str(), HH_HELP_CONTEXT, 1001},
        {file.c_str(), HH_KEYWORD_LOOKUP, reinterpret_cast<std::uintptr_t>(&keyword)},
        {file.c_str(), HH_ALINK_LOOKUP, reinterpret_cast<std::uintptr_t>(&link)},
        {popupFile.c_str(), HH_DISPLAY_TEXT_POPUP, reinterpret_cast<std::uintptr_t>(&popup)},
    };
    int opened = 0;
    for (auto& call : calls) {
        HWND handle = HtmlHelp(0, call.file, call.command, call.data);
        if (handle) {
            ++opened;
            EXPECT_NE(WindowFromHandle(handle), nullptr) << host << " command " << call.command;
        }
    }
    HtmlHelp(0, "", HH_CLOSE_ALL, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return opened;
}

class HostileFiles : public ::testing::Test {
  protected:
    std::filesystem::path Write(const std::string& bytes) {
        auto path = folder_.host() / ("damaged" + std::to_string(count_++) + ".chm");
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    testing_support::TempFolder folder_;
    int count_ = 0;
};

TEST_F(HostileFiles, TheUndamagedFixtureAnswersEveryCommand) {
    testing_support::TempFolder folder;
    auto path = folder.host() / "whole.chm";
    std::ofstream(path, std::ios::binary) << Fixture();
    EXPECT_EQ(ExerciseEveryCommand(path), 9);
}

TEST_F(HostileFiles, TruncatedAnywhere) {
    auto whole = Fixture();
    ASSERT_GT(whole.size(), 0x2000u);
    for (std::size_t length :
         {std::size_t(0), std::size_t(3), std::size_t(0x57), std::size_t(0x60), std::size_t(0x78),
          std::size_t(0xCC), std::size_t(0x10CC), whole.size() / 2, whole.size() - 1}) {
        int opened = ExerciseEveryCommand(Write(whole.substr(0, length)));
        if (length < 0x10CC) {
            EXPECT_EQ(opened, 0) << "cut at " << length << ": no directory, no window";
        }
    }
}

TEST_F(HostileFiles, CorruptedBytes) {
    auto whole = Fixture();
    // Every region of the file once: header, directory, section data, compressed content.
    for (std::size_t at = 0; at < whole.size(); at += 89) {
        auto damaged = whole;
        damaged[at] = static_cast<char>(damaged[at] ^ 0xA5);
        ExerciseEveryCommand(Write(damaged));
    }
    // A run of 0xFF across lengths, offsets and counts.
    for (std::size_t at : {std::size_t(0x38), std::size_t(0x48), std::size_t(0x78 + 0x10),
                           std::size_t(0x78 + 0x2C), std::size_t(0xCC), std::size_t(0xE0)}) {
        auto damaged = whole;
        for (std::size_t i = at; i < at + 8 && i < damaged.size(); ++i) damaged[i] = '\xFF';
        ExerciseEveryCommand(Write(damaged));
    }
}

TEST_F(HostileFiles, IndexChunkThatPointsAtItselfIsRefused) {
    // The reading library follows index chunks without a bound; one that names
    // itself as its child would hold it forever. The file must be refused first.
    auto damaged = Fixture();
    const std::size_t itsp = 0x78, chunk = itsp + 0x54;
    damaged[itsp + 28] = 0;  // index root: chunk 0
    std::string index = "PMGI";
    std::uint32_t freeSpace = 0x1000 - 8 - 3;
    for (int i = 0; i < 4; ++i) index += static_cast<char>((freeSpace >> (8 * i)) & 0xFF);
    index += std::string("\x01/\x00", 3);  // name "/", child chunk 0
    damaged.replace(chunk, index.size(), index);
    EXPECT_EQ(ExerciseEveryCommand(Write(damaged)), 0);
}

TEST_F(HostileFiles, EnormousFiles) {
    auto whole = Fixture();
    // A real file followed by a 6 GB hole reads as the file it starts with.
    auto sparse = Write(whole);
    std::filesystem::resize_file(sparse, 6ull << 30);
    EXPECT_EQ(ExerciseEveryCommand(sparse), 9);
    std::filesystem::remove(sparse);

    // A directory claimed larger than the file, and one larger than any real file's.
    for (std::uint64_t length : {std::uint64_t(whole.size()) * 2, std::uint64_t(1) << 40}) {
        auto damaged = whole;
        for (int i = 0; i < 8; ++i)
            damaged[0x50 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
        EXPECT_EQ(ExerciseEveryCommand(Write(damaged)), 0);
    }
}

TEST_F(HostileFiles, ResetTableThatWouldOverflowTheReadersBufferIsRefused) {
    // Found by fuzz_help_file: one absurd block start in the compression reset
    // table made chmlib copy a block of ~100 KB into its 38,912-byte buffer on
    // the first search. The file must be refused before chmlib reads it.
    auto kept = std::filesystem::path(HELPVIEWER_HOSTILE) / "reset-table-overflow";
    auto copy = folder_.host() / "overflow.chm";
    std::filesystem::copy_file(kept, copy);
    EXPECT_EQ(ExerciseEveryCommand(copy), 0);

    // The same fault made from the undamaged fixture, whose table has two
    // starts, the second equal to the compressed length: moved to 60,000 with
    // that many bytes in the file behind it, chmlib would copy a 60,000-byte
    // first block into its buffer; an absurd start is refused as well.
    auto whole = Fixture();
    const std::string header("\x02\0\0\0\x02\0\0\0\x08\0\0\0\x28\0\0\0", 16);
    auto table = whole.find(header);
    ASSERT_NE(table, std::string::npos);
    const std::size_t second = table + 0x28 + 8;
    auto damaged = whole + std::string(65536, '\0');
    damaged[second] = '\x60';  // 60,000 = 0xEA60
    damaged[second + 1] = '\xEA';
    EXPECT_EQ(ExerciseEveryCommand(Write(damaged)), 0) << "block longer than the buffer";
    damaged = whole;
    damaged[second + 5] = '\x40';  // a start of about 2^46
    EXPECT_EQ(ExerciseEveryCommand(Write(damaged)), 0) << "absurd start";
}

TEST_F(HostileFiles, KeptInputsThatOnceBrokeTheReader) {
    // Inputs kept from fuzzing and from damaged files that crashed or hung earlier builds.
    std::filesystem::path folder(HELPVIEWER_HOSTILE);
    int seen = 0;
    for (auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().filename() == "README") continue;
        ++seen;
        auto copy = folder_.host() / (entry.path().filename().string() + ".chm");
        std::filesystem::copy_file(entry.path(), copy);
        ExerciseEveryCommand(copy);
    }
    EXPECT_GT(seen, 0) << "the kept inputs are missing from " << folder;
}

}  // namespace
