// SPDX-License-Identifier: GPL-3.0-or-later
// Prints every cell of a workbook as JSON, for comparison with another reader:
// {"date1904": bool, "sheets": [{"name": ..., "cells": [[row, col, kind, value], ...]}]}
#include <cstdio>
#include <iostream>

#include "text/Json.h"
#include "workbook/read/OpenWorkbook.h"

using namespace brovik;

// Walks the stored rows and cells of each sheet in the reader's order and gathers them into nested
// lists. The JSON is printed only after the last sheet has been read, so a reading error leaves
// standard output empty and ends with a message and exit code 1.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: oracle_xlsx_cells WORKBOOK\n");
        return 2;
    }
    try {
        auto book = workbook::read::openWorkbook(argv[1]);
        List sheets;
        for (std::size_t i = 0; i < book->sheetNames().size(); ++i) {
            const workbook::read::Sheet& s = book->sheet(i);
            List cells;
            for (std::size_t r = 0; r < s.rows().size(); ++r) {
                for (std::size_t k = 0; k < s.rowCellCount(r); ++k) {
                    workbook::read::Cell c = s.rowCell(r, k);
                    // Indexed by the numeric value of CellType, so the order must match that enum.
                    static const char* kinds[] = {"empty", "number", "text", "bool", "error"};
                    Value v;
                    // Bool cells carry their value in number, nonzero meaning true; the remaining
                    // kinds are given by their text.
                    if (c.type == workbook::read::CellType::Number) v = Value(c.number);
                    else if (c.type == workbook::read::CellType::Bool) v = Value(c.number != 0);
                    else v = Value(std::string(c.text));
                    // r and k are positions among stored cells, not coordinates: with rows 0 and 5
                    // stored, r = 1 prints row 5.
                    cells.emplace_back(List{Value(static_cast<long long>(s.rows()[r])),
                                            Value(static_cast<long long>(s.rowCellColumn(r, k))),
                                            Value(kinds[static_cast<int>(c.type)]), v});
                }
            }
            sheets.emplace_back(Map{{"name", book->sheetNames()[i]}, {"cells", Value(std::move(cells))}});
        }
        std::cout << toJson(Value(Map{{"date1904", book->date1904()}, {"sheets", Value(std::move(sheets))}})) << "\n";
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
