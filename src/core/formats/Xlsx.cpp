// Opening a workbook: .xlsx from a file or from memory, legacy .xls through
// FreeXL; the format is told by the file's first bytes.
#include "formats/Xlsx.h"

#include <zip.h>

#include <cstring>
#include <fstream>
#include <unordered_set>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/FileAccess.h"
#include "formats/XlsWorkbook.h"
#include "formats/XlsxWorkbook.h"
#include "formats/ZipArchive.h"

namespace brovik::xlsx {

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

Workbook::~Workbook() = default;

// Fans are keyed by their worksheet's name, so a second sheet of the same
// name would silently replace the first one's data.
void Workbook::setSheetNames(std::vector<std::string> names) {
    std::unordered_set<std::string_view> seen;
    for (const std::string& name : names)
        if (!seen.insert(name).second) throw RepeatedSheetName("two worksheets are named \"" + name + "\"");
    names_ = std::move(names);
    sheets_.clear();
    sheets_.resize(names_.size());
}

void Workbook::checkIndex(std::size_t index) const {
    if (index >= names_.size()) throw XlsxError("no such worksheet");
}

const Sheet& Workbook::sheet(std::size_t index) {
    checkIndex(index);
    if (!sheets_[index]) sheets_[index] = std::make_unique<Sheet>(readSheet(index));
    return *sheets_[index];
}

std::unique_ptr<Workbook> Workbook::open(const std::string& path, const Limits& limits) {
    // A FIFO or a device would block the reader or never end.
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) throw XlsxError("no such file");
    if (!S_ISREG(st.st_mode)) throw XlsxError(notRegularFileCause(st.st_mode));
    if (::access(path.c_str(), R_OK) != 0) throw XlsxError("cannot read (permission denied)");
    const Magic magic = magicOf(path);
    try {
        if (magic == Magic::Zip) {
            zip_error_t err;
            zip_error_init(&err);
            zip_source_t* src = zip_source_file_create(path.c_str(), 0, -1, &err);
            zip_error_fini(&err);
            if (!src) throw XlsxError("cannot read the file");
            return openXlsxArchive(std::make_unique<ZipArchive>(src, limits), limits);
        }
#ifdef BROVIK_HAVE_FREEXL
        if (magic == Magic::Compound) return openXlsFile(path, limits);
#endif
        throw XlsxError("no zip archive");
    } catch (const RepeatedSheetName&) {
        throw;
    } catch (const XlsxError& e) {
        throw XlsxError(std::string(magic == Magic::Compound ? "not a readable .xls workbook (" : "not a workbook (") +
                        e.what() + ")");
    } catch (const std::bad_alloc&) {
        // Not the file's fault: a sound workbook in too little memory.
        throw XlsxError("not enough memory to read it");
    }
}

std::unique_ptr<Workbook> Workbook::openMemory(std::string bytes, const Limits& limits) {
    // The archive reads from a heap buffer that moves into it unchanged.
    std::vector<char> buffer(bytes.begin(), bytes.end());
    bytes = std::string();
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(buffer.data(), buffer.size(), 0, &err);
    zip_error_fini(&err);
    if (!src) throw XlsxError("cannot read bytes");
    return openXlsxArchive(std::make_unique<ZipArchive>(src, limits, std::move(buffer)), limits);
}

}  // namespace brovik::xlsx
