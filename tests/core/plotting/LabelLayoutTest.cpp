// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <map>

#include "plotting/LabelLayout.h"
#include "plotting/RecordingCanvas.h"

using namespace brovik;

namespace {

// A 1000 x 1000 pixel plot area over 0..100 on both axes: 10 pixels a unit.
PixelMap pixels() {
    PixelMap m;
    m.frame = PlotFrame{0, 0, 1000, 1000, false, false};
    m.x = AxisRange{0, 100, false};
    m.y = AxisRange{0, 100, false};
    return m;
}

LabelRequest piece(const std::string& text, double x0, double y, double x1) {
    LabelRequest r;
    r.text = text;
    r.role = "iso-label";
    for (int i = 0; i <= 20; ++i) {
        r.x.push_back(x0 + (x1 - x0) * i / 20.0);
        r.y.push_back(y);
    }
    return r;
}

}  // namespace

// Stubs carry no label; a value's first label goes on its longest piece,
// even when its stub comes first; every value gets one before any gets a
// second.
TEST(LabelLayout, LongestPieceFirstAndNoLabelOnStubs) {
    RecordingCanvas canvas;
    const double w = canvas.textSize("90 [dB(A)]").first;  // about 72 pixels
    std::vector<LabelRequest> requests{
        piece("90 [dB(A)]", 10, 90, 10 + 2.5 * w / 10),   // a stub: 2.5 label widths
        piece("90 [dB(A)]", 10, 50, 90),                  // 800 pixels
        piece("85 [dB(A)]", 10, 20, 10 + 3.5 * w / 10),   // just long enough
        piece("80 [dB(A)]", 50, 80, 50 + 2.9 * w / 10),   // too short: the value gets none
    };
    const auto placed = layoutLabels(requests, canvas, pixels());
    std::map<std::string, int> count;
    for (const PlacedText& t : placed) {
        ++count[t.text];
        EXPECT_GT(t.y, 15) << t.text;  // never on the stub at y = 90 for "90", never at y = 80
        if (t.text == "90 [dB(A)]") EXPECT_NEAR(t.y, 50, 1e-9);
        if (t.text == "85 [dB(A)]") EXPECT_NEAR(t.y, 20, 1e-9);
    }
    EXPECT_EQ(count["90 [dB(A)]"], 1);
    EXPECT_EQ(count["85 [dB(A)]"], 1);
    EXPECT_EQ(count["80 [dB(A)]"], 0);
}

// A label never covers a curve's first point, nor another label.
TEST(LabelLayout, CurveStartsAndOtherLabelsStayVisible) {
    RecordingCanvas canvas;
    const PixelMap m = pixels();
    // Short pieces (about five label widths) crowded around two curve starts.
    std::vector<LabelRequest> requests;
    for (int k = 0; k < 6; ++k) requests.push_back(piece(std::to_string(40 + 5 * k) + " [%]", 30, 40 + k * 1.5, 70));
    const std::vector<std::pair<double, double>> starts{{50, 42}, {40, 46}};
    const auto placed = layoutLabels(requests, canvas, m, starts);
    EXPECT_GE(placed.size(), 3u);
    std::vector<LabelBox> boxes;
    for (const PlacedText& t : placed) {
        const LabelBox b = boxOf(canvas, m, t.text, t.x, t.y);
        for (const auto& [sx, sy] : starts)
            EXPECT_FALSE(b.left <= m.px(sx) && m.px(sx) <= b.right && b.top <= m.py(sy) && m.py(sy) <= b.bottom)
                << t.text;
        for (const LabelBox& o : boxes) EXPECT_FALSE(b.overlaps(o)) << t.text;
        boxes.push_back(b);
    }
}
