// Reads the compiled Tamrix.chm back with chmlib and checks what a student would
// trip over: dead links, topics missing from the contents, context numbers or
// window types that lead nowhere, and popups that are missing or carry markup.
#include <chm_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char gives for bytes above 127 where char is signed.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Puts four bytes together with the lowest first, so the result doesn't depend on the host's byte
// order: E8 03 00 00 gives 232 + 3 * 256 = 1000. A read that would run past the end gives 0, so a
// missing or cut-off table shows up as a failed size check instead of an out-of-range access.
std::uint32_t Word32(const std::string& data, std::size_t offset) {
    if (offset + 4 > data.size()) return 0;
    return static_cast<std::uint32_t>(static_cast<unsigned char>(data[offset])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(data[offset + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(data[offset + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(data[offset + 3])) << 24;
}

// Same byte order and same 0 for a short read as Word32: C4 00 gives 196.
std::uint16_t Word16(const std::string& data, std::size_t offset) {
    if (offset + 2 > data.size()) return 0;
    return static_cast<std::uint16_t>(static_cast<unsigned char>(data[offset]) |
                                      static_cast<unsigned char>(data[offset + 1]) << 8);
}

// A NUL-terminated text at an offset, or empty when the offset is outside.
std::string TextAt(const std::string& data, std::size_t offset) {
    if (offset >= data.size()) return {};
    const std::size_t end = data.find('\0', offset);
    // Without a closing NUL the text runs to the end of the data.
    return data.substr(offset, end == std::string::npos ? std::string::npos : end - offset);
}

// Owns the open archive and a list of its ordinary files, gathered once in the constructor. Has
// and Topics answer from that list, while Read asks the archive itself, so Read can fetch system
// files such as "/#SYSTEM" for which Has is false.
class HelpFile {
  public:
    explicit HelpFile(const char* path) : file_(chm_open(path), &chm_close) {
        // A failed open leaves names_ empty and file_ null; unique_ptr doesn't call chm_close on a
        // null pointer.
        if (!file_) return;
        chm_enumerate(file_.get(), CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, &Collect, &names_);
    }
    bool IsOpen() const { return file_ != nullptr; }
    const std::set<std::string>& Names() const { return names_; }
    // Paths are compared exactly, with their leading slash and in their stored case, so
    // "/Ising.htm" doesn't match "/ising.htm".
    bool Has(const std::string& path) const { return names_.count(path) != 0; }

    // Gives the whole object, or nullopt when the archive isn't open, the path doesn't resolve, or
    // fewer bytes arrive than the entry's length. Binary tables and text both come back as a
    // std::string, which may hold NUL bytes.
    std::optional<std::string> Read(const std::string& path) const {
        chmUnitInfo unit{};
        if (!file_ || chm_resolve_object(file_.get(), path.c_str(), &unit) != CHM_RESOLVE_SUCCESS)
            return std::nullopt;
        std::string data(static_cast<std::size_t>(unit.length), '\0');
        const LONGINT64 read = chm_retrieve_object(
            file_.get(), &unit, reinterpret_cast<unsigned char*>(data.data()), 0, unit.length);
        if (read != static_cast<LONGINT64>(unit.length)) return std::nullopt;
        return data;
    }

    std::vector<std::string> Topics() const {
        // The names come from a sorted set, so the topics are in a stable order without
        // duplicates. Only a lower-case ".htm" ending counts; ".html" doesn't.
        std::vector<std::string> topics;
        for (const std::string& name : names_)
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".htm") == 0)
                topics.push_back(name);
        return topics;
    }

  private:
    // Static so that it can serve as chmlib's C callback; context is the address of names_ that
    // the constructor passed in.
    static int Collect(chmFile*, chmUnitInfo* unit, void* context) {
        const std::string path = unit->path;
        // Internal system files start with "/#" or "/$"; the topics and their
        // files are the ordinary ones.
        if (path.size() > 1 && path[0] == '/' && path[1] != '#' && path[1] != '$')
            static_cast<std::set<std::string>*>(context)->insert(path);
        return CHM_ENUMERATOR_CONTINUE;
    }

    std::unique_ptr<chmFile, decltype(&chm_close)> file_;
    std::set<std::string> names_;
};

// A source that can't be opened gives an empty string, so callers need to check that they found
// enough in it.
std::string ReadSource(const std::string& name) {
    std::ifstream in(std::string(TAMRIX_HELP_SOURCES) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Collects the first capture group of every match, so the pattern must have one. The results are
// copies, which lets a caller pass a temporary text and still loop over the returned vector.
std::vector<std::string> Matches(const std::string& text, const std::regex& pattern) {
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
         it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1]);
    return found;
}

// chmcmd stores alias targets as absolute paths of the folder it compiled in;
// the topic is the longest trailing part that names a file in the archive.
std::string ResolveStoredPath(const HelpFile& help, const std::string& stored) {
    // Tries the full path first and then drops one leading folder at a time.
    // "/work/help/ising.htm" is tried as it stands, then as "/help/ising.htm", then as
    // "/ising.htm". An empty result means that no tail names a file.
    std::string rest = stored;
    while (!rest.empty()) {
        const std::string candidate = rest[0] == '/' ? rest : "/" + rest;
        if (help.Has(candidate)) return candidate;
        // Searching from position 1 skips the slash that rest may begin with; from 0 the same
        // slash would be found again and the loop would not advance.
        const std::size_t slash = rest.find('/', 1);
        if (slash == std::string::npos) break;
        rest = rest.substr(slash);
    }
    return {};
}

class HelpFileTest : public testing::Test {
  protected:
    // The archive is opened once and shared by the tests of this suite, which only read from it.
    static void SetUpTestSuite() { help_ = new HelpFile(TAMRIX_HELP_FILE); }
    static void TearDownTestSuite() {
        delete help_;
        help_ = nullptr;
    }
    // A fatal failure here makes gtest skip the test body, so the tests can use help_ without
    // checking that it is open.
    void SetUp() override { ASSERT_TRUE(help_->IsOpen()) << "cannot open " << TAMRIX_HELP_FILE; }

    static HelpFile* help_;
};

HelpFile* HelpFileTest::help_ = nullptr;

TEST_F(HelpFileTest, SystemRecordsNameADefaultTopicAndSitemapsThatExist) {
    const std::optional<std::string> system = help_->Read("/#SYSTEM");
    ASSERT_TRUE(system.has_value());
    std::map<int, std::string> records;
    // Records follow a 4-byte header, each as a 16-bit code, a 16-bit length and that many bytes.
    // A record with length 12 therefore moves on by 16.
    for (std::size_t at = 4; at + 4 <= system->size();) {
        const int code = Word16(*system, at);
        const std::size_t length = Word16(*system, at + 2);
        // TextAt cuts the value at its first NUL, dropping the terminator and any padding that the
        // length includes.
        records[code] = TextAt(system->substr(at + 4, length), 0);
        at += 4 + length;
    }
    EXPECT_EQ(records[2], "welcome.htm");
    EXPECT_EQ(records[3], "Tamrix Help");
    EXPECT_EQ(records[5], "Main");
    for (int code : {0, 1, 2}) {
        SCOPED_TRACE(code);
        // A code without a record reads as an empty string here, and the lookup of "/" then fails.
        EXPECT_TRUE(help_->Has("/" + records[code])) << records[code];
    }
}

TEST_F(HelpFileTest, EveryLinkOfTopicsAndSitemapsReachesAFileAndAnchor) {
    // The raw strings use the delimiter "re" because the patterns contain a parenthesis followed
    // by a quote, which would end a plain raw string early.
    const std::regex link(R"re((?:href|src)\s*=\s*"([^"]*)")re", std::regex::icase);
    const std::regex local(R"re(name="Local"\s+value="([^"]*)")re", std::regex::icase);
    std::vector<std::string> sources = help_->Topics();
    sources.push_back("/Tamrix.hhc");
    sources.push_back("/Tamrix.hhk");
    int checked = 0;
    for (const std::string& source : sources) {
        const std::optional<std::string> text = help_->Read(source);
        ASSERT_TRUE(text.has_value()) << source;
        std::vector<std::string> targets = Matches(*text, link);
        const std::vector<std::string> locals = Matches(*text, local);
        targets.insert(targets.end(), locals.begin(), locals.end());
        for (const std::string& target : targets) {
            // Targets with a scheme, such as "mailto:", lead outside the archive and are neither
            // checked nor counted.
            if (std::regex_search(target, std::regex("^[a-z]+:", std::regex::icase))) continue;
            SCOPED_TRACE(source + " -> " + target);
            const std::size_t hash = target.find('#');
            // "ising.htm#energy" gives "/ising.htm", and a bare "#energy" stays in the source
            // itself. Without a hash, find returns npos and std::min takes the full length.
            const std::string file =
                hash == 0 ? source : "/" + target.substr(0, std::min(hash, target.size()));
            if (!help_->Has(file)) {
                ADD_FAILURE() << "no such file in the help file";
                // Skipping the rest matters, since the anchor check below dereferences the result
                // of Read and needs a file that exists.
                continue;
            }
            if (hash != std::string::npos) {
                const std::string anchor = "name=\"" + target.substr(hash + 1) + "\"";
                EXPECT_NE(help_->Read(file)->find(anchor), std::string::npos);
            }
            ++checked;
        }
    }
    // Guards against a pass in which the patterns matched little or nothing.
    EXPECT_GT(checked, 100);
}

// A keyword appears once under its parent (a second entry would list it twice,
// the second one shown without a title), and a keyword that leads to several
// topics names each of them.
TEST_F(HelpFileTest, IndexKeywordsAreUniqueAndEachOfTheirTopicsIsTitled) {
    const std::string index = help_->Read("/Tamrix.hhk").value_or("");
    const std::regex token(R"re(<UL>|</UL>|<OBJECT type="text/sitemap">([\s\S]*?)</OBJECT>)re",
                           std::regex::icase);
    const std::regex param(R"re(<param name="(\w+)" value="([^"]*)">)re", std::regex::icase);
    // A stack with one set of keywords per open list. The same keyword may thus appear under two
    // different parents, but not twice in one list.
    std::vector<std::set<std::string>> levels(1);
    int entries = 0;
    for (auto it = std::sregex_iterator(index.begin(), index.end(), token);
         it != std::sregex_iterator(); ++it) {
        const std::string whole = Lower((*it)[0]);
        if (whole == "<ul>") {
            levels.emplace_back();
            continue;
        }
        if (whole == "</ul>") {
            // The bottom set always stays, so levels.back() is valid even if there are more
            // closing tags than opening ones.
            if (levels.size() > 1) levels.pop_back();
            continue;
        }
        const std::string body = (*it)[1];
        std::vector<std::pair<std::string, std::string>> params;
        for (auto p = std::sregex_iterator(body.begin(), body.end(), param);
             p != std::sregex_iterator(); ++p)
            params.emplace_back((*p)[1], (*p)[2]);
        ASSERT_FALSE(params.empty());
        // The first parameter holds the keyword; the ones after it describe its topics.
        const std::string keyword = params[0].second;
        ++entries;
        EXPECT_TRUE(levels.back().insert(Lower(keyword)).second) << "listed twice: " << keyword;
        std::size_t topics = 0;
        for (const auto& [name, value] : params) topics += name == "Local";
        if (topics < 2) continue;
        for (std::size_t i = 1; i < params.size(); ++i) {
            if (params[i].first != "Local") continue;
            // With several topics, each Local must directly follow a Name of its own. In keyword,
            // Name, Local, Name, Local the targets sit at 2 and 4 and pass; a Local at 1 would
            // have only the keyword before it, hence i >= 2.
            EXPECT_TRUE(i >= 2 && params[i - 1].first == "Name")
                << keyword << " -> " << params[i].second;
        }
    }
    EXPECT_GT(entries, 50);
}

TEST_F(HelpFileTest, EveryTopicHasATitleNoScriptAndAPlaceInTheContents) {
    const std::string contents = help_->Read("/Tamrix.hhc").value_or("");
    const std::vector<std::string> topics = help_->Topics();
    EXPECT_GE(topics.size(), 20u);
    const std::regex title("<title>([^<]+)</title>", std::regex::icase);
    for (const std::string& topic : topics) {
        SCOPED_TRACE(topic);
        const std::string text = help_->Read(topic).value_or("");
        EXPECT_EQ(Matches(text, title).size(), 1u);
        EXPECT_EQ(Lower(text).find("<script"), std::string::npos);
        // The stored topic path starts with a slash that the contents leave out. The quotes make
        // sure the whole name matches, not just the end of a longer one.
        EXPECT_NE(contents.find("value=\"" + topic.substr(1) + "\""), std::string::npos);
    }
}

TEST_F(HelpFileTest, EveryDefinedContextNumberMapsToATopicInTheFile) {
    std::map<std::uint32_t, std::string> defined;
    const std::regex define(R"re(#define\s+(\w+)\s+(\d+))re");
    const std::string header = ReadSource("context.h");
    for (auto it = std::sregex_iterator(header.begin(), header.end(), define);
         it != std::sregex_iterator(); ++it)
        defined[static_cast<std::uint32_t>(std::stoul((*it)[2]))] = (*it)[1];
    ASSERT_GE(defined.size(), 20u);

    const std::string ivb = help_->Read("/#IVB").value_or("");
    const std::string strings = help_->Read("/#STRINGS").value_or("");
    const std::uint32_t bytes = Word32(ivb, 0);
    // The first word counts the bytes after itself. For an empty table the subtraction wraps round
    // to a huge value, which differs from the 0 that Word32 returns, so the test stops here.
    ASSERT_EQ(bytes, ivb.size() - 4);
    std::map<std::uint32_t, std::string> mapped;
    // Each 8-byte entry pairs a context number with the offset of its target path in the strings
    // table.
    for (std::size_t at = 4; at + 8 <= ivb.size(); at += 8)
        mapped[Word32(ivb, at)] = ResolveStoredPath(*help_, TextAt(strings, Word32(ivb, at + 4)));

    for (const auto& [number, name] : defined) {
        SCOPED_TRACE(name);
        // Must come before the lookup below, because operator[] would add a missing number and
        // falsify the size comparison after the loop.
        ASSERT_EQ(mapped.count(number), 1u);
        EXPECT_NE(mapped[number], "");
    }
    // Together with the loop this shows that the file maps no numbers beyond the defined ones.
    EXPECT_EQ(mapped.size(), defined.size());
    EXPECT_EQ(mapped.at(1000), "/welcome.htm");
}

TEST_F(HelpFileTest, WindowTypesOpenOnTopicsThatExist) {
    struct Expected {
        const char* type;
        const char* caption;
        const char* topic;
        bool withContents;
    };
    const Expected expected[] = {
        {"main", "Tamrix Help", "welcome.htm", true},
        {"classroom", "Tamrix in the Classroom", "exercises.htm", true},
        {"glossary", "Tamrix Glossary", "glossary.htm", false},
    };
    const std::string windows = help_->Read("/#WINDOWS").value_or("");
    const std::string strings = help_->Read("/#STRINGS").value_or("");
    const std::uint32_t count = Word32(windows, 0);
    const std::uint32_t size = Word32(windows, 4);
    ASSERT_EQ(size, 196u);
    // An 8-byte header is followed by entries of equal size: three of them take 8 + 3 * 196 = 596
    // bytes. This also keeps the field offsets used below inside the data.
    ASSERT_EQ(windows.size(), 8 + count * size);
    std::map<std::string, std::size_t> entries;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 8 + i * size;
        // The fields read here are offsets into the strings table, not text. Type names are stored
        // in lower case as keys, so those in the expected table must be lower case too.
        entries[Lower(TextAt(strings, Word32(windows, entry + 0x08)))] = entry;
    }
    for (const Expected& window : expected) {
        SCOPED_TRACE(window.type);
        ASSERT_EQ(entries.count(window.type), 1u);
        const std::size_t entry = entries[window.type];
        EXPECT_EQ(TextAt(strings, Word32(windows, entry + 0x14)), window.caption);
        EXPECT_EQ(TextAt(strings, Word32(windows, entry + 0x68)), window.topic);
        const std::string home = TextAt(strings, Word32(windows, entry + 0x6C));
        EXPECT_TRUE(help_->Has(std::string("/") + window.topic)) << window.topic;
        EXPECT_TRUE(help_->Has("/" + home)) << home;
        const std::string contents = TextAt(strings, Word32(windows, entry + 0x60));
        // Works both ways: a window that expects contents must name an existing file, and one that
        // doesn't must not.
        EXPECT_EQ(!contents.empty() && help_->Has("/" + contents), window.withContents);
    }
}

TEST_F(HelpFileTest, PopupFileHoldsPlainTextTopicsOneToFourteen) {
    const std::optional<std::string> popups = help_->Read("/popups.txt");
    ASSERT_TRUE(popups.has_value()) << "popups.txt must be listed under [FILES] as well";
    std::map<int, std::string> topics;
    std::istringstream lines(*popups);
    std::string line;
    int current = 0;
    while (std::getline(lines, line)) {
        // getline splits at the newline only, so files with Windows line ends leave a carriage
        // return behind.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(".topic ", 0) == 0) {
            // The prefix ".topic " is 7 characters long, so ".topic 12" leaves "12". Text before
            // the first such line is ignored because current is still 0.
            current = std::stoi(line.substr(7));
            EXPECT_EQ(topics.count(current), 0u) << "topic " << current << " twice";
            // Creates the entry at once, so a topic without text is still counted and then fails
            // the length check.
            topics[current];
        } else if (current != 0 && !line.empty()) {
            // Lines are joined without a separator, as only the length and the absence of markup
            // are checked.
            topics[current] += line;
        }
    }
    // Fourteen distinct numbers, all between 1 and 14, leave no room for a gap, so the range
    // checks below prove the numbering complete.
    ASSERT_EQ(topics.size(), 14u);
    for (const auto& [number, text] : topics) {
        SCOPED_TRACE(number);
        EXPECT_GE(number, 1);
        EXPECT_LE(number, 14);
        EXPECT_GT(text.size(), 20u);
        EXPECT_EQ(text.find('<'), std::string::npos);
    }
}

TEST_F(HelpFileTest, SharedALinkNamesAreDeclaredBySeveralTopics) {
    const std::regex alink(R"re(name="ALink Name"\s+value="([^"]*)")re", std::regex::icase);
    // A set per name counts a topic once, even if it declares the same name repeatedly.
    std::map<std::string, std::set<std::string>> topicsByName;
    for (const std::string& topic : help_->Topics())
        for (const std::string& name : Matches(help_->Read(topic).value_or(""), alink))
            topicsByName[name].insert(topic);
    ASSERT_EQ(topicsByName.count(""), 0u);
    for (const char* shared : {"Temperature", "Energy", "RejectedMoves", "BoxSize", "Classroom"}) {
        SCOPED_TRACE(shared);
        EXPECT_GE(topicsByName[shared].size(), 2u);
    }
    // Compares the whole set, so a second topic declaring this name would fail as well.
    EXPECT_EQ(topicsByName["IsingMagnet"], std::set<std::string>{"/ising.htm"});
}

}  // namespace
