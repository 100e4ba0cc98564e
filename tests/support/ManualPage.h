// A manual page's list that a table of the program declares: the page keeps
// the list between two marker lines, and a test holds it to the table.
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

// One entry of such a list: a tagged paragraph with the name in bold, then
// the words and, when there is one, the unit in parentheses.
std::string ManualItem(std::string_view name, std::string_view words, std::string_view unit);

// The text between the page's lines `.\" The columns begin` and
// `.\" The columns end`; the test fails when either is missing.
std::string ManualColumns(const std::string& pagePath);

}  // namespace testing_support
