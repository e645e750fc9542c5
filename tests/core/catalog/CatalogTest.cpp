// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "catalog/Catalog.h"
#include "catalog/CatalogExport.h"
#include "model/RunRecords.h"
#include "model/NumberText.h"
#include "selection/SelectionSteps.h"

using namespace brovik;

namespace {

// points x 9 x lines; property values given per (point, line) by a function.
template <class F>
NumArray fanData(std::size_t points, std::size_t lines, F value) {
    NumArray a({points, 9, lines});
    for (std::size_t p = 0; p < points; ++p)
        for (std::size_t l = 0; l < lines; ++l)
            for (std::size_t k = 0; k < 9; ++k) a(p, k, l) = value(p, static_cast<int>(k), l);
    return a;
}

Catalog::Options options(RowMode y, std::vector<int> exportList = {0}) {
    Catalog::Options o;
    o.x = StaticPressure;
    o.y = y;
    o.xName = "Static Pressure in Inch W.G.";
    o.yName = y == RowMode::Flow ? "CFM" : "RPM";
    for (int e : exportList) {
        o.exportList.push_back(e);
        o.exportNames.emplace_back(dataIndicesShort[static_cast<std::size_t>(e)]);
        o.prec.push_back(dataIndicesCatPrec[static_cast<std::size_t>(e)]);
    }
    return o;
}

// Three falling lines (20, 25, 30) of 11 points, derived columns empty.
NumArray fallingFan() {
    return fanData(11, 3, [](std::size_t p, int k, std::size_t l) {
        const double s = 1.0 + 0.25 * static_cast<double>(l), t = static_cast<double>(p) / 10.0;
        switch (k) {
            case VolumeFlow: return s * (1000 + 9000 * t);
            case StaticPressure: return s * s * (4.0 - 3.6 * t * t);
            case TotalPressure: return s * s * (4.3 - 3.6 * t * t);
            case Power: return s * s * s * (1.5 + 2 * t);
            case Noise: return 70 + 10 * s;
            default: return 0.0;
        }
    });
}

}  // namespace

TEST(Catalog, RowsByLineValueTakeTheNearestPointLowestIndexOnATie) {
    // One line, static pressures 3, 2, 2, 1 along the flow.
    const double sp[] = {3, 2, 2, 1};
    NumArray data = fanData(4, 2, [&](std::size_t p, int k, std::size_t l) {
        return k == StaticPressure ? sp[p] + static_cast<double>(l) : 100.0 * static_cast<double>(p + 1);
    });
    Catalog cat(data, {20, 25}, {1}, {20}, options(RowMode::LineValue));
    struct Case {
        double column, row;
        std::size_t point, line;
    };
    const Case cases[] = {
        {2.0, 20, 1, 0}, {1.4, 20, 3, 0}, {1.5, 20, 1, 0}, {9.0, 20, 0, 0}, {-5, 20, 3, 0},
        {3.5, 25, 0, 1}, {2.5, 25, 1, 1}, {2.0, 25.000000000000004, 3, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cat.findPoint(c.column, c.row), std::make_pair(c.point, c.line)) << c.column << " " << c.row;
    EXPECT_THROW(cat.findPoint(2, 22.5), CatalogError);
}

TEST(Catalog, RowsByFlowSearchTheNormalisedGridLowestPointThenLowestLine) {
    // Lines 0 and 1 are identical, so every distance ties between them. The
    // maxima (8 and 8000) divide the values exactly.
    NumArray data = fanData(3, 3, [](std::size_t p, int k, std::size_t l) {
        if (k == VolumeFlow) return 1000.0 * static_cast<double>(p + 1) + (l == 2 ? 5000.0 : 0.0);
        if (k == StaticPressure) return 4.0 - static_cast<double>(p) + (l == 2 ? 4.0 : 0.0);
        return 1.0;
    });
    Catalog cat(data, {1, 2, 3}, {1}, {1000}, options(RowMode::Flow, {2}));
    EXPECT_EQ(cat.findPoint(4.0, 1000), std::make_pair(std::size_t{0}, std::size_t{0}));
    EXPECT_EQ(cat.findPoint(2.0, 3000), std::make_pair(std::size_t{2}, std::size_t{0}));
    EXPECT_EQ(cat.findPoint(5.0, 7900), std::make_pair(std::size_t{2}, std::size_t{2}));
    // Equal distances to point 0 and point 1 of line 0: (flow 1500, pressure 3.5).
    EXPECT_EQ(cat.findPoint(3.5, 1500), std::make_pair(std::size_t{0}, std::size_t{0}));
}

TEST(Catalog, LineValuesMatchWithinTheirRoundingError) {
    EXPECT_TRUE(sameLineValue(40.00000000000021, 40.0));
    EXPECT_TRUE(sameLineValue(0.0, 0.0));
    EXPECT_TRUE(sameLineValue(0.30000000000000004, 0.3));
    EXPECT_FALSE(sameLineValue(40.0001, 40.0));
    EXPECT_FALSE(sameLineValue(1e-12, 0.0));
}

TEST(Catalog, RefusesCatalogsBeyondTheSheetOrWithoutContent) {
    NumArray data = fanData(5, 3, [](std::size_t p, int, std::size_t) { return static_cast<double>(p); });
    const std::vector<double> lines = {20, 25, 30};
    struct Case {
        std::vector<double> xlist, ylist;
        std::vector<int> exportList;
        const char* reason;
    };
    const std::vector<double> manyColumns(128, 1.0);
    const std::vector<double> manyRows(65533, 20.0);
    const Case cases[] = {
        {{}, {20}, {0}, "no column values"},
        {{1}, {}, {0}, "no row values"},
        {{1}, {20}, {}, "no property"},
        {manyColumns, {20}, {0, 2}, "257 columns"},
        {{1}, manyRows, {0}, "65537 rows"},
        {{1}, {20, 22.5}, {0}, "22.5 is no line value"},
        {{1, std::nan("")}, {20}, {0}, "a column value is no number"},
        {{1}, {INFINITY}, {0}, "a row value is no number"},
    };
    for (const auto& c : cases) {
        try {
            Catalog cat(data, lines, c.xlist, c.ylist, options(RowMode::LineValue, c.exportList));
            ADD_FAILURE() << "no refusal: " << c.reason;
        } catch (const CatalogError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
    // The limits themselves are fine: 1 + 255 columns, 4 + 65532 rows.
    EXPECT_NO_THROW(Catalog(data, lines, std::vector<double>(255, 1.0), {20}, options(RowMode::LineValue)));
    EXPECT_NO_THROW(Catalog(data, lines, {1}, std::vector<double>(65532, 30.0), options(RowMode::LineValue)));
    NumArray flat({5, 9});
    EXPECT_THROW(Catalog(flat, lines, {1}, {20}, options(RowMode::LineValue)), CatalogError);
}

TEST(Catalog, SettingsDecideColumnsTitlesAndDecimals) {
    NumArray data = fanData(4, 3, [](std::size_t p, int k, std::size_t l) {
        return k == VolumeFlow ? 1000.0 * static_cast<double>(p + 1) : 1.0 + static_cast<double>(p + l);
    });
    Map fan{{"data", data}, {"Interpolation Angles", NumArray::vector({20, 25, 30})}, {"Units", "Imperial"}};
    ExportSettings s{"Static Pressure", "(min,max,1)", "RPM / Blade Pitch", "(min,max,5)", {0, 1, 5, 2, 6, 3, 4, 8}, "/"};

    Catalog byLine = makeCatalog(Value(fan), s);
    EXPECT_EQ(byLine.ylist(), (std::vector<double>{20, 25, 30}));
    EXPECT_EQ(byLine.xlist(), (std::vector<double>{1, 2, 3, 4, 5, 6}));

    // Wrong choices and unreadable texts are refused with the reason.
    const std::pair<ExportSettings, const char*> refusals[] = {
        {{"Power", "1", "RPM / Blade Pitch", "20", {0}, "/"}, "column choice \"Power\""},
        {{"Static Pressure", "min, max", "RPM / Blade Pitch", "20", {0}, "/"}, "column values \"min, max\" cannot"},
        {{"Static Pressure", "1", "RPM / Blade Pitch", "x", {0}, "/"}, "row values \"x\" cannot"},
        {{"Static Pressure", "1", "RPM / Blade Pitch", "20", {1}, "/"}, "no property"},
        {{"Static Pressure", "1", "Volume Flow", "1000", {0, 1}, "/"}, "no property"},
        {{"Static Pressure", "(9,1,1)", "RPM / Blade Pitch", "20", {0}, "/"}, "no column values"},
    };
    for (const auto& [settings, reason] : refusals) {
        try {
            makeCatalog(Value(fan), settings);
            ADD_FAILURE() << reason;
        } catch (const CatalogError& e) {
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(readExportSettings(Value(Map{{"x", "Static Pressure"}})), CatalogError);
    Map badProps{{"x", "a"}, {"xValue", "1"}, {"y", "b"}, {"yValue", "1"}, {"props", List{Value(9)}}, {"path", "/"}};
    EXPECT_THROW(readExportSettings(Value(badProps)), CatalogError);
}

TEST(Catalog, MetricFansKeepTheirUnitsAndDecimals) {
    const CatalogTables& m = catalogTables("Metric");
    EXPECT_EQ(m.titles[VolumeFlow], "m3/s");
    EXPECT_EQ(m.titles[StaticPressure], "Static Pressure in Pa");
    EXPECT_EQ(m.titles[TotalPressure], "Total Pressure in Pa");
    EXPECT_EQ(m.titles[Power], "kW");
    EXPECT_EQ(m.decimals, (std::array<int, 9>{3, 1, 3, 0, 0, 1, 0, 0, 2}));
    EXPECT_EQ(m.flowRowTitle, "m3/s");
    const CatalogTables& i = catalogTables("Imperial");
    for (std::size_t k = 0; k < 9; ++k) {
        EXPECT_EQ(i.titles[k], dataIndicesShort[k]);
        EXPECT_EQ(i.decimals[k], dataIndicesCatPrec[k]);
    }
}

TEST(Catalog, RowsByFlowSearchAgreesWithAFullScan) {
    // Coarse values make many exact ties; a few points miss a value.
    std::uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 24) / 8.0;  // 0 .. 31.875 in steps of 1/8
    };
    const std::size_t P = 40, L = 7;
    NumArray data = fanData(P, L, [&](std::size_t p, int k, std::size_t l) {
        if ((p * 7 + l) % 53 == 5 && k == StaticPressure) return std::nan("");
        return k == VolumeFlow || k == StaticPressure ? next() : 1.0;
    });
    std::vector<double> lines(L);
    for (std::size_t l = 0; l < L; ++l) lines[l] = static_cast<double>(l);
    Catalog cat(data, lines, {1}, {1}, options(RowMode::Flow, {2}));
    double xf = 0, qf = 0;
    for (std::size_t p = 0; p < P; ++p)
        for (std::size_t l = 0; l < L; ++l) {
            if (data(p, 1, l) > xf) xf = data(p, 1, l);
            qf = std::max(qf, data(p, 0, l));
        }
    for (int trial = 0; trial < 3000; ++trial) {
        // Some operating points lie beyond the data on either side.
        const double c = trial % 5 == 0 ? 2 * next() - 16 : trial % 3 ? next() : next() + 0.0625;
        const double r = trial % 7 == 0 ? 2 * next() - 16 : next();
        std::pair<std::size_t, std::size_t> want{0, 0};
        double best = std::nan("");
        for (std::size_t p = 0; p < P; ++p)
            for (std::size_t l = 0; l < L; ++l) {
                double d = std::fabs(data(p, 1, l) / xf - c / xf) + std::fabs(data(p, 0, l) / qf - r / qf);
                if (std::isnan(best) ? !std::isnan(d) : d < best) {
                    best = d;
                    want = {p, l};
                }
            }
        ASSERT_EQ(cat.findPoint(c, r), want) << c << " " << r;
    }
}

// A catalog cell holds the number its text shows: the rounding on the
// exact binary value, ties to even, never a negative zero.
TEST(Catalog, RoundedCellsEqualTheirText) {
    const std::pair<double, int> cases[] = {
        {2.675, 2}, {0.125, 2}, {0.375, 2}, {2.5, 0}, {3.5, 0}, {1.2345, 3}, {1.0005, 3},
        {-0.3, 0},  {-0.0004, 3}, {10234.6, 0}, {3571.7, 0}, {0.0592, 4}, {1e12 + 0.5, 0}, {-7.45, 1},
    };
    auto fromText = [](double v, int d) { return *parseDouble(formatRounded(v, d)); };
    for (const auto& [v, d] : cases) {
        const double r = roundedForCatalog(v, d);
        EXPECT_EQ(r, fromText(v, d)) << v << " to " << d;
        EXPECT_FALSE(std::signbit(r) && r == 0) << v;
    }
    // A sweep over the magnitudes of fan data, including many exact ties.
    std::uint64_t state = 88172645463325252ull;
    for (int i = 0; i < 200000; ++i) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        const int d = static_cast<int>(state % 5);
        double v = static_cast<double>(state >> 11) / 9007199254740992.0 * std::pow(10.0, static_cast<int>(state % 7) - 1);
        if (i % 4 == 0) v = std::round(v * std::pow(10.0, d + 1)) / std::pow(10.0, d + 1);  // ...5 endings
        if (i % 2) v = -v;
        ASSERT_EQ(roundedForCatalog(v, d), fromText(v, d) == 0 ? 0.0 : fromText(v, d)) << v << " to " << d;
    }
}

// A humped line: static pressure rises from shut-off to a peak, then falls
// with rising flow. Cells rate the stable side (at and above the peak's flow)
// only, interpolated between the two points around the column's pressure.
TEST(Catalog, OperatingPointCellsRateTheStableSideOfAHumpedLine) {
    // Flows 1000 ... 6000; pressure 2.0, 2.5, 2.6 (peak), 2.2, 1.0, 0.4.
    const double flow[] = {1000, 2000, 3000, 4000, 5000, 6000};
    const double sp[] = {2.0, 2.5, 2.6, 2.2, 1.0, 0.4};
    NumArray data = fanData(6, 1, [&](std::size_t p, int k, std::size_t) {
        switch (k) {
            case VolumeFlow: return flow[p];
            case StaticPressure: return sp[p];
            case TotalPressure: return sp[p] + 0.25;
            case Power: return 1.0 + 0.5 * static_cast<double>(p);
            case Noise: return 70.0 + static_cast<double>(p);
            default: return -1.0;  // derived columns: must be recomputed, never copied
        }
    });
    Catalog::Options o = options(RowMode::LineValue, {0, 2, 3, 4, 5, 6, 7, 8});
    o.fanSettings = Map{{"Units", "Imperial"}, {"Motor Drive", "Direct"}, {"Frequency", "60 Hz"}, {"FEI Base", 1}};
    Catalog cat(data, {20}, {1}, {20}, o);
    struct Case {
        double column;
        double flow;  // NaN: blank
    };
    const double blank = std::nan("");
    const Case cases[] = {
        {2.7, blank},   // above the peak
        {2.6, 3000},    // the peak itself
        {2.4, 3500},    // between the peak and the next point
        {2.0, 4166.666666666667},  // the shut-off pressure: rated on the stable side, not at shut-off
        {0.7, 5500},
        {0.4, 6000},    // the line's lowest pressure
        {0.3, blank},   // below it: the fan cannot deliver it
    };
    for (const auto& c : cases) {
        const auto point = cat.cellPoint(c.column, 20);
        if (std::isnan(c.flow)) {
            EXPECT_FALSE(point) << c.column;
            continue;
        }
        ASSERT_TRUE(point) << c.column;
        const auto& v = *point;
        EXPECT_NEAR(v[VolumeFlow], c.flow, 1e-9) << c.column;
        EXPECT_EQ(v[StaticPressure], c.column);
        EXPECT_NEAR(v[TotalPressure], c.column + 0.25, 1e-12);
        EXPECT_NEAR(v[TotalEfficiency], v[TotalPressure] * v[VolumeFlow] / (v[Power] * 63.62), 1e-12);
        EXPECT_NEAR(v[StaticEfficiency], v[StaticPressure] * v[VolumeFlow] / (v[Power] * 63.62), 1e-12);
        EXPECT_GT(v[MotorEfficiency], 0.0);
        EXPECT_GT(v[FanEnergyIndex], 0.0);
    }
    // The nearest-point rule, kept as a choice, rates the points themselves.
    o.cells = CellRule::NearestPoint;
    Catalog nearest(data, {20}, {1}, {20}, o);
    EXPECT_FALSE(nearest.cellPoint(2.0, 20));  // shut-off: the line's least flow
    EXPECT_EQ((*nearest.cellPoint(0.1, 20))[VolumeFlow], 6000);
    EXPECT_EQ((*nearest.cellPoint(2.7, 20))[VolumeFlow], 3000);
}

// Rows by flow: each cell is the duty point as the fan selection finds it.
TEST(Catalog, OperatingPointCellsByFlowAreTheSelectedDutyPoint) {
    NumArray data = fallingFan();
    const std::vector<double> lines{20, 25, 30};
    Map fan{{"data", data}, {"Interpolation Angles", NumArray::vector(lines)}, {"Units", "Imperial"},
            {"Motor Drive", "Direct"}, {"Frequency", "60 Hz"}, {"FEI Base", 1}};
    Catalog::Options o = options(RowMode::Flow, {2});
    o.fanSettings = fan;
    o.fanKind = FanKind::BladeAngle;
    Catalog cat(data, lines, {1}, {1000}, o);
    const selection::Lines view{&data, &lines};
    for (const auto& [q, p] : {std::pair{5000.0, 3.0}, {2000.0, 5.0}, {9000.0, 0.5}, {12000.0, 2.0}, {5000.0, 9.0}}) {
        Candidate want;
        selection::selectBladeAngle(view, fan, DutyPoint{q, p, PressureKind::Static}, want);
        const auto got = cat.cellPoint(p, q);
        EXPECT_EQ(bool(got), want.reached) << q << " " << p;
        if (!got || !want.reached) continue;
        for (std::size_t k = 0; k < kPropertyCount; ++k) {
            if (!std::isnan(want.properties[k])) EXPECT_EQ((*got)[k], want.properties[k]) << k;
        }
    }
    EXPECT_FALSE(cat.cellPoint(9.0, 5000));  // above the highest line at this flow
}

TEST(Catalog, TheCellRuleIsAnExportChoice) {
    NumArray data = fanData(4, 2, [](std::size_t p, int k, std::size_t l) {
        return k == VolumeFlow ? 1000.0 * static_cast<double>(p + 1) : 4.0 - static_cast<double>(p) + static_cast<double>(l);
    });
    Map fan{{"data", data}, {"Interpolation Angles", NumArray::vector({20, 25})}, {"Units", "Imperial"}};
    Map record{{"x", "Static Pressure"}, {"xValue", "1"}, {"y", "RPM / Blade Pitch"}, {"yValue", "20"},
               {"props", List{Value(0)}}, {"path", "/"}};
    EXPECT_EQ(readExportSettings(Value(record)).cells, CellRule::OperatingPoint);  // absent: the default
    for (const auto& [text, rule] : {std::pair{"Operating Point", CellRule::OperatingPoint},
                                     {"Nearest Point", CellRule::NearestPoint}}) {
        record.set("Cells", text);
        EXPECT_EQ(readExportSettings(Value(record)).cells, rule);
    }
    record.set("Cells", "Nearest");
    EXPECT_THROW(readExportSettings(Value(record)), CatalogError);
}

TEST(Catalog, ARangeRefusedForItsSizeSaysSo) {
    NumArray data = fanData(4, 2, [](std::size_t p, int k, std::size_t) {
        return k == VolumeFlow ? 1000.0 * static_cast<double>(p + 1) : 12900.0 * static_cast<double>(p);
    });
    Map fan{{"data", data}, {"Interpolation Angles", NumArray::vector({20, 25})}, {"Units", "Metric"}};
    ExportSettings s{"Static Pressure", "(min,max,0.125)", "RPM / Blade Pitch", "(min,max,5)", {0}, "/"};
    try {
        makeCatalog(Value(fan), s);
        ADD_FAILURE() << "no refusal";
    } catch (const CatalogError& e) {
        EXPECT_NE(std::string(e.what()).find("stands for 309601 values; a range gives at most 100000"),
                  std::string::npos)
            << e.what();
    }
}

// At site air a catalog rates the fan there: the cell at site pressure p is
// the standard-air cell at p / r with pressures and power times r, the same
// flow, noise plus 20 log10 r; the column title names the air.
TEST(Catalog, ASiteAirCatalogIsTheStandardOneCarriedByTheDensity) {
    NumArray data = fallingFan();
    Map fan{{"data", data}, {"Interpolation Angles", NumArray::vector({20, 25, 30})}, {"Units", "Imperial"},
            {"Motor Drive", "Direct"}, {"Frequency", "60 Hz"}, {"FEI Base", 1}};
    ExportSettings standard{"Static Pressure", "1", "RPM / Blade Pitch", "(min,max,5)", {0, 2, 4, 3, 8}, "/"};
    ExportSettings site = standard;
    site.density = 0.06;  // r = 0.8
    const Catalog atStandard = makeCatalog(Value(fan), standard), atSite = makeCatalog(Value(fan), site);
    const double r = 0.06 / 0.075;
    for (double row : {20.0, 25.0, 30.0})
        for (double p : {0.5, 1.5, 2.5}) {
            const auto a = atStandard.cellPoint(p / r, row), b = atSite.cellPoint(p, row);
            ASSERT_EQ(bool(a), bool(b)) << row << " " << p;
            if (!a) continue;
            EXPECT_NEAR((*b)[VolumeFlow], (*a)[VolumeFlow], 1e-9 * (*a)[VolumeFlow]);
            EXPECT_NEAR((*b)[Power], (*a)[Power] * r, 1e-12);
            EXPECT_NEAR((*b)[TotalEfficiency], (*a)[TotalEfficiency], 1e-9);
            EXPECT_NEAR((*b)[Noise], (*a)[Noise] + 20 * std::log10(r), 1e-9);
        }
    Map record = ExportSettingsRecord{"Static Pressure", "1", "RPM / Blade Pitch", "20", {0}, "/"}.toRecord();
    record.set("Density", "thin");
    EXPECT_THROW(readExportSettings(Value(record)), CatalogError);
    record.set("Density", "");
    EXPECT_FALSE(readExportSettings(Value(record)).density);
    record.set("Density", 1.1);
    EXPECT_EQ(readExportSettings(Value(record)).density, 1.1);
}
