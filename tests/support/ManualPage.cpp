// Reading and writing the lists a manual page holds for a program's tables.
#include "tests/support/ManualPage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace testing_support {
namespace {

// Roff may set a bare hyphen as a typographic one, while \- gives the minus sign that can be
// copied and searched: "a-b" becomes "a\-b".
std::string Roff(std::string_view text) {
    std::string out;
    for (char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

}  // namespace

// For "step", "time step" and "s" the lines are ".TP", ".B step" and "time step (s)".
std::string ManualItem(std::string_view name, std::string_view words, std::string_view unit) {
    return ".TP\n.B " + Roff(name) + "\n" + Roff(words) +
           (unit.empty() ? "" : " (" + Roff(unit) + ")") + "\n";
}

std::string ManualColumns(const std::string& pagePath) {
    std::ifstream in(pagePath);
    std::stringstream text;
    text << in.rdbuf();
    const std::string page = text.str();
    const std::string begin = ".\\\" The columns begin\n", end = ".\\\" The columns end\n";
    const std::size_t from = page.find(begin), to = page.find(end);
    // Markers in the wrong order are refused too, since the unsigned length below would wrap
    // around.
    if (from == std::string::npos || to == std::string::npos || to < from) {
        ADD_FAILURE() << pagePath << " has no lines " << begin << " and " << end;
        return {};
    }
    // Neither marker is included, but the newline before the end marker is, so the text can be
    // compared with ManualItem results joined together.
    return page.substr(from + begin.size(), to - from - begin.size());
}

}  // namespace testing_support
