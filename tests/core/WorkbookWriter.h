// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Test fixtures: workbooks written by libxlsxwriter from a plain description
// (sheets of rows of cells), so the reader is checked against a real writer.
#include <xlsxwriter.h>

#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace brovik::testing {

struct Blank {};  // a formatted cell without a value
struct Formula {
    std::string text;
    double result;
};
using CellValue = std::variant<std::monostate, double, std::string, bool, Blank, Formula>;
using Row = std::vector<CellValue>;
struct SheetSpec {
    std::string name;
    std::vector<Row> rows;
};

// A fresh folder below the system temp folder for one test, unique to this
// process so that test programs running side by side never share one.
inline std::filesystem::path testFolder(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() /
               ("brovik_test_" + name + "_" + std::to_string(static_cast<long>(::getpid())));
    // Removed again when the test program ends.
    struct Cleanup {
        std::vector<std::filesystem::path> folders;
        ~Cleanup() {
            std::error_code ec;
            for (const auto& f : folders) std::filesystem::remove_all(f, ec);
        }
    };
    static Cleanup cleanup;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    cleanup.folders.push_back(dir);
    return dir;
}

// Writes the sheets in order; inlineStrings uses the writer's constant-memory
// mode, which stores strings inline instead of in the shared string table.
inline std::string writeWorkbook(const std::filesystem::path& path, const std::vector<SheetSpec>& sheets,
                                 bool inlineStrings = false) {
    lxw_workbook_options options{};
    options.constant_memory = inlineStrings ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* wb = workbook_new_opt(path.string().c_str(), &options);
    if (!wb) throw std::runtime_error("cannot create workbook");
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    for (const auto& s : sheets) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, s.name.c_str());
        for (std::size_t r = 0; r < s.rows.size(); ++r) {
            for (std::size_t c = 0; c < s.rows[r].size(); ++c) {
                const auto row = static_cast<lxw_row_t>(r);
                const auto col = static_cast<lxw_col_t>(c);
                const CellValue& v = s.rows[r][c];
                if (auto d = std::get_if<double>(&v)) worksheet_write_number(ws, row, col, *d, nullptr);
                else if (auto t = std::get_if<std::string>(&v)) worksheet_write_string(ws, row, col, t->c_str(), nullptr);
                else if (auto b = std::get_if<bool>(&v)) worksheet_write_boolean(ws, row, col, *b, nullptr);
                else if (std::holds_alternative<Blank>(v)) worksheet_write_blank(ws, row, col, bold);
                else if (auto f = std::get_if<Formula>(&v))
                    worksheet_write_formula_num(ws, row, col, f->text.c_str(), nullptr, f->result);
            }
        }
    }
    if (workbook_close(wb) != LXW_NO_ERROR) throw std::runtime_error("cannot write workbook");
    return path.string();
}

}  // namespace brovik::testing
