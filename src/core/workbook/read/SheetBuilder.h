// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Collects the cells of one worksheet as a reader meets them and puts them
// in (row, column) order for Sheet.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "workbook/read/Workbook.h"

namespace brovik::workbook::read {

// The largest sheet the spreadsheet formats allow.
inline constexpr std::uint32_t kMaxRows = 1048576;
inline constexpr std::uint32_t kMaxColumns = 16384;

class SheetBuilder {
public:
    SheetBuilder(const std::vector<std::string>* shared, std::size_t maxCells);

    // Room for the cells a worksheet part of partBytes bytes holds at most
    // in the usual writers' form (about 20 bytes a cell and more), so that
    // the cell arrays are not moved while they grow. Pages not written are
    // never faulted in, so room left over costs no memory.
    void reserveFor(std::size_t partBytes);

    // Widens the used range without storing a cell (a styled empty cell).
    void extent(std::uint32_t row, std::uint32_t col) {
        sheet_.rowCount_ = std::max(sheet_.rowCount_, row + 1);
        sheet_.columnCount_ = std::max(sheet_.columnCount_, col + 1);
    }

    // value: the number, or the string index as own() or the shared table gives it.
    void add(std::uint32_t row, std::uint32_t col, CellType type, double value) {
        extent(row, col);
        if (rows_.size() >= maxCells_) throw WorkbookReadError("worksheet has too many cells");
        if (!rows_.empty() && (row < rows_.back() || (row == rows_.back() && col <= sheet_.cols_.back())))
            sorted_ = false;
        rows_.push_back(row);
        sheet_.cols_.push_back(col);
        sheet_.types_.push_back(type);
        sheet_.values_.push_back(value);
    }

    // An own string; returns the value that refers to it.
    double own(std::string text) {
        sheet_.ownStrings_.push_back(std::move(text));
        return -static_cast<double>(sheet_.ownStrings_.size());
    }

    Sheet finish();

private:
    void reorder();

    Sheet sheet_;
    std::vector<std::uint32_t> rows_;
    bool sorted_ = true;
    std::size_t maxCells_;
};

}  // namespace brovik::workbook::read
