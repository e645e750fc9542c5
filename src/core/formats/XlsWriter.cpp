// The workbook model (sheets, cells, formats, shared strings) and its .xls
// form: the BIFF8 "Workbook" stream (XlsWriterGlobals.cpp for the globals,
// XlsWriterSheet.cpp for the worksheets) in a compound file (CfbWriter).
#include "formats/XlsWriter.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "formats/AtomicFile.h"
#include "formats/CfbWriter.h"
#include "formats/XlsWriterRecords.h"

namespace brovik::xls {

namespace {

using biff::toUtf16;

// UTF-16 code units back to UTF-8 (pairs of surrogates as one character).
std::string toUtf8(const std::u16string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::uint32_t cp = s[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00u);
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::size_t utf16Length(std::string_view s) { return toUtf16(s).size(); }

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool refusedInSheetName(char c) {
    return c == ':' || c == '\\' || c == '/' || c == '?' || c == '*' || c == '[' || c == ']' ||
           static_cast<unsigned char>(c) < 0x20;
}

// Cuts a UTF-8 text to at most `units` UTF-16 code units, on a character boundary.
std::string cutUtf16(std::string_view s, std::size_t units) {
    std::size_t count = 0, i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        std::size_t w = len == 4 ? 2 : 1;
        if (count + w > units || i + len > s.size()) break;
        count += w;
        i += len;
    }
    return std::string(s.substr(0, i));
}

}  // namespace

std::string wellFormedUtf8(std::string_view text) { return toUtf8(toUtf16(text)); }

std::string fixedDecimalsCode(int decimals) {
    std::string code = "0";
    if (decimals > 0) code += "." + std::string(static_cast<std::size_t>(decimals), '0');
    return code;
}

std::uint32_t defaultPaletteColour(int index) {
    if (index < 8 || index > 63) throw std::out_of_range("palette index");
    return biff::kDefaultPalette[static_cast<std::size_t>(index - 8)];
}

// ---------------------------------------------------------------------------
// Sheet

const char* extension(Format format) { return format == Format::Xlsx ? ".xlsx" : ".xls"; }
std::uint32_t maxRows(Format format) { return format == Format::Xlsx ? kMaxXlsxRows : kMaxRows; }
std::uint32_t maxColumns(Format format) { return format == Format::Xlsx ? kMaxXlsxColumns : kMaxColumns; }

void adviseHugePages(const void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    if (bytes < 4 * kHuge) return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // a hint only
#else
    (void)data;
    (void)bytes;
#endif
}

void prefaultForWriting(const void* data, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    constexpr std::uintptr_t kPage = 4096;
    if (bytes < 64 * kPage) return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kPage - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);  // best effort
#else
    (void)data;
    (void)bytes;
#endif
}

void Sheet::reserve(std::size_t n) {
    cells_.reserve(n);
    adviseHugePages(cells_.data(), cells_.capacity() * sizeof(Cell));
    prefaultForWriting(cells_.data(), cells_.capacity() * sizeof(Cell));
}

void Sheet::checkCell(std::uint32_t row, std::uint32_t col) const {
    if (row >= maxRows(book_->format()) || col >= maxColumns(book_->format()))
        throw XlsError("Cell outside the sheet (row " + std::to_string(row + 1) + ", column " +
                       std::to_string(col + 1) + ").");
}

void Sheet::put(std::uint32_t row, std::uint32_t col, const Cell& cell) {
    checkCell(row, col);
    cells_.push_back(cell);
    cells_.back().row = row;
    cells_.back().col = static_cast<std::uint16_t>(col);
}

void Sheet::textId(std::uint32_t row, std::uint32_t col, std::uint32_t stringId, StyleId style) {
    if (stringId >= book_->strings_.size()) throw XlsError("internal: no such shared string");
    Cell c = Cell::of(CellKind::Text, style);
    c.sst = stringId;
    put(row, col, c);
}

void Sheet::text(std::uint32_t row, std::uint32_t col, std::string_view utf8, StyleId style) {
    checkCell(row, col);
    Cell c = Cell::of(CellKind::Text, style);
    c.sst = book_->intern(utf8);
    put(row, col, c);
}

void Sheet::number(std::uint32_t row, std::uint32_t col, double value, StyleId style) {
    if (!std::isfinite(value)) throw XlsError("A cell cannot hold " + std::to_string(value) + ".");
    Cell c = Cell::of(CellKind::Number, style);
    c.number = value;
    put(row, col, c);
}

void Sheet::blank(std::uint32_t row, std::uint32_t col, StyleId style) {
    Cell c = Cell::of(CellKind::Blank, style);
    put(row, col, c);
}

void Sheet::merge(std::uint32_t r1, std::uint32_t r2, std::uint32_t c1, std::uint32_t c2) {
    if (r1 > r2 || c1 > c2 || r2 >= maxRows(book_->format()) || c2 >= maxColumns(book_->format()))
        throw XlsError("Merged range outside the sheet.");
    if (r1 == r2 && c1 == c2) return;
    for (const Range& m : merges_)
        if (!(r2 < m.r1 || r1 > m.r2 || c2 < m.c1 || c1 > m.c2)) throw XlsError("Merged ranges overlap.");
    merges_.push_back({r1, r2, static_cast<std::uint16_t>(c1), static_cast<std::uint16_t>(c2)});
}

void Sheet::columnWidth(std::uint32_t col, std::uint16_t width) {
    if (col >= maxColumns(book_->format())) throw XlsError("Column outside the sheet.");
    for (Width& w : widths_)
        if (w.col == col) {
            w.width = width;
            return;
        }
    widths_.push_back({static_cast<std::uint16_t>(col), width});
}

void Sheet::normalise() {
    auto byKey = [](const Cell& a, const Cell& b) { return a.key() < b.key(); };
    if (!std::is_sorted(cells_.begin(), cells_.end(), byKey)) std::stable_sort(cells_.begin(), cells_.end(), byKey);
    // Keep the last write of each position.
    std::size_t out = 0;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        if (i + 1 < cells_.size() && cells_[i + 1].key() == cells_[i].key()) continue;
        cells_[out++] = cells_[i];
    }
    cells_.resize(out);
    std::sort(widths_.begin(), widths_.end(), [](const Width& a, const Width& b) { return a.col < b.col; });
}

// ---------------------------------------------------------------------------
// Workbook

Workbook::Workbook(Format format) : format_(format) { strings_.reserve(64); }

StyleId Workbook::addStyle(const CellStyle& style) {
    if (style.decimals < -1 || style.decimals > 15) throw XlsError("A number format shows 0 to 15 decimals.");
    for (std::size_t i = 0; i < styles_.size(); ++i)
        if (styles_[i] == style) return static_cast<StyleId>(biff::kDefaultCellXf + 1 + i);
    if (biff::kDefaultCellXf + 1 + styles_.size() >= biff::kMaxXfs) throw XlsError("Too many cell formats.");
    styles_.push_back(style);
    return static_cast<StyleId>(biff::kDefaultCellXf + styles_.size());
}

Sheet& Workbook::addSheet(std::string_view name) {
    if (name.empty()) throw XlsError("A sheet name must not be empty.");
    if (utf16Length(name) > kMaxSheetNameLength) throw XlsError("Sheet name \"" + std::string(name) + "\" is too long.");
    if (std::any_of(name.begin(), name.end(), refusedInSheetName) || name.front() == '\'' || name.back() == '\'')
        throw XlsError("Sheet name \"" + std::string(name) + "\" holds a character a sheet name cannot hold.");
    std::string lower = lowerAscii(name);
    for (const auto& s : sheets_)
        if (lowerAscii(s->name()) == lower) throw XlsError("Sheet name \"" + std::string(name) + "\" is taken.");
    sheets_.push_back(std::unique_ptr<Sheet>(new Sheet(this, std::string(name))));
    return *sheets_.back();
}

std::uint32_t Workbook::intern(std::string_view utf8) {
    auto it = stringIndex_.find(std::string(utf8));
    if (it != stringIndex_.end()) return it->second;
    if (utf16Length(utf8) > 32767) throw XlsError("A cell text is longer than 32,767 characters.");
    auto index = static_cast<std::uint32_t>(strings_.size());
    strings_.emplace_back(utf8);
    stringIndex_.emplace(strings_.back(), index);
    return index;
}

std::string Workbook::toBytes() {
    if (sheets_.empty()) throw XlsError("A workbook needs at least one sheet.");
    return format_ == Format::Xlsx ? xlsxBytes(*this) : xlsBytes();
}

std::string Workbook::xlsBytes() {
    std::size_t cellTotal = 0;
    std::uint32_t textCells = 0;
    for (auto& s : sheets_) {
        s->normalise();
        cellTotal += s->cells_.size();
        for (const auto& c : s->cells_)
            if (c.kind() == Sheet::CellKind::Text) ++textCells;
    }

    // Room for the whole file at once, so that the buffer never moves: cell
    // records take at most 18 bytes, a row 20 more, a string at most 3 bytes
    // plus two per character, and the compound file adds about 1/128 in
    // allocation tables.
    std::size_t estimate = 16384 + cellTotal * 18 + 64 * sheets_.size();
    for (const auto& s : sheets_)
        if (!s->cells_.empty()) estimate += 24 * ((s->cells_.back().key() >> 16) + 1);
    for (const auto& str : strings_) estimate += 3 + 2 * str.size();
    estimate += estimate / 64;
    std::string out;
    out.reserve(estimate);
    adviseHugePages(out.data(), out.capacity());
    // The estimate is an upper bound; most files need about 12 bytes a cell.
    prefaultForWriting(out.data(), std::min(out.capacity(), estimate - cellTotal * 18 + cellTotal * 12));
    out.append(cfb::kHeaderSize, '\0');
    biff::RecordWriter w(out, cfb::kHeaderSize);

    std::vector<std::string_view> names;
    std::vector<std::uint32_t> repeatRows;
    for (const auto& s : sheets_) {
        names.push_back(s->name());
        repeatRows.push_back(s->print_.repeatRows);
    }
    const std::vector<std::size_t> sheetOffsetFields =
        biff::writeWorkbookGlobals(w, {styles_, names, strings_, textCells, repeatRows});
    for (std::size_t si = 0; si < sheets_.size(); ++si) {
        const Sheet& sh = *sheets_[si];
        w.patch32AtStream(sheetOffsetFields[si], static_cast<std::uint32_t>(w.pos()));
        biff::writeWorksheet(w, {sh.cells_, sh.merges_, sh.widths_, si == 0, &sh.print_});
    }
    cfb::finishCompoundFile(out, "Workbook");
    return out;
}

std::string PrintSetup::headerCode() const {
    if (header.empty()) return {};
    std::string code = "&C";
    for (char c : header) {
        code += c;
        if (c == '&') code += '&';
    }
    return code;
}

void Workbook::save(const std::string& path) {
    std::string bytes = toBytes();
    writeFileAtomically(path, bytes);
}

std::string makeSheetName(std::string_view wanted, const std::vector<std::string>& taken) {
    // Malformed UTF-8 becomes U+FFFD first, so that the length counted here
    // is the length the sheet name will have.
    std::string base;
    for (char c : toUtf8(toUtf16(wanted))) base.push_back(refusedInSheetName(c) ? '_' : c);
    base = cutUtf16(base, kMaxSheetNameLength);
    if (!base.empty() && base.front() == '\'') base.front() = '_';
    if (!base.empty() && base.back() == '\'') base.back() = '_';
    if (base.empty()) base = "_";
    auto isTaken = [&taken](const std::string& name) {
        std::string lower = lowerAscii(name);
        return std::any_of(taken.begin(), taken.end(), [&](const std::string& t) { return lowerAscii(t) == lower; });
    };
    if (!isTaken(base)) return base;
    for (int n = 2;; ++n) {
        std::string suffix = " (" + std::to_string(n) + ")";
        std::string stem = cutUtf16(base, kMaxSheetNameLength - suffix.size());
        while (!stem.empty() && stem.back() == ' ') stem.pop_back();
        std::string candidate = stem + suffix;
        if (!isTaken(candidate)) return candidate;
    }
}

}  // namespace brovik::xls
