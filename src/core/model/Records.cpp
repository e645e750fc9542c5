// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/Records.h"

#include "model/DefaultLines.h"
#include "model/PlotSettings.h"
#include "model/TreeKeys.h"

namespace brovik {

Value newProjectRoot() {
    Map root;
    root.set(kInputData, Map{{kOpenFlag, 0}});
    root.set(kProcessedData, Map{{kOpenFlag, 0}});
    return root;
}

Map standardInterpolationPlot() { return AxisSettings::defaults().toRecord(); }

Map defaultLineSetting(const std::string& interpolationProperty) {
    return LineSetting::defaults(interpolationProperty).toRecord();
}

Map defaultPlotEntry(const std::optional<std::string>& interpolationProperty) {
    Map entry;
    entry.set(kAxis, standardInterpolationPlot());
    entry.set(kLineSettings, Map{});
    if (interpolationProperty) entry.set(kInterpolationProperty, *interpolationProperty);
    return entry;
}

List defaultEntries(const std::optional<std::string>& interpolationProperty) {
    List entries;
    for (int i = 0; i < kPlotPageCount; ++i) entries.emplace_back(defaultPlotEntry(interpolationProperty));
    return entries;
}

Map processedFamilySkeleton() {
    Map family;
    family.set(kOpenFlag, 0);
    family.set(kEntries, defaultEntries());
    return family;
}

Map processedFanSkeleton(const ProcessedFanSource& source, NumArray data, NumArray interpolationAngles,
                         const std::vector<double>& inputAngles) {
    List inputList;
    inputList.reserve(inputAngles.size());
    for (double a : inputAngles) inputList.emplace_back(a);
    // A fresh fan's maps show its curves and iso-lines from the start.
    List entries = defaultEntries(source.interpolationProperty);
    for (int page = 1; page <= kPlotPageCount; ++page)
        entries[static_cast<std::size_t>(page - 1)].asMap().set(
            kLineSettings, defaultLineSettings(page, data, interpolationAngles.data(), source.interpolationProperty));
    Map fan;
    fan.set(kOpenFlag, 0);
    fan.set(kData, std::move(data));
    fan.set(kInterpolationAngles, std::move(interpolationAngles));
    fan.set(kInputAngles, std::move(inputList));
    fan.set(kUnits, source.units);
    fan.set(kMotorDrive, source.motorDrive);
    fan.set(kFrequency, source.frequency);
    fan.set(kMeasuredRpm, source.measuredRpm);
    fan.set(kDiameter, source.diameter);
    fan.set(kEntries, std::move(entries));
    fan.set(kFeiBase, source.feiBase);
    fan.set(kRawData, List{Value(source.familyKey), Value(source.fanKey)});
    return fan;
}

std::string nextLineId(const Map& properties) {
    for (long long i = 0;; ++i) {
        std::string id = std::to_string(i);
        if (!properties.contains(id)) return id;
    }
}

}  // namespace brovik
