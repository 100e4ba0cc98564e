// Full-text search over a help file's topics: a word index built once, so that
// a search costs only the lists of the words it asks for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::help {

// The words of a text (UTF-8) as search sees them: runs of letters and digits,
// lower case, split at every other character. Words joined by hyphens,
// underscores or dashes ("Lennard-Jones") also give their whole, joined by
// "-" ("lennard-jones"), marked as such.
struct SearchWord {
    std::string text;
    bool joined = false;  // the whole of a joined run
    bool part = false;    // one word of a joined run
};
std::vector<SearchWord> SearchWords(std::string_view text);

class SearchIndex {
  public:
    // Bounds on what one file may make the index hold: bytes of text, and
    // (topic, word) pairs.
    static constexpr std::size_t kMaxIndexedBytes = 64u << 20;
    static constexpr std::size_t kMaxPostings = 16u << 20;
    explicit SearchIndex(std::size_t maxIndexedBytes = kMaxIndexedBytes,
                         std::size_t maxPostings = kMaxPostings)
        : maxIndexedBytes_(maxIndexedBytes), maxPostings_(maxPostings) {}

    // Adds the next topic's text; topics are numbered in the order added.
    // False, and the topic left out, once the index is full.
    bool Add(std::string_view text);
    std::size_t topicCount() const { return topics_; }

    // Numbers of the topics holding every word of the query, those that use
    // the words most often first, ties in the order added. A joined query word
    // ("Lennard-Jones") asks for the joined whole.
    std::vector<std::uint32_t> Find(std::string_view query) const;

  private:
    struct Posting {
        std::uint32_t topic;
        std::uint32_t count;
    };
    std::size_t maxIndexedBytes_;
    std::size_t maxPostings_;
    bool full_ = false;
    std::unordered_map<std::string, std::vector<Posting>> words_;
    std::size_t topics_ = 0;
    std::size_t indexedBytes_ = 0;
    std::size_t postings_ = 0;
};

}  // namespace platform::help
