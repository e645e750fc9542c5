// SPDX-License-Identifier: GPL-3.0-or-later
#include "workbook/write/xls/BiffSheet.h"

#include <algorithm>
#include <cstring>

namespace brovik::workbook::write::xls {

namespace {

using detail::Cell;
using detail::CellKind;

std::uint32_t rowOf(const Cell& c) { return static_cast<std::uint32_t>(c.key() >> 16); }
std::uint32_t colOf(const Cell& c) { return static_cast<std::uint32_t>(c.key() & 0xFFFF); }
std::uint32_t blockOf(const Cell& c) { return rowOf(c) / kRowBlock; }

// The rows and columns that hold cells, and the row blocks among them.
struct Extent {
    std::uint32_t firstRow = 0, lastRowPlus1 = 0;
    std::uint32_t firstCol = 0, lastColPlus1 = 0;
    std::size_t blocks = 0;
};

Extent extentOf(std::span<const Cell> cells) {
    Extent e;
    if (cells.empty()) return e;
    e.firstRow = rowOf(cells.front());
    e.lastRowPlus1 = rowOf(cells.back()) + 1;
    e.firstCol = 255;
    std::uint32_t lastBlock = 0xFFFFFFFF;
    for (const auto& c : cells) {
        e.firstCol = std::min(e.firstCol, colOf(c));
        e.lastColPlus1 = std::max(e.lastColPlus1, colOf(c) + 1);
        if (blockOf(c) != lastBlock) {
            ++e.blocks;
            lastBlock = blockOf(c);
        }
    }
    return e;
}

// Calculation, printing and page settings.
void writeSheetSettings(RecordWriter& w, const PrintSetup& print) {
    w.words(kCalcMode, {1});
    w.words(kCalcCount, {100});
    w.words(kRefMode, {1});
    w.words(kIteration, {0});
    w.begin(kDelta);
    w.f64(0.001);
    w.end();
    w.words(kSaveRecalc, {1});
    w.words(kPrintHeaders, {0});
    w.words(kPrintGridlines, {0});
    w.words(kGridSet, {1});
    w.words(kGuts, {0, 0, 0, 0});
    w.words(kDefaultRowHeight, {0, 0x00FF});
    w.words(kWsBool, {static_cast<std::uint16_t>(0x04C1 | (print.fitToWidth ? 0x0100 : 0))});  // 0x0100: fit to pages
    if (const std::string header = print.headerCode(); !header.empty()) {
        w.begin(kHeader);
        std::u16string text = utf8::toUtf16(header);
        text.resize(std::min<std::size_t>(text.size(), 255));  // the format's limit
        w.text16(text);
        w.end();
    } else {
        w.words(kHeader, {});
    }
    w.words(kFooter, {});
    w.words(kHCenter, {0});
    w.words(kVCenter, {0});
    w.begin(kSetup);
    w.u16(0);       // paper size
    w.u16(100);     // scale
    w.u16(1);       // first page number
    w.u16(1);                         // fit to width
    w.u16(print.fitToWidth ? 0 : 1);  // fit to height: 0 is as many pages as it takes
    // Without a setup of its own the printer fields are marked as not set
    // (0x0004); else the orientation is (0x0002 portrait).
    const bool own = print.landscape || print.fitToWidth;
    w.u16(own ? (print.landscape ? 0x0000 : 0x0002) : 0x0004);
    w.u16(0);
    w.u16(0);
    w.f64(0.5);  // header margin
    w.f64(0.5);  // footer margin
    w.u16(1);    // copies
    w.end();
}

void writeDimensions(RecordWriter& w, const Extent& e) {
    w.begin(kDimensions);
    w.u32(e.firstRow);
    w.u32(e.lastRowPlus1);
    w.u16(static_cast<std::uint16_t>(e.firstCol));
    w.u16(static_cast<std::uint16_t>(e.lastColPlus1));
    w.u16(0);
    w.end();
}

// One ROW record per row of the block, with the row's column span.
void writeRowRecords(RecordWriter& w, std::span<const Cell> block) {
    for (std::size_t k = 0; k < block.size();) {
        const std::uint32_t row = rowOf(block[k]);
        std::size_t m = k;
        while (m < block.size() && rowOf(block[m]) == row) ++m;
        w.words(kRow, {static_cast<std::uint16_t>(row), static_cast<std::uint16_t>(colOf(block[k])),
                       static_cast<std::uint16_t>(colOf(block[m - 1]) + 1), 0x00FF, 0, 0, 0x0100, kDefaultCellXf});
        k = m;
    }
}

void put16(unsigned char* at, std::uint16_t v) {
    at[0] = static_cast<unsigned char>(v & 0xFF);
    at[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char* at, std::uint32_t v) {
    for (int b = 0; b < 4; ++b) at[b] = static_cast<unsigned char>(v >> (8 * b));
}

// A cell's record kind as written: numbers with an exact RK form take the
// short RK records.
enum class Encoding : std::uint8_t { Text, Rk, Number, Blank };

struct Encoded {
    Encoding how;
    std::uint32_t rk = 0;
};

Encoded encodingOf(const Cell& c) {
    switch (c.kind()) {
        case CellKind::Text:
            return {Encoding::Text};
        case CellKind::Blank:
            return {Encoding::Blank};
        case CellKind::Number:
            if (auto rk = rkValue(c.number)) return {Encoding::Rk, *rk};
            return {Encoding::Number};
    }
    return {Encoding::Blank};
}

// One cell record (LABELSST, RK, NUMBER or BLANK), in one append.
void writeCellRecord(RecordWriter& w, const Cell& c, const Encoded& e) {
    unsigned char rec[18];
    std::size_t body = 6;
    switch (e.how) {
        case Encoding::Text:
            put16(rec, kLabelSst);
            body = 10;
            put32(rec + 10, c.sst);
            break;
        case Encoding::Rk:
            put16(rec, kRk);
            body = 10;
            put32(rec + 10, e.rk);
            break;
        case Encoding::Number: {
            put16(rec, kNumber);
            body = 14;
            std::uint64_t bits;
            std::memcpy(&bits, &c.number, 8);
            put32(rec + 10, static_cast<std::uint32_t>(bits));
            put32(rec + 14, static_cast<std::uint32_t>(bits >> 32));
            break;
        }
        case Encoding::Blank:
            put16(rec, kBlank);
            break;
    }
    put16(rec + 2, static_cast<std::uint16_t>(body));
    put16(rec + 4, static_cast<std::uint16_t>(rowOf(c)));
    put16(rec + 6, static_cast<std::uint16_t>(colOf(c)));
    put16(rec + 8, c.xf());
    w.bytes(reinterpret_cast<const char*>(rec), 4 + body);
}

// A run of RK numbers or of blanks in adjacent columns of one row as one
// MULRK or MULBLANK record, as Excel writes them: 6 (RK) or 2 (blank) bytes
// a cell instead of a record of 14 or 10.
void writeCellRun(RecordWriter& w, std::span<const Cell> run, std::span<const Encoded> codes) {
    const bool rk = codes.front().how == Encoding::Rk;
    const std::size_t each = rk ? 6 : 2;
    const std::size_t body = 6 + each * run.size();
    unsigned char head[8];
    put16(head, rk ? kMulRk : kMulBlank);
    put16(head + 2, static_cast<std::uint16_t>(body));
    put16(head + 4, static_cast<std::uint16_t>(rowOf(run.front())));
    put16(head + 6, static_cast<std::uint16_t>(colOf(run.front())));
    w.bytes(reinterpret_cast<const char*>(head), sizeof head);
    for (std::size_t k = 0; k < run.size(); ++k) {
        unsigned char cell[6];
        put16(cell, run[k].xf());
        if (rk) put32(cell + 2, codes[k].rk);
        w.bytes(reinterpret_cast<const char*>(cell), each);
    }
    w.u16(static_cast<std::uint16_t>(colOf(run.back())));
}

// The cells of one row: runs of two or more RK numbers or blanks in adjacent
// columns as one record each, every other cell as a record of its own.
void writeRowCells(RecordWriter& w, std::span<const Cell> row, std::vector<Encoded>& codes) {
    constexpr std::size_t kMaxRun = 1024;  // keeps a record far below its size limit
    codes.resize(row.size());
    for (std::size_t k = 0; k < row.size(); ++k) codes[k] = encodingOf(row[k]);
    for (std::size_t k = 0; k < row.size();) {
        const Encoding how = codes[k].how;
        std::size_t m = k + 1;
        if (how == Encoding::Rk || how == Encoding::Blank)
            while (m < row.size() && m - k < kMaxRun && codes[m].how == how && colOf(row[m]) == colOf(row[m - 1]) + 1)
                ++m;
        if (m - k >= 2) writeCellRun(w, row.subspan(k, m - k), std::span<const Encoded>(codes).subspan(k, m - k));
        else writeCellRecord(w, row[k], codes[k]);
        k = m;
    }
}

// One block of rows: the ROW records, the cells, then DBCELL with the
// offsets a reader uses to find each row's first cell. Returns the stream
// position of the DBCELL record.
std::size_t writeCellBlock(RecordWriter& w, std::span<const Cell> block, std::vector<std::size_t>& firstCellOfRow,
                           std::vector<Encoded>& codes) {
    const std::size_t firstRowRecord = w.pos();
    writeRowRecords(w, block);
    firstCellOfRow.clear();
    for (std::size_t k = 0; k < block.size();) {
        std::size_t m = k + 1;
        while (m < block.size() && rowOf(block[m]) == rowOf(block[k])) ++m;
        firstCellOfRow.push_back(w.pos());
        writeRowCells(w, block.subspan(k, m - k), codes);
        k = m;
    }
    const std::size_t dbCell = w.pos();
    w.begin(kDbCell);
    w.u32(static_cast<std::uint32_t>(dbCell - firstRowRecord));
    std::size_t previous = firstRowRecord + 20;  // end of the first ROW record
    for (std::size_t pos : firstCellOfRow) {
        w.u16(static_cast<std::uint16_t>(pos - previous));
        previous = pos;
    }
    w.end();
    return dbCell;
}

void writeMergedCells(RecordWriter& w, std::span<const detail::Range> merges) {
    for (std::size_t m = 0; m < merges.size(); m += kMergesPerRecord) {
        std::size_t n = std::min(kMergesPerRecord, merges.size() - m);
        w.begin(kMergedCells);
        w.u16(static_cast<std::uint16_t>(n));
        for (std::size_t k = m; k < m + n; ++k) {
            const auto& r = merges[k];
            w.u16(static_cast<std::uint16_t>(r.r1));
            w.u16(static_cast<std::uint16_t>(r.r2));
            w.u16(r.c1);
            w.u16(r.c2);
        }
        w.end();
    }
}

}  // namespace

void writeWorksheet(RecordWriter& w, const SheetContent& sheet) {
    const auto cells = sheet.cells;
    const Extent extent = extentOf(cells);
    writeBof(w, 0x0010);

    // INDEX lists the DBCELL record of every block; the positions are patched
    // in as the blocks are written.
    const std::size_t indexPos = w.pos();
    w.begin(kIndex);
    w.u32(0);
    w.u32(extent.firstRow);
    w.u32(extent.lastRowPlus1);
    w.u32(0);  // DEFCOLWIDTH position, patched below
    w.zeros(4 * extent.blocks);
    w.end();
    const std::size_t defColWidthField = indexPos + 4 + 12;
    const std::size_t dbCellFields = indexPos + 4 + 16;

    writeSheetSettings(w, sheet.print ? *sheet.print : PrintSetup{});
    w.patch32AtStream(defColWidthField, static_cast<std::uint32_t>(w.pos()));
    w.words(kDefColWidth, {8});
    for (const auto& cw : sheet.widths) w.words(kColInfo, {cw.col, cw.col, cw.width, kDefaultCellXf, 0, 0});
    writeDimensions(w, extent);

    std::vector<std::size_t> firstCellOfRow;
    std::vector<Encoded> codes;
    std::size_t blockIndex = 0;
    for (std::size_t i = 0; i < cells.size();) {
        std::size_t j = i;
        while (j < cells.size() && blockOf(cells[j]) == blockOf(cells[i])) ++j;
        const std::size_t dbCell = writeCellBlock(w, cells.subspan(i, j - i), firstCellOfRow, codes);
        w.patch32AtStream(dbCellFields + 4 * blockIndex++, static_cast<std::uint32_t>(dbCell));
        i = j;
    }

    w.words(kWindow2, {static_cast<std::uint16_t>(sheet.active ? 0x06B6 : 0x00B6), 0, 0, 0x40, 0, 0, 0, 0, 0});
    writeMergedCells(w, sheet.merges);
    w.words(kEof, {});
}

}  // namespace brovik::workbook::write::xls
