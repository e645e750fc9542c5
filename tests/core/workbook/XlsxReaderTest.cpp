// SPDX-License-Identifier: GPL-3.0-or-later
// The xlsx reader against workbooks written by libxlsxwriter, and against
// damaged and oversized archives.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "../WorkbookWriter.h"
#include "workbook/read/OpenWorkbook.h"
#include "workbook/read/SerialDates.h"

using namespace brovik;
using namespace brovik::workbook::read;
using namespace brovik::testing;

namespace {

// A file that cannot be opened gives an empty string here, not an exception.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Rewrites one entry of a zip archive (the others are copied).
std::string replaceEntry(const std::string& path, const std::string& entry, const std::string& content) {
    int err = 0;
    // Without ZIP_CREATE a missing archive is an error, so a wrong path throws instead of starting
    // a new, empty zip.
    zip_t* z = zip_open(path.c_str(), 0, &err);
    if (!z) throw std::runtime_error("open");
    // The last argument 0 leaves the buffer with the caller: libzip neither copies nor frees it,
    // and reads it only in zip_close. So content must outlive that call.
    zip_source_t* src = zip_source_buffer(z, content.data(), content.size(), 0);
    // The flag replaces an entry of the same name; a name not yet in the archive would be added as
    // a new entry.
    if (zip_file_add(z, entry.c_str(), src, ZIP_FL_OVERWRITE) < 0) throw std::runtime_error("add");
    // The archive on disk changes only here, so a failed close means that the replacement was not
    // written.
    if (zip_close(z) != 0) throw std::runtime_error("close");
    return path;
}

// Makes a text cell explicitly a std::string. A bare literal is a pointer, which also converts to
// bool, and the rows below mix texts with bools.
const std::string S(const char* s) { return s; }

}  // namespace

TEST(XlsxReader, CellKindsAndSheetOrder) {
    // The same cells must come back whether the texts lie in the shared-string table or inside the
    // cells themselves.
    for (bool inlineStrings : {false, true}) {
        SCOPED_TRACE(inlineStrings ? "inline strings" : "shared strings");
        auto dir = testFolder(inlineStrings ? "xlsx_kinds_inline" : "xlsx_kinds");
        auto file = writeWorkbook(dir / "book.xlsx",
                                  {{"Zeta", {{S("text"), 1.5, true, false}}},
                                   {"Alpha", {{}, {std::monostate{}, S("Grüße °C"), Blank{}, -0.125}}},
                                   {"Brovik", {{Formula{"=1+1", 2.0}, S(""), 1e-300, S(" padded ")}}}},
                                  inlineStrings);
        auto book = openWorkbook(file);
        // The names were chosen out of alphabetical order, so a reader that sorted them (Alpha,
        // Brovik, Zeta) would fail here.
        EXPECT_EQ(book->sheetNames(), (std::vector<std::string>{"Zeta", "Alpha", "Brovik"}));
        EXPECT_FALSE(book->date1904());

        const Sheet& zeta = book->sheet(0);
        EXPECT_EQ(zeta.cell(0, 0).type, CellType::Text);
        EXPECT_EQ(zeta.cell(0, 0).text, "text");
        EXPECT_EQ(zeta.cell(0, 1).type, CellType::Number);
        EXPECT_EQ(zeta.cell(0, 1).number, 1.5);
        // A bool keeps its own type and carries its value in number: 1.0 for true, 0.0 for false.
        EXPECT_EQ(zeta.cell(0, 2).type, CellType::Bool);
        EXPECT_EQ(zeta.cell(0, 2).number, 1.0);
        EXPECT_EQ(zeta.cell(0, 3).number, 0.0);
        // A position outside the filled area reads as an empty cell, whereas a sheet index out of
        // range throws (checked at the end).
        EXPECT_EQ(zeta.cell(5, 5).type, CellType::Empty);
        EXPECT_EQ(zeta.columnCount(), 4u);

        const Sheet& alpha = book->sheet(1);
        // rows() lists only the rows that hold something. Alpha's first row is empty, so the list
        // is {1}, while cell() still takes the row number of the sheet, not an index into that
        // list.
        EXPECT_EQ(alpha.rows(), (std::vector<std::uint32_t>{1}));
        EXPECT_EQ(alpha.cell(1, 1).text, "Grüße °C");
        EXPECT_EQ(alpha.cell(1, 2).type, CellType::Empty);  // formatted, no value
        EXPECT_EQ(alpha.cell(1, 3).number, -0.125);
        // The count runs to the last filled column, 3, and so includes the empty column 0 and the
        // blank column 2.
        EXPECT_EQ(alpha.columnCount(), 4u);

        const Sheet& kw = book->sheet(2);
        EXPECT_EQ(kw.cell(0, 0).type, CellType::Number);  // a formula's cached result
        EXPECT_EQ(kw.cell(0, 0).number, 2.0);
        EXPECT_EQ(kw.cell(0, 2).number, 1e-300);
        EXPECT_EQ(kw.cell(0, 3).text, " padded ");
        EXPECT_THROW(book->sheet(3), WorkbookReadError);
    }
}

TEST(XlsxReader, ManyRowsKeepTheirOrder) {
    auto dir = testFolder("xlsx_rows");
    std::vector<Row> rows;
    // Most sevenths have no short decimal form, so a reader that rounds shows up; the alternating
    // texts reveal rows that were swapped.
    for (int i = 0; i < 3000; ++i) rows.push_back({static_cast<double>(i) / 7.0, S(i % 2 ? "odd" : "even")});
    auto book = openWorkbook(writeWorkbook(dir / "book.xlsx", {{"Data", rows}}));
    const Sheet& s = book->sheet(0);
    ASSERT_EQ(s.rows().size(), 3000u);
    // Samples rows 0, 499, 998 and so on to 2994. The odd step makes the samples alternate between
    // "even" and "odd" texts.
    for (std::uint32_t i = 0; i < 3000; i += 499) {
        // The writer keeps 16 significant digits; the reader must give back exactly that number.
        char text[64];
        std::snprintf(text, sizeof text, "%.16G", static_cast<double>(i) / 7.0);
        EXPECT_EQ(s.cell(i, 0).number, std::strtod(text, nullptr));
        EXPECT_EQ(s.cell(i, 1).text, i % 2 ? "odd" : "even");
    }
}

TEST(XlsxReader, DamagedInputIsAnErrorNeverACrash) {
    auto dir = testFolder("xlsx_damaged");
    const std::string good = writeWorkbook(dir / "good.xlsx", {{"Fan", {{1.0, S("a")}}}});
    const std::string bytes = readBytes(good);

    EXPECT_THROW(openWorkbook((dir / "missing.xlsx").string()), WorkbookReadError);
    EXPECT_THROW(openWorkbookBytes(""), WorkbookReadError);
    EXPECT_THROW(openWorkbookBytes("PK\x03\x04 not really a zip"), WorkbookReadError);
    // A zip ends with its directory and an end record of at least 22 bytes, so each cut, even the
    // one of 30 bytes, removes that record. sheet(0) is inside the expectation because either call
    // may be the one that throws.
    for (std::size_t cut : {bytes.size() / 2, bytes.size() - 30, std::size_t{100}})
        EXPECT_THROW(openWorkbookBytes(bytes.substr(0, cut))->sheet(0), WorkbookReadError);

    struct Case {
        const char* entry;
        const char* content;
        // Tells where the error must appear: damage in workbook.xml when the workbook is opened,
        // damage in a worksheet only once that sheet is asked for.
        bool failsAtOpen;
    };
    // In order: a list of sheets cut off inside a tag, a relationship id that does not exist, row
    // 0 although rows count from 1, a row number far past the format's 1048576, string index 7 in
    // a workbook with a single text, and a worksheet that ends before its tags close.
    const Case cases[] = {
        {"xl/workbook.xml", "<workbook><sheets><sheet name='x'", true},
        {"xl/workbook.xml", "<workbook><sheets><sheet name='x' r:id='rId99'/></sheets></workbook>", true},
        {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r='0'><c><v>1</v></c></row></sheetData></worksheet>", false},
        {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row><c r='A99999999'><v>1</v></c></row></sheetData></worksheet>", false},
        {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row><c t='s'><v>7</v></c></row></sheetData></worksheet>", false},
        {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row><c><v>1</v>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        auto copy = dir / "case.xlsx";
        // Each case starts from a fresh copy of the good workbook, so the damage of one case
        // cannot cause the error expected of the next.
        std::filesystem::copy_file(good, copy, std::filesystem::copy_options::overwrite_existing);
        replaceEntry(copy.string(), c.entry, c.content);
        if (c.failsAtOpen) {
            EXPECT_THROW(openWorkbook(copy.string()), WorkbookReadError);
        } else {
            // This call stands outside any expectation: if it threw, the test would fail, which
            // proves that the error comes from the sheet.
            auto book = openWorkbook(copy.string());
            EXPECT_THROW(book->sheet(0), WorkbookReadError);
        }
    }
    // External entities are never expanded: the reference stays literal text.
    auto copy = dir / "entity.xlsx";
    std::filesystem::copy_file(good, copy, std::filesystem::copy_options::overwrite_existing);
    replaceEntry(copy.string(), "xl/worksheets/sheet1.xml",
                 "<!DOCTYPE x [<!ENTITY e SYSTEM 'file:///etc/hostname'>]><worksheet><sheetData><row>"
                 "<c t='inlineStr'><is><t>&e;</t></is></c></row></sheetData></worksheet>");
    auto book = openWorkbook(copy.string());
    EXPECT_EQ(book->sheet(0).cell(0, 0).text, "&e;");
}

TEST(XlsxReader, BothParsersReadARepeatedAttributeAlike) {
    // Found by fuzzing: the fast scanner took the last of two "t" attributes,
    // the full parser the first.
    auto dir = testFolder("xlsx_repeated_attribute");
    const std::string path = writeWorkbook(dir / "book.xlsx", {{"Fan", {{1.0}}}});
    // Cell A1 is an error by its first "t" and an ISO date by its second; the next cell claims
    // column B and then column C. The test doesn't say which attribute should win, only that both
    // parsers choose the same one.
    replaceEntry(path, "xl/worksheets/sheet1.xml",
                 "<worksheet><sheetData><row><c r='A1' t='e' t='d'><v>2024-03-01</v></c>"
                 "<c r='B1' r='C1'><v>2</v></c></row></sheetData></worksheet>");
    Limits full;
    full.fullXmlParser = true;
    auto fastBook = openWorkbook(path);
    auto slowBook = openWorkbook(path, full);
    const Sheet& fast = fastBook->sheet(0);
    const Sheet& slow = slowBook->sheet(0);
    ASSERT_EQ(fast.rowCount(), slow.rowCount());
    ASSERT_EQ(fast.columnCount(), slow.columnCount());
    // Covers columns A to C, because the second number lands in B or in C depending on which "r"
    // was taken.
    for (std::uint32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(fast.cell(0, c).type, slow.cell(0, c).type) << c;
        EXPECT_EQ(fast.cell(0, c).number, slow.cell(0, c).number) << c;
    }
}

TEST(XlsxReader, LimitsAreEnforced) {
    auto dir = testFolder("xlsx_limits");
    // 200 rows of 3 numbers make 600 cells, well past the limit of 100 set below, while sheet B
    // has a single cell.
    std::vector<Row> rows(200, Row{1.0, 2.0, 3.0});
    const std::string file = writeWorkbook(dir / "book.xlsx", {{"A", rows}, {"B", {{1.0}}}});
    Limits cells;
    cells.maxCellsPerSheet = 100;
    auto book = openWorkbook(file, cells);
    EXPECT_THROW(book->sheet(0), WorkbookReadError);
    // The cell limit counts for each sheet on its own, and a refused sheet leaves the others of
    // the same book readable.
    EXPECT_NO_THROW(book->sheet(1));
    Limits entry;
    entry.maxEntryBytes = 1000;
    EXPECT_THROW(openWorkbook(file, entry)->sheet(0), WorkbookReadError);
    Limits sheets;
    sheets.maxSheets = 1;
    EXPECT_THROW(openWorkbook(file, sheets), WorkbookReadError);
    // A highly compressible bomb: one worksheet part far larger than allowed.
    auto bomb = dir / "bomb.xlsx";
    // Without an overwrite option copy_file throws if the target exists, so the folder must not
    // hold a bomb.xlsx yet.
    std::filesystem::copy_file(file, bomb);
    // 4 MiB of spaces deflate to a few kilobytes, so only a limit on the inflated size, here 1
    // MiB, can catch this part.
    replaceEntry(bomb.string(), "xl/worksheets/sheet2.xml", "<worksheet>" + std::string(4 << 20, ' ') + "</worksheet>");
    Limits small;
    small.maxEntryBytes = 1 << 20;
    auto bombed = openWorkbook(bomb.string(), small);
    EXPECT_THROW(bombed->sheet(1), WorkbookReadError);
}

namespace {
// The second number in Linux's statm is the resident set in pages, hence the product with the page
// size.
std::size_t residentBytes() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}
}  // namespace

// Worksheets read on several threads at once share one budget of inflated
// bytes: four parts of 40 MiB (a workbook of 170 KB), each within the
// 48 MiB part limit, are read one after another, so the peak is about one
// part, not four; and parts past the limit for all parts together are refused
// with that cause. Each reading runs in a child process whose peak the
// parent reads.
TEST(XlsxReader, WorksheetsReadTogetherShareOneInflationBudget) {
    auto dir = testFolder("xlsx_shared_budget");
    constexpr std::size_t part = 40u << 20;
    const std::string file = writeWorkbook(dir / "book.xlsx", {{"A", {{1.0}}}, {"B", {{2.0}}}, {"C", {{3.0}}}, {"D", {{4.0}}}});
    // The 200 bytes leave room for the markup around the padding, 85 bytes here, so each part
    // stays just below 40 MiB.
    const std::string padding(part - 200, ' ');
    for (int i = 1; i <= 4; ++i)
        replaceEntry(file, "xl/worksheets/sheet" + std::to_string(i) + ".xml",
                     "<worksheet><sheetData><row r='1'><c r='A1'><v>" + std::to_string(i) + "</v></c></row>" + padding +
                         "</sheetData></worksheet>");
    ASSERT_LT(std::filesystem::file_size(file), 1u << 20);

    Limits limits;
    limits.maxEntryBytes = 48u << 20;
    Limits tight = limits;
    // 3 * 40 + 20 = 140 MiB: three parts fit with 120 MiB, the fourth would reach 160. So exactly
    // one sheet is refused, whichever thread comes last.
    tight.maxTotalBytes = 3 * part + part / 2;
    // Reads the four sheets on four threads; the exit code says how many failed
    // with a "together" cause (16 for any other failure).
    const auto readAll = [&file](const Limits& l) {
        auto book = openWorkbook(file, l);
        std::vector<std::thread> threads;
        // One slot for each thread: no two threads write the same string, so no lock is needed,
        // and the slots are read only after the joins.
        std::vector<std::string> causes(4);
        for (std::size_t i = 0; i < 4; ++i)
            threads.emplace_back([&, i] {
                // An exception that left a thread's function would end the whole process through
                // std::terminate, so the cause is kept as text instead.
                try {
                    if (book->readSheet(i).cell(0, 0).number != static_cast<double>(i + 1)) causes[i] = "wrong cell";
                } catch (const WorkbookReadError& e) {
                    causes[i] = e.what();
                }
            });
        for (auto& t : threads) t.join();
        int together = 0;
        for (const std::string& c : causes) {
            if (c.empty()) continue;
            // Both the start of the message and the total of 140 MiB must match. 16 lies outside
            // the possible counts of 0 to 4, so another failure cannot pass for a refused sheet.
            if (c.rfind("zip entries too large together: xl/worksheets/sheet", 0) != 0 ||
                c.find(" takes the parts read past 140 MiB") == std::string::npos)
                return 16;
            ++together;
        }
        return together;
    };
    const std::pair<const Limits*, int> cases[] = {{&limits, 0}, {&tight, 1}};
    for (const auto& [l, refused] : cases) {
        SCOPED_TRACE(refused ? "past the limit for all parts" : "within the limits");
        // Taken just before the fork, because the child starts out with the parent's memory and
        // only its growth is to be judged.
        const std::size_t before = residentBytes();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // _exit skips exit handlers and the flushing of stdio buffers copied by the fork, so the
        // child neither repeats test output nor runs the parent's cleanup.
        if (child == 0) ::_exit(readAll(*l));
        int status = 0;
        rusage usage{};
        // wait4 reports the usage of this one child; getrusage over all children would keep the
        // largest peak so far and blur the two cases.
        ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), refused);
        // Linux gives ru_maxrss in KiB.
        const std::size_t peak = static_cast<std::size_t>(usage.ru_maxrss) * 1024;
        // The min keeps the unsigned difference at 0 when the peak is below the earlier figure,
        // instead of wrapping to a huge number.
        const std::size_t grown = peak - std::min(before, peak);
        // The bound is 60 MiB: enough for one part of 40 MiB and some overhead, too little for two
        // parts held at once.
        EXPECT_LT(grown, part + part / 2) << grown / (1 << 20) << " MiB";
    }
}

TEST(XlsxReader, IsoDates) {
    struct Case {
        const char* text;
        bool date1904;
        double serial;
    };
    // The 1900 system gives serial 60 to a 29 February 1900 that never existed, so 28 February is
    // 59 and 1 March is 61. The 1904 system starts at 0 and lies 1462 days lower. A time adds its
    // share of a day, 06:00 being 0.25, and a time alone is just that share.
    const Case cases[] = {
        {"1900-01-01", false, 1},        {"1900-02-28", false, 59},     {"1900-03-01", false, 61},
        {"2024-03-01", false, 45352},    {"2024-03-01T12:00:00", false, 45352.5},
        {"2024-03-01T06:00:00Z", false, 45352.25}, {"1904-01-01", true, 0}, {"2024-03-01", true, 45352 - 1462},
        {"18:00:00", false, 0.75},       {"12:00", false, 0.5},
    };
    for (const auto& c : cases) {
        // No case expects -1, so a call that returned true without setting the serial would be
        // noticed.
        double serial = -1;
        EXPECT_TRUE(isoDateToSerial(c.text, c.date1904, serial)) << c.text;
        EXPECT_DOUBLE_EQ(serial, c.serial) << c.text;
    }
    double ignored = 0;
    // Covers days that the month lacks (2024 is a leap year, 2023 is not), a month 13, trailing
    // characters, plain words and a time out of range.
    for (const char* bad : {"", "2024-02-30", "2023-02-29", "2024-13-01", "2024-03-01X", "noon", "25:61"})
        EXPECT_FALSE(isoDateToSerial(bad, false, ignored)) << bad;
}

namespace {
// Sizes the string by the entry's inflated size and fills it with one read; the archive must exist
// and hold the entry.
std::string readEntry(const std::string& path, const std::string& entry) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
    zip_stat_t st;
    zip_stat(z, entry.c_str(), 0, &st);
    std::string out(st.size, '\0');
    zip_file_t* f = zip_fopen(z, entry.c_str(), 0);
    zip_fread(f, out.data(), out.size());
    zip_fclose(f);
    zip_close(z);
    return out;
}
}  // namespace

TEST(XlsxReader, OpenFailuresSayTheCause) {
    auto dir = testFolder("xlsx_open_causes");
    const std::string good = writeWorkbook(dir / "good.xlsx", {{"Fan A", {{1.0}}}, {"Fan B", {{2.0}}}});

    // Two worksheets of one name: the second fan would replace the first.
    auto twice = dir / "twice.xlsx";
    std::filesystem::copy_file(good, twice, std::filesystem::copy_options::overwrite_existing);
    std::string workbook = readEntry(good, "xl/workbook.xml");
    // Only the name in the list of sheets changes; both worksheet parts stay in place. If "Fan B"
    // were not found, replace would throw std::out_of_range and the test would fail here.
    workbook.replace(workbook.find("Fan B"), 5, "Fan A");
    replaceEntry(twice.string(), "xl/workbook.xml", workbook);

    const auto fifo = dir / "pipe.xlsx";
    // mkfifo fails if the name exists, so a pipe left by an earlier run goes first; remove accepts
    // a missing file.
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // file is opened below.
    std::ofstream(dir / "text.xlsx") << "Volume Flow;Pressure\n1;2\n";

    const std::pair<std::filesystem::path, const char*> cases[] = {
        {twice, "two worksheets are named \"Fan A\""},
        {dir / "missing.xlsx", "no such file"},
        {fifo, "not a regular file (a FIFO)"},  // and it does not wait for a writer
        {dir, "a folder, not a file"},
        {dir / "text.xlsx", "not a workbook (no zip archive)"},
    };
    for (const auto& [path, cause] : cases) {
        SCOPED_TRACE(path.filename().string());
        try {
            openWorkbook(path.string());
            // Reports a workbook that opened without an error, yet lets the loop go on to the
            // remaining cases.
            ADD_FAILURE() << "opened";
        } catch (const WorkbookReadError& e) {
            EXPECT_STREQ(e.what(), cause);
        }
    }
}
