// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fast single-pass scanner for worksheet parts. It reads the cells of the
// first <sheetData> without building a document tree, for the XML that
// spreadsheet writers produce. Anything unusual (a document type declaration,
// an unknown entity, markup inside a value, malformed tags) makes it give up
// so the caller reads the part with the full XML parser instead.

#include <string_view>

namespace brovik::workbook::read::xlsx {

class WorksheetEvents {
public:
    virtual ~WorksheetEvents() = default;
    // A <row>; r is its "r" attribute ("" when absent).
    virtual void row(std::string_view r) = 0;
    // A <c> of the current row. value is the decoded text of its <v> and
    // inlineText the joined <t> texts of its <is> (runs included, phonetic
    // runs left out); has* tell whether the element was present.
    virtual void cell(std::string_view r, std::string_view t, bool hasValue, std::string_view value, bool hasInline,
                      std::string_view inlineText) = 0;
};

// False when the part needs the full parser; the events seen so far are then
// to be discarded.
bool scanWorksheet(std::string_view xml, WorksheetEvents& events);

}  // namespace brovik::workbook::read::xlsx
