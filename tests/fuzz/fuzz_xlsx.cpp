// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the xlsx reader. The first byte picks the mode:
//  - even: the rest is a whole archive, read as a workbook;
//  - odd: the rest holds the XML parts of a workbook separated by "\x00",
//    (workbook, workbook relationships, shared strings, sheet 1, sheet 2),
//    packed into a stored zip here, so the XML readers get well-formed
//    archives with hostile content.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "workbook/read/OpenWorkbook.h"
#include "workbook/read/SerialDates.h"

using namespace brovik::workbook::read;

namespace {

// Exercises the xlsx reader both through raw archives and through XML placed directly in its
// parts. LLVMFuzzerTestOneInput splits an odd-mode body, and packParts stores each piece under the
// entry of kParts with the same index, so the order here is part of the input format.
// compareParsers then reads that archive through cellsOf with each parser, before readEverything
// walks it cell by cell. All opens share the bounds of fuzzLimits, and WorkbookReadError is the
// accepted refusal.
const char* const kParts[] = {"xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/sharedStrings.xml",
                              "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"};

// Packs the parts into a zip held in memory.
std::string packParts(const std::vector<std::string>& parts) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &err);
    zip_error_fini(&err);
    if (!buffer) return {};
    // Closing or discarding the archive releases its own reference to the source. This extra one
    // keeps the buffer alive so the finished zip can be read back.
    zip_source_keep(buffer);
    zip_t* z = zip_open_from_source(buffer, ZIP_TRUNCATE, nullptr);
    if (!z) {
        zip_source_free(buffer);
        return {};
    }
    // Pieces past the fifth are dropped, and missing ones leave their entry out: four pieces give
    // an archive without sheet2.xml.
    for (std::size_t i = 0; i < parts.size() && i < 5; ++i) {
        // The final 0 means libzip borrows the bytes and does not free them, so parts must stay
        // unchanged until zip_close has read them.
        zip_source_t* s = zip_source_buffer(z, parts[i].data(), parts[i].size(), 0);
        zip_int64_t idx = s ? zip_file_add(z, kParts[i], s, ZIP_FL_OVERWRITE) : -1;
        // The archive owns a source only after a successful add, so a failed one is freed here;
        // zip_source_free accepts null.
        if (idx < 0) {
            zip_source_free(s);
            continue;
        }
        zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
    }
    std::string out;
    // The entries are written into buffer only at this point. A failed close leaves the archive
    // open, hence the discard, and out stays empty, which the caller takes as nothing to read.
    if (zip_close(z) != 0) {
        zip_discard(z);
    } else if (zip_source_open(buffer) == 0) {
        char chunk[4096];
        zip_int64_t n;
        while ((n = zip_source_read(buffer, chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<std::size_t>(n));
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    return out;
}

// Small bounds keep each run short even when a tiny archive inflates a lot: 1 MiB per entry and 4
// MiB in total.
Limits fuzzLimits() {
    Limits limits;
    limits.maxEntryBytes = 1 << 20;
    limits.maxTotalBytes = 4 << 20;
    limits.maxCellsPerSheet = 20000;
    limits.maxSharedStrings = 20000;
    limits.maxSheets = 64;
    return limits;
}

void readEverything(std::string bytes) {
    const Limits limits = fuzzLimits();
    try {
        auto book = openWorkbookBytes(std::move(bytes), limits);
        for (std::size_t i = 0; i < book->sheetNames().size(); ++i) {
            // Caught per sheet, so one refused sheet does not keep the later ones from being read.
            try {
                const Sheet& s = book->sheet(i);
                std::size_t sum = 0;
                for (std::size_t r = 0; r < s.rows().size(); ++r)
                    for (std::size_t k = 0; k < s.rowCellCount(r); ++k) {
                        Cell c = s.rowCell(r, k);
                        sum += c.text.size() + static_cast<std::size_t>(c.type);
                        // Looks the same cell up by its row and column numbers instead of its
                        // position; both ways must agree on the type.
                        Cell again = s.cell(s.rows()[r], s.rowCellColumn(r, k));
                        if (again.type != c.type) std::abort();
                    }
                // Using sum gives the reads above a visible effect, so the optimiser cannot drop
                // them.
                if (sum == 0xFFFFFFFF) std::abort();
                (void)s.cell(0, 0);
            } catch (const WorkbookReadError&) {
            }
        }
    } catch (const WorkbookReadError&) {
    }
}

// Reads one sheet fully into (row, col, kind, number, text) tuples.
bool cellsOf(const std::string& bytes, bool fullParser, std::size_t sheet, std::vector<std::string>& out) {
    Limits limits = fuzzLimits();
    limits.fullXmlParser = fullParser;
    try {
        auto book = openWorkbookBytes(bytes, limits);
        // A missing sheet counts like a refusal: false, with nothing to compare.
        if (sheet >= book->sheetNames().size()) return false;
        const Sheet& s = book->sheet(sheet);
        for (std::size_t r = 0; r < s.rows().size(); ++r)
            for (std::size_t k = 0; k < s.rowCellCount(r); ++k) {
                Cell c = s.rowCell(r, k);
                out.push_back(std::to_string(s.rows()[r]) + ":" + std::to_string(s.rowCellColumn(r, k)) + ":" +
                              std::to_string(static_cast<int>(c.type)) + ":" + std::to_string(c.number) + ":" +
                              std::string(c.text));
            }
        // Adds the sheet's extent, so two readings with equal cells but different dimensions still
        // differ.
        out.push_back("extent " + std::to_string(s.rowCount()) + " " + std::to_string(s.columnCount()));
        return true;
    } catch (const WorkbookReadError&) {
        // Entries appended before the error stay in out, so callers must ignore it after false.
        return false;
    }
}

// The fast worksheet scanner must read what the full parser reads.
void compareParsers(const std::string& bytes) {
    for (std::size_t sheet = 0; sheet < 2; ++sheet) {
        // Fresh lists for each sheet, because cellsOf appends. They are compared only when both
        // parsers accept the sheet, so a refusal by just one is not reported.
        std::vector<std::string> fast, full;
        if (cellsOf(bytes, false, sheet, fast) && cellsOf(bytes, true, sheet, full) && fast != full) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const char* body = reinterpret_cast<const char*>(data + 1);
    const std::size_t n = size - 1;
    if ((data[0] & 1) == 0) {
        readEverything(std::string(body, n));
        return 0;
    }
    // Starting with one piece gives bytes before the first NUL a place to go. A body of a, NUL,
    // NUL, b becomes "a", "" and "b".
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < n; ++i) {
        if (body[i] == '\0') parts.emplace_back();
        else parts.back() += body[i];
    }
    std::string zip = packParts(parts);
    if (!zip.empty()) {
        // Has to come before the next call, which moves the archive away.
        compareParsers(zip);
        readEverything(std::move(zip));
    }
    double serial;
    // The whole body, NULs included, also serves as a date text. Bit 1 of the mode byte sets the
    // flag, so mode 3 passes true and mode 1 false; the result is not checked.
    brovik::workbook::read::isoDateToSerial(std::string_view(body, n), (data[0] & 2) != 0, serial);
    return 0;
}
