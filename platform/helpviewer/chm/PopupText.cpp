// Reading popup text files and popup font texts.
#include "platform/helpviewer/chm/PopupText.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <vector>

#include "platform/helpviewer/chm/Text.h"

namespace platform::chm {

// GCC 12 at -O3 takes the engaged optional's value for uninitialised once the
// map's insertion is inlined into the lambda (a false report from libstdc++'s
// tree code).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Collects lines into body while a numbered topic is open, and stores the body when the next
// ".topic" line or the end of the text comes. Lines before the first topic, or under one whose id
// is not a number, belong to nothing and are dropped.
std::map<std::uint32_t, std::string> ParsePopupTopics(std::string_view text) {
    std::map<std::uint32_t, std::string> topics;
    std::optional<std::uint32_t> current;
    std::string body;
    auto finish = [&] {
        if (current) {
            // Trailing blanks and line ends go, but at the front only empty lines do, so the
            // indent of the first text line survives. A body of nothing but blanks is stored as an
            // empty text.
            auto last = body.find_last_not_of(" \t\n");
            body.erase(last == std::string::npos ? 0 : last + 1);
            auto first = body.find_first_not_of('\n');
            // emplace keeps the text already there, so the first of two topics with the same
            // number wins.
            topics.emplace(*current,
                           first == std::string::npos ? std::string() : body.substr(first));
        }
        body.clear();
    };
    std::size_t at = 0;
    while (at <= text.size()) {
        auto end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        auto line = text.substr(at, end - at);
        at = end + 1;
        // Steps over the '\n' of a "\r\n" pair, which would otherwise count as an extra empty
        // line. A lone '\r' or '\n' ends a line too.
        if (end < text.size() && text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
        // The character after the word must be white space or nothing, so ".topics" is ordinary
        // text.
        if (StartsWithNoCase(line, ".topic") &&
            (line.size() == 6 || std::isspace(static_cast<unsigned char>(line[6])))) {
            finish();
            // Clears the old number before the new one is parsed; otherwise the lines of a skipped
            // topic would be gathered under the previous number.
            current.reset();
            auto id = Trim(line.substr(6));
            std::uint32_t number = 0;
            int base = 10;
            std::string_view digits = id;
            if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
                digits.remove_prefix(2);
                base = 16;
            }
            auto result =
                std::from_chars(digits.data(), digits.data() + digits.size(), number, base);
            // The whole id must be digits and fit in 32 bits. "0x1F" gives 31, while "12a" and
            // 4294967296 leave the topic without a number.
            if (!digits.empty() && result.ec == std::errc() &&
                result.ptr == digits.data() + digits.size())
                current = number;
            continue;
        }
        if (current) {
            body += line;
            body += '\n';
        }
        if (end == text.size()) break;
    }
    finish();
    return topics;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Splits at commas and reads the parts by position; the third one is ignored. A part that is
// missing or unusable leaves the default of PopupFont, so an empty text gives Arial at 10 points.
PopupFont ParsePopupFont(std::string_view text) {
    PopupFont font;
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (true) {
        auto comma = text.find(',', at);
        parts.push_back(Trim(text.substr(
            at, comma == std::string_view::npos ? std::string_view::npos : comma - at)));
        if (comma == std::string_view::npos) break;
        at = comma + 1;
    }
    if (!parts.empty() && !parts[0].empty()) font.family = parts[0];
    if (parts.size() > 1) {
        int size = 0;
        auto& digits = parts[1];
        auto result = std::from_chars(digits.data(), digits.data() + digits.size(), size);
        // "12pt" is refused because parsing stops before the end of the part, and sizes outside 1
        // to 96 are refused as well.
        if (result.ec == std::errc() && result.ptr == digits.data() + digits.size() && size >= 1 &&
            size <= 96)
            font.pointSize = size;
    }
    if (parts.size() > 3) {
        std::string word;
        auto apply = [&] {
            auto lower = Lower(word);
            if (lower == "bold") font.bold = true;
            if (lower == "italic") font.italic = true;
            if (lower == "underline") font.underline = true;
            word.clear();
        };
        for (char c : parts[3]) {
            if (std::isspace(static_cast<unsigned char>(c)))
                apply();
            else
                word += c;
        }
        // The last word has no space after it, so it is applied here.
        apply();
    }
    return font;
}

}  // namespace platform::chm
