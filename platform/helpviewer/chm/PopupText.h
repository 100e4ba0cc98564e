// Popup texts: the ".topic N" blocks of a popup text file, and the font text
// a popup names ("Arial, 10, ascii, Bold").
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace platform::chm {

// ".topic N" blocks of a popup text file; symbolic topic names are skipped.
std::map<std::uint32_t, std::string> ParsePopupTopics(std::string_view text);

struct PopupFont {
    std::string family = "Arial";
    int pointSize = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};
// "Arial, 10, ascii, Bold Italic Underline" and its shorter forms.
PopupFont ParsePopupFont(std::string_view text);

}  // namespace platform::chm
