// SPDX-License-Identifier: GPL-3.0-or-later
// The package: its content types, relationships, the workbook part and the
// shared strings around the styles and worksheet parts. Every entry carries
// the same fixed time stamp, so equal workbooks give equal bytes.
#include "workbook/write/xlsx/XlsxWriter.h"

#include <string>
#include <vector>

#include "memory/PageAdvice.h"
#include "workbook/write/xlsx/SpreadsheetMl.h"
#include "workbook/write/xlsx/XlsxStyles.h"
#include "workbook/write/xlsx/XlsxWorksheet.h"
#include "workbook/write/xlsx/ZipWriter.h"

namespace brovik::workbook::write::xlsx {

namespace {

// Builds the .xlsx package in one string: xlsxBytes drives a single ZipWriter through the parts,
// and each helper here opens a PartWriter, streams its XML and closes it before the next part
// begins. The helpers share numbers by convention: the sheet at index i is sheet(i+1).xml and
// relationship rId(i+1), so a change to one numbering must be made in the others. Content types
// need an Override for each part with a special type, as the xml default says only
// application/xml. Shared strings come last, since their header needs the text cell count that the
// worksheets return.
void writeContentTypes(ZipWriter& zip, std::size_t sheetCount) {
    PartWriter p(zip, "[Content_Types].xml");
    p << "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/xl/workbook.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
    for (std::size_t i = 1; i <= sheetCount; ++i)
        p << "<Override PartName=\"/xl/worksheets/sheet" << i
          << ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    p << "<Override PartName=\"/xl/styles.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
         "<Override PartName=\"/xl/sharedStrings.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
         "</Types>";
    p.close();
}

// A reader starts here and follows the officeDocument relationship to the workbook part; the
// target is relative to the package root.
void writePackageRelationships(ZipWriter& zip) {
    PartWriter p(zip, "_rels/.rels");
    p << "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"xl/workbook.xml\"/></Relationships>";
    p.close();
}

// Each r:id written here must resolve to the same number in writeWorkbookRelationships, which is
// how a sheet name finds its worksheet part.
void writeWorkbookPart(ZipWriter& zip, const Workbook& book) {
    PartWriter p(zip, "xl/workbook.xml");
    p << "<workbook xmlns=\"" << kMainNs << "\" xmlns:r=\"" << kRelNs
      << "\"><bookViews><workbookView activeTab=\"0\"/></bookViews><sheets>";
    for (std::size_t i = 0; i < book.sheetCount(); ++i) {
        p << "<sheet name=\"";
        p.escaped(book.sheet(i).name());
        p << "\" sheetId=\"" << (i + 1) << "\" r:id=\"rId" << (i + 1) << "\"/>";
    }
    p << "</sheets>";
    // Rows printed on every page: the built-in name Print_Titles of the sheet.
    bool titles = false;
    // A second pass over the sheets, because SpreadsheetML wants definedNames after the closed
    // sheets element.
    for (std::size_t i = 0; i < book.sheetCount(); ++i) {
        const std::uint32_t rows = book.sheet(i).printSetup().repeatRows;
        if (rows == 0) continue;
        // Opened at the first sheet that repeats rows, so a workbook without such rows gets no
        // definedNames element at all.
        if (!titles) p << "<definedNames>";
        titles = true;
        std::string name;
        // Inside a quoted sheet name an apostrophe is doubled: Bob's with 2 repeated rows gives
        // 'Bob''s'!$1:$2.
        for (char c : book.sheet(i).name()) name += c == '\'' ? std::string("''") : std::string(1, c);
        // localSheetId counts from 0 while sheetId counts from 1: the third sheet is 2 here and 3
        // above.
        p << "<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"" << i << "\">";
        p.escaped("'" + name + "'!$1:$" + std::to_string(rows));
        p << "</definedName>";
    }
    if (titles) p << "</definedNames>";
    p << "</workbook>";
    p.close();
}

void writeWorkbookRelationships(ZipWriter& zip, std::size_t sheetCount) {
    PartWriter p(zip, "xl/_rels/workbook.xml.rels");
    p << "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    const std::string base = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    for (std::size_t i = 1; i <= sheetCount; ++i)
        p << "<Relationship Id=\"rId" << i << "\" Type=\"" << base << "worksheet\" Target=\"worksheets/sheet" << i
          << ".xml\"/>";
    // The two ids after the sheets: with three sheets, styles is rId4 and the shared strings are
    // rId5.
    p << "<Relationship Id=\"rId" << (sheetCount + 1) << "\" Type=\"" << base
      << "styles\" Target=\"styles.xml\"/>"
      << "<Relationship Id=\"rId" << (sheetCount + 2) << "\" Type=\"" << base
      << "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
    p.close();
}

// The count attribute is the number of cells holding text, uniqueCount the number of stored
// strings. The vector's order must be kept, since SpreadsheetML cells name a shared string by its
// index from 0.
void writeSharedStrings(ZipWriter& zip, const std::vector<std::string>& strings, std::size_t textCells) {
    PartWriter p(zip, "xl/sharedStrings.xml");
    p << "<sst xmlns=\"" << kMainNs << "\" count=\"" << textCells << "\" uniqueCount=\"" << strings.size()
      << "\">";
    for (const std::string& s : strings) {
        // Without xml:space a reader may drop leading and trailing blanks.
        p << "<si><t xml:space=\"preserve\">";
        p.escaped(s);
        p << "</t></si>";
    }
    p << "</sst>";
    p.close();
}

}  // namespace

std::string xlsxBytes(Workbook& book) {
    // The deflated sheets take about five bytes a cell: room for that up front.
    std::size_t cellTotal = 0;
    for (std::size_t i = 0; i < book.sheetCount(); ++i) cellTotal += book.sheet(i).cells().size();
    std::string out;
    // For 1,000,000 cells this is 6,065,536 bytes; a larger package still works, as the string
    // grows.
    out.reserve(65536 + 6 * cellTotal);
    // Must follow the reserve, which fixes the address and capacity passed here.
    adviseHugePages(out.data(), out.capacity());
    ZipWriter zip(out);
    const std::size_t sheetCount = book.sheetCount();
    writeContentTypes(zip, sheetCount);
    writePackageRelationships(zip);
    writeWorkbookPart(zip, book);
    writeWorkbookRelationships(zip, sheetCount);
    writeStyles(zip, book.styles());
    std::size_t textCells = 0;
    for (std::size_t si = 0; si < sheetCount; ++si) textCells += writeWorksheet(zip, book.sheet(si), si);
    writeSharedStrings(zip, book.strings(), textCells);
    // The central directory has to be in place before out is returned; the ZipWriter's destructor
    // does not write it.
    zip.finish();
    return out;
}

}  // namespace brovik::workbook::write::xlsx
