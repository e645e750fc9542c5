// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a workbook described by JSON on stdin, for the reader checks:
// {"styles": [{"fill": 43, "left": "thin", "top": "medium", "bottom": "dotted",
//              "right": "none", "align": "centre", "bold": true}, ...],
//  "sheets": [{"name": "A", "cells": [[row, col, value, style], ...],
//              "merges": [[r1, r2, c1, c2], ...], "widths": [[col, width], ...],
//              "grid": [rows, cols, style]}]}
// A value is a text, a number or null (a blank cell); style is an index into
// "styles". "grid" fills rows x columns with the texts "row:col" (big files).
// Usage: oracle_xls_sample OUT.xls < description.json
#include <iostream>
#include <sstream>

#include "text/Json.h"
#include "workbook/write/SaveWorkbook.h"
#include "workbook/write/Workbook.h"

using namespace brovik;

namespace {

workbook::write::Line lineOf(const Value& style, const char* key) {
    std::string t = style.textOr(key, "none");
    if (t == "thin") return workbook::write::Line::Thin;
    if (t == "medium") return workbook::write::Line::Medium;
    if (t == "dotted") return workbook::write::Line::Dotted;
    return workbook::write::Line::None;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: oracle_xls_sample OUT.xls < description.json\n";
        return 2;
    }
    std::stringstream in;
    in << std::cin.rdbuf();
    try {
        Value spec = parseJson(in.str());
        workbook::write::Workbook book;
        std::vector<workbook::write::StyleId> ids;
        for (const Value& s : spec.asMap().at("styles").asList()) {
            workbook::write::CellStyle st;
            if (const Value* f = s.get("fill")) st.fill = static_cast<std::uint8_t>(f->asInt());
            st.left = lineOf(s, "left");
            st.top = lineOf(s, "top");
            st.bottom = lineOf(s, "bottom");
            st.right = lineOf(s, "right");
            std::string a = s.textOr("align", "general");
            st.align = a == "centre" ? workbook::write::HAlign::Centre
                       : a == "left" ? workbook::write::HAlign::Left
                       : a == "right" ? workbook::write::HAlign::Right
                                      : workbook::write::HAlign::General;
            if (const Value* b = s.get("bold")) st.bold = b->asBool();
            ids.push_back(book.addStyle(st));
        }
        for (const Value& sh : spec.asMap().at("sheets").asList()) {
            workbook::write::Sheet& sheet = book.addSheet(sh.asMap().at("name").asText());
            for (const Value& c : sh.asMap().at("cells").asList()) {
                const List& l = c.asList();
                auto row = static_cast<std::uint32_t>(l[0].asInt());
                auto col = static_cast<std::uint32_t>(l[1].asInt());
                workbook::write::StyleId style = ids.at(static_cast<std::size_t>(l[3].asInt()));
                if (l[2].isText()) sheet.text(row, col, l[2].asText(), style);
                else if (l[2].isNumber()) sheet.number(row, col, l[2].toDouble(), style);
                else sheet.blank(row, col, style);
            }
            if (const Value* g = sh.get("grid")) {
                const List& l = g->asList();
                workbook::write::StyleId style = ids.at(static_cast<std::size_t>(l[2].asInt()));
                for (std::int64_t r = 0; r < l[0].asInt(); ++r)
                    for (std::int64_t c = 0; c < l[1].asInt(); ++c)
                        sheet.text(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c),
                                   std::to_string(r) + ":" + std::to_string(c), style);
            }
            if (const Value* m = sh.get("merges"))
                for (const Value& r : m->asList()) {
                    const List& l = r.asList();
                    sheet.merge(static_cast<std::uint32_t>(l[0].asInt()), static_cast<std::uint32_t>(l[1].asInt()),
                                static_cast<std::uint32_t>(l[2].asInt()), static_cast<std::uint32_t>(l[3].asInt()));
                }
            if (const Value* w = sh.get("widths"))
                for (const Value& r : w->asList()) {
                    const List& l = r.asList();
                    sheet.columnWidth(static_cast<std::uint32_t>(l[0].asInt()),
                                      static_cast<std::uint16_t>(l[1].asInt()));
                }
        }
        workbook::write::saveWorkbook(book, argv[1]);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
