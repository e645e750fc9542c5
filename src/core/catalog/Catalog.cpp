// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalog/Catalog.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "model/NumberText.h"
#include "selection/SelectionSteps.h"
#include "workbook/write/SaveWorkbook.h"

namespace brovik {

namespace {

constexpr CatalogTables kImperialTables{
    {"CFM", "Static Pressure in Inch W.G.", "BHP", "EffT", "Noise", "Total Pressure in Inch W.G.", "EFFM", "EFFS",
     "FEI"},
    {0, 3, 4, 0, 0, 3, 0, 0, 2},
    "CFM"};

constexpr CatalogTables kMetricTables{
    {"m3/s", "Static Pressure in Pa", "kW", "EffT", "Noise", "Total Pressure in Pa", "EFFM", "EFFS", "FEI"},
    {3, 1, 3, 0, 0, 1, 0, 0, 2},
    "m3/s"};

// The greatest non-NaN element, or NaN when there is none.
double maxIgnoringNan(const std::vector<double>& values) {
    double m = std::nan("");
    for (double v : values)
        if (!std::isnan(v) && (std::isnan(m) || v > m)) m = v;
    return m;
}

// The cell formats of the catalog, by place and colour.
struct CatalogStyles {
    workbook::write::StyleId yName, yValue, standard, standardColored;
    workbook::write::StyleId cellRight, cellCenter, cellLeft;
    // [place][colour]: place 0 right (first column), 1 centre, 2 left (last
    // column); colour 0 white, 1 lime, 2 orange.
    workbook::write::StyleId inner[3][3];

    // innerByDecimals[d] is inner with a number format of d decimals.
    std::vector<std::array<std::array<workbook::write::StyleId, 3>, 3>> innerByDecimals;

    CatalogStyles(workbook::write::Workbook& b, const std::vector<int>& decimals) {
        using workbook::write::HAlign;
        using workbook::write::Line;
        namespace c = workbook::write::colour;
        auto add = [&b](std::uint8_t fill, Line l, Line t, Line bo, Line r, HAlign a, int d = -1) {
            return b.addStyle(workbook::write::CellStyle{fill, l, t, bo, r, a, false, static_cast<std::int8_t>(d)});
        };
        yName = add(c::White, Line::None, Line::Medium, Line::Medium, Line::Medium, HAlign::General);
        yValue = add(c::LightYellow, Line::None, Line::Thin, Line::Thin, Line::Medium, HAlign::General);
        standard = add(c::White, Line::None, Line::Medium, Line::Medium, Line::Medium, HAlign::Centre);
        standardColored = add(c::LightYellow, Line::None, Line::Medium, Line::Medium, Line::Medium, HAlign::Centre);
        cellRight = add(c::White, Line::Medium, Line::Medium, Line::Medium, Line::Dotted, HAlign::Centre);
        cellCenter = add(c::White, Line::Dotted, Line::Medium, Line::Medium, Line::Dotted, HAlign::Centre);
        cellLeft = add(c::White, Line::Dotted, Line::Medium, Line::Medium, Line::Medium, HAlign::Centre);
        const std::uint8_t fills[3] = {c::White, c::Lime, c::Orange};
        for (int colour = 0; colour < 3; ++colour) {
            inner[0][colour] = add(fills[colour], Line::Medium, Line::Thin, Line::Thin, Line::Dotted, HAlign::Centre);
            inner[1][colour] = add(fills[colour], Line::Dotted, Line::Thin, Line::Thin, Line::Dotted, HAlign::Centre);
            inner[2][colour] = add(fills[colour], Line::Dotted, Line::Thin, Line::Thin, Line::Medium, HAlign::Centre);
        }
        const int most = decimals.empty() ? 0 : *std::max_element(decimals.begin(), decimals.end());
        innerByDecimals.resize(static_cast<std::size_t>(most) + 1);
        for (int d : decimals)
            for (int colour = 0; colour < 3; ++colour) {
                auto& slot = innerByDecimals[static_cast<std::size_t>(d)];
                slot[0][colour] =
                    add(fills[colour], Line::Medium, Line::Thin, Line::Thin, Line::Dotted, HAlign::Centre, d);
                slot[1][colour] =
                    add(fills[colour], Line::Dotted, Line::Thin, Line::Thin, Line::Dotted, HAlign::Centre, d);
                slot[2][colour] =
                    add(fills[colour], Line::Dotted, Line::Thin, Line::Thin, Line::Medium, HAlign::Centre, d);
            }
    }
};

constexpr double kPowersOfTen[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

}  // namespace

std::optional<CellRule> cellRuleNamed(std::string_view name) {
    if (name == "Operating Point") return CellRule::OperatingPoint;
    if (name == "Nearest Point") return CellRule::NearestPoint;
    return std::nullopt;
}

const char* cellRuleName(CellRule rule) {
    return rule == CellRule::NearestPoint ? "Nearest Point" : "Operating Point";
}

const CatalogTables& catalogTables(std::string_view unitSystem) {
    return unitSystem == "Metric" ? kMetricTables : kImperialTables;
}

double roundedForCatalog(double value, int decimals) {
    if (!std::isfinite(value) || decimals < 0 || decimals > 15) return roundHalfEven(value, decimals);
    // Fast path: away from a tie, the product's rounding error cannot change
    // which integer is nearest, and dividing an exact integer by an exact
    // power of ten gives the double nearest to the decimal. Near a tie (or
    // beyond 2^52) the exact decimal expansion decides.
    const double p = kPowersOfTen[decimals];
    const double scaled = value * p;
    if (std::fabs(scaled) < 1e9) {  // there the product is off by less than 1e-7
        const double frac = std::fabs(scaled - std::trunc(scaled));
        if (std::fabs(frac - 0.5) > 1e-6) {
            const double r = std::nearbyint(scaled) / p;
            return r == 0 ? 0.0 : r;  // no negative zero
        }
    }
    const double r = roundHalfEven(value, decimals);
    return r == 0 ? 0.0 : r;
}

bool sameLineValue(double a, double b) {
    if (a == b) return true;
    return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b));
}

Catalog::Catalog(const NumArray& data, std::vector<double> interpolValue, std::vector<double> xlist,
                 std::vector<double> ylist, Options options)
    : data_(data),
      interpolValue_(std::move(interpolValue)),
      xlist_(std::move(xlist)),
      ylist_(std::move(ylist)),
      opt_(std::move(options)) {
    if (data_.rank() != 3 || data_.dim(1) < static_cast<std::size_t>(kPropertyCount))
        throw CatalogError("its data are no processed fan's data (points x 9 properties x lines)");
    points_ = data_.dim(0);
    lines_ = data_.dim(2);
    if (points_ == 0 || lines_ == 0) throw CatalogError("it has no data points");
    if (interpolValue_.size() != lines_) throw CatalogError("its line values do not match its data");
    if (opt_.x != StaticPressure && opt_.x != TotalPressure)
        throw CatalogError("the columns must be \"Static Pressure\" or \"Total Pressure\"");
    const std::size_t C = xlist_.size(), E = opt_.exportList.size(), R = ylist_.size();
    if (opt_.exportNames.size() != E || opt_.prec.size() != E)
        throw CatalogError("the titles and decimals do not match the exported properties");
    for (int e : opt_.exportList)
        if (e < 0 || e >= kPropertyCount) throw CatalogError("an exported property is no property");
    auto finite = [](const std::vector<double>& v) {
        return std::all_of(v.begin(), v.end(), [](double d) { return std::isfinite(d); });
    };
    if (!finite(xlist_)) throw CatalogError("a column value is no number (the fan's data miss values)");
    if (!finite(ylist_)) throw CatalogError("a row value is no number (the fan's data miss values)");
    if (C == 0) throw CatalogError("there are no column values");
    if (E == 0) throw CatalogError("there is no property to export besides the columns' own");
    if (R == 0) throw CatalogError("there are no row values");
    const std::size_t columns = 1 + C * E, rows = 4 + R;
    const bool xlsxHolds = columns <= workbook::write::kMaxXlsxColumns && rows <= workbook::write::kMaxXlsxRows;
    const std::string hint = opt_.format == workbook::write::Format::Xls && xlsxHolds ? " (an .xlsx catalog holds it)" : "";
    if (columns > workbook::write::maxColumns(opt_.format))
        throw CatalogError("the catalog needs 1 + " + std::to_string(C) + " x " + std::to_string(E) + " = " +
                           std::to_string(columns) + " columns; a sheet holds at most " +
                           std::to_string(workbook::write::maxColumns(opt_.format)) + hint);
    if (rows > workbook::write::maxRows(opt_.format))
        throw CatalogError("the catalog needs " + std::to_string(rows) + " rows; a sheet holds at most " +
                           std::to_string(workbook::write::maxRows(opt_.format)) + hint);

    FanSettings settings = FanSettings::fromRecord(opt_.fanSettings);
    settings.densityRatio = opt_.densityRatio;
    derive_.emplace(settings);
    if (opt_.y == RowMode::LineValue) {
        rowLine_.reserve(R);
        for (double r : ylist_) {
            auto it = std::find_if(interpolValue_.begin(), interpolValue_.end(),
                                   [r](double v) { return sameLineValue(r, v); });
            if (it == interpolValue_.end())
                throw CatalogError("the row value " + formatShortest(r) + " is no line value of the fan");
            rowLine_.push_back(static_cast<std::size_t>(it - interpolValue_.begin()));
        }
        leastFlow_.assign(lines_, std::nan(""));
        for (std::size_t l = 0; l < lines_; ++l)
            for (std::size_t p = 0; p < points_; ++p) {
                double q = at(p, VolumeFlow, l);
                if (!std::isnan(q) && (std::isnan(leastFlow_[l]) || q < leastFlow_[l])) leastFlow_[l] = q;
            }
        // The first point of the greatest pressure: the stable side starts there.
        peak_.assign(lines_, kNoHint);
        for (std::size_t l = 0; l < lines_; ++l) {
            double best = -HUGE_VAL;
            for (std::size_t p = 0; p < points_; ++p) {
                const double v = at(p, opt_.x, l);
                if (std::isfinite(v) && v > best) {
                    best = v;
                    peak_[l] = p;
                }
            }
        }
    } else {
        std::vector<double> xs(points_ * lines_), qs(points_ * lines_);
        for (std::size_t p = 0; p < points_; ++p)
            for (std::size_t l = 0; l < lines_; ++l) {
                xs[p * lines_ + l] = at(p, opt_.x, l);
                qs[p * lines_ + l] = at(p, VolumeFlow, l);
            }
        // A fan whose maximum is 0 or missing keeps its raw units.
        xFactor_ = maxIgnoringNan(xs);
        yFactor_ = maxIgnoringNan(qs);
        if (!(xFactor_ != 0) || std::isnan(xFactor_)) xFactor_ = 1;
        if (!(yFactor_ != 0) || std::isnan(yFactor_)) yFactor_ = 1;
        xNorm_.resize(xs.size());
        qNorm_.resize(qs.size());
        for (std::size_t i = 0; i < xs.size(); ++i) {
            xNorm_[i] = xs[i] / xFactor_;
            qNorm_[i] = qs[i] / yFactor_;
        }
        buildGrid();
    }
}

std::size_t Catalog::Grid::bucketOf(double v, double origin, double h, std::size_t n) const {
    const double b = std::floor((v - origin) / h);
    if (!(b > 0)) return 0;  // also NaN
    return b >= static_cast<double>(n - 1) ? n - 1 : static_cast<std::size_t>(b);
}

void Catalog::buildGrid() {
    // A point with a NaN value has no distance and is never chosen.
    std::vector<std::uint32_t> finite;
    double xMin = HUGE_VAL, xMax = -HUGE_VAL, qMin = HUGE_VAL, qMax = -HUGE_VAL;
    for (std::size_t i = 0; i < xNorm_.size(); ++i) {
        const double x = xNorm_[i], q = qNorm_[i];
        if (std::isnan(x) || std::isnan(q)) continue;
        if (std::isinf(x) || std::isinf(q)) {
            grid_.unbounded.push_back(static_cast<std::uint32_t>(i));
            continue;
        }
        finite.push_back(static_cast<std::uint32_t>(i));
        xMin = std::min(xMin, x);
        xMax = std::max(xMax, x);
        qMin = std::min(qMin, q);
        qMax = std::max(qMax, q);
    }
    if (finite.empty()) return;
    // About two points per bucket.
    const auto side = static_cast<std::size_t>(std::max(1.0, std::ceil(std::sqrt(finite.size() / 2.0))));
    Grid& g = grid_;
    g.nx = g.nq = side;
    g.x0 = xMin;
    g.q0 = qMin;
    g.hx = xMax > xMin ? (xMax - xMin) / static_cast<double>(side) : 1.0;
    g.hq = qMax > qMin ? (qMax - qMin) / static_cast<double>(side) : 1.0;
    if (!(g.hx > 0) || !std::isfinite(g.hx)) g.hx = 1.0;
    if (!(g.hq > 0) || !std::isfinite(g.hq)) g.hq = 1.0;
    g.start.assign(g.nx * g.nq + 1, 0);
    std::vector<std::uint32_t> bucket(finite.size());
    for (std::size_t k = 0; k < finite.size(); ++k) {
        const std::uint32_t i = finite[k];
        bucket[k] = static_cast<std::uint32_t>(g.bucketOf(xNorm_[i], g.x0, g.hx, g.nx) * g.nq +
                                               g.bucketOf(qNorm_[i], g.q0, g.hq, g.nq));
        ++g.start[bucket[k] + 1];
    }
    for (std::size_t b = 0; b < g.nx * g.nq; ++b) g.start[b + 1] += g.start[b];
    g.points.resize(finite.size());
    std::vector<std::uint32_t> fillAt(g.start.begin(), g.start.end() - 1);
    for (std::size_t k = 0; k < finite.size(); ++k) g.points[fillAt[bucket[k]]++] = finite[k];
}

std::size_t Catalog::nearestOnLine(double column, std::size_t l) const {
    std::size_t best = 0;
    double bestDistance = std::nan("");
    for (std::size_t p = 0; p < points_; ++p) {
        double d = std::fabs(at(p, opt_.x, l) - column);
        if (std::isnan(bestDistance) ? !std::isnan(d) : d < bestDistance) {
            best = p;
            bestDistance = d;
        }
    }
    return best;
}

std::pair<std::size_t, std::size_t> Catalog::findPoint(double column, double row) const {
    if (opt_.y == RowMode::LineValue) {
        auto it = std::find_if(interpolValue_.begin(), interpolValue_.end(),
                               [row](double v) { return sameLineValue(row, v); });
        if (it == interpolValue_.end())
            throw CatalogError("the row value " + formatShortest(row) + " is no line value of the fan");
        const auto l = static_cast<std::size_t>(it - interpolValue_.begin());
        return {nearestOnLine(column, l), l};
    }
    const std::size_t best = nearestByFlow(column, row, kNoHint);
    return {best / lines_, best % lines_};
}

Catalog::Point Catalog::pointAt(std::size_t p, std::size_t l) const {
    Point out;
    for (int e = 0; e < kPropertyCount; ++e) out[static_cast<std::size_t>(e)] = at(p, e, l);
    return out;
}

std::optional<Catalog::Point> Catalog::operatingPointOnLine(double column, std::size_t l) const {
    const std::size_t peak = peak_[l];
    if (peak == kNoHint || !(column <= at(peak, opt_.x, l))) return std::nullopt;  // above the peak (or no number)
    // Points run in rising flow. From the highest flow back to the peak, the
    // first segment whose pressures bracket the column value: where a dip
    // makes the stable side reach it twice, the greater flow is the fan's
    // operating point, as the selection of speed fans takes it.
    for (std::size_t p = points_ - 1; p > peak; --p) {
        const double a = at(p - 1, opt_.x, l), b = at(p, opt_.x, l);
        if (!std::isfinite(a) || !std::isfinite(b)) continue;
        if (column < std::min(a, b) || column > std::max(a, b)) continue;
        const double w = a == b ? 0.0 : (column - a) / (b - a);
        Point point = selection::lerpPoint(pointAt(p - 1, l), pointAt(p, l), w);
        point[static_cast<std::size_t>(opt_.x)] = column;
        // Derived columns are recomputed from flow, pressures and power.
        (*derive_)(point.data(), 1);
        return point;
    }
    if (column == at(peak, opt_.x, l)) return pointAt(peak, l);  // the peak is the line's last point
    return std::nullopt;  // below the line's lowest pressure
}

struct Catalog::DutySearch {
    selection::Lines lines;
    std::optional<selection::SystemCurveIndex> speeds;  // speed fans
    double atFlowOf = std::nan("");                     // blade-angle fans: the flow `at` holds
    std::vector<std::optional<selection::Point>> at;
    std::vector<std::vector<std::size_t>> hints;  // speed fans: per column group, the search's place on each line

    explicit DutySearch(const Catalog& c) : lines{&c.data_, &c.interpolValue_} {
        if (c.opt_.y == RowMode::Flow && c.opt_.cells == CellRule::OperatingPoint && c.opt_.fanKind == FanKind::Speed)
            speeds.emplace(lines, c.opt_.x);
    }
};

std::optional<Catalog::Point> Catalog::dutyPoint(double column, double row, std::size_t g,
                                                 DutySearch& search) const {
    DutyPoint duty;
    duty.flow = row;
    duty.pressure = column;
    duty.kind = opt_.x == TotalPressure ? PressureKind::Total : PressureKind::Static;
    Candidate c;
    if (opt_.fanKind == FanKind::Speed) {
        if (search.hints.size() <= g) search.hints.resize(g + 1, std::vector<std::size_t>(lines_, kNoHint));
        selection::selectSpeed(search.lines, *derive_, duty, c, search.speeds ? &*search.speeds : nullptr,
                               &search.hints[g]);
    } else {
        // The lines at the row's flow serve every column of the row.
        if (!(search.atFlowOf == row)) {
            search.at = selection::atFlow(search.lines, row, opt_.x);
            search.atFlowOf = row;
        }
        selection::selectBladeAngle(search.lines, *derive_, search.at, duty, c);
    }
    if (!c.reached || !c.reason.empty()) return std::nullopt;
    return c.properties;
}

std::optional<Catalog::Point> Catalog::cell(std::size_t i, std::size_t g, std::size_t& hint,
                                            DutySearch& search) const {
    const double column = xlist_[g];
    if (opt_.cells == CellRule::OperatingPoint)
        return opt_.y == RowMode::LineValue ? operatingPointOnLine(column, rowLine_[i])
                                            : dutyPoint(column, ylist_[i], g, search);
    if (opt_.y == RowMode::LineValue) {
        const std::size_t l = rowLine_[i];
        const std::size_t p = nearestOnLine(column, l);
        if (at(p, VolumeFlow, l) == leastFlow_[l]) return std::nullopt;
        return pointAt(p, l);
    }
    hint = nearestByFlow(column, ylist_[i], hint);
    const std::size_t p = hint / lines_, l = hint % lines_;
    if (l == 0 || l + 1 == lines_) return std::nullopt;
    return pointAt(p, l);
}

std::optional<Catalog::Point> Catalog::cellPoint(double column, double row) const {
    std::size_t hint = kNoHint;
    if (opt_.y == RowMode::Flow) {
        DutySearch search(*this);
        if (opt_.cells == CellRule::OperatingPoint) return dutyPoint(column, row, 0, search);
        hint = nearestByFlow(column, row, kNoHint);
        const std::size_t p = hint / lines_, l = hint % lines_;
        if (l == 0 || l + 1 == lines_) return std::nullopt;
        return pointAt(p, l);
    }
    const auto [p, l] = findPoint(column, row);
    if (opt_.cells == CellRule::OperatingPoint) return operatingPointOnLine(column, l);
    if (at(p, VolumeFlow, l) == leastFlow_[l]) return std::nullopt;
    return pointAt(p, l);
}

std::size_t Catalog::nearestByFlow(double column, double row, std::size_t hint) const {
    // The least |x - c| + |q - r| over all points, the lowest flat index
    // (point-major, so lowest point, then lowest line) on a tie. Buckets are
    // visited ring by ring around the operating point's bucket; a bucket
    // farther from the operating point than the best distance found is
    // skipped, and the rings stop where the next one lies farther. The
    // bounds are widened by a little slack, so that rounding in the bucket of
    // a point on a bucket edge cannot hide it (looking at a point too many
    // never changes the answer). A hint (the answer for a nearby cell) only
    // starts the search with a small bound; the answer is the same without it.
    const double c = column / xFactor_;
    const double r = row / yFactor_;
    std::size_t best = kNoHint;
    double bestDistance = HUGE_VAL;
    auto consider = [&](std::size_t i) {
        const double d = std::fabs(xNorm_[i] - c) + std::fabs(qNorm_[i] - r);
        if (d < bestDistance || (d == bestDistance && i < best)) {
            best = i;
            bestDistance = d;
        }
    };
    const Grid& g = grid_;
    if (hint != kNoHint && !std::isnan(xNorm_[hint])) consider(hint);
    for (std::uint32_t i : g.unbounded) consider(i);
    if (g.nx == 0) return best == kNoHint ? 0 : best;
    if (std::isnan(c) || std::isnan(r)) {
        for (std::uint32_t i : g.points) consider(i);
        return best == kNoHint ? 0 : best;
    }
    const double slack = 1e-9 * std::max(g.hx, g.hq);
    // How far the operating point lies outside [lo, lo + h] (0 inside).
    auto gap = [](double v, double lo, double h) { return v < lo ? lo - v : v > lo + h ? v - (lo + h) : 0.0; };
    auto visit = [&](std::ptrdiff_t bx, std::ptrdiff_t bq) {
        const std::size_t b = static_cast<std::size_t>(bx) * g.nq + static_cast<std::size_t>(bq);
        if (g.start[b] == g.start[b + 1]) return;
        const double lower = gap(c, g.x0 + static_cast<double>(bx) * g.hx, g.hx) +
                             gap(r, g.q0 + static_cast<double>(bq) * g.hq, g.hq);
        if (lower > bestDistance + slack) return;
        for (std::uint32_t k = g.start[b]; k < g.start[b + 1]; ++k) consider(g.points[k]);
    };
    const auto cx = static_cast<std::ptrdiff_t>(g.bucketOf(c, g.x0, g.hx, g.nx));
    const auto cq = static_cast<std::ptrdiff_t>(g.bucketOf(r, g.q0, g.hq, g.nq));
    const auto nx = static_cast<std::ptrdiff_t>(g.nx), nq = static_cast<std::ptrdiff_t>(g.nq);
    for (std::ptrdiff_t k = 0;; ++k) {
        // Ring k holds the buckets k steps from (cx, cq); nearer than the
        // inner edge of its side no point of it lies.
        double ringLower = HUGE_VAL;
        if (cx - k >= 0) ringLower = std::min(ringLower, c - (g.x0 + static_cast<double>(cx - k + 1) * g.hx));
        if (cx + k < nx) ringLower = std::min(ringLower, g.x0 + static_cast<double>(cx + k) * g.hx - c);
        if (cq - k >= 0) ringLower = std::min(ringLower, r - (g.q0 + static_cast<double>(cq - k + 1) * g.hq));
        if (cq + k < nq) ringLower = std::min(ringLower, g.q0 + static_cast<double>(cq + k) * g.hq - r);
        if (ringLower == HUGE_VAL) break;  // every bucket visited
        if (k > 0 && ringLower > bestDistance + slack) break;
        const std::ptrdiff_t x1 = std::max<std::ptrdiff_t>(cx - k, 0), x2 = std::min(cx + k, nx - 1);
        const std::ptrdiff_t q1 = std::max<std::ptrdiff_t>(cq - k, 0), q2 = std::min(cq + k, nq - 1);
        for (std::ptrdiff_t bx = x1; bx <= x2; ++bx) {
            if (bx == cx - k || bx == cx + k) {
                for (std::ptrdiff_t bq = q1; bq <= q2; ++bq) visit(bx, bq);
            } else {
                if (cq - k >= 0) visit(bx, cq - k);
                if (k > 0 && cq + k < nq) visit(bx, cq + k);
            }
        }
    }
    return best == kNoHint ? 0 : best;
}

// Characters a column of the default width shows in the default font.
constexpr std::size_t kDefaultColumnChars = 8;

void Catalog::fill(workbook::write::Workbook& book) const {
    const CatalogStyles st(book, opt_.prec);
    workbook::write::Sheet& sheet = book.addSheet("Catalog Data");
    if (book.format() == workbook::write::Format::Xlsx) sheet.freeze(4, 1);
    // Printed landscape, one page wide, the four heading rows on every page.
    sheet.setPrintSetup(workbook::write::PrintSetup{true, true, 4, opt_.title});
    sheet.reserve((ylist_.size() + 4) * (1 + xlist_.size() * opt_.exportList.size()));
    const auto C = static_cast<std::uint32_t>(xlist_.size());
    const auto E = static_cast<std::uint32_t>(opt_.exportList.size());
    const auto R = static_cast<std::uint32_t>(ylist_.size());

    // Cells go in row order, which spares the writer a sort. The row axis
    // title fills A2:A4, the column axis title spans all groups.
    sheet.text(1, 0, opt_.yName, st.yName);
    sheet.merge(1, 3, 0, 0);
    // A merged title cell clips its text rather than spilling over, so the
    // first column is widened to a title longer than the default column
    // shows ("Blade Angle [deg]"); short titles keep the default width.
    if (opt_.yName.size() > kDefaultColumnChars)
        sheet.columnWidth(0, static_cast<std::uint16_t>(std::min<std::size_t>(opt_.yName.size() + 2, 255) * 256));
    sheet.text(1, 1, opt_.xName, st.standard);
    for (std::uint32_t c = 2; c <= C * E; ++c) sheet.blank(1, c, st.standard);
    sheet.merge(1, 1, 1, C * E);

    // Each column's place in its group decides its borders: the first title
    // of the list opens the group, the last closes it.
    std::vector<int> place(E);
    for (std::uint32_t k = 0; k < E; ++k) {
        const std::string& title = opt_.exportNames[k];
        place[k] = title == opt_.exportNames.front() ? 0 : title == opt_.exportNames.back() ? 2 : 1;
    }
    const workbook::write::StyleId titleStyle[3] = {st.cellRight, st.cellCenter, st.cellLeft};
    sheet.blank(2, 0, st.yName);
    for (std::uint32_t g = 0; g < C; ++g) {
        const std::uint32_t first = 1 + g * E;
        sheet.number(2, first, xlist_[g], st.standardColored);
        for (std::uint32_t k = 1; k < E; ++k) sheet.blank(2, first + k, st.standardColored);
        sheet.merge(2, 2, first, first + E - 1);
    }
    sheet.blank(3, 0, st.yName);
    std::vector<std::uint32_t> titleIds(E);
    for (std::uint32_t k = 0; k < E; ++k) titleIds[k] = book.stringId(opt_.exportNames[k]);
    for (std::uint32_t g = 0; g < C; ++g)
        for (std::uint32_t k = 0; k < E; ++k)
            sheet.textId(3, 1 + g * E + k, titleIds[k], titleStyle[place[static_cast<std::size_t>(k)]]);
    // A property title has neighbours on both sides and would be cut off at
    // the default width ("essure in In" of "Total Pressure in Inch W.G."):
    // its columns are widened to it as the row title's column is.
    for (std::uint32_t k = 0; k < E; ++k) {
        const std::size_t chars = opt_.exportNames[k].size();
        if (chars <= kDefaultColumnChars) continue;
        const auto width = static_cast<std::uint16_t>(std::min<std::size_t>(chars + 2, 255) * 256);
        for (std::uint32_t g = 0; g < C; ++g) sheet.columnWidth(1 + g * E + k, width);
    }

    // Row keys are numbers shown with the decimals the values need, the same
    // for the whole column (20.0, 22.5; 1450): line values made by stepping
    // show as they were meant (27.1, not 27.099999999999998).
    auto rowValueOf = [&](std::uint32_t i) {
        return opt_.y == RowMode::LineValue ? interpolValue_[rowLine_[i]] : ylist_[i];
    };
    constexpr int kMostRowDecimals = 6;
    int rowDecimals = 0;
    for (std::uint32_t i = 0; i < R; ++i)
        rowDecimals = std::max(rowDecimals, fewestDecimals(rowValueOf(i), kMostRowDecimals));
    const workbook::write::StyleId rowValueStyle = book.addStyle(workbook::write::CellStyle{workbook::write::colour::LightYellow, workbook::write::Line::None,
                                                                    workbook::write::Line::Thin, workbook::write::Line::Thin,
                                                                    workbook::write::Line::Medium, workbook::write::HAlign::General, false,
                                                                    static_cast<std::int8_t>(rowDecimals)});

    // Rows by flow: the point of the row above in the same group starts each search.
    std::vector<std::size_t> hints(C, kNoHint);
    DutySearch search(*this);
    for (std::uint32_t i = 0; i < R; ++i) {
        const std::uint32_t row = 4 + i;
        const double rowValue = rowValueOf(i);
        if (std::isfinite(rowValue))
            sheet.number(row, 0, roundedForCatalog(rowValue, rowDecimals), rowValueStyle);
        else
            sheet.text(row, 0, formatShortest(rowValue), st.yValue);
        for (std::uint32_t g = 0; g < C; ++g) {
            const std::optional<Point> point = cell(i, g, hints[g], search);
            const bool blank = !point;
            const int colour = point && (*point)[FanEnergyIndex] >= 1 ? 1 : 2;
            for (std::uint32_t k = 0; k < E; ++k) {
                const std::uint32_t col = 1 + g * E + k;
                const int e = opt_.exportList[k];
                const int cellColour = !blank && (e == TotalEfficiency || e == FanEnergyIndex) ? colour : 0;
                const double v = point ? (*point)[static_cast<std::size_t>(e)] : 0.0;
                if (blank || !std::isfinite(v)) {
                    sheet.blank(row, col, st.inner[place[k]][cellColour]);
                } else {
                    const int d = opt_.prec[k];
                    sheet.number(row, col, roundedForCatalog(v, d),
                                 st.innerByDecimals[static_cast<std::size_t>(d)][place[k]][cellColour]);
                }
            }
        }
    }
}

std::string Catalog::workbookBytes() const {
    workbook::write::Workbook book(opt_.format);
    fill(book);
    return workbook::write::workbookBytes(book);
}

void Catalog::exportPoints(const std::string& path) const {
    workbook::write::Workbook book(opt_.format);
    fill(book);
    workbook::write::saveWorkbook(book, path);
}

}  // namespace brovik
