// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The records the import, interpolation and export screens hand to the
// engine, as typed fields written in one place. The engine's readers
// (checkImportArguments, readRunOptions, readExportSettings) check a record
// and word the message for a value that cannot be used, so a record from a
// JSON file, which may hold numbers or values of any kind, goes through the
// same check as the screen's.

#include <string>
#include <vector>

#include "model/Value.h"

namespace brovik {

// The import arguments of a fan family, checked: what fanFamily reads.
struct ImportArgumentsRecord {
    std::string fileName;                   // "File Name": the workbook
    std::vector<long long> configurations;  // "Configurations": worksheet positions, ascending
    double diameter = 0;                    // "Diameter": fan outlet diameter
    std::string drive;                      // "Drive": "Direct" or "V-Belt"
    std::string frequency;                  // "Frequency": "60 Hz" or "50 Hz"
    long long interpolationValues = -1;     // "Interpolation Values": the property column
    std::vector<long long> data;            // "Data": the nine property columns in index order, -1 for none
    std::string interpolationProperty;      // "Interpolation Property": "Blade Angle" or "RPM"
    std::string units;                      // "Units": "Imperial" or "Metric"
    long long feiBase = 5;                  // "FEI Base": 1 or 5
    std::string measuredRpm;                // "Measured RPM": as typed, empty for none

    Map toRecord() const;
    // The record's keys in their order: all a reader takes.
    static const std::vector<std::string>& keys();
};

// The interpolation screen's options (texts as typed).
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
    // The record's keys in their order: all a reader takes.
    static const std::vector<std::string>& keys();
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
    std::string cells = "Operating Point";  // "Cells": "Operating Point" or "Nearest Point"
    std::string density;            // "Density": the site air's, in the fan's unit system; empty: standard air

    Map toRecord() const;
    // The record's keys in their order: all a reader takes.
    static const std::vector<std::string>& keys();
};

}  // namespace brovik
