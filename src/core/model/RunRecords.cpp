#include "model/RunRecords.h"

namespace brovik {

namespace {

Value textList(const std::vector<std::string>& texts) {
    List out;
    out.reserve(texts.size());
    for (const std::string& t : texts) out.emplace_back(t);
    return out;
}

}  // namespace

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
    List indices;
    indices.reserve(props.size());
    for (long long p : props) indices.emplace_back(p);
    Map m;
    m.append("x", x);
    m.append("xValue", xValue);
    m.append("y", y);
    m.append("yValue", yValue);
    m.append("props", std::move(indices));
    m.append("path", path);
    m.append("format", format);
    return m;
}

}  // namespace brovik
