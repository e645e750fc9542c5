// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "model/Records.h"
#include "plotting/InputPlots.h"
#include "plotting/RecordingCanvas.h"

using namespace brovik;

namespace {

// A line record as the import makes it: "data" first, then the fields.
Value lineRecord(std::vector<std::vector<double>> rows, const std::string& units = "Imperial") {
    // Cells that a row leaves out stay NAN. A row must hold at most nine values, since the copy
    // loop runs over the row's own length and not over the array's width.
    NumArray a({rows.size(), 9}, NAN);
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < rows[i].size(); ++j) a(i, j) = rows[i][j];
    Map m;
    // The array is moved into the record, so it has to be filled before this and must not be used
    // after it.
    m.set("data", std::move(a));
    m.set("e", 0);
    m.set("Interpolation Property", "Blade Angle");
    m.set("Units", units);
    return m;
}

// Input Data / Fam / FanA with lines "30.0" (stored out of flow order) and "35.0".
struct Fixture {
    Value root = newProjectRoot();
    TagPath fan = tagPathFromRootKeys({"Input Data", "Fam", "FanA"});
    TagPath line30 = tagPathFromRootKeys({"Input Data", "Fam", "FanA", "30.0"});

    // "30.0" is set before "35.0", and the tests count on that order when they take curve 0 or
    // batch 0 for the 30.0 line. The units given here go into the fan and into both lines alike.
    explicit Fixture(const std::string& units = "Imperial") {
        Map fanRec;
        fanRec.set("e", 0);
        fanRec.set("Interpolation Property", "Blade Angle");
        fanRec.set("Units", units);
        //                 Q      Ps     P      EffT  Noise  Pt     EffS   Mot   FEI
        fanRec.set("30.0", lineRecord({{1000, 1.2345, 0.51234, 70.5, 80, 1.5, 60.5, 0.9, 1.125},
                                       {3000, 0.5, 0.8, 71.5, 82, 0.9, 61.5, 0.9, 1.135},
                                       {2000, 0.9, 0.7, 72.5, 81, 1.1, 62.5, 0.9, NAN}},
                                      units));
        fanRec.set("35.0", lineRecord({{1500, 1.6, 0.9, 68, 83, 1.9, 58, 0.9, 1.0},
                                       {3500, 0.7, 1.2, 69, 85, 1.1, 59, 0.9, 1.1}},
                                      units));
        Map fam;
        fam.set("e", 0);
        fam.set("FanA", std::move(fanRec));
        // The tree is built from the inside out because each map is moved into its parent. The new
        // project must already have an "Input Data" branch, as the result of get is dereferenced
        // unchecked.
        root.get("Input Data")->asMap().set("Fam", std::move(fam));
    }
    // A TagPath written out directly runs from the leaf up to the root, so the row number comes
    // first. tagPathFromRootKeys takes the same keys in the opposite order.
    TagPath point(std::int64_t row, const std::string& line = "30.0") const {
        return TagPath{row, std::string("data"), line, std::string("FanA"), std::string("Fam"),
                       std::string("Input Data")};
    }
    // The context points at this fixture's root and does not copy it, so the fixture has to
    // outlive the context.
    PlotContext ctx(int page = 1, std::optional<std::string> plotData = std::nullopt) const {
        PlotContext c;
        c.root = &root;
        c.plotIndex = page;
        c.plotData = std::move(plotData);
        return c;
    }
};

// The selection type is derived from the path, so the two cannot disagree. No plotter is passed,
// which is enough for input data.
std::optional<std::string> redraw(RecordingCanvas& canvas, const PlotContext& ctx, const TagPath& path) {
    return updatePlot(canvas, ctx, path, getSelectedType(path));
}

}  // namespace

TEST(UpdatePlot, FanDrawsEveryLineInBlackInStoredOrder) {
    Fixture f;
    RecordingCanvas canvas;
    redraw(canvas, f.ctx(), f.fan);
    ASSERT_EQ(canvas.curves.size(), 2u);
    const auto& c = canvas.curves[0];
    // Stored order (a zigzag), not sorted by flow; the label sits at the largest flow.
    EXPECT_EQ(c.x, (std::vector<double>{1000, 3000, 2000}));
    EXPECT_EQ(c.y, (std::vector<double>{1.2345, 0.5, 0.9}));
    EXPECT_EQ(c.value, "30.0end");
    ASSERT_TRUE(c.label);
    EXPECT_EQ(c.label->text, "30.0");
    EXPECT_EQ(c.label->x, 3000);
    EXPECT_EQ(c.label->y, 0.5);
    EXPECT_EQ(c.style.color, colors::black);
    EXPECT_EQ(canvas.curves[1].value, "35.0end");
    EXPECT_EQ(canvas.calls.front(), "clearPlot");
    EXPECT_EQ(canvas.calls.back(), "showPlot");
}

TEST(UpdatePlot, SelectedLineIsAWideOrangeBandUnderItsBlackLine) {
    Fixture f;
    RecordingCanvas canvas;
    redraw(canvas, f.ctx(), f.line30);
    // Two lines give three curves: the band is an extra curve with the selected line's own data,
    // added in front of the usual two.
    ASSERT_EQ(canvas.curves.size(), 3u);
    const auto& band = canvas.curves[0];
    EXPECT_EQ(band.style.color, colors::orange);
    EXPECT_EQ(band.style.lineWidth, 4.0);
    EXPECT_EQ(band.value, "30.0end");
    // The black line of the same data comes later, so it and its label lie on top.
    EXPECT_EQ(canvas.curves[1].style.color, colors::black);
    EXPECT_EQ(canvas.curves[1].x, band.x);
    EXPECT_EQ(canvas.curves[1].y, band.y);
    EXPECT_EQ(canvas.curves[2].value, "35.0end");
}

TEST(UpdatePlot, SelectedPointIsAnOrangeRingAroundABlackDot) {
    Fixture f;
    RecordingCanvas canvas;
    redraw(canvas, f.ctx(), f.point(2));
    ASSERT_EQ(canvas.curves.size(), 4u);  // two fan lines, the point, its line
    const auto& ring = canvas.curves[2];
    EXPECT_EQ(ring.x, (std::vector<double>{2000}));
    EXPECT_EQ(ring.y, (std::vector<double>{0.9}));
    EXPECT_EQ(ring.style.color, colors::orange);
    EXPECT_EQ(ring.style.marker, Marker::Circle);
    EXPECT_EQ(ring.style.markerSize, 9.0);
    // The ring and the dots carry no value, unlike the fan's lines with "30.0end" and "35.0end",
    // so a test can tell them apart by it.
    EXPECT_FALSE(ring.value);
    const auto& dots = canvas.curves[3];
    EXPECT_EQ(dots.x, (std::vector<double>{1000, 3000, 2000}));
    EXPECT_EQ(dots.style.color, colors::black);
    EXPECT_EQ(dots.style.marker, Marker::Circle);
    EXPECT_EQ(dots.style.lineStyle, LineStyle::Solid);
    // An unset marker size means the canvas default, which must count here too. The dots have to
    // be smaller than the ring's 9, or they would cover it.
    EXPECT_LT(dots.style.markerSize.value_or(kDefaultMarkerSize), 9.0);
    EXPECT_FALSE(dots.value);
}

TEST(UpdatePlot, TitleAndLabelsFollowThePageChoiceAndUnits) {
    struct Case {
        int page;
        std::optional<std::string> plotData;
        const char* units;
        const char* title;
        const char* xlab;
        const char* ylab;
        double firstY;
    };
    const Case cases[] = {
        {1, std::nullopt, "Imperial", "Input Data: Static Pressure", "Volume Flow [CFM]",
         "Static Pressure [in.w.g.]", 1.2345},
        {1, "Total Pressure", "Metric", "Input Data: Total Pressure", "Volume Flow [m3/s]", "Total Pressure [Pa]", 1.5},
        {2, std::nullopt, "Imperial", "Input Data: Power", "Volume Flow [CFM]", "Power [HP]", 0.51234},
        {3, std::nullopt, "Imperial", "Input Data: Total Efficiency", "Volume Flow [CFM]", "Total Efficiency [%]",
         70.5},
        {3, "FEI", "Imperial", "Input Data: FEI", "Volume Flow [CFM]", "FEI  ", 1.125},
        {4, std::nullopt, "Metric", "Input Data: Noise", "Volume Flow [m3/s]", "Noise [dB(A)]", 80},
        // A typed name that is no property falls back to the page's own property.
        {2, "Powr", "Imperial", "Input Data: Power", "Volume Flow [CFM]", "Power [HP]", 0.51234},
    };
    Fixture f;
    for (const auto& c : cases) {
        RecordingCanvas canvas;
        PlotContext ctx = f.ctx(c.page, c.plotData);
        // The context's units change the axis texts but not the numbers. The records stay Imperial
        // here, and a total pressure of 1.5 is still drawn as 1.5 under "[Pa]".
        ctx.units = PlotContext::makeUnits(c.units);
        redraw(canvas, ctx, f.fan);
        EXPECT_EQ(canvas.titleText, c.title);
        EXPECT_EQ(canvas.xlabel, c.xlab);
        EXPECT_EQ(canvas.ylabel, c.ylab);
        ASSERT_FALSE(canvas.curves.empty());
        EXPECT_EQ(canvas.curves[0].y[0], c.firstY) << c.title;
    }
}

TEST(UpdatePlot, FamilyAndBranchShowAnEmptyPlotWithTitles) {
    Fixture f;
    for (const auto& path : {tagPathFromRootKeys({"Input Data", "Fam"}), tagPathFromRootKeys({"Input Data"})}) {
        RecordingCanvas canvas;
        redraw(canvas, f.ctx(), path);
        EXPECT_TRUE(canvas.curves.empty());
        EXPECT_EQ(canvas.titleText, "Input Data: Static Pressure");
        EXPECT_EQ(canvas.ylabel, "Static Pressure [in.w.g.]");
    }
    // Nothing selected, or a node that no longer exists: cleared, nothing drawn, no crash.
    RecordingCanvas canvas;
    redraw(canvas, f.ctx(), {});
    EXPECT_EQ(canvas.calls, (std::vector<std::string>{"clearPlot", "showPlot"}));
    redraw(canvas, f.ctx(), tagPathFromRootKeys({"Input Data", "Fam", "Gone"}));
    // The line has three rows, so row 17 points past its data, while the line and the fan named in
    // the path still exist and are drawn.
    redraw(canvas, f.ctx(), f.point(17));
    EXPECT_EQ(canvas.curves.size(), 3u);  // the fan's lines and the point's line, no ring
}

TEST(UpdatePlot, ProcessedFanGoesThroughThePlotterAndKeepsWhatWasDrawn) {
    Fixture f;
    RecordingCanvas canvas;
    const TagPath processed = tagPathFromRootKeys({"Processed Data", "Run", "Fam", "FanA"});
    int calls = 0;
    // The return type is spelled out because the body returns a string literal, which would
    // otherwise fix the result as a plain character pointer.
    auto plotter = [&](Canvas& c, const PlotContext&, const TagPath& path) -> std::optional<std::string> {
        ++calls;
        EXPECT_EQ(path, processed);
        c.plot({1, 2}, {3, 4}, std::nullopt, {});
        return "X - Axis and Y - Axis must be different.";
    };
    // The plotter's error text comes back to the caller, but the curve drawn before it stays on
    // the canvas and showPlot still follows.
    auto error = updatePlot(canvas, f.ctx(), processed, getSelectedType(processed), plotter);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(error, "X - Axis and Y - Axis must be different.");
    EXPECT_EQ(canvas.curves.size(), 1u);
    EXPECT_EQ(canvas.calls.back(), "showPlot");
    // Other processed kinds draw nothing.
    const TagPath run = tagPathFromRootKeys({"Processed Data", "Run"});
    EXPECT_FALSE(updatePlot(canvas, f.ctx(), run, getSelectedType(run), plotter));
    // The counter still stands at 1, so the plotter was not asked at all for a run node.
    EXPECT_EQ(calls, 1);
}

TEST(InputTable, PagesOfferTheirChoicesAndColumns) {
    EXPECT_EQ(inputPage(3).choices, (std::vector<std::string>{"Static Efficiency", "Total Efficiency", "FEI"}));
    EXPECT_EQ(inputPage(3).columns, (std::vector<std::string>{"Q", "ηₛ", "ηₜ", "FEI"}));
    EXPECT_EQ(inputPage(1).columns, (std::vector<std::string>{"Q", "Pₛ", "Pₜ"}));
    // Properties are column numbers of the data array, counted from 0: flow is column 0 and power
    // column 2, as in the fixture's rows. The pages themselves count from 1.
    EXPECT_EQ(inputPage(2).properties, (std::vector<int>{0, 2}));
    EXPECT_EQ(inputPage(4).choices, (std::vector<std::string>{"Noise"}));
}

TEST(InputTable, FanRowsAreRoundedCopiesPerLine) {
    Fixture f;
    // The comparison at the end needs this copy. If the table rounded in place, the project would
    // hold 60 where 60.5 was measured, and the two would differ.
    const Value before = f.root;
    auto model = inputTable(f.root, f.fan, 3);
    EXPECT_EQ(model.headings, inputPage(3).columns);
    // With a whole fan selected the part before the underscore is empty, while each batch puts its
    // own line's key there.
    EXPECT_EQ(model.classifier, "_Blade Angle");
    ASSERT_EQ(model.batches.size(), 2u);
    EXPECT_EQ(model.batches[0].classifier, "30.0_Blade Angle");
    EXPECT_EQ(model.batches[1].classifier, "35.0_Blade Angle");
    EXPECT_EQ(model.batches[0].tags, (std::vector<std::string>{"0", "1", "2"}));
    // Columns Q, EffS, EffT, FEI; halves to even (60.5 -> 60, 61.5 -> 62, 1.125 -> 1.12).
    const auto& rows = model.batches[0].rows;
    EXPECT_EQ(rows[0], (std::vector<double>{1000, 60, 70, 1.12}));
    EXPECT_EQ(rows[1], (std::vector<double>{3000, 62, 72, 1.14}));
    // NAN passes through the rounding unchanged. It is unequal to itself, so this row cannot be
    // compared as a whole vector like the two above.
    EXPECT_TRUE(std::isnan(rows[2][3]));
    EXPECT_FALSE(model.select);
    EXPECT_EQ(f.root, before);  // the project's values stay as measured
}

TEST(InputTable, PointSelectsItsRowOfItsLine) {
    Fixture f;
    auto model = inputTable(f.root, f.point(1), 1);
    EXPECT_EQ(model.classifier, "30.0_Blade Angle");
    ASSERT_EQ(model.batches.size(), 1u);
    // The selected row is named by its tag, the row number as text, which is how the batches tag
    // their rows.
    EXPECT_EQ(model.select, "1");
    // At three decimals 1.2345 is a tie and goes to the even digit, giving 1.234 and not 1.235.
    EXPECT_EQ(model.batches[0].rows[0], (std::vector<double>{1000, 1.234, 1.5}));
    // The line shows the same values as the point's table did.
    auto line = inputTable(f.root, f.line30, 1);
    EXPECT_EQ(line.batches[0].rows, model.batches[0].rows);
    EXPECT_FALSE(line.select);
}

TEST(InputTable, MetricFansUseTheMetricDecimals) {
    Fixture f("Metric");
    // This writes straight into the project's array. The fixture's flows are whole numbers and
    // would not show how many decimals a metric flow keeps.
    f.root.get("Input Data")->get("Fam")->get("FanA")->get("30.0")->get("data")->asArray()(0, 0) = 1.23456;
    auto page1 = inputTable(f.root, f.line30, 1);
    // Flow keeps three decimals and the pressures one in metric units, so the static pressure
    // 1.2345 becomes 1.2.
    EXPECT_EQ(page1.batches[0].rows[0], (std::vector<double>{1.235, 1.2, 1.5}));
    auto page2 = inputTable(f.root, f.line30, 2);
    EXPECT_EQ(page2.batches[0].rows[0], (std::vector<double>{1.235, 0.512}));
    // Power has four decimals in Imperial units but three in Metric, where 0.51234 was shown as
    // 0.512 above.
    EXPECT_EQ(displayPrecision(Power, "Imperial"), 4);
    EXPECT_EQ(displayPrecision(FanEnergyIndex, "Metric"), 2);
}

TEST(InputTable, OtherSelectionsGiveHeadingsOnly) {
    Fixture f;
    // The four cases are no selection, a family, a processed fan and an input fan that does not
    // exist. The headings depend on the page alone, so they must appear for all of them.
    for (const TagPath& path : {TagPath{}, tagPathFromRootKeys({"Input Data", "Fam"}),
                                tagPathFromRootKeys({"Processed Data", "R", "Fam", "FanA"}),
                                tagPathFromRootKeys({"Input Data", "Fam", "Nope"})}) {
        auto model = inputTable(f.root, path, 2);
        EXPECT_EQ(model.headings, inputPage(2).columns);
        EXPECT_TRUE(model.batches.empty());
    }
}
