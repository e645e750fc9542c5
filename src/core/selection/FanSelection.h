// SPDX-License-Identifier: GPL-3.0-or-later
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

#include "model/Properties.h"
#include "model/TagPath.h"
#include "model/Value.h"
#include "selection/Candidate.h"
#include "selection/CustomerUnits.h"
#include "selection/SelectionError.h"

namespace brovik {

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
