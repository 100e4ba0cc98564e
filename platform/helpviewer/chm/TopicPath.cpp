// Splitting file arguments and topic paths; ".." may not climb out of the file.
#include "platform/helpviewer/chm/TopicPath.h"

#include <vector>

namespace platform::chm {

// Cuts names apart at their marks, without looking at any file. SplitFileArgument takes the window
// type off the end first and then parts file from inner path, so "a.chm::/b.htm>main" gives
// "a.chm", "/b.htm" and "main". DirectoryName and Fragment each work on a whole topic path, one
// dropping what the other returns.
FileArgument SplitFileArgument(std::string_view argument) {
    FileArgument result;
    auto text = argument;
    auto angle = text.rfind('>');
    if (angle != std::string_view::npos) {
        result.windowType = std::string(text.substr(angle + 1));
        text = text.substr(0, angle);
    }
    auto inner = text.find("::");
    if (inner != std::string_view::npos) {
        result.inner = std::string(text.substr(inner + 2));
        text = text.substr(0, inner);
    }
    result.file = std::string(text);
    return result;
}

std::string Fragment(std::string_view topic) {
    auto hash = topic.find('#');
    return hash == std::string_view::npos ? std::string() : std::string(topic.substr(hash + 1));
}

std::string DirectoryName(std::string_view topic) {
    auto inner = topic.find("::");
    if (inner != std::string_view::npos) topic = topic.substr(inner + 2);
    // Fragment and query go before the colon test, so a colon inside them does not make the path
    // count as outside the file.
    topic = topic.substr(0, topic.find('#'));
    topic = topic.substr(0, topic.find('?'));
    auto colon = topic.find(':');
    if (colon != std::string_view::npos) return {};  // a scheme or a drive: outside the file
    std::vector<std::string> parts;
    std::string part;
    auto flush = [&]() -> bool {
        // Each ".." takes back one kept part; with none left the path is refused. Thus
        // "/a/../b\c.htm" gives "/b/c.htm", while "../c.htm" gives an empty name.
        if (part == "..") {
            if (parts.empty()) return false;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
        return true;
    };
    for (char c : topic) {
        if (c == '/' || c == '\\') {
            if (!flush()) return {};
        } else {
            part += c;
        }
    }
    // The last part has no separator after it and is flushed here.
    if (!flush() || parts.empty()) return {};
    std::string name;
    for (auto& p : parts) name += "/" + p;
    return name;
}

}  // namespace platform::chm
