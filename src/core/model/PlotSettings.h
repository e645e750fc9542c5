// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings a plot page stores: its axis settings (the entry's "axis") and
// one line setting per drawn line (the entry's "properties", by line id). Each
// converts to and from its stored record in one place. A record read from a
// file may lack keys or carry keys of its own: what is absent stays absent
// (the drawing then takes its fallback), and the record written back keeps
// the order it was read in, the keys this program does not know and known
// keys holding a value of another kind. A new setting is written in the
// order of the fields below.

#include <optional>
#include <string>
#include <vector>

#include "model/Value.h"

namespace brovik {

// One iso-line or constant line of a plot page. The defaults are those of a
// new line; a stored record without a key leaves it nullopt.
struct LineSetting {
    std::optional<std::string> prop;       // "Prop": the property drawn
    std::optional<std::string> range;      // "Range": the values, e.g. "(min,max,5)"
    std::optional<std::string> interpol;   // "Interpol": smoothing spline order
    std::optional<std::string> label;      // "Label": "Show" or "Hide"
    std::optional<std::string> tolerance;  // "Tolerance": smoothness
    std::optional<std::string> color;      // "Color": "#rrggbb"
    std::optional<std::string> close;      // "Close": "Automatic", "Always", "Along Limits"
    std::optional<bool> active;            // "Active"
    std::optional<std::string> lineWidth;  // "lw"
    std::optional<std::string> lineStyle;  // "ls": "Solid" or "Dashed"
    std::optional<std::string> precision;  // "Precision": the band search's step
    std::optional<std::string> method;     // "Method": "Exact" or "Band"
    Map source;                            // the record it was read from

    // A new line of the given property with every key set.
    static LineSetting defaults(const std::string& property);

    static LineSetting fromRecord(const Map& record);
    Map toRecord() const;

    // The numbers the window offers within limits: "lw" 1 to 9 (whole),
    // "Tolerance" 0 to 98. A stored value outside them (from a file or
    // brovik-cli lines) is moved to the nearest allowed one, so that no
    // setting makes the drawing take minutes. Returns one line per value
    // moved ("the line width 100000 is out of range (1 to 9): 9 is used").
    std::vector<std::string> clampToLimits();

    // The values the drawing uses where a key is absent. A setting without
    // "Method" predates the exact iso-lines and keeps the band search.
    std::string propOr() const { return prop.value_or(""); }
    std::string rangeOr() const { return range.value_or(""); }
    std::string interpolOr() const { return interpol.value_or("Linear"); }
    std::string labelOr() const { return label.value_or("Show"); }
    std::string toleranceOr() const { return tolerance.value_or("0"); }
    std::string colorOr() const { return color.value_or("#000000"); }
    std::string closeOr() const { return close.value_or("Automatic"); }
    bool activeOr() const { return active.value_or(true); }
    std::string lineWidthOr() const { return lineWidth.value_or("1"); }
    std::string lineStyleOr() const { return lineStyle.value_or(""); }
    std::string precisionOr() const { return precision.value_or("0.1"); }
    std::string methodOr() const { return method.value_or("Band"); }
};

// A line setting handed in by hand (the line files of brovik-cli) before it
// is stored: nullopt when every key is one a line setting has, holding a
// value of its kind, and every choice is one the settings screen offers;
// else the message, naming the nearest key or choice. Stored records are
// read as they are (LineSetting::fromRecord).
std::optional<std::string> lineSettingProblem(const Map& record);

// The axis settings of a plot page.
struct AxisSettings {
    std::optional<std::string> xLabel;         // "Xlab"
    std::optional<std::string> yLabel;         // "Ylab"
    std::optional<std::string> xChoice;        // "Xchoice": the property on x
    std::optional<std::string> yChoice;        // "Ychoice": the property on y
    std::optional<std::string> title;          // "Title"
    std::optional<std::string> rawData;        // "rawData": "None" or the property of the measured points
    std::optional<std::string> rpmScale;       // "rpmScale": speeds to scale to
    std::optional<std::string> diameterScale;  // "diameterScale": sizes to scale to
    std::optional<std::string> scaleOption;    // "scaleOption": "Original only", "Pairs", ...
    std::optional<std::string> colormap;       // "colormap"
    // "Density": the site air the map is drawn at, in the fan's unit system
    // (kg/m3 Metric, lb/ft3 Imperial). Absent or empty: standard air; a new
    // page has none, and the record holds the key only once it is set.
    std::optional<std::string> density;
    Map source;                                // the record it was read from

    // A new page's settings with every key set but "Density".
    static AxisSettings defaults();

    static AxisSettings fromRecord(const Map& record);
    Map toRecord() const;

    std::string xLabelOr() const { return xLabel.value_or(""); }
    std::string yLabelOr() const { return yLabel.value_or(""); }
    std::string xChoiceOr() const { return xChoice.value_or(""); }
    std::string yChoiceOr() const { return yChoice.value_or(""); }
    std::string titleOr() const { return title.value_or(""); }
    std::string rawDataOr() const { return rawData.value_or("None"); }
    std::string rpmScaleOr() const { return rpmScale.value_or(""); }
    std::string diameterScaleOr() const { return diameterScale.value_or(""); }
    std::string scaleOptionOr() const { return scaleOption.value_or("Original only"); }
    std::string colormapOr() const { return colormap.value_or("Brovik"); }
    std::string densityOr() const { return density.value_or(""); }
};

}  // namespace brovik
