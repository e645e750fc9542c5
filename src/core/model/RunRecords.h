#pragma once
// The records the interpolation and export screens hand to the engine, as
// typed fields written in one place. The values are what the user typed: the
// engine's readers (readRunOptions, readExportSettings) check them and word
// the message for a value that cannot be used, so a record from a JSON file,
// which may hold numbers or values of any kind, goes through the same check.

#include <string>
#include <vector>

#include "model/Value.h"

namespace brovik {

// The interpolation screen's options.
struct InterpolationOptionsRecord {
    std::string name;                        // "Interpolation Name"
    std::vector<std::string> angleFamilies;  // "Angle Interpolation"
    std::string angleSteps;                  // "Angle Steps"
    std::string angleMethod;                 // "Angle Method"
    std::string performanceSteps;            // "Performance Steps"
    std::string performanceMethod;           // "Performance Method"
    bool extrapolateFlow = false;            // "Extrapolate Flow"
    bool extrapolatePressure = false;        // "Extrapolate Pressure"
    std::vector<std::string> rpmFamilies;    // "RPM Interpolation"
    std::string rpmSteps;                    // "RPM Steps"
    std::string rpmMethod;                   // "RPM Method"
    std::string minRpm;                      // "Min RPM"
    std::string maxRpm;                      // "Max RPM"

    Map toRecord() const;
};

// The export screen's settings for rating catalogs.
struct ExportSettingsRecord {
    std::string x;                  // "x": the column property
    std::string xValue;             // "xValue": the column values
    std::string y;                  // "y": the row property
    std::string yValue;             // "yValue": the row values
    std::vector<long long> props;   // "props": property indices to tabulate
    std::string path;               // "path": the folder
    std::string format = "xls";     // "format": "xls" or "xlsx"

    Map toRecord() const;
};

}  // namespace brovik
