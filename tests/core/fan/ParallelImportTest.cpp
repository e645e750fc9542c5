// SPDX-License-Identifier: GPL-3.0-or-later
// Fan worksheets are read on several threads at once: the family must be the
// same bytes as a reading on one thread, and a failure the one a reading one
// by one would meet first.
#include <gtest/gtest.h>

#include <cstdlib>

#include "../WorkbookWriter.h"
#include "fan/ImportFan.h"
#include "project/ProjectFile.h"

using namespace brovik;
using namespace brovik::testing;

namespace {

// Restores BROVIK_THREADS when the test ends.
struct Threads {
    explicit Threads(const char* n) { ::setenv("BROVIK_THREADS", n, 1); }
    ~Threads() { ::unsetenv("BROVIK_THREADS"); }
};

// Fans of a few lines each, values that differ per fan and per row; the
// sheets named in broken hold a property column without numbers.
std::string fanWorkbook(const std::filesystem::path& file, int fans, const std::vector<int>& broken = {}) {
    std::vector<SheetSpec> sheets;
    for (int f = 0; f < fans; ++f) {
        SheetSpec s{"Fan " + std::to_string(f), {{std::string("Angle"), std::string("Flow"), std::string("Ps"),
                                                  std::string("P")}}};
        const bool bad = std::find(broken.begin(), broken.end(), f) != broken.end();
        for (int r = 0; r < 60; ++r) {
            const double angle = 20.0 + 5.0 * (r % 4);
            if (bad) s.rows.push_back({std::string("x")});
            else s.rows.push_back({angle, 1000.0 * f + 37.1 * r, 0.1 + 0.013 * r + 0.001 * f, 2.0 + 0.07 * r});
        }
        sheets.push_back(std::move(s));
    }
    return writeWorkbook(file, sheets);
}

Map argumentsFor(const std::string& file, int fans) {
    List configurations;
    for (int f = 0; f < fans; ++f) configurations.emplace_back(f);
    List data;
    for (long long c : {1, 2, 3, -1, -1, -1, -1, -1, -1}) data.emplace_back(c);
    return Map{{"File Name", file},       {"Configurations", configurations}, {"Diameter", 24.0},
               {"Drive", "Direct"},       {"Frequency", "60 Hz"},             {"Interpolation Values", 0},
               {"Data", data},            {"Interpolation Property", "Blade Angle"},
               {"Units", "Imperial"},     {"FEI Base", 1},                    {"Measured RPM", "1750"}};
}

std::string failureOf(const Map& args) {
    try {
        importFamily(args);
    } catch (const ImportError& e) {
        return e.what();
    }
    return "(no failure)";
}

}  // namespace

TEST(ParallelImport, SameBytesAsOneThread) {
    const int fans = 24;
    const Map args = argumentsFor(fanWorkbook(testFolder("parallel_same") / "fans.xlsx", fans), fans);
    std::string one, many;
    {
        Threads t("1");
        one = encodeCbor(Value(importFamily(args)));
    }
    {
        Threads t("5");
        std::size_t calls = 0, last = 0;
        many = encodeCbor(Value(importFamily(args, [&](std::size_t done, std::size_t total) {
            ++calls;
            last = done;
            EXPECT_EQ(total, static_cast<std::size_t>(fans));
        })));
        EXPECT_EQ(calls, static_cast<std::size_t>(fans));
        EXPECT_EQ(last, static_cast<std::size_t>(fans));
    }
    EXPECT_EQ(one, many);
    EXPECT_GT(one.size(), 24u * 60 * 9 * 8);  // every fan's data is there
}

TEST(ParallelImport, FirstFailingSheetInWorkbookOrderIsReported) {
    const int fans = 16;
    const Map args = argumentsFor(fanWorkbook(testFolder("parallel_fail") / "fans.xlsx", fans, {13, 6, 9}), fans);
    for (const char* threads : {"1", "2", "7"}) {
        SCOPED_TRACE(threads);
        Threads t(threads);
        EXPECT_EQ(failureOf(args), "Cannot read data for Blade Angles in fan: Fan 6");
    }
}
