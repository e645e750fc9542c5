// SPDX-License-Identifier: GPL-3.0-or-later
#include "workbook/write/xls/CompoundFile.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace brovik::workbook::write::xls {

namespace {

// Wraps one stream, already sitting behind a header-sized hole, into a compound file by appending
// sectors and filling in the header last. The order on disk is stream data, a mini FAT sector for
// small streams, one directory sector, the FAT, then any DIFAT sectors. The in-memory FAT gains
// one entry per sector in that same order, so each append to the buffer needs its matching entries
// before the next part is laid out. Header fields and tables refer to parts by sector number,
// where sector 0 starts right after the header.
constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
// Same value as kFreeSect, but used for directory entry links rather than for sector numbers.
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::size_t kMiniSectorSize = 64;
constexpr std::size_t kEntriesPerSector = kSectorSize / 4;  // 128 sector numbers
constexpr std::size_t kHeaderDifatEntries = 109;
constexpr std::size_t kDirEntrySize = 128;

void put16(std::string& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}

void put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::size_t sectorsFor(std::size_t bytes) { return (bytes + kSectorSize - 1) / kSectorSize; }

// Appends sector numbers as a run of whole sectors, padding with FREESECT.
void appendTable(std::string& out, const std::vector<std::uint32_t>& entries, std::size_t sectorCount) {
    std::size_t start = out.size();
    // The space is made first because put32 overwrites bytes in place. The caller must pass a
    // sectorCount that holds every entry, at 128 per sector.
    out.resize(start + sectorCount * kSectorSize, '\xFF');
    for (std::size_t i = 0; i < entries.size(); ++i) put32(out, start + 4 * i, entries[i]);
}

// One directory entry at `at`.
void putDirEntry(std::string& out, std::size_t at, std::string_view name, std::uint8_t type,
                 std::uint32_t child, std::uint32_t start, std::uint32_t size) {
    // Each ASCII byte becomes one UTF-16 unit. The terminating zero is not written here; it comes
    // from the zero-filled directory sector.
    for (std::size_t i = 0; i < name.size(); ++i) put16(out, at + 2 * i, static_cast<unsigned char>(name[i]));
    // The length is in bytes and counts the terminator: "Workbook" gives (8 + 1) * 2 = 18.
    put16(out, at + 64, static_cast<std::uint16_t>((name.size() + 1) * 2));
    out[at + 66] = static_cast<char>(type);
    out[at + 67] = 1;  // black
    put32(out, at + 68, kNoStream);
    put32(out, at + 72, kNoStream);
    put32(out, at + 76, child);
    put32(out, at + 116, start);
    put32(out, at + 120, size);
}

// An unused directory slot: no name, no siblings, no child.
void putEmptyDirEntry(std::string& out, std::size_t at) {
    put32(out, at + 68, kNoStream);
    put32(out, at + 72, kNoStream);
    put32(out, at + 76, kNoStream);
}

}  // namespace

void finishCompoundFile(std::string& buffer, std::string_view streamName) {
    if (buffer.size() < kHeaderSize) throw std::invalid_argument("compound file: no room for the header");
    // With its terminator, a 31-character name fills the 64-byte name field exactly; a longer one
    // would run into the length and type fields.
    if (streamName.empty() || streamName.size() > 31) throw std::invalid_argument("compound file: bad stream name");
    const std::size_t streamSize = buffer.size() - kHeaderSize;
    // Keeps the size and all sector numbers well within the 32-bit fields they are cast to below.
    if (streamSize > 0x7F000000u) throw std::length_error("compound file: stream too large");

    // An empty stream is not treated as mini: it gets no sectors, and its chain start is the end
    // marker.
    const bool mini = streamSize > 0 && streamSize < kMiniStreamCutoff;
    // Sectors holding the stream itself (for a small stream: the mini stream
    // container, which is the root entry's stream).
    const std::size_t dataSectors = sectorsFor(streamSize);
    // Pads the last data sector with zeros. streamSize was taken before this, so the directory
    // still records the unpadded length.
    buffer.resize(kHeaderSize + dataSectors * kSectorSize, '\0');

    std::size_t next = dataSectors;
    std::uint32_t miniFatStart = kEndOfChain;
    std::size_t miniFatSectors = 0;
    std::vector<std::uint32_t> fat;
    // Appends a chain of `count` consecutive sectors to the FAT. The entry's index is the sector
    // it describes, so `first` must equal fat.size(): chain(5, 3) pushes 6, 7 and the end marker
    // as entries 5 to 7. A count of zero adds nothing.
    auto chain = [&fat](std::size_t first, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            fat.push_back(i + 1 < count ? static_cast<std::uint32_t>(first + i + 1) : kEndOfChain);
    };
    chain(0, dataSectors);

    if (mini) {
        // One mini FAT sector maps 128 mini sectors = 8 KiB, more than the cutoff.
        std::size_t miniSectors = (streamSize + kMiniSectorSize - 1) / kMiniSectorSize;
        // Links the 64-byte mini sectors in sequence, numbered from 0 within the container. A
        // 100-byte stream takes two, giving the entries 1 and the end marker.
        std::vector<std::uint32_t> miniFat;
        for (std::size_t i = 0; i < miniSectors; ++i)
            miniFat.push_back(i + 1 < miniSectors ? static_cast<std::uint32_t>(i + 1) : kEndOfChain);
        miniFatStart = static_cast<std::uint32_t>(next);
        miniFatSectors = 1;
        appendTable(buffer, miniFat, 1);
        chain(next, 1);
        next += 1;
    }

    const std::size_t dirSector = next;
    {
        std::size_t at = buffer.size();
        buffer.resize(at + kSectorSize, '\0');
        // For a small stream the root entry owns the container, which begins at sector 0, and its
        // size is rounded up to whole mini sectors: 100 bytes give 128.
        std::uint32_t rootStart = mini ? 0 : kEndOfChain;
        std::uint32_t rootSize = mini ? static_cast<std::uint32_t>(((streamSize + kMiniSectorSize - 1) /
                                                                     kMiniSectorSize) * kMiniSectorSize)
                                      : 0;
        putDirEntry(buffer, at, "Root Entry", 5, 1, rootStart, rootSize);
        // 0 means sector 0 for a large stream and mini sector 0 for a small one. The data lies at
        // the same file offset either way.
        std::uint32_t streamStart = streamSize == 0 ? kEndOfChain : 0;
        putDirEntry(buffer, at + kDirEntrySize, streamName, 2, kNoStream, streamStart,
                    static_cast<std::uint32_t>(streamSize));
        // A directory sector has four 128-byte slots. The two spare ones need explicit "no stream"
        // links, since the zero fill would read as links to entry 0.
        putEmptyDirEntry(buffer, at + 2 * kDirEntrySize);
        putEmptyDirEntry(buffer, at + 3 * kDirEntrySize);
        chain(dirSector, 1);
        next += 1;
    }

    // The FAT must also map its own sectors and the DIFAT sectors.
    std::size_t fatSectors = 0, difatSectors = 0;
    // Allocation sectors take up entries themselves, so the counts are recomputed until they
    // settle. With next = 128, one FAT sector seems enough, but it makes 129 sectors and so needs
    // two; 130 still fit in two, and the loop ends.
    for (;;) {
        std::size_t total = next + fatSectors + difatSectors;
        std::size_t needFat = (total + kEntriesPerSector - 1) / kEntriesPerSector;
        // Rounds up the FAT sectors beyond the header's 109 in groups of 127: 110 to 236 FAT
        // sectors need one DIFAT sector, 237 need two.
        std::size_t needDifat =
            needFat > kHeaderDifatEntries ? (needFat - kHeaderDifatEntries + kEntriesPerSector - 2) /
                                                (kEntriesPerSector - 1)
                                          : 0;
        if (needFat == fatSectors && needDifat == difatSectors) break;
        fatSectors = needFat;
        difatSectors = needDifat;
    }
    const std::size_t fatStart = next;
    const std::size_t difatStart = fatStart + fatSectors;
    // These sectors are marked by kind instead of being chained; readers find them through the
    // DIFAT and the header.
    for (std::size_t i = 0; i < fatSectors; ++i) fat.push_back(kFatSect);
    for (std::size_t i = 0; i < difatSectors; ++i) fat.push_back(kDifSect);
    appendTable(buffer, fat, fatSectors);

    // DIFAT sectors: 127 FAT sector numbers each, then the next DIFAT sector.
    for (std::size_t d = 0; d < difatSectors; ++d) {
        std::vector<std::uint32_t> entries;
        for (std::size_t k = 0; k < kEntriesPerSector - 1; ++k) {
            // The header lists FAT sectors 0 to 108, so DIFAT sector 0 starts at index 109 and
            // sector 1 at 236.
            std::size_t fatIndex = kHeaderDifatEntries + d * (kEntriesPerSector - 1) + k;
            entries.push_back(fatIndex < fatSectors ? static_cast<std::uint32_t>(fatStart + fatIndex) : kFreeSect);
        }
        entries.push_back(d + 1 < difatSectors ? static_cast<std::uint32_t>(difatStart + d + 1) : kEndOfChain);
        appendTable(buffer, entries, 1);
    }

    // The header.
    std::string& h = buffer;
    static const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    for (int i = 0; i < 8; ++i) h[static_cast<std::size_t>(i)] = static_cast<char>(kSignature[i]);
    // Clears whatever the hole held, so that fields not set below are zero.
    for (std::size_t i = 8; i < kHeaderSize; ++i) h[i] = 0;
    put16(h, 24, 0x003E);  // minor version
    put16(h, 26, 0x0003);  // major version 3: 512-byte sectors
    put16(h, 28, 0xFFFE);  // little-endian
    put16(h, 30, 9);       // sector size 2^9
    put16(h, 32, 6);       // mini sector size 2^6
    put32(h, 40, 0);       // directory sector count (must be 0 in version 3)
    put32(h, 44, static_cast<std::uint32_t>(fatSectors));
    put32(h, 48, static_cast<std::uint32_t>(dirSector));
    put32(h, 52, 0);
    put32(h, 56, static_cast<std::uint32_t>(kMiniStreamCutoff));
    put32(h, 60, miniFatStart);
    put32(h, 64, static_cast<std::uint32_t>(miniFatSectors));
    put32(h, 68, difatSectors ? static_cast<std::uint32_t>(difatStart) : kEndOfChain);
    put32(h, 72, static_cast<std::uint32_t>(difatSectors));
    // The 109 slots start at byte 76 and end exactly at byte 512, the end of the header.
    for (std::size_t i = 0; i < kHeaderDifatEntries; ++i)
        put32(h, 76 + 4 * i, i < fatSectors ? static_cast<std::uint32_t>(fatStart + i) : kFreeSect);
}

// Copies the stream behind a zeroed header hole, the layout finishCompoundFile expects.
std::string makeCompoundFile(std::string_view streamName, std::string_view stream) {
    std::string buffer(kHeaderSize, '\0');
    buffer.append(stream);
    finishCompoundFile(buffer, streamName);
    return buffer;
}

}  // namespace brovik::workbook::write::xls
