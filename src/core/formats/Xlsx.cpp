#include "formats/Xlsx.h"

#include "formats/XlsxSheetScan.h"

#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numeric>
#include <optional>
#include <pugixml.hpp>
#include <unordered_map>
#include <unordered_set>
#include <sys/stat.h>
#include <unistd.h>

#ifdef BROVIK_HAVE_FREEXL
#include <freexl.h>
#endif

namespace brovik::xlsx {

// ---------------------------------------------------------------- Sheet

Cell Sheet::cellAt(std::size_t index) const {
    Cell c;
    c.type = types_[index];
    switch (c.type) {
        case CellType::Number:
        case CellType::Bool: c.number = values_[index]; break;
        case CellType::Text:
        case CellType::Error: {
            // Non-negative: shared string; negative: own string -(i + 1).
            const double v = values_[index];
            if (v >= 0) {
                c.text = (*shared_)[static_cast<std::size_t>(v)];
            } else {
                c.text = ownStrings_[static_cast<std::size_t>(-v - 1)];
            }
            break;
        }
        case CellType::Empty: break;
    }
    return c;
}

Cell Sheet::cellInRow(std::size_t i, std::uint32_t col) const {
    const auto first = cols_.begin() + static_cast<std::ptrdiff_t>(rowStart_[i]);
    const auto last = cols_.begin() + static_cast<std::ptrdiff_t>(rowStart_[i + 1]);
    // Rows are short; a linear probe at the expected place is quickest.
    auto it = (last - first) <= 16 ? std::find(first, last, col) : std::lower_bound(first, last, col);
    if (it == last || *it != col) return Cell{};
    return cellAt(static_cast<std::size_t>(it - cols_.begin()));
}

Cell Sheet::cell(std::uint32_t row, std::uint32_t col) const {
    auto it = std::lower_bound(rowNumbers_.begin(), rowNumbers_.end(), row);
    if (it == rowNumbers_.end() || *it != row) return Cell{};
    return cellInRow(static_cast<std::size_t>(it - rowNumbers_.begin()), col);
}

// Collects cells as a worksheet part lists them and puts them in order.
class SheetBuilder {
public:
    SheetBuilder(const std::vector<std::string>* shared, std::size_t maxCells) : maxCells_(maxCells) {
        sheet_.shared_ = shared;
    }

    void extent(std::uint32_t row, std::uint32_t col) {
        sheet_.rowCount_ = std::max(sheet_.rowCount_, row + 1);
        sheet_.columnCount_ = std::max(sheet_.columnCount_, col + 1);
    }

    void add(std::uint32_t row, std::uint32_t col, CellType type, double value) {
        extent(row, col);
        if (rows_.size() >= maxCells_) throw XlsxError("worksheet has too many cells");
        if (!rows_.empty() && (row < rows_.back() || (row == rows_.back() && col <= sheet_.cols_.back())))
            sorted_ = false;
        rows_.push_back(row);
        sheet_.cols_.push_back(col);
        sheet_.types_.push_back(type);
        sheet_.values_.push_back(value);
    }

    // An own string; returns the value that refers to it.
    double own(std::string text) {
        sheet_.ownStrings_.push_back(std::move(text));
        return -static_cast<double>(sheet_.ownStrings_.size());
    }

    Sheet finish() {
        if (!sorted_) reorder();
        auto& s = sheet_;
        s.rowStart_.assign(1, 0);
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (i == 0 || rows_[i] != rows_[i - 1]) {
                if (i != 0) s.rowStart_.push_back(i);
                s.rowNumbers_.push_back(rows_[i]);
            }
        }
        if (!rows_.empty()) s.rowStart_.push_back(rows_.size());
        return std::move(sheet_);
    }

private:
    // Sorts by (row, column); of cells given twice the later one wins.
    void reorder() {
        std::vector<std::uint64_t> keys(rows_.size());
        for (std::size_t i = 0; i < rows_.size(); ++i) keys[i] = (std::uint64_t{rows_[i]} << 32) | sheet_.cols_[i];
        std::vector<std::size_t> order(keys.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
        std::vector<std::size_t> kept;
        kept.reserve(order.size());
        for (std::size_t k = 0; k < order.size(); ++k) {
            if (!kept.empty() && keys[kept.back()] == keys[order[k]]) kept.back() = order[k];
            else kept.push_back(order[k]);
        }
        auto& s = sheet_;
        std::vector<std::uint32_t> rows, cols;
        std::vector<CellType> types;
        std::vector<double> values;
        for (std::size_t i : kept) {
            rows.push_back(rows_[i]);
            cols.push_back(s.cols_[i]);
            types.push_back(s.types_[i]);
            values.push_back(s.values_[i]);
        }
        rows_ = std::move(rows);
        s.cols_ = std::move(cols);
        s.types_ = std::move(types);
        s.values_ = std::move(values);
    }

    Sheet sheet_;
    std::vector<std::uint32_t> rows_;
    bool sorted_ = true;
    std::size_t maxCells_;
};

// ---------------------------------------------------------------- helpers

namespace {

// Fans are keyed by their worksheet's name, so a second sheet of the same
// name would silently replace the first one's data.
void refuseRepeatedNames(const std::vector<std::string>& names) {
    std::unordered_set<std::string_view> seen;
    for (const std::string& name : names)
        if (!seen.insert(name).second) throw RepeatedSheetName("two worksheets are named \"" + name + "\"");
}


constexpr std::uint32_t kMaxRows = 1048576;
constexpr std::uint32_t kMaxColumns = 16384;

std::string_view localName(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon ? std::string_view(colon + 1) : std::string_view(name);
}

bool isNamed(const pugi::xml_node& n, std::string_view local) {
    return n.type() == pugi::node_element && localName(n.name()) == local;
}

pugi::xml_node child(const pugi::xml_node& parent, std::string_view local) {
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (isNamed(n, local)) return n;
    return {};
}

// An attribute by local name ("r:id" and "id" of any prefix alike); with
// prefixed = true only a prefixed attribute matches.
const char* attribute(const pugi::xml_node& n, std::string_view local, bool prefixed = false) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        const char* name = a.name();
        const bool hasPrefix = std::strchr(name, ':') != nullptr;
        if (prefixed && !hasPrefix) continue;
        if (std::strncmp(name, "xmlns", 5) == 0) continue;
        if (localName(name) == local) return a.value();
    }
    return nullptr;
}

void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Spreadsheet text escapes characters XML cannot hold as _xHHHH_.
std::string unescapeText(std::string_view s) {
    if (s.find("_x") == std::string_view::npos) return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_') {
            std::uint32_t cp = 0;
            bool ok = true;
            for (std::size_t k = 2; k < 6; ++k) {
                int d = hexDigit(s[i + k]);
                if (d < 0) {
                    ok = false;
                    break;
                }
                cp = cp * 16 + static_cast<std::uint32_t>(d);
            }
            if (ok) {
                appendUtf8(out, cp);
                i += 7;
                continue;
            }
        }
        out += s[i++];
    }
    return out;
}

// The text of a string item (<si> or <is>): plain <t>, or the runs' <t>
// joined; phonetic runs are left out. Escapes (_xHHHH_) still in place.
std::string stringItemRaw(const pugi::xml_node& item) {
    std::string text;
    for (pugi::xml_node n = item.first_child(); n; n = n.next_sibling()) {
        if (isNamed(n, "t")) {
            text += n.child_value();
        } else if (isNamed(n, "r")) {
            if (pugi::xml_node t = child(n, "t")) text += t.child_value();
        }
    }
    return text;
}

std::string stringItemText(const pugi::xml_node& item) { return unescapeText(stringItemRaw(item)); }

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A finite decimal number; nullopt for anything else.
std::optional<double> readNumber(std::string_view s) {
    s = trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// "AB12" -> column 27, row 11 (zero-based). False when it does not read.
bool readCellRef(std::string_view ref, std::uint32_t& row, std::uint32_t& col) {
    std::uint32_t c = 0, r = 0;
    std::size_t p = 0;
    int letters = 0;
    while (p < ref.size() && ref[p] >= 'A' && ref[p] <= 'Z') {
        c = c * 26 + static_cast<std::uint32_t>(ref[p] - 'A' + 1);
        if (++letters > 3) return false;
        ++p;
    }
    int digits = 0;
    while (p < ref.size() && ref[p] >= '0' && ref[p] <= '9') {
        r = r * 10 + static_cast<std::uint32_t>(ref[p] - '0');
        if (++digits > 7) return false;
        ++p;
    }
    if (p != ref.size() || letters == 0 || digits == 0 || c > kMaxColumns || r == 0 || r > kMaxRows) return false;
    row = r - 1;
    col = c - 1;
    return true;
}

// Joins a relationship target to the folder of the part that refers to it.
std::string resolvePart(const std::string& baseFolder, std::string_view target) {
    std::string path = (!target.empty() && target.front() == '/') ? std::string(target.substr(1))
                                                                   : baseFolder + std::string(target);
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string seg = path.substr(start, slash - start);
        if (seg == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        start = slash + 1;
    }
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
    return out;
}

std::string folderOf(const std::string& part) {
    auto slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

std::string relsPathOf(const std::string& part) {
    auto slash = part.rfind('/');
    if (slash == std::string::npos) return "_rels/" + part + ".rels";
    return part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

constexpr unsigned kParseFlags = pugi::parse_escapes | pugi::parse_eol | pugi::parse_ws_pcdata_single;

// ---------------------------------------------------------------- zip access

class ZipArchive {
public:
    ZipArchive(zip_t* z, const Limits& limits) : zip_(z), limits_(limits) {
        const zip_int64_t n = zip_get_num_entries(zip_, 0);
        if (n < 0 || static_cast<std::uint64_t>(n) > limits_.maxZipEntries) throw XlsxError("too many zip entries");
    }
    ~ZipArchive() { zip_discard(zip_); }
    // Bytes the archive reads from; kept until the archive is closed.
    std::vector<char> backing;
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool has(const std::string& name) const { return zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE) >= 0; }

    // The uncompressed bytes of an entry; nullopt when absent.
    std::optional<std::string> read(const std::string& name) {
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
        std::string bytes;
        bytes.resize(static_cast<std::size_t>(st.size));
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

private:
    zip_t* zip_;
    Limits limits_;
    std::size_t totalRead_ = 0;
};

std::unique_ptr<ZipArchive> openZip(zip_source_t* src, const Limits& limits, std::vector<char> backing = {}) {
    zip_error_t err;
    zip_error_init(&err);
    zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
    zip_error_fini(&err);
    if (!z) {
        zip_source_free(src);
        throw XlsxError("not a zip archive");
    }
    auto archive = std::make_unique<ZipArchive>(z, limits);
    archive->backing = std::move(backing);
    return archive;
}

// Parses XML bytes in place; the document refers into the buffer.
void parseXml(pugi::xml_document& doc, std::string& bytes, const std::string& name) {
    pugi::xml_parse_result r = doc.load_buffer_inplace(bytes.data(), bytes.size(), kParseFlags, pugi::encoding_auto);
    if (!r) throw XlsxError("malformed XML in " + name + ": " + r.description());
}

// ---------------------------------------------------------------- xlsx

class XlsxWorkbook final : public Workbook {
public:
    XlsxWorkbook(std::unique_ptr<ZipArchive> zip, const Limits& limits) : zip_(std::move(zip)), limits_(limits) {
        readStructure();
    }

    const std::vector<std::string>& sheetNames() const override { return names_; }
    bool date1904() const override { return date1904_; }

    const Sheet& sheet(std::size_t index) override {
        if (index >= names_.size()) throw XlsxError("no such worksheet");
        if (!sheets_[index]) {
            if (!sharedLoaded_) loadSharedStrings();
            sheets_[index] = std::make_unique<Sheet>(parseSheet(parts_[index]));
        }
        return *sheets_[index];
    }

private:
    void readStructure() {
        std::string workbookPart = "xl/workbook.xml";
        if (auto rels = zip_->read("_rels/.rels")) {
            pugi::xml_document doc;
            parseXml(doc, *rels, "_rels/.rels");
            for (pugi::xml_node r = child(child(doc, "Relationships"), "Relationship"); r; r = r.next_sibling()) {
                const char* type = attribute(r, "Type");
                const char* target = attribute(r, "Target");
                if (type && target && endsWith(type, "/officeDocument")) {
                    workbookPart = resolvePart("", target);
                    break;
                }
            }
        }
        auto wb = zip_->read(workbookPart);
        if (!wb) throw XlsxError("no workbook part");

        // Relationship id -> (type, part).
        std::unordered_map<std::string, std::pair<std::string, std::string>> rels;
        const std::string folder = folderOf(workbookPart);
        if (auto relBytes = zip_->read(relsPathOf(workbookPart))) {
            pugi::xml_document doc;
            parseXml(doc, *relBytes, "workbook relationships");
            for (pugi::xml_node r = child(doc, "Relationships").first_child(); r; r = r.next_sibling()) {
                if (!isNamed(r, "Relationship")) continue;
                const char* id = attribute(r, "Id");
                const char* type = attribute(r, "Type");
                const char* target = attribute(r, "Target");
                if (!id || !type || !target) continue;
                rels[id] = {type, resolvePart(folder, target)};
                if (endsWith(type, "/sharedStrings")) sharedPart_ = resolvePart(folder, target);
            }
        }
        if (sharedPart_.empty() && zip_->has(folder + "sharedStrings.xml")) sharedPart_ = folder + "sharedStrings.xml";

        pugi::xml_document doc;
        parseXml(doc, *wb, workbookPart);
        pugi::xml_node workbook = child(doc, "workbook");
        if (!workbook) throw XlsxError("no workbook element");
        if (pugi::xml_node pr = child(workbook, "workbookPr")) {
            const char* d = attribute(pr, "date1904");
            date1904_ = d && (std::strcmp(d, "1") == 0 || std::strcmp(d, "true") == 0);
        }
        for (pugi::xml_node s = child(workbook, "sheets").first_child(); s; s = s.next_sibling()) {
            if (!isNamed(s, "sheet")) continue;
            const char* name = attribute(s, "name");
            const char* id = attribute(s, "id", true);
            if (!name || !id) throw XlsxError("sheet without name or relationship");
            auto it = rels.find(id);
            if (it == rels.end()) throw XlsxError("sheet without a part");
            if (!endsWith(it->second.first, "/worksheet")) continue;  // chart and dialog sheets hold no cells
            if (names_.size() >= limits_.maxSheets) throw XlsxError("too many sheets");
            names_.push_back(name);
            parts_.push_back(it->second.second);
        }
        refuseRepeatedNames(names_);
        sheets_.resize(names_.size());
    }

    void loadSharedStrings() {
        sharedLoaded_ = true;
        if (sharedPart_.empty()) return;
        auto bytes = zip_->read(sharedPart_);
        if (!bytes) return;
        pugi::xml_document doc;
        parseXml(doc, *bytes, sharedPart_);
        for (pugi::xml_node si = child(doc, "sst").first_child(); si; si = si.next_sibling()) {
            if (!isNamed(si, "si")) continue;
            if (shared_.size() >= limits_.maxSharedStrings) throw XlsxError("too many shared strings");
            shared_.push_back(stringItemText(si));
        }
    }

    // Turns worksheet events into cells: resolves row and cell references
    // (a missing one continues from the previous) and reads each value by
    // its cell type.
    class CellSink final : public detail::WorksheetEvents {
    public:
        CellSink(SheetBuilder& b, const std::vector<std::string>& shared, bool date1904)
            : b_(b), shared_(shared), date1904_(date1904) {}

        void row(std::string_view r) override {
            std::uint32_t number = nextRow_;
            if (!r.empty()) {
                auto v = readNumber(r);
                if (!v || *v < 1 || *v > kMaxRows || *v != std::floor(*v)) throw XlsxError("bad row number");
                number = static_cast<std::uint32_t>(*v) - 1;
            }
            if (number >= kMaxRows) throw XlsxError("too many rows");
            row_ = number;
            nextRow_ = number + 1;
            nextCol_ = 0;
        }

        void cell(std::string_view r, std::string_view t, bool hasValue, std::string_view text, bool hasInline,
                  std::string_view inlineText) override {
            std::uint32_t row = row_, col = nextCol_;
            if (!r.empty() && !readCellRef(r, row, col)) throw XlsxError("bad cell reference");
            if (col >= kMaxColumns) throw XlsxError("too many columns");
            nextCol_ = col + 1;
            store(row, col, t, hasValue, text, hasInline, inlineText);
        }

    private:
        void store(std::uint32_t row, std::uint32_t col, std::string_view t, bool hasValue, std::string_view text,
                   bool hasInline, std::string_view inlineText) {
            if (t == "inlineStr") {
                if (hasInline) b_.add(row, col, CellType::Text, b_.own(unescapeText(inlineText)));
                else b_.extent(row, col);
                return;
            }
            if (!hasValue) {
                b_.extent(row, col);  // styled but empty
                return;
            }
            if (t.empty() || t == "n") {
                if (trim(text).empty()) {
                    b_.extent(row, col);
                } else if (auto num = readNumber(text)) {
                    b_.add(row, col, CellType::Number, *num);
                } else {
                    b_.add(row, col, CellType::Error, b_.own(std::string(text)));
                }
            } else if (t == "s") {
                auto idx = readNumber(text);
                if (!idx || *idx < 0 || *idx != std::floor(*idx) || *idx >= static_cast<double>(shared_.size()))
                    throw XlsxError("bad shared string index");
                b_.add(row, col, CellType::Text, *idx);
            } else if (t == "str") {
                b_.add(row, col, CellType::Text, b_.own(unescapeText(text)));
            } else if (t == "b") {
                std::string_view s = trim(text);
                b_.add(row, col, CellType::Bool, (s == "1" || s == "true") ? 1.0 : 0.0);
            } else if (t == "d") {
                double serial = 0;
                if (isoDateToSerial(trim(text), date1904_, serial)) b_.add(row, col, CellType::Number, serial);
                else b_.add(row, col, CellType::Error, b_.own(std::string(text)));
            } else {  // "e" and anything unknown
                b_.add(row, col, CellType::Error, b_.own(std::string(text)));
            }
        }

        SheetBuilder& b_;
        const std::vector<std::string>& shared_;
        bool date1904_;
        std::uint32_t row_ = 0, nextRow_ = 0, nextCol_ = 0;
    };

    Sheet parseSheet(const std::string& part) {
        auto bytes = zip_->read(part);
        if (!bytes) throw XlsxError("missing worksheet part " + part);
        // XML cannot hold a NUL character, and the two parsers below would
        // read the text after one differently: such a part is refused.
        if (bytes->find('\0') != std::string::npos) throw XlsxError("bad worksheet part " + part);
        if (!limits_.fullXmlParser) {
            SheetBuilder b(&shared_, limits_.maxCellsPerSheet);
            CellSink sink(b, shared_, date1904_);
            if (detail::scanWorksheet(*bytes, sink)) return b.finish();
        }
        // XML the scanner leaves alone: the full parser.
        pugi::xml_document doc;
        parseXml(doc, *bytes, part);
        SheetBuilder b(&shared_, limits_.maxCellsPerSheet);
        CellSink sink(b, shared_, date1904_);
        pugi::xml_node data = child(child(doc, "worksheet"), "sheetData");
        for (pugi::xml_node row = data.first_child(); row; row = row.next_sibling()) {
            if (!isNamed(row, "row")) continue;
            sink.row(row.attribute("r").value());
            for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
                if (!isNamed(c, "c")) continue;
                pugi::xml_node v, is;
                for (pugi::xml_node n = c.first_child(); n; n = n.next_sibling()) {
                    if (isNamed(n, "v")) v = n;
                    else if (isNamed(n, "is")) is = n;
                }
                sink.cell(c.attribute("r").value(), c.attribute("t").value(), bool(v), v ? v.child_value() : "",
                          bool(is), is ? stringItemRaw(is) : std::string());
            }
        }
        return b.finish();
    }

    std::unique_ptr<ZipArchive> zip_;
    Limits limits_;
    std::vector<std::string> names_;
    std::vector<std::string> parts_;
    std::vector<std::unique_ptr<Sheet>> sheets_;
    std::vector<std::string> shared_;
    std::string sharedPart_;
    bool sharedLoaded_ = false;
    bool date1904_ = false;
};

// ---------------------------------------------------------------- xls

#ifdef BROVIK_HAVE_FREEXL
class XlsWorkbook final : public Workbook {
public:
    XlsWorkbook(const std::string& path, const Limits& limits) : limits_(limits) {
        if (freexl_open(path.c_str(), &handle_) != FREEXL_OK) {
            if (handle_) freexl_close(handle_);
            handle_ = nullptr;
            throw XlsxError("not a readable workbook");
        }
        unsigned int count = 0, mode = 0;
        if (freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count > limits_.maxSheets)
            fail("bad sheet count");
        if (freexl_get_info(handle_, FREEXL_BIFF_DATEMODE, &mode) == FREEXL_OK)
            date1904_ = mode == FREEXL_BIFF_DATEMODE_1904;
        for (unsigned int i = 0; i < count; ++i) {
            const char* name = nullptr;
            if (freexl_get_worksheet_name(handle_, static_cast<unsigned short>(i), &name) != FREEXL_OK || !name)
                fail("bad sheet name");
            names_.emplace_back(name);
        }
        refuseRepeatedNames(names_);
        sheets_.resize(names_.size());
    }
    ~XlsWorkbook() override {
        if (handle_) freexl_close(handle_);
    }

    const std::vector<std::string>& sheetNames() const override { return names_; }
    bool date1904() const override { return date1904_; }

    const Sheet& sheet(std::size_t index) override {
        if (index >= names_.size()) throw XlsxError("no such worksheet");
        if (sheets_[index]) return *sheets_[index];
        if (freexl_select_active_worksheet(handle_, static_cast<unsigned short>(index)) != FREEXL_OK)
            throw XlsxError("cannot select worksheet");
        unsigned int rows = 0;
        unsigned short cols = 0;
        if (freexl_worksheet_dimensions(handle_, &rows, &cols) != FREEXL_OK) throw XlsxError("bad dimensions");
        if (rows > kMaxRows) throw XlsxError("too many rows");
        if (static_cast<std::size_t>(rows) * cols > limits_.maxCellsPerSheet) throw XlsxError("too many cells");
        static const std::vector<std::string> noShared;
        SheetBuilder b(&noShared, limits_.maxCellsPerSheet);
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(handle_, r, c, &v) != FREEXL_OK) throw XlsxError("unreadable cell");
                switch (v.type) {
                    case FREEXL_CELL_INT: b.add(r, c, CellType::Number, v.value.int_value); break;
                    case FREEXL_CELL_DOUBLE:
                        if (std::isfinite(v.value.double_value)) b.add(r, c, CellType::Number, v.value.double_value);
                        else b.add(r, c, CellType::Error, b.own("#NUM!"));
                        break;
                    case FREEXL_CELL_TEXT:
                    case FREEXL_CELL_SST_TEXT:
                        b.add(r, c, CellType::Text, b.own(v.value.text_value ? v.value.text_value : ""));
                        break;
                    case FREEXL_CELL_DATE:
                    case FREEXL_CELL_DATETIME:
                    case FREEXL_CELL_TIME: {
                        double serial = 0;
                        std::string text = v.value.text_value ? v.value.text_value : "";
                        std::replace(text.begin(), text.end(), ' ', 'T');
                        if (isoDateToSerial(text, date1904_, serial)) b.add(r, c, CellType::Number, serial);
                        else b.add(r, c, CellType::Error, b.own(text));
                        break;
                    }
                    default: break;
                }
            }
            if (cols) b.extent(r, static_cast<std::uint32_t>(cols - 1));
        }
        sheets_[index] = std::make_unique<Sheet>(b.finish());
        return *sheets_[index];
    }

private:
    [[noreturn]] void fail(const char* why) {
        freexl_close(handle_);
        handle_ = nullptr;
        throw XlsxError(why);
    }

    const void* handle_ = nullptr;
    Limits limits_;
    std::vector<std::string> names_;
    std::vector<std::unique_ptr<Sheet>> sheets_;
    bool date1904_ = false;
};
#endif

bool hasZipMagic(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    return in.gcount() == 4 && std::memcmp(magic, "PK\x03\x04", 4) == 0;
}

// Days from the civil date 1970-01-01 (proleptic Gregorian).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool readDigits(std::string_view& s, std::size_t n, unsigned& out) {
    if (s.size() < n) return false;
    out = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + static_cast<unsigned>(s[i] - '0');
    }
    s.remove_prefix(n);
    return true;
}

}  // namespace

bool isoDateToSerial(std::string_view s, bool date1904, double& serial) {
    double days = 0;
    bool haveDate = false;
    if (s.size() >= 10 && s[4] == '-') {
        unsigned y, m, d;
        std::string_view p = s;
        if (!readDigits(p, 4, y) || p.empty() || p[0] != '-') return false;
        p.remove_prefix(1);
        if (!readDigits(p, 2, m) || p.empty() || p[0] != '-') return false;
        p.remove_prefix(1);
        if (!readDigits(p, 2, d)) return false;
        static constexpr unsigned kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        if (m < 1 || m > 12 || d < 1 || d > kMonthDays[m - 1]) return false;
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        if (m == 2 && d == 29 && !leap) return false;
        const long long civil = daysFromCivil(y, m, d);
        if (date1904) {
            days = static_cast<double>(civil - daysFromCivil(1904, 1, 1));
        } else {
            // Serial 1 is 1900-01-01; serial 60 is the fictitious 1900-02-29,
            // so dates from March 1900 on count from 1899-12-30.
            const long long fromEpoch = civil - daysFromCivil(1899, 12, 31);
            days = static_cast<double>(civil >= daysFromCivil(1900, 3, 1) ? fromEpoch + 1 : fromEpoch);
        }
        haveDate = true;
        s = p;
        if (!s.empty() && (s[0] == 'T' || s[0] == 't')) s.remove_prefix(1);
        else if (!s.empty()) return false;
    }
    double fraction = 0;
    if (!s.empty()) {
        unsigned h, mi, sec = 0;
        if (!readDigits(s, 2, h) || s.empty() || s[0] != ':') return false;
        s.remove_prefix(1);
        if (!readDigits(s, 2, mi)) return false;
        double frac = 0;
        if (!s.empty() && s[0] == ':') {
            s.remove_prefix(1);
            if (!readDigits(s, 2, sec)) return false;
            if (!s.empty() && s[0] == '.') {
                s.remove_prefix(1);
                double scale = 0.1;
                if (s.empty() || s[0] < '0' || s[0] > '9') return false;
                while (!s.empty() && s[0] >= '0' && s[0] <= '9') {
                    frac += (s[0] - '0') * scale;
                    scale /= 10;
                    s.remove_prefix(1);
                }
            }
        }
        // A zone designator is accepted and ignored: workbook times are local.
        if (!s.empty() && (s == "Z" || ((s[0] == '+' || s[0] == '-') && s.size() == 6 && s[3] == ':'))) s = {};
        if (!s.empty() || h > 24 || mi > 59 || sec > 60) return false;
        fraction = (h * 3600.0 + mi * 60.0 + sec + frac) / 86400.0;
    } else if (!haveDate) {
        return false;
    }
    serial = days + fraction;
    return true;
}

Workbook::~Workbook() = default;

std::unique_ptr<Workbook> Workbook::open(const std::string& path, const Limits& limits) {
    // A FIFO or a device would block the reader or never end.
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) throw XlsxError("no such file");
    if (::access(path.c_str(), R_OK) != 0) throw XlsxError("cannot read (permission denied)");
    try {
        if (hasZipMagic(path)) {
            zip_error_t err;
            zip_error_init(&err);
            zip_source_t* src = zip_source_file_create(path.c_str(), 0, -1, &err);
            zip_error_fini(&err);
            if (!src) throw XlsxError("cannot read the file");
            return std::make_unique<XlsxWorkbook>(openZip(src, limits), limits);
        }
#ifdef BROVIK_HAVE_FREEXL
        try {
            return std::make_unique<XlsWorkbook>(path, limits);
        } catch (const RepeatedSheetName&) {
            throw;
        } catch (const XlsxError&) {
            throw XlsxError("no zip archive");
        }
#else
        throw XlsxError("no zip archive");
#endif
    } catch (const RepeatedSheetName&) {
        throw;
    } catch (const XlsxError& e) {
        throw XlsxError(std::string("not a workbook (") + e.what() + ")");
    }
}

std::unique_ptr<Workbook> Workbook::openMemory(std::string bytes, const Limits& limits) {
    // The archive reads from a heap buffer that moves into it unchanged.
    std::vector<char> buffer(bytes.begin(), bytes.end());
    bytes = std::string();
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(buffer.data(), buffer.size(), 0, &err);
    zip_error_fini(&err);
    if (!src) throw XlsxError("cannot read bytes");
    return std::make_unique<XlsxWorkbook>(openZip(src, limits, std::move(buffer)), limits);
}

}  // namespace brovik::xlsx
