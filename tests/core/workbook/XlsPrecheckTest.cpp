// SPDX-License-Identifier: GPL-3.0-or-later
// Legacy .xls files whose structure would make FreeXL read out of bounds or
// allocate a huge cell table are refused first, each with its cause.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "../WorkbookWriter.h"
#include "workbook/write/xls/CompoundFile.h"
#include "workbook/read/OpenWorkbook.h"
#include "workbook/read/xls/XlsPrecheck.h"

using namespace brovik;

namespace {

void put16(std::string& s, std::size_t at, std::uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}

std::string record(std::uint16_t type, const std::string& body) {
    std::string r(4, '\0');
    put16(r, 0, type);
    put16(r, 2, static_cast<std::uint16_t>(body.size()));
    return r + body;
}

// A workbook stream with a DIMENSIONS record of rows x cols, padded with
// blank records past the mini-stream size so that it lies in regular sectors.
std::string workbookFile(std::uint32_t rows, std::uint16_t cols, int sizeRecords = 1, bool cutLast = false,
                         const std::string& extra = {}) {
    std::string dims(14, '\0');
    for (int i = 0; i < 4; ++i) dims[4 + i] = static_cast<char>((rows >> (8 * i)) & 0xFF);
    put16(dims, 10, cols);
    std::string stream = record(0x0809, std::string(16, '\0')) + extra;
    for (int i = 0; i < sizeRecords; ++i) stream += record(0x0200, dims);
    while (stream.size() < 6000) stream += record(0x0201, std::string(6, '\0'));
    if (cutLast) stream += record(0x00FC, std::string(300, 'x')).substr(0, 100);  // its length runs past the end
    return workbook::write::xls::makeCompoundFile("Workbook", stream);
}

}  // namespace

TEST(XlsPrecheck, RefusesWhatFreeXlWouldTrust) {
    EXPECT_EQ(workbook::read::xls::xlsPrecheckProblem(workbookFile(100, 10), 20'000'000), std::nullopt);
    EXPECT_EQ(workbook::read::xls::xlsPrecheckProblem(workbookFile(65536, 256), 20'000'000),
              "a worksheet claims 65536 x 256 cells, more than the file can hold");

    std::string longName = workbookFile(100, 10);
    const std::size_t root = longName.find(std::string("R\0o\0o\0t\0", 8));
    ASSERT_NE(root, std::string::npos);
    put16(longName, root + 64, 0xFFFF);  // a name "length" far past its 64-byte field

    std::string badShift = workbookFile(100, 10);
    put16(badShift, 0x1E, 20);
    // The same text in a workbook stream whose directory entry claims another kind: found all the same.
    std::string oddKind =
        workbookFile(100, 10, 1, false, record(0x041E, std::string("\xA8\x00\xFF\xFF\x01abcdef", 11)));
    const std::size_t entry = oddKind.find(std::string("W\0o\0r\0k\0b\0o\0o\0k\0", 16));
    ASSERT_NE(entry, std::string::npos);
    oddKind[entry + 66] = '\xFF';

    const std::string cases[][2] = {
        {longName, "damaged directory entry"},
        {badShift, "damaged compound-document header"},
        {workbookFile(100, 10).substr(0, 1024), "damaged sector table"},
        {workbookFile(100, 10, 2), "a worksheet has two size records"},  // FreeXL would leak the first table
        {workbookFile(100, 10, 1, true), "a record runs past the workbook stream's end"},  // FreeXL would overread
        // A number format of 65535 two-byte characters in an 11-byte record: FreeXL would copy 131070 bytes.
        {workbookFile(100, 10, 1, false, record(0x041E, std::string("\xA8\x00\xFF\xFF\x01abcdef", 11))),
         "a text runs past the end of its record"},
        {oddKind, "a text runs past the end of its record"},
    };
    for (const auto& [bytes, cause] : cases) EXPECT_EQ(workbook::read::xls::xlsPrecheckProblem(bytes, 20'000'000), cause);

#ifdef BROVIK_HAVE_FREEXL
    // Through the workbook reader, as an import meets it.
    const auto dir = brovik::testing::testFolder("xls_precheck");
    std::ofstream(dir / "long-name.xls", std::ios::binary) << longName;
    try {
        workbook::read::openWorkbook((dir / "long-name.xls").string());
        ADD_FAILURE() << "opened";
    } catch (const workbook::read::WorkbookReadError& e) {
        EXPECT_STREQ(e.what(), "not a readable .xls workbook (damaged directory entry)");
    }
#endif
}
