// SPDX-License-Identifier: GPL-3.0-or-later
#include "workbook/read/xls/XlsPrecheck.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

namespace brovik::workbook::read::xls {

namespace {

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kLastRegular = 0xFFFFFFFA;  // sector numbers above are markers
constexpr std::size_t kHeaderFat = 109;              // FAT sector numbers held in the header
constexpr std::size_t kEntryBytes = 128;             // one directory entry
constexpr std::size_t kNameField = 64;               // its UTF-16 name field

std::uint32_t u32(std::string_view s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

std::uint16_t u16(std::string_view s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) |
                                      (static_cast<unsigned char>(s[at + 1]) << 8));
}

struct Compound {
    std::string_view file;
    std::size_t sector = 512;
    std::vector<std::uint32_t> fat;

    std::size_t sectorCount() const { return file.size() / sector; }
    // The bytes of sector n, or empty when it lies past the file's end.
    std::string_view at(std::uint32_t n) const {
        const std::size_t offset = (static_cast<std::size_t>(n) + 1) * sector;
        if (n > kLastRegular || offset + sector > file.size()) return {};
        return file.substr(offset, sector);
    }
    // The sectors of the chain from first, or nullopt for a chain that leaves
    // the file, loops or runs longer than the file has sectors.
    std::optional<std::vector<std::uint32_t>> chain(std::uint32_t first) const {
        std::vector<std::uint32_t> out;
        for (std::uint32_t n = first; n != kEndOfChain;) {
            if (n >= fat.size() || out.size() > sectorCount()) return std::nullopt;
            out.push_back(n);
            n = fat[n];
        }
        return out;
    }
};

// The FAT from the sector numbers the header and the DIFAT chain list.
std::optional<std::string> readFat(Compound& c) {
    const std::string_view f = c.file;
    const std::uint32_t fatSectors = u32(f, 0x2C);
    if (fatSectors > c.sectorCount()) return "damaged sector table";
    std::vector<std::uint32_t> fatList;
    for (std::size_t i = 0; i < kHeaderFat && fatList.size() < fatSectors; ++i) fatList.push_back(u32(f, 0x4C + 4 * i));
    std::uint32_t difat = u32(f, 0x44);
    const std::size_t perDifat = c.sector / 4 - 1;
    for (std::size_t hops = 0; fatList.size() < fatSectors; ++hops) {
        const std::string_view s = c.at(difat);
        if (s.empty() || hops > c.sectorCount()) return "damaged sector table";
        for (std::size_t i = 0; i < perDifat && fatList.size() < fatSectors; ++i) fatList.push_back(u32(s, 4 * i));
        difat = u32(s, 4 * perDifat);
    }
    for (std::uint32_t n : fatList) {
        const std::string_view s = c.at(n);
        if (s.empty()) return "damaged sector table";
        for (std::size_t i = 0; i < c.sector / 4; ++i) c.fat.push_back(u32(s, 4 * i));
    }
    return std::nullopt;
}

// Bytes of a stream held in regular sectors (at most `size` of them).
std::optional<std::string> streamBytes(const Compound& c, std::uint32_t first, std::uint64_t size) {
    const auto sectors = c.chain(first);
    if (!sectors) return std::nullopt;
    std::string out;
    for (std::uint32_t n : *sectors) {
        if (out.size() >= size) break;
        out.append(c.at(n));
    }
    if (out.size() < size) return std::nullopt;
    out.resize(static_cast<std::size_t>(size));
    return out;
}

// Records whose text FreeXL copies by the character count stored in the
// record: the count must fit the record (1 or 2 bytes a character, as the
// flags byte says). FORMAT: index (2), count (2), flags, characters;
// LABEL and RSTRING: row, column, format (2 each), count (2), flags;
// BOUNDSHEET: position (4), state, kind, count (1), flags.
bool stringFits(std::uint16_t type, std::string_view body) {
    std::size_t countAt = 0, countBytes = 2;
    switch (type) {
        case 0x041E: countAt = 2; break;
        case 0x0204:
        case 0x00D6: countAt = 6; break;
        case 0x0085: countAt = 6, countBytes = 1; break;
        default: return true;
    }
    const std::size_t flagsAt = countAt + countBytes;
    if (body.size() < flagsAt + 1) return false;
    const std::size_t count = countBytes == 2 ? u16(body, countAt) : static_cast<unsigned char>(body[countAt]);
    const std::size_t width = (static_cast<unsigned char>(body[flagsAt]) & 1) ? 2 : 1;
    return flagsAt + 1 + count * width <= body.size();
}

// The stream's records end inside it (FreeXL copies a record by its length
// field); DIMENSIONS records (0x0200, BIFF8: first row, last row + 1 as 32
// bits, first column, last column + 1 as 16 bits) claim no more cells than
// allowed, and a worksheet (from its BOF record on) holds one of them:
// FreeXL would allocate a second cell table over the first.
std::optional<std::string> checkRecords(std::string_view stream, std::size_t maxCells) {
    int inSheet = 0;
    std::size_t pos = 0;
    for (; pos + 4 <= stream.size();) {
        const std::uint16_t type = u16(stream, pos), length = u16(stream, pos + 2);
        if (pos + 4 + length > stream.size()) {
            // Zeros after the last record pad a stream (Excel pads small ones).
            if (stream.find_first_not_of('\0', pos) == std::string_view::npos) break;
            return std::string("a record runs past the workbook stream's end");
        }
        if (type == 0x0809) inSheet = 0;
        if (!stringFits(type, stream.substr(pos + 4, length)))
            return std::string("a text runs past the end of its record");
        if (type == 0x0200 && ++inSheet > 1) return std::string("a worksheet has two size records");
        if (type == 0x0200 && length >= 14) {
            const std::uint32_t firstRow = u32(stream, pos + 4), endRow = u32(stream, pos + 8);
            const std::uint16_t firstCol = u16(stream, pos + 12), endCol = u16(stream, pos + 14);
            const std::uint64_t rows = endRow > firstRow ? endRow - firstRow : 0;
            const std::uint64_t cols = endCol > firstCol ? endCol - firstCol : 0;
            if (rows * cols > maxCells)
                return "a worksheet claims " + std::to_string(rows) + " x " + std::to_string(cols) +
                       " cells, more than the file can hold";
        }
        pos += 4 + length;
    }
    return std::nullopt;
}

// A stream below the cutoff lies in 64-byte mini sectors inside the root
// entry's stream, chained by the mini FAT.
std::optional<std::string> miniStreamBytes(const Compound& c, std::string_view rootEntry, std::uint32_t first,
                                           std::uint64_t size) {
    const auto container = streamBytes(c, u32(rootEntry, 116), u32(rootEntry, 120));
    const auto miniFatBytes = streamBytes(c, u32(c.file, 0x3C), std::uint64_t{u32(c.file, 0x40)} * c.sector);
    if (!container || !miniFatBytes) return std::nullopt;
    constexpr std::size_t kMini = 64;
    std::string out;
    std::size_t hops = 0;
    for (std::uint32_t n = first; out.size() < size; n = u32(*miniFatBytes, 4 * std::size_t{n})) {
        if (std::size_t{n} * 4 + 4 > miniFatBytes->size() || (std::size_t{n} + 1) * kMini > container->size() ||
            ++hops > container->size() / kMini)
            return std::nullopt;
        out.append(container->substr(std::size_t{n} * kMini, kMini));
    }
    out.resize(static_cast<std::size_t>(size));
    return out;
}

}  // namespace

std::optional<std::string> xlsPrecheckProblem(std::string_view file, std::size_t maxCells) {
    if (file.size() < 512 || std::memcmp(file.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0)
        return "damaged compound-document header";
    const std::uint16_t shift = u16(file, 0x1E);
    if (shift != 9 && shift != 12) return "damaged compound-document header";
    Compound c{file, std::size_t{1} << shift, {}};
    if (auto problem = readFat(c)) return problem;

    const auto directory = c.chain(u32(file, 0x30));
    if (!directory || directory->empty()) return "damaged directory";
    std::vector<std::string_view> entries;
    for (std::uint32_t n : *directory) {
        const std::string_view s = c.at(n);
        if (s.empty()) return "damaged directory";
        for (std::size_t e = 0; e + kEntryBytes <= s.size(); e += kEntryBytes) {
            const std::string_view entry = s.substr(e, kEntryBytes);
            const std::uint16_t nameBytes = u16(entry, kNameField);
            if (nameBytes > kNameField || nameBytes % 2 != 0) return "damaged directory entry";
            entries.push_back(entry);
        }
    }
    if (static_cast<std::uint8_t>(entries.front()[66]) != 5) return "damaged directory";  // the root entry
    const std::uint32_t cutoff = u32(file, 0x38);
    for (std::string_view entry : entries) {
        // The workbook stream: "Workbook", or "Book" in older files, found
        // by its name whatever kind the entry claims (as FreeXL finds it).
        std::string name;
        for (std::size_t i = 0; i + 2 <= u16(entry, kNameField) && entry[i] != 0; i += 2)
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(entry[i])));
        if (entry.data() == entries.front().data() || (name != "workbook" && name != "book")) continue;
        const std::uint64_t size = u32(entry, 120);
        if (size > file.size()) return "damaged workbook stream";
        const auto stream = size >= cutoff ? streamBytes(c, u32(entry, 116), size)
                                           : miniStreamBytes(c, entries.front(), u32(entry, 116), size);
        if (!stream) return "damaged workbook stream";
        // Cells without a record cost the file nothing, but a table far
        // larger than the stream's records is no honest sheet.
        const std::size_t allowed = std::min(maxCells, std::size_t{65536} + 64 * stream->size());
        if (auto why = checkRecords(*stream, allowed)) return why;
    }
    return std::nullopt;
}

}  // namespace brovik::workbook::read::xls
