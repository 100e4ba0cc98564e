// HTMLHelp: the program's help class. One object stands between a window and the
// help viewer: callers set properties naming the help file, topic, keyword,
// window type and popup look, then call one operation. It also registers help
// files in the registry and reports the installed viewer and browser versions.
//
// Properties are pairs of overloads: Name() reads, Name(vData) writes.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/registry/Registry.h"
#include "platform/ui/UserInterface.h"

// The record that ReadRegistryValue returns.
struct RegistryEntry {
    std::string Name;  // the value name searched for, as the caller wrote it, when found
    std::string Line;  // stored name + "=" + value text + "\r", when found
};

// A failure that an operation does not trap and hands to its caller
// (HHDisplayPopup with a string resource that does not exist).
class HTMLHelpError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class HTMLHelp {
  public:
    using HWND = platform::HWND;
    using HKEY = platform::HKEY;

    // ---- Properties -------------------------------------------------------
    std::string HHWindow() const { return m_HHWindow; }
    void HHWindow(const std::string& vData) { m_HHWindow = vData; }
    std::string HHTopicURL() const { return m_HHTopicURL; }
    void HHTopicURL(const std::string& vData) { m_HHTopicURL = vData; }
    std::int32_t HHTopicID() const { return m_HHTopicID; }
    void HHTopicID(std::int32_t vData) { m_HHTopicID = vData; }
    std::string HHMsgTitle() const { return m_HHMsgTitle; }
    void HHMsgTitle(const std::string& vData) { m_HHMsgTitle = vData; }
    std::string HHMsgText() const { return m_HHMsgText; }
    void HHMsgText(const std::string& vData) { m_HHMsgText = vData; }
    std::string HHKeyword() const { return m_HHKeyword; }
    void HHKeyword(const std::string& vData) { m_HHKeyword = vData; }
    std::string HHDefaultURL() const { return m_HHDefaultURL; }
    void HHDefaultURL(const std::string& vData) { m_HHDefaultURL = vData; }
    std::string HHALink() const { return m_HHALink; }
    void HHALink(const std::string& vData) { m_HHALink = vData; }
    std::string CHMFile() const { return m_CHMFile; }
    void CHMFile(const std::string& vData) { m_CHMFile = vData; }
    bool HHShowOnTop() const { return m_HHShowOnTop; }
    void HHShowOnTop(bool vData) { m_HHShowOnTop = vData; }

    std::string HHRegFileName() const { return m_HHRegFileName; }
    std::string HHRegFilePath() const { return m_HHRegFilePath; }
    bool HHRegFileExists() const { return m_HHRegFileExists; }

    void HHPopupFile(const std::string& vData) { m_HHPopupFile = vData; }
    void HHPopupID(std::int32_t vData) { m_HHPopupID = vData; }
    void HHPopupText(const std::string& vData) { m_HHPopupText = vData; }
    void HHPopupType(std::int32_t vData) { m_HHPopupType = vData; }
    void HHPopupTextColor(std::uint32_t vData) { m_HHPopupTextColor = vData; }
    void HHPopupBackColor(std::uint32_t vData) { m_HHPopupBackColor = vData; }
    void HHPopupCustomTextColor(std::uint32_t vData) { m_HHPopupCustomTextColor = vData; }
    void HHPopupCustomBackColor(std::uint32_t vData) { m_HHPopupCustomBackColor = vData; }
    bool HHPopupCustomColors() const { return m_HHPopupCustomColors; }
    void HHPopupCustomColors(bool vData) { m_HHPopupCustomColors = vData; }
    void HHPopupTextFont(const std::string& vData) { m_HHPopupTextFont = vData; }
    void HHPopupTextSize(const std::string& vData) { m_HHPopupTextSize = vData; }
    void HHPopupTextBold(bool vData) { m_HHPopupTextBold = vData; }
    void HHPopupTextItalic(bool vData) { m_HHPopupTextItalic = vData; }
    void HHPopupTextUnderline(bool vData) { m_HHPopupTextUnderline = vData; }

    // Worked out on each read; each read repeats its lookup and may show its message.
    bool HHInstalled();
    std::string HHVersion();
    std::string IEVersion();
    std::string HHFriendlyName();
    std::string IEFriendlyName();

    // Returns the handle of the HTML Help window opened by one of the Display*
    // methods except HHDisplayPopup. Warns and gives 0 while there is none.
    HWND HHWndHandle();

    // ---- Public operations, in the class's declared order -------------------
    void HHDeleteJumpURLSysMenu(HWND& HH_hWnd);
    void HHDisplayTopicURL(HWND& CallingForm);
    void HHDisplayTopicID(HWND& CallingForm);
    void HHDisplaySearch(HWND& CallingForm);
    void HHDisplayKeyword(HWND& CallingForm);
    void HHDisplayIndex(HWND& CallingForm);
    void HHDisplayContents(HWND& CallingForm);
    void HHDisplayALink(HWND& CallingForm);
    void HHRegister(std::string& FileToRegister);
    void HHUnRegister(std::string& FileToUnRegister);
    // Always false, or no value when FileToCheck is empty; callers read the
    // three HHReg* properties instead.
    std::optional<bool> HHCheckRegistry(std::string& FileToCheck);
    void HHClose();
    void HHDisplayPopup(HWND& CallingForm);
    void HHInvokeWhatsThisHelp(HWND& CallingForm);
    bool HHVerifyMinConfig(std::int32_t& MinHHVersion, std::int32_t& MinIEVersion);
    bool EnsureFileExists(std::string& FileToFind);
    std::string HHSetHelpFile(std::int16_t intSelHelpFile);

  private:
    friend class HTMLHelpTestAccess;

    // Help-file checks and registry lookup.
    bool ValidateChmFile(const std::string& FileName);
    RegistryEntry ReadRegistryValue(const std::string& RootName, const std::string& SubKey,
                                    const std::string& ValueName);
    HKEY GetRootKeyHandle(const std::string& RootName);

    // Display: the two file checks and the calling-window check every Display
    // operation runs first; the owner window and the file argument it passes.
    bool DisplayChecks(const char* OperationName, HWND CallingForm);
    HWND OwnerWindow(HWND CallingForm) const;
    std::string FileArgumentWithWindowType() const;
    // One viewer call whose returned handle lands in HHWndHandle; a call that
    // fails leaves the handle as it was.
    void CallViewer(HWND Owner, const std::string& File, unsigned Command, std::uintptr_t Data);

    // Popups.
    bool ValidatePopupFile(const std::string& FileName);

    // Message boxes.
    std::int32_t ShowErrorMessage(const std::string& Message);
    std::int32_t ShowWarningMessage(const std::string& Message);
    std::int32_t ShowInfoMessage(const std::string& Message);

    // Installation checks.
    void ReadHHVersion();
    void ReadIEVersion();
    void SetHHFriendlyName();
    void SetIEFriendlyName();
    std::string GetFileVersion(const std::string& FilePath);
    std::string GetLongPath(const std::string& Path);
    std::string TrimAtNull(const std::string& Text);
    std::int32_t GetOSVersionCode();
    bool RegistryKeyExists(const std::string& KeyPath);

    // ---- Fields, in the class's order -----------------------------------
    std::string m_CHMFile;
    std::string m_HHALink;
    std::string m_HHDefaultURL;
    std::string m_HHKeyword;
    std::string m_HHMsgText;
    std::string m_HHMsgTitle;
    bool m_HHShowOnTop = false;
    std::int32_t m_HHTopicID = 0;
    std::string m_HHTopicURL;
    std::string m_HHWindow;
    std::string m_HHRegFileName;
    std::string m_HHRegFilePath;
    bool m_HHRegFileExists = false;
    std::string m_HHPopupFile;
    std::int32_t m_HHPopupType = 0;
    std::string m_HHPopupText;
    std::int32_t m_HHPopupID = 0;
    std::uint32_t m_HHPopupTextColor = 0;
    std::uint32_t m_HHPopupBackColor = 0;
    std::uint32_t m_HHPopupCustomTextColor = 0;
    std::uint32_t m_HHPopupCustomBackColor = 0;
    bool m_HHPopupCustomColors = false;
    std::string m_HHPopupTextFont;
    std::string m_HHPopupTextSize;
    bool m_HHPopupTextBold = false;
    bool m_HHPopupTextItalic = false;
    bool m_HHPopupTextUnderline = false;
    std::string m_HHVersion;
    std::string m_IEVersion;
    std::string m_HHFriendlyName;
    std::string m_IEFriendlyName;
    HWND m_HHWndHandle = 0;
};
