// SPDX-License-Identifier: GPL-3.0-or-later
#include "workbook/read/xlsx/XlsxReader.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <pugixml.hpp>
#include <unordered_map>

#include "workbook/read/SheetBuilder.h"
#include "workbook/read/xlsx/XlsxCellSink.h"
#include "workbook/read/xlsx/XlsxCellText.h"
#include "workbook/read/xlsx/XlsxSheetScan.h"

namespace brovik::workbook::read::xlsx {

namespace {

// Opens a zipped workbook and turns its worksheet parts into Sheets. Construction follows the
// relationships from the package root to the workbook part and notes the part of each worksheet;
// cells are not read until readSheet asks for them. The first readSheet also loads the shared
// strings, which later calls then only read. A worksheet goes through the fast scanner first and
// through pugixml if that gives up, both feeding the same kind of CellSink. Threads reading sheets
// share the string table, a pool of buffers and a budget of inflated bytes.
std::string_view localName(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon ? std::string_view(colon + 1) : std::string_view(name);
}

bool isNamed(const pugi::xml_node& n, std::string_view local) {
    return n.type() == pugi::node_element && localName(n.name()) == local;
}

// A missing child comes back as a null node, which pugixml lets callers query like an empty one.
// Nested calls such as child(child(doc, "a"), "b") therefore need no check in between.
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
        // A declaration such as xmlns:id="..." would otherwise pass for a prefixed attribute with
        // the local name id.
        if (std::strncmp(name, "xmlns", 5) == 0) continue;
        if (localName(name) == local) return a.value();
    }
    return nullptr;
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

// Joins a relationship target to the folder of the part that refers to it.
std::string resolvePart(const std::string& baseFolder, std::string_view target) {
    // A target with a leading slash counts from the package root, others from baseFolder. With
    // "xl/" and "../xl/a.xml" the segments are xl, removed by "..", then xl and a.xml, giving
    // "xl/a.xml". A ".." at the root is dropped.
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

// The trailing slash is kept, so a file name can be appended directly; a part at the root gives an
// empty string.
std::string folderOf(const std::string& part) {
    auto slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// "xl/workbook.xml" has its relationships in "xl/_rels/workbook.xml.rels".
std::string relsPathOf(const std::string& part) {
    auto slash = part.rfind('/');
    if (slash == std::string::npos) return "_rels/" + part + ".rels";
    return part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Entities are expanded and line ends normalised. The last flag keeps text made of blanks alone
// when it is its parent's sole content, so a string of one space survives while indentation
// between elements is dropped.
constexpr unsigned kParseFlags = pugi::parse_escapes | pugi::parse_eol | pugi::parse_ws_pcdata_single;

// Parses XML bytes in place; the document refers into the buffer.
void parseXml(pugi::xml_document& doc, EntryBytes& bytes, const std::string& name) {
    pugi::xml_parse_result r = doc.load_buffer_inplace(bytes.data(), bytes.size(), kParseFlags, pugi::encoding_auto);
    if (!r) throw WorkbookReadError("malformed XML in " + name + ": " + r.description());
}

// The sheet names and parts_ are settled in the constructor. What readSheet changes afterwards is
// guarded: the shared strings by sharedLoaded_, the buffers by buffersMutex_ and the byte budget
// by budgetMutex_.
class XlsxWorkbook final : public Workbook {
public:
    XlsxWorkbook(std::unique_ptr<ZipArchive> zip, const Limits& limits) : zip_(std::move(zip)), limits_(limits) {
        readStructure();
    }

    Sheet readSheet(std::size_t index) override {
        checkIndex(index);
        // Threads arriving during the load wait here, so shared_ is complete before a cell looks
        // into it. loadSharedStrings catches its own exceptions; if one escaped, call_once would
        // run it again on a half-filled table.
        std::call_once(sharedLoaded_, [this] { loadSharedStrings(); });
        if (sharedError_) std::rethrow_exception(sharedError_);
        return parseSheet(parts_[index]);
    }

private:
    void readStructure() {
        // This path stands unless the package relationships name another office document.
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
        if (!wb) throw WorkbookReadError("no workbook part");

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
                // The type is kept with the part so that the sheet loop below can tell worksheets
                // from other sheets.
                rels[id] = {type, resolvePart(folder, target)};
                if (endsWith(type, "/sharedStrings")) sharedPart_ = resolvePart(folder, target);
            }
        }
        // Without a relationship for the shared strings, a part of the usual name beside the
        // workbook is taken.
        if (sharedPart_.empty() && zip_->has(folder + "sharedStrings.xml")) sharedPart_ = folder + "sharedStrings.xml";

        pugi::xml_document doc;
        parseXml(doc, *wb, workbookPart);
        pugi::xml_node workbook = child(doc, "workbook");
        if (!workbook) throw WorkbookReadError("no workbook element");
        if (pugi::xml_node pr = child(workbook, "workbookPr")) {
            const char* d = attribute(pr, "date1904");
            date1904_ = d && (std::strcmp(d, "1") == 0 || std::strcmp(d, "true") == 0);
        }
        std::vector<std::string> names;
        for (pugi::xml_node s = child(workbook, "sheets").first_child(); s; s = s.next_sibling()) {
            if (!isNamed(s, "sheet")) continue;
            const char* name = attribute(s, "name");
            const char* id = attribute(s, "id", true);
            if (!name || !id) throw WorkbookReadError("sheet without name or relationship");
            auto it = rels.find(id);
            if (it == rels.end()) throw WorkbookReadError("sheet without a part");
            // Skipping before both push_back calls keeps names and parts_ in step: entry i of each
            // belongs to the same sheet, which readSheet relies on. Skipped sheets do not count
            // towards maxSheets either.
            if (!endsWith(it->second.first, "/worksheet")) continue;  // chart and dialog sheets hold no cells
            if (names.size() >= limits_.maxSheets) throw WorkbookReadError("too many sheets");
            names.push_back(name);
            parts_.push_back(it->second.second);
        }
        setSheetNames(std::move(names));
    }

    // Once, before the first worksheet; a failure is kept and given to every
    // later call, as a serial reader would meet it again.
    void loadSharedStrings() {
        try {
            // A workbook without this part is accepted with an empty table; a cell that then
            // refers to a shared string is refused by CellSink.
            if (sharedPart_.empty()) return;
            auto bytes = zip_->read(sharedPart_);
            if (!bytes) return;
            pugi::xml_document doc;
            parseXml(doc, *bytes, sharedPart_);
            for (pugi::xml_node si = child(doc, "sst").first_child(); si; si = si.next_sibling()) {
                if (!isNamed(si, "si")) continue;
                if (shared_.size() >= limits_.maxSharedStrings) throw WorkbookReadError("too many shared strings");
                // Cells refer to strings by position, so an empty item has to be pushed too, or
                // the later indexes would shift.
                shared_.push_back(unescapeText(stringItemRaw(si)));
            }
        } catch (...) {
            sharedError_ = std::current_exception();
        }
    }

    // Worksheet buffers are kept for the next part, one per thread at work.
    EntryBytes takeBuffer() {
        std::lock_guard lock(buffersMutex_);
        if (buffers_.empty()) return {};
        EntryBytes b = std::move(buffers_.back());
        buffers_.pop_back();
        return b;
    }
    void giveBack(EntryBytes b) {
        // A large buffer is let go rather than kept: kept, it would hold
        // memory outside the budget above.
        if (b.capacity() > kKeptBufferBytes) return;
        std::lock_guard lock(buffersMutex_);
        buffers_.push_back(std::move(b));
    }
    static constexpr std::size_t kKeptBufferBytes = std::size_t{32} << 20;

    // Worksheets read on several threads share one budget of inflated
    // bytes (one part's limit): a part waits until the parts in flight leave
    // it room, so the peak does not grow with the number of threads. A part
    // alone always goes ahead; its own limit was checked by the archive.
    class InflationTicket {
    public:
        InflationTicket(XlsxWorkbook& book, std::size_t bytes) : book_(book), bytes_(bytes) {
            std::unique_lock lock(book_.budgetMutex_);
            // With a limit of 100 and 60 in flight, a part of 40 goes ahead and one of 50 waits
            // until enough has been released.
            book_.budgetFreed_.wait(lock, [&] {
                return book_.inFlight_ == 0 || book_.inFlight_ + bytes_ <= book_.limits_.maxEntryBytes;
            });
            book_.inFlight_ += bytes_;
        }
        ~InflationTicket() {
            {
                std::lock_guard lock(book_.budgetMutex_);
                book_.inFlight_ -= bytes_;
            }
            // All waiters are woken because they need different amounts: a single one might still
            // not fit while another would. The lock is released first so that they can take it at
            // once.
            book_.budgetFreed_.notify_all();
        }
        InflationTicket(const InflationTicket&) = delete;
        InflationTicket& operator=(const InflationTicket&) = delete;

    private:
        XlsxWorkbook& book_;
        std::size_t bytes_;
    };

    Sheet parseSheet(const std::string& part) {
        // The ticket is declared before the buffer and so is released last, after the buffer has
        // gone back to the pool or been freed. The size is capped at the entry limit, which is
        // also the whole budget.
        const InflationTicket ticket(*this, std::min(zip_->declaredSize(part), limits_.maxEntryBytes));
        EntryBytes bytes = takeBuffer();
        try {
            // The buffer can be reused as soon as this returns, since CellSink makes strings of
            // its own from the cell texts it keeps.
            Sheet sheet = readCells(part, bytes);
            giveBack(std::move(bytes));
            return sheet;
        } catch (...) {
            giveBack(std::move(bytes));
            throw;
        }
    }

    Sheet readCells(const std::string& part, EntryBytes& bytes) {
        if (!zip_->read(part, bytes)) throw WorkbookReadError("missing worksheet part " + part);
        // XML cannot hold a NUL character, and the two parsers below would
        // read the text after one differently: such a part is refused.
        if (std::memchr(bytes.data(), '\0', bytes.size())) throw WorkbookReadError("bad worksheet part " + part);
        // The scanner may have delivered cells before it gives up, so its builder and sink live in
        // this block and are dropped with it; the full parser starts again with new ones. The
        // scanner does not alter the bytes, whereas the in-place parse below does, so the order
        // cannot be swapped. An exception from the sink ends the read without a second attempt.
        if (!limits_.fullXmlParser) {
            SheetBuilder b(&shared_, limits_.maxCellsPerSheet);
            b.reserveFor(bytes.size());
            CellSink sink(b, shared_, date1904_);
            if (scanWorksheet(bytes.view(), sink)) return b.finish();
        }
        // XML the scanner leaves alone: the full parser.
        pugi::xml_document doc;
        parseXml(doc, bytes, part);
        SheetBuilder b(&shared_, limits_.maxCellsPerSheet);
        CellSink sink(b, shared_, date1904_);
        // If either element is missing, data is a null node, the loop does not run and the sheet
        // comes out empty.
        pugi::xml_node data = child(child(doc, "worksheet"), "sheetData");
        for (pugi::xml_node row = data.first_child(); row; row = row.next_sibling()) {
            if (!isNamed(row, "row")) continue;
            // A missing attribute yields an empty string, which CellSink takes as "continue from
            // the previous one".
            sink.row(row.attribute("r").value());
            for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
                if (!isNamed(c, "c")) continue;
                pugi::xml_node v, is;
                for (pugi::xml_node n = c.first_child(); n; n = n.next_sibling()) {
                    // With repeated elements the last one wins, as in the scanner, where a new <v>
                    // or <is> resets what the earlier one gave.
                    if (isNamed(n, "v")) v = n;
                    else if (isNamed(n, "is")) is = n;
                }
                // The string built for the inline text is a temporary that lives until the call
                // returns, so the sink must not keep the view it is given.
                sink.cell(c.attribute("r").value(), c.attribute("t").value(), bool(v), v ? v.child_value() : "",
                          bool(is), is ? stringItemRaw(is) : std::string());
            }
        }
        return b.finish();
    }

    std::unique_ptr<ZipArchive> zip_;
    Limits limits_;
    std::vector<std::string> parts_;
    // Position in this table is the index used by cells of type "s". Builders and sinks hold its
    // address, so it must stay in place while sheets are read.
    std::vector<std::string> shared_;
    std::string sharedPart_;
    std::once_flag sharedLoaded_;
    std::mutex buffersMutex_;
    std::vector<EntryBytes> buffers_;
    std::mutex budgetMutex_;
    std::condition_variable budgetFreed_;
    std::size_t inFlight_ = 0;  // inflated bytes of the parts being read
    // Set inside the call_once and read after it, so it needs no lock of its own.
    std::exception_ptr sharedError_;
};

}  // namespace

// The structure is read during construction, so a broken package throws here, before a Workbook
// exists.
std::unique_ptr<Workbook> openXlsxArchive(std::unique_ptr<ZipArchive> zip, const Limits& limits) {
    return std::make_unique<XlsxWorkbook>(std::move(zip), limits);
}

}  // namespace brovik::workbook::read::xlsx
