// SPDX-License-Identifier: GPL-3.0-or-later
// The workbook and worksheet model every reader fills.
#include "workbook/read/Workbook.h"


#include <algorithm>
#include <unordered_set>


namespace brovik::workbook::read {


Workbook::~Workbook() = default;

// Fans are keyed by their worksheet's name, so a second sheet of the same
// name would silently replace the first one's data.
void Workbook::setSheetNames(std::vector<std::string> names) {
    std::unordered_set<std::string_view> seen;
    for (const std::string& name : names)
        if (!seen.insert(name).second) throw RepeatedSheetName("two worksheets are named \"" + name + "\"");
    names_ = std::move(names);
    sheets_.clear();
    sheets_.resize(names_.size());
}

void Workbook::checkIndex(std::size_t index) const {
    if (index >= names_.size()) throw WorkbookReadError("no such worksheet");
}

Cell Sheet::cellAt(std::size_t index) const {
    Cell c;
    c.type = types_[index];
    switch (c.type) {
        case CellType::Number:
        case CellType::Bool: c.number = values_[index]; break;
        case CellType::Text:
        case CellType::Error: {
            // Non-negative: shared string; negative: own string -(i + 1).
            const double v = values_[index];
            if (v >= 0) {
                c.text = (*shared_)[static_cast<std::size_t>(v)];
            } else {
                c.text = ownStrings_[static_cast<std::size_t>(-v - 1)];
            }
            break;
        }
        case CellType::Empty: break;
    }
    return c;
}

Cell Sheet::cellInRow(std::size_t i, std::uint32_t col) const {
    const auto first = cols_.begin() + static_cast<std::ptrdiff_t>(rowStart_[i]);
    const auto last = cols_.begin() + static_cast<std::ptrdiff_t>(rowStart_[i + 1]);
    // Rows are short; a linear probe at the expected place is quickest.
    auto it = (last - first) <= 16 ? std::find(first, last, col) : std::lower_bound(first, last, col);
    if (it == last || *it != col) return Cell{};
    return cellAt(static_cast<std::size_t>(it - cols_.begin()));
}

Cell Sheet::cell(std::uint32_t row, std::uint32_t col) const {
    auto it = std::lower_bound(rowNumbers_.begin(), rowNumbers_.end(), row);
    if (it == rowNumbers_.end() || *it != row) return Cell{};
    return cellInRow(static_cast<std::size_t>(it - rowNumbers_.begin()), col);
}

const Sheet& Workbook::sheet(std::size_t index) {
    checkIndex(index);
    if (!sheets_[index]) sheets_[index] = std::make_unique<Sheet>(readSheet(index));
    return *sheets_[index];
}

}  // namespace brovik::workbook::read
