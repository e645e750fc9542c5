// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A zip archive written into a string, one deflated entry at a time, and the
// XML text of one package part handed to its entry in chunks. Every entry
// carries the same fixed time stamp, so equal workbooks give equal bytes.

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brovik::workbook::write::xlsx {

class ZipWriter {
public:
    explicit ZipWriter(std::string& out);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // An entry: begin, its bytes in any number of writes, end.
    void begin(std::string name);
    void write(std::string_view data);
    void end();
    // The central directory, after the last entry.
    void finish();

private:
    struct Entry {
        std::string name;
        std::uint32_t offset = 0, crc = 0, size = 0, packed = 0;
    };
    void run(std::string_view data, int flush);

    std::string& out_;
    std::unique_ptr<unsigned char[]> buffer_;
    z_stream z_;
    std::vector<Entry> entries_;
    uLong crc_ = 0;
    std::size_t size_ = 0;
};

class PartWriter {
public:
    // Begins the part's entry and its XML declaration.
    PartWriter(ZipWriter& zip, std::string name);
    PartWriter& operator<<(std::string_view s);
    PartWriter& operator<<(std::uint64_t v);
    // Text content or an attribute value, escaped.
    PartWriter& escaped(std::string_view utf8);
    // Ends the part's entry.
    void close();

private:
    void flush();
    ZipWriter& zip_;
    std::string text_;
};

}  // namespace brovik::workbook::write::xlsx
