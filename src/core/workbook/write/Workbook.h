// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A workbook built in memory and written either as Excel 97-2003 (BIFF8
// records in a "Workbook" stream of a compound file) or as Office Open XML
// (.xlsx). It covers what Brovik's exports need: text
// (through the shared-string table), numbers and blank cells; cell formats
// made of the default font (Arial 10) regular or bold, a solid fill from the
// default palette, thin / medium / dotted borders, the horizontal alignment
// and a fixed-decimals number format; merged ranges, column widths and (in
// .xlsx) frozen header rows.
//
// SaveWorkbook.h turns it into a file; xls/ and xlsx/ hold the two formats.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/Error.h"
#include "workbook/write/Palette.h"

namespace brovik::workbook::write {

struct WorkbookWriteError : brovik::Error {
    using brovik::Error::Error;
};

inline constexpr std::uint32_t kMaxRows = 65536;
inline constexpr std::uint32_t kMaxColumns = 256;
inline constexpr std::uint32_t kMaxXlsxRows = 1048576;
inline constexpr std::uint32_t kMaxXlsxColumns = 16384;
inline constexpr std::size_t kMaxSheetNameLength = 31;
// Cell formats a workbook may hold, the built-in ones included.
inline constexpr std::size_t kMaxCellFormats = 4050;

enum class Format : std::uint8_t { Xls, Xlsx };

// The file extension of a format, with its dot.
const char* extension(Format format);
// The rows and columns a sheet of the format holds.
std::uint32_t maxRows(Format format);
std::uint32_t maxColumns(Format format);

enum class Line : std::uint8_t { None = 0, Thin = 1, Medium = 2, Dotted = 4 };
enum class HAlign : std::uint8_t { General = 0, Left = 1, Centre = 2, Right = 3 };

struct CellStyle {
    std::uint8_t fill = 0;  // palette index of a solid fill; 0 = no fill
    Line left = Line::None;
    Line top = Line::None;
    Line bottom = Line::None;
    Line right = Line::None;
    HAlign align = HAlign::General;
    bool bold = false;
    // Number format: -1 is "General", 0..15 a fixed number of decimals
    // ("0", "0.000", ...). Only the display changes; the cell keeps its value.
    std::int8_t decimals = -1;

    friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

// A cell format registered with a workbook (its XF index).
using StyleId = std::uint16_t;
// The first StyleId addStyle hands out; lower ids are the format's built-ins.
inline constexpr StyleId kFirstStyleId = 16;

// How a sheet prints. The defaults are the formats' own (portrait, 100 %,
// no repeated rows, no header).
struct PrintSetup {
    bool landscape = false;
    bool fitToWidth = false;       // one page wide, as many pages tall as it takes
    std::uint32_t repeatRows = 0;  // the first rows, printed again at the top of every page
    std::string header;            // the page header's centre text, as it stands

    // The header as both formats code it: centred, "&" doubled.
    std::string headerCode() const;
};

namespace detail {
// How a sheet keeps its cells until the file is written; the BIFF and the
// .xlsx writers read them from there.
enum class CellKind : std::uint8_t { Blank, Number, Text };
// 16 bytes: a catalog holds millions of cells.
struct Cell {
    std::uint32_t row;
    std::uint16_t col;
    std::uint16_t xfKind;  // the format in the low 12 bits, the kind in the top 2
    union {
        double number;
        std::uint32_t sst;
    };
    std::uint64_t key() const { return (static_cast<std::uint64_t>(row) << 16) | col; }
    StyleId xf() const { return static_cast<StyleId>(xfKind & 0x0FFF); }
    CellKind kind() const { return static_cast<CellKind>(xfKind >> 14); }
    static Cell of(CellKind kind, StyleId xf) {
        Cell c{};
        c.xfKind = static_cast<std::uint16_t>((static_cast<unsigned>(kind) << 14) | (xf & 0x0FFF));
        return c;
    }
};
struct Range {
    std::uint32_t r1, r2;
    std::uint16_t c1, c2;
};
struct Width {
    std::uint16_t col;
    std::uint16_t width;
};
}  // namespace detail

class Workbook;

class Sheet {
public:
    const std::string& name() const { return name_; }

    // Cells; a later write to the same cell replaces the earlier one.
    // Throws WorkbookWriteError outside the format's rows and columns, and for a
    // number that is not finite (neither format has NaN or infinity).
    void text(std::uint32_t row, std::uint32_t col, std::string_view utf8, StyleId style);
    // Text already in the shared-string table (Workbook::stringId): spares
    // the table lookup for texts repeated in every row or group.
    void textId(std::uint32_t row, std::uint32_t col, std::uint32_t stringId, StyleId style);
    void number(std::uint32_t row, std::uint32_t col, double value, StyleId style);
    void blank(std::uint32_t row, std::uint32_t col, StyleId style);

    // A merged range, rows r1..r2 and columns c1..c2 inclusive. The cells of
    // the range are written by the caller (the first holds the content, the
    // others are usually blank cells of the same style). A range of a single
    // cell is no merge and is ignored. Throws WorkbookWriteError on a range outside the
    // sheet or one that overlaps an earlier range.
    void merge(std::uint32_t r1, std::uint32_t r2, std::uint32_t c1, std::uint32_t c2);

    // Column width in 1/256 of the width of the default font's "0".
    void columnWidth(std::uint32_t col, std::uint16_t width);

    // Rows above `rows` and columns left of `cols` stay in view while the
    // rest scrolls. Written to .xlsx only; .xls sheets keep no panes.
    void freeze(std::uint32_t rows, std::uint32_t cols) {
        freezeRows_ = rows;
        freezeCols_ = cols;
    }

    void setPrintSetup(PrintSetup setup) { print_ = std::move(setup); }
    const PrintSetup& printSetup() const { return print_; }

    std::size_t cellCount() const { return cells_.size(); }
    // Room for n cells (a hint).
    void reserve(std::size_t n);

    // What the format writers read. normalise() puts the cells in row-major
    // order, one per position (the last write wins), and the widths by column.
    void normalise();
    const std::vector<detail::Cell>& cells() const { return cells_; }
    const std::vector<detail::Range>& merges() const { return merges_; }
    const std::vector<detail::Width>& widths() const { return widths_; }
    std::uint32_t frozenRows() const { return freezeRows_; }
    std::uint32_t frozenColumns() const { return freezeCols_; }

private:
    friend class Workbook;
    Sheet(Workbook* book, std::string name) : book_(book), name_(std::move(name)) {}

    using CellKind = detail::CellKind;
    using Cell = detail::Cell;
    using Range = detail::Range;
    using Width = detail::Width;
    void checkCell(std::uint32_t row, std::uint32_t col) const;

    void put(std::uint32_t row, std::uint32_t col, const Cell& cell);

    Workbook* book_;
    std::string name_;
    std::vector<Cell> cells_;
    std::vector<Range> merges_;
    std::vector<Width> widths_;
    std::uint32_t freezeRows_ = 0;
    std::uint32_t freezeCols_ = 0;
    PrintSetup print_;
};

class Workbook {
public:
    explicit Workbook(Format format = Format::Xls);
    Format format() const { return format_; }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // The format of the given look; equal looks share one format.
    StyleId addStyle(const CellStyle& style);

    // Adds a worksheet. Throws WorkbookWriteError when the name breaks the format's
    // rules (empty, longer than 31 characters, one of : \ / ? * [ ], a quote
    // at either end, or equal to an earlier sheet's name ignoring case).
    Sheet& addSheet(std::string_view name);

    std::size_t sheetCount() const { return sheets_.size(); }
    Sheet& sheet(std::size_t i) { return *sheets_[i]; }
    const Sheet& sheet(std::size_t i) const { return *sheets_[i]; }

    // The index of a text in the shared-string table, added when new.
    std::uint32_t stringId(std::string_view utf8) { return intern(utf8); }

    // What the format writers read: the cell formats from kFirstStyleId on,
    // and the shared strings (UTF-8) in table order.
    const std::vector<CellStyle>& styles() const { return styles_; }
    const std::vector<std::string>& strings() const { return strings_; }

private:
    friend class Sheet;
    std::uint32_t intern(std::string_view utf8);

    Format format_;
    std::vector<CellStyle> styles_;
    std::vector<std::unique_ptr<Sheet>> sheets_;
    std::vector<std::string> strings_;  // UTF-8, in SST order
    std::unordered_map<std::string, std::uint32_t> stringIndex_;
};

// The number format code of a count of decimals: "0", "0.0", "0.000", ...
std::string fixedDecimalsCode(int decimals);

// A name a worksheet may carry, made from any text: the characters the format
// refuses become "_", at most 31 characters, "_" for an empty name, and a
// " (2)", " (3)", ... suffix when `taken` already holds it (ignoring case).
std::string makeSheetName(std::string_view wanted, const std::vector<std::string>& taken);

}  // namespace brovik::workbook::write
