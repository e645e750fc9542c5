// SPDX-License-Identifier: GPL-3.0-or-later
// Selecting fans for a duty point on small processed fans whose answers can
// be worked out by hand: straight blade-angle lines, a speed line scaled by
// the fan laws, the measured range, limits and the order of the list.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SelectionFixtures.h"
#include "fan/MotorModel.h"
#include "interpolation/ScaledFan.h"
#include "selection/SiteAir.h"

namespace brovik {
namespace {

using namespace selectiontest;

// Efficiencies from flow x pressure / (power x ch); motor efficiency and FEI
// from the motor and reference-fan model at the point (direct drive, 60 Hz,
// static FEI base, standard air unless given).
void expectDerived(const std::array<double, kPropertyCount>& p, const std::string& units, double r = 1.0) {
    const double ch = units == "Imperial" ? 63.62 : 10.0;
    EXPECT_DOUBLE_EQ(p[TotalEfficiency], p[TotalPressure] * p[VolumeFlow] / (p[Power] * ch));
    EXPECT_DOUBLE_EQ(p[StaticEfficiency], p[StaticPressure] * p[VolumeFlow] / (p[Power] * ch));
    MotorInputs motor = MotorInputs::of(units, "Direct", "60 Hz", 1);
    motor.densityRatio = r;
    EXPECT_DOUBLE_EQ(p[MotorEfficiency], motorEfficiency(motor, p[Power]));
    EXPECT_DOUBLE_EQ(p[FanEnergyIndex], fanEnergyIndex(motor, p[VolumeFlow], p[StaticPressure], p[TotalPressure],
                                                       p[Power], p[MotorEfficiency]));
}

TEST(BladeAngleSelection, InterpolatesBetweenAndOnLines) {
    // Line order in the record falls; the lines are taken in ascending value.
    const Map fan = processedFan(processedData({straight(6, 2, 70), straight(4, 1, 60)}), {30, 20}, "Blade Angle");
    const Value root = rootWith(fan);
    struct Case {
        double q, p;
        double angle, power, noise;
    } cases[] = {
        {500, 3, 25, 2.5, 70},  // halfway: both lines at Q = 500 give 2 and 4
        {500, 2, 20, 2, 65},    // on the 20-degree line
        {500, 4, 30, 3, 75},    // on the 30-degree line
        {0, 5, 25, 1.5, 65},    // at the lines' first points
        {1000, 1.5, 27.5, 3.75, 77.5},  // at their last points
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "Q " << c.q << " p " << c.p);
        const Candidate got = selectFan(root, fan, "Fam", "Fan", {c.q, c.p, PressureKind::Static});
        ASSERT_TRUE(got.reached) << got.reason;
        EXPECT_EQ(got.reason, "");
        EXPECT_DOUBLE_EQ(got.value, c.angle);
        EXPECT_DOUBLE_EQ(got.properties[Power], c.power);
        EXPECT_DOUBLE_EQ(got.properties[Noise], c.noise);
        EXPECT_EQ(got.properties[VolumeFlow], c.q);
        EXPECT_EQ(got.properties[StaticPressure], c.p);
        // The fixture's stored efficiencies are not those of its points: the
        // duty point's are derived, never interpolated.
        expectDerived(got.properties, "Imperial");
    }
    // Total pressure as the duty's kind: total = static + 0.5 at Q = 0.
    const Candidate total = selectFan(root, fan, "Fam", "Fan", {0, 5.5, PressureKind::Total});
    EXPECT_DOUBLE_EQ(total.value, 25);
    EXPECT_DOUBLE_EQ(total.properties[StaticPressure], 5);
}

TEST(BladeAngleSelection, OutOfRangeSaysWhy) {
    NumArray data = processedData({straight(4, 1, 60), straight(5, 1.5, 65), straight(6, 2, 70)});
    const Map fan = processedFan(data, {20, 25, 30}, "Blade Angle");
    const Value root = rootWith(fan);
    auto why = [&](const Map& f, double q, double p) {
        const Candidate c = selectFan(root, f, "Fam", "Fan", {q, p, PressureKind::Static});
        EXPECT_FALSE(c.reached);
        EXPECT_FALSE(c.inRange);
        EXPECT_TRUE(std::isnan(c.value));
        return c.reason;
    };
    EXPECT_NE(why(fan, 500, 4.5).find("above the highest"), std::string::npos);
    EXPECT_NE(why(fan, 500, 1.5).find("below the lowest"), std::string::npos);
    EXPECT_NE(why(fan, 1200, 1).find("reaches the flow"), std::string::npos);

    // The middle line has no flows near Q = 500 (a not-a-number region): the
    // duty point between 20 and 25 degrees cannot be bridged across it.
    data(0, 0, 1) = kNaN;
    const Map holed = processedFan(data, {20, 25, 30}, "Blade Angle");
    EXPECT_NE(why(holed, 500, 2.5).find("do not both reach"), std::string::npos);
}

TEST(SpeedSelection, ScalesTheMeetingLineByTheFanLaws) {
    const Map fan = speedFan({1000, 2000});
    const Value root = rootWith(fan);
    // The system curve through (500, 4.6875) meets the 1000 RPM line at its
    // point (400, 3) and the 2000 RPM line at (800, 12): the nearer one runs
    // at 1250 RPM.
    const Candidate c = selectFan(root, fan, "Fam", "Fan", {500, 4.6875, PressureKind::Static});
    ASSERT_TRUE(c.reached) << c.reason;
    EXPECT_EQ(c.lowerLine, 0u);
    EXPECT_DOUBLE_EQ(c.value, 1250);
    EXPECT_DOUBLE_EQ(c.properties[Power], 2 * 1.25 * 1.25 * 1.25);
    EXPECT_DOUBLE_EQ(c.properties[TotalPressure], 3.4 * 1.25 * 1.25);
    EXPECT_DOUBLE_EQ(c.properties[Noise], 70 + 50 * std::log10(1.25));
    expectDerived(c.properties, "Imperial");
    // Motor efficiency and FEI as the fan laws' own scaling recomputes them.
    NumArray point({1, 9}, 0.0);
    point(0, 0) = 400, point(0, 1) = 3, point(0, 2) = 2, point(0, 4) = 70, point(0, 5) = 3.4;
    const NumArray scaled = scaledFan(point, FanSettings{"Imperial", "Direct", "60 Hz", 1}).scaleRPM(1000, {1250});
    EXPECT_DOUBLE_EQ(c.properties[MotorEfficiency], scaled(0, MotorEfficiency, 0));
    EXPECT_DOUBLE_EQ(c.properties[FanEnergyIndex], scaled(0, FanEnergyIndex, 0));
    EXPECT_EQ(c.reason, "");

    // Nearer the 2000 RPM line's meeting point.
    const Candidate upper = selectFan(root, fan, "Fam", "Fan", {1200, 27, PressureKind::Static});
    EXPECT_EQ(upper.lowerLine, 1u);
    EXPECT_DOUBLE_EQ(upper.value, 3000);

    // Beyond the fan's speeds: computed, but out of range and said so.
    const Candidate fast = selectFan(root, fan, "Fam", "Fan", {2000, 75, PressureKind::Static});
    ASSERT_TRUE(fast.reached);
    EXPECT_DOUBLE_EQ(fast.value, 5000);
    EXPECT_FALSE(fast.inRange);
    EXPECT_NE(fast.reason.find("5000.0 RPM lies outside the fan's speeds 1000.0 to 2000.0"), std::string::npos);

    // Scaled curve for the plot passes through the duty point.
    const NumArray line = scaledLineOf(fan, c);
    ASSERT_EQ(line.dim(0), 3u);
    EXPECT_DOUBLE_EQ(line(1, VolumeFlow), 500);
    EXPECT_DOUBLE_EQ(line(1, StaticPressure), 4.6875);
}

TEST(FanSelection, MeasuredRangeLimitsAndOrder) {
    // Input fan measured from Q = 100 to 900 at 20 and 30 degrees; processed
    // lines reach 0 to 1000 by extrapolation.
    Value root = newProjectRoot();
    auto measured = [](double p0) {
        NumArray a({2, 9}, 0.0);
        a(0, 0) = 100, a(0, 1) = p0 - 0.4, a(1, 0) = 900, a(1, 1) = p0 - 3.6;
        return Map{{"data", a}, {"e", 0}};
    };
    Map inputFan{{"e", 0}, {"Interpolation Property", "Blade Angle"}};
    inputFan.set("20.0", measured(4));
    inputFan.set("30.0", measured(6));
    Map inputFamily{{"e", 0}};
    inputFamily.set("Fan", inputFan);
    root.get("Input Data")->asMap().set("In", inputFamily);

    Map family{{"e", 0}};
    family.set("Quiet", processedFan(processedData({straight(4, 1, 50), straight(6, 2, 60)}), {20, 30}, "Blade Angle"));
    family.set("Strong", processedFan(processedData({straight(4, 0.5, 70), straight(6, 1, 80)}), {20, 30}, "Blade Angle"));
    family.set("Weak", processedFan(processedData({straight(1, 1, 50), straight(2, 1, 50)}), {20, 30}, "Blade Angle"));
    Map run{{"e", 1}};
    run.set("Fam", family);
    root.get("Processed Data")->asMap().set("Run", run);

    Selection s = selectFans(root, "Run", {500, 3, PressureKind::Static});
    ASSERT_EQ(s.candidates.size(), 2u);
    EXPECT_EQ(s.candidates[0].fan, "Strong");  // least power first
    EXPECT_EQ(s.candidates[1].fan, "Quiet");
    EXPECT_TRUE(s.candidates[0].inRange);
    ASSERT_EQ(s.rejected.size(), 1u);
    EXPECT_EQ(s.rejected[0].fan, "Weak");

    // Below the measured flows (the extrapolated start of the lines).
    s = selectFans(root, "Run", {50, 4.8, PressureKind::Static});
    ASSERT_EQ(s.candidates.size(), 2u);
    EXPECT_TRUE(s.candidates[0].reached);
    EXPECT_FALSE(s.candidates[0].inRange);

    // Limits leave fans out with their reasons; an unknown noise breaks its limit.
    SelectionLimits quiet;
    quiet.maxNoise = 70.0;
    s = selectFans(root, "Run", {500, 3, PressureKind::Static}, quiet);
    ASSERT_EQ(s.candidates.size(), 1u);
    EXPECT_EQ(s.candidates[0].fan, "Quiet");
    ASSERT_EQ(s.rejected.size(), 2u);
    EXPECT_EQ(s.rejected[0].reason, "Noise 80.0 dB(A) is above the limit 70.0 dB(A).");
    SelectionLimits strict;
    strict.minFEI = 1.2;
    strict.maxPower = 2.0;
    s = selectFans(root, "Run", {500, 3, PressureKind::Static}, strict);
    EXPECT_EQ(s.candidates.size(), 0u);

    // Equal power: the quieter first.
    family.set("Loud twin", processedFan(processedData({straight(4, 1, 90), straight(6, 2, 90)}), {20, 30}, "Blade Angle"));
    family.erase("Strong");
    family.set("Quiet twin", processedFan(processedData({straight(4, 1, 40), straight(6, 2, 40)}), {20, 30}, "Blade Angle"));
    run.set("Fam", family);
    root.get("Processed Data")->asMap().set("Run", run);
    s = selectFans(root, "Run", {500, 3, PressureKind::Static});
    ASSERT_EQ(s.candidates.size(), 3u);
    EXPECT_EQ(s.candidates[0].fan, "Quiet twin");
    EXPECT_EQ(s.candidates[2].fan, "Loud twin");
}

TEST(SiteAir, StandardAtmosphere) {
    // At sea level and 20 degC (68 degF) the air is standard.
    EXPECT_DOUBLE_EQ(*siteAirDensity("Metric", 0, 20), 1.2);
    EXPECT_DOUBLE_EQ(*siteAirDensity("Imperial", 0, 68), 0.075);
    // 1500 m = 4921.26 ft at 35 degC = 95 degF: the same ratio in both systems.
    const double r = std::pow(1 - 2.25577e-5 * 1500, 5.25588) * 293.15 / 308.15;
    EXPECT_NEAR(*siteAirDensity("Metric", 1500, 35) / 1.2, r, 1e-15);
    EXPECT_NEAR(*siteAirDensity("Imperial", 1500 / 0.3048, 95) / 0.075, r, 1e-14);
    EXPECT_FALSE(siteAirDensity("Metric", 50000, 20));  // beyond the formula's atmosphere
    EXPECT_FALSE(siteAirDensity("Metric", 0, -300));

    EXPECT_EQ(SiteAir{}.ratio("Metric"), 1.0);
    EXPECT_DOUBLE_EQ((SiteAir{0.06, {}, {}}.ratio("Imperial")), 0.8);
    for (const SiteAir& bad : {SiteAir{1.0, 100.0, 20.0}, SiteAir{{}, 100.0, {}}, SiteAir{{}, {}, 20.0},
                               SiteAir{-1.0, {}, {}}, SiteAir{kNaN, {}, {}}})
        EXPECT_THROW(bad.ratio("Metric"), SelectionError);
}

TEST(FanSelection, SiteAirAndCustomerUnits) {
    const Map fan = processedFan(processedData({straight(4, 1, 60), straight(6, 2, 70)}), {20, 30}, "Blade Angle");
    const Value root = rootWith(fan);
    // At r = 0.8 the duty pressure 2.4 is met where the standard-air fan
    // gives 3: halfway between the lines, as at standard air for p = 3.
    DutyPoint site{500, 2.4, PressureKind::Static};
    site.densityRatio = 0.8;
    const Candidate c = selectFan(root, fan, "Fam", "Fan", site);
    const Candidate standard = selectFan(root, fan, "Fam", "Fan", {500, 3, PressureKind::Static});
    ASSERT_TRUE(c.reached);
    EXPECT_DOUBLE_EQ(c.value, 25);
    EXPECT_EQ(c.properties[StaticPressure], 2.4);
    EXPECT_DOUBLE_EQ(c.properties[TotalPressure], 0.8 * standard.properties[TotalPressure]);
    EXPECT_DOUBLE_EQ(c.properties[Power], 0.8 * standard.properties[Power]);
    EXPECT_DOUBLE_EQ(c.properties[Noise], standard.properties[Noise] + 20 * std::log10(0.8));
    EXPECT_DOUBLE_EQ(c.properties[StaticEfficiency], standard.properties[StaticEfficiency]);
    EXPECT_DOUBLE_EQ(c.density(), 0.06);
    expectDerived(c.properties, "Imperial", 0.8);
    EXPECT_NE(c.properties[FanEnergyIndex], fanEnergyIndex(MotorInputs::of("Imperial", "Direct", "60 Hz", 1), 500,
                                                           2.4, c.properties[TotalPressure], c.properties[Power],
                                                           c.properties[MotorEfficiency]));
    EXPECT_DOUBLE_EQ(c.atStandardAir[Power], standard.properties[Power]);
    EXPECT_DOUBLE_EQ(c.standardDuty.pressure, 3);

    // The same duty in the customer's units: m3/h and Pa in, kW out.
    DutyPoint metric{500 * 0.00047194745 * 3600, 3 * 248.84, PressureKind::Static};
    metric.units = {"m3/h", "Pa", "kW"};
    const Candidate m = selectFan(root, fan, "Fam", "Fan", metric);
    EXPECT_DOUBLE_EQ(m.value, 25);
    const auto shownValues = shownProperties(m, metric.units);
    EXPECT_DOUBLE_EQ(shownValues[VolumeFlow], metric.flow);
    EXPECT_DOUBLE_EQ(shownValues[StaticPressure], metric.pressure);
    EXPECT_DOUBLE_EQ(shownValues[Power], standard.properties[Power] * 0.7457);
    EXPECT_EQ(shownValues[Noise], standard.properties[Noise]);
    EXPECT_EQ(shownUnitNames("Imperial", metric.units)[TotalPressure], "Pa");
    EXPECT_EQ(shownUnitNames("Imperial", {})[VolumeFlow], "CFM");
    DutyPoint unknown{1, 1, PressureKind::Static};
    unknown.units.flow = "gpm";
    EXPECT_THROW(selectFans(root, "Run", unknown), SelectionError);
}

TEST(FanSelection, SpeedTipSpeedAndStallMargin) {
    // Humped lines peaking at Q = 400; at Q = 600 they give 2 and 3, so the
    // duty (600, 2.5) lies at 25 degrees, 50 % right of the peak. The fan runs
    // at its measured 1000 RPM with a 24 in diameter: 2000 pi ft/min at the tip.
    auto humped = [](double top, double power) {
        return std::vector<Pt>{{0, top / 2, power, 60, top / 2 + 0.1},
                               {400, top, power + 1, 65, top + 0.2},
                               {800, 0, power + 2, 70, 0.4}};
    };
    const Map fan = processedFan(processedData({humped(4, 1), humped(6, 2)}), {20, 30}, "Blade Angle");
    const Value root = rootWith(fan);
    auto limit = [](std::optional<double> SelectionLimits::*which, double v) {
        SelectionLimits l;
        l.*which = v;
        return l;
    };
    struct Case {
        SelectionLimits limits;
        std::string reason;
    } cases[] = {
        {limit(&SelectionLimits::stallMargin, 40), ""},
        {limit(&SelectionLimits::stallMargin, 60),
         "The duty flow lies 50.0 % right of the pressure peak, less than the stall margin 60.0 %."},
        {limit(&SelectionLimits::maxSpeed, 1000), ""},
        {limit(&SelectionLimits::maxSpeed, 900), "Speed 1000 RPM is above the limit 900.0 RPM."},
        {limit(&SelectionLimits::maxTipSpeed, 6300), ""},
        {limit(&SelectionLimits::maxTipSpeed, 6000), "Tip speed 6283 ft/min is above the limit 6000.0 ft/min."},
    };
    for (const Case& c : cases) {
        const Selection s = selectFans(root, "Run", {600, 2.5, PressureKind::Static}, c.limits);
        const auto& got = c.reason.empty() ? s.candidates : s.rejected;
        ASSERT_EQ(got.size(), 1u) << c.reason;
        EXPECT_DOUBLE_EQ(got[0].value, 25);
        EXPECT_EQ(got[0].reason, c.reason);
    }
    // A falling line has no unstable side: any margin holds.
    const Value falling = rootWith(processedFan(processedData({straight(4, 1, 60), straight(6, 2, 70)}), {20, 30},
                                                "Blade Angle"));
    EXPECT_EQ(selectFans(falling, "Run", {500, 3}, limit(&SelectionLimits::stallMargin, 1000)).candidates.size(), 1u);
}

TEST(FanSelection, RefusesWhatCannotBeSelected) {
    const Value root = rootWith(speedFan({1000}));
    for (const DutyPoint& d : {DutyPoint{0, 1}, DutyPoint{kNaN, 1}, DutyPoint{100, -1}, DutyPoint{100, kNaN}})
        EXPECT_THROW(selectFans(root, "Run", d), SelectionError);
    EXPECT_THROW(selectFans(root, "No such run", {100, 1}), SelectionError);
    SelectionLimits notANumber;
    notANumber.minFEI = kNaN;
    EXPECT_THROW(selectFans(root, "Run", {100, 1}, notANumber), SelectionError);
    // A fan without processed lines is listed as out of range, not a failure.
    Value broken = rootWith(Map{{"e", 0}, {"data", NumArray({0})}});
    const Selection s = selectFans(broken, "Run", {100, 1});
    ASSERT_EQ(s.rejected.size(), 1u);
    EXPECT_EQ(s.rejected[0].reason, "The fan holds no processed lines.");
}

}  // namespace
}  // namespace brovik
