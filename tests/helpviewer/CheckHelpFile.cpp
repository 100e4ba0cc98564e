// Runs the viewer's reading code over compiled help files from elsewhere: opens
// each, reads its contents and index, makes one search, reads every topic and
// its title, and prints the times. check_help_file [--search WORDS] FILE.chm...
// Exit status 1 when a file does not open or a listed topic cannot be read.
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/helpviewer/HelpFile.h"

namespace {

// Uses the steady clock, so a change of the system time during a run cannot distort a duration.
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::string query = "the";
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // A "--search" with nothing after it fails this test and is taken as a file name. Given
        // twice, the later words win, and they apply to every file.
        if (argument == "--search" && i + 1 < argc)
            query = argv[++i];
        else
            files.push_back(argument);
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: check_help_file [--search WORDS] FILE.chm...\n");
        // Status 2 keeps a wrong command line apart from status 1, which means a file failed.
        return 2;
    }
    int failures = 0;
    std::printf("%-10s %-9s %-9s %-9s %-8s %-8s %-7s %s\n", "result", "open s", "search s",
                "again s", "topics", "unread", "hits", "file");
    for (auto& path : files) {
        auto start = std::chrono::steady_clock::now();
        auto file = platform::help::HelpFile::Open(path);
        double openTime = Seconds(start);
        if (!file) {
            std::printf("%-10s %-9.3f %-9s %-9s %-8s %-8s %-7s %s\n", "NOT-OPENED", openTime, "-",
                        "-", "-", "-", "-", path.c_str());
            ++failures;
            continue;
        }
        // The set counts a contents or index file once even when the system record and several
        // windows name it.
        std::set<std::string> sitemaps{file->system().contentsFile, file->system().indexFile};
        for (auto& window : file->windows()) {
            sitemaps.insert(window.contentsFile);
            sitemaps.insert(window.indexFile);
        }
        std::size_t entries = 0;
        for (auto& name : sitemaps)
            if (!name.empty()) entries += file->Sitemap(name).size();

        start = std::chrono::steady_clock::now();
        auto hits = file->Search(query);
        double searchTime = Seconds(start);
        start = std::chrono::steady_clock::now();
        // Repeats the same words only to time them; the hits shown come from the first search.
        file->Search(query);
        double againTime = Seconds(start);

        auto topics = file->Topics();
        std::size_t unread = 0;
        for (auto& topic : topics) {
            if (!file->Read(topic)) ++unread;
            // The title is asked for even when the read failed, and the result is dropped.
            file->Title(topic);
        }
        // Adds one per file, however many of its topics were unread.
        if (unread) ++failures;
        std::printf(
            "%-10s %-9.3f %-9.3f %-9.4f %-8zu %-8zu %-7zu %s (%zu contents/index entries%s)\n",
            unread ? "UNREADABLE" : "ok", openTime, searchTime, againTime, topics.size(), unread,
            hits.size(), path.c_str(), entries, file->ScanPartial() ? ", search partial" : "");
    }
    // Returning the count itself could read as success where exit statuses keep eight bits, since
    // 256 would become 0.
    return failures ? 1 : 0;
}
