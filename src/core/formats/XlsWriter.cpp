// BIFF8 record layouts follow the public MS-XLS documentation; the container
// is written by CfbWriter.
#include "formats/XlsWriter.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#include "formats/AtomicFile.h"
#include "formats/CfbWriter.h"

namespace brovik::xls {

namespace {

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
    kBlank = 0x0201,
    kWindow2 = 0x023E,
    kMergedCells = 0x00E5,
};

// Data bytes a record may carry; longer contents continue in CONTINUE records.
constexpr std::size_t kMaxRecordData = 8224;
constexpr std::size_t kMergesPerRecord = 1026;
constexpr std::size_t kStyleXfCount = 15;  // XF 0..14 are style formats
constexpr StyleId kDefaultCellXf = kFirstStyleId - 1;
constexpr std::size_t kMaxXfs = 4050;
constexpr std::uint16_t kAutoBorderColour = 0x40;
constexpr std::uint16_t kAutoForeground = 0x40;
constexpr std::uint16_t kAutoBackground = 0x41;
constexpr std::uint16_t kRegularFont = 0;
constexpr std::uint16_t kBoldFont = 5;  // font index 4 does not exist in BIFF
constexpr std::uint32_t kRowBlock = 32;

// The default palette of Excel 97-2003, indices 8..63.
constexpr std::array<std::uint32_t, 56> kDefaultPalette = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// The locale-dependent built-in number formats that a workbook lists.
struct BuiltInFormat {
    std::uint16_t index;
    const char* code;
};
constexpr BuiltInFormat kBuiltInFormats[] = {
    {5, "\"$\"#,##0_);\\(\"$\"#,##0\\)"},
    {6, "\"$\"#,##0_);[Red]\\(\"$\"#,##0\\)"},
    {7, "\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)"},
    {8, "\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)"},
    {42, "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)"},
    {41, "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)"},
    {44, "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)"},
    {43, "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)"},
};

// UTF-8 to UTF-16 code units; a malformed sequence becomes U+FFFD.
std::u16string toUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp;
        std::size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        bool ok = i + len <= s.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (d & 0x3F);
        }
        static constexpr std::uint32_t kMinForLength[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (ok && (cp < kMinForLength[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

// UTF-16 code units back to UTF-8 (pairs of surrogates as one character).
std::string toUtf8(const std::u16string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::uint32_t cp = s[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00u);
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

bool fitsOneByte(const std::u16string& s) {
    return std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 0x100; });
}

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
        if (len > kMaxRecordData) throw XlsError("internal: record too long");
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

void writeBof(RecordWriter& w, std::uint16_t substream) {
    w.begin(kBof);
    w.u16(0x0600);  // BIFF8
    w.u16(substream);
    w.u16(0x0DBB);  // build
    w.u16(0x07CC);  // build year
    w.u32(0);       // file history
    w.u32(0x00000006);  // lowest BIFF version that can read everything
    w.end();
}

void writeFont(RecordWriter& w, bool bold) {
    static const std::u16string kArial = u"Arial";
    w.begin(kFont);
    w.u16(200);     // 10 points in twips
    w.u16(bold ? 1 : 0);  // the old bold flag (older readers look at it), no italic etc.
    w.u16(0x7FFF);  // automatic colour
    w.u16(bold ? 700 : 400);
    w.u16(0);  // no super/subscript
    w.u8(0);   // no underline
    w.u8(0);   // font family
    w.u8(0);   // character set
    w.u8(0);
    w.shortText(kArial);
    w.end();
}

// The number format of a count of decimals: the built-in "0" and "0.00",
// and kFirstCustomFormat + d for any other d; "General" (0) for none.
constexpr std::uint16_t kFirstCustomFormat = 164;
std::uint16_t numberFormatIndex(int decimals) {
    if (decimals < 0) return 0;
    if (decimals == 0) return 1;
    if (decimals == 2) return 2;
    return static_cast<std::uint16_t>(kFirstCustomFormat + decimals);
}

void writeXf(RecordWriter& w, std::uint16_t font, bool styleXf, std::uint8_t usedAttributes, const CellStyle& s) {
    w.begin(kXf);
    w.u16(font);
    w.u16(numberFormatIndex(s.decimals));
    // locked; a style XF has no parent (0xFFF), a cell XF the Normal style.
    w.u16(styleXf ? 0xFFF5 : 0x0001);
    w.u8(static_cast<std::uint8_t>(static_cast<std::uint8_t>(s.align) | (2 << 4)));  // vertical: bottom
    w.u8(0);  // no rotation
    w.u8(0);  // no indent
    w.u8(usedAttributes);
    auto colourOf = [](Line l) -> std::uint32_t { return l == Line::None ? 0 : kAutoBorderColour; };
    std::uint32_t border = static_cast<std::uint32_t>(s.left) | (static_cast<std::uint32_t>(s.right) << 4) |
                           (static_cast<std::uint32_t>(s.top) << 8) | (static_cast<std::uint32_t>(s.bottom) << 12) |
                           (colourOf(s.left) << 16) | (colourOf(s.right) << 23);
    w.u32(border);
    std::uint32_t pattern = s.fill ? 1u : 0u;
    w.u32(colourOf(s.top) | (colourOf(s.bottom) << 7) | (pattern << 26));
    std::uint16_t fore = s.fill ? s.fill : kAutoForeground;
    w.u16(static_cast<std::uint16_t>(fore | (kAutoBackground << 7)));
    w.end();
}

// The shared-string table. A string's characters may run over into a
// CONTINUE record, which then starts with the string's flag byte again; a
// string's 3-byte header is never split. The EXTSST hash table records where
// every dsst-th string starts.
void writeSst(RecordWriter& w, const std::vector<std::string>& strings, std::uint32_t totalRefs) {
    const std::size_t unique = strings.size();
    const std::size_t perBucket = std::max<std::size_t>(8, unique / 128 + 1);
    struct Bucket {
        std::uint32_t streamPos;
        std::uint16_t offsetInRecord;
    };
    std::vector<Bucket> buckets;

    w.begin(kSst);
    w.u32(totalRefs);
    w.u32(static_cast<std::uint32_t>(unique));
    for (std::size_t i = 0; i < unique; ++i) {
        std::u16string s = toUtf16(strings[i]);
        const bool compressed = fitsOneByte(s);
        const std::size_t charSize = compressed ? 1 : 2;
        // Header plus at least one character must fit in the current record.
        std::size_t need = 3 + (s.empty() ? 0 : charSize);
        if (w.dataLength() + need > kMaxRecordData) {
            w.end();
            w.begin(kContinue);
        }
        if (i % perBucket == 0)
            buckets.push_back({static_cast<std::uint32_t>(w.pos()),
                               static_cast<std::uint16_t>(w.buffer().size() - w.recordStart())});
        w.u16(static_cast<std::uint16_t>(s.size()));
        w.u8(compressed ? 0 : 1);
        std::size_t done = 0;
        while (done < s.size()) {
            std::size_t room = (kMaxRecordData - w.dataLength()) / charSize;
            if (room == 0) {
                w.end();
                w.begin(kContinue);
                w.u8(compressed ? 0 : 1);
                continue;
            }
            std::size_t n = std::min(room, s.size() - done);
            for (std::size_t k = 0; k < n; ++k) {
                char16_t c = s[done + k];
                if (compressed) w.u8(static_cast<std::uint8_t>(c));
                else w.u16(c);
            }
            done += n;
        }
    }
    w.end();

    w.begin(kExtSst);
    w.u16(static_cast<std::uint16_t>(perBucket));
    for (const auto& b : buckets) {
        w.u32(b.streamPos);
        w.u16(b.offsetInRecord);
        w.u16(0);
    }
    w.end();
}

// The 4-byte RK form of a number when it holds the value exactly: a 30-bit
// integer, or the upper 30 bits of the double, either possibly scaled by 100
// (the reader divides by 100). Numbers without such a form take a NUMBER record.
std::optional<std::uint32_t> rkValue(double v) {
    constexpr double kIntLimit = 536870912.0;  // 2^29
    auto asInt = [](double x) -> std::optional<std::uint32_t> {
        if (!(x >= -kIntLimit && x < kIntLimit) || x != std::floor(x)) return std::nullopt;
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(x)) << 2;
    };
    auto asUpperBits = [](double x) -> std::optional<std::uint32_t> {
        std::uint64_t bits;
        std::memcpy(&bits, &x, 8);
        if (bits & 0x3FFFFFFFFull) return std::nullopt;
        return static_cast<std::uint32_t>(bits >> 32);
    };
    if (auto i = asInt(v)) return *i | 2u;
    if (auto f = asUpperBits(v)) return *f;
    const double scaled = v * 100;
    if (auto i = asInt(scaled); i && static_cast<double>(static_cast<std::int32_t>(*i) >> 2) / 100 == v)
        return *i | 3u;
    if (auto f = asUpperBits(scaled)) {
        std::uint64_t bits = static_cast<std::uint64_t>(*f) << 32;
        double back;
        std::memcpy(&back, &bits, 8);
        if (back / 100 == v) return *f | 1u;
    }
    return std::nullopt;
}

std::size_t utf16Length(std::string_view s) { return toUtf16(s).size(); }

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool refusedInSheetName(char c) {
    return c == ':' || c == '\\' || c == '/' || c == '?' || c == '*' || c == '[' || c == ']' ||
           static_cast<unsigned char>(c) < 0x20;
}

// Cuts a UTF-8 text to at most `units` UTF-16 code units, on a character boundary.
std::string cutUtf16(std::string_view s, std::size_t units) {
    std::size_t count = 0, i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        std::size_t w = len == 4 ? 2 : 1;
        if (count + w > units || i + len > s.size()) break;
        count += w;
        i += len;
    }
    return std::string(s.substr(0, i));
}

}  // namespace

std::string wellFormedUtf8(std::string_view text) { return toUtf8(toUtf16(text)); }

std::string fixedDecimalsCode(int decimals) {
    std::string code = "0";
    if (decimals > 0) code += "." + std::string(static_cast<std::size_t>(decimals), '0');
    return code;
}

std::uint32_t defaultPaletteColour(int index) {
    if (index < 8 || index > 63) throw std::out_of_range("palette index");
    return kDefaultPalette[static_cast<std::size_t>(index - 8)];
}

// ---------------------------------------------------------------------------
// Sheet

const char* extension(Format format) { return format == Format::Xlsx ? ".xlsx" : ".xls"; }
std::uint32_t maxRows(Format format) { return format == Format::Xlsx ? kMaxXlsxRows : kMaxRows; }
std::uint32_t maxColumns(Format format) { return format == Format::Xlsx ? kMaxXlsxColumns : kMaxColumns; }

void adviseHugePages(const void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    if (bytes < 4 * kHuge) return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // a hint only
#else
    (void)data;
    (void)bytes;
#endif
}

void Sheet::reserve(std::size_t n) {
    cells_.reserve(n);
    adviseHugePages(cells_.data(), cells_.capacity() * sizeof(Cell));
}

void Sheet::checkCell(std::uint32_t row, std::uint32_t col) const {
    if (row >= maxRows(book_->format()) || col >= maxColumns(book_->format()))
        throw XlsError("Cell outside the sheet (row " + std::to_string(row + 1) + ", column " +
                       std::to_string(col + 1) + ").");
}

void Sheet::put(std::uint32_t row, std::uint32_t col, const Cell& cell) {
    checkCell(row, col);
    cells_.push_back(cell);
    cells_.back().row = row;
    cells_.back().col = static_cast<std::uint16_t>(col);
}

void Sheet::textId(std::uint32_t row, std::uint32_t col, std::uint32_t stringId, StyleId style) {
    if (stringId >= book_->strings_.size()) throw XlsError("internal: no such shared string");
    Cell c = Cell::of(CellKind::Text, style);
    c.sst = stringId;
    put(row, col, c);
}

void Sheet::text(std::uint32_t row, std::uint32_t col, std::string_view utf8, StyleId style) {
    checkCell(row, col);
    Cell c = Cell::of(CellKind::Text, style);
    c.sst = book_->intern(utf8);
    put(row, col, c);
}

void Sheet::number(std::uint32_t row, std::uint32_t col, double value, StyleId style) {
    if (!std::isfinite(value)) throw XlsError("A cell cannot hold " + std::to_string(value) + ".");
    Cell c = Cell::of(CellKind::Number, style);
    c.number = value;
    put(row, col, c);
}

void Sheet::blank(std::uint32_t row, std::uint32_t col, StyleId style) {
    Cell c = Cell::of(CellKind::Blank, style);
    put(row, col, c);
}

void Sheet::merge(std::uint32_t r1, std::uint32_t r2, std::uint32_t c1, std::uint32_t c2) {
    if (r1 > r2 || c1 > c2 || r2 >= maxRows(book_->format()) || c2 >= maxColumns(book_->format()))
        throw XlsError("Merged range outside the sheet.");
    if (r1 == r2 && c1 == c2) return;
    for (const Range& m : merges_)
        if (!(r2 < m.r1 || r1 > m.r2 || c2 < m.c1 || c1 > m.c2)) throw XlsError("Merged ranges overlap.");
    merges_.push_back({r1, r2, static_cast<std::uint16_t>(c1), static_cast<std::uint16_t>(c2)});
}

void Sheet::columnWidth(std::uint32_t col, std::uint16_t width) {
    if (col >= maxColumns(book_->format())) throw XlsError("Column outside the sheet.");
    for (Width& w : widths_)
        if (w.col == col) {
            w.width = width;
            return;
        }
    widths_.push_back({static_cast<std::uint16_t>(col), width});
}

void Sheet::normalise() {
    auto byKey = [](const Cell& a, const Cell& b) { return a.key() < b.key(); };
    if (!std::is_sorted(cells_.begin(), cells_.end(), byKey)) std::stable_sort(cells_.begin(), cells_.end(), byKey);
    // Keep the last write of each position.
    std::size_t out = 0;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        if (i + 1 < cells_.size() && cells_[i + 1].key() == cells_[i].key()) continue;
        cells_[out++] = cells_[i];
    }
    cells_.resize(out);
    std::sort(widths_.begin(), widths_.end(), [](const Width& a, const Width& b) { return a.col < b.col; });
}

// ---------------------------------------------------------------------------
// Workbook

Workbook::Workbook(Format format) : format_(format) { strings_.reserve(64); }

StyleId Workbook::addStyle(const CellStyle& style) {
    if (style.decimals < -1 || style.decimals > 15) throw XlsError("A number format shows 0 to 15 decimals.");
    for (std::size_t i = 0; i < styles_.size(); ++i)
        if (styles_[i] == style) return static_cast<StyleId>(kDefaultCellXf + 1 + i);
    if (kDefaultCellXf + 1 + styles_.size() >= kMaxXfs) throw XlsError("Too many cell formats.");
    styles_.push_back(style);
    return static_cast<StyleId>(kDefaultCellXf + styles_.size());
}

Sheet& Workbook::addSheet(std::string_view name) {
    if (name.empty()) throw XlsError("A sheet name must not be empty.");
    if (utf16Length(name) > kMaxSheetNameLength) throw XlsError("Sheet name \"" + std::string(name) + "\" is too long.");
    if (std::any_of(name.begin(), name.end(), refusedInSheetName) || name.front() == '\'' || name.back() == '\'')
        throw XlsError("Sheet name \"" + std::string(name) + "\" holds a character a sheet name cannot hold.");
    std::string lower = lowerAscii(name);
    for (const auto& s : sheets_)
        if (lowerAscii(s->name()) == lower) throw XlsError("Sheet name \"" + std::string(name) + "\" is taken.");
    sheets_.push_back(std::unique_ptr<Sheet>(new Sheet(this, std::string(name))));
    return *sheets_.back();
}

std::uint32_t Workbook::intern(std::string_view utf8) {
    auto it = stringIndex_.find(std::string(utf8));
    if (it != stringIndex_.end()) return it->second;
    if (utf16Length(utf8) > 32767) throw XlsError("A cell text is longer than 32,767 characters.");
    auto index = static_cast<std::uint32_t>(strings_.size());
    strings_.emplace_back(utf8);
    stringIndex_.emplace(strings_.back(), index);
    return index;
}

std::string Workbook::toBytes() {
    if (sheets_.empty()) throw XlsError("A workbook needs at least one sheet.");
    return format_ == Format::Xlsx ? xlsxBytes(*this) : xlsBytes();
}

std::string Workbook::xlsBytes() {
    std::size_t cellTotal = 0;
    std::uint32_t textCells = 0;
    for (auto& s : sheets_) {
        s->normalise();
        cellTotal += s->cells_.size();
        for (const auto& c : s->cells_)
            if (c.kind() == Sheet::CellKind::Text) ++textCells;
    }

    // Room for the whole file at once, so that the buffer never moves: cell
    // records take at most 18 bytes, a row 20 more, a string at most 3 bytes
    // plus two per character, and the compound file adds about 1/128 in
    // allocation tables.
    std::size_t estimate = 16384 + cellTotal * 18 + 64 * sheets_.size();
    for (const auto& s : sheets_)
        if (!s->cells_.empty()) estimate += 24 * ((s->cells_.back().key() >> 16) + 1);
    for (const auto& str : strings_) estimate += 3 + 2 * str.size();
    estimate += estimate / 64;
    std::string out;
    out.reserve(estimate);
    adviseHugePages(out.data(), out.capacity());
    out.append(cfb::kHeaderSize, '\0');
    RecordWriter w(out, cfb::kHeaderSize);

    // ---- Workbook globals
    writeBof(w, 0x0005);
    w.words(kInterfaceHdr, {0x04B0});
    w.words(kMms, {0});
    w.words(kInterfaceEnd, {});
    {
        w.begin(kWriteAccess);
        static const std::u16string kUser = u"Brovik";
        w.u16(static_cast<std::uint16_t>(kUser.size()));
        w.chars(kUser);
        while (w.dataLength() < 112) w.u8(' ');
        w.end();
    }
    w.words(kCodePage, {0x04B0});  // UTF-16
    w.words(kDsf, {0});
    {
        w.begin(kTabId);
        for (std::size_t i = 0; i < sheets_.size(); ++i) w.u16(static_cast<std::uint16_t>(i + 1));
        w.end();
    }
    w.words(kWindowProtect, {0});
    w.words(kProtect, {0});
    w.words(kPassword, {0});
    w.words(kProt4Rev, {0});
    w.words(kProt4RevPass, {0});
    w.words(kBackup, {0});
    w.words(kHideObj, {0});
    w.words(kWindow1, {0x0000, 0x0000, 0x4000, 0x2000, 0x0038, 0, 0, 1, 0x0258});
    w.words(kDateMode, {0});
    w.words(kPrecision, {1});
    w.words(kRefreshAll, {0});
    w.words(kBookBool, {0});
    for (int i = 0; i < 4; ++i) writeFont(w, false);
    writeFont(w, true);  // index 5
    auto writeFormat = [&w](std::uint16_t index, std::string_view code8) {
        w.begin(kFormat);
        w.u16(index);
        std::u16string code = toUtf16(code8);
        w.u16(static_cast<std::uint16_t>(code.size()));
        w.chars(code);
        w.end();
    };
    for (const auto& f : kBuiltInFormats) writeFormat(f.index, f.code);
    {
        bool written[16] = {};
        for (const auto& s : styles_) {
            const std::uint16_t index = numberFormatIndex(s.decimals);
            if (index < kFirstCustomFormat || written[s.decimals]) continue;
            written[s.decimals] = true;
            writeFormat(index, fixedDecimalsCode(s.decimals));
        }
    }
    const CellStyle plain{};
    writeXf(w, kRegularFont, true, 0x00, plain);  // Normal
    for (std::size_t i = 1; i < kStyleXfCount; ++i) writeXf(w, kRegularFont, true, 0xF4, plain);
    writeXf(w, kRegularFont, false, 0x00, plain);  // the default cell format
    for (const auto& s : styles_) writeXf(w, s.bold ? kBoldFont : kRegularFont, false, 0xF8, s);
    {
        w.begin(kStyle);
        w.u16(0x8000);  // built-in style on XF 0
        w.u8(0);        // Normal
        w.u8(0xFF);
        w.end();
    }
    {
        w.begin(kPalette);
        w.u16(static_cast<std::uint16_t>(kDefaultPalette.size()));
        for (std::uint32_t rgb : kDefaultPalette) {
            w.u8(static_cast<std::uint8_t>(rgb >> 16));
            w.u8(static_cast<std::uint8_t>(rgb >> 8));
            w.u8(static_cast<std::uint8_t>(rgb));
            w.u8(0);
        }
        w.end();
    }
    w.words(kUsesElfs, {0});
    std::vector<std::size_t> sheetOffsetFields;
    for (const auto& s : sheets_) {
        w.begin(kBoundSheet);
        sheetOffsetFields.push_back(w.pos());
        w.u32(0);  // stream position of the sheet's BOF, patched below
        w.u8(0);   // visible
        w.u8(0);   // worksheet
        w.shortText(toUtf16(s->name()));
        w.end();
    }
    w.words(kCountry, {1, 1});
    writeSst(w, strings_, textCells);
    w.words(kEof, {});

    // ---- Worksheets
    for (std::size_t si = 0; si < sheets_.size(); ++si) {
        const Sheet& sh = *sheets_[si];
        const auto& cells = sh.cells_;
        w.patch32AtStream(sheetOffsetFields[si], static_cast<std::uint32_t>(w.pos()));
        writeBof(w, 0x0010);

        // Row blocks of 32 rows that hold cells.
        std::size_t blockCount = 0;
        {
            std::uint32_t lastBlock = 0xFFFFFFFF;
            for (const auto& c : cells) {
                const auto b = static_cast<std::uint32_t>((c.key() >> 16) / kRowBlock);
                if (b != lastBlock) {
                    ++blockCount;
                    lastBlock = b;
                }
            }
        }
        const std::uint32_t firstRow = cells.empty() ? 0 : static_cast<std::uint32_t>(cells.front().key() >> 16);
        const std::uint32_t lastRowPlus1 = cells.empty() ? 0 : static_cast<std::uint32_t>(cells.back().key() >> 16) + 1;
        std::uint32_t firstCol = 0, lastColPlus1 = 0;
        if (!cells.empty()) {
            firstCol = 255;
            for (const auto& c : cells) {
                const auto col = static_cast<std::uint32_t>(c.key() & 0xFFFF);
                firstCol = std::min(firstCol, col);
                lastColPlus1 = std::max(lastColPlus1, col + 1);
            }
        }

        std::size_t indexPos = w.pos();
        w.begin(kIndex);
        w.u32(0);
        w.u32(firstRow);
        w.u32(lastRowPlus1);
        w.u32(0);  // DEFCOLWIDTH position, patched below
        w.zeros(4 * blockCount);
        w.end();
        const std::size_t defColWidthField = indexPos + 4 + 12;
        const std::size_t dbCellFields = indexPos + 4 + 16;

        w.words(kCalcMode, {1});
        w.words(kCalcCount, {100});
        w.words(kRefMode, {1});
        w.words(kIteration, {0});
        w.begin(kDelta);
        w.f64(0.001);
        w.end();
        w.words(kSaveRecalc, {1});
        w.words(kPrintHeaders, {0});
        w.words(kPrintGridlines, {0});
        w.words(kGridSet, {1});
        w.words(kGuts, {0, 0, 0, 0});
        w.words(kDefaultRowHeight, {0, 0x00FF});
        w.words(kWsBool, {0x04C1});
        w.words(kHeader, {});
        w.words(kFooter, {});
        w.words(kHCenter, {0});
        w.words(kVCenter, {0});
        {
            w.begin(kSetup);
            w.u16(0);       // paper size
            w.u16(100);     // scale
            w.u16(1);       // first page number
            w.u16(1);       // fit to width
            w.u16(1);       // fit to height
            w.u16(0x0004);  // the printer fields are not set
            w.u16(0);
            w.u16(0);
            w.f64(0.5);  // header margin
            w.f64(0.5);  // footer margin
            w.u16(1);    // copies
            w.end();
        }
        w.patch32AtStream(defColWidthField, static_cast<std::uint32_t>(w.pos()));
        w.words(kDefColWidth, {8});
        for (const auto& cw : sh.widths_) w.words(kColInfo, {cw.col, cw.col, cw.width, kDefaultCellXf, 0, 0});
        w.begin(kDimensions);
        w.u32(firstRow);
        w.u32(lastRowPlus1);
        w.u16(static_cast<std::uint16_t>(firstCol));
        w.u16(static_cast<std::uint16_t>(lastColPlus1));
        w.u16(0);
        w.end();

        // The cell table: per block the ROW records, the cells, then DBCELL.
        std::size_t blockIndex = 0;
        std::size_t i = 0;
        std::vector<std::size_t> firstCellOfRow;
        while (i < cells.size()) {
            const auto block = static_cast<std::uint32_t>((cells[i].key() >> 16) / kRowBlock);
            std::size_t j = i;
            while (j < cells.size() && (cells[j].key() >> 16) / kRowBlock == block) ++j;

            const std::size_t firstRowRecord = w.pos();
            for (std::size_t k = i; k < j;) {
                std::uint32_t row = static_cast<std::uint32_t>(cells[k].key() >> 16);
                std::size_t m = k;
                while (m < j && (cells[m].key() >> 16) == row) ++m;
                w.words(kRow, {static_cast<std::uint16_t>(row), static_cast<std::uint16_t>(cells[k].key() & 0xFFFF),
                               static_cast<std::uint16_t>((cells[m - 1].key() & 0xFFFF) + 1), 0x00FF, 0, 0, 0x0100,
                               kDefaultCellXf});
                k = m;
            }
            firstCellOfRow.clear();
            std::uint32_t currentRow = 0xFFFFFFFF;
            for (std::size_t k = i; k < j; ++k) {
                const auto& c = cells[k];
                const auto row = static_cast<std::uint16_t>(c.key() >> 16);
                const auto col = static_cast<std::uint16_t>(c.key() & 0xFFFF);
                if (row != currentRow) {
                    firstCellOfRow.push_back(w.pos());
                    currentRow = row;
                }
                // Cell records are most of the file: each goes out in one append.
                unsigned char rec[18];
                auto set16 = [&rec](std::size_t at, std::uint16_t v) {
                    rec[at] = static_cast<unsigned char>(v & 0xFF);
                    rec[at + 1] = static_cast<unsigned char>(v >> 8);
                };
                std::size_t body = 6;
                switch (c.kind()) {
                    case Sheet::CellKind::Text:
                        set16(0, kLabelSst);
                        body = 10;
                        for (int b = 0; b < 4; ++b) rec[10 + b] = static_cast<unsigned char>(c.sst >> (8 * b));
                        break;
                    case Sheet::CellKind::Number: {
                        if (auto rk = rkValue(c.number)) {
                            set16(0, kRk);
                            body = 10;
                            for (int b = 0; b < 4; ++b) rec[10 + b] = static_cast<unsigned char>(*rk >> (8 * b));
                            break;
                        }
                        set16(0, kNumber);
                        body = 14;
                        std::uint64_t bits;
                        std::memcpy(&bits, &c.number, 8);
                        for (int b = 0; b < 8; ++b) rec[10 + b] = static_cast<unsigned char>(bits >> (8 * b));
                        break;
                    }
                    case Sheet::CellKind::Blank:
                        set16(0, kBlank);
                        break;
                }
                set16(2, static_cast<std::uint16_t>(body));
                set16(4, row);
                set16(6, col);
                set16(8, c.xf());
                w.bytes(reinterpret_cast<const char*>(rec), 4 + body);
            }
            const std::size_t dbCell = w.pos();
            w.begin(kDbCell);
            w.u32(static_cast<std::uint32_t>(dbCell - firstRowRecord));
            std::size_t previous = firstRowRecord + 20;  // end of the first ROW record
            for (std::size_t pos : firstCellOfRow) {
                w.u16(static_cast<std::uint16_t>(pos - previous));
                previous = pos;
            }
            w.end();
            w.patch32AtStream(dbCellFields + 4 * blockIndex, static_cast<std::uint32_t>(dbCell));
            ++blockIndex;
            i = j;
        }

        const bool active = si == 0;
        w.words(kWindow2, {static_cast<std::uint16_t>(active ? 0x06B6 : 0x00B6), 0, 0, 0x40, 0, 0, 0, 0, 0});
        for (std::size_t m = 0; m < sh.merges_.size(); m += kMergesPerRecord) {
            std::size_t n = std::min(kMergesPerRecord, sh.merges_.size() - m);
            w.begin(kMergedCells);
            w.u16(static_cast<std::uint16_t>(n));
            for (std::size_t k = m; k < m + n; ++k) {
                const auto& r = sh.merges_[k];
                w.u16(static_cast<std::uint16_t>(r.r1));
                w.u16(static_cast<std::uint16_t>(r.r2));
                w.u16(r.c1);
                w.u16(r.c2);
            }
            w.end();
        }
        w.words(kEof, {});
    }

    cfb::finishCompoundFile(out, "Workbook");
    return out;
}

void Workbook::save(const std::string& path) {
    std::string bytes = toBytes();
    writeFileAtomically(path, bytes);
}

std::string makeSheetName(std::string_view wanted, const std::vector<std::string>& taken) {
    // Malformed UTF-8 becomes U+FFFD first, so that the length counted here
    // is the length the sheet name will have.
    std::string base;
    for (char c : toUtf8(toUtf16(wanted))) base.push_back(refusedInSheetName(c) ? '_' : c);
    base = cutUtf16(base, kMaxSheetNameLength);
    if (!base.empty() && base.front() == '\'') base.front() = '_';
    if (!base.empty() && base.back() == '\'') base.back() = '_';
    if (base.empty()) base = "_";
    auto isTaken = [&taken](const std::string& name) {
        std::string lower = lowerAscii(name);
        return std::any_of(taken.begin(), taken.end(), [&](const std::string& t) { return lowerAscii(t) == lower; });
    };
    if (!isTaken(base)) return base;
    for (int n = 2;; ++n) {
        std::string suffix = " (" + std::to_string(n) + ")";
        std::string stem = cutUtf16(base, kMaxSheetNameLength - suffix.size());
        while (!stem.empty() && stem.back() == ' ') stem.pop_back();
        std::string candidate = stem + suffix;
        if (!isTaken(candidate)) return candidate;
    }
}

}  // namespace brovik::xls
