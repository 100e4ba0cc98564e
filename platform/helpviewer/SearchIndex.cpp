// The word index behind the viewer's Search tab. Letters and digits are told by
// Unicode, so words of any script, and words next to typographic punctuation,
// are found as a reader would expect.
#include "platform/helpviewer/SearchIndex.h"

#include <QChar>
#include <algorithm>

#include "platform/helpviewer/chm/Text.h"

namespace platform::help {

namespace {

// One code point from UTF-8; a byte that starts no valid sequence reads as
// U+FFFD, which is no letter, so damaged text splits words rather than joins them.
char32_t NextCodePoint(std::string_view text, std::size_t& at) {
    auto lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80) return lead;
    int extra = lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
    if (extra < 0 || lead >= 0xF5) return 0xFFFD;
    char32_t code = lead & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        if (at >= text.size() || (static_cast<unsigned char>(text[at]) >> 6) != 2) return 0xFFFD;
        code = (code << 6) | (static_cast<unsigned char>(text[at++]) & 0x3F);
    }
    return code > 0x10FFFF ? 0xFFFD : code;
}

// Characters that join two words into one name: hyphen-minus, underscore, and
// the Unicode hyphens and dashes that typeset text uses in their place.
bool IsJoiner(char32_t code) {
    return code == '-' || code == '_' || (code >= 0x2010 && code <= 0x2013);
}

}  // namespace

std::vector<SearchWord> SearchWords(std::string_view text) {
    std::vector<SearchWord> words;
    std::string word;
    std::string whole;
    std::size_t runStart = 0;  // index in words of the current run's first word
    int runWords = 0;
    bool afterJoiner = false;

    auto endWord = [&] {
        if (word.empty()) return;
        if (runWords == 0) runStart = words.size();
        if (runWords > 0) whole += '-';
        whole += word;
        ++runWords;
        words.push_back({word, false, false});
        word.clear();
    };
    auto endRun = [&] {
        if (runWords >= 2) {
            for (std::size_t i = runStart; i < words.size(); ++i) words[i].part = true;
            words.push_back({whole, true, false});
        }
        whole.clear();
        runWords = 0;
        afterJoiner = false;
    };

    for (std::size_t at = 0; at < text.size();) {
        char32_t code = NextCodePoint(text, at);
        if (QChar::isLetterOrNumber(code)) {
            if (word.empty() && runWords > 0 && !afterJoiner) endRun();
            afterJoiner = false;
            chm::AppendUtf8(word, QChar::toLower(code));
            continue;
        }
        bool wordJustEnded = !word.empty();
        endWord();
        if (IsJoiner(code) && wordJustEnded)
            afterJoiner = true;
        else
            endRun();
    }
    endWord();
    endRun();
    return words;
}

bool SearchIndex::Add(std::string_view text) {
    if (full_ || topics_ >= UINT32_MAX) return false;
    if (text.size() > maxIndexedBytes_ - indexedBytes_) {
        full_ = true;
        return false;
    }
    std::unordered_map<std::string, std::uint32_t> counts;
    for (auto& word : SearchWords(text)) ++counts[word.text];
    if (counts.size() > maxPostings_ - postings_) {
        // Full: later topics stay out too, so that a search never lists a
        // topic found through only some of its words.
        full_ = true;
        return false;
    }
    indexedBytes_ += text.size();
    postings_ += counts.size();
    auto topic = static_cast<std::uint32_t>(topics_++);
    for (auto& [word, count] : counts) words_[word].push_back({topic, count});
    return true;
}

std::vector<std::uint32_t> SearchIndex::Find(std::string_view query) const {
    std::vector<const std::vector<Posting>*> lists;
    for (auto& word : SearchWords(query)) {
        if (word.part) continue;
        auto found = words_.find(word.text);
        if (found == words_.end()) return {};
        if (std::find(lists.begin(), lists.end(), &found->second) == lists.end())
            lists.push_back(&found->second);
    }
    if (lists.empty()) return {};
    // Walk the shortest list and look each of its topics up in the others, so
    // that the cost follows the rarest word's hits.
    std::sort(lists.begin(), lists.end(), [](auto* a, auto* b) { return a->size() < b->size(); });
    std::vector<std::pair<std::uint64_t, std::uint32_t>> ranked;  // score, topic
    for (const auto& posting : *lists.front()) {
        std::uint64_t score = posting.count;
        bool everywhere = true;
        for (std::size_t i = 1; i < lists.size() && everywhere; ++i) {
            auto& list = *lists[i];
            auto at =
                std::lower_bound(list.begin(), list.end(), posting.topic,
                                 [](const Posting& p, std::uint32_t t) { return p.topic < t; });
            everywhere = at != list.end() && at->topic == posting.topic;
            if (everywhere) score += at->count;
        }
        if (everywhere) ranked.emplace_back(score, posting.topic);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](auto& a, auto& b) { return a.first > b.first; });
    std::vector<std::uint32_t> topics;
    topics.reserve(ranked.size());
    for (auto& [score, topic] : ranked) topics.push_back(topic);
    return topics;
}

}  // namespace platform::help
