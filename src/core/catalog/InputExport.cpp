#include "catalog/InputExport.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "catalog/Catalog.h"
#include "catalog/ExportTarget.h"
#include "catalog/FileNames.h"
#include "formats/AtomicFile.h"
#include "model/NumberText.h"
#include "model/Properties.h"
#include "model/TreeKeys.h"

namespace brovik {

namespace {

constexpr std::array<std::string_view, kPropertyCount> kImperialUnitTexts = {
    "[CFM]", "[in.w.g.]", "[BHP]", "[%]", "[dB(A)]", "[in.w.g.]", "[%]", "[%]", " "};
constexpr std::array<std::string_view, kPropertyCount> kMetricUnitTexts = {
    "[m3/s]", "[Pa]", "[kW]", "[%]", "[dB(A)]", "[Pa]", "[%]", "[%]", " "};

constexpr std::uint16_t kLineColumnWidth = 6144;      // 24 characters
constexpr std::uint16_t kPropertyColumnWidth = 5632;  // 22 characters
constexpr std::size_t kFirstDataRow = 3;

struct InputStyles {
    xls::StyleId name, headLeft, headCenter, headRight;
    xls::StyleId innerLeft, innerCenter, innerRight, lowerLeft, lowerCenter, lowerRight;
    // The value cells' formats by decimals: [decimals][0 inner centre, 1
    // inner right, 2 lower centre, 3 lower right].
    std::array<std::array<xls::StyleId, 4>, 5> values{};

    explicit InputStyles(xls::Workbook& b) {
        using xls::HAlign;
        using xls::Line;
        namespace c = xls::colour;
        auto add = [&b](std::uint8_t fill, Line l, Line t, Line bo, Line r, HAlign a, bool bold, int d = -1) {
            return b.addStyle(xls::CellStyle{fill, l, t, bo, r, a, bold, static_cast<std::int8_t>(d)});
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
        if (!data || !data->isArray() || data->asArray().rank() != 2) continue;
        lines.push_back(&data->asArray());
        keys.push_back(child->key);
    }
}

}  // namespace

xls::Format workbookFormatOfPath(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return xls::Format::Xls;
    std::string ext = path.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".xlsx" ? xls::Format::Xlsx : xls::Format::Xls;
}

const std::vector<int> InputExport::kIndexList = {VolumeFlow,       StaticPressure,  TotalPressure, Power, Noise,
                                                  StaticEfficiency, TotalEfficiency, FanEnergyIndex};

InputExport::InputExport(std::string path, const Value& node)
    : path_(std::move(path)),
      node_(node),
      interpolType_(node.textOr(kInterpolationProperty)),
      metric_(node.textOr("Units") == "Metric") {}

void InputExport::createWS(const std::vector<const NumArray*>& lines, const std::vector<std::string>& keys,
                           xls::Workbook& wb, const std::vector<int>& indexList,
                           const std::string& sheetName) const {
    std::size_t total = 0;
    for (const NumArray* a : lines) total += a->dim(0);
    const std::size_t kMaxPoints = xls::maxRows(wb.format()) - kFirstDataRow;
    if (total > kMaxPoints)
        throw ExportError("The fan \"" + sheetName + "\" has " + std::to_string(total) +
                          " points; a sheet holds at most " + std::to_string(kMaxPoints) + "." +
                          (wb.format() == xls::Format::Xls && total <= xls::kMaxXlsxRows - kFirstDataRow
                               ? " An .xlsx workbook holds it."
                               : ""));

    const InputStyles st(wb);
    xls::Sheet& sheet = wb.addSheet(sheetName);
    const auto P = static_cast<std::uint32_t>(indexList.size());
    sheet.reserve((total + 3) * (P + 2));
    const auto& units = metric_ ? kMetricUnitTexts : kImperialUnitTexts;
    const auto& decimals = catalogTables(metric_ ? "Metric" : "Imperial").decimals;

    sheet.text(1, 2, sheetName, st.name);
    for (std::uint32_t c = 3; c <= P + 3; ++c) sheet.blank(1, c, st.name);
    sheet.merge(1, 1, 2, P + 3);
    sheet.text(2, 2, "Point", st.headLeft);
    sheet.text(2, 3, interpolType_, st.headCenter);
    for (std::uint32_t j = 0; j < P; ++j) {
        const auto prop = static_cast<std::size_t>(indexList[j]);
        std::string header = std::string(dataIndices[prop]) + " " + std::string(units[prop]);
        while (!header.empty() && header.back() == ' ') header.pop_back();  // FEI has no unit
        sheet.text(2, 4 + j, header, j + 1 == P ? st.headRight : st.headCenter);
    }
    sheet.columnWidth(3, kLineColumnWidth);
    for (std::uint32_t j = 0; j < P; ++j) sheet.columnWidth(4 + j, kPropertyColumnWidth);

    auto row = static_cast<std::uint32_t>(kFirstDataRow);
    const auto lastRow = static_cast<std::uint32_t>(kFirstDataRow + total - 1);
    for (std::size_t li = 0; li < lines.size(); ++li) {
        const NumArray& a = *lines[li];
        const std::optional<double> lineValue = parseDouble(keys[li]);
        for (std::size_t p = 0; p < a.dim(0); ++p, ++row) {
            const bool last = row == lastRow;
            sheet.number(row, 2, static_cast<double>(p + 1), last ? st.lowerLeft : st.innerLeft);
            const xls::StyleId center = last ? st.lowerCenter : st.innerCenter;
            // The whole line value, so that "22.5" reads back as its own line.
            if (lineValue && std::isfinite(*lineValue)) sheet.number(row, 3, *lineValue, center);
            else sheet.blank(row, 3, center);
            for (std::uint32_t j = 0; j < P; ++j) {
                const auto prop = static_cast<std::size_t>(indexList[j]);
                const bool right = j + 1 == P;
                const xls::StyleId style = right ? (last ? st.lowerRight : st.innerRight) : center;
                // A property the array does not hold counts as not measured.
                const double v = prop < a.dim(1) ? a(p, prop) : std::nan("");
                // The measured value itself; the number format shows it to
                // the catalog decimals.
                const auto d = static_cast<std::size_t>(std::clamp(decimals[prop], 0, 4));
                if (std::isfinite(v)) sheet.number(row, 4 + j, v, st.values[d][(last ? 2 : 0) + (right ? 1 : 0)]);
                else sheet.blank(row, 4 + j, style);
            }
        }
    }
}

void InputExport::exportData(const std::vector<int>& indexList, const std::optional<std::string>& sheetName) {
    for (int i : indexList)
        if (i < 0 || i >= kPropertyCount) throw ExportError("An exported column is no property.");
    xls::Workbook wb(workbookFormatOfPath(path_));
    std::vector<std::string> names;
    auto addFan = [&](const Value& fan, const std::string& wanted) {
        std::vector<const NumArray*> lines;
        std::vector<std::string> keys;
        linesOf(fan, lines, keys);
        names.push_back(xls::makeSheetName(wanted, names));
        createWS(lines, keys, wb, indexList, names.back());
    };
    if (sheetName) {
        addFan(node_, *sheetName);
    } else {
        for (const MapEntry* fan : childEntries(node_)) addFan(fan->value, fan->key);
    }
    if (wb.sheetCount() == 0) throw ExportError("There are no fans to export.");
    try {
        wb.save(path_);
    } catch (const FileWriteError& e) {
        throw ExportError(e.message());
    }
}

void exportInput(const Value& root, const TagPath& selected, const std::string& chosenPath,
                 const std::string& openProject) {
    if (chosenPath.empty()) return;
    auto kind = getSelectedType(selected);
    const Value* node = findNode(root, selected);
    const bool inputBranch = !selected.empty() && pathKeyText(selected.back()) == kInputData;
    if (!node || !inputBranch || !kind || (*kind != "Fan Family" && *kind != "Fan"))
        throw ExportError("Please select an imported fan family or fan.");
    const std::string target = inputExportPath(chosenPath);
    if (const auto why = exportTargetRefusal(target, openProject)) throw ExportError(*why);
    InputExport job(target, *node);
    if (*kind == "Fan") job.exportData(InputExport::kIndexList, pathKeyText(selected.front()));
    else job.exportData(InputExport::kIndexList);
}

}  // namespace brovik
