// How long the plot window takes to paint a large gas run's particles: the
// redraw that a gas run asks for after every 1000th step.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>

#include "shell/frmPlotGas.h"

namespace {

// Helium in a 200-angstrom box: 2415 particles of radius 14.5 grid units on a
// lattice spaced 29 apart, as the starting lattice places them.
void PaintHeliumBox200(benchmark::State& state) {
    frmPlotGas plot;
    plot.setHeightTwips(5000);
    plot.setWidthTwips(5000);
    const float box = 2000.0f;
    plot.setScaleTop(box);
    plot.setScaleHeight(-box);
    plot.setScaleWidth(box);
    int drawn = 0;
    for (int y = 0; y <= 1000 && drawn < 2415; y += 29) {
        for (int x = 0; x <= 2000 && drawn < 2415; x += 29, ++drawn) {
            plot.circle(static_cast<float>(x), static_cast<float>(y), 14.5f);
        }
    }
    QImage image(plot.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        plot.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["circles"] = drawn;
}
BENCHMARK(PaintHeliumBox200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
