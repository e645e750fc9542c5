// SPDX-License-Identifier: GPL-3.0-or-later
// Import of the 40-fan benchmark workbook (40 fan worksheets x 12 lines x
// 200 points, keyword sheet), against the floor of just inflating the same
// zip entries: with libzip (zlib), and as the reader does it (the compressed
// bytes through libdeflate, checksum included). Times are the process's
// processor time (all threads) and wall time.
//
//   /usr/bin/python3 bench/make_bench_workbook.py build/bench/bench40.xlsx
//   BROVIK_BENCH_WORKBOOK=build/bench/bench40.xlsx build/bench/bench_import
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fan/ImportArguments.h"
#include "fan/ImportFan.h"
#include "workbook/read/OpenWorkbook.h"

using namespace brovik;

namespace {

std::string workbookPath() {
    const char* env = std::getenv("BROVIK_BENCH_WORKBOOK");
    return env ? env : "build/bench/bench40.xlsx";
}

// Callers return at once when this is false, so a missing workbook marks the benchmark as skipped
// with a message and the others still run.
bool haveWorkbook(benchmark::State& state) {
    if (std::filesystem::exists(workbookPath())) return true;
    state.SkipWithError(("no benchmark workbook at " + workbookPath() +
                         " (make it with bench/make_bench_workbook.py, or set BROVIK_BENCH_WORKBOOK)")
                            .c_str());
    return false;
}

// The arguments the import screen would make from the keyword sheet.
Map benchArguments() {
    const std::string path = workbookPath();
    Map fields = defaultImportFields();
    applyKeywordValues(fields, readFanSettings(path, importFieldKeys()));
    std::vector<long long> all;
    // Selects every fan by its position: three names give 0, 1, 2. This, like the reading of the
    // settings, happens before the timed loops.
    for (std::size_t i = 0; i < readFanNames(path).size(); ++i) all.push_back(static_cast<long long>(i));
    return importArguments(fields, path, all);
}

void BM_ImportFamily(benchmark::State& state) {
    if (!haveWorkbook(state)) return;
    const Map args = benchArguments();
    std::size_t fans = 0;
    for (auto _ : state) {
        // The family is built and destroyed in each pass, so releasing it is part of the time.
        Map family = importFamily(args);
        fans = family.size();
        benchmark::DoNotOptimize(family);
    }
    state.counters["fans"] = static_cast<double>(fans - 6);
}

// The same on one thread.
void BM_ImportFamilyOneThread(benchmark::State& state) {
    if (!haveWorkbook(state)) return;
    // Made before the thread setting changes; only the import itself runs under it.
    const Map args = benchArguments();
    ::setenv("BROVIK_THREADS", "1", 1);
    for (auto _ : state) {
        Map family = importFamily(args);
        benchmark::DoNotOptimize(family);
    }
    ::unsetenv("BROVIK_THREADS");
}

void BM_ReadAllCells(benchmark::State& state) {
    if (!haveWorkbook(state)) return;
    for (auto _ : state) {
        // Opens the workbook anew in each pass, so the time covers opening as well as going
        // through every sheet.
        auto book = workbook::read::openWorkbook(workbookPath());
        std::size_t cells = 0;
        for (std::size_t i = 0; i < book->sheetNames().size(); ++i) cells += book->sheet(i).cellCount();
        // Uses the sum, so that the compiler cannot drop the counting as work without a result.
        benchmark::DoNotOptimize(cells);
    }
}

// The floor: inflate the workbook, shared strings and every worksheet part.
void BM_InflateEntries(benchmark::State& state) {
    if (!haveWorkbook(state)) return;
    // Kept outside the loop so that its memory is reused; after the largest entry has been seen,
    // resize needs no new allocation.
    std::vector<char> buffer;
    for (auto _ : state) {
        int err = 0;
        zip_t* z = zip_open(workbookPath().c_str(), ZIP_RDONLY, &err);
        std::size_t total = 0;
        const zip_int64_t n = zip_get_num_entries(z, 0);
        for (zip_int64_t i = 0; i < n; ++i) {
            const std::string name = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
            // rfind with position 0 can match only at the start, so this is a prefix test:
            // "xl/worksheets/sheet1.xml" gives 0 and is kept, while "xl/styles.xml" is skipped.
            if (name.rfind("xl/worksheets/", 0) != 0 && name != "xl/sharedStrings.xml" && name != "xl/workbook.xml")
                continue;
            zip_stat_t st;
            zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
            // Sized to the whole inflated entry, so that a single read can fetch it.
            buffer.resize(static_cast<std::size_t>(st.size));
            zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
            total += static_cast<std::size_t>(zip_fread(f, buffer.data(), buffer.size()));
            zip_fclose(f);
        }
        // Closes the archive without writing anything back, as it was only read.
        zip_discard(z);
        benchmark::DoNotOptimize(total);
        // Assigned and not added up: every pass inflates the same entries, so the counter shows
        // the bytes of one pass.
        state.counters["bytes"] = static_cast<double>(total);
    }
}

// The floor as the reader inflates: compressed bytes, libdeflate, CRC-32.
void BM_InflateEntriesLibdeflate(benchmark::State& state) {
    if (!haveWorkbook(state)) return;
    std::vector<char> packed, buffer;
    // One decompressor serves all entries and all passes, which keeps its allocation out of the
    // timed work. It is freed after the loop.
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    for (auto _ : state) {
        int err = 0;
        zip_t* z = zip_open(workbookPath().c_str(), ZIP_RDONLY, &err);
        std::size_t total = 0;
        const zip_int64_t n = zip_get_num_entries(z, 0);
        for (zip_int64_t i = 0; i < n; ++i) {
            const std::string name = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
            if (name.rfind("xl/worksheets/", 0) != 0 && name != "xl/sharedStrings.xml" && name != "xl/workbook.xml")
                continue;
            zip_stat_t st;
            zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
            // libdeflate works on whole buffers and does not stream, so both the compressed and
            // the inflated size must be known and reserved beforehand.
            packed.resize(static_cast<std::size_t>(st.comp_size));
            buffer.resize(static_cast<std::size_t>(st.size));
            // With this flag libzip hands over the stored bytes without inflating them, so its own
            // zlib work stays out of this measurement.
            zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), ZIP_FL_COMPRESSED);
            zip_fread(f, packed.data(), packed.size());
            zip_fclose(f);
            std::size_t got = 0;
            // Zip entries hold bare deflate data without a zlib or gzip header, hence this variant
            // of the call. It expects each chosen entry to be deflated, and got receives the
            // length actually written.
            libdeflate_deflate_decompress(d, packed.data(), packed.size(), buffer.data(), buffer.size(), &got);
            total += got;
            // The checksum is computed for its cost and not compared with the one in the archive.
            // Passing it on keeps the compiler from removing the calculation.
            benchmark::DoNotOptimize(libdeflate_crc32(0, buffer.data(), got));
        }
        zip_discard(z);
        benchmark::DoNotOptimize(total);
        state.counters["bytes"] = static_cast<double>(total);
    }
    libdeflate_free_decompressor(d);
}

}  // namespace

// Processor time of the whole process includes the worker threads, which the time of the calling
// thread would miss. The number of passes is then chosen by wall time.
BENCHMARK(BM_ImportFamily)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ImportFamilyOneThread)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ReadAllCells)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_InflateEntries)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_InflateEntriesLibdeflate)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_MAIN();
