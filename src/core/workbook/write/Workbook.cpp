// SPDX-License-Identifier: GPL-3.0-or-later
// The workbook model: sheets, cells, formats and shared strings.
#include "workbook/write/Workbook.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "memory/PageAdvice.h"
#include "text/Utf8.h"

namespace brovik::workbook::write {

namespace {

// Collects what a workbook file will contain, refusing values the chosen format cannot hold as
// they are added. Cell setters check the position and append to their sheet, so writing is cheap
// and the same position may be written repeatedly; normalise() later sorts the cells and leaves
// one per position. Texts and styles are kept once in the workbook and cells refer to them by
// number. Sheet names are compared through lowerAscii, which folds only A to Z, both when a sheet
// is added and when makeSheetName looks for a free name.
std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The cast matters where char is signed: bytes of multi-byte UTF-8 characters would be negative
// there and be refused as control characters.
bool refusedInSheetName(char c) {
    return c == ':' || c == '\\' || c == '/' || c == '?' || c == '*' || c == '[' || c == ']' ||
           static_cast<unsigned char>(c) < 0x20;
}

}  // namespace

// Two decimals give "0.00"; zero or a negative count gives "0".
std::string fixedDecimalsCode(int decimals) {
    std::string code = "0";
    if (decimals > 0) code += "." + std::string(static_cast<std::size_t>(decimals), '0');
    return code;
}


// ---------------------------------------------------------------------------
// Sheet

const char* extension(Format format) { return format == Format::Xlsx ? ".xlsx" : ".xls"; }
std::uint32_t maxRows(Format format) { return format == Format::Xlsx ? kMaxXlsxRows : kMaxRows; }
std::uint32_t maxColumns(Format format) { return format == Format::Xlsx ? kMaxXlsxColumns : kMaxColumns; }

// The memory hints cover the capacity reserved here. Growing beyond it moves the cells to a new
// block that has not had them.
void Sheet::reserve(std::size_t n) {
    cells_.reserve(n);
    adviseHugePages(cells_.data(), cells_.capacity() * sizeof(Cell));
    prefaultForWriting(cells_.data(), cells_.capacity() * sizeof(Cell));
}

// Rows and columns count from 0, and the message adds 1 to match what a user sees.
void Sheet::checkCell(std::uint32_t row, std::uint32_t col) const {
    if (row >= maxRows(book_->format()) || col >= maxColumns(book_->format()))
        throw WorkbookWriteError("Cell outside the sheet (row " + std::to_string(row + 1) + ", column " +
                       std::to_string(col + 1) + ").");
}

void Sheet::put(std::uint32_t row, std::uint32_t col, const Cell& cell) {
    checkCell(row, col);
    cells_.push_back(cell);
    cells_.back().row = row;
    // Narrowing comes after checkCell has bounded the column by the format's limit.
    cells_.back().col = static_cast<std::uint16_t>(col);
}

// The id must come from this workbook's intern(). The test catches ids past the end, not one taken
// from another workbook.
void Sheet::textId(std::uint32_t row, std::uint32_t col, std::uint32_t stringId, StyleId style) {
    if (stringId >= book_->strings_.size()) throw WorkbookWriteError("internal: no such shared string");
    Cell c = Cell::of(CellKind::Text, style);
    c.sst = stringId;
    put(row, col, c);
}

void Sheet::text(std::uint32_t row, std::uint32_t col, std::string_view utf8, StyleId style) {
    // put() checks again, but testing first keeps the text of a refused cell out of the shared
    // strings.
    checkCell(row, col);
    Cell c = Cell::of(CellKind::Text, style);
    c.sst = book_->intern(utf8);
    put(row, col, c);
}

void Sheet::number(std::uint32_t row, std::uint32_t col, double value, StyleId style) {
    if (!std::isfinite(value)) throw WorkbookWriteError("A cell cannot hold " + std::to_string(value) + ".");
    Cell c = Cell::of(CellKind::Number, style);
    c.number = value;
    put(row, col, c);
}

void Sheet::blank(std::uint32_t row, std::uint32_t col, StyleId style) {
    Cell c = Cell::of(CellKind::Blank, style);
    put(row, col, c);
}

// Both ends are inclusive and count from 0. A single cell is accepted without recording anything.
void Sheet::merge(std::uint32_t r1, std::uint32_t r2, std::uint32_t c1, std::uint32_t c2) {
    if (r1 > r2 || c1 > c2 || r2 >= maxRows(book_->format()) || c2 >= maxColumns(book_->format()))
        throw WorkbookWriteError("Merged range outside the sheet.");
    if (r1 == r2 && c1 == c2) return;
    // Two ranges are apart when one ends before the other begins, in rows or in columns. Rows 0-2,
    // columns 0-1 and rows 2-3, columns 1-4 share the cell at row 2, column 1, so they are
    // refused.
    for (const Range& m : merges_)
        if (!(r2 < m.r1 || r1 > m.r2 || c2 < m.c1 || c1 > m.c2)) throw WorkbookWriteError("Merged ranges overlap.");
    merges_.push_back({r1, r2, static_cast<std::uint16_t>(c1), static_cast<std::uint16_t>(c2)});
}

void Sheet::columnWidth(std::uint32_t col, std::uint16_t width) {
    if (col >= maxColumns(book_->format())) throw WorkbookWriteError("Column outside the sheet.");
    // A repeated column replaces its earlier width, so widths_ holds one entry per column.
    for (Width& w : widths_)
        if (w.col == col) {
            w.width = width;
            return;
        }
    widths_.push_back({static_cast<std::uint16_t>(col), width});
}

void Sheet::normalise() {
    auto byKey = [](const Cell& a, const Cell& b) { return a.key() < b.key(); };
    // The sort must be stable, because the order of equal keys is the order of writing. A1=1,
    // B1=2, A1=3 becomes A1=1, A1=3, B1=2, and the loop below keeps A1=3 and B1=2.
    if (!std::is_sorted(cells_.begin(), cells_.end(), byKey)) std::stable_sort(cells_.begin(), cells_.end(), byKey);
    // Keep the last write of each position.
    std::size_t out = 0;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        if (i + 1 < cells_.size() && cells_[i + 1].key() == cells_[i].key()) continue;
        // out never passes i, so compacting in place overwrites no cell still to be read.
        cells_[out++] = cells_[i];
    }
    cells_.resize(out);
    std::sort(widths_.begin(), widths_.end(), [](const Width& a, const Width& b) { return a.col < b.col; });
}

// ---------------------------------------------------------------------------
// Workbook

Workbook::Workbook(Format format) : format_(format) { strings_.reserve(64); }

// An equal style gets the id it already has; a new one gets kFirstStyleId plus its position. Ids
// therefore stay valid as styles are added.
StyleId Workbook::addStyle(const CellStyle& style) {
    if (style.decimals < -1 || style.decimals > 15) throw WorkbookWriteError("A number format shows 0 to 15 decimals.");
    for (std::size_t i = 0; i < styles_.size(); ++i)
        if (styles_[i] == style) return static_cast<StyleId>(kFirstStyleId + i);
    if (kFirstStyleId + styles_.size() >= kMaxCellFormats) throw WorkbookWriteError("Too many cell formats.");
    styles_.push_back(style);
    // The style is already in the list, hence the - 1: the first one gives kFirstStyleId itself.
    return static_cast<StyleId>(kFirstStyleId - 1 + styles_.size());
}

Sheet& Workbook::addSheet(std::string_view name) {
    if (name.empty()) throw WorkbookWriteError("A sheet name must not be empty.");
    if (utf8::utf16Length(name) > kMaxSheetNameLength) throw WorkbookWriteError("Sheet name \"" + std::string(name) + "\" is too long.");
    // front() and back() need a non-empty name, which the first check ensures.
    if (std::any_of(name.begin(), name.end(), refusedInSheetName) || name.front() == '\'' || name.back() == '\'')
        throw WorkbookWriteError("Sheet name \"" + std::string(name) + "\" holds a character a sheet name cannot hold.");
    std::string lower = lowerAscii(name);
    for (const auto& s : sheets_)
        if (lowerAscii(s->name()) == lower) throw WorkbookWriteError("Sheet name \"" + std::string(name) + "\" is taken.");
    // Sheets are held by pointer, so references returned earlier survive growth of the list.
    sheets_.push_back(std::unique_ptr<Sheet>(new Sheet(this, std::string(name))));
    return *sheets_.back();
}

// Equal texts share one index, which is the position in strings_. Only a new text needs the length
// test, counted in UTF-16 units.
std::uint32_t Workbook::intern(std::string_view utf8) {
    auto it = stringIndex_.find(std::string(utf8));
    if (it != stringIndex_.end()) return it->second;
    if (utf8::utf16Length(utf8) > 32767) throw WorkbookWriteError("A cell text is longer than 32,767 characters.");
    auto index = static_cast<std::uint32_t>(strings_.size());
    strings_.emplace_back(utf8);
    stringIndex_.emplace(strings_.back(), index);
    return index;
}

// Excel reads & in a header as the start of a code, &C being the centred section, so a literal one
// is doubled: "R&D" becomes "&CR&&D".
std::string PrintSetup::headerCode() const {
    if (header.empty()) return {};
    std::string code = "&C";
    for (char c : header) {
        code += c;
        if (c == '&') code += '&';
    }
    return code;
}

std::string makeSheetName(std::string_view wanted, const std::vector<std::string>& taken) {
    // Malformed UTF-8 becomes U+FFFD first, so that the length counted here
    // is the length the sheet name will have.
    std::string base;
    for (char c : utf8::wellFormed(wanted)) base.push_back(refusedInSheetName(c) ? '_' : c);
    base = std::string(utf8::cutToUtf16(base, kMaxSheetNameLength));
    // Apostrophes are replaced after the cut, since shortening can leave one at the end that stood
    // inside the name before.
    if (!base.empty() && base.front() == '\'') base.front() = '_';
    if (!base.empty() && base.back() == '\'') base.back() = '_';
    if (base.empty()) base = "_";
    auto isTaken = [&taken](const std::string& name) {
        std::string lower = lowerAscii(name);
        return std::any_of(taken.begin(), taken.end(), [&](const std::string& t) { return lowerAscii(t) == lower; });
    };
    if (!isTaken(base)) return base;
    // Numbering starts at 2, so a taken "Data" gives "Data (2)", then "Data (3)". The loop ends
    // because taken is finite.
    for (int n = 2;; ++n) {
        std::string suffix = " (" + std::to_string(n) + ")";
        // The suffix is plain ASCII, so its byte count equals its UTF-16 length, and the stem is
        // shortened by that much to keep the whole name within the limit.
        std::string stem(utf8::cutToUtf16(base, kMaxSheetNameLength - suffix.size()));
        while (!stem.empty() && stem.back() == ' ') stem.pop_back();
        std::string candidate = stem + suffix;
        if (!isTaken(candidate)) return candidate;
    }
}

}  // namespace brovik::workbook::write
