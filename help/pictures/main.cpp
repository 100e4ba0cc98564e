// Draws the help's pictures of a gas run from the engine itself: the run's
// last picture as the plot window would show it, written as a PNG.
//   tamrix-help-picture OUT.png SPECIES_INDEX KELVIN ANGSTROMS CONFIGURATIONS program|independent
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <string>
#include <vector>

#include "gas/Experiment.h"
#include "gas/GasState.h"
#include "gas/Simulation.h"

namespace {

// Keeps what the run last asked the plot window to draw.
class LastPicture : public gas::SilentRunView {
  public:
    void SetPlotScale(std::int32_t box) override { box_ = box; }
    void DrawParticles(const gas::GasState& state, float radius) override {
        radius_ = radius;
        Capture(state);
    }
    void Capture(const gas::GasState& state) {
        x_.assign(state.PosX.begin() + 1, state.PosX.begin() + 1 + state.ParticleCount);
        y_.assign(state.PosY.begin() + 1, state.PosY.begin() + 1 + state.ParticleCount);
    }

    QImage Paint(int side) const {
        QImage image(side, side, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
        painter.drawRect(0, 0, side - 1, side - 1);
        painter.setPen(QPen(Qt::black, 1));
        const double scale = static_cast<double>(side) / box_;
        for (std::size_t i = 0; i < x_.size(); ++i)
            painter.drawEllipse(QPointF(x_[i] * scale, side - y_[i] * scale), radius_ * scale,
                                radius_ * scale);
        return image;
    }

  private:
    std::int32_t box_ = 1;
    std::vector<std::int32_t> x_, y_;
    double radius_ = 0.0;
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 7) {
        std::fprintf(stderr,
                     "usage: tamrix-help-picture OUT.png SPECIES_INDEX KELVIN ANGSTROMS "
                     "CONFIGURATIONS program|independent\n");
        return 2;
    }
    const auto generator = gas::GeneratorNamed(argv[6]);
    if (!generator) {
        std::fprintf(stderr, "tamrix-help-picture: unknown generator %s\n", argv[6]);
        return 2;
    }
    gas::GasState state;
    gas::InitializeGasState(state);
    LastPicture view;
    gas::ExperimentOptions options;
    options.Kind = *generator;
    const gas::RunInputs inputs{argv[5], argv[4], argv[3], std::atoi(argv[2])};
    const gas::RunResult run = gas::RunGas(state, inputs, view, options, nullptr);
    if (run.End != gas::RunEnd::Finished) {
        std::fprintf(stderr, "tamrix-help-picture: %s\n", run.Refusal.c_str());
        return 2;
    }
    // The plot window redraws only every 1000 steps; the picture is the end itself.
    view.Capture(state);
    std::printf("%s\n", run.ResultText.c_str());
    return view.Paint(240).save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
