// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/PlotSettings.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <type_traits>
#include <utility>

#include "model/LineColors.h"
#include "model/NumberText.h"
#include "model/RecordKeys.h"

namespace brovik {

namespace {

// One stored key and the field that holds it.
template <class Settings, class T>
struct Field {
    const char* key;
    std::optional<T> Settings::*member;
};

template <class T>
bool holds(const Value& v) {
    if constexpr (std::is_same_v<T, bool>) return v.isBool();
    else return v.isText();
}

template <class T>
T valueOf(const Value& v) {
    if constexpr (std::is_same_v<T, bool>) return v.asBool();
    else return v.asText();
}

template <class Settings, class T>
void readField(Settings& s, const Field<Settings, T>& f, const Map& record) {
    if (const Value* v = record.find(f.key); v && holds<T>(*v)) s.*(f.member) = valueOf<T>(*v);
}

// Sets a present field in place (or at the end); removes a key the field
// was read from and no longer holds; leaves any other stored key alone.
template <class Settings, class T>
void writeField(const Settings& s, const Field<Settings, T>& f, Map& record) {
    const std::optional<T>& value = s.*(f.member);
    if (value) {
        record.set(f.key, Value(*value));
    } else if (const Value* v = record.find(f.key); v && holds<T>(*v)) {
        record.erase(f.key);
    }
}

template <class Settings, class... Fields>
Settings readAll(const Map& record, const Fields&... fields) {
    Settings s;
    (readField(s, fields, record), ...);
    s.source = record;
    return s;
}

template <class Settings, class... Fields>
Map writeAll(const Settings& s, const Fields&... fields) {
    Map record = s.source;
    (writeField(s, fields, record), ...);
    return record;
}

using L = LineSetting;
using A = AxisSettings;

// The stored keys in the order a new record is written.
auto lineFields() {
    return std::tuple{Field<L, std::string>{"Prop", &L::prop},       Field<L, std::string>{"Range", &L::range},
                      Field<L, std::string>{"Interpol", &L::interpol}, Field<L, std::string>{"Label", &L::label},
                      Field<L, std::string>{"Tolerance", &L::tolerance}, Field<L, std::string>{"Color", &L::color},
                      Field<L, std::string>{"Close", &L::close},     Field<L, bool>{"Active", &L::active},
                      Field<L, std::string>{"lw", &L::lineWidth},    Field<L, std::string>{"ls", &L::lineStyle},
                      Field<L, std::string>{"Precision", &L::precision}, Field<L, std::string>{"Method", &L::method}};
}

auto axisFields() {
    return std::tuple{Field<A, std::string>{"Xlab", &A::xLabel},         Field<A, std::string>{"Ylab", &A::yLabel},
                      Field<A, std::string>{"Xchoice", &A::xChoice},     Field<A, std::string>{"Ychoice", &A::yChoice},
                      Field<A, std::string>{"Title", &A::title},         Field<A, std::string>{"rawData", &A::rawData},
                      Field<A, std::string>{"rpmScale", &A::rpmScale},
                      Field<A, std::string>{"diameterScale", &A::diameterScale},
                      Field<A, std::string>{"scaleOption", &A::scaleOption},
                      Field<A, std::string>{"colormap", &A::colormap},
                      Field<A, std::string>{"Density", &A::density}};
}

}  // namespace

LineSetting LineSetting::defaults(const std::string& property) {
    LineSetting s;
    s.prop = property;
    s.range = "(min,max,5)";
    s.interpol = "Linear";
    s.label = "Show";
    s.tolerance = "0";
    s.color = defaultLineColor(property);
    s.close = "Automatic";
    s.active = true;
    s.lineWidth = "1";
    s.lineStyle = "Solid";
    s.precision = "0.1";
    s.method = "Exact";
    return s;
}

LineSetting LineSetting::fromRecord(const Map& record) {
    return std::apply([&](const auto&... f) { return readAll<L>(record, f...); }, lineFields());
}

Map LineSetting::toRecord() const {
    return std::apply([&](const auto&... f) { return writeAll(*this, f...); }, lineFields());
}

namespace {

// A setting's number as the window shows it: "9", "2.5".
std::string settingText(double v) {
    return v == std::floor(v) && std::fabs(v) < 1e15 ? std::to_string(static_cast<long long>(v)) : formatShortest(v);
}

// Moves a numeric text into [lo, hi] (whole numbers when `whole`); a text
// that is no number is left to the drawing's own message.
void clampNumber(std::optional<std::string>& text, const char* what, double lo, double hi, bool whole,
                 std::vector<std::string>& moved) {
    if (!text) return;
    const std::optional<double> v = parseDouble(*text);
    if (!v || std::isnan(*v)) return;
    double used = std::clamp(*v, lo, hi);
    if (whole) used = std::round(used);
    if (used == *v) return;
    const std::string shown = settingText(used);
    moved.push_back(std::string("the ") + what + " " + *text + " is out of range (" + settingText(lo) + " to " +
                    settingText(hi) + "): " + shown + " is used");
    text = shown;
}

}  // namespace

std::vector<std::string> LineSetting::clampToLimits() {
    std::vector<std::string> moved;
    clampNumber(lineWidth, "line width", 1, 9, true, moved);
    clampNumber(tolerance, "smoothness", 0, 98, false, moved);
    return moved;
}

std::optional<std::string> lineSettingProblem(const Map& record) {
    static const std::vector<std::string> keys = LineSetting::defaults("").toRecord().keys();
    if (auto why = unknownKeyMessage(record, keys, "the line setting")) return why;
    // The settings screen's menus.
    static const std::vector<std::pair<std::string, std::vector<std::string>>> choices{
        {"Interpol", {"Linear", "Quadratic", "Cubic"}},
        {"Label", {"Show", "Hide"}},
        {"Close", {"Automatic", "Always", "Along Limits"}},
        {"ls", {"Solid", "Dashed"}},
        {"Method", {"Exact", "Band"}}};
    std::optional<std::string> problem;
    const auto check = [&](const auto& field) {
        using T = typename std::remove_cvref_t<decltype(*(LineSetting{}.*(field.member)))>;
        const Value* v = record.find(field.key);
        if (problem || !v) return;
        if (!holds<T>(*v)) {
            problem = "\"" + std::string(field.key) + "\" must be " + (std::is_same_v<T, bool> ? "true or false." : "a text.");
            return;
        }
        if constexpr (!std::is_same_v<T, bool>)
            for (const auto& [key, values] : choices)
                if (key == field.key && std::find(values.begin(), values.end(), v->asText()) == values.end())
                    problem = unknownChoiceMessage(key, v->asText(), values);
    };
    std::apply([&](const auto&... f) { (check(f), ...); }, lineFields());
    return problem;
}

AxisSettings AxisSettings::defaults() {
    AxisSettings s;
    s.xLabel = "Volume Flow [CFM]";
    s.yLabel = "Static Pressure [in.w.g.]";
    s.xChoice = "Volume Flow";
    s.yChoice = "Static Pressure";
    s.title = "";
    s.rawData = "None";
    s.rpmScale = "";
    s.diameterScale = "";
    s.scaleOption = "Original only";
    s.colormap = "Brovik";
    return s;
}

AxisSettings AxisSettings::fromRecord(const Map& record) {
    return std::apply([&](const auto&... f) { return readAll<A>(record, f...); }, axisFields());
}

Map AxisSettings::toRecord() const {
    return std::apply([&](const auto&... f) { return writeAll(*this, f...); }, axisFields());
}

}  // namespace brovik
