// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "workbook/write/xls/CompoundFile.h"
#include "workbook/write/SaveWorkbook.h"
#include "workbook/write/Workbook.h"

using namespace brovik;

namespace {

std::uint32_t le32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

}  // namespace

TEST(XlsWriter, SheetNamesFollowTheFormatsRules) {
    const std::pair<const char*, const char*> cases[] = {
        {"Fan 1", "Fan 1"},
        {"a/b\\c?d*e[f]g:h", "a_b_c_d_e_f_g_h"},
        {"", "_"},
        {"'quoted'", "_quoted_"},
        {"A name that is much longer than thirty-one characters", "A name that is much longer than"},
        {"fan", "fan (2)"},  // "Fan" is taken, ignoring case
        {"Lüfter ÄÖÜ 30°", "Lüfter ÄÖÜ 30°"},
        {"\xd5" "Fan \xff", "\xEF\xBF\xBD" "Fan \xEF\xBF\xBD"},  // malformed UTF-8
        {"😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀", "😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀"},  // no half pair
    };
    std::vector<std::string> taken = {"Fan"};
    for (const auto& [wanted, name] : cases) EXPECT_EQ(workbook::write::makeSheetName(wanted, taken), name) << wanted;
    taken.push_back("A name that is much longer than");
    EXPECT_EQ(workbook::write::makeSheetName("A name that is much longer than ever", taken), "A name that is much longer (2)");

    workbook::write::Workbook book;
    book.addSheet("Fan");
    for (const char* bad : {"", "a/b", "x[1]", "'q", "FAN", "12345678901234567890123456789012"})
        EXPECT_THROW(book.addSheet(bad), workbook::write::WorkbookWriteError) << bad;
    EXPECT_NO_THROW(book.addSheet("1234567890123456789012345678901"));
    EXPECT_NO_THROW(book.addSheet("ÄÖÜäöüßÄÖÜäöüßÄÖÜäöüßÄÖÜäöüßÄÖ"));  // 31 characters, 62 bytes
    for (std::string wanted : {"\xd5" + std::string(40, 'F'), std::string(20, '\xff') + "x", std::string(31, '\'')})
        EXPECT_NO_THROW(book.addSheet(workbook::write::makeSheetName(wanted, {}))) << wanted;
}

TEST(XlsWriter, RefusesWhatTheFormatCannotHold) {
    workbook::write::Workbook book;
    EXPECT_THROW(workbook::write::workbookBytes(book), workbook::write::WorkbookWriteError);  // no sheet
    workbook::write::Sheet& s = book.addSheet("S");
    workbook::write::StyleId plain = book.addStyle({});
    EXPECT_THROW(s.number(0, 0, std::nan(""), plain), workbook::write::WorkbookWriteError);
    EXPECT_THROW(s.number(0, 0, INFINITY, plain), workbook::write::WorkbookWriteError);
    EXPECT_THROW(s.text(65536, 0, "x", plain), workbook::write::WorkbookWriteError);
    EXPECT_THROW(s.blank(0, 256, plain), workbook::write::WorkbookWriteError);
    EXPECT_THROW(s.text(0, 0, std::string(32768, 'x'), plain), workbook::write::WorkbookWriteError);
    EXPECT_THROW(s.merge(2, 1, 0, 0), workbook::write::WorkbookWriteError);
    s.merge(0, 1, 0, 1);
    EXPECT_THROW(s.merge(1, 2, 1, 2), workbook::write::WorkbookWriteError);
    EXPECT_NO_THROW(s.merge(3, 3, 3, 3));  // a single cell is no merge
    EXPECT_EQ(s.cellCount(), 0u);
    // Equal looks share one format.
    EXPECT_EQ(book.addStyle({43, workbook::write::Line::Thin}), book.addStyle({43, workbook::write::Line::Thin}));
    EXPECT_NE(book.addStyle({43, workbook::write::Line::Thin}), book.addStyle({43, workbook::write::Line::Dotted}));
}

TEST(CompoundFile, SmallStreamsLiveInTheMiniStreamLargeOnesInSectors) {
    // A stream below 4096 bytes: mini stream in the root entry, one mini FAT sector.
    std::string small = workbook::write::xls::makeCompoundFile("Workbook", std::string(1000, 'a'));
    ASSERT_EQ(small.size() % 512, 0u);
    EXPECT_EQ(small.substr(0, 8), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    EXPECT_EQ(le32(small, 60), 2u);    // mini FAT after the two sectors of the mini stream
    EXPECT_EQ(le32(small, 64), 1u);    // one mini FAT sector
    const std::size_t dir = 512 * (1 + le32(small, 48));
    EXPECT_EQ(le32(small, dir + 120), 1024u);        // root: the mini stream, whole mini sectors
    EXPECT_EQ(le32(small, dir + 128 + 120), 1000u);  // "Workbook": its own size
    EXPECT_EQ(small.substr(512, 1000), std::string(1000, 'a'));

    // 8 MB: more FAT sectors than the header holds, so DIFAT sectors follow.
    std::string big = workbook::write::xls::makeCompoundFile("Workbook", std::string(8u << 20, 'b'));
    const std::uint32_t fatSectors = le32(big, 44);
    EXPECT_GT(fatSectors, 109u);
    EXPECT_EQ(le32(big, 72), 1u);  // one DIFAT sector holds the other FAT sector numbers
    EXPECT_EQ(le32(big, 60), 0xFFFFFFFEu);
    // The last FAT sector listed in the DIFAT sector, then the end of the chain.
    const std::size_t difat = 512 * (1 + le32(big, 68));
    const std::uint32_t lastFat = le32(big, 76 + 4 * 108) + (fatSectors - 109);
    EXPECT_EQ(le32(big, difat + 4 * (fatSectors - 110)), lastFat);
    EXPECT_EQ(le32(big, difat + 4 * 127), 0xFFFFFFFEu);
    EXPECT_EQ(big.size(), 512 * (1 + static_cast<std::size_t>(lastFat) + 2));
}
