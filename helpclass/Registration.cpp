// Registration of help files in the machine-wide HTML Help key: one string
// value per file, named after the file and holding its folder.
#include <cstddef>

#include "helpclass/HTMLHelp.h"
#include "platform/registry/Registry.h"

namespace {

constexpr const char* kHelpFilesKey = "Software\\Microsoft\\Windows\\HTML Help";

// Only "\" separates inside the program; the folder keeps its last "\".
std::string BareName(const std::string& path) {
    const std::size_t last = path.rfind('\\');
    return last == std::string::npos ? path : path.substr(last + 1);
}

std::string FolderOf(const std::string& path) {
    const std::size_t last = path.rfind('\\');
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

}  // namespace

void HTMLHelp::HHRegister(std::string& FileToRegister) {
    if (FileToRegister.empty()) return;
    if (!ValidateChmFile(FileToRegister)) return;

    HHCheckRegistry(FileToRegister);
    if (!m_HHRegFileName.empty()) {
        ShowInfoMessage("The file " + FileToRegister + " is already registered.  " +
                        "HHRegister will not be run as no action need be taken.");
        return;
    }

    // EnsureFileExists completes a bare name in the caller's variable; the
    // name as the caller gave it decides what is registered.
    const std::string givenName = FileToRegister;
    if (!EnsureFileExists(FileToRegister)) return;
    if (givenName.find('\\') == std::string::npos) {
        ShowWarningMessage("Cannot register " + givenName + " without having a supplied path.\"");
        return;
    }

    const std::string bareName = BareName(givenName);
    const std::string folder = FolderOf(givenName);
    FileToRegister = bareName;

    HKEY key = 0;
    platform::DWORD disposition = 0;
    if (platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, kHelpFilesKey, 0, "",
                                 platform::REG_OPTION_NON_VOLATILE,
                                 platform::KEY_CREATE_SUB_KEY | platform::KEY_SET_VALUE, nullptr,
                                 &key, &disposition) != platform::ERROR_SUCCESS) {
        ShowWarningMessage("HTML Help Class: HHRegister Error");
        return;
    }
    // The folder and its terminating NUL. A failed write gives no message: the
    // lookup below shows the registry as it really stands.
    platform::RegSetValueEx(key, bareName.c_str(), 0, platform::REG_SZ,
                            reinterpret_cast<const platform::BYTE*>(folder.c_str()),
                            static_cast<platform::DWORD>(folder.size() + 1));
    platform::RegCloseKey(key);

    std::string registeredName = bareName;
    HHCheckRegistry(registeredName);
}

void HTMLHelp::HHUnRegister(std::string& FileToUnRegister) {
    if (FileToUnRegister.empty()) return;
    if (!ValidateChmFile(FileToUnRegister)) return;

    HHCheckRegistry(FileToUnRegister);
    if (m_HHRegFileName.empty()) {
        ShowInfoMessage("The file " + FileToUnRegister + " is not registered.  " +
                        "HHUnRegister will not be run as no action need be taken.");
        return;
    }

    const std::string bareName = BareName(FileToUnRegister);
    FileToUnRegister = bareName;
    // A user who may not change the key gets no message here; the lookup below
    // still shows the file as registered.
    HKEY key = 0;
    if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, kHelpFilesKey, 0,
                               platform::KEY_SET_VALUE, &key) == platform::ERROR_SUCCESS) {
        platform::RegDeleteValue(key, bareName.c_str());
        platform::RegCloseKey(key);
    }

    std::string unregisteredName = bareName;
    HHCheckRegistry(unregisteredName);
}
