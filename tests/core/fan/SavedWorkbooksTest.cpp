// SPDX-License-Identifier: GPL-3.0-or-later
// Importing lab workbooks that a spreadsheet program saved: LibreOffice's
// copies of a workbook give the very family its source gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fan/ImportArguments.h"
#include "fan/ImportFan.h"

using namespace brovik;

namespace {

struct Imported {
    std::vector<std::string> fans;
    Map keywords;
    Map family;
};

// The import as the command-line tool does it: fields from the keyword
// sheet, every fan worksheet chosen.
Imported importWorkbook(const std::string& name) {
    const std::string path = std::string(BROVIK_TEST_DATA "/") + name;
    Imported in;
    in.fans = readFanNames(path);
    in.keywords = readFanSettings(path, importFieldKeys());
    Map fields = defaultImportFields();
    applyKeywordValues(fields, in.keywords);
    std::vector<long long> all;
    for (std::size_t i = 0; i < in.fans.size(); ++i) all.push_back(static_cast<long long>(i));
    in.family = importFamily(importArguments(fields, path, all));
    return in;
}

}  // namespace

TEST(SavedWorkbooks, LibreOfficeCopiesImportAsTheSource) {
    const Imported source = importWorkbook("ax24-family.xlsx");
    ASSERT_EQ(source.fans, (std::vector<std::string>{"AX-24-4B", "AX-24-5B"}));
    EXPECT_EQ(source.keywords.at("Dataset Name"), Value("AX-24 Series"));
    EXPECT_EQ(source.keywords.at("Fan Outlet Diameter"), Value(24.0));
    const Map& fan = source.family.at("AX-24-4B").asMap();
    const NumArray& first = fan.at("20.0").asMap().at("data").asArray();
    ASSERT_EQ(first.shape(), (std::vector<std::size_t>{6, 9}));
    EXPECT_EQ(first(0, 0), 3571.7);  // flow of the first point
    EXPECT_EQ(first(0, 1), 0.0592);  // its static pressure

    std::vector<std::string> copies = {"ax24-family-libreoffice.xlsx"};
#ifdef BROVIK_HAVE_FREEXL
    copies.push_back("ax24-family-libreoffice.xls");
#endif
    for (const std::string& name : copies) {
        SCOPED_TRACE(name);
        const Imported copy = importWorkbook(name);
        EXPECT_EQ(copy.fans, source.fans);
        EXPECT_EQ(Value(copy.keywords), Value(source.keywords));
        EXPECT_EQ(Value(copy.family), Value(source.family));
    }
}
