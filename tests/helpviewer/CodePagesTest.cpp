// Help files written for non-Western languages, compiled by chmcmd when the
// test runs: their text is in the code page of the language the file names,
// and the viewer shows it as the author wrote it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/helpviewer/HelpFile.h"
#include "platform/helpviewer/HelpViewer.h"
#include "platform/helpviewer/HelpViewerWindow.h"
#include "platform/paths/Paths.h"
#include "platform/ui/UserInterface.h"
#include "tests/support/TestEnvironment.h"

using namespace platform;

namespace {

// One language under test. The byte strings go into the help sources that Compile writes, and the
// UTF-8 strings are what the opened file and its window have to give back.
struct Language {
    const char* name;
    // Copied after "Language=" in the project file. The number in codePage is never handed to the
    // compiler, so the reader has to derive it from the file.
    const char* languageLine;  // as the project file states it
    int codePage;
    // The same words in the code page's bytes and in UTF-8.
    std::string titleBytes, title;
    // Serves as the title of a.htm and as the name of the first contents entry, but is absent from
    // the page body.
    std::string topicBytes, topic;
    // Occurs only in the body of a.htm, so a search for it has to read body text.
    std::string wordBytes, word;
};

// The two rows cover one byte per character and two: the Japanese title has six bytes for the
// three characters on its UTF-8 side.
const Language kLanguages[] = {
    {"russian", "0x419 Russian", 1251, "\xD1\xEF\xF0\xE0\xE2\xEA\xE0",
     "\u0421\u043F\u0440\u0430\u0432\u043A\u0430", "\xCF\xF0\xE8\xE2\xE5\xF2",
     "\u041F\u0440\u0438\u0432\u0435\u0442", "\xFD\xED\xE5\xF0\xE3\xE8\xFF",
     "\u044D\u043D\u0435\u0440\u0433\u0438\u044F"},
    {"japanese", "0x411 Japanese", 932, "\x83\x77\x83\x8B\x83\x76", "\u30D8\u30EB\u30D7",
     "\x93\xFA\x96\x7B\x8C\xEA", "\u65E5\u672C\u8A9E", "\x83\x47\x83\x6C\x83\x8B\x83\x4D\x81\x5B",
     "\u30A8\u30CD\u30EB\u30AE\u30FC"},
};

// Writes two pages, a contents file and a project file, then runs the compiler on them. A failed
// run is only recorded, because ASSERT cannot be used in a function that returns a value; the
// caller stops when the file does not open.
std::filesystem::path Compile(const std::filesystem::path& folder, const Language& language) {
    // Binary mode keeps the bytes as given. The stream is a temporary, so each file is closed
    // before the compiler reads it.
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    };
    write("a.htm", "<html><head><title>" + language.topicBytes + "</title></head><body><p>" +
                       language.wordBytes + " &minus; 1</p></body></html>");
    write("b.htm", "<html><head><title>b</title></head><body>b</body></html>");
    // The second entry has no name: it keeps its place, with its child.
    write("toc.hhc",
          "<html><body><ul><li><object type=\"text/sitemap\"><param name=\"Name\" value=\"" +
              language.topicBytes +
              "\"><param name=\"Local\" value=\"a.htm\"></object>"
              "<li><object type=\"text/sitemap\"><param name=\"Local\" value=\"b.htm\"></object>"
              "<ul><li><object type=\"text/sitemap\"><param name=\"Name\" value=\"child\">"
              "<param name=\"Local\" value=\"b.htm\"></object></ul></ul></body></html>");
    // The project asks for no full-text index, yet the test expects Search to find words in the
    // file.
    write("help.hhp", std::string("[OPTIONS]\nCompiled file=help.chm\nContents file=toc.hhc\n"
                                  "Default topic=a.htm\nFull-text search=No\nLanguage=") +
                          language.languageLine + "\nTitle=" + language.titleBytes +
                          "\n\n[FILES]\na.htm\nb.htm\n");
    // The compiler runs inside the folder because the project names its files without a path.
    std::string command =
        "cd '" + folder.string() + "' && " HELPVIEWER_CHMCMD " help.hhp > compile.log 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return folder / "help.chm";
}

TEST(CodePages, TitlesContentsAndSearchReadInTheFilesCodePage) {
    for (auto& language : kLanguages) {
        testing_support::TempFolder folder;
        auto path = Compile(folder.host(), language);
        auto file = help::HelpFile::Open(path);
        ASSERT_NE(file, nullptr) << language.name;
        EXPECT_EQ(file->codePage(), language.codePage) << language.name;
        EXPECT_EQ(file->system().title, language.title) << language.name;
        auto contents = file->Sitemap(file->system().contentsFile);
        // The sitemap is a flat list: the named entry, the nameless one and its child make three,
        // while the window's tree shows two at the top and one below.
        ASSERT_EQ(contents.size(), 3u) << language.name;
        EXPECT_EQ(contents[0].name, language.topic) << language.name;
        EXPECT_EQ(file->Title("/a.htm"), language.topic) << language.name;
        EXPECT_EQ(file->Search(language.word), std::vector<std::string>{"/a.htm"}) << language.name;
        EXPECT_EQ(file->Search(language.topic), std::vector<std::string>{"/a.htm"})
            << language.name << ": the title is searched too";

        // The window: caption and contents as written, the nameless entry kept.
        std::string argument = ToProgramPath(path);
        HWND handle = HtmlHelp(0, argument.c_str(), HH_DISPLAY_TOC, 0);
        ASSERT_NE(handle, 0u) << language.name;
        auto* window = WindowFromHandle(handle);
        EXPECT_EQ(window->windowTitle().toStdString(), language.title) << language.name;
        auto* tree = window->findChild<QTreeWidget*>();
        ASSERT_NE(tree, nullptr);
        ASSERT_EQ(tree->topLevelItemCount(), 2) << language.name;
        EXPECT_EQ(tree->topLevelItem(0)->text(0).toStdString(), language.topic) << language.name;
        EXPECT_EQ(tree->topLevelItem(1)->text(0).toStdString(), "(untitled)") << language.name;
        ASSERT_EQ(tree->topLevelItem(1)->childCount(), 1) << language.name;
        EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(0).toStdString(), "child");
        HtmlHelp(0, "", HH_CLOSE_ALL, 0);
        // No event loop runs here, so widgets waiting for deletion are destroyed by hand before
        // the next language opens its window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace
