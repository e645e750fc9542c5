// SPDX-License-Identifier: GPL-3.0-or-later
// Selecting a fan for a duty point over the 40-fan benchmark run (100 points
// x 111 blade angles per fan), against the same selection with numpy
// (selection_anchor.py), both in this one benchmark run. Prepare first:
//
//   /usr/bin/python3 bench/make_selection_bench.py build
//   BROVIK_BENCH_DIR=build/bench BROVIK_SOURCE_DIR=. build/bench/bench_selection
//
// The anchor times its selections itself (loading and Python's start-up
// excluded) and reports processor time as manual time and wall time as the
// counter "wall_s".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "BenchFiles.h"
#include "project/ProjectFile.h"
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

void BM_Selection(benchmark::State& state) {
    const Value& root = project();
    const DutyPoint point{duty().at("flow").toDouble(), duty().at("pressure").toDouble(), PressureKind::Static};
    const std::string run = duty().at("run").asText();
    std::size_t kept = 0, fans = 0;
    for (auto _ : state) {
        Selection s = selectFans(root, run, point);
        kept = s.candidates.size();
        fans = kept + s.rejected.size();
        benchmark::DoNotOptimize(s);
    }
    state.counters["fans"] = static_cast<double>(fans);
    state.counters["kept"] = static_cast<double>(kept);
}

void BM_AnchorNumpy(benchmark::State& state) {
    const std::string command = "/usr/bin/python3 " + sourceDir() + "/bench/selection_anchor.py " + benchDir() +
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

BENCHMARK(BM_Selection)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_AnchorNumpy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

BENCHMARK_MAIN();
