// Help files larger than the small fixture, compiled by chmcmd when the test
// runs: more than 16.6 MB of content (a reset table over 4,096 bytes) and more
// than 20,000 topics.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/helpviewer/HelpFile.h"
#include "tests/support/TestEnvironment.h"

using platform::help::HelpFile;

namespace {

// Generates a help project of numbered topics and one long filler text, compiles it once and lets
// the tests read the result through one shared HelpFile. The filler carries the content past its
// size mark, while the topics carry the count past theirs. A failed compile leaves the shared
// pointer null, so each test checks it before use. The tests spell out the last topic, 20009, so
// they must change along with this count.
constexpr int kTopics = 20010;
const std::string kFillerLine = "Filler that only makes the content large. 0123456789\n";
// Whole-number division gives 314,814, so 314,815 lines of 53 bytes are written, 16,685,195 bytes
// in all. The mark is 507 blocks of 32,768 bytes: 507 table entries of 8 bytes behind a 40-byte
// header fill exactly 4,096.
constexpr std::size_t kFillerLines = 17'000'000 / 54 + 1;  // 17 MB, past 16,613,376 bytes

class LargeHelpFile : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = new testing_support::TempFolder;
        auto root = folder_->host();
        std::ofstream project(root / "large.hhp");
        project << "[OPTIONS]\nCompiled file=large.chm\nDefault topic=t00000.htm\n"
                   "Full-text search=No\nTitle=Large\n\n[FILES]\nfiller.txt\n";
        // Five digits, so that the directory's name order is the numbers' order
        // and the last topics come after the 20,000th.
        for (int i = 0; i < kTopics; ++i) {
            auto number = std::to_string(i);
            auto name = "t" + std::string(5 - number.size(), '0') + number + ".htm";
            // The temporary stream closes at the end of the statement, so the topic files are
            // never all open together.
            std::ofstream(root / name) << "<title>Topic " << i << "</title>marker" << i << "\n";
            project << name << "\n";
        }
        // Closing flushes the list to disk before the compiler reads it.
        project.close();
        std::ofstream filler(root / "filler.txt");
        for (std::size_t i = 0; i < kFillerLines; ++i) filler << kFillerLine;
        filler.close();
        std::string command =
            "cd '" + root.string() + "' && " HELPVIEWER_CHMCMD " large.hhp > compile.log 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        file_ = HelpFile::Open(root / "large.chm").release();
    }
    static void TearDownTestSuite() {
        // Setup released the reader from its smart pointer, so it is deleted here, before the
        // folder that holds its file.
        delete file_;
        delete folder_;
    }
    static testing_support::TempFolder* folder_;
    static HelpFile* file_;
};
testing_support::TempFolder* LargeHelpFile::folder_ = nullptr;
HelpFile* LargeHelpFile::file_ = nullptr;

TEST_F(LargeHelpFile, MoreThanSixteenMegabytesOfContentOpensAndReadsToTheEnd) {
    ASSERT_NE(file_, nullptr) << "the file did not open";
    auto filler = file_->Read("/filler.txt");
    ASSERT_TRUE(filler);
    ASSERT_EQ(filler->size(), kFillerLines * kFillerLine.size());
    EXPECT_EQ(filler->substr(filler->size() - kFillerLine.size()), kFillerLine);
}

TEST_F(LargeHelpFile, TopicsPastTheTwentyThousandthHaveTitlesAndAreSearched) {
    ASSERT_NE(file_, nullptr);
    auto topics = file_->Topics();
    ASSERT_EQ(topics.size(), static_cast<std::size_t>(kTopics));
    EXPECT_EQ(topics.back(), "/t20009.htm");
    EXPECT_EQ(file_->Title("/t20009.htm"), "Topic 20009");
    EXPECT_EQ(file_->Search("marker20009"), std::vector<std::string>{"/t20009.htm"});
    // The word stands in each topic's title and not in its body or the filler, so a full count
    // shows that titles are searched.
    EXPECT_EQ(file_->Search("topic").size(), static_cast<std::size_t>(kTopics));
    EXPECT_FALSE(file_->ScanPartial());
}

}  // namespace
