// The viewer's full-text search: how text splits into words, and which topics
// a query finds in what order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/helpviewer/SearchIndex.h"

using platform::help::SearchIndex;
using platform::help::SearchWords;

namespace {

// Checks word splitting first and the index built on it second. Texts flattens the result of
// SearchWords into plain strings and puts brackets around joined wholes, so that a table row can
// state words, order and kind at once. The fixture then fills an index with four short topics and
// compares whole result lists, which pins the ranking as well as the matches. The last test gives
// an index tiny bounds to reach its full state.
std::vector<std::string> Texts(std::string_view text) {
    std::vector<std::string> texts;
    for (auto& word : SearchWords(text))
        texts.push_back(word.joined ? "[" + word.text + "]" : word.text);
    return texts;
}

TEST(SearchWords, SplitAtEveryCharacterThatIsNoLetterOrDigit) {
    struct Case {
        const char* text;
        std::vector<std::string> words;  // a joined whole in brackets
    };
    // A single hyphen, underscore or en dash between two words also yields the whole, placed after
    // its parts and spelled with a plain hyphen: max_len gives max, len, max-len. An apostrophe, a
    // doubled dash or a dash beside a space or the text's end only splits.
    const Case cases[] = {
        {"Lennard-Jones potential", {"lennard", "jones", "[lennard-jones]", "potential"}},
        {"max_len", {"max", "len", "[max-len]"}},
        {"Lennard\u2013Jones", {"lennard", "jones", "[lennard-jones]"}},  // en dash
        {"a-b-c", {"a", "b", "c", "[a-b-c]"}},
        {"Boltzmann\u2019s constant", {"boltzmann", "s", "constant"}},  // typographic apostrophe
        {"\u201Cquoted\u201D words", {"quoted", "words"}},
        {"end-", {"end"}},
        {"-start", {"start"}},
        {"double--dash", {"double", "dash"}},
        {"spaced - out", {"spaced", "out"}},
        {"E=mc2, 3.14", {"e", "mc2", "3", "14"}},
        {"\u00C9nergie libre", {"\u00E9nergie", "libre"}},
        {"\u042D\u041D\u0415\u0420\u0413\u0418\u042F \u0433\u0430\u0437\u0430",
         {"\u044D\u043D\u0435\u0440\u0433\u0438\u044F", "\u0433\u0430\u0437\u0430"}},
        {"\xFF\xFE"
         "broken\xC3",
         {"broken"}},  // bytes that are no UTF-8 split, never join
        {"", {}},
        {" \t\n", {}},
    };
    for (auto& c : cases) EXPECT_EQ(Texts(c.text), c.words) << c.text;
}

class SearchIndexFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // Topics are numbered in the order they are added, from 0, and the expected lists below
        // use these numbers.
        for (const char* text : {
                 "The Lennard-Jones potential in two dimensions.",      // 0
                 "Jones wrote about Lennard and the temperature.",      // 1
                 "Temperature, temperature and Boltzmann\u2019s law.",  // 2
                 "Nothing here but a max_len setting.",                 // 3
             })
            ASSERT_TRUE(index_.Add(text));
    }
    SearchIndex index_;
};

TEST_F(SearchIndexFixture, FindsWordsAndJoinedWholes) {
    struct Case {
        const char* query;
        std::vector<std::uint32_t> topics;
    };
    // Topic 2 uses "temperature" twice and topic 1 once, hence {2, 1}; topics 0 and 1 have "jones"
    // once each and come in number order. Topic 1 holds both Lennard and Jones but not side by
    // side, so the hyphenated query leaves it out. A query without words finds nothing rather than
    // everything.
    const Case cases[] = {
        {"Lennard", {0, 1}},
        {"jones", {0, 1}},
        {"Lennard-Jones", {0}},       // the whole, not each word anywhere
        {"lennard\u2013jones", {0}},  // typed with an en dash
        {"Boltzmann", {2}},           // before a typographic apostrophe
        {"temperature", {2, 1}},      // the topic using it most comes first
        {"TEMPERATURE jones", {1}},   // every word
        {"max_len", {3}},
        {"len", {3}},
        {"lennard zebra", {}},
        {"", {}},
        {"--", {}},
    };
    for (auto& c : cases) EXPECT_EQ(index_.Find(c.query), c.topics) << c.query;
}

TEST(SearchIndex, RefusesTopicsOnceFull) {
    // The first text takes 12 of the 20 bytes; the next has 9 and would make 21. "small" would
    // still fit at 17, yet it is refused because the earlier refusal closed the index for good.
    SearchIndex bytes(/*maxIndexedBytes=*/20, /*maxPostings=*/100);
    EXPECT_TRUE(bytes.Add("twelve bytes"));
    EXPECT_FALSE(bytes.Add("nine more")) << "past the byte bound";
    EXPECT_FALSE(bytes.Add("small")) << "a full index stays full";
    EXPECT_EQ(bytes.topicCount(), 1u);
    EXPECT_EQ(bytes.Find("small"), std::vector<std::uint32_t>{});
    EXPECT_EQ(bytes.Find("twelve"), std::vector<std::uint32_t>{0});

    // The first topic has two different words and the second brings two more, so at least four
    // entries would be needed against a bound of three.
    SearchIndex postings(/*maxIndexedBytes=*/1000, /*maxPostings=*/3);
    EXPECT_TRUE(postings.Add("one two two"));
    EXPECT_FALSE(postings.Add("three four")) << "past the bound on word lists";
    EXPECT_EQ(postings.topicCount(), 1u);
}

}  // namespace
