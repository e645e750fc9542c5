// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/RunRecords.h"

namespace brovik {

namespace {

Value textList(const std::vector<std::string>& texts) {
    List out;
    out.reserve(texts.size());
    for (const std::string& t : texts) out.emplace_back(t);
    return out;
}

Value numberList(const std::vector<long long>& numbers) {
    List out;
    out.reserve(numbers.size());
    for (long long n : numbers) out.emplace_back(n);
    return out;
}

template <class Record>
const std::vector<std::string>& keysOf() {
    static const std::vector<std::string> keys = Record{}.toRecord().keys();
    return keys;
}

}  // namespace

const std::vector<std::string>& ImportArgumentsRecord::keys() { return keysOf<ImportArgumentsRecord>(); }
const std::vector<std::string>& InterpolationOptionsRecord::keys() { return keysOf<InterpolationOptionsRecord>(); }
const std::vector<std::string>& ExportSettingsRecord::keys() { return keysOf<ExportSettingsRecord>(); }

Map ImportArgumentsRecord::toRecord() const {
    Map m;
    m.append("File Name", fileName);
    m.append("Configurations", numberList(configurations));
    m.append("Diameter", diameter);
    m.append("Drive", drive);
    m.append("Frequency", frequency);
    m.append("Interpolation Values", interpolationValues);
    m.append("Data", numberList(data));
    m.append("Interpolation Property", interpolationProperty);
    m.append("Units", units);
    m.append("FEI Base", feiBase);
    m.append("Measured RPM", measuredRpm);
    return m;
}

Map InterpolationOptionsRecord::toRecord() const {
    Map m;
    m.append("Interpolation Name", name);
    m.append("Angle Interpolation", textList(angleFamilies));
    m.append("Angle Steps", angleSteps);
    m.append("Angle Method", angleMethod);
    m.append("Performance Steps", performanceSteps);
    m.append("Performance Method", performanceMethod);
    m.append("Extrapolate Flow", extrapolateFlow);
    m.append("Extrapolate Pressure", extrapolatePressure);
    m.append("RPM Interpolation", textList(rpmFamilies));
    m.append("RPM Steps", rpmSteps);
    m.append("RPM Method", rpmMethod);
    m.append("Min RPM", minRpm);
    m.append("Max RPM", maxRpm);
    return m;
}

Map ExportSettingsRecord::toRecord() const {
    Map m;
    m.append("x", x);
    m.append("xValue", xValue);
    m.append("y", y);
    m.append("yValue", yValue);
    m.append("props", numberList(props));
    m.append("path", path);
    m.append("format", format);
    m.append("Cells", cells);
    m.append("Density", density);
    return m;
}

}  // namespace brovik
