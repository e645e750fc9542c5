// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a selection is asked (the duty point and the limits) and what it
// answers for each fan (a candidate).

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/Properties.h"
#include "selection/CustomerUnits.h"

namespace brovik {

enum class PressureKind { Static, Total };

struct DutyPoint {
    DutyPoint() = default;
    DutyPoint(double q, double p, PressureKind k = PressureKind::Static) : flow(q), pressure(p), kind(k) {}

    double flow = 0;
    double pressure = 0;
    PressureKind kind = PressureKind::Static;

    // Air density at the site over standard air.
    double densityRatio = 1.0;
    // The units flow and pressure are given in (and results are shown in).
    CustomerUnits units;

    // StaticPressure or TotalPressure.
    int pressureProperty() const { return kind == PressureKind::Static ? StaticPressure : TotalPressure; }
};

// A limit that is not set does not filter.
struct SelectionLimits {
    std::optional<double> minFEI;
    std::optional<double> maxNoise;
    std::optional<double> maxPower;
    // RPM: a speed fan's selected speed, a blade-angle fan's "Measured RPM".
    std::optional<double> maxSpeed;
    // pi D n / 60 with the fan's "Diameter": m/s for Metric (D in m), ft/min
    // for Imperial (D in inches).
    std::optional<double> maxTipSpeed;
    // Percent: the duty flow at least this far right of the flow at the
    // pressure peak of the fan's curve at the selected angle or speed.
    std::optional<double> stallMargin;
};

enum class FanKind { BladeAngle, Speed };

struct Candidate {
    std::string family;
    std::string fan;
    FanKind kind = FanKind::BladeAngle;
    std::string units;  // the fan's unit system
    // The blade angle or speed at the duty point (not-a-number when the fan
    // cannot reach it).
    double value;
    // The nine properties at the duty point, in property index order
    // (not-a-number where unknown), in the fan's own units at site air.
    std::array<double, kPropertyCount> properties;
    // The same at standard air, as the fan's processed lines hold them, and
    // the duty point that was looked up on those lines.
    std::array<double, kPropertyCount> atStandardAir;
    DutyPoint standardDuty;
    // Site air density over standard air, and the site density in the fan's
    // unit system (kg/m3 or lb/ft3).
    double densityRatio = 1.0;
    double density() const;
    // The duty point was found on the fan's processed lines.
    bool reached = false;
    // The duty point lies within what was measured: the blade angle or speed
    // between the measured lines, and the flow within their measured flows.
    bool inRange = false;
    // Why the fan is out of range or breaks a limit; empty for a kept candidate.
    std::string reason;

    // How the point was found, for drawing it: a blade-angle fan between lines
    // `lowerLine` and `upperLine` (positions in the record's lines) at
    // `weight`; a speed fan from line `lowerLine` scaled by `speedRatio`.
    std::size_t lowerLine = 0;
    std::size_t upperLine = 0;
    double weight;
    double speedRatio;

    Candidate();
    // "Blade Angle" or "RPM".
    const char* interpolationProperty() const { return kind == FanKind::Speed ? "RPM" : "Blade Angle"; }
};

// Kept candidates sorted by power (ascending), ties by noise; then the fans
// out of range or breaking a limit, each with its reason, in the same order.
struct Selection {
    std::vector<Candidate> candidates;
    std::vector<Candidate> rejected;
};

}  // namespace brovik
