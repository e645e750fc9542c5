// SPDX-License-Identifier: GPL-3.0-or-later
#include "workbook/write/xls/XlsWriter.h"

#include <algorithm>

#include "memory/PageAdvice.h"
#include "workbook/write/xls/BiffGlobals.h"
#include "workbook/write/xls/BiffSheet.h"
#include "workbook/write/xls/CompoundFile.h"

namespace brovik::workbook::write::xls {

std::string xlsBytes(Workbook& book) {
    std::size_t cellTotal = 0;
    std::uint32_t textCells = 0;
    for (std::size_t i = 0; i < book.sheetCount(); ++i) {
        Sheet& s = book.sheet(i);
        s.normalise();
        cellTotal += s.cells().size();
        for (const auto& c : s.cells())
            if (c.kind() == detail::CellKind::Text) ++textCells;
    }

    // Room for the whole file at once, so that the buffer never moves: cell
    // records take at most 18 bytes, a row 20 more, a string at most 3 bytes
    // plus two per character, and the compound file adds about 1/128 in
    // allocation tables.
    std::size_t estimate = 16384 + cellTotal * 18 + 64 * book.sheetCount();
    for (std::size_t i = 0; i < book.sheetCount(); ++i)
        if (const auto& cells = book.sheet(i).cells(); !cells.empty()) estimate += 24 * ((cells.back().key() >> 16) + 1);
    for (const auto& str : book.strings()) estimate += 3 + 2 * str.size();
    estimate += estimate / 64;
    std::string out;
    out.reserve(estimate);
    adviseHugePages(out.data(), out.capacity());
    // The estimate is an upper bound; most files need about 12 bytes a cell.
    prefaultForWriting(out.data(), std::min(out.capacity(), estimate - cellTotal * 18 + cellTotal * 12));
    out.append(kHeaderSize, '\0');
    RecordWriter w(out, kHeaderSize);

    std::vector<std::string_view> names;
    std::vector<std::uint32_t> repeatRows;
    for (std::size_t i = 0; i < book.sheetCount(); ++i) {
        names.push_back(book.sheet(i).name());
        repeatRows.push_back(book.sheet(i).printSetup().repeatRows);
    }
    const std::vector<std::size_t> sheetOffsetFields =
        writeWorkbookGlobals(w, {book.styles(), names, book.strings(), textCells, repeatRows});
    for (std::size_t si = 0; si < book.sheetCount(); ++si) {
        const Sheet& sh = book.sheet(si);
        w.patch32AtStream(sheetOffsetFields[si], static_cast<std::uint32_t>(w.pos()));
        writeWorksheet(w, {sh.cells(), sh.merges(), sh.widths(), si == 0, &sh.printSetup()});
    }
    finishCompoundFile(out, "Workbook");
    return out;
}

}  // namespace brovik::workbook::write::xls
