// SPDX-License-Identifier: GPL-3.0-or-later
#include "workbook/write/xlsx/XlsxWorksheet.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "workbook/write/xlsx/SpreadsheetMl.h"

namespace brovik::workbook::write::xlsx {

namespace {

// "A", "B", ..., "Z", "AA", ... for a column from 0.
std::string columnName(std::uint32_t col) {
    std::string s;
    // There is no zero digit in this numbering, hence the n - 1 in both places. Column 27 starts
    // with n = 28: 27 % 26 = 1 gives "B", then n = 27 / 26 = 1 gives "A" in front, making "AB".
    for (std::uint32_t n = col + 1; n > 0; n = (n - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (n - 1) % 26));
    return s;
}

std::string cellName(std::uint32_t row, std::uint32_t col) { return columnName(col) + std::to_string(row + 1); }

}  // namespace

// Writes sheet `si` (from 0) as part sheet<si + 1>.xml and returns how many of its cells hold
// text. The elements follow the fixed order of the worksheet schema, so a new one must be added at
// its proper place.
std::size_t writeWorksheet(ZipWriter& zip, Sheet& sh, std::size_t si) {
    std::size_t textCells = 0;
    // Must come before the cells are read: the row loop below opens a new row element whenever the
    // row changes, so each row's cells have to be adjacent.
    sh.normalise();
    const auto& cells = sh.cells();
    PartWriter p(zip, "xl/worksheets/sheet" + std::to_string(si + 1) + ".xml");
    p << "<worksheet xmlns=\"" << kMainNs << "\" xmlns:r=\"" << kRelNs << "\">";
    const PrintSetup& print = sh.printSetup();
    // Turns on fit-to-page mode, without which the fitToWidth values in pageSetup further down
    // have no effect.
    if (print.fitToWidth) p << "<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>";
    // A key holds the row above its low 16 bits and the column in them. Cells are ordered by row
    // first, so the first and last cell give the row range, but the column range needs a full
    // scan.
    std::uint32_t firstCol = ~0u, lastCol = 0;
    for (const auto& c : cells) {
        const auto col = static_cast<std::uint32_t>(c.key() & 0xFFFF);
        firstCol = std::min(firstCol, col);
        lastCol = std::max(lastCol, col);
    }
    // An empty sheet gets no dimension, as firstCol would still hold its starting value.
    if (!cells.empty()) {
        p << "<dimension ref=\"" << cellName(static_cast<std::uint32_t>(cells.front().key() >> 16), firstCol) << ":"
          << cellName(static_cast<std::uint32_t>(cells.back().key() >> 16), lastCol) << "\"/>";
    }
    p << "<sheetViews><sheetView" << (si == 0 ? " tabSelected=\"1\"" : "") << " workbookViewId=\"0\"";
    if (sh.frozenRows() || sh.frozenColumns()) {
        // The active pane is the scrolling one. With one frozen row and no frozen column that is
        // "bottomLeft", with ySplit 1 and top left cell A2.
        const char* pane = sh.frozenRows() && sh.frozenColumns() ? "bottomRight" : sh.frozenRows() ? "bottomLeft" : "topRight";
        p << "><pane";
        if (sh.frozenColumns()) p << " xSplit=\"" << sh.frozenColumns() << "\"";
        if (sh.frozenRows()) p << " ySplit=\"" << sh.frozenRows() << "\"";
        p << " topLeftCell=\"" << cellName(sh.frozenRows(), sh.frozenColumns()) << "\" activePane=\"" << pane
          << "\" state=\"frozen\"/><selection pane=\"" << pane << "\"/></sheetView>";
    } else {
        p << "/>";
    }
    p << "</sheetViews><sheetFormatPr defaultRowHeight=\"12.75\"/>";
    if (!sh.widths().empty()) {
        p << "<cols>";
        for (const auto& w : sh.widths()) {
            char b[32];
            // Widths are held in 1/256 of a character, so 2560 is written as 10. to_chars ignores
            // the locale and adds no terminator, so the length comes from the returned pointer.
            auto r = std::to_chars(b, b + sizeof b, w.width / 256.0);
            p << "<col min=\"" << (w.col + 1u) << "\" max=\"" << (w.col + 1u) << "\" width=\""
              << std::string_view(b, static_cast<std::size_t>(r.ptr - b)) << "\" customWidth=\"1\"/>";
        }
        p << "</cols>";
    }
    p << "<sheetData>";
    // The column names of the sheet, made once.
    std::vector<std::string> names(cells.empty() ? 0 : lastCol + 1);
    for (std::size_t c = 0; c < names.size(); ++c) names[c] = columnName(static_cast<std::uint32_t>(c));
    // Marks that no row is open yet; a key shifted right by 16 bits cannot reach this value.
    std::uint64_t currentRow = ~0ull;
    char rowText[16];
    std::string_view rowDigits;
    for (const auto& c : cells) {
        const std::uint64_t row = c.key() >> 16;
        if (row != currentRow) {
            if (currentRow != ~0ull) p << "</row>";
            auto r = std::to_chars(rowText, rowText + sizeof rowText, row + 1);
            // Views rowText, so the digits stay valid for all cells of the row and change only
            // when the next row starts.
            rowDigits = std::string_view(rowText, static_cast<std::size_t>(r.ptr - rowText));
            p << "<row r=\"" << rowDigits << "\">";
            currentRow = row;
        }
        p << "<c r=\"" << names[c.key() & 0xFFFF] << rowDigits << "\"";
        // Cell format 0 is the default, so the first registered style is number 1. Cells with a
        // lower xf carry no style attribute.
        if (c.xf() >= kFirstStyleId) p << " s=\"" << static_cast<std::uint64_t>(c.xf() - kFirstStyleId + 1) << "\"";
        switch (c.kind()) {
            case detail::CellKind::Blank:
                p << "/>";
                break;
            case detail::CellKind::Text:
                ++textCells;
                // The value is the string's index in the shared string table, not the text itself.
                p << " t=\"s\"><v>" << static_cast<std::uint64_t>(c.sst) << "</v></c>";
                break;
            case detail::CellKind::Number: {
                char b[32];
                // Gives the shortest text that reads back as the same double, so no precision is
                // lost.
                auto r = std::to_chars(b, b + sizeof b, c.number);
                p << "><v>" << std::string_view(b, static_cast<std::size_t>(r.ptr - b)) << "</v></c>";
                break;
            }
        }
    }
    // Closes the last row, which the loop leaves open; with no cells there is nothing to close.
    if (currentRow != ~0ull) p << "</row>";
    p << "</sheetData>";
    if (!sh.merges().empty()) {
        p << "<mergeCells count=\"" << sh.merges().size() << "\">";
        for (const auto& m : sh.merges())
            p << "<mergeCell ref=\"" << cellName(m.r1, m.c1) << ":" << cellName(m.r2, m.c2) << "\"/>";
        p << "</mergeCells>";
    }
    p << "<pageMargins left=\"0.75\" right=\"0.75\" top=\"1\" bottom=\"1\" header=\"0.5\" footer=\"0.5\"/>";
    if (print.landscape || print.fitToWidth) {
        p << "<pageSetup";
        if (print.landscape) p << " orientation=\"landscape\"";
        // A height of 0 leaves the number of pages down the sheet free while the width is held to
        // one page.
        if (print.fitToWidth) p << " fitToWidth=\"1\" fitToHeight=\"0\"";
        p << "/>";
    }
    if (const std::string header = print.headerCode(); !header.empty()) {
        p << "<headerFooter><oddHeader>";
        // Escaped because header codes begin with "&", which cannot stand bare in XML.
        p.escaped(header);
        p << "</oddHeader></headerFooter>";
    }
    p << "</worksheet>";
    p.close();
    
    return textCells;
}

}  // namespace brovik::workbook::write::xlsx
