// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The options select and datasheet share: the duty point, its units and the
// site air.

#include <string>

#include "Cli.h"
#include "selection/FanSelection.h"

namespace brovik::cli {

// The duty point of --flow, --pressure, --pressure-kind and the unit options;
// CliUsageError for what cannot be read.
DutyPoint dutyFromArgs(const ParsedArgs& a);

// The site air density ratio of --density or --altitude and --temperature,
// read in the run's unit system; 1 without them.
double densityRatioFromArgs(const ParsedArgs& a, const Value& root, const std::string& run);

// The limits of --min-fei, --max-noise, --max-power, --max-speed,
// --max-tip-speed and --stall-margin; unset when not given.
SelectionLimits limitsFromArgs(const ParsedArgs& a);

// The option names limitsFromArgs reads.
inline const char* const kLimitOptions[] = {"min-fei",   "max-noise",     "max-power",
                                            "max-speed", "max-tip-speed", "stall-margin"};

// The option names dutyFromArgs and densityRatioFromArgs read.
inline const char* const kDutyOptions[] = {"flow", "pressure", "pressure-kind", "density", "altitude",
                                           "temperature", "flow-unit", "pressure-unit", "power-unit"};

}  // namespace brovik::cli
