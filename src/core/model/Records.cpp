#include "model/Records.h"

namespace brovik {

Value newProjectRoot() {
    Map root;
    root.set("Input Data", Map{{"e", 0}});
    root.set("Processed Data", Map{{"e", 0}});
    return root;
}

Map standardInterpolationPlot() {
    return Map{
        {"Xlab", "Volume Flow [CFM]"},
        {"Ylab", "Static Pressure [in.w.g.]"},
        {"Xchoice", "Volume Flow"},
        {"Ychoice", "Static Pressure"},
        {"Title", ""},
        {"rawData", "None"},
        {"rpmScale", ""},
        {"diameterScale", ""},
        {"scaleOption", "Original only"},
        {"colormap", "Brovik"},
    };
}

Map defaultLineSetting(const std::string& interpolationProperty) {
    return Map{
        {"Prop", interpolationProperty},
        {"Range", "(min,max,5)"},
        {"Interpol", "Linear"},
        {"Label", "Show"},
        {"Tolerance", "0"},
        {"Color", "#000000"},
        {"Close", "Automatic"},
        {"Active", true},
        {"lw", "1"},
        {"ls", "Solid"},
        {"Precision", "0.1"},
        {"Method", "Exact"},
    };
}

Map defaultPlotEntry(const std::optional<std::string>& interpolationProperty) {
    Map entry;
    entry.set("axis", standardInterpolationPlot());
    entry.set("properties", Map{});
    if (interpolationProperty) entry.set("Interpolation Property", *interpolationProperty);
    return entry;
}

List defaultEntries(const std::optional<std::string>& interpolationProperty) {
    List entries;
    for (int i = 0; i < kPlotPageCount; ++i) entries.emplace_back(defaultPlotEntry(interpolationProperty));
    return entries;
}

Map processedFamilySkeleton() {
    Map family;
    family.set("e", 0);
    family.set("Entries", defaultEntries());
    return family;
}

Map processedFanSkeleton(const ProcessedFanSource& source, NumArray data, NumArray interpolationAngles,
                         const std::vector<double>& inputAngles) {
    List inputList;
    inputList.reserve(inputAngles.size());
    for (double a : inputAngles) inputList.emplace_back(a);
    Map fan;
    fan.set("e", 0);
    fan.set("data", std::move(data));
    fan.set("Interpolation Angles", std::move(interpolationAngles));
    fan.set("Input Angles", std::move(inputList));
    fan.set("Units", source.units);
    fan.set("Motor Drive", source.motorDrive);
    fan.set("Frequency", source.frequency);
    fan.set("Measured RPM", source.measuredRpm);
    fan.set("Diameter", source.diameter);
    fan.set("Entries", defaultEntries(source.interpolationProperty));
    fan.set("FEI Base", source.feiBase);
    fan.set("rawData", List{Value(source.familyKey), Value(source.fanKey)});
    return fan;
}

std::string nextLineId(const Map& properties) {
    for (long long i = 0;; ++i) {
        std::string id = std::to_string(i);
        if (!properties.contains(id)) return id;
    }
}

}  // namespace brovik
