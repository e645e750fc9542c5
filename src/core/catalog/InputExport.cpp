// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalog/InputExport.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "catalog/Catalog.h"
#include "catalog/ExportTarget.h"
#include "catalog/FileNames.h"
#include "fan/ImportArguments.h"
#include "fan/FanFamily.h"
#include "files/AtomicFile.h"
#include "model/NumberText.h"
#include "model/Properties.h"
#include "model/TreeKeys.h"
#include "workbook/write/SaveWorkbook.h"

namespace brovik {

namespace {

// Writes imported fans back into a workbook that describes itself: one sheet per fan with its
// measured points, and a last sheet of keywords telling which column holds what. exportInput and
// inputWorkbookBytes first resolve the selection to a family or a single fan, then let an
// InputExport fill the workbook and either save it or return its bytes. fillWorkbook hands the
// same index list to createWS and keywordValues; the column letters in the keywords are right only
// as long as both place the properties alike, from column E on.
constexpr std::array<std::string_view, kPropertyCount> kImperialUnitTexts = {
    "[CFM]", "[in.w.g.]", "[BHP]", "[%]", "[dB(A)]", "[in.w.g.]", "[%]", "[%]", " "};
// Both unit tables are indexed by property number, not by sheet column, so they must keep the
// order of the property constants.
constexpr std::array<std::string_view, kPropertyCount> kMetricUnitTexts = {
    "[m3/s]", "[Pa]", "[kW]", "[%]", "[dB(A)]", "[Pa]", "[%]", "[%]", " "};

// Widths count 1/256 of a character: 24 x 256 = 6144.
constexpr std::uint16_t kLineColumnWidth = 6144;      // 24 characters
constexpr std::uint16_t kPropertyColumnWidth = 5632;  // 22 characters
// Rows count from 0: row 0 stays empty, row 1 holds the fan's name and row 2 the headers.
constexpr std::size_t kFirstDataRow = 3;

// The cell styles of one table. The inner styles serve its data rows, the lower ones its last row,
// whose medium bottom line closes the frame; left and right styles carry the medium outer edges.
struct InputStyles {
    workbook::write::StyleId name, headLeft, headCenter, headRight;
    workbook::write::StyleId innerLeft, innerCenter, innerRight, lowerLeft, lowerCenter, lowerRight;
    // The value cells' formats by decimals: [decimals][0 inner centre, 1
    // inner right, 2 lower centre, 3 lower right].
    std::array<std::array<workbook::write::StyleId, 4>, 5> values{};

    explicit InputStyles(workbook::write::Workbook& b) {
        using workbook::write::HAlign;
        using workbook::write::Line;
        namespace c = workbook::write::colour;
        // The lines are passed in the order left, top, bottom, right. d stays -1 for a style that
        // sets no number of decimals.
        auto add = [&b](std::uint8_t fill, Line l, Line t, Line bo, Line r, HAlign a, bool bold, int d = -1) {
            return b.addStyle(workbook::write::CellStyle{fill, l, t, bo, r, a, bold, static_cast<std::int8_t>(d)});
        };
        const auto M = Line::Medium, T = Line::Thin, D = Line::Dotted;
        name = add(c::Silver, M, M, M, M, HAlign::Centre, true);
        headLeft = add(c::LightYellow, M, M, M, D, HAlign::Centre, true);
        headCenter = add(c::LightYellow, D, M, M, D, HAlign::Centre, true);
        headRight = add(c::LightYellow, D, M, M, M, HAlign::Centre, true);
        innerLeft = add(c::LightYellow, M, T, T, D, HAlign::General, false);
        innerCenter = add(c::White, D, T, T, D, HAlign::General, false);
        innerRight = add(c::White, D, T, T, M, HAlign::General, false);
        lowerLeft = add(c::LightYellow, M, T, M, D, HAlign::General, false);
        lowerCenter = add(c::White, D, T, M, D, HAlign::General, false);
        lowerRight = add(c::White, D, T, M, M, HAlign::General, false);
        // Repeats the inner and lower styles for 0 to 4 decimals. createWS clamps to the same
        // range, so a longer array needs a new limit there.
        for (int d = 0; d < static_cast<int>(values.size()); ++d) {
            auto& v = values[static_cast<std::size_t>(d)];
            v[0] = add(c::White, D, T, T, D, HAlign::General, false, d);
            v[1] = add(c::White, D, T, T, M, HAlign::General, false, d);
            v[2] = add(c::White, D, T, M, D, HAlign::General, false, d);
            v[3] = add(c::White, D, T, M, M, HAlign::General, false, d);
        }
    }
};

// The lines of a fan: its children holding a "data" array, in order.
void linesOf(const Value& fan, std::vector<const NumArray*>& lines, std::vector<std::string>& keys) {
    for (const MapEntry* child : childEntries(fan)) {
        const Value* data = child->value.get("data");
        // Children without a two-dimensional array are passed over without an error. lines and
        // keys grow together, so keys[i] names lines[i]; the pointers lead into the tree, which
        // must outlive them.
        if (!data || !data->isArray() || data->asArray().rank() != 2) continue;
        lines.push_back(&data->asArray());
        keys.push_back(child->key);
    }
}

// The import screen's column fields and the property each reads.
constexpr std::array<std::pair<std::string_view, int>, 8> kColumnFields = {{{"Volume Flow", VolumeFlow},
                                                                           {"Static Pressure", StaticPressure},
                                                                           {"Total Pressure", TotalPressure},
                                                                           {"Shaft Power", Power},
                                                                           {"Static Efficiency", StaticEfficiency},
                                                                           {"Total Efficiency", TotalEfficiency},
                                                                           {"Noise", Noise},
                                                                           {"Motor Efficiency", MotorEfficiency}}};

// Column letters of the fan sheets: the line value in D, the properties from E on.
constexpr char kLineColumnLetter = 'D';

// The field of a fan family or fan: its own, else its first fan's.
const Value* fieldOf(const Value& node, std::string_view key) {
    // A field the node has itself wins even when its value is of no use to the caller; the first
    // child is asked only when the field is absent.
    if (const Value* v = node.get(key)) return v;
    const auto fans = childEntries(node);
    return fans.empty() ? nullptr : fans.front()->value.get(key);
}

std::string fieldText(const Value& node, std::string_view key, const std::string& fallback) {
    const Value* v = fieldOf(node, key);
    // An empty text counts as missing and gives the fallback, as does a value that is neither text
    // nor number.
    if (v && v->isText() && !v->asText().empty()) return v->asText();
    if (v && v->isNumber()) return formatShortest(v->toDouble());
    return fallback;
}

}  // namespace

Map InputExport::keywordValues(const std::string& datasetName, const std::vector<int>& indexList) const {
    Map m;
    // Left out when empty, unlike most keywords below, which get a default text.
    if (!datasetName.empty()) m.set("Dataset Name", Value(datasetName));
    m.set("Interpolation Property", Value(interpolType_.empty() ? std::string("Blade Angle") : interpolType_));
    m.set("Units", Value(metric_ ? "Metric" : "Imperial"));
    m.set("Property", Value(std::string(1, kLineColumnLetter)));
    for (const auto& [field, property] : kColumnFields) {
        const auto at = std::find(indexList.begin(), indexList.end(), property);
        // The position in the list, counted from 1, is the distance from column D: the first
        // property is in E, the fifth in I. A property not in the list, or one that would fall
        // beyond Z, is given as "none". With kIndexList that happens to "Motor Efficiency".
        const auto column = at - indexList.begin() + 1;
        m.set(std::string(field), Value(at == indexList.end() || kLineColumnLetter + column > 'Z'
                               ? std::string("none")
                               : std::string(1, static_cast<char>(kLineColumnLetter + column))));
    }
    // Kept as a number, so createKeywordSheet writes a numeric cell. There is no default: without
    // a numeric diameter the keyword is missing.
    if (const Value* d = fieldOf(node_, "Diameter"); d && d->isNumber()) m.set("Fan Outlet Diameter", Value(d->toDouble()));
    m.set("Motor Drive", Value(fieldText(node_, "Motor Drive", "Direct")));
    m.set("Supply Frequency", Value(fieldText(node_, "Frequency", "60 Hz")));
    // The family keeps its FEI base, not the fan type it came from: a
    // housed centrifugal fan in the installation that gives the same base.
    const Value* base = fieldOf(node_, "FEI Base");
    // Only a numeric 1 gives base 1; a missing field, a text or any other number gives 5.
    const int feiBase = base && base->isNumber() && base->toDouble() == 1 ? 1 : 5;
    m.set("Fan Type", Value("Centrifugal"));
    m.set("Fan Specification", Value("housed"));
    // The first test code with the wanted base is taken. If none has it, the keyword "Fan
    // Installation" is not set.
    for (const TestCode& c : fanTestCodes("Centrifugal", "housed"))
        if (c.feiBase == feiBase) {
            m.set("Fan Installation", Value(installationText(c.code)));
            break;
        }
    m.set("Measured RPM", Value(fieldText(node_, "Measured RPM", "none")));
    return m;
}

void InputExport::createKeywordSheet(const Map& keywords, workbook::write::Workbook& wb) const {
    const InputStyles st(wb);
    workbook::write::Sheet& sheet = wb.addSheet(kKeywordSheet);
    std::uint32_t row = 0;
    for (const MapEntry& e : keywords) {
        sheet.text(row, 0, e.key, st.innerLeft);
        // Numbers stay numbers in the cell and texts stay texts; a value of any other kind is
        // written as "none".
        if (e.value.isNumber()) sheet.number(row, 1, e.value.toDouble(), st.innerCenter);
        else sheet.text(row, 1, e.value.isText() ? e.value.asText() : std::string("none"), st.innerCenter);
        ++row;
    }
    sheet.columnWidth(0, kLineColumnWidth);
    sheet.columnWidth(1, kLineColumnWidth * 2);
}

workbook::write::Format workbookFormatOfPath(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "runs.xlsx/fan" has no extension and gives
    // Xls.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return workbook::write::Format::Xls;
    std::string ext = path.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Any extension other than .xlsx, in whatever case, also gives Xls.
    return ext == ".xlsx" ? workbook::write::Format::Xlsx : workbook::write::Format::Xls;
}

// The properties of a standard export, in column order from E to L. createWS and keywordValues
// both follow this order, so a change here moves the columns and their letters together.
const std::vector<int> InputExport::kIndexList = {VolumeFlow,       StaticPressure,  TotalPressure, Power, Noise,
                                                  StaticEfficiency, TotalEfficiency, FanEnergyIndex};

// Units other than exactly "Metric", a missing entry included, make the export imperial. The path
// is used by exportData only, so it may be empty for workbookBytes.
InputExport::InputExport(std::string path, const Value& node, std::string datasetName)
    : path_(std::move(path)),
      datasetName_(std::move(datasetName)),
      node_(node),
      interpolType_(node.textOr(kInterpolationProperty)),
      metric_(node.textOr("Units") == "Metric") {}

void InputExport::createWS(const std::vector<const NumArray*>& lines, const std::vector<std::string>& keys,
                           workbook::write::Workbook& wb, const std::vector<int>& indexList,
                           const std::string& sheetName) const {
    std::size_t total = 0;
    // The lines of a fan stand below each other on one sheet, so the limit applies to the sum of
    // their points, not to each line.
    for (const NumArray* a : lines) total += a->dim(0);
    const std::size_t kMaxPoints = workbook::write::maxRows(wb.format()) - kFirstDataRow;
    // Tested before addSheet, so a fan that is too long leaves no half-filled sheet. The hint at
    // .xlsx is given only when the points would fit there.
    if (total > kMaxPoints)
        throw ExportError("The fan \"" + sheetName + "\" has " + std::to_string(total) +
                          " points; a sheet holds at most " + std::to_string(kMaxPoints) + "." +
                          (wb.format() == workbook::write::Format::Xls && total <= workbook::write::kMaxXlsxRows - kFirstDataRow
                               ? " An .xlsx workbook holds it."
                               : ""));

    const InputStyles st(wb);
    workbook::write::Sheet& sheet = wb.addSheet(sheetName);
    const auto P = static_cast<std::uint32_t>(indexList.size());
    // Each row has P + 2 cells, the point number, the line value and P properties: with 8
    // properties and 100 points that is 103 x 10.
    sheet.reserve((total + 3) * (P + 2));
    const auto& units = metric_ ? kMetricUnitTexts : kImperialUnitTexts;
    const auto& decimals = catalogTables(metric_ ? "Metric" : "Imperial").decimals;

    sheet.text(1, 2, sheetName, st.name);
    // The cells the title is merged over get its style too. With 8 properties these are columns 3
    // to 11, D to L.
    for (std::uint32_t c = 3; c <= P + 3; ++c) sheet.blank(1, c, st.name);
    sheet.merge(1, 1, 2, P + 3);
    sheet.text(2, 2, "Point", st.headLeft);
    sheet.text(2, 3, interpolType_, st.headCenter);
    for (std::uint32_t j = 0; j < P; ++j) {
        const auto prop = static_cast<std::size_t>(indexList[j]);
        std::string header = std::string(dataIndices[prop]) + " " + std::string(units[prop]);
        while (!header.empty() && header.back() == ' ') header.pop_back();  // FEI has no unit
        // The last property closes the table on the right and takes the style with the medium
        // edge.
        sheet.text(2, 4 + j, header, j + 1 == P ? st.headRight : st.headCenter);
    }
    sheet.columnWidth(3, kLineColumnWidth);
    for (std::uint32_t j = 0; j < P; ++j) sheet.columnWidth(4 + j, kPropertyColumnWidth);

    auto row = static_cast<std::uint32_t>(kFirstDataRow);
    // Two lines of 3 and 4 points fill rows 3 to 9, and row 9 gets the lower styles. Only the last
    // row of the whole sheet does, not the last of each line.
    const auto lastRow = static_cast<std::uint32_t>(kFirstDataRow + total - 1);
    for (std::size_t li = 0; li < lines.size(); ++li) {
        const NumArray& a = *lines[li];
        // A line's key is its line value as text. If it is no finite number the cell in column D
        // stays blank, but the points are still written.
        const std::optional<double> lineValue = parseDouble(keys[li]);
        for (std::size_t p = 0; p < a.dim(0); ++p, ++row) {
            const bool last = row == lastRow;
            // Point numbers start again at 1 for each line, while row runs on over all lines.
            sheet.number(row, 2, static_cast<double>(p + 1), last ? st.lowerLeft : st.innerLeft);
            const workbook::write::StyleId center = last ? st.lowerCenter : st.innerCenter;
            // The whole line value, so that "22.5" reads back as its own line.
            if (lineValue && std::isfinite(*lineValue)) sheet.number(row, 3, *lineValue, center);
            else sheet.blank(row, 3, center);
            for (std::uint32_t j = 0; j < P; ++j) {
                const auto prop = static_cast<std::size_t>(indexList[j]);
                const bool right = j + 1 == P;
                // Used for a blank cell only; a measured value takes the matching entry of
                // st.values, which has the same borders and adds the decimals.
                const workbook::write::StyleId style = right ? (last ? st.lowerRight : st.innerRight) : center;
                // A property the array does not hold counts as not measured.
                const double v = prop < a.dim(1) ? a(p, prop) : std::nan("");
                // The measured value itself; the number format shows it to
                // the catalog decimals.
                const auto d = static_cast<std::size_t>(std::clamp(decimals[prop], 0, 4));
                // The second index adds 2 for the last row and 1 for the last column, so the
                // bottom right cell takes entry 3. A value that is not finite leaves a blank,
                // bordered cell instead of a number.
                if (std::isfinite(v)) sheet.number(row, 4 + j, v, st.values[d][(last ? 2 : 0) + (right ? 1 : 0)]);
                else sheet.blank(row, 4 + j, style);
            }
        }
    }
}

void InputExport::fillWorkbook(workbook::write::Workbook& wb, const std::vector<int>& indexList,
                               const std::optional<std::string>& sheetName) const {
    // Checked before any sheet is made, because createWS uses these numbers unchecked as indices
    // of the unit, name and decimals tables.
    for (int i : indexList)
        if (i < 0 || i >= kPropertyCount) throw ExportError("An exported column is no property.");
    // The keyword sheet's name is taken before any fan's.
    std::vector<std::string> names{kKeywordSheet};
    auto addFan = [&](const Value& fan, const std::string& wanted) {
        std::vector<const NumArray*> lines;
        std::vector<std::string> keys;
        linesOf(fan, lines, keys);
        // Built from the names given so far and added to them before the next fan, so that the
        // next call knows it. The sheet may therefore be called something other than the fan's
        // key.
        names.push_back(workbook::write::makeSheetName(wanted, names));
        createWS(lines, keys, wb, indexList, names.back());
    };
    // With a sheet name the node itself is the fan; without one the node is a family and each
    // child becomes a sheet named after its key.
    if (sheetName) {
        addFan(node_, *sheetName);
    } else {
        for (const MapEntry* fan : childEntries(node_)) addFan(fan->value, fan->key);
    }
    // Must stay ahead of the keyword sheet, which would make the count at least 1 even for a
    // family without fans.
    if (wb.sheetCount() == 0) throw ExportError("There are no fans to export.");
    createKeywordSheet(keywordValues(datasetName_, indexList), wb);
}

void InputExport::exportData(const std::vector<int>& indexList, const std::optional<std::string>& sheetName) {
    // The format follows the file name, and must be known before filling, as the row limit in
    // createWS depends on it.
    workbook::write::Workbook wb(workbookFormatOfPath(path_));
    fillWorkbook(wb, indexList, sheetName);
    try {
        workbook::write::saveWorkbook(wb, path_);
    } catch (const FileWriteError& e) {
        // Turned into the error type the other refusals here use, so that a caller needs to handle
        // only ExportError for a failed write as well.
        throw ExportError(e.message());
    }
}

std::string InputExport::workbookBytes(workbook::write::Format format, const std::vector<int>& indexList,
                                       const std::optional<std::string>& sheetName) const {
    workbook::write::Workbook wb(format);
    fillWorkbook(wb, indexList, sheetName);
    return workbook::write::workbookBytes(wb);
}

namespace {

// The imported family or fan at selected and whether it is one fan; throws
// ExportError for any other node.
std::pair<const Value*, bool> exportedNode(const Value& root, const TagPath& selected) {
    auto kind = getSelectedType(selected);
    const Value* node = findNode(root, selected);
    // Paths start with the node's own key and end with the branch, so back() names the branch; the
    // test for an empty path must come first.
    const bool inputBranch = !selected.empty() && pathKeyText(selected.back()) == kInputData;
    if (!node || !inputBranch || !kind || (*kind != "Fan Family" && *kind != "Fan"))
        throw ExportError("Please select an imported fan family or fan.");
    // The pointer leads into root, which must outlive its use.
    return {node, *kind == "Fan"};
}

}  // namespace

void exportInput(const Value& root, const TagPath& selected, const std::string& chosenPath,
                 const std::string& openProject) {
    // An empty choice ends the call without an error, even before the selection is looked at.
    if (chosenPath.empty()) return;
    const auto [node, oneFan] = exportedNode(root, selected);
    const std::string target = inputExportPath(chosenPath);
    // The completed name is tested, not the chosen one: for "fans" the file that would be replaced
    // is "fans.xls".
    if (const auto why = exportTargetRefusal(target, openProject)) throw ExportError(*why);
    // The family's name, also for one of its fans.
    InputExport job(target, *node, pathKeyText(selected[oneFan ? 1 : 0]));
    // A single fan passes its own key as sheet name, which tells fillWorkbook to write the node
    // itself. For a family, selected.front() would be the family's key, so none is passed.
    if (oneFan) job.exportData(InputExport::kIndexList, pathKeyText(selected.front()));
    else job.exportData(InputExport::kIndexList);
}

std::string inputWorkbookBytes(const Value& root, const TagPath& selected, workbook::write::Format format) {
    const auto [node, oneFan] = exportedNode(root, selected);
    // No target path is needed or checked, since the bytes are handed back and no file is written.
    const InputExport job({}, *node, pathKeyText(selected[oneFan ? 1 : 0]));
    if (oneFan) return job.workbookBytes(format, InputExport::kIndexList, pathKeyText(selected.front()));
    return job.workbookBytes(format);
}

}  // namespace brovik
