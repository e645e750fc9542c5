// SPDX-License-Identifier: GPL-3.0-or-later
// The fast worksheet scanner against the full XML parser: both read the same
// cells from every worksheet part below, and the scanner hands exactly the
// parts it cannot read alike to the full parser.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "../WorkbookWriter.h"
#include "workbook/read/OpenWorkbook.h"
#include "workbook/read/xlsx/XlsxSheetScan.h"

using namespace brovik;
using namespace brovik::workbook::read;

namespace {

// Wraps worksheet texts in real one-sheet xlsx files and reads each one twice, once with the
// default reader settings and once with the full XML parser forced. workbookWith makes the file
// and returns its bytes, and cellsOf opens them and flattens the sheet to one text, so that a
// plain string comparison covers all stored cells. scanWorksheet is also called directly to see
// whether it takes a part or declines it. A second test fixes the expected texts, since two
// readers could agree on a wrong result.
const char* kWorkbook =
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)";
// The ids and targets tie the parts together: rId1 must match the r:id in kWorkbook, and the
// targets are relative to xl/, where workbookWith stores the parts.
const char* kRels =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
    R"(</Relationships>)";
// Cells of type "s" hold an index into this list counted from zero, so a value of 1 means "one".
const char* kShared = R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>zero</t></si><si><t>one</t></si></sst>)";

// A one-sheet workbook whose worksheet part is xml, as bytes.
std::string workbookWith(const std::string& xml) {
    // The counter gives each call its own folder name, so one test run does not write two books to
    // the same path.
    static int serial = 0;
    const auto path = brovik::testing::testFolder("parsers" + std::to_string(serial++)) / "book.xlsx";
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    // libzip does not copy these buffers and reads them only in zip_close, so the strings must
    // outlive the loop that adds them. This array keeps them alive until then.
    const std::pair<const char*, std::string> entries[] = {{"xl/workbook.xml", kWorkbook},
                                                           {"xl/_rels/workbook.xml.rels", kRels},
                                                           {"xl/sharedStrings.xml", kShared},
                                                           {"xl/worksheets/sheet1.xml", xml}};
    for (const auto& [name, text] : entries)
        zip_file_add(z, name, zip_source_buffer(z, text.data(), text.size(), 0), 0);
    // The archive is written to disk here, so the file can be read only after this call. A failure
    // throws outside cellsOf and so cannot pass for a read "error".
    if (zip_close(z) != 0) throw std::runtime_error("zip");
    // Binary mode keeps the zip bytes unchanged on platforms that translate line ends.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every stored cell and the used range, as one comparable text; or the error.
std::string cellsOf(const std::string& bytes, bool fullParser) {
    Limits limits;
    // This flag is the only difference between the two readings of a workbook.
    limits.fullXmlParser = fullParser;
    try {
        auto book = openWorkbookBytes(bytes, limits);
        const Sheet& s = book->sheet(0);
        std::ostringstream out;
        out << s.rowCount() << "x" << s.columnCount() << ":";
        // Only stored rows and cells are walked, so i and k are storage positions. The sheet's own
        // row and column numbers are printed with each cell, which makes a misplaced cell show up
        // as a difference.
        for (std::size_t i = 0; i < s.rows().size(); ++i)
            for (std::size_t k = 0; k < s.rowCellCount(i); ++k) {
                const Cell c = s.rowCell(i, k);
                char number[32];
                // Seventeen significant digits tell any two different doubles apart, so a rounding
                // difference between the readers is not hidden. The longest such text has 24
                // characters and fits the buffer.
                std::snprintf(number, sizeof number, "%.17g", c.number);
                out << " " << s.rows()[i] << "," << s.rowCellColumn(i, k) << "=" << int(c.type) << "/" << number
                    << "/[" << c.text << "]";
            }
        return out.str();
    } catch (const WorkbookReadError&) {
        // Only the reader's own error becomes text; other exceptions leave the function and fail
        // the test.
        return "error";
    }
}

// Discards everything it is told, because the direct call to scanWorksheet is made only for its
// return value.
struct NoEvents final : xlsx::WorksheetEvents {
    void row(std::string_view) override {}
    void cell(std::string_view, std::string_view, bool, std::string_view, bool, std::string_view) override {}
};

// Adds the XML declaration and the root around the rows. Cases that need a prefix, a second
// sheetData or something before or after the root write or join their text themselves.
std::string sheet(const std::string& rows) {
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
           rows + "</sheetData></worksheet>";
}

struct Case {
    const char* name;
    std::string xml;
    bool scanned;  // read by the fast scanner, not handed to the full parser
};

}  // namespace

TEST(WorksheetParsers, ReadTheSameCells) {
    // Line ends and tabs that must reach the part as real characters are in ordinary literals,
    // since a raw literal would keep the backslashes. The UTF-16 case gives its length of 6
    // because its text contains NUL bytes.
    const Case cases[] = {
        {"kinds", sheet(R"(<row r="1"><c r="A1"><v>1.5</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="b"><v>1</v></c>)"
                        R"(<c r="D1" t="e"><v>#DIV/0!</v></c><c r="E1" t="str"><v>f</v></c><c r="F1" s="3"/></row>)"),
         true},
        {"references continue", sheet(R"(<row><c><v>1</v></c><c><v>2</v></c></row><row r="5"><c r="C5"><v>3</v></c><c><v>4</v></c></row>)"), true},
        {"entities", sheet(R"(<row r="1"><c t="str"><v>a&amp;b &lt;&gt; &#x41;&#66; &quot;&apos;</v></c></row>)"), true},
        {"CRLF and lone CR", sheet("<row r=\"1\"><c t=\"str\"><v>a\r\nb\rc</v></c><c t=\"inlineStr\"><is><t>x\r\ny</t></is></c></row>"), true},
        {"CRLF around a number", sheet("<row r=\"1\"><c><v>\r\n 7 \r\n</v></c></row>"), true},
        {"escaped characters", sheet(R"(<row r="1"><c t="inlineStr"><is><t>a_x000D_b_x0041_</t></is></c></row>)"), true},
        {"rich text runs", sheet(R"(<row r="1"><c t="inlineStr"><is><r><rPr><b/></rPr><t>Bold</t></r><r><t xml:space="preserve"> tail</t></r></is></c></row>)"), true},
        {"phonetic runs left out", sheet(R"(<row r="1"><c t="inlineStr"><is><t>漢字</t><rPh sb="0" eb="2"><t>かんじ</t></rPh><phoneticPr fontId="1"/></is></c></row>)"), true},
        {"prefixed names", R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData><x:row r="2"><x:c r="B2"><x:v>9</x:v></x:c></x:row></x:sheetData></x:worksheet>)", true},
        {"second sheetData ignored",
         R"(<worksheet><sheetData><row r="1"><c><v>1</v></c></row></sheetData><sheetData><row r="2"><c><v>2</v></c></row></sheetData></worksheet>)",
         true},
        {"comment between cells", sheet(R"(<row r="1"><c><v>1</v></c><!-- note --><c><v>2</v></c></row>)"), true},
        {"ignored subtrees", sheet(R"(<row r="1"><c><f>SUM(A2)</f><v>3</v><extLst><ext><v>99</v></ext></extLst></c></row>)"), true},
        // What the scanner hands to the full parser.
        {"document type", "<!DOCTYPE worksheet [<!ENTITY e \"7\">]>" + sheet(R"(<row r="1"><c><v>1</v></c></row>)"), false},
        {"CDATA value", sheet(R"(<row r="1"><c t="str"><v><![CDATA[a<b]]></v></c></row>)"), false},
        {"comment inside a value", sheet(R"(<row r="1"><c><v>1<!-- x -->2</v></c></row>)"), false},
        {"instruction inside a value", sheet(R"(<row r="1"><c><v>1<?pi x?></v></c></row>)"), false},
        {"markup inside a value", sheet(R"(<row r="1"><c t="str"><v>a<b/>c</v></c></row>)"), false},
        {"unknown entity", sheet(R"(<row r="1"><c t="str"><v>a&nbsp;b</v></c></row>)"), false},
        {"tab in an attribute", sheet("<row r=\"1\"><c r=\"A1\" t=\"\ts\"><v>0</v></c></row>"), false},
        {"repeated attribute", sheet(R"(<row r="1"><c r="A1" r="B1"><v>1</v></c></row>)"), false},
        {"UTF-16", std::string("\xFF\xFE<\0w\0", 6), false},
        {"unclosed element", sheet(R"(<row r="1"><c><v>1</v></row>)"), false},
        {"text outside the root", sheet("") + "junk", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoEvents events;
        // A false result means that the scanner declined the part. Checking it directly matters
        // because cellsOf would show the same cells whichever parser had read them.
        EXPECT_EQ(xlsx::scanWorksheet(c.xml, events), c.scanned);
        // Built once, so that both readers open identical bytes.
        const std::string bytes = workbookWith(c.xml);
        const std::string fast = cellsOf(bytes, false), full = cellsOf(bytes, true);
        EXPECT_EQ(fast, full);
        if (c.scanned) {
            // Two failures would also compare equal above, so a part the scanner accepts must give
            // cells as well. For a declined part, an error from both readers is allowed.
            EXPECT_NE(fast, "error");
        }
    }
}

// The first cell is in an ordinary literal so that it holds a real CRLF and a real lone CR.
TEST(WorksheetParsers, ReadTheExpectedTexts) {
    // Both readers agree above; here what they agree on is checked once.
    auto book = openWorkbookBytes(workbookWith(sheet(
        "<row r=\"1\"><c t=\"str\"><v>a\r\nb\rc</v></c>"
        R"(<c t="inlineStr"><is><r><t>Bold</t></r><r><t xml:space="preserve"> tail</t></r><rPh sb="0" eb="1"><t>ぼ</t></rPh></is></c>)"
        R"(<c t="inlineStr"><is><t>a_x000D_b</t></is></c><c t="str"><v>&#x41;&amp;</v></c></row>)")));
    const Sheet& s = book->sheet(0);
    // XML turns both a CRLF and a lone CR into a single line feed.
    EXPECT_EQ(s.cell(0, 0).text, "a\nb\nc");
    // The runs are joined in order with the leading blank of the second kept, and the phonetic
    // text in rPh is left out.
    EXPECT_EQ(s.cell(0, 1).text, "Bold tail");
    // The _x000D_ escape gives a real carriage return, which is not turned into a line feed as a
    // raw CR in the text is.
    EXPECT_EQ(s.cell(0, 2).text, "a\rb");
    // A numeric character reference and a named entity are both decoded within one value.
    EXPECT_EQ(s.cell(0, 3).text, "A&");
}
