// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The record layer of the .xls writer, shared by the workbook globals
// (BiffGlobals) and the worksheets (BiffSheet): record
// types, the stream builder and the encodings both need. BIFF8 record
// layouts follow the public MS-XLS documentation.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/Utf8.h"
#include "workbook/write/Workbook.h"

namespace brovik::workbook::write::xls {

// Record types.
enum : std::uint16_t {
    kBof = 0x0809,
    kEof = 0x000A,
    kInterfaceHdr = 0x00E1,
    kMms = 0x00C1,
    kInterfaceEnd = 0x00E2,
    kWriteAccess = 0x005C,
    kCodePage = 0x0042,
    kDsf = 0x0161,
    kTabId = 0x013D,
    kWindowProtect = 0x0019,
    kProtect = 0x0012,
    kPassword = 0x0013,
    kProt4Rev = 0x01AF,
    kProt4RevPass = 0x01BC,
    kBackup = 0x0040,
    kHideObj = 0x008D,
    kWindow1 = 0x003D,
    kDateMode = 0x0022,
    kPrecision = 0x000E,
    kRefreshAll = 0x01B7,
    kBookBool = 0x00DA,
    kFont = 0x0031,
    kFormat = 0x041E,
    kXf = 0x00E0,
    kStyle = 0x0293,
    kPalette = 0x0092,
    kUsesElfs = 0x0160,
    kBoundSheet = 0x0085,
    kCountry = 0x008C,
    kSst = 0x00FC,
    kContinue = 0x003C,
    kExtSst = 0x00FF,
    kIndex = 0x020B,
    kCalcMode = 0x000D,
    kCalcCount = 0x000C,
    kRefMode = 0x000F,
    kIteration = 0x0011,
    kDelta = 0x0010,
    kSaveRecalc = 0x005F,
    kPrintHeaders = 0x002A,
    kPrintGridlines = 0x002B,
    kGridSet = 0x0082,
    kGuts = 0x0080,
    kDefaultRowHeight = 0x0225,
    kWsBool = 0x0081,
    kHeader = 0x0014,
    kFooter = 0x0015,
    kHCenter = 0x0083,
    kVCenter = 0x0084,
    kSetup = 0x00A1,
    kDefColWidth = 0x0055,
    kColInfo = 0x007D,
    kDimensions = 0x0200,
    kRow = 0x0208,
    kDbCell = 0x00D7,
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
    kRk = 0x027E,
    kMulRk = 0x00BD,
    kMulBlank = 0x00BE,
    kBlank = 0x0201,
    kWindow2 = 0x023E,
    kMergedCells = 0x00E5,
    kSupBook = 0x01AE,
    kExternSheet = 0x0017,
    kName = 0x0018,
};

// Data bytes a record may carry; longer contents continue in CONTINUE records.
constexpr std::size_t kMaxRecordData = 8224;
constexpr std::size_t kMergesPerRecord = 1026;
constexpr std::size_t kStyleXfCount = 15;  // XF 0..14 are style formats
constexpr StyleId kDefaultCellXf = kFirstStyleId - 1;
constexpr std::size_t kMaxXfs = kMaxCellFormats;
constexpr std::uint16_t kAutoBorderColour = 0x40;
constexpr std::uint16_t kAutoForeground = 0x40;
constexpr std::uint16_t kAutoBackground = 0x41;
constexpr std::uint16_t kRegularFont = 0;
constexpr std::uint16_t kBoldFont = 5;  // font index 4 does not exist in BIFF
constexpr std::uint32_t kRowBlock = 32;

// Whether every character fits in one byte (the compressed form of a text).
bool fitsOneByte(const std::u16string& s);

// Appends records to the workbook stream. Positions are stream offsets (the
// stream starts `base` bytes into the buffer).
class RecordWriter {
public:
    RecordWriter(std::string& out, std::size_t base) : out_(out), base_(base) {}

    std::size_t pos() const { return out_.size() - base_; }

    void begin(std::uint16_t type) {
        start_ = out_.size();
        u16(type);
        u16(0);
    }
    void end() {
        std::size_t len = out_.size() - start_ - 4;
        if (len > kMaxRecordData) throw WorkbookWriteError("internal: record too long");
        patch16(start_ + 2, static_cast<std::uint16_t>(len));
    }
    std::size_t dataLength() const { return out_.size() - start_ - 4; }
    std::size_t recordStart() const { return start_; }

    // A record with a fixed body given as 16-bit words.
    void words(std::uint16_t type, std::initializer_list<std::uint16_t> body) {
        begin(type);
        for (auto w : body) u16(w);
        end();
    }

    void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void u16(std::uint16_t v) {
        char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
        out_.append(b, 2);
    }
    void u32(std::uint32_t v) {
        char b[4];
        for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        out_.append(b, 4);
    }
    void f64(double d) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        char b[8];
        for (int i = 0; i < 8; ++i) b[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
        out_.append(b, 8);
    }
    void bytes(const char* p, std::size_t n) { out_.append(p, n); }
    void zeros(std::size_t n) { out_.append(n, '\0'); }

    // Text with a 16-bit length (XLUnicodeString).
    void text16(const std::u16string& s) {
        u16(static_cast<std::uint16_t>(s.size()));
        chars(s);
    }
    // Text with an 8-bit length (ShortXLUnicodeString).
    void shortText(const std::u16string& s) {
        u8(static_cast<std::uint8_t>(s.size()));
        chars(s);
    }
    // Flag byte and characters: one byte each when every character fits.
    void chars(const std::u16string& s) {
        bool compressed = fitsOneByte(s);
        u8(compressed ? 0 : 1);
        for (char16_t c : s) {
            if (compressed) u8(static_cast<std::uint8_t>(c));
            else u16(c);
        }
    }

    void patch16(std::size_t at, std::uint16_t v) {
        out_[at] = static_cast<char>(v & 0xFF);
        out_[at + 1] = static_cast<char>(v >> 8);
    }
    void patch32AtStream(std::size_t streamPos, std::uint32_t v) {
        std::size_t at = base_ + streamPos;
        for (int i = 0; i < 4; ++i) out_[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }

    std::string& buffer() { return out_; }

private:
    std::string& out_;
    std::size_t base_;
    std::size_t start_ = 0;
};

// BOF of the globals (0x0005) or of a worksheet (0x0010).
void writeBof(RecordWriter& w, std::uint16_t substream);

// The 4-byte RK form of a number when it holds the value exactly: a 30-bit
// integer, or the upper 30 bits of the double, either possibly scaled by 100
// (the reader divides by 100). Numbers without such a form take a NUMBER record.
std::optional<std::uint32_t> rkValue(double v);

}  // namespace brovik::workbook::write::xls
