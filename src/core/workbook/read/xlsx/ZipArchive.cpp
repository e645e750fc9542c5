// SPDX-License-Identifier: GPL-3.0-or-later
#include "workbook/read/xlsx/ZipArchive.h"

#include <libdeflate.h>
#include "workbook/read/xlsx/ZipLibrary.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>

namespace brovik::workbook::read::xlsx {

// Opens an archive through libzip and hands out its entries as uncompressed bytes, with names
// matched regardless of case. The constructor takes over the source and bounds the entry count. A
// read then looks the entry up, tests its declared size against the limits and the running total,
// and only afterwards takes memory and unpacks. The mutex covers the libzip handle and that total
// during a read. Failures surface as WorkbookReadError or std::bad_alloc, while an absent entry is
// an ordinary result.
ZipArchive::ZipArchive(zip_source_t* src, const Limits& limits, std::vector<char> backing)
    : limits_(limits), backing_(std::move(backing)) {
    zip_error_t err;
    zip_error_init(&err);
    zip_ = zip_open_from_source(src, ZIP_RDONLY, &err);
    const int code = zip_error_code_zip(&err);
    zip_error_fini(&err);
    if (!zip_) {
        // libzip takes ownership of the source only when the open succeeds, so on failure it is
        // still ours to free.
        zip_source_free(src);
        if (code == ZIP_ER_MEMORY) throw std::bad_alloc();
        throw WorkbookReadError(code == ZIP_ER_READ || code == ZIP_ER_OPEN ? "cannot read the file" : "not a zip archive");
    }
    const zip_int64_t n = zip_get_num_entries(zip_, 0);
    if (n < 0 || static_cast<std::uint64_t>(n) > limits_.maxZipEntries) {
        // The destructor does not run for an object whose constructor throws, so the handle is
        // closed here by hand.
        zip_discard(zip_);
        throw WorkbookReadError("too many zip entries");
    }
}

// The body runs before the members are destroyed, so backing_ still holds the bytes of a memory
// source while the archive closes.
ZipArchive::~ZipArchive() { zip_discard(zip_); }

bool ZipArchive::has(const std::string& name) const { return zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE) >= 0; }

std::size_t ZipArchive::declaredSize(const std::string& name) {
    std::lock_guard lock(mutex_);
    const zip_int64_t index = zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE);
    zip_stat_t st;
    zip_stat_init(&st);
    if (index < 0 || zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return 0;
    // Where size_t is narrower than 64 bits, a larger size is clamped instead of wrapping round to
    // a small one.
    return static_cast<std::size_t>(std::min<zip_uint64_t>(st.size, SIZE_MAX));
}

namespace {

// Reads exactly size bytes of an open entry; false when it holds fewer or more.
bool readExactly(zip_file_t* f, char* out, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const zip_int64_t r = zip_fread(f, out + got, size - got);
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    char extra;
    return zip_fread(f, &extra, 1) == 0;  // longer than declared, or a read error
}

struct Decompressor {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    ~Decompressor() { libdeflate_free_decompressor(d); }
};

}  // namespace

std::optional<EntryBytes> ZipArchive::read(const std::string& name) {
    EntryBytes bytes;
    if (!read(name, bytes)) return std::nullopt;
    return bytes;
}

// When the entry is absent, the caller's buffer is left as it was. After an exception its contents
// may be undefined, because it is resized before the data has been verified.
bool ZipArchive::read(const std::string& name, EntryBytes& bytes) {
    std::unique_lock lock(mutex_);
    const zip_int64_t index = zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0) return false;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        throw WorkbookReadError("unreadable zip entry " + name);
    if (st.size > limits_.maxEntryBytes) throw WorkbookReadError("zip entry too large: " + name);
    // Subtracting cannot wrap: totalRead_ grows only after this test, so it stays within
    // maxTotalBytes. Adding st.size to it instead could overflow.
    if (st.size > limits_.maxTotalBytes - totalRead_)
        throw WorkbookReadError("zip entries too large together: " + name + " takes the parts read past " +
                        std::to_string(limits_.maxTotalBytes >> 20) + " MiB");
    // The declared size is trusted only as far as the packed bytes can hold
    // it: deflate expands at most 1032-fold, a stored entry not at all. A
    // header that claims more is refused before its memory is taken.
    constexpr zip_uint64_t kKnown = ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD;
    // Dividing the size avoids overflow in a product, and the + 1 leaves slack for rounding. With
    // 10 packed bytes, 12383 / 1032 = 11 passes, while 12384 / 1032 = 12 exceeds 11 and is
    // refused.
    if ((st.valid & kKnown) == kKnown &&
        ((st.comp_method == ZIP_CM_DEFLATE && st.size / 1032 > st.comp_size + 1) ||
         (st.comp_method == ZIP_CM_STORE && st.size > st.comp_size)))
        throw WorkbookReadError("corrupt zip entry " + name);
    // Charged before unpacking, so an entry that fails later, or is read twice, counts each time.
    totalRead_ += static_cast<std::size_t>(st.size);
    bytes.resize(static_cast<std::size_t>(st.size));

    // Deflated entries: the compressed bytes are read under the lock and
    // inflated outside it, so that threads reading several entries inflate
    // at once. The checksum is checked as the archive library would.
    constexpr zip_uint64_t kNeeded = ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_ENCRYPTION_METHOD;
    if ((st.valid & kNeeded) == kNeeded && st.comp_method == ZIP_CM_DEFLATE && st.encryption_method == ZIP_EM_NONE &&
        st.comp_size <= limits_.maxEntryBytes) {
        std::unique_ptr<char[]> packed(new char[st.comp_size + 1]);
        zip_file_t* f = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), ZIP_FL_COMPRESSED);
        if (!f) throw WorkbookReadError("cannot open zip entry " + name);
        const bool whole = readExactly(f, packed.get(), static_cast<std::size_t>(st.comp_size));
        zip_fclose(f);
        // From here on only local data and the caller's buffer are used, so the lock is no longer
        // needed.
        lock.unlock();
        if (!whole) throw WorkbookReadError("corrupt zip entry " + name);
        Decompressor inflater;
        if (!inflater.d) throw std::bad_alloc();
        std::size_t got = 0;
        const libdeflate_result r = libdeflate_deflate_decompress(inflater.d, packed.get(), st.comp_size,
                                                                  bytes.data(), bytes.size(), &got);
        // Given a place for the length, libdeflate also reports success for output shorter than
        // the buffer, hence the separate comparison of got.
        if (r != LIBDEFLATE_SUCCESS || got != bytes.size() ||
            libdeflate_crc32(0, bytes.data(), bytes.size()) != st.crc)
            throw WorkbookReadError("corrupt zip entry " + name);
        return true;
    }

    // Entries that are stored, encrypted, packed by another method or lacking some of the needed
    // fields go through libzip's own decoding, under the lock to the end.
    zip_file_t* f = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
    if (!f) throw WorkbookReadError("cannot open zip entry " + name);
    const bool whole = readExactly(f, bytes.data(), bytes.size());
    zip_fclose(f);
    if (!whole) throw WorkbookReadError("corrupt zip entry " + name);
    return true;
}

}  // namespace brovik::workbook::read::xlsx
