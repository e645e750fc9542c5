// SPDX-License-Identifier: GPL-3.0-or-later
// Redrawing a typical performance map: a processed fan of 13 blade angles
// (10 to 40 degrees) x 100 points with the curves "(min,max,5)", iso-lines of
// total efficiency "(50,80,5)" and of power "(min,max,2)", and lines of
// constant static pressure "(0.5,2.5,0.5)", on a 1600 x 1000 canvas.
//
//   BM_RedrawPerformanceMap  updatePlot of the fan until the canvas is painted
//   BM_MapToPng              the same, written to a PNG file
//   BM_RedrawExactMap        four "Exact" iso-line settings of ten values each
//                            (total and static efficiency, power, FEI) over
//                            the curves, cubic with smoothness 2, until painted
//   BM_ExactMapDrawing       the engine's part of the same: the drawing onto a
//                            recording canvas, iso-values on all cores (time
//                            it pinned with taskset -c 0 and -c 0,1 for the
//                            gain of the second core)
//
// The anchors are bench/perfmap_anchor.py and, for BM_RedrawExactMap,
// bench/perfmap_exact_anchor.py (matplotlib contour + clabel + splprep). The
// first: the same map with scipy's splprep
// and splev and matplotlib (Agg). Run on the offscreen platform:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_app_perfmap_redraw
// With --write-project FILE the program writes the project (the fan is
// "Processed Data/Run/Fam/Fan") and exits, for timing brovik-cli plot.
#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <string>

#include "project/ProjectFile.h"
#include "frame/plots/PlotCanvas.h"
#include "model/Properties.h"
#include "model/Records.h"
#include "plotting/PerformanceMap.h"
#include "plotting/RecordingCanvas.h"

using namespace brovik;

namespace {

// Line l (angle 10 + 2.5 l), point i: the same numbers the anchor draws.
Value benchProject(bool exactMap = false) {
    const std::size_t points = 100, lines = 13;
    NumArray data({points, 9, lines}, NAN);
    std::vector<double> angles;
    for (std::size_t l = 0; l < lines; ++l) {
        const double theta = 10.0 + 2.5 * static_cast<double>(l);
        angles.push_back(theta);
        const double qmax = 10000 + 1000 * (theta - 10);
        for (std::size_t i = 0; i < points; ++i) {
            const double q = qmax * static_cast<double>(i) / (points - 1);
            const double ps = (2 + 0.05 * theta) * (1 - (q / qmax) * (q / qmax));
            const double pt = ps + 1e-9 * q * q;
            const double power = 0.5 + 0.0004 * q + 0.01 * theta;
            data(i, VolumeFlow, l) = q;
            data(i, StaticPressure, l) = ps;
            data(i, TotalPressure, l) = pt;
            data(i, Power, l) = power;
            data(i, TotalEfficiency, l) = q * pt / (power * 63.62);
            data(i, StaticEfficiency, l) = q * ps / (power * 63.62);
            const double f = static_cast<double>(i) / (points - 1);
            data(i, FanEnergyIndex, l) = 0.7 + 1.2 * f * (1 - f) + 0.002 * theta;
        }
    }
    ProcessedFanSource src{"Fam", "Fan", "Blade Angle", "Imperial", "Direct", "60 Hz", "1750", 24.0, 1};
    Map fan = processedFanSkeleton(src, data, NumArray::vector(angles), {10.0, 40.0});
    Map lineSettings;
    const auto add = [&](const char* prop, const char* range) {
        Map line = defaultLineSetting("Blade Angle");
        line.set("Prop", prop);
        line.set("Range", range);
        lineSettings.set(nextLineId(lineSettings), std::move(line));
    };
    if (exactMap) {
        add("Blade Angle", "(min,max,5)");
        for (auto [prop, range] : {std::pair{"Total Efficiency", "(44,80,4)"}, std::pair{"Static Efficiency", "(35,80,5)"},
                                   std::pair{"Power", "(1.5,15,1.5)"}, std::pair{"FEI", "(0.75,1.2,0.05)"}}) {
            add(prop, range);
            Map& line = lineSettings.at(std::to_string(lineSettings.size() - 1)).asMap();
            line.set("Method", "Exact");
            line.set("Interpol", "Cubic");
            line.set("Tolerance", "2");
        }
    } else {
        // The map as older projects store it: band-searched iso-lines.
        add("Blade Angle", "(min,max,5)");
        add("Total Efficiency", "(50,80,5)");
        add("Power", "(min,max,2)");
        add("Static Pressure", "(0.5,2.5,0.5)");
        for (auto& e : lineSettings) e.value.asMap().set("Method", "Band");
    }
    fan.at("Entries").asList().at(0).asMap().set("properties", std::move(lineSettings));
    Map fam = processedFamilySkeleton();
    fam.set("Fan", std::move(fan));
    Map run{{"e", 1}};
    run.set("Fam", std::move(fam));
    Value root = newProjectRoot();
    root.asMap().at("Processed Data").asMap().set("Run", std::move(run));
    return root;
}

struct Scene {
    explicit Scene(bool exactMap = false) : root(benchProject(exactMap)) { init(); }
    Value root;
    TagPath fan = tagPathFromRootKeys({"Processed Data", "Run", "Fam", "Fan"});
    PlotContext ctx;
    plotCanvas canvas{nullptr, 9};
    ProcessedFanPlotter plotter = processedFanPlotter([](const std::string&) {});
    void init() {
        ctx.root = &root;
        canvas.resize(1600, 1000);
        canvas.show();
    }
    bool draw() { return !updatePlot(canvas, ctx, fan, std::string("Fan"), plotter).has_value(); }
};

void BM_RedrawPerformanceMap(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        if (!scene.draw()) state.SkipWithError("the map reported an error");
        QApplication::processEvents();
    }
}
BENCHMARK(BM_RedrawPerformanceMap)->Unit(benchmark::kMillisecond);

void BM_MapToPng(benchmark::State& state) {
    Scene scene;
    QTemporaryDir dir;
    const QString file = dir.filePath("map.png");
    for (auto _ : state) {
        scene.draw();
        if (!scene.canvas.writeImage(file)) state.SkipWithError("cannot write the PNG");
    }
}
BENCHMARK(BM_MapToPng)->Unit(benchmark::kMillisecond);

void BM_RedrawExactMap(benchmark::State& state) {
    Scene scene(true);
    for (auto _ : state) {
        if (!scene.draw()) state.SkipWithError("the map reported an error");
        QApplication::processEvents();
    }
}
BENCHMARK(BM_RedrawExactMap)->Unit(benchmark::kMillisecond);

void BM_ExactMapDrawing(benchmark::State& state) {
    const Value root = benchProject(true);
    PlotContext ctx;
    ctx.root = &root;
    const TagPath fan = tagPathFromRootKeys({"Processed Data", "Run", "Fam", "Fan"});
    const ProcessedFanPlotter plotter = processedFanPlotter([](const std::string&) {});
    for (auto _ : state) {
        RecordingCanvas canvas;
        canvas.setPictureSize(1600, 1000);
        if (updatePlot(canvas, ctx, fan, std::string("Fan"), plotter)) state.SkipWithError("the map reported an error");
        benchmark::DoNotOptimize(canvas.curves.data());
    }
}
// The workers' time counts too: processor time of the whole process, per wall-clock iteration.
BENCHMARK(BM_ExactMapDrawing)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--write-project") {
        saveProject(benchProject(), argv[2]);
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--write-exact-project") {
        saveProject(benchProject(true), argv[2]);
        return 0;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
