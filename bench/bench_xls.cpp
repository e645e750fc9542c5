// SPDX-License-Identifier: GPL-3.0-or-later
// The workbook exports in memory (no file system): the 255-column x
// 5000-row rating catalog and the 10-sheet x 6000-row input workbook of
// bench/xls_bench.py. The whole commands are compared with the xlwt anchor
// from outside; see bench/README.md.
#include <benchmark/benchmark.h>

#include <cmath>

#include "catalog/Catalog.h"
#include "catalog/InputExport.h"
#include "workbook/write/SaveWorkbook.h"
#include "workbook/write/Workbook.h"

using namespace brovik;

namespace {

// Nine properties at speed ratio s and position t along the curve, from 0 to 1. Flow grows with s,
// pressure with its square and power with its cube. For s = 1 and t = 0 this gives flow 1000,
// static pressure 4.0, total pressure 4.03, power 1.5 and a total efficiency of about 42.2. s must
// be above zero, since power is a divisor.
std::vector<double> fanPoint(double s, double t) {
    double q = s * (1000 + 9000 * t), sp = s * s * (4.0 - 3.6 * t * t), tp = sp + s * s * 0.3 * (0.1 + t);
    double w = s * s * s * (1.5 + 2.0 * t);
    return {q, sp, w, q * tp / (w * 63.62), 70 + 10 * s + 3 * t, tp, q * sp / (w * 63.62), 0.9,
            0.8 + 0.4 * (1 - std::fabs(t - 0.5) * 2) * s};
}

void BM_Catalog255x5000(benchmark::State& state) {
    const std::size_t P = 100, L = 25;
    NumArray data({P, 9, L});
    std::vector<double> lines;
    for (std::size_t l = 0; l < L; ++l) lines.push_back(1000.0 + 50.0 * static_cast<double>(l));
    for (std::size_t p = 0; p < P; ++p)
        for (std::size_t l = 0; l < L; ++l) {
            // The last line, 2200, is the reference speed, so the ratio runs from about 0.45 to 1.
            // Dividing by P - 1 makes the last point land exactly on t = 1.
            auto v = fanPoint(lines[l] / lines.back(), static_cast<double>(p) / (P - 1));
            for (std::size_t k = 0; k < 9; ++k) data(p, k, l) = v[k];
        }
    std::vector<double> xlist, ylist;
    // 51 pressures from 0.8 to 2.8, times the five exported properties below, give the 255
    // columns.
    for (int g = 0; g < 51; ++g) xlist.push_back(0.8 + 0.04 * g);
    for (int i = 0; i < 5000; ++i) ylist.push_back(3000.0 + i);
    Catalog::Options opt;
    opt.y = RowMode::Flow;
    opt.xName = "Static Pressure in Inch W.G.";
    opt.yName = "CFM";
    // The three lists are filled together and must stay parallel: each index picks its own title
    // and number of decimals.
    for (int e : {5, 2, 3, 4, 8}) {
        opt.exportList.push_back(e);
        opt.exportNames.emplace_back(catalogTables("Imperial").titles[static_cast<std::size_t>(e)]);
        opt.prec.push_back(catalogTables("Imperial").decimals[static_cast<std::size_t>(e)]);
    }
    Catalog cat(data, lines, xlist, ylist, opt);
    for (auto _ : state) {
        // A new workbook for each iteration, so the sheets of one do not pile up in the next.
        workbook::write::Workbook book;
        cat.fill(book);
        std::string bytes = workbook::write::workbookBytes(book);
        benchmark::DoNotOptimize(bytes.data());
        // Megabytes of 10^6 bytes; each iteration overwrites the counter, so it shows one workbook
        // and not a sum.
        state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
    }
}
BENCHMARK(BM_Catalog255x5000)->Unit(benchmark::kMillisecond);

void BM_InputWorkbook10x6000(benchmark::State& state) {
    Map family{{"Units", "Imperial"}, {"Interpolation Property", "RPM"}};
    std::vector<NumArray> arrays;
    for (int f = 0; f < 10; ++f) {
        Map fan{{"Units", "Imperial"}, {"Interpolation Property", "RPM"}};
        // 20 speed lines of 300 points make the 6000 rows of a sheet; the speeds run from 900 to
        // 1850.
        for (int li = 0; li < 20; ++li) {
            double speed = 900.0 + 50 * li;
            NumArray a({300, 9});
            for (std::size_t p = 0; p < 300; ++p) {
                auto v = fanPoint(speed / 1900.0 * (1 + 0.01 * f), static_cast<double>(p) / 299);
                for (std::size_t k = 0; k < 9; ++k) a(p, k) = v[k];
            }
            // The speeds are whole numbers, so the cast loses nothing and the first key reads
            // "900.0".
            fan.set(std::to_string(static_cast<int>(speed)) + ".0", Value(Map{{"data", std::move(a)}}));
        }
        family.set("Fan " + std::to_string(f + 1), Value(fan));
    }
    Value node(family);
    // The loop calls createWS directly and serialises in memory, so no file is written under this
    // name.
    InputExport job("unused.xls", node);
    for (auto _ : state) {
        workbook::write::Workbook book;
        for (const MapEntry* fan : childEntries(node)) {
            // These point at the arrays inside node, which outlives the loop and is not changed by
            // it; only the keys are copied.
            std::vector<const NumArray*> lines;
            std::vector<std::string> keys;
            for (const MapEntry* line : childEntries(fan->value)) {
                lines.push_back(&line->value.get("data")->asArray());
                keys.push_back(line->key);
            }
            job.createWS(lines, keys, book, InputExport::kIndexList, fan->key);
        }
        std::string bytes = workbook::write::workbookBytes(book);
        benchmark::DoNotOptimize(bytes.data());
        state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
    }
}
BENCHMARK(BM_InputWorkbook10x6000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
