// Every file the lab saves is written whole or not at all: a picture, table
// or report that fails halfway leaves whatever was there before. Plain C++.
#pragma once

#include <string>
#include <string_view>

namespace lab {

// Writes bytes to path through a temporary file renamed into place; false
// with error naming the file and the reason when it could not.
bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace lab
