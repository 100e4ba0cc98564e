// The About box: title, version, description and disclaimer, and a button that
// starts the System Information tool found through the registry.
#pragma once

#include <QDialog>
#include <stdexcept>
#include <string>

#include "platform/registry/Registry.h"

class QLabel;
class QPushButton;

// A registry value that exists but holds no data at all.
class EmptyRegistryValue : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class frmAbout : public QDialog {
    Q_OBJECT

  public:
    // Loading the window runs Form_Load. The box has no owner; OK, Enter, Esc
    // and the close box unload (delete) it.
    frmAbout();

    // Finds the System Information tool and starts it, or tells the user that
    // it is unavailable. Never lets an error escape.
    void StartSysInfo();

    // Reads a REG_SZ or REG_DWORD value as text into KeyVal (other types leave
    // KeyVal as passed) and returns true; a missing key or value, or one longer
    // than 1024 bytes, gives false with KeyVal empty. A value without any data
    // throws EmptyRegistryValue. The key is closed on every path.
    bool GetKeyValue(platform::HKEY& KeyRoot, std::string& KeyName, std::string& SubKeyRef,
                     std::string& KeyVal);

  protected:
    void paintEvent(class QPaintEvent* event) override;

  private:
    void Form_Load();

    QLabel* picIcon = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblDescription = nullptr;
    QLabel* lblDisclaimer = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdSysInfo = nullptr;
};
