// The Office Open XML form of a Workbook: a zip package of SpreadsheetML
// parts (ECMA-376). Numbers are written in their shortest round-trip text,
// so a reader gets back exactly the double that was stored. The package is
// deflated as it is produced, one chunk of XML at a time, and every entry
// carries the same fixed time stamp, so equal workbooks give equal bytes.
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <map>
#include <vector>

#include "formats/XlsWriter.h"

namespace brovik::xls {

namespace {

constexpr std::size_t kChunk = 1 << 20;  // XML handed to deflate at a time
constexpr int kDeflateLevel = 1;         // the text is regular; level 1 packs it nearly as tight, much faster
constexpr std::uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01

void put16(std::string& out, std::uint16_t v) {
    const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    out.append(b, 2);
}
void put32(std::string& out, std::uint32_t v) {
    char b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    out.append(b, 4);
}
void patch32(std::string& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A zip archive written into a string, one deflated entry at a time.
class ZipWriter {
public:
    explicit ZipWriter(std::string& out) : out_(out), buffer_(new unsigned char[kChunk]) {
        std::memset(&z_, 0, sizeof z_);
        if (deflateInit2(&z_, kDeflateLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw XlsError("Cannot start the compressor.");
    }
    ~ZipWriter() { deflateEnd(&z_); }
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    void begin(std::string name) {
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
        deflateReset(&z_);
    }

    void write(std::string_view data) {
        crc_ = crc32_z(crc_, reinterpret_cast<const Bytef*>(data.data()), data.size());
        size_ += data.size();
        run(data, Z_NO_FLUSH);
    }

    void end() {
        run({}, Z_FINISH);
        Entry& e = entries_.back();
        e.crc = static_cast<std::uint32_t>(crc_);
        e.size = static_cast<std::uint32_t>(size_);
        e.packed = static_cast<std::uint32_t>(out_.size() - e.offset - 30 - e.name.size());
        if (size_ > 0xFFFFFFFFull || out_.size() > 0xFFFFFFFFull) throw XlsError("The workbook is too large.");
        patch32(out_, e.offset + 14, e.crc);
        patch32(out_, e.offset + 18, e.packed);
        patch32(out_, e.offset + 22, e.size);
    }

    void finish() {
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
        put16(out_, static_cast<std::uint16_t>(entries_.size()));
        put16(out_, static_cast<std::uint16_t>(entries_.size()));
        put32(out_, directorySize);
        put32(out_, directory);
        put16(out_, 0);
    }

private:
    struct Entry {
        std::string name;
        std::uint32_t offset = 0, crc = 0, size = 0, packed = 0;
    };

    void run(std::string_view data, int flush) {
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        z_.avail_in = static_cast<uInt>(data.size());
        do {
            z_.next_out = buffer_.get();
            z_.avail_out = static_cast<uInt>(kChunk);
            if (deflate(&z_, flush) == Z_STREAM_ERROR) throw XlsError("The compressor failed.");
            out_.append(reinterpret_cast<const char*>(buffer_.get()), kChunk - z_.avail_out);
        } while (z_.avail_out == 0 || (flush == Z_FINISH && z_.avail_in > 0));
    }

    std::string& out_;
    std::unique_ptr<unsigned char[]> buffer_;
    z_stream z_;
    std::vector<Entry> entries_;
    uLong crc_ = 0;
    std::size_t size_ = 0;
};

// XML text of one part, handed to the zip entry in chunks.
class PartWriter {
public:
    PartWriter(ZipWriter& zip, std::string name) : zip_(zip) {
        zip_.begin(std::move(name));
        text_.reserve(kChunk + 4096);
        text_ = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    }
    PartWriter& operator<<(std::string_view s) {
        text_ += s;
        if (text_.size() >= kChunk) flush();
        return *this;
    }
    PartWriter& operator<<(std::uint64_t v) {
        char b[24];
        auto r = std::to_chars(b, b + sizeof b, v);
        return *this << std::string_view(b, static_cast<std::size_t>(r.ptr - b));
    }
    // Text content or an attribute value, escaped.
    PartWriter& escaped(std::string_view utf8) {
        for (char ch : wellFormedUtf8(utf8)) {
            const auto c = static_cast<unsigned char>(ch);
            switch (ch) {
                case '&': text_ += "&amp;"; break;
                case '<': text_ += "&lt;"; break;
                case '>': text_ += "&gt;"; break;
                case '"': text_ += "&quot;"; break;
                default:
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
    void close() {
        flush();
        zip_.end();
    }

private:
    void flush() {
        zip_.write(text_);
        text_.clear();
    }
    ZipWriter& zip_;
    std::string text_;
};

constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// "A", "B", ..., "Z", "AA", ... for a column from 0.
std::string columnName(std::uint32_t col) {
    std::string s;
    for (std::uint32_t n = col + 1; n > 0; n = (n - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (n - 1) % 26));
    return s;
}

std::string cellName(std::uint32_t row, std::uint32_t col) { return columnName(col) + std::to_string(row + 1); }

const char* lineName(Line l) {
    switch (l) {
        case Line::Thin: return "thin";
        case Line::Medium: return "medium";
        case Line::Dotted: return "dotted";
        case Line::None: break;
    }
    return nullptr;
}

std::string rgbText(std::uint8_t paletteIndex) {
    // Indices 0..7 are the fixed colours ahead of the palette proper.
    static constexpr std::uint32_t kFixed[8] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00,
                                                0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF};
    const std::uint32_t rgb = paletteIndex < 8 ? kFixed[paletteIndex] : defaultPaletteColour(paletteIndex);
    char b[16];
    std::snprintf(b, sizeof b, "FF%06X", rgb);
    return b;
}

}  // namespace

std::string xlsxBytes(Workbook& book) {
    // The deflated sheets take about five bytes a cell: room for that up front.
    std::size_t cellTotal = 0;
    for (const auto& sheet : book.sheets_) cellTotal += sheet->cells_.size();
    std::string out;
    out.reserve(65536 + 6 * cellTotal);
    adviseHugePages(out.data(), out.capacity());
    ZipWriter zip(out);
    const std::size_t sheetCount = book.sheets_.size();

    {
        PartWriter p(zip, "[Content_Types].xml");
        p << "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/xl/workbook.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
        for (std::size_t i = 1; i <= sheetCount; ++i)
            p << "<Override PartName=\"/xl/worksheets/sheet" << i
              << ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        p << "<Override PartName=\"/xl/styles.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
             "<Override PartName=\"/xl/sharedStrings.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
             "</Types>";
        p.close();
    }
    {
        PartWriter p(zip, "_rels/.rels");
        p << "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" "
             "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
             "Target=\"xl/workbook.xml\"/></Relationships>";
        p.close();
    }
    {
        PartWriter p(zip, "xl/workbook.xml");
        p << "<workbook xmlns=\"" << kMainNs << "\" xmlns:r=\"" << kRelNs
          << "\"><bookViews><workbookView activeTab=\"0\"/></bookViews><sheets>";
        for (std::size_t i = 0; i < sheetCount; ++i) {
            p << "<sheet name=\"";
            p.escaped(book.sheets_[i]->name());
            p << "\" sheetId=\"" << (i + 1) << "\" r:id=\"rId" << (i + 1) << "\"/>";
        }
        p << "</sheets>";
        // Rows printed on every page: the built-in name Print_Titles of the sheet.
        bool titles = false;
        for (std::size_t i = 0; i < sheetCount; ++i) {
            const std::uint32_t rows = book.sheets_[i]->print_.repeatRows;
            if (rows == 0) continue;
            if (!titles) p << "<definedNames>";
            titles = true;
            std::string name;
            for (char c : book.sheets_[i]->name()) name += c == '\'' ? std::string("''") : std::string(1, c);
            p << "<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"" << i << "\">";
            p.escaped("'" + name + "'!$1:$" + std::to_string(rows));
            p << "</definedName>";
        }
        if (titles) p << "</definedNames>";
        p << "</workbook>";
        p.close();
    }
    {
        PartWriter p(zip, "xl/_rels/workbook.xml.rels");
        p << "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
        const std::string base = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
        for (std::size_t i = 1; i <= sheetCount; ++i)
            p << "<Relationship Id=\"rId" << i << "\" Type=\"" << base << "worksheet\" Target=\"worksheets/sheet" << i
              << ".xml\"/>";
        p << "<Relationship Id=\"rId" << (sheetCount + 1) << "\" Type=\"" << base
          << "styles\" Target=\"styles.xml\"/>"
          << "<Relationship Id=\"rId" << (sheetCount + 2) << "\" Type=\"" << base
          << "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
        p.close();
    }
    {
        // Fills and borders are listed once each; cell formats point at them.
        std::vector<std::uint8_t> fills;
        std::vector<CellStyle> borders;  // only the four lines matter
        std::map<int, bool> customDecimals;
        auto fillId = [&fills](std::uint8_t fill) -> std::size_t {
            if (!fill) return 0;
            auto it = std::find(fills.begin(), fills.end(), fill);
            if (it == fills.end()) it = fills.insert(fills.end(), fill);
            return 2 + static_cast<std::size_t>(it - fills.begin());
        };
        auto borderId = [&borders](const CellStyle& s) -> std::size_t {
            auto same = [&s](const CellStyle& b) {
                return b.left == s.left && b.right == s.right && b.top == s.top && b.bottom == s.bottom;
            };
            auto it = std::find_if(borders.begin(), borders.end(), same);
            if (it == borders.end()) it = borders.insert(borders.end(), s);
            return static_cast<std::size_t>(it - borders.begin());
        };
        borderId(CellStyle{});
        struct Xf {
            std::size_t numFmt, font, fill, border;
            HAlign align;
        };
        std::vector<Xf> xfs;
        for (const CellStyle& s : book.styles_) {
            std::size_t numFmt = 0;
            if (s.decimals == 0) numFmt = 1;
            else if (s.decimals == 2) numFmt = 2;
            else if (s.decimals > 0) {
                numFmt = 164 + static_cast<std::size_t>(s.decimals);
                customDecimals[s.decimals] = true;
            }
            xfs.push_back({numFmt, s.bold ? 1u : 0u, fillId(s.fill), borderId(s), s.align});
        }

        PartWriter p(zip, "xl/styles.xml");
        p << "<styleSheet xmlns=\"" << kMainNs << "\">";
        if (!customDecimals.empty()) {
            p << "<numFmts count=\"" << customDecimals.size() << "\">";
            for (const auto& [d, used] : customDecimals)
                p << "<numFmt numFmtId=\"" << (164 + static_cast<std::uint64_t>(d)) << "\" formatCode=\""
                  << fixedDecimalsCode(d) << "\"/>";
            p << "</numFmts>";
        }
        p << "<fonts count=\"2\"><font><sz val=\"10\"/><name val=\"Arial\"/><family val=\"2\"/></font>"
             "<font><b/><sz val=\"10\"/><name val=\"Arial\"/><family val=\"2\"/></font></fonts>";
        p << "<fills count=\"" << (2 + fills.size())
          << "\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>";
        for (std::uint8_t f : fills)
            p << "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"" << rgbText(f)
              << "\"/><bgColor indexed=\"64\"/></patternFill></fill>";
        p << "</fills><borders count=\"" << borders.size() << "\">";
        for (const CellStyle& b : borders) {
            p << "<border>";
            const std::pair<const char*, Line> sides[4] = {
                {"left", b.left}, {"right", b.right}, {"top", b.top}, {"bottom", b.bottom}};
            for (const auto& [side, line] : sides) {
                if (const char* name = lineName(line))
                    p << "<" << side << " style=\"" << name << "\"><color indexed=\"64\"/></" << side << ">";
                else
                    p << "<" << side << "/>";
            }
            p << "<diagonal/></border>";
        }
        p << "</borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
             "</cellStyleXfs><cellXfs count=\""
          << (1 + xfs.size()) << "\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
        for (const Xf& x : xfs) {
            p << "<xf numFmtId=\"" << x.numFmt << "\" fontId=\"" << x.font << "\" fillId=\"" << x.fill
              << "\" borderId=\"" << x.border << "\" xfId=\"0\"";
            if (x.numFmt) p << " applyNumberFormat=\"1\"";
            if (x.font) p << " applyFont=\"1\"";
            if (x.fill) p << " applyFill=\"1\"";
            if (x.border) p << " applyBorder=\"1\"";
            static const char* kAlign[] = {nullptr, "left", "center", "right"};
            if (x.align != HAlign::General)
                p << " applyAlignment=\"1\"><alignment horizontal=\"" << kAlign[static_cast<int>(x.align)]
                  << "\"/></xf>";
            else
                p << "/>";
        }
        p << "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
             "</cellStyles></styleSheet>";
        p.close();
    }

    std::size_t textCells = 0;
    for (std::size_t si = 0; si < sheetCount; ++si) {
        Sheet& sh = *book.sheets_[si];
        sh.normalise();
        const auto& cells = sh.cells_;
        PartWriter p(zip, "xl/worksheets/sheet" + std::to_string(si + 1) + ".xml");
        p << "<worksheet xmlns=\"" << kMainNs << "\" xmlns:r=\"" << kRelNs << "\">";
        const PrintSetup& print = sh.print_;
        if (print.fitToWidth) p << "<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>";
        std::uint32_t firstCol = ~0u, lastCol = 0;
        for (const auto& c : cells) {
            const auto col = static_cast<std::uint32_t>(c.key() & 0xFFFF);
            firstCol = std::min(firstCol, col);
            lastCol = std::max(lastCol, col);
        }
        if (!cells.empty()) {
            p << "<dimension ref=\"" << cellName(static_cast<std::uint32_t>(cells.front().key() >> 16), firstCol) << ":"
              << cellName(static_cast<std::uint32_t>(cells.back().key() >> 16), lastCol) << "\"/>";
        }
        p << "<sheetViews><sheetView" << (si == 0 ? " tabSelected=\"1\"" : "") << " workbookViewId=\"0\"";
        if (sh.freezeRows_ || sh.freezeCols_) {
            const char* pane = sh.freezeRows_ && sh.freezeCols_ ? "bottomRight" : sh.freezeRows_ ? "bottomLeft" : "topRight";
            p << "><pane";
            if (sh.freezeCols_) p << " xSplit=\"" << sh.freezeCols_ << "\"";
            if (sh.freezeRows_) p << " ySplit=\"" << sh.freezeRows_ << "\"";
            p << " topLeftCell=\"" << cellName(sh.freezeRows_, sh.freezeCols_) << "\" activePane=\"" << pane
              << "\" state=\"frozen\"/><selection pane=\"" << pane << "\"/></sheetView>";
        } else {
            p << "/>";
        }
        p << "</sheetViews><sheetFormatPr defaultRowHeight=\"12.75\"/>";
        if (!sh.widths_.empty()) {
            p << "<cols>";
            for (const auto& w : sh.widths_) {
                char b[32];
                auto r = std::to_chars(b, b + sizeof b, w.width / 256.0);
                p << "<col min=\"" << (w.col + 1u) << "\" max=\"" << (w.col + 1u) << "\" width=\""
                  << std::string_view(b, static_cast<std::size_t>(r.ptr - b)) << "\" customWidth=\"1\"/>";
            }
            p << "</cols>";
        }
        p << "<sheetData>";
        // The column names of the sheet, made once.
        std::vector<std::string> names(cells.empty() ? 0 : lastCol + 1);
        for (std::size_t c = 0; c < names.size(); ++c) names[c] = columnName(static_cast<std::uint32_t>(c));
        std::uint64_t currentRow = ~0ull;
        char rowText[16];
        std::string_view rowDigits;
        for (const auto& c : cells) {
            const std::uint64_t row = c.key() >> 16;
            if (row != currentRow) {
                if (currentRow != ~0ull) p << "</row>";
                auto r = std::to_chars(rowText, rowText + sizeof rowText, row + 1);
                rowDigits = std::string_view(rowText, static_cast<std::size_t>(r.ptr - rowText));
                p << "<row r=\"" << rowDigits << "\">";
                currentRow = row;
            }
            p << "<c r=\"" << names[c.key() & 0xFFFF] << rowDigits << "\"";
            if (c.xf() >= kFirstStyleId) p << " s=\"" << static_cast<std::uint64_t>(c.xf() - kFirstStyleId + 1) << "\"";
            switch (c.kind()) {
                case Sheet::CellKind::Blank:
                    p << "/>";
                    break;
                case Sheet::CellKind::Text:
                    ++textCells;
                    p << " t=\"s\"><v>" << static_cast<std::uint64_t>(c.sst) << "</v></c>";
                    break;
                case Sheet::CellKind::Number: {
                    char b[32];
                    auto r = std::to_chars(b, b + sizeof b, c.number);
                    p << "><v>" << std::string_view(b, static_cast<std::size_t>(r.ptr - b)) << "</v></c>";
                    break;
                }
            }
        }
        if (currentRow != ~0ull) p << "</row>";
        p << "</sheetData>";
        if (!sh.merges_.empty()) {
            p << "<mergeCells count=\"" << sh.merges_.size() << "\">";
            for (const auto& m : sh.merges_)
                p << "<mergeCell ref=\"" << cellName(m.r1, m.c1) << ":" << cellName(m.r2, m.c2) << "\"/>";
            p << "</mergeCells>";
        }
        p << "<pageMargins left=\"0.75\" right=\"0.75\" top=\"1\" bottom=\"1\" header=\"0.5\" footer=\"0.5\"/>";
        if (print.landscape || print.fitToWidth) {
            p << "<pageSetup";
            if (print.landscape) p << " orientation=\"landscape\"";
            if (print.fitToWidth) p << " fitToWidth=\"1\" fitToHeight=\"0\"";
            p << "/>";
        }
        if (const std::string header = print.headerCode(); !header.empty()) {
            p << "<headerFooter><oddHeader>";
            p.escaped(header);
            p << "</oddHeader></headerFooter>";
        }
        p << "</worksheet>";
        p.close();
    }
    {
        PartWriter p(zip, "xl/sharedStrings.xml");
        p << "<sst xmlns=\"" << kMainNs << "\" count=\"" << textCells << "\" uniqueCount=\"" << book.strings_.size()
          << "\">";
        for (const std::string& s : book.strings_) {
            p << "<si><t xml:space=\"preserve\">";
            p.escaped(s);
            p << "</t></si>";
        }
        p << "</sst>";
        p.close();
    }
    zip.finish();
    return out;
}

}  // namespace brovik::xls
