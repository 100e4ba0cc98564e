// Text rules the help class applies everywhere: names and versions compare
// without regard to (ASCII) letter case, and a file's kind is its last three
// characters.
#pragma once

#include <algorithm>
#include <string_view>

namespace helpclass {

inline char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

// The name's last three characters (the whole name when it is shorter) are
// the three-letter ending, in any case.
inline bool HasEnding(std::string_view name, std::string_view ending3) {
    return EqualsIgnoreCase(name.substr(name.size() > 3 ? name.size() - 3 : 0), ending3);
}

}  // namespace helpclass
