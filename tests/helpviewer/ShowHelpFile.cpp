// Opens the help viewer on a compiled help file, to look at it by hand or to
// save a picture of it: show_help_file FILE.chm [toc|index|search WORDS|topic PATH|
// keyword WORDS|alink NAMES|context N|popup N FILE.txt] [--grab OUT.png]
#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <string>

#include "platform/helpviewer/HelpViewer.h"
#include "platform/paths/Paths.h"
#include "platform/ui/UserInterface.h"

// Turns the command line into a single HtmlHelp call, prints what opened and then runs the event
// loop so that the window can be seen. Each command passes its data in the form HtmlHelp expects
// for it: nothing, a number, a string or the address of a record. The exit code is 2 without a
// file name and 1 if no window opened; otherwise it comes from the event loop.
int main(int argc, char** argv) {
    // Must exist before a widget is created. It also removes Qt's own options from argc and argv,
    // so the checks below see only what is left.
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: show_help_file FILE.chm [command [argument]] [--grab OUT.png]\n");
        return 2;
    }
    std::string file = platform::ToProgramPath(argv[1]);
    // With "FILE.chm --grab a.png" the command becomes "--grab", which matches no branch and ends
    // in the last one, the same as toc.
    std::string command = argc > 2 ? argv[2] : "toc";
    std::string argument = argc > 3 ? argv[3] : "";
    std::string grab;
    // Stops one short of the end so that the flag has a value after it; if it is repeated, the
    // last one wins.
    for (int i = 2; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--grab") grab = argv[i + 1];

    platform::HWND handle = 0;
    if (command == "index") {
        handle = platform::HtmlHelp(0, file.c_str(), platform::HH_DISPLAY_INDEX, 0);
    } else if (command == "search") {
        // The record is local to this branch and gone before the event loop starts, so whatever
        // the window needs later has to be taken during the call. The same holds for the other
        // records below.
        platform::HH_FTS_QUERY query{32, 0, argument.c_str(), 0, 0, 0, 1, ""};
        handle = platform::HtmlHelp(0, file.c_str(), platform::HH_DISPLAY_SEARCH,
                                    reinterpret_cast<std::uintptr_t>(&query));
    } else if (command == "topic") {
        handle = platform::HtmlHelp(0, file.c_str(), platform::HH_DISPLAY_TOPIC,
                                    reinterpret_cast<std::uintptr_t>(argument.c_str()));
    } else if (command == "keyword") {
        platform::HH_AKLINK link{32, 0, argument.c_str(), nullptr, nullptr, nullptr, nullptr, 0};
        handle = platform::HtmlHelp(0, file.c_str(), platform::HH_KEYWORD_LOOKUP,
                                    reinterpret_cast<std::uintptr_t>(&link));
    } else if (command == "context") {
        // Here the data is the number itself, not an address.
        handle = platform::HtmlHelp(0, file.c_str(), platform::HH_HELP_CONTEXT,
                                    std::stoul(argument.empty() ? "0" : argument));
    } else if (command == "alink") {
        platform::HH_AKLINK link{32, 0, argument.c_str(), nullptr, nullptr, nullptr, nullptr, 0};
        handle = platform::HtmlHelp(0, file.c_str(), platform::HH_ALINK_LOOKUP,
                                    reinterpret_cast<std::uintptr_t>(&link));
    } else if (command == "popup") {
        // In "popup 3 --grab a.png" the fifth argument is the flag and not a text file, so the
        // name falls back to popups.txt.
        std::string inner =
            file + "::/" + (argc > 4 && std::string(argv[4]) != "--grab" ? argv[4] : "popups.txt");
        platform::HH_POPUP popup{
            52,
            nullptr,
            static_cast<std::uint32_t>(std::stoul(argument.empty() ? "1" : argument)),
            nullptr,
            {200, 200},
            0x00202020,
            0x00E0FFFF,
            {-1, -1, -1, -1},
            "Arial, 11, ascii, Bold"};
        handle = platform::HtmlHelp(0, inner.c_str(), platform::HH_DISPLAY_TEXT_POPUP,
                                    reinterpret_cast<std::uintptr_t>(&popup));
    } else {
        handle = platform::HtmlHelp(0, file.c_str(), platform::HH_DISPLAY_TOC, 0);
    }
    std::printf("handle %u\n", handle);
    for (auto& viewer : platform::OpenHelpViewers())
        std::printf("viewer \"%s\" topic %s tab %s, %zu topics to choose from\n",
                    viewer.caption.c_str(), viewer.currentTopic.c_str(), viewer.currentTab.c_str(),
                    viewer.chooserTopics.size());
    // Without a window there is nothing to close, and the event loop would wait with nothing to
    // end it.
    if (!handle) return 1;
    if (!grab.empty()) {
        // The timer fires only once the event loop runs, which gives the window 1.5 seconds to be
        // laid out and painted. Capturing by reference works because main's locals live until exec
        // returns. Without a primary screen no picture is saved, but the program still quits.
        QTimer::singleShot(1500, [&] {
            // The whole screen, so that popups and the topic chooser are in the picture.
            if (QScreen* screen = QGuiApplication::primaryScreen())
                screen->grabWindow(0).save(QString::fromStdString(grab));
            app.quit();
        });
    }
    return app.exec();
}
