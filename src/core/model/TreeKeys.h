// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keys of the project tree, named once. A node's fields sit beside its
// children under these keys (Properties.h lists the reserved ones in their
// canonical order); the plot-page entries under "Entries" hold "axis" (the
// page's axis settings) and "properties" (its line settings by id).

namespace brovik {

// The two branches of the root.
inline constexpr const char* kInputData = "Input Data";
inline constexpr const char* kProcessedData = "Processed Data";

// Fields of a node.
inline constexpr const char* kOpenFlag = "e";  // 1 when the node's branch is open in the tree
inline constexpr const char* kData = "data";
inline constexpr const char* kEntries = "Entries";
inline constexpr const char* kInterpolationProperty = "Interpolation Property";
inline constexpr const char* kInterpolationAngles = "Interpolation Angles";
inline constexpr const char* kInputAngles = "Input Angles";
inline constexpr const char* kUnits = "Units";
inline constexpr const char* kMotorDrive = "Motor Drive";
inline constexpr const char* kFrequency = "Frequency";
inline constexpr const char* kMeasuredRpm = "Measured RPM";
inline constexpr const char* kDiameter = "Diameter";
inline constexpr const char* kFeiBase = "FEI Base";
inline constexpr const char* kRawData = "rawData";  // a processed fan's source: [family, fan]

// Fields of a plot-page entry.
inline constexpr const char* kAxis = "axis";
inline constexpr const char* kLineSettings = "properties";

}  // namespace brovik
