// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns the events of a worksheet part (from the fast scanner or the full
// XML parser) into cells: resolves row and cell references (a missing one
// continues from the previous) and reads each value by its cell type.

#include <string>
#include <string_view>
#include <vector>

#include "workbook/read/SheetBuilder.h"
#include "workbook/read/xlsx/XlsxSheetScan.h"

namespace brovik::workbook::read::xlsx {

class CellSink final : public WorksheetEvents {
public:
    CellSink(SheetBuilder& b, const std::vector<std::string>& shared, bool date1904)
        : b_(b), shared_(shared), date1904_(date1904) {}

    void row(std::string_view r) override;
    void cell(std::string_view r, std::string_view t, bool hasValue, std::string_view text, bool hasInline,
              std::string_view inlineText) override;

private:
    void store(std::uint32_t row, std::uint32_t col, std::string_view t, bool hasValue, std::string_view text,
               bool hasInline, std::string_view inlineText);

    SheetBuilder& b_;
    const std::vector<std::string>& shared_;
    bool date1904_;
    std::uint32_t row_ = 0, nextRow_ = 0, nextCol_ = 0;
};

}  // namespace brovik::workbook::read::xlsx
