// Text helpers shared by the readers: UTF-8 output, ASCII case and spaces.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::chm {

// The UTF-8 bytes of one code point; NUL, surrogates and values past U+10FFFF
// become U+FFFD.
void AppendUtf8(std::string& out, std::uint32_t code);
// ASCII lower case, for the file's case-blind names.
std::string Lower(std::string_view text);
std::string Trim(std::string_view text);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool EqualsNoCase(std::string_view a, std::string_view b);
// Runs of white space become one space; none is left at either end.
std::string CollapseSpaces(std::string_view text);

}  // namespace platform::chm
