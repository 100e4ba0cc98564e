// The "Begin Full Calculation" button: one run of the gas engine, drawn in the
// plot window and reported in the status label.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include "gas/Experiment.h"
#include "gas/Simulation.h"
#include "platform/accessibility.h"
#include "platform/ui.h"
#include "shell/RunGuard.h"
#include "shell/frmPlotGas.h"
#include "shell/frmTamrixMain.h"

namespace {

// The engine's view of the windows. Once the shut-down has begun every window
// is on its way out: nothing more is drawn or shown, and the run is told to stop.
class WindowRunView : public gas::RunView {
  public:
    WindowRunView(frmTamrixMain& window, frmPlotGas& plot, QLabel& status)
        : window_(window), plot_(&plot), status_(status) {}

    void SetStatus(const std::string& text) override {
        if (live()) status_.setText(QString::fromStdString(text));
    }
    bool Yield() override { return window_.yieldToEvents() && live(); }
    void SizePlot() override {
        if (!live()) return;
        plot_->setHeightTwips(5000);
        plot_->setWidthTwips(5000);
    }
    void SetPlotScale(std::int32_t boxLength) override {
        if (!live()) return;
        const float edge = static_cast<float>(boxLength);
        plot_->setScaleTop(edge);
        plot_->setScaleHeight(-edge);
        plot_->setScaleWidth(edge);
    }
    void ShowPlot() override {
        if (live()) plot_->showWindow();
    }
    void DrawParticles(const gas::GasState& state, float radius) override {
        if (!live()) return;
        plot_->clear();
        for (std::int32_t p = 1; p <= state.ParticleCount; ++p) {
            const auto index = static_cast<std::size_t>(p);
            plot_->circle(static_cast<float>(state.PosX[index]),
                          static_cast<float>(state.PosY[index]), radius);
        }
    }
    bool AskToBegin() override {
        if (!live()) return false;
        // The plot window has just been shown, and so is the active window.
        platform::MessageBox(std::string(), "Enter or OK to Begin", plot_);
        return live();
    }
    void SetBusyPointer(bool busy) override {
        if (!live()) return;
        const auto pointer =
            busy ? platform::MousePointer::Hourglass : platform::MousePointer::Arrow;
        platform::SetMousePointer(&window_, pointer);
        plot_->setPointer(pointer);
    }
    void Beep() override {
        if (live()) platform::Beep();
    }
    void ShowConfigLimit(const std::string& prompt, const std::string& title) override {
        if (live()) platform::MessageBox(prompt, title);
    }
    void ShowRefusal(const std::string& message) override {
        if (live()) platform::MessageBox(message);
    }

  private:
    bool live() const { return !window_.shuttingDown() && !plot_.isNull(); }

    frmTamrixMain& window_;
    QPointer<frmPlotGas> plot_;
    QLabel& status_;
};

}  // namespace

void frmTamrixMain::cmdCompute_Click() {
    RunGuard guard(*this);
    if (!guard.started() || plot_.isNull()) return;

    const gas::RunInputs inputs{Text4->text().toStdString(), Text2->text().toStdString(),
                                Text1->text().toStdString(), Combo1->currentIndex()};
    const QString statusBefore = Label8->text();
    WindowRunView view(*this, *plot_, *Label8);
    const gas::RunResult result = gas::RunGas(state_, inputs, view, gasOptions_, nullptr);
    // The next run of the independent generator takes the next seed, as
    // tamrix-gas --runs does, so the status line's seed repeats each run.
    if (result.End == gas::RunEnd::Finished && gasOptions_.Kind == gas::Generator::Independent)
        ++gasOptions_.Seed;
    // A refused run leaves the status label as the last run left it.
    if (result.End == gas::RunEnd::Refused && !shuttingDown_) Label8->setText(statusBefore);
    if (result.End == gas::RunEnd::Finished) platform::AnnounceTextOf(Label8);
}
