// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "FanFixtures.h"
#include "files/AtomicFile.h"
#include "files/FileAccess.h"
#include "project/ProjectFile.h"
#include "interpolation/InterpolationRun.h"

using namespace brovik;
using namespace brovik::testing;
namespace fs = std::filesystem;

namespace {

Value project() {
    return projectWith({
        {"Axial", familyRecord("Blade Angle", {{"Fan B", angleFan({25, 30, 35, 40})}, {"Fan A", angleFan({20, 28})}})},
        {"Speeds", familyRecord("RPM", {{"Fan S", speedFan({1000, 2200, 3600})}})},
    });
}

Map options(const std::string& name = "Run") {
    return Map{{"Interpolation Name", name},
               {"Angle Interpolation", List{Value("Axial")}},
               {"Angle Steps", "1"},
               {"Angle Method", "linear"},
               {"Performance Steps", "20"},
               {"Performance Method", "cubic"},
               {"Extrapolate Flow", false},
               {"Extrapolate Pressure", true},
               {"RPM Interpolation", List{Value("Speeds")}},
               {"RPM Steps", "100"},
               {"RPM Method", "linear"},
               {"Min RPM", "500"},
               {"Max RPM", "4000"}};
}

const Map& node(const Value& root, std::initializer_list<const char*> keys) {
    const Value* v = &root;
    for (const char* k : keys) v = &v->asMap().at(k);
    return v->asMap();
}

std::vector<double> anglesOf(const Map& fan) { return fan.at("Interpolation Angles").asArray().data(); }

std::vector<double> range(double from, double to, double step) {
    std::vector<double> v;
    for (double x = from; x <= to; x += step) v.push_back(x);
    return v;
}

}  // namespace

TEST(InterpolationRun, StoresFamiliesAndFansInOrder) {
    Value root = project();
    const Value input = root.asMap().at("Input Data");
    std::size_t calls = 0, lastTotal = 0;
    interpolateFan(root, options(), [&](std::size_t done, std::size_t total) {
        ++calls;
        EXPECT_EQ(done, calls);
        lastTotal = total;
    });
    EXPECT_EQ(calls, 3u);
    EXPECT_EQ(lastTotal, 3u);
    const Map& run = node(root, {"Processed Data", "Run"});
    EXPECT_EQ(run.keys(), (std::vector<std::string>{"e", "Axial", "Speeds"}));
    EXPECT_EQ(run.at("e"), Value(1));
    const Map& axial = run.at("Axial").asMap();
    EXPECT_EQ(axial.keys(), (std::vector<std::string>{"e", "Entries", "Fan B", "Fan A"}));
    EXPECT_EQ(axial.at("Entries").asList()[0].asMap().find("Interpolation Property"), nullptr);
    EXPECT_EQ(anglesOf(axial.at("Fan B").asMap()), range(25, 40, 1));
    EXPECT_EQ(anglesOf(axial.at("Fan A").asMap()), range(20, 28, 1));
    EXPECT_EQ(axial.at("Fan A").asMap().at("data").asArray().shape(), (std::vector<std::size_t>{20, 9, 9}));
    EXPECT_EQ(root.asMap().at("Input Data"), input);  // the input branch is never changed
}

TEST(InterpolationRun, SpeedFamiliesAreExtendedByTheFanLaws) {
    struct Case {
        const char* minRpm;
        const char* maxRpm;
        double lowest, highest;
    };
    const Case cases[] = {
        {"500", "4000", 500, 3900},   // 4000 itself is excluded
        {"500", "4001", 500, 4000},
        {"1000", "3600", 1000, 3600}, // bounds at the measured speeds add nothing
        {"1100", "3500", 1000, 3600}, // bounds inside the measured range add nothing
    };
    for (const auto& c : cases) {
        Value root = project();
        Map o = options();
        o.set("Min RPM", c.minRpm);
        o.set("Max RPM", c.maxRpm);
        interpolateFan(root, o);
        const Map& fan = node(root, {"Processed Data", "Run", "Speeds", "Fan S"});
        EXPECT_EQ(anglesOf(fan), range(c.lowest, c.highest, 100)) << c.minRpm << " " << c.maxRpm;
        EXPECT_EQ(fan.at("Input Angles"), Value(List{Value(1000.0), Value(2200.0), Value(3600.0)}));
    }

    Value root = project();
    interpolateFan(root, options());
    const Map& fan = node(root, {"Processed Data", "Run", "Speeds", "Fan S"});
    const NumArray& d = fan.at("data").asArray();
    ASSERT_EQ(d.dim(2), 35u);
    // Lines 500 ... 900 are the 1000 line (index 5) scaled; 3700 ... 3900 the 3600 line (index 31).
    for (std::size_t i = 0; i < d.dim(0); ++i) {
        const double f = 500.0 / 1000.0, g = 3900.0 / 3600.0;
        EXPECT_DOUBLE_EQ(d(i, 0, 0), d(i, 0, 5) * f);
        EXPECT_DOUBLE_EQ(d(i, 5, 0), d(i, 5, 5) * f * f);
        EXPECT_DOUBLE_EQ(d(i, 1, 0), d(i, 5, 0) - (d(i, 5, 5) - d(i, 1, 5)) * f * f);
        EXPECT_DOUBLE_EQ(d(i, 2, 0), d(i, 2, 5) * f * f * f);
        EXPECT_DOUBLE_EQ(d(i, 4, 0), d(i, 4, 5) + 50 * std::log10(f));
        EXPECT_DOUBLE_EQ(d(i, 0, 34), d(i, 0, 31) * g);
        EXPECT_NEAR(d(i, 3, 0), d(i, 3, 5), 1e-9);  // efficiencies recomputed, unchanged by the laws
        EXPECT_GT(d(i, 7, 34), 0.0);
    }
}

TEST(InterpolationRun, ReplacesARunOfTheSameNameInPlace) {
    Value root = project();
    Map& processed = root.asMap().at("Processed Data").asMap();
    processed.set("Run", Map{{"e", 0}, {"Old", processedFamilySkeleton()}});
    processed.set("Later", Map{{"e", 0}});
    Map o = options();
    o.set("RPM Interpolation", List{});
    interpolateFan(root, o);
    EXPECT_EQ(processed.keys(), (std::vector<std::string>{"e", "Run", "Later"}));
    EXPECT_EQ(processed.at("Run").asMap().keys(), (std::vector<std::string>{"e", "Axial"}));
}

TEST(InterpolationRun, RefusalsNameTheFaultAndLeaveTheTreeAlone) {
    struct Case {
        std::string what;
        std::function<void(Value&, Map&)> change;
        std::vector<std::string> message;  // fragments
    };
    const NumArray threePoints = lineArray(fanCurve(28, 3));
    auto repeated = fanCurve(28, 6);
    repeated[3].flow = repeated[2].flow;
    auto flat = fanCurve(28, 6);
    for (auto& r : flat) r.staticPressure = 1.0;
    auto setLine = [](Value& root, const NumArray& line) {
        root.asMap().at("Input Data").asMap().at("Axial").asMap().at("Fan A").asMap().set("28.0",
                                                                                          lineRecord(line, "Blade Angle"));
    };
    const Case cases[] = {
        {"points text", [](Value&, Map& o) { o.set("Performance Steps", "many"); },
         {"number of points along the performance curves", "\"many\""}},
        {"negative points", [](Value&, Map& o) { o.set("Performance Steps", "-1"); }, {"of 0 or more"}},
        {"angle step text", [](Value&, Map& o) { o.set("Angle Steps", "1,5"); }, {"blade angle step", "\"1,5\""}},
        {"angle step 0", [](Value&, Map& o) { o.set("Angle Steps", "0"); },
         {"Fan \"Fan B\" of family \"Axial\"", "step of 0", "25.0", "40.0"}},
        {"tiny step", [](Value&, Map& o) { o.set("Angle Steps", "1e-9"); }, {"Fan B", "more than a million"}},
        {"unknown kind", [](Value&, Map& o) { o.set("Angle Method", "spline"); }, {"\"spline\"", "cubic"}},
        {"empty lowest rpm", [](Value&, Map& o) { o.set("Min RPM", ""); }, {"lowest RPM"}},
        {"no highest rpm", [](Value&, Map& o) { o.erase("Max RPM"); }, {"highest RPM"}},
        {"rpm step 0", [](Value&, Map& o) { o.set("RPM Steps", "0"); }, {"RPM step", "above 0"}},
        {"too few lines", [](Value&, Map& o) { o.set("Angle Method", "quadratic"); },
         {"Fan \"Fan A\" of family \"Axial\"", "holds 2 lines", "quadratic", "at least 3"}},
        {"too few points", [&](Value& r, Map&) { setLine(r, threePoints); },
         {"Fan \"Fan A\" of family \"Axial\", line 28.0", "3 points", "cubic", "at least 4"}},
        {"equal flows", [&](Value& r, Map&) { setLine(r, lineArray(repeated)); }, {"line 28.0", "same volume flow"}},
        {"no zero pressure", [&](Value& r, Map&) { setLine(r, lineArray(flat)); }, {"line 28.0", "zero static pressure"}},
        {"unknown family", [](Value&, Map& o) { o.set("RPM Interpolation", List{Value("Nope")}); },
         {"no imported fan family \"Nope\""}},
        {"reserved name", [](Value&, Map& o) { o.set("Interpolation Name", "Entries"); }, {"reserved"}},
        {"empty name", [](Value&, Map& o) { o.set("Interpolation Name", ""); }, {"name"}},
        {"nothing chosen",
         [](Value&, Map& o) {
             o.set("Angle Interpolation", List{});
             o.set("RPM Interpolation", List{});
         },
         {"at least one fan family"}},
    };
    for (const auto& c : cases) {
        Value root = project();
        root.asMap().at("Processed Data").asMap().set("Run", Map{{"e", 0}});
        Map o = options();
        c.change(root, o);
        const Value before = root;
        try {
            interpolateFan(root, o);
            ADD_FAILURE() << c.what << ": no refusal";
        } catch (const InterpolationRunError& e) {
            for (const auto& fragment : c.message)
                EXPECT_NE(std::string(e.what()).find(fragment), std::string::npos)
                    << c.what << ": \"" << e.what() << "\" lacks \"" << fragment << "\"";
        }
        EXPECT_EQ(root, before) << c.what;
    }
}

TEST(InterpolationRun, AngleFamiliesNeedNoSpeedBounds) {
    Value root = project();
    Map o = options();
    o.set("RPM Interpolation", List{});
    o.set("Min RPM", "");
    o.erase("Max RPM");
    o.set("RPM Steps", "x");
    EXPECT_NO_THROW(interpolateFan(root, o));
}

TEST(InterpolationRun, AStreamedRunSavesTheFileOfTheStoredRun) {
    // More fans than two threads make ahead, families without fans before
    // and after them; a run of the same name is replaced in place, a node
    // after it stays after it.
    std::vector<std::pair<std::string, Map>> fans;
    for (int f = 0; f < 11; ++f)
        fans.emplace_back("Fan " + std::to_string(f), angleFan({20.0 + f, 26.0 + f, 31.0 + f, 40.0}, 10));
    Value root = projectWith({{"Axial", familyRecord("Blade Angle", std::move(fans))},
                              {"Empty", familyRecord("Blade Angle", {})},
                              {"Speeds", familyRecord("RPM", {{"Fan S", speedFan({1000, 2200, 3600})}})}});
    Map& processed = root.asMap().at("Processed Data").asMap();
    processed.set("Run", Map{{"e", 0}});
    processed.set("Later", Map{{"e", 0}});
    Map o = options();
    o.set("Angle Interpolation", List{Value("Empty"), Value("Axial"), Value("Empty 2")});  // families without fans too
    root.asMap().at("Input Data").asMap().set("Empty 2", familyRecord("Blade Angle", {}));
    const fs::path dir = fs::temp_directory_path() / ("brovik-stream-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    Value whole = root;
    interpolateFan(whole, o);
    saveProject(whole, (dir / "whole.Brovik").string());

    setenv("BROVIK_THREADS", "2", 1);
    const RunOptions run = readRunOptions(o);
    const auto entries = streamedRunEntries(run);
    ASSERT_TRUE(entries.has_value());
    processed.set("Run", Map{});
    std::size_t last = 0, total = 0;
    saveProject(root, (dir / "streamed.Brovik").string(),
                StreamedMap{processed.find("Run"), *entries, [&](EntrySink& out) {
                                streamInterpolation(root, run, out, [&](std::size_t done, std::size_t all) {
                                    last = done;
                                    total = all;
                                });
                            }});
    unsetenv("BROVIK_THREADS");
    EXPECT_EQ(last, 12u);
    EXPECT_EQ(total, 12u);
    EXPECT_TRUE(readWholeFile((dir / "streamed.Brovik").string()) == readWholeFile((dir / "whole.Brovik").string()));

    // A family chosen twice is stored once: that run is not streamed.
    Map twice = o;
    twice.set("RPM Interpolation", List{Value("Speeds"), Value("Axial")});
    EXPECT_FALSE(streamedRunEntries(readRunOptions(twice)).has_value());
    fs::remove_all(dir);
}

TEST(InterpolationRun, ResultsDoNotDependOnTheNumberOfThreads) {
    // Enough fans that several threads share them; every byte of the stored
    // run must be the same as the run on one thread.
    std::vector<std::pair<std::string, Map>> fans;
    for (int f = 0; f < 9; ++f)
        fans.emplace_back("Fan " + std::to_string(f),
                          angleFan({20.0 + f, 26.0 + f, 31.0 + f, 40.0}, 12 + static_cast<std::size_t>(f)));
    const Value root = projectWith({{"Axial", familyRecord("Blade Angle", std::move(fans))},
                                    {"Speeds", familyRecord("RPM", {{"Fan S", speedFan({1000, 2200, 3600})}})}});
    Map o = options();
    o.set("Angle Method", "cubic");
    std::string single;
    for (const char* threads : {"1", "2", "5"}) {
        setenv("BROVIK_THREADS", threads, 1);
        Value copy = root;
        std::size_t last = 0;
        interpolateFan(copy, o, [&](std::size_t done, std::size_t) { last = done; });
        unsetenv("BROVIK_THREADS");
        EXPECT_EQ(last, 10u);
        const std::string bytes = encodeCbor(copy);
        if (single.empty()) single = bytes;
        else EXPECT_EQ(bytes, single) << threads << " threads";
    }
}
