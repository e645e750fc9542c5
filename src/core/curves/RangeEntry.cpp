// SPDX-License-Identifier: GPL-3.0-or-later
#include "curves/RangeEntry.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "model/NumberText.h"

namespace brovik {
namespace {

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
    if (std::isnan(count)) return failure();
    // A tiny step over a wide span is refused rather than exhausting memory,
    // and the refusal says so: the text itself reads.
    if (count > kMaxRangeValues) {
        RangeResult tooMany = failure();
        tooMany.error = "the range stands for " + formatRounded(count, 0) + " values; a range gives at most " +
                        formatRounded(kMaxRangeValues, 0);
        return tooMany;
    }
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

int rangeTextDecimals(std::string_view text) {
    auto decimalsOf = [](std::string_view part) {
        const std::size_t point = part.find('.');
        if (point == std::string_view::npos || part.find_first_of("eE") != std::string_view::npos) return 0;
        int digits = 0;
        for (std::size_t i = point + 1; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i) ++digits;
        return digits;
    };
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    const bool isRange = text.find('(') != std::string_view::npos && text.find(')') != std::string_view::npos;
    if (isRange && parts.size() >= 3) return decimalsOf(parts[2]);
    int most = 0;
    for (std::string_view part : parts) most = std::max(most, decimalsOf(part));
    return most;
}

RangeResult decodeEntry(std::string_view text, const NumArray& data) {
    return decodeEntry(text, data.data());
}

}  // namespace brovik
