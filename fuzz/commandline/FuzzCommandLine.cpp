// Any text splits without fault; and words quoted the way Windows programs
// quote them split back into the same words.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/launcher/Launcher.h"

namespace {

std::string QuoteArgument(const std::string& word) {
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> words = platform::SplitCommandLine(text);

    // Round trip: the first word may hold no quote, as Windows allows none in a program name.
    if (words.empty() || words[0].find('"') != std::string::npos) return 0;
    std::string rebuilt = "\"" + words[0] + "\"";
    for (std::size_t i = 1; i < words.size(); ++i) rebuilt += " " + QuoteArgument(words[i]);
    if (platform::SplitCommandLine(rebuilt) != words) std::abort();
    return 0;
}
