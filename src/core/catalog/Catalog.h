// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rating catalog of one processed fan: a grid of operating points, rows
// by line value (speed or blade angle) or by volume flow, columns grouped
// under pressure values, one column per exported property inside each group.
// Each cell shows the fan at its operating point: rows by line value where
// the line's stable side (at and above the flow of its pressure peak)
// delivers the column's pressure, rows by flow at the duty point as the fan
// selection finds it; blank where the fan cannot deliver it. The earlier
// rule, the data point nearest to the cell's operating point, stays as a
// choice for catalogs that must match older ones.

#include <array>
#include <cstdint>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "workbook/write/Workbook.h"
#include "interpolation/DerivedColumns.h"
#include "model/Error.h"
#include "model/Properties.h"
#include "model/Value.h"
#include "selection/FanSelection.h"

namespace brovik {

// The message when a workbook cannot be written (most often because another
// program holds the file open).
inline constexpr const char* kCannotWriteMessage = "Cannot write file. Please close the file and try again.";

// A catalog that cannot be made; what() says why, for the user.
struct CatalogError : Error {
    using Error::Error;
};

enum class RowMode { LineValue, Flow };

// What a cell shows: the fan at the cell's operating point, or the values of
// the data point nearest to it (as catalogs were first made).
enum class CellRule { OperatingPoint, NearestPoint };

// "Operating Point" or "Nearest Point"; nullopt for any other text.
std::optional<CellRule> cellRuleNamed(std::string_view name);
const char* cellRuleName(CellRule rule);

// Column titles, decimals and the flow row title of a unit system. Imperial
// fans use the short names and catalog decimals; Metric fans their own units
// ("m3/s", "Static Pressure in Pa", ...) with decimals that keep m3/s and kW
// readable.
struct CatalogTables {
    std::array<std::string_view, kPropertyCount> titles;
    std::array<int, kPropertyCount> decimals;
    std::string_view flowRowTitle;
};
const CatalogTables& catalogTables(std::string_view unitSystem);

class Catalog {
public:
    struct Options {
        int x = StaticPressure;  // the column property: 1 or 5
        RowMode y = RowMode::LineValue;
        std::string xName;
        std::string yName;
        std::vector<int> exportList;  // the property of each column in a group
        std::vector<std::string> exportNames;
        std::vector<int> prec;
        workbook::write::Format format = workbook::write::Format::Xls;  // decides the sheet's limits
        CellRule cells = CellRule::OperatingPoint;
        // For operating points: how the fan's lines differ (rows by flow
        // select as the fan selection does) and the settings the derived
        // columns and the fan laws need ("Units", "Motor Drive",
        // "Frequency", "FEI Base").
        FanKind fanKind = FanKind::BladeAngle;
        Map fanSettings;
        double densityRatio = 1.0;  // the site air the data are at, over standard air
        std::string title;                      // the printed pages' header: the fan's name
    };

    // data: points x 9 properties x lines; interpolValue: one value per line.
    // Throws CatalogError when the catalog breaks the workbook's limits or a
    // row value is no line value of the fan (rows by line value).
    Catalog(const NumArray& data, std::vector<double> interpolValue, std::vector<double> xlist,
            std::vector<double> ylist, Options options);

    // The data point (point index, line index) nearest to the cell at column
    // value `column` and row value `row` (the "Nearest Point" rule).
    std::pair<std::size_t, std::size_t> findPoint(double column, double row) const;

    // The nine properties shown in the cell at column value `column` and
    // row value `row` under the catalog's rule; nullopt for a blank cell.
    using Point = std::array<double, kPropertyCount>;
    std::optional<Point> cellPoint(double column, double row) const;

    // The catalog as the sheet "Catalog Data" of a new workbook. Body cells
    // are numbers rounded half to even to their decimals, with a number
    // format showing exactly those decimals.
    void fill(workbook::write::Workbook& book) const;

    // The whole workbook file in the catalog's format.
    std::string workbookBytes() const;

    // Builds the workbook and writes it under path, replacing a file of that
    // name. Throws FileWriteError when it cannot be written.
    void exportPoints(const std::string& path) const;

    const std::vector<double>& xlist() const { return xlist_; }
    const std::vector<double>& ylist() const { return ylist_; }

private:
    double at(std::size_t p, int prop, std::size_t l) const { return data_(p, static_cast<std::size_t>(prop), l); }
    Point pointAt(std::size_t p, std::size_t l) const;
    // Rows by line value: where line l's stable side reaches the column
    // value, between the two processed points around it.
    std::optional<Point> operatingPointOnLine(double column, std::size_t l) const;
    // Rows by flow: what the duty points of one fan share, made once per
    // catalog (or per row: the lines' values at the row's flow).
    struct DutySearch;
    // Rows by flow: the duty point (row, column) as the fan selection finds it.
    std::optional<Point> dutyPoint(double column, double row, std::size_t g, DutySearch& search) const;
    // The cell of row i, group g; hint carries the nearest-point search from
    // the row above in the same group.
    std::optional<Point> cell(std::size_t i, std::size_t g, std::size_t& hint, DutySearch& search) const;
    // The point of line l whose column property is nearest to column (the
    // lowest index on a tie).
    std::size_t nearestOnLine(double column, std::size_t l) const;
    // Rows by flow: the flat index (point * lines + line) of the point nearest
    // to (column, row); hint is a flat index to start from, or kNoHint.
    static constexpr std::size_t kNoHint = static_cast<std::size_t>(-1);
    std::size_t nearestByFlow(double column, double row, std::size_t hint) const;

    NumArray data_;
    std::size_t points_ = 0;
    std::size_t lines_ = 0;
    std::vector<double> interpolValue_;
    std::vector<double> xlist_;
    std::vector<double> ylist_;
    Options opt_;

    // Rows by line value: the line of each row; the least flow of each line;
    // the point of each line where its pressure (the column property) peaks.
    std::vector<std::size_t> rowLine_;
    std::vector<double> leastFlow_;
    std::vector<std::size_t> peak_;
    std::optional<DerivedColumns> derive_;
    // Rows by flow: the search copy, [point * lines + line], each divided by
    // the maximum over all points of all lines.
    std::vector<double> xNorm_;
    std::vector<double> qNorm_;
    // The points with both values finite, bucketed on a grid over the
    // normalised plane: the search visits rings of buckets around the
    // operating point and stops once a ring lies farther than the best
    // distance found. Points with an infinite value are always looked at.
    struct Grid {
        double x0 = 0, q0 = 0, hx = 1, hq = 1;
        std::size_t nx = 0, nq = 0;
        std::vector<std::uint32_t> start;   // per bucket (x major), into points; one more at the end
        std::vector<std::uint32_t> points;  // flat indices, ascending within a bucket
        std::vector<std::uint32_t> unbounded;
        std::size_t bucketOf(double v, double origin, double h, std::size_t n) const;
    };
    void buildGrid();
    Grid grid_;
    double xFactor_ = 1;
    double yFactor_ = 1;
};

// A row value matches a line when they agree to 1e-9 of the larger magnitude
// (stepped ranges gather rounding error: "(min,max,0.1)" can end at
// 40.00000000000021 where the line is 40.0).
bool sameLineValue(double a, double b);

// value rounded half to even to `decimals` places on its exact binary value:
// the double that the text formatRounded(value, decimals) reads back to.
double roundedForCatalog(double value, int decimals);

}  // namespace brovik
