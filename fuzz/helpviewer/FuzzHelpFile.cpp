// Opens arbitrary bytes as a compiled help file and asks it for everything the
// viewer would: tables, contents, index, topics, search and popup text.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/helpviewer/HelpFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int fd = memfd_create("fuzz-help-file", 0);
    if (fd < 0) return 0;
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
    auto file = platform::help::HelpFile::Open("/proc/self/fd/" + std::to_string(fd));
    if (!file) return 0;
    const auto& system = file->system();
    for (auto& name : {system.contentsFile, system.indexFile}) file->Sitemap(name);
    for (auto& window : file->windows()) {
        file->Sitemap(window.contentsFile);
        file->Find(window.defaultTopic);
    }
    for (std::uint32_t context : {1u, 1001u, 1002u, 2000u}) file->TopicForContext(context);
    for (auto& topic : file->Topics()) file->Title(topic);
    file->TopicsForKeyword("energy");
    file->TopicsForAssociativeLink("Shared");
    file->Search("energy temperature");
    file->PopupText("popups.txt", 1);
    return 0;
}
