// SPDX-License-Identifier: GPL-3.0-or-later
// Curve fits and iso-lines: fits per second over a corpus of curves and over
// noisy fan curves fitted as the performance map fits them ("Cubic",
// smoothness 5), and all iso-lines of one typical performance map (4 line
// settings x 10 values, each found and fitted). bench/curves_anchor.py writes
// the inputs, times the same work with scipy and runs this program for the
// ratios:
//
//   bench_curves --corpus CASES.jsonl --noisy NOISY.jsonl --map MAP.json [benchmark flags]
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "curves/Contours.h"
#include "curves/SmoothingSpline.h"
#include "curves/fitpack/CurveFit.h"
#include "text/Json.h"

using namespace brovik;

namespace {

// One curve to fit. points holds two rows of equal use, x in points[0] and y in points[1]; closed
// chooses between the closed and the open fit.
struct FitCase {
    std::vector<std::vector<double>> points;
    int k;
    double s;
    bool closed;
    int nest;
};

// Filled by main before any benchmark is registered and only read afterwards. Empty lists, or a
// gMap whose rank is not 3, mean that the input was not given.
std::vector<FitCase> gCases;
std::vector<FitCase> gNoisy;
NumArray gMap;

// A file that cannot be opened gives an empty string, not an error.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Reads one JSON object per line and skips empty lines. Cases are appended, so giving the option
// twice joins both files.
void loadCorpus(const std::string& path, std::vector<FitCase>& into) {
    std::istringstream lines(slurp(path));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        Value v = parseJson(line);
        const Map& m = v.asMap();
        FitCase c;
        c.points.resize(2);
        for (const Value& e : m.at("x").asList()) c.points[0].push_back(e.toDouble());
        for (const Value& e : m.at("y").asList()) c.points[1].push_back(e.toDouble());
        c.k = static_cast<int>(m.at("k").asInt());
        c.s = m.at("s").toDouble();
        c.closed = m.at("closed").asBool();
        c.nest = static_cast<int>(m.at("nest").asInt());
        into.push_back(std::move(c));
    }
}

// The file nests its values as point, property, line, and gMap keeps that order. The sizes of the
// inner levels are taken from the first entry, so the list must not be empty and all entries need
// the same shape.
void loadMap(const std::string& path) {
    Value v = parseJson(slurp(path));
    const List& pts = v.asList();
    const std::size_t props = pts[0].asList().size();
    const std::size_t lines = pts[0].asList()[0].asList().size();
    gMap = NumArray({pts.size(), props, lines});
    for (std::size_t i = 0; i < pts.size(); ++i)
        for (std::size_t p = 0; p < props; ++p)
            for (std::size_t l = 0; l < lines; ++l) {
                const Value& e = pts[i].asList()[p].asList()[l];
                // JSON has no NaN, so a gap arrives as null and is turned back here.
                gMap(i, p, l) = e.isNull() ? std::nan("") : e.toDouble();
            }
}

// Evaluates each fitted curve at 100 even steps from 0 to 1, both ends included (99 / 99.0 = 1).
void fitCorpus(benchmark::State& state, bool smoothing) {
    std::vector<double> u(100);
    for (int j = 0; j < 100; ++j) u[static_cast<std::size_t>(j)] = j / 99.0;
    std::int64_t fits = 0;
    for (auto _ : state) {
        for (const FitCase& c : gCases) {
            // Splits one corpus between two benchmarks: a case with s = 0 is skipped when
            // smoothing is true and fitted when it is false.
            if ((c.s > 0) != smoothing) continue;
            fitpack::CurveFit fit = c.closed ? fitpack::fitClosedCurve(c.points, c.k, c.s, c.nest)
                                             : fitpack::fitOpenCurve(c.points, c.k, c.s, c.nest);
            auto curve = fitpack::evaluateCurve(fit.spline, u);
            benchmark::DoNotOptimize(curve);
            // Counts only the cases really fitted, over all passes, so the reported rate is fits
            // per second and not corpus passes.
            ++fits;
        }
    }
    state.SetItemsProcessed(fits);
}

void BM_FitSmoothing(benchmark::State& state) { fitCorpus(state, true); }
void BM_FitInterpolating(benchmark::State& state) { fitCorpus(state, false); }

void BM_FitNoisy(benchmark::State& state) {
    std::int64_t fits = 0;
    for (auto _ : state) {
        for (const FitCase& c : gNoisy) {
            // The empty argument is where BM_IsoLinesOfOneMap hands over the split of its contour
            // points; these curves have none.
            CurveMap map = computeSpline(c.points[0], c.points[1], {}, "Cubic", 5.0);
            benchmark::DoNotOptimize(map);
            ++fits;
        }
    }
    state.SetItemsProcessed(fits);
}

// One iso-line setting. prop is the index into the second dimension of gMap, so a map needs at
// least nine properties for the last row of the table below.
struct Setting {
    std::size_t prop;
    const char* kind;
    double tolerance;
    double band;
    const char* connect;
};
// The same four settings as the anchor's.
const Setting kSettings[] = {{2, "Cubic", 0, 0.15, "Automatic"},
                             {3, "Cubic", 2, 0.4, "Automatic"},
                             {4, "Quadratic", 0, 0.3, "Always"},
                             {8, "Linear", 0, 0.02, "Along Limits"}};

void BM_IsoLinesOfOneMap(benchmark::State& state) {
    std::int64_t curves = 0;
    for (auto _ : state) {
        for (const Setting& s : kSettings) {
            double lo = INFINITY, hi = -INFINITY;
            for (std::size_t i = 0; i < gMap.dim(0); ++i)
                for (std::size_t l = 0; l < gMap.dim(2); ++l) {
                    // The order of the arguments matters: std::min and std::max return their first
                    // argument when the comparison with NaN fails, so gaps in the map leave lo and
                    // hi as they are.
                    lo = std::min(lo, gMap(i, s.prop, l));
                    hi = std::max(hi, gMap(i, s.prop, l));
                }
            for (int v = 0; v < 10; ++v) {
                // Takes the middle of ten equal slices, so no value lies on the extremes. For a
                // range of 40 to 80 the values are 42, 46 and so on up to 78.
                const double value = lo + (hi - lo) * (v + 0.5) / 10.0;
                ContourPoints c = findContours(gMap, s.prop, 0, 1, value, s.band, s.connect);
                CurveMap map = computeSpline(c.x, c.y, c.split, s.kind, s.tolerance);
                curves += static_cast<std::int64_t>(map.size());
                benchmark::DoNotOptimize(map);
            }
        }
    }
    // Divides the total by the number of passes, giving the curves of one map.
    state.counters["curves"] = benchmark::Counter(static_cast<double>(curves), benchmark::Counter::kAvgIterations);
}

}  // namespace

int main(int argc, char** argv) {
    // Collects what this program does not know, including the program name in argv[0], for the
    // benchmark library, which would reject the input options. An input option without a file name
    // after it ends up here too.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--corpus") == 0 && i + 1 < argc) {
            loadCorpus(argv[++i], gCases);
        } else if (std::strcmp(argv[i], "--noisy") == 0 && i + 1 < argc) {
            loadCorpus(argv[++i], gNoisy);
        } else if (std::strcmp(argv[i], "--map") == 0 && i + 1 < argc) {
            loadMap(argv[++i]);
        } else {
            rest.push_back(argv[i]);
        }
    }
    // Registered at run time, since which benchmarks make sense depends on the inputs given.
    if (!gCases.empty()) {
        benchmark::RegisterBenchmark("FitSmoothing", BM_FitSmoothing)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("FitInterpolating", BM_FitInterpolating)->Unit(benchmark::kMillisecond);
    }
    if (!gNoisy.empty()) benchmark::RegisterBenchmark("FitNoisy", BM_FitNoisy)->Unit(benchmark::kMillisecond);
    if (gMap.rank() == 3) benchmark::RegisterBenchmark("IsoLinesOfOneMap", BM_IsoLinesOfOneMap)->Unit(benchmark::kMillisecond);
    if (gCases.empty() && gNoisy.empty() && gMap.rank() != 3) {
        std::cerr << "usage: bench_curves --corpus CASES.jsonl --noisy NOISY.jsonl --map MAP.json"
                     " (bench/curves_anchor.py writes them)\n";
        return 2;
    }
    // Initialize removes the flags it understands from this array and lowers n to match.
    int n = static_cast<int>(rest.size());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
