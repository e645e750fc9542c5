// SPDX-License-Identifier: GPL-3.0-or-later
// Redrawing the plot of an imported fan: 12 lines x 200 points with their
// end labels, title and axis labels, on a 1600 x 1000 canvas.
//
//   BM_RedrawInputFan   updatePlot of the fan until the canvas is painted
//   BM_RedrawToPng      the same, written to a PNG file
//
// The anchor is bench/plot_redraw_anchor.py: matplotlib (Agg) drawing the
// same lines into a figure of the same size, drawn and saved as PNG.
// Run on the offscreen platform: QT_QPA_PLATFORM=offscreen build/bench/bench_app_plot_redraw
// With --write-project FILE the program writes a project holding the fan
// ("Input Data/Family/Fan") and exits, for timing brovik-cli plot against
// the anchor's one-figure form as whole processes.
#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <string>

#include "project/ProjectFile.h"
#include "frame/plots/PlotCanvas.h"
#include "model/NumberText.h"
#include "model/Records.h"
#include "plotting/InputPlots.h"

using namespace brovik;

namespace {

// Line j, point i: the same numbers the anchor script draws.
Value benchProject() {
    Map fan;
    fan.set("e", 0);
    fan.set("Interpolation Property", "Blade Angle");
    fan.set("Units", "Imperial");
    for (int j = 0; j < 12; ++j) {
        NumArray data({200, 9}, NAN);
        for (int i = 0; i < 200; ++i) {
            const double t = i / 199.0;
            data(i, 0) = 500 + 40 * j + i * (30 + 2 * j);
            data(i, 1) = (1.5 + 0.1 * j) * (1 - t * t) + 0.05 * std::sin(i * 0.3);
        }
        Map line;
        line.set("data", std::move(data));
        line.set("Interpolation Property", "Blade Angle");
        line.set("Units", "Imperial");
        fan.set(formatShortest(20 + 2.5 * j), std::move(line));
    }
    Map family;
    family.set("Fan", std::move(fan));
    Value root = newProjectRoot();
    root.get("Input Data")->asMap().set("Family", std::move(family));
    return root;
}

struct Scene {
    Value root = benchProject();
    TagPath fan = tagPathFromRootKeys({"Input Data", "Family", "Fan"});
    PlotContext ctx;
    plotCanvas canvas{nullptr, 9};
    Scene() {
        ctx.root = &root;
        canvas.resize(1600, 1000);
        canvas.show();
    }
    // As the window does: the drawing pass queues one replot, which the
    // event loop runs, painting the widget from it.
    void redraw() {
        updatePlot(canvas, ctx, fan, std::string("Fan"));
        QApplication::processEvents();
    }
};

void BM_RedrawInputFan(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) scene.redraw();
}
BENCHMARK(BM_RedrawInputFan)->Unit(benchmark::kMillisecond);

void BM_RedrawToPng(benchmark::State& state) {
    Scene scene;
    QTemporaryDir dir;
    const QString file = dir.filePath("fan.png");
    for (auto _ : state) {
        updatePlot(scene.canvas, scene.ctx, scene.fan, std::string("Fan"));
        if (!scene.canvas.writeImage(file)) state.SkipWithError("cannot write the PNG");
    }
}
BENCHMARK(BM_RedrawToPng)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--write-project") {
        saveProject(benchProject(), argv[2]);
        return 0;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
