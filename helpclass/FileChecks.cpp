// The help class's checks on a help file's name and presence, its lookup of
// registered help files, and its general reader of registry text values.
#include <algorithm>
#include <cstddef>
#include <new>
#include <string_view>
#include <vector>

#include "helpclass/HTMLHelp.h"
#include "helpclass/TextRules.h"
#include "platform/filesearch/FileSearch.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"

namespace {

using helpclass::EqualsIgnoreCase;
using helpclass::HasEnding;

constexpr const char* kHelpFilesKey = "Software\\Microsoft\\Windows\\HTML Help";

// Buffer sizes of the registry enumeration and of the expansion of
// environment references.
constexpr platform::DWORD kNameBufferLength = 2048;
constexpr platform::DWORD kExpandBufferLength = 2048;

// Only "\" separates inside the program.
std::string BareName(const std::string& path) {
    const std::size_t last = path.rfind('\\');
    return last == std::string::npos ? path : path.substr(last + 1);
}

// The file search: a directory of that name is not a help file, so only a
// file counts as found. The search handle is closed at once.
bool FileFound(const std::string& programPath) {
    platform::WIN32_FIND_DATA found{};
    const platform::HANDLE search = platform::FindFirstFile(programPath.c_str(), &found);
    if (search == platform::INVALID_HANDLE_VALUE) return false;
    platform::FindClose(search);
    return (found.dwFileAttributes & platform::FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Closes a registry key however the function that opened it ends.
class OpenKey {
  public:
    explicit OpenKey(platform::HKEY key) : key_(key) {}
    ~OpenKey() { platform::RegCloseKey(key_); }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    platform::HKEY get() const { return key_; }

  private:
    platform::HKEY key_;
};

// The text of a string value: the bytes up to the first NUL, and never past
// the bytes the store reported (a value written without its NUL stays bounded).
std::string TextUpToNul(const std::vector<char>& buffer, std::size_t length) {
    length = std::min(length, buffer.size());
    const auto end =
        std::find(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length), '\0');
    return std::string(buffer.begin(), end);
}

std::string ExpandEnvironmentReferences(const std::string& text) {
    std::vector<char> expanded(kExpandBufferLength, '\0');
    platform::DWORD needed =
        platform::ExpandEnvironmentStrings(text.c_str(), expanded.data(), kExpandBufferLength);
    // A folder longer than the usual buffer is expanded whole rather than cut
    // short into the name of some other folder.
    if (needed > kExpandBufferLength) {
        expanded.assign(needed, '\0');
        needed = platform::ExpandEnvironmentStrings(text.c_str(), expanded.data(), needed);
    }
    if (needed == 0 || needed > expanded.size()) return std::string();
    return TextUpToNul(expanded, expanded.size());
}

}  // namespace

bool HTMLHelp::ValidateChmFile(const std::string& FileName) {
    if (!HasEnding(FileName, "chm")) {
        ShowWarningMessage(FileName + " is not a valid HTML Help file.");
        return false;
    }
    return true;
}

bool HTMLHelp::EnsureFileExists(std::string& FileToFind) {
    if (FileToFind.find('\\') == std::string::npos) {
        HHCheckRegistry(FileToFind);
        // The registration properties keep an earlier file's values when the
        // lookup does not run (an empty name or a wrong ending); they count only
        // when they describe this very name.
        if (!m_HHRegFileName.empty() && m_HHRegFileName == FileToFind) {
            // The registered folder keeps its own trailing "\".
            FileToFind = m_HHRegFilePath + m_HHRegFileName;
        } else {
            FileToFind = platform::ApplicationFolder() + "\\" + FileToFind;
        }
    }
    if (!FileFound(FileToFind)) {
        ShowWarningMessage("The file " + FileToFind + " does not exist.\n" +
                           "Please make sure the correct path and file name have been specified.");
        return false;
    }
    return true;
}

std::optional<bool> HTMLHelp::HHCheckRegistry(std::string& FileToCheck) {
    if (FileToCheck.empty()) return std::nullopt;
    m_HHRegFileExists = false;
    if (!ValidateChmFile(FileToCheck)) return false;

    const std::string bareName = BareName(FileToCheck);
    const RegistryEntry entry = ReadRegistryValue("HKLM", kHelpFilesKey, bareName);
    if (!EqualsIgnoreCase(entry.Name, bareName)) {
        m_HHRegFileName.clear();
        m_HHRegFilePath.clear();
        return false;
    }

    m_HHRegFileName = entry.Name;
    // Line is the stored name (as long as the bare name it matched), "=", the
    // value's text and one carriage return.
    std::string folder = entry.Line.substr(std::min(entry.Line.size(), bareName.size() + 1));
    if (!folder.empty() && folder.back() == '\r') folder.pop_back();
    m_HHRegFilePath = folder;

    std::string testedPath = m_HHRegFilePath + "\\" + m_HHRegFileName;
    if (EnsureFileExists(testedPath)) m_HHRegFileExists = true;
    return false;
}

RegistryEntry HTMLHelp::ReadRegistryValue(const std::string& RootName, const std::string& SubKey,
                                          const std::string& ValueName) {
    RegistryEntry result;
    const HKEY root = GetRootKeyHandle(RootName);
    if (root == 0) return result;

    HKEY handle = 0;
    if (platform::RegOpenKeyEx(root, SubKey.c_str(), 0, platform::KEY_QUERY_VALUE, &handle) !=
        platform::ERROR_SUCCESS) {
        return result;
    }
    const OpenKey key(handle);

    try {
        std::vector<char> nameBuffer(kNameBufferLength, '\0');
        for (platform::DWORD index = 0;; ++index) {
            platform::DWORD nameLength = kNameBufferLength;
            platform::DWORD type = platform::REG_NONE;
            platform::DWORD dataSize = kNameBufferLength;
            if (platform::RegEnumValue(key.get(), index, nameBuffer.data(), &nameLength, nullptr,
                                       &type, nullptr, &dataSize) != platform::ERROR_SUCCESS) {
                break;
            }
            if (type != platform::REG_SZ && type != platform::REG_EXPAND_SZ) continue;
            const std::string storedName(nameBuffer.data(),
                                         std::min<std::size_t>(nameLength, kNameBufferLength));
            if (!EqualsIgnoreCase(storedName, ValueName)) continue;

            // One byte more than reported, so that even an empty value has a buffer.
            std::vector<char> data(static_cast<std::size_t>(dataSize) + 1, '\0');
            platform::DWORD readType = platform::REG_NONE;
            platform::DWORD readSize = dataSize;
            if (platform::RegQueryValueEx(key.get(), storedName.c_str(), nullptr, &readType,
                                          reinterpret_cast<platform::BYTE*>(data.data()),
                                          &readSize) != platform::ERROR_SUCCESS) {
                break;
            }
            std::string text = TextUpToNul(data, readSize);
            if (readType == platform::REG_EXPAND_SZ) text = ExpandEnvironmentReferences(text);

            result.Name = ValueName;
            result.Line = storedName + "=" + text + "\r";
            break;
        }
    } catch (const std::bad_alloc&) {
        // A value too large to hold reads as not found; the key still closes.
    }
    return result;
}

HTMLHelp::HKEY HTMLHelp::GetRootKeyHandle(const std::string& RootName) {
    struct RootKey {
        const char* name;
        HKEY key;
    };
    static constexpr RootKey kRootKeys[] = {
        {"HKCU", platform::HKEY_CURRENT_USER},   {"HKLM", platform::HKEY_LOCAL_MACHINE},
        {"HKU", platform::HKEY_USERS},           {"HKDD", platform::HKEY_DYN_DATA},
        {"HKCC", platform::HKEY_CURRENT_CONFIG}, {"HKCR", platform::HKEY_CLASSES_ROOT},
    };
    for (const RootKey& root : kRootKeys) {
        if (EqualsIgnoreCase(RootName, root.name)) return root.key;
    }
    // Outside the table: no key, which every caller reads as "nothing there".
    return 0;
}
