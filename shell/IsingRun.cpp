// The "Simple Ising Magnet" button: one run of the Ising engine, drawn in the
// plot window and reported in the status label.
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include "ising/IsingMagnet.h"
#include "platform/accessibility.h"
#include "platform/ui.h"
#include "shell/RunGuard.h"
#include "shell/frmPlotGas.h"
#include "shell/frmTamrixMain.h"

namespace {

class PlotWindowObserver : public ising::RunObserver {
  public:
    PlotWindowObserver(frmTamrixMain& window, frmPlotGas& plot, QLabel& status)
        : window_(window), plot_(plot), status_(status) {}

    void ClearPlot() override { plot_.clear(); }
    void DrawCircle(float x, float y, float radius) override { plot_.circle(x, y, radius); }
    bool AskToBegin() override {
        // The plot window has just been shown, and so is the active window.
        platform::MessageBox(std::string(), "Enter or OK to Begin", &plot_);
        return !window_.shuttingDown();
    }
    void ShowStatus(const std::string& text) override {
        status_.setText(QString::fromStdString(text));
    }
    bool YieldEvents() override { return window_.yieldToEvents(); }
    void Beep() override { platform::Beep(); }

  private:
    frmTamrixMain& window_;
    frmPlotGas& plot_;
    QLabel& status_;
};

}  // namespace

void frmTamrixMain::Command1_Click() {
    RunGuard guard(*this);
    if (!guard.started() || plot_.isNull()) {
        return;
    }
    frmPlotGas& plot = *plot_;
    plot.setHeightTwips(5000);
    plot.setWidthTwips(5000);
    const double beta = ising::InverseTemperature(Text1->text().toStdString());
    plot.setScaleTop(20.0f);
    plot.setScaleHeight(-20.0f);
    plot.setScaleWidth(20.0f);
    plot.showWindow();

    PlotWindowObserver observer(*this, plot, *Label8);
    if (ising::Run(beta, ising::ProgramUniformGenerator(), observer) == ising::RunEnd::Completed) {
        platform::AnnounceTextOf(Label8);
    }
}
