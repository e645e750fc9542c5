// SPDX-License-Identifier: GPL-3.0-or-later
// Selecting the fans of the 40-fan benchmark run for a duty point and writing
// the first candidate's one-page data sheet as a PDF (into memory), against
// the same with numpy and matplotlib (datasheet_anchor.py), both in this one
// benchmark run. Prepare first:
//
//   /usr/bin/python3 bench/make_selection_bench.py build
//   QT_QPA_PLATFORM=offscreen BROVIK_BENCH_DIR=build/bench BROVIK_SOURCE_DIR=. build/bench/bench_app_datasheet
//
// The anchor times its sheets itself (loading and Python's start-up
// excluded) and reports processor time as manual time and wall time as the
// counter "wall_s". Compare the sheet's CPU column with the anchor's time.
#include <QApplication>
#include <QBuffer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>

#include "BenchFiles.h"
#include "project/ProjectFile.h"
#include "frame/plots/DataSheetPage.h"
#include "selection/FanSelection.h"

using namespace brovik;
using namespace brovik::bench;

namespace {

const Value& project() {
    static const Value root = loadProject(benchDir() + "/sel40.Brovik");
    return root;
}

const Map& duty() {
    static const Value d = readBenchJson("sel40_duty.json", "make_selection_bench.py");
    return d.asMap();
}

void BM_SelectAndWriteSheet(benchmark::State& state) {
    const Value& root = project();
    const DutyPoint point{duty().at("flow").toDouble(), duty().at("pressure").toDouble(), PressureKind::Static};
    const std::string run = duty().at("run").asText();
    qint64 bytes = 0;
    for (auto _ : state) {
        Selection s = selectFans(root, run, point);
        if (s.candidates.empty()) {
            state.SkipWithError("no candidate for the duty point");
            return;
        }
        DataSheetInput in;
        in.root = &root;
        in.project = "sel40";
        in.run = run;
        in.duty = point;
        in.candidate = s.candidates.front();
        in.date = "2026-01-01";
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        if (!writeDataSheet(buffer, SheetFormat::Pdf, in)) {
            state.SkipWithError("the sheet was not written");
            return;
        }
        bytes = buffer.size();
    }
    state.counters["pdf_bytes"] = static_cast<double>(bytes);
}

void BM_AnchorMatplotlib(benchmark::State& state) {
    const std::string command = "/usr/bin/python3 " + sourceDir() + "/bench/datasheet_anchor.py " + benchDir() +
                                "/sel40.Brovik " + benchDir() + "/sel40_duty.json";
    for (auto _ : state) {
        FILE* p = popen(command.c_str(), "r");
        if (!p) {
            state.SkipWithError("cannot start the anchor");
            return;
        }
        double cpu = -1.0, wall = -1.0;
        if (std::fscanf(p, "%lf %lf", &cpu, &wall) != 2) cpu = -1.0;
        if (pclose(p) != 0 || cpu < 0.0) {
            state.SkipWithError("the anchor failed");
            return;
        }
        state.SetIterationTime(cpu);
        state.counters["wall_s"] = wall;
    }
}

}  // namespace

BENCHMARK(BM_SelectAndWriteSheet)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_AnchorMatplotlib)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
