// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one page a fan maker sends a customer about a selected fan: what it
// says (heading, facts, the operating point's table, notes) and its two
// charts, drawn on any Canvas. Laying the page out is the renderer's part.
//
// Everything on the sheet is at the site air of the selection and in the
// customer's units: the processed lines are carried to the site density
// (pressures and power times r) and converted before they are drawn.

#include <string>
#include <utility>
#include <vector>

#include "model/Value.h"
#include "plotting/Canvas.h"
#include "selection/FanSelection.h"

namespace brovik {

struct DataSheetInput {
    const Value* root = nullptr;
    std::string project;  // the project's name as shown
    std::string run;
    DutyPoint duty;
    Candidate candidate;  // a candidate of selectFans for duty
    std::string heading;  // the maker's heading
    std::string program = "Brovik";
    std::string version;
    std::string date;  // as printed, e.g. "2026-12-18"
};

struct DataSheetRow {
    std::string label, value, unit;
};

struct DataSheetText {
    std::string title;    // the document's title: "Data Sheet: FAMILY / FAN"
    std::string heading;  // the maker's heading
    std::vector<std::pair<std::string, std::string>> facts;  // (label, text), in order
    std::vector<DataSheetRow> table;                         // the operating point
    std::vector<std::string> notes;
    bool letter = false;  // a Letter page for Imperial fans, A4 otherwise
};

DataSheetText dataSheetText(const DataSheetInput& in);

// The pressure chart (duty kind's pressure over flow): neighbouring lines,
// efficiency islands, the fan's curve at the selected blade angle or speed,
// the system curve and the duty point.
void drawDataSheetCurves(Canvas& canvas, const DataSheetInput& in);
// The power chart: the fan's power curve with the duty point.
void drawDataSheetPower(Canvas& canvas, const DataSheetInput& in);

// Candidates compared: the curves of up to kMaxCompared candidates at their
// selected angles or speeds through the duty point (at site air, in the
// customer's units), each named, with the system curve and the duty point.
inline constexpr std::size_t kMaxCompared = 6;
void drawCandidateOverlay(Canvas& canvas, const Value& root, const std::string& run, const DutyPoint& duty,
                          const std::vector<Candidate>& candidates);

}  // namespace brovik
