// The available-memory figures of Linux: MemAvailable from /proc/meminfo, and
// the process's own limits from getrlimit with its use from /proc/self/status.
#include "platform/memory/AvailableMemory.h"

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>

namespace platform {
namespace {

// Reduces several figures, each of which may be unknown, to the smallest known number of bytes.
// SystemAvailableMemory reads them afresh on each call and passes them through KeepLeast, where an
// unknown figure changes nothing. AvailableMemory asks the replacement held by Source first, if
// one is set. Sizes too large for a signed 64-bit number are held at kInt64Max.
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// The "Name:   1234 kB" line of a /proc text, in bytes.
std::optional<std::int64_t> KilobyteField(std::string_view text, std::string_view name) {
    std::size_t at = 0;
    while (at < text.size()) {
        // On a last line without a newline find gives npos, which min turns into the end of the
        // text.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // The colon must follow the name directly, so a longer name that merely begins the same
        // way is passed over.
        if (line.size() <= name.size() || line.substr(0, name.size()) != name ||
            line[name.size()] != ':')
            continue;
        line.remove_prefix(name.size() + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        std::int64_t kilobytes = 0;
        const auto [rest, error] =
            std::from_chars(line.data(), line.data() + line.size(), kilobytes);
        if (error != std::errc() || kilobytes < 0) return std::nullopt;
        std::string_view unit(rest, static_cast<std::size_t>(line.data() + line.size() - rest));
        while (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);
        if (unit != "kB") return std::nullopt;
        // Tested before multiplying, which could overflow. An ordinary "2048 kB" gives 2097152.
        if (kilobytes > kInt64Max / 1024) return kInt64Max;
        return kilobytes * 1024;
    }
    return std::nullopt;
}

std::string FileText(const char* path) {
    std::ifstream file(path);
    std::ostringstream text;
    // Copied as a stream up to its end, since /proc files report a size of 0. A file that cannot
    // be opened gives an empty text, in which no field is found.
    text << file.rdbuf();
    return text.str();
}

ProcessLimit LimitOf(int resource, std::optional<std::int64_t> used) {
    ProcessLimit limit;
    rlimit value{};
    // The soft limit is the one that counts; one that cannot be read is treated as unlimited.
    if (::getrlimit(resource, &value) != 0 || value.rlim_cur == RLIM_INFINITY) return limit;
    limit.limitBytes = value.rlim_cur > static_cast<rlim_t>(kInt64Max)
                           ? kInt64Max
                           : static_cast<std::int64_t>(value.rlim_cur);
    // When the use is unknown, the whole limit counts as room.
    limit.usedBytes = used.value_or(0);
    return limit;
}

void KeepLeast(std::optional<std::int64_t>& least, std::optional<std::int64_t> figure) {
    if (figure && (!least || *figure < *least)) least = figure;
}

AvailableMemorySource& Source() {
    static AvailableMemorySource source;
    return source;
}

}  // namespace

std::optional<std::int64_t> MemAvailableBytes(std::string_view meminfo) {
    return KilobyteField(meminfo, "MemAvailable");
}

std::optional<std::int64_t> RoomUnder(const ProcessLimit& limit) {
    if (!limit.limitBytes) return std::nullopt;
    return std::max<std::int64_t>(0, *limit.limitBytes - limit.usedBytes);
}

std::optional<std::int64_t> MemorySetting(const char* text) {
    if (text == nullptr || *text == '\0') return std::nullopt;
    const std::string_view digits(text);
    std::int64_t bytes = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bytes);
    // The number must fill the whole text: "4096" is taken, "4096k" and " 4096" are not. "0" is
    // valid and brings the least figure down to 0.
    if (error != std::errc() || end != digits.data() + digits.size() || bytes < 0)
        return std::nullopt;
    return bytes;
}

std::optional<std::int64_t> SystemAvailableMemory() {
    std::optional<std::int64_t> least = MemAvailableBytes(FileText("/proc/meminfo"));
    KeepLeast(least, MemorySetting(std::getenv("TAMRIX_AVAILABLE_MEMORY")));
    // Read once, so that both uses below come from the same snapshot.
    const std::string status = FileText("/proc/self/status");
    KeepLeast(least, RoomUnder(LimitOf(RLIMIT_AS, KilobyteField(status, "VmSize"))));
    KeepLeast(least, RoomUnder(LimitOf(RLIMIT_DATA, KilobyteField(status, "VmData"))));
    return least;
}

void SetAvailableMemorySourceForTesting(AvailableMemorySource source) {
    Source() = std::move(source);
}

std::optional<std::int64_t> AvailableMemory() {
    return Source() ? Source()() : SystemAvailableMemory();
}

}  // namespace platform
