// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers in .xls workbooks, read exactly: the 4-byte RK forms LibreOffice
// writes, the .xls writer's own RK and NUMBER records read back, and every
// cell of LibreOffice's copies of a lab workbook read as in the source.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "../WorkbookWriter.h"
#include "workbook/write/SaveWorkbook.h"
#include "workbook/write/Workbook.h"
#include "workbook/write/xls/BiffRecords.h"
#include "workbook/read/OpenWorkbook.h"

using namespace brovik;

namespace {

struct RkCase {
    const char* name;
    double value;
    bool rk;  // the writer stores it (and its negative) in an RK form
};

// An RK float keeps the top 30 bits of the double: sign, exponent and the 18
// upper mantissa bits (bits 34..51). Numbers with bits 32 or 33 set hold more
// and must go to NUMBER records; an RK form of them would carry those bits
// into the two flag bits and read back as another number.
const RkCase kRkCases[] = {
    {"1+2^-20", 1 + std::ldexp(1.0, -20), false},               // bit 32
    {"1+2^-19", 1 + std::ldexp(1.0, -19), false},               // bit 33
    {"1+2^-19+2^-20", 1 + std::ldexp(3.0, -20), false},         // bits 32 and 33
    {"2.5+2^-19", 2.5 + std::ldexp(1.0, -19), false},           // bit 32
    {"(1+2^-20)/100", (1 + std::ldexp(1.0, -20)) / 100, false},  // bit 32 once scaled by 100
    {"1+2^-18", 1 + std::ldexp(1.0, -18), true},                // bit 34: the last one kept
    {"-3.5", -3.5, true},
    {"100.25", 100.25, true},
    {"1e6+0.5", 1e6 + 0.5, true},  // bit 32 set, an integer once scaled by 100
    {"0.01", 0.01, true},
    {"123456.78", 123456.78, true},
    {"0.0025", 0.0025, true},  // an RK float once scaled by 100
    {"0.015", 0.015, true},
    {"2^29-1", 536870911.0, true},  // the integer form's ends
    {"-2^29", -536870912.0, true},
    {"2^29", 536870912.0, true},
    {"1/3", 1.0 / 3, false},
};

std::string dataFile(const char* name) { return std::string(BROVIK_TEST_DATA "/") + name; }

// Row i of the sheet holds the name, the number and its negative of case i.
void expectRkCases(const workbook::read::Sheet& sheet) {
    ASSERT_EQ(sheet.rowCount(), std::size(kRkCases));
    for (std::uint32_t r = 0; r < std::size(kRkCases); ++r) {
        const RkCase& c = kRkCases[r];
        EXPECT_EQ(sheet.cell(r, 0).text, c.name);
        EXPECT_EQ(sheet.cell(r, 1).number, c.value) << c.name;
        EXPECT_EQ(sheet.cell(r, 2).number, -c.value) << c.name;
    }
}

// The cells that hold something, as (row, column, kind, number, text).
using CellRow = std::tuple<std::uint32_t, std::uint32_t, workbook::read::CellType, double, std::string>;
std::vector<CellRow> filledCells(const workbook::read::Sheet& sheet) {
    std::vector<CellRow> cells;
    for (std::size_t i = 0; i < sheet.rows().size(); ++i)
        for (std::size_t k = 0; k < sheet.rowCellCount(i); ++k) {
            const workbook::read::Cell c = sheet.rowCell(i, k);
            if (c.type != workbook::read::CellType::Empty)
                cells.emplace_back(sheet.rows()[i], sheet.rowCellColumn(i, k), c.type, c.number, std::string(c.text));
        }
    return cells;
}

}  // namespace

#ifdef BROVIK_HAVE_FREEXL

TEST(XlsNumbers, LibreOfficeRkRecordsReadExactly) {
    auto book = workbook::read::openWorkbook(dataFile("rk-numbers-libreoffice.xls"));
    ASSERT_EQ(book->sheetNames(), std::vector<std::string>{"Numbers"});
    expectRkCases(book->sheet(0));
}

TEST(XlsNumbers, WrittenRkAndNumberRecordsReadBackExactly) {
    workbook::write::Workbook book;
    workbook::write::Sheet& table = book.addSheet("Numbers");
    workbook::write::Sheet& single = book.addSheet("Single");  // one number a row: RK records, not MULRK runs
    const workbook::write::StyleId plain = book.addStyle({});
    for (std::uint32_t r = 0; r < std::size(kRkCases); ++r) {
        const RkCase& c = kRkCases[r];
        EXPECT_EQ(workbook::write::xls::rkValue(c.value).has_value(), c.rk) << c.name;
        EXPECT_EQ(workbook::write::xls::rkValue(-c.value).has_value(), c.rk) << c.name;
        table.text(r, 0, c.name, plain);
        table.number(r, 1, c.value, plain);
        table.number(r, 2, -c.value, plain);
        single.number(r, 0, c.value, plain);
    }
    const std::string path = (brovik::testing::testFolder("xls_numbers") / "numbers.xls").string();
    workbook::write::saveWorkbook(book, path);

    auto back = workbook::read::openWorkbook(path);
    expectRkCases(back->sheet(0));
    for (std::uint32_t r = 0; r < std::size(kRkCases); ++r)
        EXPECT_EQ(back->sheet(1).cell(r, 0).number, kRkCases[r].value) << kRkCases[r].name;
}

#endif

// LibreOffice's copies of a lab workbook: every filled cell as in the source,
// texts through the shared-string table, numbers and the test date (a date
// cell in .xls) as its serial number.
TEST(LibreOfficeWorkbooks, CopiesReadAsTheSource) {
    auto source = workbook::read::openWorkbook(dataFile("ax24-family.xlsx"));
    ASSERT_EQ(source->sheetNames(), (std::vector<std::string>{"Brovik", "AX-24-4B", "AX-24-5B"}));
    EXPECT_EQ(source->sheet(1).cell(1, 1).number, 45355.0);  // tested on 2024-03-04
    std::vector<std::string> copies = {"ax24-family-libreoffice.xlsx"};
#ifdef BROVIK_HAVE_FREEXL
    copies.push_back("ax24-family-libreoffice.xls");
#endif
    for (const std::string& name : copies) {
        SCOPED_TRACE(name);
        auto copy = workbook::read::openWorkbook(dataFile(name.c_str()));
        ASSERT_EQ(copy->sheetNames(), source->sheetNames());
        EXPECT_EQ(copy->date1904(), source->date1904());
        for (std::size_t s = 0; s < source->sheetNames().size(); ++s)
            EXPECT_EQ(filledCells(copy->sheet(s)), filledCells(source->sheet(s))) << source->sheetNames()[s];
    }
}
