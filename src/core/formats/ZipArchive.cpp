#include "formats/ZipArchive.h"

#include <zip.h>

namespace brovik::xlsx {

ZipArchive::ZipArchive(zip_source_t* src, const Limits& limits, std::vector<char> backing)
    : limits_(limits), backing_(std::move(backing)) {
    zip_error_t err;
    zip_error_init(&err);
    zip_ = zip_open_from_source(src, ZIP_RDONLY, &err);
    zip_error_fini(&err);
    if (!zip_) {
        zip_source_free(src);
        throw XlsxError("not a zip archive");
    }
    const zip_int64_t n = zip_get_num_entries(zip_, 0);
    if (n < 0 || static_cast<std::uint64_t>(n) > limits_.maxZipEntries) {
        zip_discard(zip_);
        throw XlsxError("too many zip entries");
    }
}

ZipArchive::~ZipArchive() { zip_discard(zip_); }

bool ZipArchive::has(const std::string& name) const { return zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE) >= 0; }

std::optional<EntryBytes> ZipArchive::read(const std::string& name) {
    std::lock_guard lock(mutex_);
    const zip_int64_t index = zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0) return std::nullopt;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        throw XlsxError("unreadable zip entry " + name);
    if (st.size > limits_.maxEntryBytes || st.size > limits_.maxTotalBytes - totalRead_)
        throw XlsxError("zip entry too large: " + name);
    zip_file_t* f = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
    if (!f) throw XlsxError("cannot open zip entry " + name);
    EntryBytes bytes(static_cast<std::size_t>(st.size));
    std::size_t got = 0;
    bool failed = false;
    while (got < bytes.size()) {
        zip_int64_t r = zip_fread(f, bytes.data() + got, bytes.size() - got);
        if (r < 0) {
            failed = true;
            break;
        }
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    if (!failed && got == bytes.size()) {
        char extra;
        if (zip_fread(f, &extra, 1) != 0) failed = true;  // longer than declared, or a read error
    }
    zip_fclose(f);
    if (failed || got != bytes.size()) throw XlsxError("corrupt zip entry " + name);
    totalRead_ += got;
    return bytes;
}

}  // namespace brovik::xlsx
