// SPDX-License-Identifier: GPL-3.0-or-later
#include "interpolation/FanInterpolation.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <span>

#include "interpolation/DerivedColumns.h"
#include "interpolation/StableOrder.h"
#include "model/NumberText.h"
#include "model/Properties.h"
#include "model/Records.h"
#include "model/TreeKeys.h"

namespace brovik {

namespace {

// More lines than this between two measured lines is a typing error, not a rating.
constexpr double kMaxSteppedLines = 1e6;

InterpolantKind kindOrThrow(std::string_view method) {
    auto kind = parseInterpolantKind(method);
    if (!kind) throw InterpolantError("unknown interpolation kind \"" + std::string(method) + "\"");
    return *kind;
}

Value fieldOr(const Map& record, const char* key, Value fallback) {
    const Value* v = record.find(key);
    return v ? *v : std::move(fallback);
}

// Working storage of the two stages, one per thread and kept between fans:
// a run's lines and fans then allocate only their results.
struct StageScratch {
    std::optional<Interpolant> along, byPressure, across;
    Interpolant::Points at;
    Interpolant::Points one;  // a single argument
    std::vector<double> flows, column, grid, ys, scratch, resampled, coefficients;
    std::vector<std::size_t> order;
    std::vector<char> missing;
};

StageScratch& stageScratch() {
    thread_local StageScratch scratch;
    return scratch;
}

Interpolant& reuse(std::optional<Interpolant>& slot, std::span<const double> x, InterpolantKind kind) {
    if (slot) {
        try {
            slot->assign(x, kind);
        } catch (...) {
            slot.reset();
            throw;
        }
    } else {
        slot.emplace(x, kind);
    }
    return *slot;
}

// The flow where the resampled pressure curve itself reaches zero beyond the
// last measured point. The straight continuation through the two points of
// lowest pressure (q0) only estimates it: a quadratic or cubic end piece bends
// away from that line, and resampled up to q0 the curve would end below zero
// (or stop short of it). Bisection on the end piece, bracketed by the last
// measured flow (pressure above zero) and q0 or a point past it; when the
// piece never reaches zero nearby, q0 stays. The curve's coefficients are
// solved once; each step evaluates them at one flow.
double zeroPressureFlowOfCurve(const Interpolant& along, std::span<const double> pressure, double lastFlow,
                               double q0, StageScratch& w) {
    along.coefficientsMany(pressure, 1, w.coefficients, w.missing);
    auto at = [&](double q) {
        double v = 0;
        along.prepare(std::span<const double>(&q, 1), w.one);
        along.evaluateCoefficients(w.coefficients.data(), 1, w.missing[0] != 0, w.one, &v);
        return v;
    };
    if (!(q0 > lastFlow) || !(at(lastFlow) > 0)) return q0;
    double lo = lastFlow, hi = q0;
    for (int grow = 0; !(at(hi) <= 0); ++grow) {
        if (grow == 8) return q0;
        hi = lastFlow + 2 * (hi - lastFlow);
    }
    for (int i = 0; i < 200 && lo < hi; ++i) {
        const double mid = lo + (hi - lo) / 2;
        if (mid <= lo || mid >= hi) break;
        (at(mid) > 0 ? lo : hi) = mid;
    }
    return hi;
}

}  // namespace

std::vector<double> steppedLineValues(double first, double last, double step) {
    std::vector<double> values;
    if (!std::isfinite(step) || !std::isfinite(first) || !std::isfinite(last) || step == 0.0) return values;
    const double m = std::ceil((last - first) / step);
    if (!(m > 0.0)) return values;
    if (m > kMaxSteppedLines) throw InterpolantError("the step gives more than a million lines");
    const auto count = static_cast<std::size_t>(m);
    const double d = (first + step) - first;
    values.reserve(count + 1);
    for (std::size_t k = 0; k < count; ++k) values.push_back(first + static_cast<double>(k) * d);
    // A last value that only rounding keeps from `last` is `last` itself (lines 2 ... 23 at
    // step 0.7 end at 23.000000000000004), not a near-duplicate line before it.
    if (std::fabs(values.back() - last) <= 1e-9 * std::fabs(d)) {
        values.back() = last;
    } else if (values.back() != last) {
        values.push_back(last);
    }
    return values;
}

fanInterpolation::fanInterpolation(const Map& data, std::vector<std::string> rawDataPath)
    : rawData(std::move(rawDataPath)), data_(data) {
    const FanSettings s = FanSettings::fromRecord(data);
    units = s.units;
    drive = s.drive;
    supply = s.supply;
    FEIBase = s.FEIBase;
}

void fanInterpolation::interpolateFlow(std::size_t NoV, std::string_view method, bool findZeroPressure,
                                       bool findZeroFlow) {
    interpolateFlow(NoV, kindOrThrow(method), findZeroPressure, findZeroFlow);
}

void fanInterpolation::interpolateFlow(std::size_t NoV, InterpolantKind method, bool findZeroPressure,
                                       bool findZeroFlow) {
    angles.clear();
    // Lines in ascending value (equal values keep their record order): a
    // worksheet recorded 25, 40, 30, 35 is the same fan as one recorded in
    // order, and interpolation runs from the lowest line to the highest.
    std::vector<const MapEntry*> lines;
    std::vector<double> lineValues;
    for (const MapEntry& e : data_) {
        if (isFieldKey(e.key) || !e.value.isMap()) continue;
        const auto value = parseDouble(e.key);
        if (!value) throw InterpolantError("the line name " + e.key + " is not a number");
        lines.push_back(&e);
        lineValues.push_back(*value);
    }
    {
        std::vector<std::size_t> byValue;
        stableOrder(byValue, lines.size(), [&](std::size_t i) { return lineValues[i]; });
        std::vector<const MapEntry*> sorted(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) sorted[i] = lines[byValue[i]];
        lines = std::move(sorted);
    }
    const std::size_t L = lines.size();
    constexpr std::size_t kColumns = std::size(kInterpolatedProperties);
    static_assert(kInterpolatedProperties[1] == StaticPressure);
    constexpr std::size_t kStaticPressureColumn = 1;
    // A line's columns are solved and evaluated side by side, padded to a
    // whole vector of eight.
    constexpr std::size_t kLanes = 8;
    static_assert(kColumns <= kLanes);
    // Each line's resampled columns (NoV x kLanes), interleaved into the
    // points x 9 x lines block once all lines are done.
    StageScratch& w = stageScratch();
    std::vector<double>&flows = w.flows, &column = w.column, &grid = w.grid, &ys = w.ys, &scratch = w.scratch,
                        &resampled = w.resampled;
    std::vector<std::size_t>& order = w.order;
    resampled.resize(L * kLanes * NoV);
    for (std::size_t l = 0; l < L; ++l) {
        const std::string& key = lines[l]->key;
        const Value* dataValue = lines[l]->value.get("data");
        if (!dataValue || !dataValue->isArray() || dataValue->asArray().rank() != 2 ||
            dataValue->asArray().dim(1) != static_cast<std::size_t>(kPropertyCount))
            throw InterpolantError("line " + key + " holds no points x 9 data array");
        const NumArray& a = dataValue->asArray();
        const auto value = parseDouble(key);
        if (!value) throw InterpolantError("the line name " + key + " is not a number");
        const std::size_t n = a.dim(0);
        for (std::size_t r = 0; r < n; ++r)
            if (!std::isfinite(a(r, VolumeFlow))) throw InterpolantError("a point of line " + key + " has no flow");

        // Points in increasing order of flow; equal flows keep their worksheet order.
        stableOrder(order, n, [&](std::size_t i) { return a(i, VolumeFlow); });
        auto sortedColumn = [&](int p, std::vector<double>& dst) {
            dst.resize(n);
            for (std::size_t r = 0; r < n; ++r) dst[r] = a(order[r], static_cast<std::size_t>(p));
        };
        sortedColumn(VolumeFlow, flows);
        const Interpolant& along = reuse(w.along, flows, method);

        double low = findZeroFlow ? 0.0 : flows.front();
        double high = flows.back();
        if (findZeroPressure) {
            // The flow at zero static pressure, from the segment of the pressure curve
            // around zero (the end segment continued when zero lies outside).
            sortedColumn(StaticPressure, column);
            const Interpolant& byPressure = reuse(w.byPressure, column, InterpolantKind::Linear);
            const double zero[1] = {0.0};
            double q0 = 0.0;
            byPressure.prepare(zero, w.one);
            byPressure.evaluate(flows, w.one, std::span<double>(&q0, 1), scratch);
            high = zeroPressureFlowOfCurve(along, column, flows.back(), q0, w);
        }

        grid.resize(NoV);
        if (NoV == 1) {
            grid[0] = low;
        } else if (NoV > 1) {
            const double step = (high - low) / static_cast<double>(NoV - 1);
            for (std::size_t i = 0; i + 1 < NoV; ++i) grid[i] = static_cast<double>(i) * step + low;
            grid[NoV - 1] = high;
        }
        Interpolant::Points& at = w.at;
        along.prepare(grid, at);
        // All properties of the line in one call, in sorted point order.
        ys.assign(n * kLanes, 0.0);
        for (std::size_t r = 0; r < n; ++r)
            for (std::size_t c = 0; c < kColumns; ++c)
                ys[r * kLanes + c] = a(order[r], static_cast<std::size_t>(kInterpolatedProperties[c]));
        double* line = resampled.data() + l * kLanes * NoV;
        along.evaluateMany(ys, kLanes, at, std::span<double>(line, kLanes * NoV), scratch);
        if (findZeroPressure)
            // Past the measured flows the curve ends on zero pressure; what is
            // left below zero there is rounding of the root.
            for (std::size_t i = 0; i < NoV; ++i)
                if (grid[i] > flows.back() && line[i * kLanes + kStaticPressureColumn] < 0)
                    line[i * kLanes + kStaticPressureColumn] = 0;
        angles.push_back(*value);
    }

    // The derived columns stay 0 here: interpolateAngles recomputes them.
    std::vector<double> block(NoV * kPropertyCount * L, 0.0);
    for (std::size_t i = 0; i < NoV; ++i)
        for (std::size_t c = 0; c < kColumns; ++c) {
            double* to = block.data() + (i * kPropertyCount + static_cast<std::size_t>(kInterpolatedProperties[c])) * L;
            for (std::size_t l = 0; l < L; ++l) to[l] = resampled[(l * NoV + i) * kLanes + c];
        }
    interpolatedFlowData = NumArray({NoV, static_cast<std::size_t>(kPropertyCount), L}, std::move(block));
}

void fanInterpolation::interpolateAngles(double steps, std::string_view method) {
    interpolateAngles(steps, kindOrThrow(method));
}

void fanInterpolation::interpolateAngles(double steps, InterpolantKind method) {
    if (angles.empty()) throw InterpolantError("the fan holds no measured lines");
    if (steps == 0.0 && angles.front() != angles.back())
        throw InterpolantError("a step of 0 cannot reach from the first line to the last");
    std::vector<double> values = steppedLineValues(angles.front(), angles.back(), steps);
    if (values.empty()) {
        intAngles = angles;
        intData = interpolatedFlowData;
        recomputeDerivedColumns(intData, FanSettings{units, drive, supply, FEIBase});
    } else {
        const std::size_t NoV = interpolatedFlowData.dim(0), L = angles.size(), M = values.size();
        intAngles = std::move(values);
        StageScratch& w = stageScratch();
        const Interpolant& across = reuse(w.across, angles, method);
        Interpolant::Points& at = w.at;
        across.prepare(intAngles, at);
        const DerivedColumns derive(FanSettings{units, drive, supply, FEIBase});
        // Points go through in chunks: the coefficients of all properties of
        // a chunk's points in one solve (one vector per point and property),
        // then each point's row (9 x M) is evaluated straight into the block,
        // which grows row by row, and its derived columns computed while the
        // row is in cache.
        constexpr std::size_t kColumns = std::size(kInterpolatedProperties);
        constexpr std::size_t kChunk = 8;
        const std::size_t rowSize = static_cast<std::size_t>(kPropertyCount) * M;
        std::vector<double> block;
        block.reserve(NoV * rowSize);
        std::vector<double>&ys = w.ys, &coefficients = w.coefficients;
        std::vector<char>& missing = w.missing;
        const double* source = interpolatedFlowData.data().data();
        auto sourceAt = [&](std::size_t i, int p) { return source + (i * kPropertyCount + static_cast<std::size_t>(p)) * L; };
        for (std::size_t i0 = 0; i0 < NoV; i0 += kChunk) {
            const std::size_t points = std::min(kChunk, NoV - i0), count = points * kColumns;
            ys.resize(L * count);
            for (std::size_t i = 0; i < points; ++i)
                for (std::size_t c = 0; c < kColumns; ++c) {
                    const double* y = sourceAt(i0 + i, kInterpolatedProperties[c]);
                    for (std::size_t l = 0; l < L; ++l) ys[l * count + i * kColumns + c] = y[l];
                }
            across.coefficientsMany(ys, count, coefficients, missing);
            for (std::size_t i = 0; i < points; ++i) {
                // One row more, inside the reserved capacity; all its values are written below.
                block.resize(block.size() + rowSize);
                double* row = block.data() + (i0 + i) * rowSize;
                for (std::size_t c = 0; c < kColumns; ++c) {
                    const std::size_t r = i * kColumns + c;
                    across.evaluateCoefficients(coefficients.data() + r, count, missing[r] != 0, at,
                                                row + static_cast<std::size_t>(kInterpolatedProperties[c]) * M);
                }
                derive(row, M);
            }
        }
        intData = NumArray({NoV, static_cast<std::size_t>(kPropertyCount), M}, std::move(block));
    }
}

Map fanInterpolation::makeRecord(NumArray data, std::vector<double> lineValues) const {
    ProcessedFanSource source;
    source.familyKey = rawData.size() > 0 ? rawData[0] : std::string();
    source.fanKey = rawData.size() > 1 ? rawData[1] : std::string();
    const Value* property = data_.find(kInterpolationProperty);
    source.interpolationProperty = property && property->isText() ? property->asText() : std::string();
    source.units = fieldOr(data_, "Units", Value(units));
    source.motorDrive = fieldOr(data_, "Motor Drive", Value(drive));
    source.frequency = fieldOr(data_, "Frequency", Value(supply));
    source.measuredRpm = fieldOr(data_, "Measured RPM", Value(""));
    source.diameter = fieldOr(data_, "Diameter", Value(0.0));
    source.feiBase = fieldOr(data_, "FEI Base", Value(static_cast<long long>(FEIBase)));
    return processedFanSkeleton(source, std::move(data), NumArray::vector(std::move(lineValues)), angles);
}

Map fanInterpolation::getData() const& { return makeRecord(intData, intAngles); }

Map fanInterpolation::getData() && { return makeRecord(std::move(intData), std::move(intAngles)); }

}  // namespace brovik
