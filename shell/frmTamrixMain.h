// The main window: the gas run's inputs, the two run buttons, the status label
// and the menus. Each handler reads the controls, calls one engine or tool and
// writes its results; the handlers live in their own files (GasRun.cpp,
// IsingRun.cpp, ToolsMenu.cpp, HelpCommand.cpp).
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <vector>

#include "gas/Experiment.h"
#include "shell/MainWindowState.h"
#include "shell/frmPlotGas.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class frmAbout;

class frmTamrixMain : public QMainWindow {
    Q_OBJECT

  public:
    // Builds the window and runs its load steps; show() it afterwards. Create it
    // with new: the shut-down unloads it (deleteLater), as it does every window.
    frmTamrixMain();
    ~frmTamrixMain() override;

    MainWindowState& state() { return state_; }
    // The gas runs' generator (tamrix --generator independent --seed N): each
    // finished run of the independent generator moves on to the next seed.
    void setGasRunOptions(const gas::ExperimentOptions& options) { gasOptions_ = options; }
    const gas::ExperimentOptions& gasRunOptions() const { return gasOptions_; }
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

    // The runs' event yield: handles pending window events, then tells whether
    // the run may go on. False once the shut-down has begun (Exit or the close
    // box during the yield): the run must then return at once and touch no
    // window, because every window is being unloaded.
    bool yieldToEvents();
    bool shuttingDown() const { return shuttingDown_; }

    // The program's loaded windows in the order they were loaded: this window
    // first, then the plot window, then any other window a handler loads. A
    // handler that loads a window (the About box) announces it here, and a
    // window that is destroyed leaves the list by itself.
    void windowLoaded(QWidget* window);
    void windowUnloaded(QWidget* window);
    std::vector<QWidget*> loadedWindows() const;

  protected:
    void closeEvent(class QCloseEvent* event) override;
    void showEvent(class QShowEvent* event) override;

  private:
    void BuildControls();
    void BuildMenus();
    void Form_Load();
    // The unload steps: help shut-down, every window unloaded, the program ended.
    void ShutDown();
    // The help command's part of the shut-down (HelpCommand.cpp).
    void HelpShutDown();

    MainWindowState state_;
    gas::ExperimentOptions gasOptions_;
    QPointer<frmPlotGas> plot_;
    // The About box while it is loaded (ToolsMenu.cpp keeps it).
    QPointer<QWidget> about_;
    std::vector<QPointer<QWidget>> loaded_;
    bool runInProgress_ = false;
    bool shuttingDown_ = false;
    bool centred_ = false;

    QComboBox* Combo1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QLineEdit* Text4 = nullptr;
    QLabel* Label8 = nullptr;
    QPushButton* cmdCompute = nullptr;
    QPushButton* Command1 = nullptr;

    friend class RunGuard;
};
