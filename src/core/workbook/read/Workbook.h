// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every workbook reader gives: the sheet list in workbook order and the
// cells of each worksheet (numbers, texts, booleans, errors), within bounds
// set by Limits. Readers of the two formats fill it (xlsx/, xls/);
// OpenWorkbook.h tells the format and opens a file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/Error.h"

namespace brovik::workbook::read {

struct WorkbookReadError : brovik::Error {
    using brovik::Error::Error;
};

// A workbook whose worksheets do not have distinct names.
struct RepeatedSheetName : WorkbookReadError {
    using WorkbookReadError::WorkbookReadError;
};

enum class CellType : std::uint8_t { Empty, Number, Text, Bool, Error };

struct Cell {
    CellType type = CellType::Empty;
    double number = 0.0;      // Number; Bool as 0/1
    std::string_view text;    // Text; the error text ("#DIV/0!") for Error
};

struct Limits {
    std::size_t maxEntryBytes = std::size_t{512} << 20;   // one uncompressed part
    std::size_t maxTotalBytes = std::size_t{2} << 30;     // all parts read together
    std::size_t maxCellsPerSheet = 20'000'000;
    std::size_t maxSharedStrings = 5'000'000;
    std::size_t maxSheets = 4096;
    std::size_t maxZipEntries = 100'000;
    // Read worksheets with the full XML parser only, never the fast scanner.
    bool fullXmlParser = false;
};

// One parsed worksheet: its cells sorted by row, then column.
class Sheet {
public:
    // Zero-based row numbers that hold at least one cell, ascending.
    const std::vector<std::uint32_t>& rows() const { return rowNumbers_; }
    // The cell at (row, col), an Empty cell when none is stored.
    Cell cell(std::uint32_t row, std::uint32_t col) const;
    // Cells of the i-th stored row (index into rows()).
    std::size_t rowCellCount(std::size_t i) const { return rowStart_[i + 1] - rowStart_[i]; }
    std::uint32_t rowCellColumn(std::size_t i, std::size_t k) const { return cols_[rowStart_[i] + k]; }
    Cell rowCell(std::size_t i, std::size_t k) const { return cellAt(rowStart_[i] + k); }
    // The cell at col in the i-th stored row.
    Cell cellInRow(std::size_t i, std::uint32_t col) const;
    // The number of columns (last column + 1) and rows (last row + 1) in use; 0 when empty.
    std::uint32_t columnCount() const { return columnCount_; }
    std::uint32_t rowCount() const { return rowCount_; }
    std::size_t cellCount() const { return cols_.size(); }

private:
    friend class SheetBuilder;
    Cell cellAt(std::size_t index) const;

    std::vector<std::uint32_t> rowNumbers_;
    std::vector<std::size_t> rowStart_{0};
    std::vector<std::uint32_t> cols_;
    std::vector<CellType> types_;
    std::vector<double> values_;          // Number/Bool value, or string index for Text/Error
    std::vector<std::string> ownStrings_; // inline strings, formula strings, errors
    const std::vector<std::string>* shared_ = nullptr;
    std::uint32_t columnCount_ = 0;
    std::uint32_t rowCount_ = 0;
};

class Workbook {
public:
    virtual ~Workbook();
    // Worksheet names in workbook order.
    const std::vector<std::string>& sheetNames() const { return names_; }
    // The i-th worksheet, parsed on first use and kept. Throws WorkbookReadError.
    const Sheet& sheet(std::size_t index);
    // The i-th worksheet parsed afresh and not kept, for reading many sheets
    // at once with little memory: calls for different sheets may run on
    // several threads together. Throws WorkbookReadError.
    virtual Sheet readSheet(std::size_t index) = 0;
    // Whether dates count from 1904 (else from 1900).
    bool date1904() const { return date1904_; }

protected:
    // Takes the sheet list a reader found; throws RepeatedSheetName when two
    // worksheets share a name.
    void setSheetNames(std::vector<std::string> names);
    // Throws WorkbookReadError("no such worksheet") for an index past the list.
    void checkIndex(std::size_t index) const;

    bool date1904_ = false;

private:
    std::vector<std::string> names_;
    std::vector<std::unique_ptr<Sheet>> sheets_;
};

}  // namespace brovik::workbook::read
