// SPDX-License-Identifier: GPL-3.0-or-later
#include "workbook/write/xlsx/ZipWriter.h"

#include <charconv>
#include <cstring>

#include "model/Error.h"
#include "text/Utf8.h"
#include "workbook/write/Workbook.h"

namespace brovik::workbook::write::xlsx {

namespace {

// Writes the zip format by hand around zlib's raw deflate. PartWriter gathers XML text and passes
// it on in pieces of about kChunk bytes; ZipWriter compresses them straight into the caller's
// string. Sizes and checksum are known only once an entry's data is through, so begin() leaves
// zeros in the local header and end() patches them. One z_stream serves all entries in turn, so
// entries cannot overlap: each needs begin, writes and end, and finish() comes after the last.
constexpr std::size_t kChunk = 1 << 20;  // XML handed to deflate at a time
constexpr int kDeflateLevel = 1;         // the text is regular; level 1 packs it nearly as tight, much faster
constexpr std::uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01

// Zip fields are little-endian whatever the machine: 20 becomes the bytes 14 00 in hex.
void put16(std::string& out, std::uint16_t v) {
    const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    out.append(b, 2);
}
void put32(std::string& out, std::uint32_t v) {
    char b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    out.append(b, 4);
}
// Overwrites four bytes in place, so at + 4 must not exceed the string's size.
void patch32(std::string& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

ZipWriter::ZipWriter(std::string& out) : out_(out), buffer_(new unsigned char[kChunk]) {
    // Zeroed allocator fields make zlib use its own default allocation.
    std::memset(&z_, 0, sizeof z_);
    // The negative window bits ask for raw deflate with a 32 KiB window and no zlib header or
    // trailer, which is the form a zip entry holds.
    if (deflateInit2(&z_, kDeflateLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw WorkbookWriteError("Cannot start the compressor.");
}

ZipWriter::~ZipWriter() { deflateEnd(&z_); }

// Writes the local header, 30 fixed bytes and then the name; end() relies on this layout for its
// offsets.
void ZipWriter::begin(std::string name) {
    Entry e;
    e.name = std::move(name);
    e.offset = static_cast<std::uint32_t>(out_.size());
    entries_.push_back(std::move(e));
    put32(out_, 0x04034b50);
    put16(out_, 20);  // version needed
    put16(out_, 0);   // flags
    put16(out_, 8);   // deflate
    put16(out_, 0);   // time
    put16(out_, kDosDate);
    put32(out_, 0);  // crc, sizes: patched in end()
    put32(out_, 0);
    put32(out_, 0);
    put16(out_, static_cast<std::uint16_t>(entries_.back().name.size()));
    put16(out_, 0);
    out_ += entries_.back().name;
    crc_ = crc32(0, nullptr, 0);
    size_ = 0;
    // Starts an independent stream for this entry while keeping the compressor's allocated memory.
    deflateReset(&z_);
}

// Checksum and size cover the bytes before compression, as the zip headers require.
void ZipWriter::write(std::string_view data) {
    crc_ = crc32_z(crc_, reinterpret_cast<const Bytef*>(data.data()), data.size());
    size_ += data.size();
    run(data, Z_NO_FLUSH);
}

void ZipWriter::end() {
    run({}, Z_FINISH);
    Entry& e = entries_.back();
    e.crc = static_cast<std::uint32_t>(crc_);
    e.size = static_cast<std::uint32_t>(size_);
    // What follows the header and name is the packed data: an entry at offset 1000 with a 10-byte
    // name, ending at 1540, has 500 packed bytes.
    e.packed = static_cast<std::uint32_t>(out_.size() - e.offset - 30 - e.name.size());
    // These headers hold 32-bit sizes and offsets, so an entry or archive past 4 GiB - 1 is
    // refused before its header is patched.
    if (size_ > 0xFFFFFFFFull || out_.size() > 0xFFFFFFFFull) throw WorkbookWriteError("The workbook is too large.");
    patch32(out_, e.offset + 14, e.crc);
    patch32(out_, e.offset + 18, e.packed);
    patch32(out_, e.offset + 22, e.size);
}

// Repeats each entry's data in a 46-byte record plus name, then closes with the 22-byte end record
// by which readers find the directory.
void ZipWriter::finish() {
    const auto directory = static_cast<std::uint32_t>(out_.size());
    for (const Entry& e : entries_) {
        put32(out_, 0x02014b50);
        put16(out_, 20);  // made by
        put16(out_, 20);  // needed
        put16(out_, 0);
        put16(out_, 8);
        put16(out_, 0);
        put16(out_, kDosDate);
        put32(out_, e.crc);
        put32(out_, e.packed);
        put32(out_, e.size);
        put16(out_, static_cast<std::uint16_t>(e.name.size()));
        put16(out_, 0);  // extra
        put16(out_, 0);  // comment
        put16(out_, 0);  // disk
        put16(out_, 0);  // internal attributes
        put32(out_, 0);  // external attributes
        put32(out_, e.offset);
        out_ += e.name;
    }
    const auto directorySize = static_cast<std::uint32_t>(out_.size() - directory);
    put32(out_, 0x06054b50);
    put16(out_, 0);
    put16(out_, 0);
    // The entry count appears twice: for this disk and for the whole archive, equal in a
    // single-file zip.
    put16(out_, static_cast<std::uint16_t>(entries_.size()));
    put16(out_, static_cast<std::uint16_t>(entries_.size()));
    put32(out_, directorySize);
    put32(out_, directory);
    put16(out_, 0);
}

void ZipWriter::run(std::string_view data, int flush) {
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z_.avail_in = static_cast<uInt>(data.size());
    do {
        z_.next_out = buffer_.get();
        z_.avail_out = static_cast<uInt>(kChunk);
        // Z_BUF_ERROR is let through: it only means no progress was possible, as when the previous
        // round exactly filled the buffer.
        if (deflate(&z_, flush) == Z_STREAM_ERROR) throw WorkbookWriteError("The compressor failed.");
        out_.append(reinterpret_cast<const char*>(buffer_.get()), kChunk - z_.avail_out);
    } while (z_.avail_out == 0 || (flush == Z_FINISH && z_.avail_in > 0));
}

PartWriter::PartWriter(ZipWriter& zip, std::string name) : zip_(zip) {
    zip_.begin(std::move(name));
    // The room above kChunk lets the piece that crosses the threshold usually fit without a
    // reallocation.
    text_.reserve(kChunk + 4096);
    text_ = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
}

PartWriter& PartWriter::operator<<(std::string_view s) {
    text_ += s;
    if (text_.size() >= kChunk) flush();
    return *this;
}

PartWriter& PartWriter::operator<<(std::uint64_t v) {
    // The largest 64-bit value has 20 digits, so 24 bytes suffice.
    char b[24];
    auto r = std::to_chars(b, b + sizeof b, v);
    return *this << std::string_view(b, static_cast<std::size_t>(r.ptr - b));
}

// Appends without checking the threshold; the next << or close() passes the text on.
PartWriter& PartWriter::escaped(std::string_view utf8) {
    for (char ch : utf8::wellFormed(utf8)) {
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '&': text_ += "&amp;"; break;
            case '<': text_ += "&lt;"; break;
            case '>': text_ += "&gt;"; break;
            case '"': text_ += "&quot;"; break;
            default:
                // Compared as unsigned, so UTF-8 bytes from 0x80 up are not taken for control
                // characters. A vertical tab, 0x0B, becomes _x000B_.
                if (c < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') {
                    // Not allowed in XML 1.0; spreadsheets spell it _xHHHH_.
                    static const char* hex = "0123456789ABCDEF";
                    text_ += "_x00";
                    text_ += hex[c >> 4];
                    text_ += hex[c & 15];
                    text_ += '_';
                } else {
                    text_ += ch;
                }
        }
    }
    return *this;
}

// Must be called explicitly, as there is no destructor to do it; the remaining text has to reach
// the entry before end() finishes the stream.
void PartWriter::close() {
    flush();
    zip_.end();
}

void PartWriter::flush() {
    zip_.write(text_);
    text_.clear();
}

}  // namespace brovik::workbook::write::xlsx
