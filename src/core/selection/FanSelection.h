#pragma once
// Selecting a fan for a duty point: every processed fan of a run is asked at
// which blade angle or speed it delivers the duty flow against the duty
// pressure, and what it then draws, how efficient and how loud it is.
//
// Blade-angle fans: each line's pressure at the duty flow, linear along the
// line between the two points whose flows bracket it; the duty point lies
// between the first pair of neighbouring lines (in ascending line value)
// whose pressures bracket the duty pressure, and the blade angle and every
// property follow linearly in the line value between the two.
//
// Speed fans: the system curve p = pd (Q / Qd)^2 through the duty point meets
// each line (a polyline between its points); the line whose meeting flow is
// nearest Qd is carried by the fan laws to the speed n = n_line Qd / Q_meet,
// which moves its meeting point onto the duty point. Flow, pressures, power
// and noise scale.
//
// At the duty point the efficiencies, motor efficiency and FEI are always
// recomputed from flow, pressures and power, never interpolated.
//
// Site air: with a density ratio r the duty pressure is met at site air, so
// the standard-air selection is made at p / r and its point carried back to
// the site (pressures and power times r, noise + 20 log10 r, FEI by the
// reference fan at site air).
//
// Units: the duty point is in the customer's units where they are given,
// else in each fan's own unit system; every fan is asked in its own units.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/Error.h"
#include "model/Properties.h"
#include "model/TagPath.h"
#include "model/Value.h"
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

// A selection that cannot be made (no such run, a duty point that is no
// number); what() is the message the user sees.
struct SelectionError : Error {
    using Error::Error;
};

// The duty point of one processed fan (record under
// "Processed Data"/run/family/fan). Without a reason when it is reached and
// within the fan's processed speeds; limits are not applied here.
Candidate selectFan(const Value& root, const Map& record, const std::string& family, const std::string& fan,
                    const DutyPoint& duty);

// Every processed fan of the run, checked against the limits (in the duty
// point's customer units where given). Throws
// SelectionError for a missing run or a duty point that is not usable
// (flow not greater than 0, pressure negative or not a number).
Selection selectFans(const Value& root, const std::string& run, const DutyPoint& duty,
                     const SelectionLimits& limits = {});

// "Imperial" when every processed fan of the run is Imperial, else "Metric":
// the unit system the site air of a selection over the run is read in.
std::string runUnitSystem(const Value& root, const std::string& run);

// The candidate's properties in the customer's units (site air as selected).
std::array<double, kPropertyCount> shownProperties(const Candidate& candidate, const CustomerUnits& units);

// The candidate's fan in the run, as a tag path.
TagPath candidatePath(const std::string& run, const Candidate& candidate);

// "Blade Angle" or "RPM" of a processed-fan record: its entries' interpolation
// property, else its input fan's.
FanKind fanKindOf(const Value& root, const Map& record);

// The line of a reached speed candidate carried to the selected speed
// (points x 9); empty for any other candidate.
NumArray scaledLineOf(const Map& record, const Candidate& candidate);

// The fan's curve at the selected blade angle or speed, at standard air in
// the fan's units: a speed fan's scaled line; for a blade-angle fan the two
// lines around it interpolated at common flows (through the duty point), as
// the selection itself interpolates. Empty when not reached.
std::vector<std::array<double, kPropertyCount>> curveAtSelection(const Map& record, const Candidate& candidate);

}  // namespace brovik
