// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Read access to the entries of a zip archive (an .xlsx workbook), with the
// reader's size limits checked before anything is inflated.

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/read/Workbook.h"

typedef struct zip zip_t;
typedef struct zip_source zip_source_t;

namespace brovik::workbook::read::xlsx {

// The inflated bytes of one entry. The buffer is not zero-filled first: it
// is written once, by the inflater. Reused for a later entry, it keeps its
// memory when that one fits, so its pages are not faulted in again.
class EntryBytes {
public:
    EntryBytes() = default;
    explicit EntryBytes(std::size_t size) { resize(size); }
    // Makes room for size bytes; the contents are then undefined.
    void resize(std::size_t size) {
        if (size + 1 > capacity_) {
            // A quarter more, so that the next larger entry mostly fits.
            capacity_ = size + size / 4 + 1;
            data_.reset(new char[capacity_]);
        }
        size_ = size;
    }
    char* data() { return data_.get(); }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {data_.get(), size_}; }
    std::size_t capacity() const { return capacity_; }

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

class ZipArchive {
public:
    // Takes src (freed on failure too). backing holds the bytes a memory
    // source reads from, kept until the archive is closed. Throws WorkbookReadError.
    ZipArchive(zip_source_t* src, const Limits& limits, std::vector<char> backing = {});
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool has(const std::string& name) const;
    // The declared uncompressed size of an entry (0 when absent or unknown).
    std::size_t declaredSize(const std::string& name);
    // The uncompressed bytes of an entry; nullopt when absent. Throws
    // WorkbookReadError for an entry beyond the limits or one that does not inflate
    // to its declared size. Safe to call from several threads at once.
    std::optional<EntryBytes> read(const std::string& name);
    // The same into a buffer of the caller's; false when absent.
    bool read(const std::string& name, EntryBytes& into);

private:
    zip_t* zip_ = nullptr;
    Limits limits_;
    std::vector<char> backing_;
    std::size_t totalRead_ = 0;
    std::mutex mutex_;  // one archive handle reads one entry at a time
};

}  // namespace brovik::workbook::read::xlsx
