// The byte-level readers of compiled help files: tables of ordinary and broken
// inputs for each reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/helpviewer/chm/Compression.h"
#include "platform/helpviewer/chm/Container.h"
#include "platform/helpviewer/chm/Directory.h"
#include "platform/helpviewer/chm/PopupText.h"
#include "platform/helpviewer/chm/Sitemap.h"
#include "platform/helpviewer/chm/SystemTables.h"
#include "platform/helpviewer/chm/TopicHtml.h"
#include "platform/helpviewer/chm/TopicPath.h"

using namespace platform::chm;

namespace {

// Writes the low byte first whatever the host's byte order, so U32(0x54) is the bytes 54 00 00 00.
// The tests build their binary input from this.
std::string U32(std::uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}
// Low byte first, like U32; the system records use it for their code and length.
std::string U16(std::uint16_t value) {
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// A directory of chunkCount chunks; chunks[i] is placed at the start of chunk i.
std::string Directory(const std::vector<std::string>& chunks, std::int32_t indexRoot,
                      std::uint32_t chunkSize = 0x200) {
    // The fields land at fixed offsets that RefusesBrokenHeaders overwrites later: the chunk size
    // at byte 16 and the chunk count at byte 44. The index root is at byte 28, where -1 becomes
    // 0xFFFFFFFF and means there is no index chunk.
    std::string header = "ITSP" + U32(1) + U32(0x54) + U32(10) + U32(chunkSize) + U32(2) + U32(2) +
                         U32(static_cast<std::uint32_t>(indexRoot)) + U32(0) + U32(0) +
                         U32(0xFFFFFFFF) + U32(static_cast<std::uint32_t>(chunks.size()));
    // The twelve fields fill 48 bytes; zeros bring the header to the 0x54 bytes it states as its
    // own length.
    header.resize(0x54, '\0');
    for (auto& chunk : chunks) {
        std::string body = chunk;
        // Pads a short chunk with zeros so that chunk i starts at 0x54 + i * chunkSize. A longer
        // one would be cut without notice.
        body.resize(chunkSize, '\0');
        header += body;
    }
    return header;
}

// Builds one listing chunk. Each length and number is written as a single byte, so values must
// stay below 128: the format's variable-length numbers use the high bit to say that another byte
// follows.
std::string Listing(const std::vector<std::tuple<std::string, int, int, int>>& entries,
                    std::uint32_t chunkSize = 0x200) {
    std::string body;
    for (auto& [name, section, offset, length] : entries) {
        body += static_cast<char>(name.size());
        body += name;
        body += static_cast<char>(section);
        body += static_cast<char>(offset);
        body += static_cast<char>(length);
    }
    // The second field is the free space at the chunk's end, from which a reader finds where the
    // entries stop. The chunk header takes 20 bytes, so one entry "/a" of 6 bytes leaves 512 - 20
    // - 6 = 486.
    return "PMGL" + U32(chunkSize - 20 - static_cast<std::uint32_t>(body.size())) + U32(0) +
           U32(0xFFFFFFFF) + U32(0xFFFFFFFF) + body;
}

// Builds one index chunk, whose entries pair a name with the number of a child chunk instead of a
// section, offset and length. The one-byte limit of Listing holds here too.
std::string Index(const std::vector<std::pair<std::string, int>>& children,
                  std::uint32_t chunkSize = 0x200) {
    std::string body;
    for (auto& [name, child] : children) {
        body += static_cast<char>(name.size());
        body += name;
        body += static_cast<char>(child);
    }
    // An index chunk has a header of 8 bytes, not 20, so the free space is worked out from that.
    return "PMGI" + U32(chunkSize - 8 - static_cast<std::uint32_t>(body.size())) + body;
}

}  // namespace

TEST(ChmDirectory, ListsEntriesOfEveryListingChunk) {
    // With a root of -1 the listings have to be found without an index. The second chunk shows
    // that reading goes on past the first and keeps the chunks' order.
    auto directory = Directory(
        {Listing({{"/a.htm", 0, 1, 2}, {"/b.htm", 1, 3, 4}}), Listing({{"/c.css", 1, 5, 6}})}, -1);
    auto entries = ParseDirectory(directory);
    ASSERT_TRUE(entries);
    // Stops the test on a wrong count, because the lines below index into the result.
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ((*entries)[1].name, "/b.htm");
    EXPECT_EQ((*entries)[1].section, 1u);
    EXPECT_EQ((*entries)[1].offset, 3u);
    EXPECT_EQ((*entries)[1].length, 4u);
    EXPECT_EQ((*entries)[2].name, "/c.css");
}

TEST(ChmDirectory, RefusesIndexesThatCouldLoopOrLeaveTheDirectory) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::int32_t root;
        bool accepted;
    };
    // The number after the chunks is the index root. In the first case chunk 1 is an index leading
    // to listing chunk 0, the accepted shape; the next two never reach a listing. The long name
    // claims 0x7f = 127 bytes when the free space of 0x200 - 22 leaves just 2 bytes after the
    // 20-byte header. Sections 0 and 1 exist, so 2 is refused, and the valid entry before it does
    // not save the directory.
    const Case cases[] = {
        {"index to listing", {Listing({{"/a", 0, 0, 1}}), Index({{"/a", 0}})}, 1, true},
        {"index points at itself", {Listing({{"/a", 0, 0, 1}}), Index({{"/a", 1}})}, 1, false},
        {"two indexes in a circle",
         {Listing({}), Index({{"/a", 2}}), Index({{"/a", 1}})},
         1,
         false},
        {"child beyond the last chunk", {Listing({}), Index({{"/a", 7}})}, 1, false},
        {"root beyond the last chunk", {Listing({})}, 5, false},
        {"entry name longer than its chunk",
         {"PMGL" + U32(0x200 - 22) + U32(0) + U32(0) + U32(0) + "\x7f\x01"},
         -1,
         false},
        {"entry in a third section", {Listing({{"/a", 0, 0, 1}, {"/b", 2, 0, 1}})}, -1, false},
        {"free space larger than the chunk", {"PMGL" + U32(0x10000)}, -1, false},
    };
    for (auto& c : cases) {
        EXPECT_EQ(ParseDirectory(Directory(c.chunks, c.root)).has_value(), c.accepted) << c.name;
    }
}

TEST(ChmDirectory, RefusesBrokenHeaders) {
    // Accepting the untouched directory first shows that each refusal below comes from the one
    // change made to it.
    auto good = Directory({Listing({{"/a", 0, 0, 1}})}, -1);
    EXPECT_TRUE(ParseDirectory(good));
    std::string chunkCountTooLarge = good;
    // Claims 99 chunks where one is present.
    std::memcpy(&chunkCountTooLarge[44], U32(99).data(), 4);
    std::string chunkSizeZero = good;
    std::memcpy(&chunkSizeZero[16], U32(0).data(), 4);
    // The cut at 0x53 leaves the header one byte short of its 0x54 bytes.
    for (auto& broken : {good.substr(0, 0x53), std::string("XXXX") + good.substr(4),
                         chunkCountTooLarge, chunkSizeZero})
        EXPECT_FALSE(ParseDirectory(broken));
}

TEST(ChmContainerHeader, ChecksThatTheDirectoryLiesInsideTheFile) {
    // Builds the 0x60-byte container header. The fields between 0x10 and 0x48 stay zero, as the
    // test does not look at them.
    std::string head = "ITSF" + U32(3) + U32(0x60) + U32(1);
    head.resize(0x48, '\0');
    // Three 64-bit values, each as a low and a high half: directory offset, directory length and
    // data offset. They agree with each other, since 0x78 + 0x1054 = 0x10cc.
    head += U32(0x78) + U32(0) + U32(0x1054) + U32(0) + U32(0x10cc) + U32(0);
    auto header = ParseContainerHeader(head, 0x3000);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->directoryOffset, 0x78u);
    EXPECT_EQ(header->directoryLength, 0x1054u);
    EXPECT_EQ(header->dataOffset, 0x10ccu);
    // The same header fails in a smaller file because the directory would end at 0x10cc, past
    // 0x1000.
    EXPECT_FALSE(ParseContainerHeader(head, 0x1000)) << "directory runs past the end of the file";
    // At 0x50 the directory offset is complete, but its length and the data offset are gone.
    EXPECT_FALSE(ParseContainerHeader(head.substr(0, 0x50), 0x3000));
    std::string hugeOffset = head;
    // The offset becomes 0xFFFFFFFFFFFFFFF0. Added to the length 0x1054 in 64 bits it wraps to
    // 0x1044, which is below 0x3000, so a check on the plain sum would let it through.
    std::memcpy(&hugeOffset[0x48], (U32(0xFFFFFFF0) + U32(0xFFFFFFFF)).data(), 8);
    EXPECT_FALSE(ParseContainerHeader(hugeOffset, 0x3000)) << "offset near 2^64 must not wrap";
}

TEST(ChmTables, SystemRecordsAndTruncation) {
    // After a 32-bit version come records of a 16-bit code, a 16-bit length and the data. Code 2
    // is the default topic, 3 the title and 5 the default window. Lengths include the closing
    // zero, and the explicit string sizes keep that zero in the input.
    std::string system = U32(3) + U16(2) + U16(10) + std::string("intro.htm\0", 10) + U16(3) +
                         U16(5) + std::string("Help\0", 5) + U16(5) + U16(5) +
                         std::string("main\0", 5);
    auto info = ParseSystem(system);
    EXPECT_EQ(info.defaultTopic, "intro.htm");
    EXPECT_EQ(info.title, "Help");
    EXPECT_EQ(info.defaultWindow, "main");
    // A record whose length runs past the end is dropped with everything after it.
    auto cut = ParseSystem(system.substr(0, system.size() - 2));
    // The last record still states 5 bytes but has 3 left, "mai". The title before it survives,
    // and no partial window name may appear.
    EXPECT_EQ(cut.title, "Help");
    EXPECT_EQ(cut.defaultWindow, "");
}

TEST(ChmTables, ContextTableSkipsOffsetsOutsideTheStrings) {
    // The size of 25 is needed because the text starts with a zero byte, where a plain C string
    // would end. "/x/intro.htm" begins at offset 1 and "second.htm" at offset 14.
    std::string strings("\0/x/intro.htm\0second.htm\0", 25);
    // The first number is the byte count, 24 for three pairs of context number and string offset.
    // The third pair, 7 and 5000, points outside the strings and is left out.
    std::string ivb = U32(24) + U32(1001) + U32(1) + U32(1002) + U32(14) + U32(7) + U32(5000);
    auto table = ParseContextTable(ivb, strings);
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(table[1001], "/x/intro.htm");
    EXPECT_EQ(table[1002], "second.htm");
    // A byte count larger than the table reads only whole pairs that are there.
    EXPECT_EQ(ParseContextTable(U32(0xFFFFFFF0) + U32(1001) + U32(1) + U32(9), strings).size(), 1u);
}

TEST(ChmTables, WindowDefinitionsReadTheirStrings) {
    // Offsets into this block are the values put into the entry below: "main" at 1, "Caption" at
    // 6, "toc.hhc" at 14 and "start.htm" at 22.
    std::string strings("\0main\0Caption\0toc.hhc\0start.htm\0", 32);
    // Fields left at zero point at the zero byte that opens the strings, so they read as empty.
    std::string entry(196, '\0');
    // Overwrites four bytes in place, so the entry keeps its length of 196.
    auto put = [&](std::size_t at, std::uint32_t value) {
        std::memcpy(&entry[at], U32(value).data(), 4);
    };
    put(0, 196);
    put(8, 1);      // name
    put(12, 0x22);  // valid: properties, navigation width
    put(16, 0x20);  // three panes
    put(20, 6);     // caption
    put(96, 14);    // contents
    put(104, 22);   // default topic
    put(108, 999);  // home: outside the strings
    auto windows = ParseWindows(U32(2) + U32(196) + entry, strings);  // claims two, holds one
    // The header promises two entries but the bytes end after the first; that one is kept and
    // nothing is made up for the second.
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].name, "main");
    EXPECT_EQ(windows[0].caption, "Caption");
    EXPECT_EQ(windows[0].contentsFile, "toc.hhc");
    EXPECT_EQ(windows[0].defaultTopic, "start.htm");
    // The offset 999 costs only this field; the rest of the window is still read.
    EXPECT_EQ(windows[0].homeTopic, "");
    EXPECT_EQ(windows[0].properties, 0x20u);
    // Here the stated entry size is 8, so even the name at byte 8 lies outside the entry, although
    // the bytes that follow would be enough.
    EXPECT_TRUE(ParseWindows(U32(1) + U32(8) + entry, strings).empty())
        << "entries too small to hold the fields";
}

TEST(ChmSitemap, NestingNamesLocalsAndEntities) {
    // Mixes letter case, single, double and no quotes, and unclosed list items, none of which may
    // change the result. Depth counts the enclosing lists from 0, so the inner list gives 1 and
    // its end returns to 0.
    auto entries =
        ParseSitemap(R"(<ul><li><OBJECT type="text/sitemap"><param name="Name" value="A &amp; B">
        <param name="Local" value="a.htm"></OBJECT><UL><li><object type='text/sitemap'><param name=name value=Inner>
        <param name="Local" value="sub/b.htm#x"><param name="Local" value="c.htm"></object></UL>
        <!-- <object type="text/sitemap"><param name="Name" value="commented"></object> -->
        <li><object type="text/site properties"><param name="Name" value="not an entry"></object>
        <li><object type="text/sitemap"><param name="Name" value="Last"></object></ul>)");
    // Five objects are written but three count: the one inside the comment and the one of another
    // type are passed over.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "A & B");
    EXPECT_EQ(entries[0].depth, 0);
    EXPECT_EQ(entries[0].locals, std::vector<std::string>{"a.htm"});
    EXPECT_EQ(entries[1].name, "Inner");
    EXPECT_EQ(entries[1].depth, 1);
    // A second "Local" adds a topic to the same entry instead of replacing the first, and the
    // fragment is kept.
    EXPECT_EQ(entries[1].locals, (std::vector<std::string>{"sub/b.htm#x", "c.htm"}));
    EXPECT_EQ(entries[2].name, "Last");
    EXPECT_EQ(entries[2].depth, 0);
    EXPECT_TRUE(entries[2].locals.empty());
}

TEST(ChmSitemap, BrokenMarkupEndsQuietly) {
    // Covers a value cut off inside its quotes, stray brackets, more list ends than starts, an
    // object outside any list, and character references that are too large, a surrogate or empty.
    // Any entry that comes out must have a depth of zero or more.
    for (const char* text :
         {"<ul><li><object type=\"text/sitemap\"><param name=\"Name\" value=\"Open", "<",
          "<<<<>>>>", "</ul></ul></ul><ul>", "<object type=text/sitemap><param name=Name value=X>",
          "<param name=\"Name\" value=\"&#99999999;&#xD800;&#;&\">"}) {
        auto entries = ParseSitemap(text);
        for (auto& entry : entries) EXPECT_GE(entry.depth, 0) << text;
    }
    // The end of the text closes an open object, so its entry is kept.
    auto unclosed = ParseSitemap("<ul><li><object type=text/sitemap><param name=Name value=X>");
    ASSERT_EQ(unclosed.size(), 1u);
    EXPECT_EQ(unclosed[0].name, "X");
}

TEST(ChmPopupTopics, BlocksByNumber) {
    // Headings match in either letter case, lines may end in CR LF or LF, and numbers may be
    // decimal or hexadecimal. IDH_NAMED and the bare ".topic" have no number, so their text
    // belongs to no topic. ".topicality" shows that the heading word must end there.
    auto topics = ParsePopupTopics(
        ".topic 1\r\nFirst line.\r\nSecond line.\r\n\r\n.TOPIC 0x10\nHex.\n.topic "
        "IDH_NAMED\nNamed.\n"
        ".topic 3\n\n  Indented <b>markup</b>\n\n\n.topic\nNo number.\n.topicality 4\nnot a "
        "heading");
    EXPECT_EQ(topics.size(), 3u);
    // Line ends come out as a single LF, and the blank line before the next heading is dropped.
    EXPECT_EQ(topics[1], "First line.\nSecond line.");
    EXPECT_EQ(topics[16], "Hex.");
    // Blank lines around the text go, but the indentation stays, and markup is plain text here.
    EXPECT_EQ(topics[3], "  Indented <b>markup</b>");
    // Text before the first heading has no number to be stored under.
    EXPECT_TRUE(ParsePopupTopics("text before any topic\n").empty());
    EXPECT_TRUE(ParsePopupTopics(".topic 99999999999999999999\nx").empty())
        << "a number too large names no topic";
}

TEST(ChmTopics, FactsAndTextLeaveScriptsOut) {
    // One page serves all three readers, so their different treatment of the same markup can be
    // compared.
    std::string html = R"(<html><head><title> Lennard-Jones
        &amp; energy </title><OBJECT type="application/x-oleobject" classid="clsid:x">
        <param name="ALink Name" value="Pair"><param name="Keyword" value="energy"></OBJECT>
        <script>var hidden = "scriptword";</script><style>p { color: red }</style></head>
        <body><p>Visible&nbsp;words</p><SCRIPT type="text/javascript">alert(1)</SCRIPT></body></html>)";
    auto facts = ParseTopicFacts(html);
    // The line break and indentation inside the title shrink to one space, the ends are trimmed
    // and the reference is decoded.
    EXPECT_EQ(facts.title, "Lennard-Jones & energy");
    EXPECT_EQ(facts.associativeLinks, std::vector<std::string>{"Pair"});
    EXPECT_EQ(facts.keywords, std::vector<std::string>{"energy"});
    auto text = TopicText(html);
    // The text form turns the non-breaking space into an ordinary one, so a search for the two
    // words can match.
    EXPECT_NE(text.find("Visible words"), std::string::npos);
    EXPECT_EQ(text.find("scriptword"), std::string::npos);
    EXPECT_EQ(text.find("color"), std::string::npos);
    auto shown = ForDisplay(html);
    // The display form drops both scripts, in the head and in the body, whatever the letter case
    // of the tag.
    EXPECT_EQ(shown.find("scriptword"), std::string::npos);
    EXPECT_EQ(shown.find("alert"), std::string::npos);
    // Unlike the text form, the display form leaves references as written.
    EXPECT_NE(shown.find("Visible&nbsp;words"), std::string::npos);
    // A script without an end tag takes the rest of the page with it.
    EXPECT_EQ(ForDisplay("<p>a</p><script>never closed"), "<p>a</p>");
    // A style sheet link without a type gains one right after the tag name, and everything else
    // keeps its spelling. The two checks below show that a link with a type, or one that is not a
    // style sheet, stays the same.
    EXPECT_EQ(ForDisplay("<LINK REL=\"StyleSheet\" href=\"a.css\">"),
              "<LINK type=\"text/css\" REL=\"StyleSheet\" href=\"a.css\">");
    EXPECT_EQ(ForDisplay("<link rel=stylesheet type=text/css href=a.css>"),
              "<link rel=stylesheet type=text/css href=a.css>");
    EXPECT_EQ(ForDisplay("<link rel=icon href=a.ico>"), "<link rel=icon href=a.ico>");
}

TEST(ChmNames, FileArgumentsAndTopicPaths) {
    struct Split {
        const char* argument;
        const char* file;
        const char* inner;
        const char* window;
    };
    // "::" starts the path inside the file and ">" starts the window name; either may be absent.
    // The drive's single colon must not be taken for the separator.
    for (auto& c : std::initializer_list<Split>{
             {"Z:\\h\\x.chm", "Z:\\h\\x.chm", "", ""},
             {"Z:\\h\\x.chm>main", "Z:\\h\\x.chm", "", "main"},
             {"Z:\\h\\x.chm::/popups.txt", "Z:\\h\\x.chm", "/popups.txt", ""},
             {"Z:\\h\\x.chm::/a.htm>wide", "Z:\\h\\x.chm", "/a.htm", "wide"},
             {"", "", "", ""},
         }) {
        auto split = SplitFileArgument(c.argument);
        EXPECT_EQ(split.file, c.file) << c.argument;
        EXPECT_EQ(split.inner, c.inner) << c.argument;
        EXPECT_EQ(split.windowType, c.window) << c.argument;
    }
    struct Name {
        const char* topic;
        const char* name;
    };
    // A usable topic becomes a path from the root: backslashes turn into slashes, dot segments are
    // resolved, and a fragment or a leading "x.chm::" is removed. An empty result means that no
    // name fits, as for a path climbing above the root, a web address, a drive path, an empty
    // topic or the bare root.
    for (auto& c : std::initializer_list<Name>{
             {"intro.htm", "/intro.htm"},
             {"/intro.htm#part", "/intro.htm"},
             {"sub\\page.htm", "/sub/page.htm"},
             {"sub/../intro.htm", "/intro.htm"},
             {"./a/./b.htm", "/a/b.htm"},
             {"x.chm::/inner.htm", "/inner.htm"},
             {"../outside.htm", ""},
             {"https://example.invalid/a.htm", ""},
             {"Z:\\etc\\passwd", ""},
             {"", ""},
             {"/", ""},
         }) {
        EXPECT_EQ(DirectoryName(c.topic), c.name) << c.topic;
    }
    EXPECT_EQ(Fragment("a.htm#sec"), "sec");
    // Without a "#" the fragment is empty, not the whole topic.
    EXPECT_EQ(Fragment("a.htm"), "");
}

TEST(ChmPopupFont, FullAndShorterForms) {
    struct Case {
        const char* text;
        const char* family;
        int size;
        bool bold, italic, underline;
    };
    // The fields are family, size, character set and styles, separated by commas. A missing or
    // empty field falls back to Arial or 10 points without disturbing the others, as ", , ,
    // italic" shows. A size that is not a number, is negative or is as large as 100000 also gives
    // 10. Style words match in either letter case.
    for (auto& c : std::initializer_list<Case>{
             {"Arial, 10, ascii, Bold Italic Underline", "Arial", 10, true, true, true},
             {"Arial, 10, ascii, ", "Arial", 10, false, false, false},
             {"Times New Roman, 14, ascii, Bold Underline", "Times New Roman", 14, true, false,
              true},
             {"Courier, 12", "Courier", 12, false, false, false},
             {"Courier", "Courier", 10, false, false, false},
             {"", "Arial", 10, false, false, false},
             {", , , italic", "Arial", 10, false, true, false},
             {"Arial, huge, ascii, BOLD", "Arial", 10, true, false, false},
             {"Arial, 100000, ascii, ", "Arial", 10, false, false, false},
             {"Arial, -3", "Arial", 10, false, false, false},
         }) {
        auto font = ParsePopupFont(c.text);
        EXPECT_EQ(font.family, c.family) << c.text;
        EXPECT_EQ(font.pointSize, c.size) << c.text;
        EXPECT_EQ(font.bold, c.bold) << c.text;
        EXPECT_EQ(font.italic, c.italic) << c.text;
        EXPECT_EQ(font.underline, c.underline) << c.text;
    }
}

TEST(ChmCompression, SettingsTheReaderCanUseSafely) {
    // As chmcmd writes them: version 2, so interval and window in units of 32 KiB.
    auto control = [](std::uint32_t version, std::uint32_t interval, std::uint32_t window,
                      std::uint32_t perReset) {
        // The tag sits at byte 4, which the "LZXD" case replaces. Cutting at 20 bytes ends the
        // data just before the windows per reset.
        return U32(6) + "LZXC" + U32(version) + U32(interval) + U32(window) + U32(perReset) +
               U32(0);
    };
    auto reset = [](std::uint32_t version, std::uint32_t blockLength) {
        // Holds two starts of 8 bytes each, beginning at 0x28: 0 and 0xcc6, the latter equal to
        // the compressed length. The content of 0x442d bytes fits in one block. The block length
        // is at 0x20, so the cut at 0x20 removes it.
        std::string table = U32(version) + U32(2) + U32(8) + U32(0x28) + U32(0x442d) + U32(0) +
                            U32(0xcc6) + U32(0) + U32(blockLength) + U32(0) + U32(0) + U32(0) +
                            U32(0xcc6) + U32(0);
        return table;
    };
    struct Case {
        const char* name;
        std::string control;
        std::string reset;
        bool safe;
    };
    // Two units of 32 KiB are 0x10000 bytes, so the first two cases describe the same settings. 64
    // units, or 2 MiB, is the largest window accepted. An interval of 0x9000 is refused with a
    // window of 0x10000, because it is not a multiple of the half-window 0x8000. Half of a
    // one-byte window is zero in whole numbers.
    const Case cases[] = {
        {"as chmcmd writes them", control(2, 2, 2, 1), reset(2, 0x8000), true},
        {"version 1 in bytes", control(1, 0x10000, 0x10000, 1), reset(2, 0x8000), true},
        {"largest window", control(2, 64, 64, 1), reset(2, 0x8000), true},
        {"window of zero (division by zero)", control(2, 2, 0, 1), reset(2, 0x8000), false},
        {"window of one byte", control(1, 2, 1, 1), reset(2, 0x8000), false},
        {"window not a power of two", control(2, 3, 3, 1), reset(2, 0x8000), false},
        {"window beyond the format", control(2, 128, 128, 1), reset(2, 0x8000), false},
        {"reset interval zero", control(2, 0, 2, 1), reset(2, 0x8000), false},
        {"reset interval not whole half-windows", control(1, 0x9000, 0x10000, 1), reset(2, 0x8000),
         false},
        {"no windows per reset", control(2, 2, 2, 0), reset(2, 0x8000), false},
        {"unknown control version", control(3, 2, 2, 1), reset(2, 0x8000), false},
        {"control data cut short", control(2, 2, 2, 1).substr(0, 20), reset(2, 0x8000), false},
        {"not control data", control(2, 2, 2, 1).replace(4, 4, "LZXD"), reset(2, 0x8000), false},
        {"block length zero", control(2, 2, 2, 1), reset(2, 0), false},
        {"unknown reset table version", control(2, 2, 2, 1), reset(1, 0x8000), false},
        {"reset table cut short", control(2, 2, 2, 1), reset(2, 0x8000).substr(0, 0x20), false},
    };
    for (auto& c : cases)
        EXPECT_EQ(CompressionSettingsSafe(c.control, c.reset, 0xcc6), c.safe) << c.name;
}

namespace {

// Low half first, so all eight bytes run from lowest to highest.
std::string U64(std::uint64_t value) {
    return U32(static_cast<std::uint32_t>(value)) + U32(static_cast<std::uint32_t>(value >> 32));
}

// A reset table with the given block starts; chmcmd writes one start more
// than the content has blocks, equal to the compressed length.
std::string ResetTable(const std::vector<std::uint64_t>& starts, std::uint64_t uncompressed,
                       std::uint64_t compressed) {
    // Four 32-bit and three 64-bit fields make 40 bytes, the 0x28 written as the place where the
    // starts begin. The count comes from the list itself, so a case with too few starts is still a
    // well-formed table.
    std::string table = U32(2) + U32(static_cast<std::uint32_t>(starts.size())) + U32(8) +
                        U32(0x28) + U64(uncompressed) + U64(compressed) + U64(0x8000);
    for (auto start : starts) table += U64(start);
    return table;
}

}  // namespace

TEST(ChmCompression, EveryBlockStartFitsTheReadersBuffer) {
    // The reader copies each compressed block into a buffer of 38,912 bytes
    // sized from these starts without a check; a file that could overflow it
    // must be refused before the reader sees it.
    const std::string control = U32(6) + "LZXC" + U32(2) + U32(2) + U32(2) + U32(1) + U32(0);
    // Stands for both the compressed length and the section's size, except where a case sets its
    // own.
    const std::uint64_t content = 117744;
    const std::uint64_t uncompressed = 239134;  // 8 blocks of 32 KiB, the last one partial
    struct Case {
        const char* name;
        std::vector<std::uint64_t> starts;
        std::uint64_t compressed;
        bool safe;
        // Last and with a default, so that only the cases needing a larger section have to name
        // it.
        std::uint64_t section = content;
    };
    // A block's size is the distance to the next start; the fourth in the first case is 66126 -
    // 34908 = 31218. 38912 is accepted and 38913 refused, which fixes the limit exactly. With
    // eight starts the last block runs to the compressed length instead, and the section of 160000
    // leaves room for 115440 + 38913 = 154353, so only the buffer limit can refuse it.
    const Case cases[] = {
        {"as chmcmd writes them",
         {0, 10942, 23400, 34908, 66126, 81990, 90318, 115440, 117744},
         content,
         true},
        {"a block of exactly the buffer's size",
         {0, 10942, 23400, 34908, 34908 + 38912, 81990, 90318, 115440, 117744},
         content,
         true},
        {"one start absurd (the fuzzer's file)",
         {0, 10942, 326417514702, 34908, 66126, 81990, 90318, 115440, 117744},
         content,
         false},
        {"one start too large, so the next block goes backwards",
         {0, 10942, 60000, 34908, 66126, 81990, 90318, 115440, 117744},
         content,
         false},
        {"a block one byte longer than the buffer",
         {0, 10942, 23400, 34908, 34908 + 38913, 81990, 90318, 115440, 117744},
         content,
         false},
        {"last start beyond the compressed data",
         {0, 10942, 23400, 34908, 66126, 81990, 90318, 115440, 117745},
         content,
         false},
        {"last block longer than the buffer",
         {0, 10942, 23400, 34908, 66126, 81990, 90318, 115440},
         115440 + 38913,
         false,
         160000},
        {"last block of exactly the buffer's size",
         {0, 10942, 23400, 34908, 66126, 81990, 90318, 115440},
         115440 + 38912,
         true,
         160000},
        {"compressed length beyond the compressed section",
         {0, 10942, 23400, 34908, 66126, 81990, 90318, 115440, 117744},
         content + 1,
         false},
        {"fewer starts than the content has blocks", {0, 10942, 23400}, content, false},
    };
    for (auto& c : cases) {
        // The content length stays the same throughout, so every table has to account for eight
        // blocks.
        auto table = ResetTable(c.starts, uncompressed, c.compressed);
        EXPECT_EQ(CompressionSettingsSafe(control, table, c.section), c.safe) << c.name;
    }
    // Takes the accepted first case and drops one byte, leaving the ninth start incomplete.
    auto whole = ResetTable(cases[0].starts, uncompressed, content);
    EXPECT_FALSE(CompressionSettingsSafe(control, whole.substr(0, whole.size() - 1), content))
        << "starts cut short";
}

TEST(ChmCompression, ResetTableBytesReadOnlyTheTable) {
    // A file over 16.6 MB of content has a reset table over 4,096 bytes.
    std::vector<std::uint64_t> starts(600, 0);
    // 600 starts of 8 bytes after the 40-byte header make 4840 bytes.
    auto table = ResetTable(starts, 600ull * 0x8000, 0);
    // The header alone is enough to work out the full size, so a caller can learn how much to read
    // before reading the starts.
    EXPECT_EQ(ResetTableBytes(table.substr(0, 0x28)), 0x28u + 600 * 8);
    // One byte less than the header gives no size at all, not a guess.
    EXPECT_EQ(ResetTableBytes(table.substr(0, 0x27)), std::nullopt);
    auto absurd = table.substr(0, 0x28);
    // The count of starts is at byte 4, after the version.
    absurd.replace(4, 4, U32(0xFFFFFFFF));  // 32 GiB of starts
    EXPECT_EQ(ResetTableBytes(absurd), std::nullopt);
}

TEST(ChmEntities, NamedReferencesOfHtml4InTitlesSitemapsAndText) {
    struct Case {
        const char* html;
        const char* text;
    };
    // Each row gives the expected result for body text. A name in the wrong letter case, an
    // unknown name and one without its semicolon all stay as they are. "&amp;sigma;" becomes
    // "&sigma;" and must not be decoded a second time.
    const Case cases[] = {
        {"E &minus; E<sub>0</sub>", "E \u2212 E 0"},
        {"&sigma; and &epsilon;", "\u03C3 and \u03B5"},
        {"&Sigma;&sigma;&sigmaf;", "\u03A3\u03C3\u03C2"},  // letter case tells them apart
        {"4 &times; 4", "4 \u00D7 4"},
        {"&deg;C &plusmn; 1", "\u00B0C \u00B1 1"},
        {"&AElig;&yuml;&fnof;&thetasym;&euro;&diams;&rang;",
         "\u00C6\u00FF\u0192\u03D1\u20AC\u2666\u232A"},
        {"&amp;sigma;", "&sigma;"},                                        // decoded once
        {"&Minus; &notanentity; &sigma", "&Minus; &notanentity; &sigma"},  // left as written
    };
    for (auto& c : cases) {
        EXPECT_EQ(TopicText(c.html), c.text) << c.html;
        // The row with a tag is checked as body text only, where each tag becomes a space and
        // gives "E 0".
        if (std::string_view(c.html).find('<') != std::string_view::npos) continue;
        // The same strings go through the title and then a sitemap value, so the three readers
        // must agree on every reference.
        EXPECT_EQ(ParseTopicFacts(std::string("<title>") + c.html + "</title>").title, c.text)
            << c.html;
        auto entries = ParseSitemap(
            std::string("<object type=\"text/sitemap\"><param name=\"Name\" value=\"") + c.html +
            "\"></object>");
        ASSERT_EQ(entries.size(), 1u) << c.html;
        EXPECT_EQ(entries[0].name, c.text) << c.html;
    }
}

TEST(ChmSitemap, AnEntryWithoutANameKeepsItsPlace) {
    // The first entry has no name at all and the third an empty one. Dropping the first would
    // leave "Child" at depth 1 with no entry above it.
    auto entries = ParseSitemap(
        R"(<ul><li><object type="text/sitemap"><param name="Local" value="a.htm"></object>
        <ul><li><object type="text/sitemap"><param name="Name" value="Child"><param name="Local" value="b.htm"></object></ul>
        <li><object type="text/sitemap"><param name="Name" value=""></object></ul>)");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "");
    EXPECT_EQ(entries[0].locals, std::vector<std::string>{"a.htm"});
    EXPECT_EQ(entries[1].name, "Child");
    EXPECT_EQ(entries[1].depth, 1);
    EXPECT_EQ(entries[2].name, "");
}

TEST(ChmTables, LanguageOfTheSystemRecordGivesTheCodePage) {
    // Record 4 holds 8 bytes here, and the language number is the first four of them.
    std::string system = U32(3) + U16(4) + U16(8) + U32(0x0419) + U32(0);
    EXPECT_EQ(ParseSystem(system).languageId, 0x0419u);
    // The record is complete but only 2 bytes long, so the language stays 0 instead of being read
    // from half a number.
    EXPECT_EQ(ParseSystem(U32(3) + U16(4) + U16(2) + U16(0x0419)).languageId, 0u)
        << "a record too short for its number";
    struct Case {
        std::uint32_t language;
        int codePage;
    };
    // The low part of the number does not settle the code page: 0x041A gives 1250 but 0x0C1A gives
    // 1251, 0x042C gives 1254 but 0x082C gives 1251, and 0x0804 differs from 0x0404 and 0x0C04. A
    // lookup has to tell these apart, and what it does not know falls back to 1252.
    const Case cases[] = {
        {0x0409, 1252}, {0x0407, 1252}, {0x0000, 1252}, {0xFFFF, 1252},  // Western, none, unknown
        {0x0411, 932},  {0x0804, 936},  {0x0404, 950},  {0x0C04, 950},  {0x0412, 949},
        {0x041E, 874},  {0x042A, 1258}, {0x0419, 1251}, {0x0422, 1251}, {0x0402, 1251},
        {0x0C1A, 1251}, {0x041A, 1250}, {0x0405, 1250}, {0x0415, 1250}, {0x040E, 1250},
        {0x0408, 1253}, {0x041F, 1254}, {0x040D, 1255}, {0x0401, 1256}, {0x0429, 1256},
        {0x0425, 1257}, {0x0427, 1257}, {0x042C, 1254}, {0x082C, 1251},
    };
    for (auto& c : cases)
        EXPECT_EQ(CodePageForLanguage(c.language), c.codePage) << std::hex << c.language;
}
