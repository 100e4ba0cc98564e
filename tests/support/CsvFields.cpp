// Splitting the runners' CSV lines into named fields.
#include "tests/support/CsvFields.h"

#include <vector>

namespace testing_support {
namespace {

// Begins with one empty field, so an empty line gives one field and "a,,b" gives three. Newlines
// are dropped, so a line read with its ending splits like one without.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == ',')
            fields.emplace_back();
        else if (c != '\n')
            fields.back().push_back(c);
    }
    return fields;
}

}  // namespace

std::map<std::string, std::string> CsvFields(const std::string& header, const std::string& row) {
    const std::vector<std::string> names = Split(header), values = Split(row);
    std::map<std::string, std::string> fields;
    if (names.size() != values.size()) return fields;
    // A name that stands twice in the header keeps the later value.
    for (std::size_t i = 0; i < names.size(); ++i) fields[names[i]] = values[i];
    return fields;
}

}  // namespace testing_support
