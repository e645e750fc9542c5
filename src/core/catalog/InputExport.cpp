#include "catalog/InputExport.h"

#include <cmath>

#include "catalog/Catalog.h"
#include "catalog/FileNames.h"
#include "formats/AtomicFile.h"
#include "model/NumberText.h"
#include "model/Properties.h"

namespace brovik {

namespace {

constexpr std::array<std::string_view, kPropertyCount> kImperialUnitTexts = {
    "[CFM]", "[in.w.g.]", "[BHP]", "[%]", "[dB(A)]", "[in.w.g.]", "[%]", "[%]", " "};
constexpr std::array<std::string_view, kPropertyCount> kMetricUnitTexts = {
    "[m3/s]", "[Pa]", "[kW]", "[%]", "[dB(A)]", "[Pa]", "[%]", "[%]", " "};

constexpr std::uint16_t kLineColumnWidth = 6144;      // 24 characters
constexpr std::uint16_t kPropertyColumnWidth = 5632;  // 22 characters
constexpr std::size_t kFirstDataRow = 3;
constexpr std::size_t kMaxPoints = xls::kMaxRows - kFirstDataRow;

struct InputStyles {
    xls::StyleId name, headLeft, headCenter, headRight;
    xls::StyleId innerLeft, innerCenter, innerRight, lowerLeft, lowerCenter, lowerRight;

    explicit InputStyles(xls::Workbook& b) {
        using xls::HAlign;
        using xls::Line;
        namespace c = xls::colour;
        auto add = [&b](std::uint8_t fill, Line l, Line t, Line bo, Line r, HAlign a, bool bold) {
            return b.addStyle(xls::CellStyle{fill, l, t, bo, r, a, bold});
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

const std::vector<int> InputExport::kIndexList = {VolumeFlow,       StaticPressure,  TotalPressure, Power, Noise,
                                                  StaticEfficiency, TotalEfficiency, FanEnergyIndex};

InputExport::InputExport(std::string path, const Value& node)
    : path_(std::move(path)),
      node_(node),
      interpolType_(node.textOr("Interpolation Property")),
      metric_(node.textOr("Units") == "Metric") {}

void InputExport::createWS(const std::vector<const NumArray*>& lines, const std::vector<std::string>& keys,
                           xls::Workbook& wb, const std::vector<int>& indexList,
                           const std::string& sheetName) const {
    std::size_t total = 0;
    for (const NumArray* a : lines) total += a->dim(0);
    if (total > kMaxPoints)
        throw ExportError("The fan \"" + sheetName + "\" has " + std::to_string(total) +
                          " points; a sheet holds at most " + std::to_string(kMaxPoints) + ".");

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
            if (lineValue && std::isfinite(*lineValue)) sheet.number(row, 3, std::trunc(*lineValue), center);
            else sheet.blank(row, 3, center);
            for (std::uint32_t j = 0; j < P; ++j) {
                const auto prop = static_cast<std::size_t>(indexList[j]);
                const xls::StyleId style = j + 1 == P ? (last ? st.lowerRight : st.innerRight) : center;
                // A property the array does not hold counts as not measured.
                const double v = prop < a.dim(1) ? a(p, prop) : std::nan("");
                if (std::isfinite(v)) sheet.number(row, 4 + j, roundHalfEven(v, decimals[prop]), style);
                else sheet.blank(row, 4 + j, style);
            }
        }
    }
}

void InputExport::exportData(const std::vector<int>& indexList, const std::optional<std::string>& sheetName) {
    for (int i : indexList)
        if (i < 0 || i >= kPropertyCount) throw ExportError("An exported column is no property.");
    xls::Workbook wb;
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

void exportInput(const Value& root, const TagPath& selected, const std::string& chosenPath) {
    if (chosenPath.empty()) return;
    auto kind = getSelectedType(selected);
    const Value* node = findNode(root, selected);
    const bool inputBranch = !selected.empty() && pathKeyText(selected.back()) == "Input Data";
    if (!node || !inputBranch || !kind || (*kind != "Fan Family" && *kind != "Fan"))
        throw ExportError("Please select an imported fan family or fan.");
    InputExport job(inputExportPath(chosenPath), *node);
    if (*kind == "Fan") job.exportData(InputExport::kIndexList, pathKeyText(selected.front()));
    else job.exportData(InputExport::kIndexList);
}

}  // namespace brovik
