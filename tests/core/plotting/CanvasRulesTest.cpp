// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "plotting/ColorMaps.h"
#include "plotting/RecordingCanvas.h"

using namespace brovik;

// Checks the drawing rules: where a curve's label sits and how it is turned, the text and colour
// of point marks, which axis limits are kept, and how fractions, choices and hex texts become
// colours. Most of the functions take plain values and return a result, so their cases do not
// affect each other. RecordingCanvas is the exception: each call of limits is judged against what
// earlier calls left, until clearPlot resets it. Point marks take their colours from the plasma
// map, so they depend on the map rules tested further down.
TEST(CurveLabel, EndLabelSitsAtTheLargestXEvenInTheMiddle) {
    // The largest x lies in the middle of the curve, not at its last point.
    auto label = curveLabel({1, 5, 9, 4, 2}, {10, 20, 30, 40, 50}, std::string("25.0end"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text, "25.0");
    // The largest x, 9, is at index 2, which gives y = 30. The last point would give 2 and 50.
    EXPECT_EQ(label->x, 9);
    EXPECT_EQ(label->y, 30);
    EXPECT_EQ(label->rotation, 0);
    EXPECT_TRUE(label->atEnd);

    // Of equal largest x values the first wins; NaN x values are passed over;
    // only the text before the first "end" shows.
    label = curveLabel({NAN, 3, 1, 3}, {1, 2, 3, 4}, std::string("backend endend"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text, "back");
    // x is 3 at indexes 1 and 3. The first gives y = 2, the second would give 4.
    EXPECT_EQ(label->y, 2);
}

TEST(CurveLabel, MiddleLabelIsTurnedAndAnchoredAtIndexHalfN) {
    auto label = curveLabel({0, 1, 2, 3}, {5, 6, 7, 8}, std::string("70 %"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text, "70 %");
    // Four points give index 4 / 2 = 2, the later of the two middle points.
    EXPECT_EQ(label->x, 2);
    EXPECT_EQ(label->y, 7);
    EXPECT_EQ(label->rotation, 45);
    EXPECT_FALSE(label->atEnd);

    // There is no label where there is no point to anchor it, be it an empty curve or an end label
    // with nothing but NaN in x, nor where no text is given.
    EXPECT_FALSE(curveLabel({}, {}, std::string("70 %")));
    EXPECT_FALSE(curveLabel({}, {}, std::string("1.0end")));
    EXPECT_FALSE(curveLabel({NAN}, {1}, std::string("1.0end")));
    EXPECT_FALSE(curveLabel({1, 2}, {1, 2}, std::nullopt));
}

TEST(PointMarks, TextsRoundHalfToEvenInShortestForm) {
    struct Case {
        double z;
        int prec;
        const char* text;
    };
    // The value is rounded to the given decimals and then written without needless zeros, but with
    // at least one decimal: 12.6 at 0 gives 13.0. Ties go to the even digit, so 2.5 becomes 2.0,
    // 3.5 becomes 4.0 and 0.125, which is exact in binary, 0.12. -0.4 rounds to zero and must not
    // show a minus sign.
    const Case cases[] = {{12.6, 0, "x 13.0"}, {2.5, 2, "x 2.5"}, {2.5, 0, "x 2.0"}, {3.5, 0, "x 4.0"},
                          {1234.56789, 3, "x 1234.568"}, {0.125, 2, "x 0.12"}, {-0.4, 0, "x 0.0"}};
    for (const auto& c : cases) {
        auto marks = pointMarks({1}, {1}, {c.z}, true, c.prec);
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(marks[0].text, c.text) << c.z << " prec " << c.prec;
    }
    // Without text mode there is no text; a NaN value has none either.
    EXPECT_EQ(pointMarks({1}, {1}, {12.6}, false, 0)[0].text, "");
    EXPECT_EQ(pointMarks({1}, {1}, {NAN}, true, 0)[0].text, "");
}

TEST(PointMarks, ColoursRunOverTheCallsYValues) {
    const ColorMap plasma = plasmaMap();
    auto marks = pointMarks({1, 2, 3}, {10, 20, 30}, {0, 0, 0}, false, 2);
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].color, plasma(0.0));
    // (20 - 10) / (30 - 10) = 0.5. The z values are all 0 and have no part in the colour.
    EXPECT_EQ(marks[1].color, plasma(0.5));
    EXPECT_EQ(marks[2].color, plasma(1.0));
    // Fixed colours for both ends, because the comparisons above would also pass with a wrong
    // table in plasmaMap.
    EXPECT_EQ(marks[0].color, (Rgba{13, 8, 135, 255}));
    EXPECT_EQ(marks[2].color, (Rgba{240, 249, 33, 255}));

    // All y equal: the map's middle colour, visible, not transparent.
    for (const auto& m : pointMarks({1, 2}, {7, 7}, {0, 0}, false, 2)) EXPECT_EQ(m.color, plasma(0.5));
    // A NaN y among others: the others still span the map; the NaN point is transparent.
    marks = pointMarks({1, 2, 3}, {0, NAN, 4}, {0, 0, 0}, false, 2);
    // The range is 0 to 4, found without the NaN, so the first and third marks still get the two
    // ends of the map.
    EXPECT_EQ(marks[0].color, plasma(0.0));
    EXPECT_EQ(marks[1].color.a, 0);
    EXPECT_EQ(marks[2].color, plasma(1.0));
}

TEST(AxisLimits, OnlyAHigherUpperLimitReplacesTheRange) {
    RecordingCanvas canvas;
    canvas.limits({0, 10}, {0, 5});
    // Each axis is decided on its own. 8 is not above 10, so x keeps its range; 7 is above 5, so y
    // takes the new range whole, with its raised lower limit 1.
    canvas.limits({0, 8}, {1, 7});
    ASSERT_TRUE(canvas.axisLimits.x && canvas.axisLimits.y);
    EXPECT_EQ(*canvas.axisLimits.x, (std::pair<double, double>{0, 10}));
    EXPECT_EQ(*canvas.axisLimits.y, (std::pair<double, double>{1, 7}));
    EXPECT_EQ(canvas.axisLimits.maxX, 10);
    EXPECT_EQ(canvas.axisLimits.maxY, 7);

    // maxlim starts at [0, 0]: a range whose high value is not above 0 is not taken.
    canvas.clearPlot();
    EXPECT_FALSE(canvas.axisLimits.x);
    // The comparison is strict: y's high value of 0 is refused just as x's -1 is.
    canvas.limits({-5, -1}, {0, 0});
    EXPECT_FALSE(canvas.axisLimits.x);
    EXPECT_FALSE(canvas.axisLimits.y);
}

TEST(ColorMaps, ChoicesNameThePublishedMaps) {
    struct Case {
        const char* choice;
        const char* map;
        std::size_t size;
        Rgba first, last;
    };
    const Case cases[] = {
        {"Brovik", "plasma", 256, {13, 8, 135, 255}, {240, 249, 33, 255}},
        {"Cool", "cool", 256, {0, 255, 255, 255}, {255, 0, 255, 255}},
        {"Hot", "hot", 256, {11, 0, 0, 255}, {255, 255, 255, 255}},
        {"Jet", "jet", 256, {0, 0, 128, 255}, {128, 0, 0, 255}},
        {"Ocean", "ocean", 256, {0, 128, 0, 255}, {255, 255, 255, 255}},
        {"Grey", "gray", 256, {0, 0, 0, 255}, {255, 255, 255, 255}},
        {"Vintage", "tab20", 20, {31, 119, 180, 255}, {158, 218, 229, 255}},
    };
    // The loop indexes both lists with i, so it must not start if their lengths differ.
    ASSERT_EQ(colorMapChoices().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(colorMapChoices()[i], c.choice);
        auto map = colorMapForChoice(c.choice);
        ASSERT_TRUE(map) << c.choice;
        EXPECT_EQ(map->name(), c.map);
        EXPECT_EQ(map->size(), c.size);
        EXPECT_EQ((*map)(0.0), c.first) << c.choice;
        EXPECT_EQ((*map)(1.0), c.last) << c.choice;
        // Fractions outside 0 to 1 take the nearest end of the map, while NaN gives transparent
        // black instead of an entry.
        EXPECT_EQ((*map)(-0.5), c.first);
        EXPECT_EQ((*map)(7.0), c.last);
        EXPECT_EQ((*map)(NAN), (Rgba{0, 0, 0, 0}));
    }
    // The choice is called "Brovik"; the name of the map behind it is not accepted here.
    EXPECT_FALSE(colorMapForChoice("plasma"));
    EXPECT_FALSE(colorMapByName("viridis"));
}

TEST(ColorMaps, FractionPicksTheEntryBelowFractionTimesN) {
    const auto tab20 = *colorMapByName("tab20");
    // Two bubble-plot scalings take the map at 0 and 0.5: entries 0 and 10.
    EXPECT_EQ(tab20(0.5), tab20.entry(10));
    // The entry is the whole part of fraction times size: 0.0999 * 20 = 1.998 gives 1, and 0.1 *
    // 20 = 2 gives 2.
    EXPECT_EQ(tab20(0.0999), tab20.entry(1));
    EXPECT_EQ(tab20(0.1), tab20.entry(2));
    EXPECT_EQ(tab20(19.0 / 20.0), tab20.entry(19));
    const auto jet = *colorMapByName("jet");
    EXPECT_EQ(jet(0.5), jet.entry(128));
    // The product stays just below 1, so it is entry 0; rounding to the nearest would give entry
    // 1.
    EXPECT_EQ(jet(1.0 / 256.0 - 1e-12), jet.entry(0));
}

TEST(HexColours, ReadAndWrite) {
    EXPECT_EQ(rgbaFromHex("#ffaa20"), (Rgba{255, 170, 32, 255}));
    // Two further digits hold the alpha, here hex 80 = 128; with six digits it is 255. Upper case
    // is read as well.
    EXPECT_EQ(rgbaFromHex("#FFAA2080"), (Rgba{255, 170, 32, 128}));
    // Refused are a missing "#", a wrong number of digits and letters beyond f.
    EXPECT_FALSE(rgbaFromHex("ffaa20"));
    EXPECT_FALSE(rgbaFromHex("#ffaa2"));
    EXPECT_FALSE(rgbaFromHex("#ggaa20"));
    EXPECT_EQ(hexOf(colors::orange), "#ffaa20");
}
