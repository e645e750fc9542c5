// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The import screen's fields as plain data, and the rules that turn them into
// the import arguments record that fanFamily takes: column letters, the
// reordering into property index order, the FEI base from the fan type
// tables and the filling from a workbook's keyword sheet. Also the check of an
// arguments record before anything is read.

#include <string>
#include <string_view>
#include <vector>

#include "model/Error.h"
#include "model/Value.h"

namespace brovik {

// A record or field value that cannot become an import; what() is the message.
struct ImportArgumentsError : Error {
    using Error::Error;
};

// Field keys of the import screen in their order (also the keywords of the
// keyword sheet). "Import Fanbox" is the worksheet list.
const std::vector<std::string>& importFieldKeys();
// The nine column fields, "Property" first ("Property", "Volume Flow", ...).
const std::vector<std::string>& importColumnFields();

// The fan type table: types, their "Fan Specification" choices, and per choice the
// test codes of the installations with the FEI base each implies.
struct TestCode {
    char code;
    int feiBase;
};
const std::vector<std::string>& fanTypes();
std::vector<std::string> fanSpecifications(std::string_view fanType);
std::vector<TestCode> fanTestCodes(std::string_view fanType, std::string_view fanSpec);
// "Free inlet, free outlet with partition" for 'A', ...; empty for an unknown code.
std::string installationText(char code);
// Installation texts of a "Fan Specification" choice, in table order.
std::vector<std::string> fanInstallations(std::string_view fanType, std::string_view fanSpec);

// The screen's start values: field key -> text, in field order, without the
// worksheet list. "Fan Specification" and installation are the first of their lists.
Map defaultImportFields();

// Fills fields from keyword values (field key -> value, Null or missing for
// absent): the nine column fields become "none", then each present value is
// written as text (a number as a line key: 24 -> "24.0"). The worksheet list
// takes nothing from the keyword sheet.
void applyKeywordValues(Map& fields, const Map& keywordValues);

// True when a "Measured RPM" text can be used: empty (no speed given), or a
// positive number ("," read as ".").
bool measuredRpmReadable(std::string text);

// "A" -> 0 ... "Z" -> 25, "none" -> -1; ImportArgumentsError for anything else.
long long columnNumber(std::string_view text, std::string_view fieldKey);

// The import arguments record of the fields, in its key order: "File Name",
// "Configurations", "Diameter", "Drive", "Frequency", "Interpolation Values",
// "Data", "Interpolation Property", "Units", "FEI Base", "Measured RPM".
// Throws ImportArgumentsError when a field holds no valid choice.
Map importArguments(const Map& fields, const std::string& fileName, const std::vector<long long>& selected);

// Checks an arguments record before the workbook is read and gives it back
// complete: absent keys take the screen's start values ("Diameter" 0), and a
// property column of -1, a diameter that is no positive number, a field
// value that is no valid choice or a key the record does not have is refused
// with ImportArgumentsError.
Map checkImportArguments(const Map& arguments);

}  // namespace brovik
