// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <cstdlib>

#include "text/Json.h"
#include "model/Records.h"
#include "plotting/DrawingJson.h"
#include "plotting/ColorMaps.h"
#include "plotting/Envelope.h"
#include "plotting/LabelLayout.h"
#include "plotting/PerformanceMap.h"
#include "plotting/RecordingCanvas.h"

using namespace brovik;

namespace {

// At the map's largest flow, 4000, this adds 1.6 to the static pressure.
constexpr double kVelocity = 1e-7;  // total minus static pressure = k * Q^2

// A processed fan with lines at 10, 12.5, ... 40 degrees, 30 points each, no
// noise data; an input fan "Fam"/"Fan" of two measured lines.
Value project() {
    const std::size_t points = 30, lines = 13;
    // The array is filled with NAN and the noise column is never set below. The test for the "No
    // Noise data" message depends on that.
    NumArray data({points, 9, lines}, NAN);
    std::vector<double> angles;
    for (std::size_t l = 0; l < lines; ++l) {
        double theta = 10.0 + 2.5 * static_cast<double>(l);
        angles.push_back(theta);
        // The largest flow is 1000 at 10 degrees, 1250 at 12.5 and 4000 at 40. It differs for
        // every line, so the tests can recognise a line by the flow where it ends.
        double qmax = 1000 + 100 * (theta - 10);
        for (std::size_t i = 0; i < points; ++i) {
            // Dividing by points - 1 makes the last point land on qmax itself. The cast comes
            // first, since a division of whole numbers would give 0 for every point but the last.
            double q = qmax * static_cast<double>(i) / (points - 1);
            // Static pressure falls from 2 + 0.05 * theta at zero flow to zero at qmax. The 40
            // degree line starts at 4.0, the top of the map.
            double ps = (2 + 0.05 * theta) * (1 - (q / qmax) * (q / qmax));
            double pt = ps + kVelocity * q * q;
            double power = 0.5 + 0.0004 * q + 0.01 * theta;
            data(i, VolumeFlow, l) = q;
            data(i, StaticPressure, l) = ps;
            data(i, TotalPressure, l) = pt;
            data(i, Power, l) = power;
            // Flow is a factor of both efficiencies, so every line starts at 0 percent. Static
            // efficiency also returns to 0 at qmax, where total efficiency does not.
            data(i, TotalEfficiency, l) = q * pt / (power * 63.62);
            data(i, StaticEfficiency, l) = q * ps / (power * 63.62);
            // The middle term peaks at half of qmax with 1.2 * 0.25 = 0.3. The index therefore
            // stays below 1.02 at 10 degrees and below 1.08 at 40, which bounds the values an
            // iso-line can be asked for.
            data(i, FanEnergyIndex, l) = 0.7 + 1.2 * (q / qmax) * (1 - q / qmax) + 0.002 * theta;
        }
    }
    Value root = newProjectRoot();
    ProcessedFanSource src{"Fam", "Fan", "Blade Angle", "Imperial", "Direct", "60 Hz", "1750", 24.0, 1};
    Map fan = processedFanSkeleton(src, data, NumArray::vector(angles), {10.0, 40.0});
    // The tests draw the lines they add themselves.
    for (Value& page : fan.at("Entries").asList()) page.asMap().set("properties", Map{});
    Map fam = processedFamilySkeleton();
    fam.set("Fan", fan);
    Map run{{"e", 1}};
    run.set("Fam", fam);
    root.asMap().at("Processed Data").asMap().set("Run", run);

    NumArray measured({3, 9}, NAN);
    for (std::size_t i = 0; i < 3; ++i) {
        measured(i, VolumeFlow) = 500.0 * static_cast<double>(i);
        measured(i, StaticPressure) = 2.0 - 0.5 * static_cast<double>(i);
        // The middle point has 500 flow, a pressure of 1.5 and an efficiency of 52.6. The raw data
        // tests check these numbers again as "x 53.0" and as 0.8 * 1.5.
        measured(i, TotalEfficiency) = 40.0 + 12.6 * static_cast<double>(i);
    }
    Map inFan{{"e", 0}, {"Units", "Imperial"}};
    inFan.set("10.0", Map{{"data", measured}});
    // Both measured lines hold the same three points, so the raw data comes out as two point sets
    // with equal contents.
    inFan.set("40.0", Map{{"data", measured}});
    Map inFam{{"e", 0}};
    inFam.set("Fan", inFan);
    root.asMap().at("Input Data").asMap().set("Fam", inFam);
    return root;
}

// The path is written from the leaf upwards: fan, family, run, branch.
const TagPath kFan{std::string("Fan"), std::string("Fam"), std::string("Run"), std::string("Processed Data")};

// Pages count from 1 and the list from 0. The result refers into root itself, so a change through
// it shows in the next draw, and root has to stay alive meanwhile.
Map& entry(Value& root, int page = 1) {
    return findNode(root, kFan)->asMap().at("Entries").asList()[static_cast<std::size_t>(page - 1)].asMap();
}
Map& axis(Value& root) { return entry(root).at("axis").asMap(); }

// Starts from the default settings and lets the given pairs replace them, so a test names just
// what matters to it. The first line added to a page gets the id "0", which a later test uses to
// find it again.
void addLine(Value& root, std::initializer_list<std::pair<const char*, Value>> changes) {
    Map& props = entry(root).at("properties").asMap();
    Map line = defaultLineSetting("Blade Angle");
    for (const auto& [k, v] : changes) line.set(k, v);
    props.set(nextLineId(props), line);
}

struct Drawn {
    RecordingCanvas canvas;
    std::vector<std::string> messages;
    std::optional<std::string> error;
};

std::unique_ptr<Drawn> draw(const Value& root) {
    auto d = std::make_unique<Drawn>();
    PlotContext ctx;
    ctx.root = &root;
    ctx.plotIndex = 1;
    // The callback writes into the messages of the result on the heap. It captures that vector by
    // reference, so the result must exist before the plotter is built.
    d->error = processedFanPlotter([&m = d->messages](const std::string& s) { m.push_back(s); })(d->canvas, ctx, kFan);
    return d;
}

// The placed labels in drawing order.
std::vector<std::string> labelTexts(const RecordingCanvas& c) {
    std::vector<std::string> out;
    for (const auto& t : c.texts) out.push_back(t.text);
    return out;
}

}  // namespace

TEST(PerformanceMap, BladeAngleCurvesAreLabelledAtTheirEnds) {
    Value root = project();
    // No changes means the default settings. On this map they pick every other line, from 10 to 40
    // in steps of 5.
    addLine(root, {});
    auto d = draw(root);
    ASSERT_FALSE(d->error);
    EXPECT_EQ(labelTexts(d->canvas), (std::vector<std::string>{"10", "15", "20", "25", "30", "35", "40"}));
    for (const auto& c : d->canvas.curves) {
        EXPECT_EQ(c.info.role, "curve");
        EXPECT_EQ(c.style.color, colors::black);
        EXPECT_EQ(c.style.lineWidth, 0.5);
        // "Linear" without smoothing draws the line through its own points.
        EXPECT_EQ(c.x.size(), 30u);
    }
    for (const auto& t : d->canvas.texts) EXPECT_EQ(t.role, "curve-label");
    // The 40 degree line ends at the largest flow of the map, at zero
    // pressure: its label stays at that flow, lifted into the plot area.
    EXPECT_NEAR(d->canvas.texts.back().x, 4000.0, 1e-6);
    EXPECT_GT(d->canvas.texts.back().y, 0.0);
    EXPECT_EQ(d->canvas.calls.back(), "showPlot");
    ASSERT_TRUE(d->canvas.axisLimits.x);
    // The flow axis ends 10 percent beyond the largest flow of the map, here at 4400.
    EXPECT_DOUBLE_EQ(d->canvas.axisLimits.x->second, 1.1 * 4000.0);
}

TEST(PerformanceMap, ValuesPickTheNearestLineAndLabelItWithItsOwnValue) {
    Value root = project();
    // 11.25 lies halfway between 10 and 12.5: the line listed first wins.
    addLine(root, {{"Range", "12.7,11.25"}, {"Label", "Show"}});
    auto d = draw(root);
    ASSERT_EQ(d->canvas.curves.size(), 2u);
    // The labels follow the order in which the values were typed. 12.7 is 0.2 away from 12.5 and
    // comes first, then the tie at 11.25 gives 10.
    EXPECT_EQ(labelTexts(d->canvas), (std::vector<std::string>{"12.5", "10"}));
    EXPECT_NEAR(d->canvas.texts[0].x, 1250.0, 1e-6);  // the 12.5 line
    EXPECT_NEAR(d->canvas.texts[1].x, 1000.0, 1e-6);  // the 10 line
}

// Labels name the line drawn, with the decimals its value needs (at most one
// more than the range is written in), free of stepping noise.
TEST(PerformanceMap, CurveLabelsReadAsTheLinesValues) {
    struct Case {
        const char* range;
        std::vector<std::string> labels;
    };
    // In (25,27,1) the value 26 is 0.3 away from 25.7 and 0.4 from 26.4, so 25.7 is named.
    // Likewise 33 goes to 32.7 and not to 33.4.
    const Case cases[] = {
        {"(min,max,0.7)", {"25", "25.7", "26.4", "27.1", "27.8", "28.5", "29.2", "29.9", "30.6", "31.3", "32",
                           "32.7", "33.4"}},
        {"25.8", {"25.7"}},     // a single value names the nearest line
        {"(25,27,1)", {"25", "25.7", "27.1"}},
        {"33", {"32.7"}},
    };
    for (const auto& c : cases) {
        Value root = project();
        // Lines stepped by 0.7 from 25, as a run makes them (27.100000000000009 ...).
        std::vector<double> angles;
        // The detour over 25 leaves a step that is not quite 0.7. The error grows with k, which
        // gives the long decimals that the labels must not show.
        const double d = (25.0 + 0.7) - 25.0;
        for (int k = 0; k < 13; ++k) angles.push_back(25.0 + k * d);
        // This replaces the angles and leaves the curves as they are. There must be 13 of them,
        // one for each line of the data.
        findNode(root, kFan)->asMap().set("Interpolation Angles", NumArray::vector(angles));
        addLine(root, {{"Range", c.range}, {"Label", "Show"}});
        auto drawn = draw(root);
        std::vector<std::string> got = labelTexts(drawn->canvas);
        std::vector<std::string> want = c.labels;
        // Which lines are named matters here, not the order of drawing, so both lists are sorted
        // as text before they are compared.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.range;
    }
}

TEST(PerformanceMap, LimitCurvesAreDrawnOncePerMapInTheFirstColour) {
    Value root = project();
    addLine(root, {{"Range", "10,40"}, {"Close", "Always"}, {"Color", "#ff0000"}});
    // This second setting asks for limit curves as well, in green. They are already drawn in red
    // by then, so it adds just its own curve and the count stays at 5, not 7.
    addLine(root, {{"Range", "20"}, {"Close", "Always"}, {"Color", "#00ff00"}, {"Label", "Hide"}});
    auto d = draw(root);
    ASSERT_EQ(d->canvas.curves.size(), 5u);  // 10, two limit curves, 40, 20
    EXPECT_EQ(labelTexts(d->canvas), (std::vector<std::string>{"10", "40"}));
    EXPECT_EQ(d->canvas.curves[1].info.role, "limit");
    // A limit curve takes one point from each of the 13 lines, while a blade angle curve has the
    // 30 points of its own line.
    EXPECT_EQ(d->canvas.curves[1].x.size(), 13u);
    EXPECT_EQ(d->canvas.curves[1].style.color, (Rgba{255, 0, 0, 255}));
    EXPECT_DOUBLE_EQ(d->canvas.curves[2].x.back(), 4000.0);  // through the last points
}

TEST(PerformanceMap, EqualAxisLabelsStopTheDrawing) {
    Value root = project();
    addLine(root, {});
    // The check compares the label texts, and this one now equals the label of the x axis.
    axis(root).set("Ylab", "Volume Flow [CFM]");
    auto d = draw(root);
    EXPECT_EQ(d->error, std::string("X - Axis and Y - Axis must be different."));
    EXPECT_TRUE(d->canvas.curves.empty());
    // The axis label is already set when the check fails, so a stopped drawing shows it but has no
    // curves.
    EXPECT_EQ(d->canvas.xlabel, "Volume Flow [CFM]");

    // Different texts pass even when both axes show the same property.
    axis(root).set("Ylab", "Flow again");
    axis(root).set("Ychoice", "Volume Flow");
    EXPECT_FALSE(draw(root)->error);
}

TEST(PerformanceMap, IsoLinesCarryTheirLabelsAndMissingDataIsSaid) {
    Value root = project();
    addLine(root, {{"Prop", "Noise"}, {"Range", "(min,max,5)"}});
    addLine(root, {{"Prop", "Power"}, {"Range", "0.75,1.0"}, {"Precision", "0.05"}});
    addLine(root, {{"Prop", "FEI"}, {"Range", "0.95,1.0"}, {"Precision", "0.01"}});
    auto d = draw(root);
    ASSERT_FALSE(d->error);
    EXPECT_EQ(d->messages, (std::vector<std::string>{"No Noise data available for this fan."}));
    // A value may be labelled on more than one piece of its line, so the texts are collected in a
    // set and repeats do not count.
    std::set<std::string> labels;
    for (const auto& t : labelTexts(d->canvas)) labels.insert(t);
    // As many decimals as the values need, the same for all values of a range.
    EXPECT_EQ(labels, (std::set<std::string>{"0.75 [HP]", "1.00 [HP]", "0.95", "1.0"}));
    for (const auto& t : d->canvas.texts) EXPECT_EQ(t.role, "iso-label");
}

TEST(PerformanceMap, IsoLinesStayAboveTheVelocityParabolaOnTotalPressureCharts) {
    Value root = project();
    axis(root).set("Ychoice", "Total Pressure");
    axis(root).set("Ylab", "Total Pressure  [in.w.g.]");
    addLine(root, {{"Prop", "Total Efficiency"}, {"Range", "(20,60,10)"}, {"Precision", "1"}});
    auto d = draw(root);
    ASSERT_FALSE(d->error);
    ASSERT_FALSE(d->canvas.curves.empty());
    // The factor is worked back from the pressures and flows in the data, and must come out as the
    // constant they were made with.
    double k = CFMFactor(findNode(root, kFan)->get("data")->asArray());
    EXPECT_NEAR(k, kVelocity, 1e-15);
    // On the parabola itself static pressure is zero. The comparison is strict, so no iso-line may
    // even touch that border.
    for (const auto& c : d->canvas.curves)
        for (std::size_t i = 0; i < c.x.size(); ++i) EXPECT_GT(c.y[i], k * c.x[i] * c.x[i]);
}

TEST(PerformanceMap, ConstantPressureAndFlowLines) {
    Value root = project();
    axis(root).set("Ychoice", "Total Pressure");
    axis(root).set("Ylab", "Total Pressure  [in.w.g.]");
    addLine(root, {{"Prop", "Total Pressure"}, {"Range", "1,2"}});
    addLine(root, {{"Prop", "Volume Flow"}, {"Range", "500"}});
    addLine(root, {{"Prop", "Static Pressure"}, {"Range", "1"}});
    auto d = draw(root);
    ASSERT_FALSE(d->error);
    // The property on the y axis gives one horizontal line for each value, and the one on the x
    // axis a vertical line. Static pressure is on neither axis here and has to become a curve.
    ASSERT_EQ(d->canvas.hlines.size(), 2u);
    EXPECT_EQ(d->canvas.hlines[1].at, 2.0);
    ASSERT_EQ(d->canvas.vlines.size(), 1u);
    // Constant static pressure on a total-pressure chart: y = 1 + k x^2 up to the largest flow.
    ASSERT_EQ(d->canvas.curves.size(), 1u);
    const auto& c = d->canvas.curves[0];
    ASSERT_EQ(c.x.size(), 100u);
    EXPECT_EQ(c.x.front(), 0.0);
    EXPECT_DOUBLE_EQ(c.x.back(), 4000.0);
    // The curve ends at 1 + 1.6 = 2.6, the velocity part at the flow 4000 added to the constant
    // static pressure.
    EXPECT_NEAR(c.y.back(), 1.0 + kVelocity * 4000.0 * 4000.0, 1e-12);
    EXPECT_FALSE(c.label);
}

TEST(PerformanceMap, UnreadableRangesAreSaidAndTheRestIsDrawn) {
    Value root = project();
    // The first range lacks its parentheses and the second starts above its end. Each gives a
    // message of its own, and neither keeps the third setting from being drawn.
    addLine(root, {{"Range", "min, max"}});
    addLine(root, {{"Range", "(20,10,5)"}});
    addLine(root, {{"Range", "25"}});
    auto d = draw(root);
    ASSERT_EQ(d->messages.size(), 2u);
    EXPECT_NE(d->messages[0].find("Error, cannot read input."), std::string::npos);
    EXPECT_EQ(labelTexts(d->canvas), (std::vector<std::string>{"25"}));
}

TEST(PerformanceMap, RawDataShowsTheMeasuredPoints) {
    Value root = project();
    axis(root).set("rawData", "Total Efficiency");
    auto d = draw(root);
    ASSERT_EQ(d->canvas.pointSets.size(), 2u);
    const auto& set = d->canvas.pointSets[0];
    EXPECT_TRUE(set.text);
    EXPECT_EQ(set.style.marker, Marker::Cross);
    EXPECT_EQ(set.marks[1].text, "x 53.0");  // 52.6 at no decimals

    // With the input family gone there are no measured points left to show. The plotter must say
    // so, and name the setting that asked for them.
    findNode(root, TagPath{std::string("Input Data")})->asMap().erase("Fam");
    auto gone = draw(root);
    ASSERT_EQ(gone->messages.size(), 1u);
    EXPECT_NE(gone->messages[0].find("rawData"), std::string::npos);
}

TEST(BubblePlot, ScalingsInOrderWithColoursAndLegend) {
    Value root = project();
    addLine(root, {{"Range", "10"}, {"Label", "Hide"}});
    axis(root).set("rpmScale", "1000,2000");
    axis(root).set("diameterScale", "20,30");
    // Every speed is combined with every size, and the size changes fastest: both sizes at 1000
    // come before both at 2000.
    axis(root).set("scaleOption", "All combinations");
    auto d = draw(root);
    ASSERT_FALSE(d->error);
    ASSERT_EQ(d->canvas.legends.size(), 1u);
    EXPECT_EQ(d->canvas.legends[0].labels,
              (std::vector<std::string>{"Size 20.0, RPM: 1000.0", "Size 30.0, RPM: 1000.0", "Size 20.0, RPM: 2000.0",
                                        "Size 30.0, RPM: 2000.0"}));
    ASSERT_EQ(d->canvas.curves.size(), 4u);
    ColorMap plasma = plasmaMap();
    // Version k of n takes its colour at k / n: 0, 0.25, 0.5 and 0.75 for four versions. With the
    // two pairs below, the second one therefore gets 0.5.
    EXPECT_EQ(d->canvas.curves[0].style.color, plasma(0.0));
    EXPECT_EQ(d->canvas.curves[2].style.color, plasma(0.5));
    // Flow scales with n * d^3: 1000 / 1750 * (20 / 24)^3 of the original 1000.
    EXPECT_NEAR(d->canvas.curves[0].x.back(), 1000.0 * (1000.0 / 1750.0) * std::pow(20.0 / 24.0, 3), 1e-6);

    axis(root).set("scaleOption", "Pairs");
    // Two speeds face three sizes. Pairs go by position, so size 40 finds no partner and is left
    // out of the legend.
    axis(root).set("diameterScale", "20,30,40");
    auto pairs = draw(root);
    EXPECT_EQ(pairs->canvas.legends[0].labels,
              (std::vector<std::string>{"Size 20.0, RPM: 1000.0", "Size 30.0, RPM: 2000.0"}));
    EXPECT_EQ(pairs->canvas.curves[1].style.color, plasma(0.5));
}

TEST(BubblePlot, SettingsThatCannotBeUsedAreSaid) {
    Value root = project();
    addLine(root, {{"Range", "10"}});
    axis(root).set("scaleOption", "Pairs");
    // The speed range starts at 1400, which is 0.8 times the 1750 the fan was measured at. It
    // yields several speeds for the single size 24, so just the first pair is drawn and a message
    // tells of it.
    axis(root).set("rpmScale", "(min,max,100)");
    axis(root).set("diameterScale", "24");
    auto fewer = draw(root);
    ASSERT_EQ(fewer->messages.size(), 1u);
    EXPECT_NE(fewer->messages[0].find("Pairs"), std::string::npos);
    EXPECT_EQ(fewer->canvas.legends[0].labels, (std::vector<std::string>{"Size 24.0, RPM: 1400.0"}));

    // If the speeds cannot be read, no version can be made. The plot falls back to the unscaled
    // map with its one curve.
    axis(root).set("rpmScale", "abc");
    auto unreadable = draw(root);
    ASSERT_EQ(unreadable->messages.size(), 1u);
    EXPECT_NE(unreadable->messages[0].find("speeds"), std::string::npos);
    EXPECT_EQ(unreadable->canvas.curves.size(), 1u);  // the original map

    // Scaling needs the ratio of the new speed to the measured one, so an empty "Measured RPM"
    // leaves nothing to scale by.
    findNode(root, kFan)->asMap().set("Measured RPM", "");
    axis(root).set("rpmScale", "1000");
    auto noRpm = draw(root);
    ASSERT_EQ(noRpm->messages.size(), 1u);
    EXPECT_NE(noRpm->messages[0].find("Measured RPM"), std::string::npos);
}

namespace {

// Distance of a point from the family's outline in units of the outline's spans.
double outsideBy(const Envelope& env, double x, double y) {
    // A point inside counts as distance 0, so the search below gives the distance for outside
    // points alone.
    if (env.contains(x, y)) return 0;
    const Polyline o = env.outline();
    // Flow runs into thousands and pressure to about 4. Without dividing by the spans, a miss in
    // pressure would hardly count. Both spans must be greater than zero.
    double spanX = 1, spanY = 1;
    {
        auto [x0, x1] = std::minmax_element(o.x.begin(), o.x.end());
        auto [y0, y1] = std::minmax_element(o.y.begin(), o.y.end());
        spanX = *x1 - *x0;
        spanY = *y1 - *y0;
    }
    double best = INFINITY;
    for (std::size_t k = 0; k + 1 < o.x.size(); ++k) {
        const double ex = (o.x[k + 1] - o.x[k]) / spanX, ey = (o.y[k + 1] - o.y[k]) / spanY;
        const double wx = (x - o.x[k]) / spanX, wy = (y - o.y[k]) / spanY;
        const double len = ex * ex + ey * ey;
        // t is the foot of the perpendicular along the edge. It is clamped to the edge, so 1.3
        // becomes 1 and the distance is taken to the corner. An edge of no length uses its start
        // point and avoids a division by zero.
        const double t = len > 0 ? std::clamp((wx * ex + wy * ey) / len, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(wx - t * ex, wy - t * ey));
    }
    return best;
}

// Works after a drawing has set both axis limits, since they are optional values read here without
// a test. Both axes are taken as linear.
PixelMap pixelsOf(const RecordingCanvas& c) {
    PixelMap m;
    m.frame = c.frame();
    m.x = AxisRange{c.axisLimits.x->first, c.axisLimits.x->second, false};
    m.y = AxisRange{c.axisLimits.y->first, c.axisLimits.y->second, false};
    return m;
}

}  // namespace

TEST(PerformanceMap, ExactIsoLinesStayInsideTheFamilyAndTheirLabelsNeverCollide) {
    for (const char* close : {"Automatic", "Always", "Along Limits"}) {
        SCOPED_TRACE(close);
        Value root = project();
        addLine(root, {{"Range", "(min,max,5)"}});
        addLine(root, {{"Prop", "Total Efficiency"}, {"Range", "(min,max,4)"}, {"Close", close}, {"Interpol", "Cubic"},
                       {"Tolerance", "3"}});
        addLine(root, {{"Prop", "Power"}, {"Range", "(0.25,2.5,0.25)"}, {"Close", close}});
        addLine(root, {{"Prop", "FEI"}, {"Range", "(0.8,1.05,0.05)"}, {"Close", close}, {"Interpol", "Quadratic"}});
        auto d = draw(root);
        ASSERT_FALSE(d->error);
        // The outline must be built from the same two columns that the chart shows, flow and
        // static pressure, or the distances would mean nothing.
        const Envelope env(findNode(root, kFan)->get("data")->asArray(), VolumeFlow, StaticPressure);
        int iso = 0, borders = 0;
        for (const auto& c : d->canvas.curves) {
            if (c.info.role == "border") ++borders;
            if (c.info.role != "iso") continue;
            ++iso;
            // Iso-lines may end on the outline itself, so the bound leaves room for rounding
            // instead of asking for exactly 0.
            for (std::size_t i = 0; i < c.x.size(); ++i) ASSERT_LT(outsideBy(env, c.x[i], c.y[i]), 1e-9);
        }
        // This guards the loop above, which would also pass if no iso-line had been drawn.
        EXPECT_GT(iso, 20);
        // Three line settings ask for "Along Limits", yet the border is expected once for the
        // whole map.
        EXPECT_EQ(borders, std::string(close) == "Along Limits" ? 1 : 0);

        const PixelMap px = pixelsOf(d->canvas);
        std::vector<LabelBox> boxes;
        for (const auto& t : d->canvas.texts) {
            // Searching backwards from position 0 tests just the start of the text. It catches "0
            // [%]" but lets "10 [%]" pass.
            EXPECT_EQ(t.text.rfind("0 ", 0), std::string::npos) << t.text;
            EXPECT_NE(t.text, "0.0");
            const LabelBox b = boxOf(d->canvas, px, t.text, t.x, t.y);
            // Inside the plot area, clear of the axes' tick labels.
            EXPECT_GE(b.left, px.frame.left);
            EXPECT_LE(b.right, px.frame.left + px.frame.width);
            EXPECT_GE(b.top, px.frame.top);
            EXPECT_LE(b.bottom, px.frame.top + px.frame.height);
            // Each box is checked against those before it, so every pair of labels is compared
            // once.
            for (const LabelBox& other : boxes) EXPECT_FALSE(b.overlaps(other)) << t.text;
            boxes.push_back(b);
        }
        EXPECT_GT(boxes.size(), 20u);
    }
}

TEST(PerformanceMap, StoredBandSettingsDrawTheExactLines) {
    auto isoCurves = [](const char* method, const char* precision) {
        Value root = project();
        addLine(root, {{"Prop", "Total Efficiency"}, {"Range", "(20,60,10)"}, {"Precision", precision}});
        Map& line = entry(root).at("properties").asMap().at("0").asMap();
        // A null method stands for a stored line that has no "Method" key at all, so the key is
        // removed and not set to an empty text.
        if (method) line.set("Method", method);
        else line.erase("Method");
        auto d = draw(root);
        // ASSERT_FALSE cannot be used here: it leaves the function with a plain return, and this
        // lambda returns a value.
        EXPECT_FALSE(d->error);
        std::vector<std::vector<double>> xs;
        for (const auto& c : d->canvas.curves) xs.push_back(c.x);
        return xs;
    };
    // A stored band (or none) no longer joins band points by chords: whatever
    // its width, the lines are the exact ones.
    const auto exact = isoCurves("Exact", "1");
    // Without this check the comparisons below would also hold if all four settings drew nothing.
    EXPECT_GE(exact.size(), 4u);
    EXPECT_EQ(isoCurves(nullptr, "1"), exact);
    EXPECT_EQ(isoCurves("Band", "0.01"), exact);
    EXPECT_EQ(isoCurves("Band", "5"), exact);
}

// A fresh fan's four pages draw its curves, and the power, efficiency and
// noise pages their iso-lines at rounded values, each property in its own colour.
TEST(PerformanceMap, AFreshFanDrawsAMapOnEveryPage) {
    // Just the curve data is taken from project(). That helper empties the pages' line settings,
    // and this test needs the ones a new fan comes with.
    Value root = newProjectRoot();
    const Value base = project();
    NumArray data = findNode(base, kFan)->asMap().at("data").asArray();
    for (std::size_t i = 0; i < data.dim(0); ++i)
        for (std::size_t l = 0; l < data.dim(2); ++l) data(i, Noise, l) = 70 + 10 * data(i, Power, l);
    ProcessedFanSource src{"Fam", "Fan", "Blade Angle", "Imperial", "Direct", "60 Hz", "1750", 24.0, 1};
    std::vector<double> angles;
    for (int l = 0; l < 13; ++l) angles.push_back(10.0 + 2.5 * l);
    Map fam = processedFamilySkeleton();
    fam.set("Fan", processedFanSkeleton(src, data, NumArray::vector(angles), {10.0, 40.0}));
    Map run{{"e", 1}};
    run.set("Fam", fam);
    root.asMap().at("Processed Data").asMap().set("Run", run);
    std::set<std::string> colours;
    for (int page = 1; page <= 4; ++page) {
        RecordingCanvas canvas;
        PlotContext ctx;
        ctx.root = &root;
        ctx.plotIndex = page;
        std::vector<std::string> messages;
        auto error = processedFanPlotter([&](const std::string& s) { messages.push_back(s); })(canvas, ctx, kFan);
        EXPECT_FALSE(error) << page;
        EXPECT_TRUE(messages.empty()) << page;
        std::map<std::string, std::set<double>> values;
        for (const auto& c : canvas.curves) {
            if (c.info.value) values[c.info.property].insert(*c.info.value);
            // The colour is stored together with its property. The first seven characters, "#" and
            // six digits, are cut out again below to count the colours alone.
            if (c.style.color) colours.insert(hexOf(*c.style.color) + c.info.property);
        }
        EXPECT_EQ(values["Blade Angle"], (std::set<double>{10, 15, 20, 25, 30, 35, 40})) << page;
        // Page 1 has no iso-lines of its own, so nothing but blade angle values may turn up there.
        const char* own[] = {nullptr, "Power", "Total Efficiency", "Noise"};
        if (!own[page - 1]) {
            EXPECT_EQ(values.size(), 1u);
            continue;
        }
        const std::set<double>& iso = values[own[page - 1]];
        EXPECT_GE(iso.size(), 3u) << own[page - 1];
        const double step = page == 2 ? 0.5 : 5.0;  // power 0.6 to 2.5 HP: a step of 0.5
        // std::remainder measures to the nearest multiple on either side. A value a hair below 15
        // gives almost 0, where std::fmod would give almost 5.
        for (double v : iso) EXPECT_NEAR(std::remainder(v, step), 0.0, 1e-9) << own[page - 1] << " " << v;
        // Seven blade angle curves are drawn on every page, so more than seven labels means that
        // iso-lines are labelled as well.
        EXPECT_GT(canvas.texts.size(), 7u) << "labels on page " << page;
    }
    // Black curves and one colour per iso-line property.
    std::set<std::string> distinct;
    for (const std::string& c : colours) distinct.insert(c.substr(0, 7));
    EXPECT_EQ(distinct.size(), 4u);
}

TEST(PerformanceMap, AMetricFanIsLabelledInItsOwnUnits) {
    Value root = project();
    // Changing the units converts no numbers. The power line is still asked for at 1.5, and just
    // the unit in its label becomes kW.
    findNode(root, kFan)->asMap().set("Units", "Metric");
    addLine(root, {{"Prop", "Power"}, {"Range", "1.5"}});
    auto d = draw(root);
    // The stored labels are the Imperial defaults; they show the fan's units.
    EXPECT_EQ(d->canvas.xlabel, "Volume Flow [m3/s]");
    EXPECT_EQ(d->canvas.ylabel, "Static Pressure [Pa]");
    ASSERT_FALSE(d->canvas.texts.empty());
    EXPECT_EQ(d->canvas.texts[0].text, "1.5 [kW]");
    // The metric text is made for the drawing alone. The project keeps the stored label, so
    // drawing a fan does not alter it.
    EXPECT_EQ(axis(root).at("Xlab"), Value("Volume Flow [CFM]"));  // not rewritten

    // A label the user typed shows as it is.
    axis(root).set("Ylab", "Druck");
    EXPECT_EQ(draw(root)->canvas.ylabel, "Druck");
}

TEST(BubblePlot, LabelsOfAllVersionsAreLaidOutTogether) {
    Value root = project();
    addLine(root, {{"Range", "(min,max,5)"}});
    addLine(root, {{"Prop", "Total Efficiency"}, {"Range", "(min,max,5)"}});
    // Two speeds and one size make two versions. 1750 and 24 are the measured values, so the
    // second is the map as it was, and the first lies close to it and crowds the labels.
    axis(root).set("rpmScale", "1600,1750");
    axis(root).set("diameterScale", "24");
    axis(root).set("scaleOption", "All combinations");
    auto d = draw(root);
    ASSERT_FALSE(d->error);
    ASSERT_FALSE(d->canvas.texts.empty());
    const PixelMap px = pixelsOf(d->canvas);
    std::vector<LabelBox> boxes;
    for (const auto& t : d->canvas.texts) {
        const LabelBox b = boxOf(d->canvas, px, t.text, t.x, t.y);
        for (const LabelBox& other : boxes) EXPECT_FALSE(b.overlaps(other)) << t.text;
        boxes.push_back(b);
    }
}

TEST(PerformanceMap, IsoLinesAreTheSameOnOneThreadAndOnMany) {
    // Every iso-value is worked out on its own thread; the drawing handed to
    // the canvas must not depend on how many there were, down to the last
    // bit of every coordinate, nor on where a setting stops the drawing.
    Value root = project();
    addLine(root, {{"Range", "(min,max,5)"}});
    addLine(root, {{"Prop", "Total Efficiency"}, {"Range", "(min,max,3)"}, {"Close", "Always"}, {"Interpol", "Cubic"},
                   {"Tolerance", "3"}});
    addLine(root, {{"Prop", "Power"}, {"Range", "(0.25,2.5,0.125)"}, {"Close", "Along Limits"}});
    addLine(root, {{"Prop", "FEI"}, {"Range", "(0.8,1.05,0.025)"}, {"Interpol", "Quadratic"}});
    addLine(root, {{"Prop", "Static Efficiency"}, {"Range", "(20,60,5)"}, {"Method", "Band"}, {"Precision", "1"}});
    // A copy with one more line, whose tolerance is not a number. The change must not reach root,
    // which stands for the drawing that runs to its end.
    Value stopped = root;
    addLine(stopped, {{"Prop", "Power"}, {"Range", "(0.5,2,0.5)"}, {"Interpol", "Cubic"}, {"Tolerance", "x"}});

    for (const Value* r : {&root, &stopped}) {
        auto drawn = [&](const char* threads) {
            // The setting holds for the whole process, so it is removed again right after the
            // drawing and cannot reach another test.
            setenv("BROVIK_THREADS", threads, 1);
            auto d = draw(*r);
            unsetenv("BROVIK_THREADS");
            // The drawing is compared as text together with its error. A change in the order of
            // the curves would show as well as one in a coordinate.
            return std::make_pair(toJson(drawingDocument(d->canvas)), d->error);
        };
        const auto one = drawn("1");
        EXPECT_GT(one.first.size(), 10000u);
        // The pointer tells which of the two projects is being drawn. Just the copy with the
        // unreadable tolerance may report an error.
        EXPECT_EQ(one.second.has_value(), r == &stopped);
        for (const char* many : {"2", "7"}) EXPECT_EQ(drawn(many), one) << many << " threads";
    }
}

// A page's "Density" draws the fan at site air: at the same flow
// the pressures times r = rho / rho_std, the measured points carried alike
// with their efficiencies as measured, and the title names the air as a
// catalog does. Without one, or with an empty one, nothing changes.
TEST(PerformanceMap, ADensityDrawsTheMapAtSiteAirAndTheTitleSaysSo) {
    Value root = project();
    addLine(root, {});
    axis(root).set("Title", "AX-24");
    axis(root).set("rawData", "Total Efficiency");
    const auto standard = draw(root);
    axis(root).set("Density", "");
    const auto empty = draw(root);
    EXPECT_EQ(empty->canvas.calls, standard->canvas.calls);
    EXPECT_EQ(empty->canvas.titleText, "AX-24");
    EXPECT_EQ(empty->canvas.curves[0].y, standard->canvas.curves[0].y);

    axis(root).set("Density", "0.06");  // lb/ft3: r = 0.8
    const auto site = draw(root);
    ASSERT_FALSE(site->error);
    EXPECT_TRUE(site->messages.empty());
    EXPECT_EQ(site->canvas.titleText, "AX-24 (air of 0.06 lb/ft3)");
    ASSERT_EQ(site->canvas.curves.size(), standard->canvas.curves.size());
    ASSERT_FALSE(site->canvas.curves.empty());
    for (std::size_t k = 0; k < site->canvas.curves.size(); ++k) {
        const auto &a = standard->canvas.curves[k], &b = site->canvas.curves[k];
        ASSERT_EQ(a.y.size(), b.y.size());
        for (std::size_t i = 0; i < a.y.size(); ++i) {
            // The density leaves the flows alone, so they must match exactly. The pressures are
            // multiplied and may differ in the last digits.
            EXPECT_EQ(b.x[i], a.x[i]);
            EXPECT_NEAR(b.y[i], 0.8 * a.y[i], 1e-12);
        }
    }
    ASSERT_EQ(site->canvas.pointSets.size(), 2u);
    EXPECT_NEAR(site->canvas.pointSets[0].y[1], 0.8 * 1.5, 1e-12);
    EXPECT_EQ(site->canvas.pointSets[0].marks[1].text, "x 53.0");  // the efficiency as measured

    // The selection's map stays at standard air.
    PlotContext ctx;
    ctx.root = &root;
    // With this off the page's density is not applied, although "0.06" is still stored in the
    // settings.
    ctx.siteAir = false;
    RecordingCanvas atStandard;
    EXPECT_FALSE(plotInterpolation(atStandard, ctx, kFan, std::nullopt, {}));
    EXPECT_EQ(atStandard.titleText, "AX-24");
    EXPECT_EQ(atStandard.curves[0].y, standard->canvas.curves[0].y);

    // A Metric fan's density is in kg/m3; an empty title becomes the air.
    findNode(root, kFan)->asMap().set("Units", "Metric");
    axis(root).set("Density", "1.1");
    axis(root).set("Title", "");
    EXPECT_EQ(draw(root)->canvas.titleText, "Air of 1.1 kg/m3");
    EXPECT_EQ(mapTitle("Map", 1.1, "Metric"), "Map (air of 1.1 kg/m3)");

    // A density that does not read is said once and the map drawn at standard air.
    for (const char* bad : {"thin", "0", "-1", "inf"}) {
        // The four cases are a word, zero, a negative number and infinity. The last does read as a
        // number but gives no usable ratio, so it is refused like the others.
        axis(root).set("Density", bad);
        const auto refused = draw(root);
        ASSERT_EQ(refused->messages.size(), 1u) << bad;
        EXPECT_EQ(refused->messages[0], std::string("The site air density \"") + bad +
                                            "\" must be a number greater than 0; the map is drawn at standard air.");
        EXPECT_EQ(refused->canvas.titleText, "");
        // The fan is Metric by now, yet its curve still equals the one drawn at the start, because
        // the units do not change the stored numbers.
        EXPECT_EQ(refused->canvas.curves[0].y, standard->canvas.curves[0].y);
    }
}
