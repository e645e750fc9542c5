// SPDX-License-Identifier: GPL-3.0-or-later
#include "workbook/read/SerialDates.h"
#include "workbook/read/xls/XlsReader.h"

#ifdef BROVIK_HAVE_FREEXL

#include <freexl.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <string>

#include "files/FileAccess.h"
#include "workbook/read/SheetBuilder.h"
#include "workbook/read/xls/XlsPrecheck.h"

namespace brovik::workbook::read::xls {

namespace {

// FreeXL's refusal in the user's words.
std::string causeOf(int code) {
    switch (code) {
        // Running out of memory says nothing about the file, so it leaves as bad_alloc and not as
        // a cause text.
        case FREEXL_INSUFFICIENT_MEMORY: throw std::bad_alloc();
        case FREEXL_FILE_NOT_FOUND:
        case FREEXL_CFBF_READ_ERROR:
        case FREEXL_CFBF_SEEK_ERROR: return "cut short or unreadable";
        case FREEXL_INVALID_CFBF_HEADER:
        case FREEXL_CFBF_INVALID_SIGNATURE:
        case FREEXL_CFBF_INVALID_SECTOR_SIZE: return "damaged compound-document header";
        case FREEXL_CFBF_EMPTY_FAT_CHAIN:
        case FREEXL_CFBF_ILLEGAL_FAT_ENTRY:
        case FREEXL_INVALID_MINI_STREAM:
        case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY: return "damaged sector chain";
        case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return "no workbook stream";
        case FREEXL_BIFF_INVALID_BOF: return "damaged workbook stream";
        case FREEXL_BIFF_INVALID_SST:
        case FREEXL_BIFF_ILLEGAL_SST_INDEX: return "damaged shared-string table";
        case FREEXL_INVALID_CHARACTER:
        case FREEXL_UNSUPPORTED_CHARSET: return "text in an unsupported character set";
        case FREEXL_ILLEGAL_CELL_ROW_COL:
        case FREEXL_ILLEGAL_RK_VALUE: return "damaged cell records";
        case FREEXL_CRAFTED_FILE: return "damaged records";
        default: return "refused by the .xls reader (error " + std::to_string(code) + ")";
    }
}

// Keeps one FreeXL handle open from construction to destruction. The constructor reads only the
// sheet list and date system; cells are fetched through the handle when readSheet is called.
class XlsWorkbook final : public Workbook {
public:
    XlsWorkbook(const std::string& path, const Limits& limits) : limits_(limits) {
        std::string bytes;
        try {
            bytes = readRegularFile(path, limits_.maxTotalBytes);
        } catch (const FileReadError& e) {
            throw WorkbookReadError(e.what());
        }
        // Must come before freexl_open, which would otherwise act on the file's own sizes and
        // counts.
        if (auto problem = xlsPrecheckProblem(bytes, limits_.maxCellsPerSheet)) throw WorkbookReadError(*problem);
        // Swapping with an empty string gives the buffer back before FreeXL loads the file;
        // clear() could keep the capacity.
        std::string().swap(bytes);
        if (const int code = freexl_open(path.c_str(), &handle_); code != FREEXL_OK) {
            if (handle_) freexl_close(handle_);
            handle_ = nullptr;
            // The handle is closed by now, so nothing leaks even when causeOf itself throws
            // bad_alloc.
            throw WorkbookReadError(causeOf(code));
        }
        // A constructor that throws runs no destructor: the handle is closed here.
        try {
            unsigned int count = 0, mode = 0;
            if (freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) fail("damaged workbook stream");
            if (count > limits_.maxSheets) fail("too many sheets");
            // A failed query is no error here: date1904_ keeps its default, the 1900 system.
            if (freexl_get_info(handle_, FREEXL_BIFF_DATEMODE, &mode) == FREEXL_OK)
                date1904_ = mode == FREEXL_BIFF_DATEMODE_1904;
            std::vector<std::string> names;
            for (unsigned int i = 0; i < count; ++i) {
                const char* name = nullptr;
                if (freexl_get_worksheet_name(handle_, static_cast<unsigned short>(i), &name) != FREEXL_OK || !name)
                    fail("bad sheet name");
                names.emplace_back(name);
            }
            setSheetNames(std::move(names));  // refuses two sheets of one name
        } catch (...) {
            // fail() has already closed the handle and set it to null, so this closes it only for
            // other exceptions, such as RepeatedSheetName.
            if (handle_) freexl_close(handle_);
            handle_ = nullptr;
            throw;
        }
    }
    ~XlsWorkbook() override {
        if (handle_) freexl_close(handle_);
    }

    // FreeXL reads through one active worksheet: one sheet at a time.
    Sheet readSheet(std::size_t index) override {
        // Has to precede the cast to unsigned short, which would turn a large index into that of
        // another sheet.
        checkIndex(index);
        // Held from the selection to the last cell read; otherwise a second thread could switch
        // the active worksheet halfway and mix two sheets' cells.
        std::lock_guard lock(mutex_);
        if (freexl_select_active_worksheet(handle_, static_cast<unsigned short>(index)) != FREEXL_OK)
            throw WorkbookReadError("cannot select worksheet");
        unsigned int rows = 0;
        unsigned short cols = 0;
        if (freexl_worksheet_dimensions(handle_, &rows, &cols) != FREEXL_OK) throw WorkbookReadError("bad dimensions");
        if (rows > kMaxRows) throw WorkbookReadError("too many rows");
        // Bounds the whole rectangle, blank cells included, because the loops visit all of it.
        // 65,536 x 256 is 16,777,216 and passes the default of 20,000,000. The cast makes the
        // product size_t.
        if (static_cast<std::size_t>(rows) * cols > limits_.maxCellsPerSheet) throw WorkbookReadError("too many cells");
        // Static because the returned Sheet keeps a pointer to it. It stays empty: texts here go
        // through own(), whose negative values never index the shared table.
        static const std::vector<std::string> noShared;
        SheetBuilder b(&noShared, limits_.maxCellsPerSheet);
        // Going row by row and left to right adds the cells already sorted, so finish() has
        // nothing to reorder.
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(handle_, r, c, &v) != FREEXL_OK) throw WorkbookReadError("unreadable cell");
                switch (v.type) {
                    case FREEXL_CELL_INT: b.add(r, c, CellType::Number, v.value.int_value); break;
                    case FREEXL_CELL_DOUBLE:
                        // Infinity and NaN cannot stand as cell numbers, so they become an error
                        // cell.
                        if (std::isfinite(v.value.double_value)) b.add(r, c, CellType::Number, v.value.double_value);
                        else b.add(r, c, CellType::Error, b.own("#NUM!"));
                        break;
                    case FREEXL_CELL_TEXT:
                    case FREEXL_CELL_SST_TEXT:
                        // Shared-table texts are copied per cell too. The first own string gets
                        // the value -1, the second -2.
                        b.add(r, c, CellType::Text, b.own(v.value.text_value ? v.value.text_value : ""));
                        break;
                    case FREEXL_CELL_DATE:
                    case FREEXL_CELL_DATETIME:
                    case FREEXL_CELL_TIME: {
                        double serial = 0;
                        std::string text = v.value.text_value ? v.value.text_value : "";
                        // isoDateToSerial takes T between date and time, not a space: "2024-03-01
                        // 12:30:00" becomes "2024-03-01T12:30:00".
                        std::replace(text.begin(), text.end(), ' ', 'T');
                        // Text that does not read as a date is kept as the error cell's text, so
                        // the content is not lost.
                        if (isoDateToSerial(text, date1904_, serial)) b.add(r, c, CellType::Number, serial);
                        else b.add(r, c, CellType::Error, b.own(text));
                        break;
                    }
                    default: break;
                }
            }
            // Counts blank rows and columns into the used range, as the file declares it. Without
            // the test, cols of 0 would make cols - 1 negative and wrap in the cast.
            if (cols) b.extent(r, static_cast<std::uint32_t>(cols - 1));
        }
        return b.finish();
    }

private:
    // For use in the constructor's try block only: the null handle tells the catch there not to
    // close it again.
    [[noreturn]] void fail(const char* why) {
        freexl_close(handle_);
        handle_ = nullptr;
        throw WorkbookReadError(why);
    }

    const void* handle_ = nullptr;
    // A copy, since readSheet needs the limits long after the constructor's argument may be gone.
    Limits limits_;
    std::mutex mutex_;
};

}  // namespace

std::unique_ptr<Workbook> openXlsFile(const std::string& path, const Limits& limits) {
    // Errors from opening, checking or listing the sheets leave as exceptions, so the result is
    // never null.
    return std::make_unique<XlsWorkbook>(path, limits);
}

}  // namespace brovik::workbook::read::xls

#endif
