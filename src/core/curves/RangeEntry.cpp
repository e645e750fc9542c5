#include "curves/RangeEntry.h"

#include <cmath>
#include <optional>
#include <string>

#include "model/NumberText.h"

namespace brovik {
namespace {

// A range never yields more values than this; a text asking for more (a tiny
// step over a wide span) is treated as unreadable instead of exhausting memory.
constexpr double kMaxRangeValues = 100000;

struct Extremes {
    double min = std::nan("");
    double max = std::nan("");
    bool any = false;
};

Extremes extremesOf(const std::vector<double>& data) {
    Extremes e;
    for (double v : data) {
        if (!e.any) {
            e.min = e.max = v;
            e.any = true;
            continue;
        }
        if (std::isnan(e.min)) continue;  // a NaN element poisons both extremes
        if (std::isnan(v)) {
            e.min = e.max = v;
            continue;
        }
        if (v < e.min) e.min = v;
        if (v > e.max) e.max = v;
    }
    return e;
}

RangeResult failure() {
    RangeResult r;
    r.kind = RangeResult::Kind::Error;
    return r;
}

}  // namespace

RangeResult decodeEntry(std::string_view text, const std::vector<double>& data) {
    const bool isRange = text.find('(') != std::string_view::npos && text.find(')') != std::string_view::npos;

    std::string body;
    body.reserve(text.size());
    for (char ch : text) {
        if (ch != '(' && ch != ')') body.push_back(ch);
    }

    // The extremes are only looked at when a part names them.
    std::optional<Extremes> extremes;
    std::vector<double> numbers;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = body.find(',', start);
        std::string_view part(body.data() + start, (comma == std::string::npos ? body.size() : comma) - start);
        if (part == "min" || part == "max") {
            if (!extremes) extremes = extremesOf(data);
            if (!extremes->any) return failure();  // no data to take the extreme of
            numbers.push_back(part == "min" ? extremes->min : extremes->max);
        } else {
            std::optional<double> v = parseDecimal(part);
            if (!v) return failure();
            numbers.push_back(*v);
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }

    RangeResult result;
    if (!isRange) {
        result.kind = RangeResult::Kind::Values;
        result.values = std::move(numbers);
        return result;
    }

    if (numbers.size() < 3) return failure();
    const double a = numbers[0];
    const double b = numbers[1];
    const double c = numbers[2];
    if (std::isnan(a) || std::isnan(b) || std::isnan(c)) return result;  // absent
    if (c == 0) return failure();

    const double count = std::ceil((b + 0.001 - a) / c);
    if (std::isnan(count) || count > kMaxRangeValues) return failure();
    result.kind = RangeResult::Kind::Values;
    if (count <= 0) return result;

    const std::size_t n = static_cast<std::size_t>(count);
    const double second = a + c;
    const double delta = second - a;
    result.values.reserve(n);
    result.values.push_back(a);
    if (n > 1) result.values.push_back(second);
    for (std::size_t i = 2; i < n; ++i) result.values.push_back(a + static_cast<double>(i) * delta);
    return result;
}

RangeResult decodeEntry(std::string_view text, const NumArray& data) {
    return decodeEntry(text, data.data());
}

}  // namespace brovik
