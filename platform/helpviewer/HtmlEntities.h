// The named character references of HTML 4 ("&sigma;", "&minus;"), which help
// topics and their tables of contents use in titles and text.
#pragma once

#include <optional>
#include <string_view>

namespace platform::chm {

// The code point a name stands for (case matters: "Sigma" is not "sigma"),
// or nothing for a name HTML 4 does not define.
std::optional<char32_t> NamedEntity(std::string_view name);

}  // namespace platform::chm
