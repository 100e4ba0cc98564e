// Installation checks of the help class: where the HTML Help control and the
// browser control are registered, their file versions and release names, and
// whether they reach the minimum levels a caller names by code.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helpclass/HTMLHelp.h"
#include "helpclass/TextRules.h"
#include "platform/filesearch/FileSearch.h"
#include "platform/registry/Registry.h"
#include "platform/version/Version.h"

namespace {

// This key and the browser key below are read under HKCR, and the value found is taken as the path
// of the control's file.
constexpr const char* kHHControlKey =
    "CLSID\\{4662DAB0-D393-11D0-9A56-00C04FB68B66}\\InprocServer32";
constexpr const char* kBrowserControlKey =
    "CLSID\\{0A89A860-D7B1-11CE-8350-444553540000}\\InProcServer32";
// HHInstalled opens this key under HKLM; its presence alone is the answer and no value is read.
constexpr const char* kHHTypeLibraryKey =
    "SOFTWARE\\Classes\\TypeLib\\{ADB880A2-D8FF-11CF-9377-00AA003B7A11}";

// Version resources are read into a buffer of at most this many bytes.
constexpr platform::DWORD kVersionBufferLimit = 64000;
// Room for 255 characters and the closing NUL; GetLongPath answers a longer result with an empty
// path.
constexpr std::size_t kLongPathBuffer = 256;

// Pairs a code that a caller of HHVerifyMinConfig passes with the lowest version that satisfies
// it.
struct CodeAndVersion {
    std::int32_t code;
    const char* minimum;
};

// These texts are compared as numbers, part by part, so they may have fewer parts or other zero
// padding than GetFileVersion produces.
constexpr CodeAndVersion kMinimumHHVersions[] = {
    {16, "4.72.7290"}, {17, "4.72.7323"}, {18, "4.72.7325"}, {19, "4.72.8164.0"},
    {20, "4.73.8252"}, {21, "4.73.8412"}, {22, "4.73.8474"}, {23, "4.73.8561"},
    {24, "4.74.8566"}, {25, "4.74.8637"}, {26, "4.74.8702"},
};

constexpr CodeAndVersion kMinimumIEVersions[] = {
    {256, "4.70.1155"},      {257, "4.70.1158"},      {258, "4.70.1215"},
    {259, "4.70.1300"},      {260, "4.71.1008.3"},    {261, "4.71.1712.5"},
    {262, "4.72.2106.7"},    {263, "4.72.3110.03"},   {264, "4.72.3612.1707"},
    {265, "5.00.0518.5"},    {266, "5.00.0910.1308"}, {267, "5.00.2014.213"},
    {268, "5.00.2314.1000"}, {269, "5.00.2614.3500"}, {270, "5.0.2717.2000"},
    {271, "5.00.2721.1400"}, {272, "5.00.2919.800"},  {273, "5.00.2919.3800"},
};

struct Release {
    const char* version;
    const char* name;
};

// Unlike the minimums, these rows are matched as whole texts, so zeros count. Version 4.72, build
// 7290, revision 0 is formatted by GetFileVersion as "4.72.7290.00" and finds the first row;
// "4.72.7290" would find none.
constexpr Release kHHReleases[] = {
    {"4.72.7290.00", "1.0"},
    {"4.72.7323.00", "1.1"},
    {"4.72.7325.00", "1.1a"},
    {"4.72.8164.00", "1.1b"},
    {"4.73.8252.00", "1.2"},
    {"4.73.8412.00", "1.21"},
    {"4.73.8474.00", "1.21a"},
    {"4.73.8561.00", "1.22"},
    {"4.74.8566.00", "1.3 Windows 2000 Beta"},
    {"4.74.8637.00", "1.3 IE 5.5 Platform Preview Beta"},
    {"4.74.8702.00", "1.3"},
};

constexpr Release kIEReleases[] = {
    {"4.70.1155.0000", "3.0"},
    {"4.70.1158.0000", "3.0 OSR2"},
    {"4.70.1215.0000", "3.02"},
    {"4.70.1300.0000", "3.02"},
    {"4.71.1008.3000", "4.0 PP2"},
    {"4.71.1712.5000", "4.0"},
    {"4.72.2106.7000", "4.01"},
    {"4.72.3110.0300", "4.0 SP1"},
    {"4.72.3612.1707", "4.0 SP2"},
    {"5.00.0518.5000", "5.0 beta 1"},
    {"5.00.0910.1308", "5.0 beta 2"},
    {"5.00.2014.2130", "5.0"},
    {"5.00.2314.1000", "5.0a (Office 2000)"},
    {"5.00.2614.3500", "5.0b (Windows 98 SE)"},
    {"5.00.2717.2000", "5.0c (Icon Security Issue Update)"},
    {"5.00.2721.1400", "5.0d (ImportExport Favorites Issue Update)"},
    {"5.00.2919.800", "5.x (Windows 2000 RC1, build 5.00.2072)"},
    {"5.00.2919.3800", "5.x (Windows 2000 RC2, build 5.00.2128)"},
    {"5.00.2919.6307", "5.01"},
    {"5.50.3825.1300", "5.5 Platform Preview"},
};

using helpclass::EqualsIgnoreCase;

// The first matching row wins. The table's length is deduced from the array, so a new row needs no
// other change.
template <std::size_t N>
std::string ReleaseName(const Release (&table)[N], const std::string& version) {
    for (const Release& row : table) {
        if (EqualsIgnoreCase(row.version, version)) return row.name;
    }
    return "unknown";
}

template <std::size_t N>
const char* MinimumFor(const CodeAndVersion (&table)[N], std::int32_t code) {
    for (const CodeAndVersion& row : table) {
        if (row.code == code) return row.minimum;
    }
    // Null tells HHVerifyMinConfig that the code is not in the table, which it treats as a failed
    // check.
    return nullptr;
}

// The dot-separated numbers of a version text, each without leading zeros; nothing
// when the text is not such a list (empty, "unknown", a stray character).
std::optional<std::vector<std::string>> NumericParts(std::string_view text) {
    std::vector<std::string> parts;
    while (true) {
        const std::size_t dot = text.find('.');
        // With no dot left, dot is npos and substr takes the whole remainder as the last part.
        std::string_view part = text.substr(0, dot);
        // The empty-part test also rejects doubled and trailing dots: "4..72" and "4.72." are both
        // no version.
        if (part.empty() ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        while (part.size() > 1 && part.front() == '0') part.remove_prefix(1);
        // Parts stay as text, so a long run of digits cannot overflow a number type.
        parts.emplace_back(part);
        if (dot == std::string_view::npos) return parts;
        text.remove_prefix(dot + 1);
    }
}

// Whether an installed version reaches a minimum, part by part as numbers;
// missing parts count as 0, so "4.72.7290.00" reaches "4.72.7290". A text that is
// no version (a failed lookup's empty text or "unknown") reaches nothing.
bool ReachesMinimum(const std::string& installed, const std::string& minimum) {
    const auto have = NumericParts(installed);
    const auto need = NumericParts(minimum);
    if (!have || !need) return false;
    const std::size_t count = std::max(have->size(), need->size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::string a = i < have->size() ? (*have)[i] : "0";
        const std::string b = i < need->size() ? (*need)[i] : "0";
        // Without leading zeros, the part with more digits is the larger number, as "10" is
        // against "9". Only parts of equal length may be compared as text on the next line.
        if (a.size() != b.size()) return a.size() > b.size();
        // The first differing part decides: "4.74.8702.00" against "4.73.8252" ends at 74 over 73,
        // and the builds are not looked at.
        if (a != b) return a > b;
    }
    // Equal in every part, which counts as reaching the minimum.
    return true;
}

// The registered path: the value's text from "name=text\r".
std::string ValueText(const std::string& line) {
    // Cutting at the first "=" keeps any later one as part of the path: "x=C:\a=b.ocx\r" gives
    // "C:\a=b.ocx".
    const std::size_t equals = line.find('=');
    std::string text = equals == std::string::npos ? line : line.substr(equals + 1);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

bool FileIsThere(const std::string& path) {
    platform::WIN32_FIND_DATA found;
    const platform::HANDLE search = platform::FindFirstFile(path.c_str(), &found);
    if (search == platform::INVALID_HANDLE_VALUE) return false;
    // Only the presence of a match matters, so the search handle is released at once; each
    // successful search needs its own FindClose.
    platform::FindClose(search);
    return true;
}

std::string Padded(unsigned value, int digits) {
    // The width is a minimum, not a limit: 0 at two digits gives "00", while 8412 stays "8412".
    // Sixteen bytes hold the ten digits of the largest 32-bit value and the NUL.
    char text[16];
    std::snprintf(text, sizeof(text), "%0*u", digits, value);
    return text;
}

}  // namespace

// Goes from registry value to long path to file to version. Both error exits come before the
// assignment, so m_HHVersion then keeps its earlier text; a file without a usable version resource
// does set it to empty.
void HTMLHelp::ReadHHVersion() {
    const RegistryEntry entry = ReadRegistryValue("HKCR", kHHControlKey, "");
    // A value that was found gives a Line with at least "=" and a carriage return, so an empty
    // Line means not found, even where the stored path is empty.
    if (entry.Line.empty()) {
        ShowErrorMessage(std::string("Hhctrl.ocx is not registered.  ") +
                         "Please install HTML Help.");
        return;
    }
    const std::string path = GetLongPath(ValueText(entry.Line));
    if (!FileIsThere(path)) {
        ShowErrorMessage(std::string("Hhctrl.ocx is not in its registered location.  ") +
                         "Please reinstall HTML Help.");
        return;
    }
    m_HHVersion = GetFileVersion(path);
}

// Follows the same route as ReadHHVersion for the browser control, with the same rule that an
// error exit leaves m_IEVersion untouched.
void HTMLHelp::ReadIEVersion() {
    const RegistryEntry entry = ReadRegistryValue("HKCR", kBrowserControlKey, "");
    if (entry.Line.empty()) {
        ShowErrorMessage(std::string("Shdocvw.dll is not registered.  ") +
                         "Please install Internet Explorer.");
        return;
    }
    const std::string path = GetLongPath(ValueText(entry.Line));
    if (!FileIsThere(path)) {
        ShowErrorMessage(std::string("Internet Explorer is not in its registered location.  ") +
                         "Please reinstall Internet Explorer.");
        return;
    }
    m_IEVersion = GetFileVersion(path);
}

void HTMLHelp::SetHHFriendlyName() {
    // Looks the version up only when none is stored. The "unknown" that HHVerifyMinConfig may
    // store counts as a text, so it is not read again and gives the name "unknown".
    if (m_HHVersion.empty()) ReadHHVersion();
    m_HHFriendlyName = ReleaseName(kHHReleases, m_HHVersion);
}

void HTMLHelp::SetIEFriendlyName() {
    if (m_IEVersion.empty()) ReadIEVersion();
    m_IEFriendlyName = ReleaseName(kIEReleases, m_IEVersion);
}

// A file without a usable version resource gives the empty text, which names no
// release and reaches no minimum.
std::string HTMLHelp::GetFileVersion(const std::string& FilePath) {
    platform::DWORD handle = 0;
    platform::DWORD size = platform::GetFileVersionInfoSize(FilePath.c_str(), &handle);
    if (size == 0) return {};
    // The fixed version record sits near the start of the resource, so capping the size does not
    // cut it off.
    size = std::min(size, kVersionBufferLimit);
    std::vector<std::uint8_t> buffer(size);
    if (!platform::GetFileVersionInfo(FilePath.c_str(), handle, size, buffer.data())) return {};
    const void* value = nullptr;
    platform::UINT length = 0;
    // The length is checked before the copy, so that memcpy cannot read past a record that is too
    // short.
    if (!platform::VerQueryValue(buffer.data(), size, "\\", &value, &length) ||
        length < sizeof(platform::VS_FIXEDFILEINFO)) {
        return {};
    }
    platform::VS_FIXEDFILEINFO info;
    // The returned pointer leads into the buffer; copying the record out avoids relying on its
    // alignment there.
    std::memcpy(&info, value, sizeof(info));
    // Each 32-bit half packs two 16-bit numbers: 0x0004004A is major 4 and minor 74.
    const unsigned major = info.dwFileVersionMS >> 16;
    const unsigned minor = info.dwFileVersionMS & 0xFFFFu;
    const unsigned build = info.dwFileVersionLS >> 16;
    const unsigned revision = info.dwFileVersionLS & 0xFFFFu;
    std::string text = std::to_string(major) + "." + Padded(minor, 2) + ".";
    // A build of 0 is left out and the revision padded to four digits: 5, 0, 0, 7 becomes
    // "5.00.0007", whereas 4, 74, 8702, 0 becomes "4.74.8702.00".
    if (build != 0) {
        text += Padded(build, 2) + "." + Padded(revision, 2);
    } else {
        text += Padded(revision, 4);
    }
    return text;
}

std::string HTMLHelp::GetLongPath(const std::string& Path) {
    // Short names carry a "~", so a path without one is returned as it is, with no system call.
    if (Path.find('~') == std::string::npos) return Path;
    // Codes 4 and 5 stand for the systems that have GetLongPathName. Every other code, 0 included,
    // takes the folder walk below.
    if (GetOSVersionCode() >= 4) {
        char converted[kLongPathBuffer] = {};
        const platform::DWORD length =
            platform::GetLongPathName(Path.c_str(), converted, sizeof(converted));
        // 0 is a failure; a length past the buffer is the size it would need.
        if (length == 0 || length >= sizeof(converted)) return {};
        return TrimAtNull(std::string(converted, sizeof(converted)));
    }

    // Older systems: find each folder in turn and take its long name.
    std::string path = Path;
    // Quotes must go first, because the split below counts characters from the drive letter.
    if (!path.empty() && path.front() == '"') path.erase(0, 1);
    if (!path.empty() && path.back() == '"') path.pop_back();
    // Expects a drive path. "C:\PROGRA~1\a.ocx" splits into head "C:" and rest "PROGRA~1\a.ocx";
    // the backslash between them is dropped and put back when parts are joined.
    std::string head = path.substr(0, 2);
    std::string rest = path.size() > 3 ? path.substr(3) : std::string();
    // Each pass moves one folder from rest to head under its long name, so the next search runs in
    // a folder already resolved. Rest shrinks every time, which ends the loop when no backslash
    // remains.
    for (std::size_t cut = rest.find('\\'); cut != std::string::npos; cut = rest.find('\\')) {
        const std::string component = rest.substr(0, cut);
        platform::WIN32_FIND_DATA found;
        const platform::HANDLE search =
            platform::FindFirstFile((head + "\\" + component).c_str(), &found);
        // One folder that cannot be found makes the whole path unusable, so the result is empty
        // rather than half converted.
        if (search == platform::INVALID_HANDLE_VALUE) return {};
        const std::string longName =
            TrimAtNull(std::string(found.cFileName, sizeof(found.cFileName)));
        platform::FindClose(search);
        head += "\\" + longName;
        rest.erase(0, cut + 1);
    }
    // What remains is the file's own name, which is joined as written.
    return head + "\\" + rest;
}

std::string HTMLHelp::TrimAtNull(const std::string& Text) {
    // Without a NUL, find gives npos and the whole text is returned.
    return Text.substr(0, Text.find('\0'));
}

// Gives 1, 3 and 5 for NT major versions 3, 4 and 5, 2 and 4 for minor versions 0 and 10 of the
// other Windows line, and 0 for a failed call or anything else. GetLongPath compares with >=, so
// the order of the codes matters.
std::int32_t HTMLHelp::GetOSVersionCode() {
    platform::OSVERSIONINFO info;
    std::memset(&info, 0, sizeof(info));
    // GetVersionEx requires the record's size to be filled in before the call.
    info.dwOSVersionInfoSize = sizeof(info);
    std::memset(info.szCSDVersion, ' ', sizeof(info.szCSDVersion));
    if (!platform::GetVersionEx(&info)) return 0;
    if (info.dwPlatformId == platform::VER_PLATFORM_WIN32_WINDOWS) {
        if (info.dwMinorVersion == 0) return 2;
        if (info.dwMinorVersion == 10) return 4;
        return 0;
    }
    if (info.dwPlatformId == platform::VER_PLATFORM_WIN32_NT) {
        if (info.dwMajorVersion == 3) return 1;
        if (info.dwMajorVersion == 4) return 3;
        if (info.dwMajorVersion == 5) return 5;
    }
    return 0;
}

bool HTMLHelp::RegistryKeyExists(const std::string& KeyPath) {
    platform::HKEY key = 0;
    if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, KeyPath.c_str(), 0,
                               platform::KEY_QUERY_VALUE, &key) != platform::ERROR_SUCCESS) {
        return false;
    }
    // The key was opened only to see that it exists, so it is closed straight away.
    return platform::RegCloseKey(key) == platform::ERROR_SUCCESS;
}

// Both components are read and judged even when the first falls short, so that both friendly names
// are set on return. With code 24 the minimum is "4.74.8566", which an installed "4.73.8561.00"
// misses at the second part. The parameters are references but are not changed.
bool HTMLHelp::HHVerifyMinConfig(std::int32_t& MinHHVersion, std::int32_t& MinIEVersion) {
    ReadHHVersion();
    ReadIEVersion();
    bool okHH = false;
    if (const char* minimum = MinimumFor(kMinimumHHVersions, MinHHVersion)) {
        okHH = ReachesMinimum(m_HHVersion, minimum);
    } else {
        // A code outside the table fails the check and also replaces the version just read, so the
        // friendly name becomes "unknown" as well.
        m_HHVersion = "unknown";
    }
    bool okIE = false;
    if (const char* minimum = MinimumFor(kMinimumIEVersions, MinIEVersion)) {
        okIE = ReachesMinimum(m_IEVersion, minimum);
    } else {
        m_IEVersion = "unknown";
    }
    // The names come last because they are looked up from the version texts as the checks above
    // leave them.
    SetHHFriendlyName();
    SetIEFriendlyName();
    return okHH && okIE;
}

bool HTMLHelp::HHInstalled() {
    return RegistryKeyExists(kHHTypeLibraryKey);
}

// Errors while a text property does its lookup are not the reader's concern:
// the read answers the text as it stands.
std::string HTMLHelp::HHVersion() {
    // The version field is assigned as the last step of the lookup, so an exception leaves the
    // earlier text to be returned.
    try {
        ReadHHVersion();
    } catch (...) {
    }
    return m_HHVersion;
}

std::string HTMLHelp::IEVersion() {
    try {
        ReadIEVersion();
    } catch (...) {
    }
    return m_IEVersion;
}

std::string HTMLHelp::HHFriendlyName() {
    // Uses a stored version when there is one, whereas HHVersion looks it up on each read. If the
    // lookup throws, the earlier name is returned.
    try {
        SetHHFriendlyName();
    } catch (...) {
    }
    return m_HHFriendlyName;
}

std::string HTMLHelp::IEFriendlyName() {
    try {
        SetIEFriendlyName();
    } catch (...) {
    }
    return m_IEFriendlyName;
}
