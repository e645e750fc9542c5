// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The performance map of a selected fan with its duty point: the map as the
// fan's page settings draw it, the duty point marked and labelled, and the
// curves that lead to it: for a blade-angle fan the two lines it lies
// between, for a speed fan the system curve through the duty point and the
// fan's curve at the selected speed.

#include <optional>
#include <string>

#include "plotting/InputPlots.h"
#include "plotting/PerformanceMap.h"
#include "selection/FanSelection.h"

namespace brovik {

// The text next to the marked duty point: "25.3° · 2.507 HP" or "1250 RPM · 3.906 HP".
std::string dutyLabel(const Candidate& candidate);

// Clears the canvas and draws the candidate's fan of the run on the page of
// ctx with the duty point, ending with showPlot. Returns the error that
// stopped the map's drawing (what was drawn stays, the duty point is still
// marked); problems of single line settings go to showError.
std::optional<std::string> plotSelection(Canvas& canvas, const PlotContext& ctx, const std::string& run,
                                         const DutyPoint& duty, const Candidate& candidate,
                                         const ErrorSink& showError);

}  // namespace brovik
