// Reading a row of the runners' CSV by its header's names, as a reader of the
// files would, so that a test never depends on where a column stands.
#pragma once

#include <map>
#include <string>

namespace testing_support {

// The row's fields by the header's names; empty when the two do not have
// the same number of fields (neither quotes nor commas inside a field).
std::map<std::string, std::string> CsvFields(const std::string& header, const std::string& row);

}  // namespace testing_support
