// SPDX-License-Identifier: GPL-3.0-or-later
// Save and load of a large project (200 processed fans of 100 points x 9
// properties x 30 lines) against writing and reading the same number of raw
// bytes, the physical limit of the disk and page cache.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "files/AtomicFile.h"
#include "files/FileAccess.h"
#include "project/ProjectFile.h"
#include "model/Records.h"

using namespace brovik;

namespace {

// The folder is made on the first call and its path kept for the process. The project file and the
// raw file both go there, so the two kinds of run meet the same file system.
const std::string& benchFolder() {
    static const std::string dir = [] {
        auto p = std::filesystem::temp_directory_path() / "brovik-bench-project";
        std::filesystem::create_directories(p);
        return p.string();
    }();
    return dir;
}

// Builds 10 families of 20 fans. Each fan holds 100 x 9 x 30 = 27000 doubles, or 216000 bytes, so
// the arrays alone come to 43.2 MB.
Value bigProject() {
    Value root = newProjectRoot();
    Map run{{"e", 1}};
    for (int f = 0; f < 10; ++f) {
        Map family = processedFamilySkeleton();
        for (int k = 0; k < 20; ++k) {
            NumArray data({100, 9, 30});
            // A repeating ramp from 0 to 9.972 in steps of 0.001; the index wraps at 9973, so the
            // 27000 values run through it about 2.7 times.
            for (std::size_t i = 0; i < data.size(); ++i) data.data()[i] = 0.001 * static_cast<double>(i % 9973);
            std::vector<double> angles(30);
            // Angles 10 to 39, one for each of the 30 lines in the last dimension of data.
            for (int a = 0; a < 30; ++a) angles[static_cast<std::size_t>(a)] = 10.0 + a;
            ProcessedFanSource src{"Family " + std::to_string(f), "Fan " + std::to_string(k), "Blade Angle",
                                   "Imperial", "Direct", "60 Hz", "1750", 24.0, 1};
            family.set("Fan " + std::to_string(k),
                       processedFanSkeleton(src, std::move(data), NumArray::vector(angles), {10.0, 20.0, 30.0, 40.0}));
        }
        run.set("Family " + std::to_string(f), std::move(family));
    }
    // Relies on newProjectRoot having already made the "Processed Data" map.
    root.asMap().at("Processed Data").asMap().set("Interpolation 1", std::move(run));
    return root;
}

const Value& project() {
    static const Value p = bigProject();
    return p;
}

// Encodes the project once in memory just to learn its length. The raw runs move this many bytes,
// which keeps the throughput figures comparable.
std::size_t projectBytes() {
    static const std::size_t n = encodeCbor(project()).size();
    return n;
}

void BM_SaveProject(benchmark::State& state) {
    std::string path = benchFolder() + "/big.Brovik";
    for (auto _ : state) saveProject(project(), path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * projectBytes()));
}

void BM_LoadProject(benchmark::State& state) {
    std::string path = benchFolder() + "/big.Brovik";
    // Saved here, outside the timed loop, so this run also works when it is picked alone by a
    // filter.
    saveProject(project(), path);
    // The loaded tree is a temporary, so freeing it is part of each timed iteration.
    for (auto _ : state) benchmark::DoNotOptimize(loadProject(path));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * projectBytes()));
}

// The anchor: the same number of bytes written with write + fsync, and read back.
void BM_RawWrite(benchmark::State& state) {
    std::string bytes(projectBytes(), 'x');
    std::string path = benchFolder() + "/raw.bin";
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::size_t done = 0;
        // write may accept fewer bytes than asked, so done moves the start forward until the whole
        // buffer is out.
        while (done < bytes.size()) {
            ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (w <= 0) break;
            done += static_cast<std::size_t>(w);
        }
        ::fsync(fd);
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_RawRead(benchmark::State& state) {
    std::string path = benchFolder() + "/raw.bin";
    writeFileAtomically(path, std::string(projectBytes(), 'x'));
    for (auto _ : state) benchmark::DoNotOptimize(readWholeFile(path));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * projectBytes()));
}

}  // namespace

// Wall time is used throughout because waiting for the disk does not show up as processor time.
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RawWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LoadProject)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_MAIN();
