// SPDX-License-Identifier: GPL-3.0-or-later
// The map of a selected fan: the duty point marked and labelled where the
// page's axes put it, the two lines of a blade-angle fan around it, and for a
// speed fan the system curve and the scaled curve through the duty point.
#include <gtest/gtest.h>

#include "SelectionFixtures.h"
#include "model/TagPath.h"
#include "plotting/RecordingCanvas.h"
#include "plotting/DataSheet.h"
#include "plotting/SelectionPlot.h"

namespace brovik {
namespace {

using namespace selectiontest;

const RecordingCanvas::Curve* curveLabelled(const RecordingCanvas& canvas, const std::string& text) {
    for (const auto& c : canvas.curves)
        if (c.label && c.label->text == text) return &c;
    return nullptr;
}

const RecordingCanvas::Curve* dutyMark(const RecordingCanvas& canvas) {
    for (const auto& c : canvas.curves)
        if (c.style.marker == Marker::Circle) return &c;
    return nullptr;
}

PlotContext pageContext(const Value& root, int page) {
    PlotContext ctx;
    ctx.root = &root;
    ctx.plotIndex = page;
    return ctx;
}

TEST(SelectionPlot, SpeedFanWithSystemCurveAndScaledCurve) {
    Value root = rootWith(speedFan({1000, 2000}));
    const DutyPoint duty{500, 4.6875, PressureKind::Static};
    const Selection s = selectFans(root, "Run", duty);
    ASSERT_EQ(s.candidates.size(), 1u);
    const Candidate& c = s.candidates[0];

    RecordingCanvas canvas;
    std::vector<std::string> errors;
    const auto error = plotSelection(canvas, pageContext(root, 1), "Run", duty, c,
                                     [&](const std::string& e) { errors.push_back(e); });
    EXPECT_FALSE(error);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(canvas.calls.front(), "clearPlot");
    EXPECT_EQ(canvas.calls.back(), "showPlot");

    // The duty point at flow / static pressure, labelled above it with the
    // speed and power (power with the selection table's decimals).
    const auto* mark = dutyMark(canvas);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->x, std::vector<double>{500});
    EXPECT_EQ(mark->y, std::vector<double>{4.6875});
    const auto* label = curveLabelled(canvas, "1250 RPM \u00b7 3.9062 HP");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->x, std::vector<double>{500});
    EXPECT_GT(label->y[0], 4.6875);
    // The 1000 RPM line at 1250 RPM passes through it.
    const auto* scaled = curveLabelled(canvas, "1250 RPM");
    ASSERT_NE(scaled, nullptr);
    EXPECT_DOUBLE_EQ(scaled->x[1], 500);
    EXPECT_DOUBLE_EQ(scaled->y[1], 4.6875);
    // The system curve: dashed, through the origin and the duty point.
    const RecordingCanvas::Curve* system = nullptr;
    for (const auto& curve : canvas.curves)
        if (curve.style.lineStyle == LineStyle::Dashed) system = &curve;
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->y.front(), 0.0);
    for (std::size_t i = 0; i < system->x.size(); ++i)
        EXPECT_NEAR(system->y[i], 4.6875 * (system->x[i] / 500) * (system->x[i] / 500), 1e-12);
    EXPECT_GT(system->x.back(), 500);

    // Axes of flow and power: the point sits at its power; no system curve.
    Value* entries = root.get("Processed Data")->get("Run")->get("Fam")->get("Fan")->get("Entries");
    entries->asList()[1].get("axis")->asMap().set("Ychoice", "Power");
    plotSelection(canvas, pageContext(root, 2), "Run", duty, c, {});
    mark = dutyMark(canvas);
    ASSERT_NE(mark, nullptr);
    EXPECT_DOUBLE_EQ(mark->y[0], c.properties[Power]);
    for (const auto& curve : canvas.curves) EXPECT_NE(curve.style.lineStyle, LineStyle::Dashed);
}

TEST(SelectionPlot, BladeAngleFanBetweenItsLines) {
    const Map fan = processedFan(processedData({straight(4, 1, 60), straight(6, 2, 70)}), {20, 30}, "Blade Angle");
    const Value root = rootWith(fan);
    const DutyPoint duty{500, 3, PressureKind::Static};
    const Candidate c = selectFans(root, "Run", duty).candidates.at(0);
    RecordingCanvas canvas;
    plotSelection(canvas, pageContext(root, 1), "Run", duty, c, {});
    // The two lines around the point, and the point.
    ASSERT_EQ(canvas.curves.size(), 4u);
    EXPECT_EQ(canvas.curves[0].x, (std::vector<double>{0, 1000}));
    EXPECT_EQ(canvas.curves[0].y, (std::vector<double>{4, 0}));
    EXPECT_EQ(canvas.curves[1].y, (std::vector<double>{6, 2}));
    EXPECT_NE(curveLabelled(canvas, "25.0\u00b0 \u00b7 2.5000 HP"), nullptr);
    // The lines around the point are labelled with their angles: the lower
    // at its end, the upper at its start.
    ASSERT_TRUE(canvas.curves[0].label);
    EXPECT_EQ(canvas.curves[0].label->text, "20.0\u00b0");
    ASSERT_EQ(canvas.texts.size(), 1u);
    EXPECT_EQ(canvas.texts[0].text, "30.0\u00b0");
    EXPECT_EQ(canvas.texts[0].x, 0);
    EXPECT_EQ(canvas.texts[0].y, 6);
    const auto* mark = dutyMark(canvas);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->x, std::vector<double>{500});
    EXPECT_EQ(mark->y, std::vector<double>{3});

    // A fan that misses the duty point shows its map without a mark.
    const Candidate miss = selectFan(root, fan, "Fam", "Fan", {500, 10, PressureKind::Static});
    plotSelection(canvas, pageContext(root, 1), "Run", duty, miss, {});
    EXPECT_TRUE(canvas.curves.empty());
}

}  // namespace
}  // namespace brovik

namespace brovik {
namespace {

using namespace selectiontest;

TEST(CandidateOverlay, CurvesThroughTheDutyPointUpToSix) {
    // Seven fans; fan k's lines are the fixture's shifted up by 0.1 k, so
    // each meets the duty point at its own angle.
    Value root = rootWith(processedFan(processedData({straight(4, 1, 60), straight(6, 2, 70)}), {20, 30},
                                       "Blade Angle"));
    Map& family = root.get("Processed Data")->asMap().at("Run").asMap().at("Fam").asMap();
    for (int k = 1; k < 7; ++k) {
        const double up = 0.1 * k;
        family.set("Fan " + std::to_string(k),
                   processedFan(processedData({straight(4 + up, 1, 60), straight(6 + up, 2, 70)}), {20, 30},
                                "Blade Angle"));
    }
    DutyPoint duty{500, 3, PressureKind::Static};
    duty.units = {"m3/h", "Pa", ""};
    duty.flow = 500 * 0.00047194745 * 3600;
    duty.pressure = 3 * 248.84;
    const Selection s = selectFans(root, "Run", duty);
    ASSERT_EQ(s.candidates.size(), 7u);

    RecordingCanvas canvas;
    drawCandidateOverlay(canvas, root, "Run", duty, s.candidates);
    std::size_t curves = 0;
    for (const auto& c : canvas.curves) {
        if (c.info.role != "curve") continue;
        ++curves;
        // Each curve passes through the duty point, in m3/h and Pa.
        bool through = false;
        for (std::size_t i = 0; i < c.x.size(); ++i)
            through |= std::abs(c.x[i] - duty.flow) < 1e-9 && std::abs(c.y[i] - duty.pressure) < 1e-9;
        EXPECT_TRUE(through) << *c.value;
        ASSERT_TRUE(c.value);
        EXPECT_NE(c.value->find("\u00b0end"), std::string::npos);
    }
    EXPECT_EQ(curves, kMaxCompared);
    const auto* mark = dutyMark(canvas);
    ASSERT_NE(mark, nullptr);
    EXPECT_NEAR(mark->x[0], duty.flow, 1e-9);
    EXPECT_EQ(canvas.xlabel, "Volume Flow [m3/h]");
}

}  // namespace
}  // namespace brovik
