// SPDX-License-Identifier: GPL-3.0-or-later
// The interpolation run on arbitrary options and measured lines: a JSON text
// {"options": {...}, "angle": {line: [[flow, static pressure, power, noise,
// total pressure], ...], ...}, "rpm": {...}} becomes a blade-angle family "A"
// and a speed family "R" of one fan each. The run must either store a run or
// refuse it with a message, never crash, hang or leave half a run.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "text/Json.h"
#include "interpolation/InterpolationRun.h"
#include "model/Records.h"

using namespace brovik;

namespace {

double number(const Value& v) {
    if (v.isNumber()) return v.toDouble();
    if (v.isText() && v.asText() == "inf") return HUGE_VAL;
    if (v.isText() && v.asText() == "-inf") return -HUGE_VAL;
    return std::numeric_limits<double>::quiet_NaN();
}

Map fan(const Value* lines, const char* property) {
    Map f{{"e", 0}, {"Interpolation Property", property}, {"Units", "Imperial"}, {"Motor Drive", "V-Belt"},
          {"Frequency", "60 Hz"}, {"FEI Base", 1}, {"Measured RPM", "1750"}, {"Diameter", 24.0}};
    if (!lines || !lines->isMap()) return f;
    for (const auto& e : lines->asMap()) {
        if (!e.value.isList()) continue;
        const List& rows = e.value.asList();
        NumArray data({rows.size(), 9}, std::numeric_limits<double>::quiet_NaN());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (!rows[i].isList()) continue;
            const List& r = rows[i].asList();
            const std::size_t columns[] = {0, 1, 2, 4, 5};
            for (std::size_t c = 0; c < 5 && c < r.size(); ++c) data(i, columns[c]) = number(r[c]);
        }
        f.set(e.key, Map{{"data", std::move(data)}, {"e", 0}});
    }
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    Value input;
    try {
        input = parseJson(std::string_view(reinterpret_cast<const char*>(bytes), size));
    } catch (const JsonError&) {
        return 0;
    }
    if (!input.isMap()) return 0;
    Value root = newProjectRoot();
    Map& families = root.asMap().at("Input Data").asMap();
    families.set("A", Map{{"e", 0}, {"Interpolation Property", "Blade Angle"}, {"F", fan(input.get("angle"), "Blade Angle")}});
    families.set("R", Map{{"e", 0}, {"Interpolation Property", "RPM"}, {"S", fan(input.get("rpm"), "RPM")}});
    Map options{{"Interpolation Name", "Run"},
                {"Angle Interpolation", List{Value("A")}},
                {"RPM Interpolation", List{Value("R")}},
                {"Min RPM", "500"},
                {"Max RPM", "4000"}};
    if (const Value* o = input.get("options"); o && o->isMap())
        for (const auto& e : o->asMap()) options.set(e.key, e.value);
    const Value before = root;
    try {
        interpolateFan(root, options);
    } catch (const InterpolationRunError&) {
        if (root != before) __builtin_trap();  // a refused run must leave the tree as it was
    }
    return 0;
}
