// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a workbook: .xlsx from a file or from memory, legacy .xls through
// FreeXL; the format is told by the file's first bytes.
#include "workbook/read/OpenWorkbook.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "files/FileAccess.h"
#include "workbook/read/xls/XlsReader.h"
#include "workbook/read/xlsx/XlsxReader.h"
#include "workbook/read/xlsx/ZipArchive.h"
#include "workbook/read/xlsx/ZipLibrary.h"

namespace brovik::workbook::read {

namespace {

// The first bytes tell the format: a zip archive (.xlsx) or a compound
// document (.xls).
enum class Magic { Zip, Compound, Other };

Magic magicOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[8] = {};
    in.read(magic, 8);
    if (in.gcount() >= 4 && std::memcmp(magic, "PK\x03\x04", 4) == 0) return Magic::Zip;
    if (in.gcount() == 8 && std::memcmp(magic, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0) return Magic::Compound;
    return Magic::Other;
}

}  // namespace

std::unique_ptr<Workbook> openWorkbook(const std::string& path, const Limits& limits) {
    // A FIFO or a device would block the reader or never end.
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) throw WorkbookReadError("no such file");
    if (!S_ISREG(st.st_mode)) throw WorkbookReadError(notRegularFileCause(st.st_mode));
    if (::access(path.c_str(), R_OK) != 0) throw WorkbookReadError("cannot read (permission denied)");
    const Magic magic = magicOf(path);
    try {
        if (magic == Magic::Zip) {
            zip_error_t err;
            zip_error_init(&err);
            zip_source_t* src = zip_source_file_create(path.c_str(), 0, -1, &err);
            zip_error_fini(&err);
            if (!src) throw WorkbookReadError("cannot read the file");
            return xlsx::openXlsxArchive(std::make_unique<xlsx::ZipArchive>(src, limits), limits);
        }
#ifdef BROVIK_HAVE_FREEXL
        if (magic == Magic::Compound) return xls::openXlsFile(path, limits);
#endif
        throw WorkbookReadError("no zip archive");
    } catch (const RepeatedSheetName&) {
        throw;
    } catch (const WorkbookReadError& e) {
        throw WorkbookReadError(std::string(magic == Magic::Compound ? "not a readable .xls workbook (" : "not a workbook (") +
                        e.what() + ")");
    } catch (const std::bad_alloc&) {
        // Not the file's fault: a sound workbook in too little memory.
        throw WorkbookReadError("not enough memory to read it");
    }
}

std::unique_ptr<Workbook> openWorkbookBytes(std::string bytes, const Limits& limits) {
    // The archive reads from a heap buffer that moves into it unchanged.
    std::vector<char> buffer(bytes.begin(), bytes.end());
    bytes = std::string();
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(buffer.data(), buffer.size(), 0, &err);
    zip_error_fini(&err);
    if (!src) throw WorkbookReadError("cannot read bytes");
    return xlsx::openXlsxArchive(std::make_unique<xlsx::ZipArchive>(src, limits, std::move(buffer)), limits);
}

}  // namespace brovik::workbook::read
