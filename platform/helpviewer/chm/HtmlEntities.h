// The named character references of HTML 4 ("&sigma;", "&minus;"), which help
// topics and their tables of contents use in titles and text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::chm {

// The code point a name stands for (case matters: "Sigma" is not "sigma"),
// or nothing for a name HTML 4 does not define.
std::optional<char32_t> NamedEntity(std::string_view name);

// The text with its character references (named, decimal and hexadecimal)
// written as UTF-8; an unknown or unterminated one stays as it is.
std::string DecodeEntities(std::string_view text);

}  // namespace platform::chm
