// SPDX-License-Identifier: GPL-3.0-or-later
#include "workbook/read/SheetBuilder.h"

#include <algorithm>
#include <numeric>

namespace brovik::workbook::read {

SheetBuilder::SheetBuilder(const std::vector<std::string>* shared, std::size_t maxCells) : maxCells_(maxCells) {
    // Only the pointer is kept, so the string table must outlive the finished Sheet as well as
    // this builder.
    sheet_.shared_ = shared;
}

void SheetBuilder::reserveFor(std::size_t partBytes) {
    // Dividing by 16 guesses high on the cell count: 1,600,000 bytes reserve room for 100,000
    // cells, unless maxCells_ is lower.
    const std::size_t cells = std::min(partBytes / 16, maxCells_);
    rows_.reserve(cells);
    sheet_.cols_.reserve(cells);
    sheet_.types_.reserve(cells);
    sheet_.values_.reserve(cells);
}

// Turns the row number held per cell into row offsets: rows 0, 0, 3 give rowNumbers_ {0, 3} and
// rowStart_ {0, 2, 3}. The sheet is moved out, so the builder is spent afterwards.
Sheet SheetBuilder::finish() {
    if (!sorted_) reorder();
    auto& s = sheet_;
    s.rowStart_.assign(1, 0);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (i == 0 || rows_[i] != rows_[i - 1]) {
            if (i != 0) s.rowStart_.push_back(i);
            s.rowNumbers_.push_back(rows_[i]);
        }
    }
    // The closing offset lets the last row's length be taken like the others'; an empty sheet
    // keeps just {0}.
    if (!rows_.empty()) s.rowStart_.push_back(rows_.size());
    return std::move(sheet_);
}

// Sorts by (row, column); of cells given twice the later one wins.
void SheetBuilder::reorder() {
    std::vector<std::uint64_t> keys(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) keys[i] = (std::uint64_t{rows_[i]} << 32) | sheet_.cols_[i];
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stability matters: equal keys stay in the order they were added, so the replacement below
    // keeps the later cell.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<std::size_t> kept;
    kept.reserve(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (!kept.empty() && keys[kept.back()] == keys[order[k]]) kept.back() = order[k];
        else kept.push_back(order[k]);
    }
    auto& s = sheet_;
    std::vector<std::uint32_t> rows, cols;
    std::vector<CellType> types;
    std::vector<double> values;
    // Text values are indexes into string tables that do not move, so they can be copied
    // unchanged.
    for (std::size_t i : kept) {
        rows.push_back(rows_[i]);
        cols.push_back(s.cols_[i]);
        types.push_back(s.types_[i]);
        values.push_back(s.values_[i]);
    }
    rows_ = std::move(rows);
    s.cols_ = std::move(cols);
    s.types_ = std::move(types);
    s.values_ = std::move(values);
}

}  // namespace brovik::workbook::read
