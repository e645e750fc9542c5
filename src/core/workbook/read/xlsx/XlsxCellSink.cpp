// SPDX-License-Identifier: GPL-3.0-or-later
#include "workbook/read/SerialDates.h"
#include "workbook/read/xlsx/XlsxCellSink.h"

#include <cmath>

#include "workbook/read/xlsx/XlsxCellText.h"

namespace brovik::workbook::read::xlsx {

// Places worksheet events on a SheetBuilder. row() fixes the current row, cell() works out the
// column and hands over to store(), which picks the cell type from t. The position carries over
// from one event to the next, so events must arrive in document order, a row before its cells. Bad
// positions and shared string indexes throw, while unreadable numbers and dates become Error cells
// holding their text.
void CellSink::row(std::string_view r) {
    std::uint32_t number = nextRow_;
    if (!r.empty()) {
        auto v = readNumber(r);
        if (!v || *v < 1 || *v > kMaxRows || *v != std::floor(*v)) throw WorkbookReadError("bad row number");
        number = static_cast<std::uint32_t>(*v) - 1;
    }
    // Reached when a row without r follows the last allowed one.
    if (number >= kMaxRows) throw WorkbookReadError("too many rows");
    row_ = number;
    nextRow_ = number + 1;
    nextCol_ = 0;
}

void CellSink::cell(std::string_view r, std::string_view t, bool hasValue, std::string_view text, bool hasInline,
                    std::string_view inlineText) {
    // Without a reference the cell takes the next column of row_. A written one overrides both: in
    // the third row, r="C5" stores at row 4, column 2, and a following cell without r goes back to
    // row 2, column 3.
    std::uint32_t row = row_, col = nextCol_;
    if (!r.empty() && !readCellRef(r, row, col)) throw WorkbookReadError("bad cell reference");
    if (col >= kMaxColumns) throw WorkbookReadError("too many columns");
    nextCol_ = col + 1;
    store(row, col, t, hasValue, text, hasInline, inlineText);
}

void CellSink::store(std::uint32_t row, std::uint32_t col, std::string_view t, bool hasValue, std::string_view text,
                     bool hasInline, std::string_view inlineText) {
    if (t == "inlineStr") {
        if (hasInline) b_.add(row, col, CellType::Text, b_.own(unescapeText(inlineText)));
        else b_.extent(row, col);
        return;
    }
    if (!hasValue) {
        b_.extent(row, col);  // styled but empty
        return;
    }
    if (t.empty() || t == "n") {
        if (trimBlanks(text).empty()) {
            b_.extent(row, col);
        } else if (auto num = readNumber(text)) {
            b_.add(row, col, CellType::Number, *num);
        } else {
            b_.add(row, col, CellType::Error, b_.own(std::string(text)));
        }
    } else if (t == "s") {
        auto idx = readNumber(text);
        // The range is tested on the double before the index is used; the cell stores the index,
        // not the string.
        if (!idx || *idx < 0 || *idx != std::floor(*idx) || *idx >= static_cast<double>(shared_.size()))
            throw WorkbookReadError("bad shared string index");
        b_.add(row, col, CellType::Text, *idx);
    } else if (t == "str") {
        b_.add(row, col, CellType::Text, b_.own(unescapeText(text)));
    } else if (t == "b") {
        std::string_view s = trimBlanks(text);
        // Text other than 1 or true counts as false.
        b_.add(row, col, CellType::Bool, (s == "1" || s == "true") ? 1.0 : 0.0);
    } else if (t == "d") {
        double serial = 0;
        if (isoDateToSerial(trimBlanks(text), date1904_, serial)) b_.add(row, col, CellType::Number, serial);
        else b_.add(row, col, CellType::Error, b_.own(std::string(text)));
    } else {  // "e" and anything unknown
        b_.add(row, col, CellType::Error, b_.own(std::string(text)));
    }
}

}  // namespace brovik::workbook::read::xlsx
