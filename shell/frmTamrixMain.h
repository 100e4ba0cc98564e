// The main window: the gas run's inputs, the two run buttons, the status label
// and the menus. Each handler reads the controls, calls one engine or tool and
// writes its results; the handlers live in their own files (GasRun.cpp,
// IsingRun.cpp, ToolsMenu.cpp, HelpCommand.cpp).
#pragma once

#include <QMainWindow>
#include <memory>

#include "shell/MainWindowState.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class frmPlotGas;
class frmAbout;

class frmTamrixMain : public QMainWindow {
    Q_OBJECT

public:
    frmTamrixMain();
    ~frmTamrixMain() override;

    MainWindowState& state() { return state_; }
    frmPlotGas* plotWindow() const { return plot_; }

    // Handlers.
    void cmdCompute_Click();
    void Command1_Click();
    void mnuToolMem_Click();
    void mnuTamrixHelp_Click();
    void mnuAbout_Click();
    void mnuExit_Click();

    // True while a gas or Ising run is in progress (a second run is refused).
    bool runInProgress() const { return runInProgress_; }

protected:
    void closeEvent(class QCloseEvent* event) override;

private:
    void Form_Load();
    // The unload steps: help shut-down, every window unloaded, the program ended.
    void ShutDown();
    // The help command's part of the shut-down (HelpCommand.cpp).
    void HelpShutDown();

    MainWindowState state_;
    frmPlotGas* plot_ = nullptr;
    bool runInProgress_ = false;
    bool shuttingDown_ = false;

    QComboBox* Combo1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QLineEdit* Text4 = nullptr;
    QLabel* Label8 = nullptr;
    QPushButton* cmdCompute = nullptr;
    QPushButton* Command1 = nullptr;

    friend class RunGuard;
};
