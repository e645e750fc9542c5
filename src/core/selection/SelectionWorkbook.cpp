// SPDX-License-Identifier: GPL-3.0-or-later
#include "selection/SelectionWorkbook.h"

#include <cmath>

#include "workbook/write/SaveWorkbook.h"
#include "workbook/write/Workbook.h"
#include "selection/SiteAir.h"

namespace brovik {

std::string selectionWorkbook(const std::vector<Candidate>& candidates, const CustomerUnits& units) {
    workbook::write::Workbook book(workbook::write::Format::Xlsx);
    workbook::write::Sheet& sheet = book.addSheet("Selection");
    const workbook::write::StyleId heading = book.addStyle({.fill = workbook::write::colour::Silver, .bottom = workbook::write::Line::Thin,
                                                .align = workbook::write::HAlign::Centre, .bold = true});
    const workbook::write::StyleId text = book.addStyle({});
    constexpr int kShown[] = {VolumeFlow, StaticPressure, TotalPressure, Power, TotalEfficiency,
                              StaticEfficiency, Noise, MotorEfficiency, FanEnergyIndex};
    // Headings name the units of the first candidate's system where no
    // customer unit is chosen; each row's own units follow in its "Units" cell
    // when a run mixes systems.
    const std::string system = candidates.empty() ? std::string("Imperial") : candidates.front().units;
    const auto headUnits = shownUnitNames(system, units);
    std::vector<std::string> titles{"Family", "Fan", "Blade Angle / Speed", "Line Property"};
    for (int p : kShown) {
        const std::string& u = headUnits[static_cast<std::size_t>(p)];
        titles.push_back(std::string(dataIndices[static_cast<std::size_t>(p)]) + (u.empty() ? "" : " [" + u + "]"));
    }
    for (const char* t : {"Density", "Unit System", "In Range", "Reason"}) titles.emplace_back(t);
    for (std::uint32_t c = 0; c < titles.size(); ++c) {
        sheet.text(0, c, titles[c], heading);
        sheet.columnWidth(c, static_cast<std::uint16_t>(256 * std::max<std::size_t>(10, titles[c].size() + 2)));
    }
    sheet.freeze(1, 2);
    auto numberStyle = [&](int decimals) {
        workbook::write::CellStyle s;
        s.decimals = static_cast<std::int8_t>(decimals);
        return book.addStyle(s);
    };
    std::uint32_t row = 1;
    for (const Candidate& c : candidates) {
        const auto values = shownProperties(c, units);
        const auto names = shownUnitNames(c.units, units);
        std::uint32_t col = 0;
        sheet.text(row, col++, c.family, text);
        sheet.text(row, col++, c.fan, text);
        if (std::isfinite(c.value))
            sheet.number(row, col, c.value, numberStyle(c.kind == FanKind::Speed ? 0 : 1));
        ++col;
        sheet.text(row, col++, c.interpolationProperty(), text);
        for (int p : kShown) {
            const double v = values[static_cast<std::size_t>(p)];
            if (std::isfinite(v)) sheet.number(row, col, v, numberStyle(shownDecimals(p, names[static_cast<std::size_t>(p)])));
            ++col;
        }
        sheet.number(row, col++, c.density(), numberStyle(c.units == "Imperial" ? 4 : 3));
        sheet.text(row, col++, c.units == "Imperial" ? "Imperial" : "Metric", text);
        sheet.text(row, col++, c.inRange ? "Yes" : "No", text);
        sheet.text(row, col++, c.reason, text);
        ++row;
    }
    return workbook::write::workbookBytes(book);
}

}  // namespace brovik
