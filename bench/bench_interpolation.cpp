// SPDX-License-Identifier: GPL-3.0-or-later
// An interpolation run over the 40-fan benchmark project (cubic along the
// flow with 100 points, cubic between blade angles at 0.5 degrees), against
// the same run scripted with numpy/scipy (interpolation_anchor.py), both in
// this one benchmark run. Prepare the project first:
//
//   /usr/bin/python3 bench/make_interpolation_bench.py build
//   BROVIK_BENCH_DIR=build/bench build/bench/bench_interpolation
//
// The anchor is timed by the script itself (the project's loading and
// Python's start-up excluded): its processor time is reported as manual time
// and its wall time as the counter "wall_s". On a busy machine compare the
// anchor's manual time with the run's CPU column.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "BenchFiles.h"
#include "project/ProjectFile.h"
#include "interpolation/InterpolationRun.h"

using namespace brovik;
using namespace brovik::bench;

namespace {

const Value& project() {
    static const Value root = loadProject(benchDir() + "/interp40.Brovik");
    return root;
}

const RunOptions& options() {
    static const RunOptions o =
        readRunOptions(readBenchJson("interp40_options.json", "make_interpolation_bench.py").asMap());
    return o;
}

void BM_InterpolationRun(benchmark::State& state) {
    const Value& root = project();
    const RunOptions& o = options();
    std::size_t lines = 0;
    for (auto _ : state) {
        if (auto why = checkRun(root, o)) {
            state.SkipWithError(why->c_str());
            return;
        }
        Map run = runInterpolation(root, o);
        lines = 0;
        for (const auto& family : run)
            if (family.value.isMap())
                for (const auto& fan : family.value.asMap())
                    if (const Value* d = fan.value.get("data")) lines += d->asArray().dim(2);
        benchmark::DoNotOptimize(run);
    }
    state.counters["lines"] = static_cast<double>(lines);
}

void BM_AnchorNumpyScipy(benchmark::State& state) {
    const std::string command = "/usr/bin/python3 " + sourceDir() + "/bench/interpolation_anchor.py --project " +
                                benchDir() + "/interp40.Brovik --options " + benchDir() + "/interp40_options.json";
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

BENCHMARK(BM_InterpolationRun)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_AnchorNumpyScipy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

BENCHMARK_MAIN();
