// SPDX-License-Identifier: GPL-3.0-or-later
#include "workbook/read/xlsx/XlsxSheetScan.h"

#include "text/Utf8.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include <utility>

namespace brovik::workbook::read::xlsx {
namespace {

// Walks a worksheet's XML once, without building a tree, and reports its rows and cells to
// WorksheetEvents. run() splits the bytes into text and tags, while startElement and endElement
// move a Place through worksheet, sheetData, row, cell and value. Elements outside that path are
// skipped but still matched by name. Constructs the scanner does not handle make it return false,
// possibly after events have been sent, so the caller must then discard what it received. Texts
// are passed as views of the part or of buffers that later elements overwrite.
std::string_view localName(std::string_view name) {
    auto colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether text holds a character that needs decoding (a reference or a
// carriage return) or, with controls, any tab or line end.
bool needsDecoding(std::string_view text, bool controls) {
    for (char c : text)
        if (c == '&' || c == '\r' || (controls && (c == '\t' || c == '\n'))) return true;
    return false;
}

// Appends text with its entity references decoded and line ends normalised.
// False for a reference the scanner does not know.
bool appendText(std::string& out, std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t j = i;
        while (j < s.size() && s[j] != '&' && s[j] != '\r') ++j;
        out.append(s.data() + i, j - i);
        if (j == s.size()) break;
        if (s[j] == '\r') {
            // A "\r\n" pair and a lone "\r" each become a single "\n", as XML asks of a parser.
            out += '\n';
            i = j + 1;
            if (i < s.size() && s[i] == '\n') ++i;
            continue;
        }
        const std::size_t semi = s.find(';', j);
        // The distance limit stops a stray "&" from pairing with a semicolon far away. The longest
        // code point without leading zeros, "&#x10FFFF;", has its semicolon at distance 9 and
        // fits.
        if (semi == std::string_view::npos || semi - j > 12) return false;
        const std::string_view ref = s.substr(j + 1, semi - j - 1);
        if (ref == "lt") out += '<';
        else if (ref == "gt") out += '>';
        else if (ref == "amp") out += '&';
        else if (ref == "quot") out += '"';
        else if (ref == "apos") out += '\'';
        else if (ref.size() >= 2 && ref[0] == '#') {
            std::uint32_t cp = 0;
            const bool hex = ref[1] == 'x';
            std::string_view digits = ref.substr(hex ? 2 : 1);
            if (digits.empty()) return false;
            for (char c : digits) {
                int d;
                if (c >= '0' && c <= '9') d = c - '0';
                else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
                else return false;
                cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
                // Testing after each digit keeps cp from overflowing: it is at most 0x10FFFF
                // before the next multiplication. For "#x41" it goes 4, then 4 * 16 + 1 = 65, the
                // letter A.
                if (cp > 0x10FFFF) return false;
            }
            // NUL and the surrogate halves are not characters XML allows, so the text is left to
            // the full parser.
            if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
            utf8::append(out, cp);
        } else {
            return false;
        }
        i = semi + 1;
    }
    return true;
}

// Where the scanner is in the worksheet.
enum class Place { Outside, Worksheet, SheetData, Row, Cell, Value, Inline, InlineRun, InlineText, Done };

// The state of one pass over one part. stack holds the full names of the open elements, followed
// and skipped alike, so that closing tags can be checked; place tells which followed element the
// scan is in, and skipDepth how many of the innermost ones are being ignored.
struct Scanner {
    std::string_view xml;
    std::size_t pos = 0;
    WorksheetEvents& events;

    // Open elements below the place where nothing more is read (skipped subtrees).
    std::vector<std::string_view> stack;
    Place place = Place::Outside;
    int skipDepth = 0;  // open elements inside an ignored subtree
    std::size_t skipBase = 0;

    // rowR, cellR and cellT may point into these buffers. The cell's r and t have one each because
    // both must stay valid from the opening tag until endElement sends the cell.
    std::string rowBuffer, cellRBuffer, cellTBuffer, valueBuffer, inlineText;
    std::string_view rowR, cellR, cellT;
    // The text of <v>: a view of the part itself when it needs no decoding.
    std::string_view value;
    bool hasValue = false, hasInline = false, sawWorksheet = false;

    explicit Scanner(std::string_view x, WorksheetEvents& e) : xml(x), events(e) {}

    // p must not exceed xml.size(), or the unsigned subtraction wraps and the comparison reads
    // past the end.
    bool startsAt(std::size_t p, const char* s) const {
        const std::size_t n = std::strlen(s);
        return xml.size() - p >= n && std::memcmp(xml.data() + p, s, n) == 0;
    }

    // Reads a tag's attributes up to ">" or "/>". Calls onAttribute(name, raw value).
    template <class F>
    bool readAttributes(bool& selfClosing, F&& onAttribute) {
        for (;;) {
            while (pos < xml.size() && isSpace(xml[pos])) ++pos;
            if (pos >= xml.size()) return false;
            if (xml[pos] == '>') {
                ++pos;
                selfClosing = false;
                return true;
            }
            if (xml[pos] == '/') {
                if (pos + 1 >= xml.size() || xml[pos + 1] != '>') return false;
                pos += 2;
                selfClosing = true;
                return true;
            }
            const std::size_t nameStart = pos;
            while (pos < xml.size() && !isSpace(xml[pos]) && xml[pos] != '=' && xml[pos] != '>' && xml[pos] != '/' &&
                   xml[pos] != '<')
                ++pos;
            const std::string_view name = xml.substr(nameStart, pos - nameStart);
            if (name.empty()) return false;
            while (pos < xml.size() && isSpace(xml[pos])) ++pos;
            if (pos >= xml.size() || xml[pos] != '=') return false;
            ++pos;
            while (pos < xml.size() && isSpace(xml[pos])) ++pos;
            if (pos >= xml.size() || (xml[pos] != '"' && xml[pos] != '\'')) return false;
            const char quote = xml[pos++];
            const std::size_t valueStart = pos;
            // Searching for the matching quote lets a value contain ">" or "/" without ending the
            // tag. A "<" is not allowed there in XML.
            while (pos < xml.size() && xml[pos] != quote) {
                if (xml[pos] == '<') return false;
                ++pos;
            }
            if (pos >= xml.size()) return false;
            if (!onAttribute(name, xml.substr(valueStart, pos - valueStart))) return false;
            ++pos;
        }
    }

    // The decoded value of an attribute the reader uses; false when it holds
    // something the full parser would read differently.
    static bool attributeValue(std::string_view& view, std::string& buffer, std::string_view raw) {
        if (!needsDecoding(raw, true)) {
            view = raw;  // the usual case: the part's own bytes
            return true;
        }
        // XML turns literal tabs and line ends in an attribute into spaces. This scanner does not,
        // so it gives up on them; a value that merely holds references is decoded below.
        if (raw.find_first_of("\t\n\r") != std::string_view::npos) return false;
        buffer.clear();
        if (!appendText(buffer, raw)) return false;
        view = buffer;
        return true;
    }

    bool capturing() const { return place == Place::Value || place == Place::InlineText; }

    bool startElement(std::string_view name, bool selfClosing, std::string_view rAttr, std::string_view tAttr) {
        const std::string_view local = localName(name);
        // Inside an ignored subtree, or once the cells are done, just the names and the depth are
        // tracked. A self-closing element changes neither.
        if (skipDepth > 0 || place == Place::Done) {
            if (!selfClosing) ++skipDepth, stack.push_back(name);
            return true;
        }
        Place next = place;
        // In this switch a next of Outside marks an element to ignore. place itself then stays as
        // it was, so the scan resumes in the same parent after the subtree.
        switch (place) {
            case Place::Outside:
                if (sawWorksheet || local != "worksheet") next = Place::Done;  // only the first root counts
                else next = Place::Worksheet;
                sawWorksheet = true;
                break;
            case Place::Worksheet: next = local == "sheetData" ? Place::SheetData : Place::Outside; break;
            case Place::SheetData:
                if (local == "row") {
                    next = Place::Row;
                    if (!attributeValue(rowR, rowBuffer, rAttr)) return false;
                    events.row(rowR);
                } else {
                    next = Place::Outside;
                }
                break;
            case Place::Row:
                if (local == "c") {
                    next = Place::Cell;
                    if (!attributeValue(cellR, cellRBuffer, rAttr) || !attributeValue(cellT, cellTBuffer, tAttr)) return false;
                    // Cleared for each cell, or an empty one would repeat the value of the cell
                    // before it.
                    hasValue = hasInline = false;
                    value = {};
                    inlineText.clear();
                } else {
                    next = Place::Outside;
                }
                break;
            case Place::Cell:
                if (local == "v") {
                    next = Place::Value;
                    hasValue = true;
                    value = {};
                } else if (local == "is") {
                    next = Place::Inline;
                    hasInline = true;
                    inlineText.clear();
                } else {
                    next = Place::Outside;
                }
                break;
            case Place::Inline:
                if (local == "t") next = Place::InlineText;
                else if (local == "r") next = Place::InlineRun;
                else next = Place::Outside;
                break;
            case Place::InlineRun: next = local == "t" ? Place::InlineText : Place::Outside; break;
            case Place::Value:
            // The full parser decides how text split by child elements reads.
            case Place::InlineText: return false;  // markup inside a value
            case Place::Done: break;
        }
        if (next == Place::Outside || next == Place::Done) {
            // An element the reader ignores: skip its subtree.
            if (place == Place::Outside && next == Place::Done) place = Place::Done;
            if (!selfClosing) {
                ++skipDepth;
                stack.push_back(name);
            }
            return true;
        }
        stack.push_back(name);
        const Place parent = place;
        place = next;
        // place has already moved to the new element, so closing it at once runs the same steps as
        // a separate end tag. That is how <c r="B2"/> still sends its cell event, with hasValue
        // false.
        if (selfClosing) return endElement(name, parent);
        return true;
    }

    // Leaves the element name, whose parent place is known from the stack.
    bool endElement(std::string_view name, Place parentHint) {
        // The whole name is compared, prefix included, so "</x:c>" does not close "<c>".
        if (stack.empty() || stack.back() != name) return false;
        stack.pop_back();
        // The end of an ignored element leaves place alone, since entering it did not change it.
        if (skipDepth > 0) {
            --skipDepth;
            return true;
        }
        (void)parentHint;
        switch (place) {
            case Place::Worksheet: place = Place::Done; break;
            case Place::SheetData: place = Place::Done; break;  // only the first sheetData counts
            case Place::Row: place = Place::SheetData; break;
            case Place::Cell:
                // Sent at the closing tag because <v> and <is> are children and are known only
                // now. The receiver must copy what it keeps, as the next cell reuses the buffers.
                events.cell(cellR, cellT, hasValue, value, hasInline, inlineText);
                place = Place::Row;
                break;
            case Place::Value: place = Place::Cell; break;
            case Place::Inline: place = Place::Cell; break;
            case Place::InlineRun: place = Place::Inline; break;
            case Place::InlineText:
                // A <t> sits either directly in <is> or in a run. Its own name has just been
                // popped, so the top of the stack is the parent and tells which place to return
                // to.
                place = stack.size() >= 1 && localName(stack.back()) == "r" ? Place::InlineRun : Place::Inline;
                break;
            case Place::Outside:
            case Place::Done: break;
        }
        return true;
    }

    bool run() {
        // A UTF-8 byte order mark is stepped over. A first byte of 0xFE or 0xFF, or a zero among
        // the first two bytes, points to UTF-16 or UTF-32, in which the byte searches below would
        // not work.
        if (startsAt(0, "\xEF\xBB\xBF")) pos = 3;
        else if (xml.size() >= 2 && (static_cast<unsigned char>(xml[0]) >= 0xFE || xml[0] == '\0' || xml[1] == '\0'))
            return false;  // UTF-16 and others: the full parser converts them
        while (pos < xml.size()) {
            const std::size_t lt = xml.find('<', pos);
            const std::size_t textEnd = lt == std::string_view::npos ? xml.size() : lt;
            if (capturing() && textEnd > pos) {
                const std::string_view text = xml.substr(pos, textEnd - pos);
                if (place == Place::InlineText) {
                    // Appended rather than assigned, because the runs of an inline string add up
                    // to one text: runs "ab" and "c" give "abc".
                    if (!appendText(inlineText, text)) return false;
                } else if (!needsDecoding(text, false)) {
                    value = text;  // a value is one text node: markup inside it goes to the full parser
                } else {
                    // The decoded text must outlive this loop step, as value is not sent until the
                    // cell closes; hence a member buffer and not a local one.
                    valueBuffer.clear();
                    if (!appendText(valueBuffer, text)) return false;
                    value = valueBuffer;
                }
            } else if (!capturing() && stack.empty()) {
                for (std::size_t i = pos; i < textEnd; ++i)
                    if (!isSpace(xml[i])) return false;  // text outside the root
            }
            if (lt == std::string_view::npos) break;
            pos = lt;
            if (startsAt(pos, "<?")) {
                // An instruction or comment inside a value would split its text in two, and the
                // second piece would replace the first in value.
                if (capturing()) return false;
                const std::size_t end = xml.find("?>", pos + 2);
                if (end == std::string_view::npos) return false;
                pos = end + 2;
            } else if (startsAt(pos, "<!--")) {
                if (capturing()) return false;
                const std::size_t end = xml.find("-->", pos + 4);
                if (end == std::string_view::npos) return false;
                pos = end + 3;
            } else if (startsAt(pos, "<!")) {
                return false;  // CDATA and document type declarations: the full parser
            } else if (startsAt(pos, "</")) {
                pos += 2;
                const std::size_t nameStart = pos;
                while (pos < xml.size() && xml[pos] != '>' && !isSpace(xml[pos])) ++pos;
                const std::string_view name = xml.substr(nameStart, pos - nameStart);
                while (pos < xml.size() && isSpace(xml[pos])) ++pos;
                if (pos >= xml.size() || xml[pos] != '>') return false;
                ++pos;
                if (!endElement(name, place)) return false;
            } else {
                ++pos;
                const std::size_t nameStart = pos;
                while (pos < xml.size() && !isSpace(xml[pos]) && xml[pos] != '>' && xml[pos] != '/' && xml[pos] != '<')
                    ++pos;
                const std::string_view name = xml.substr(nameStart, pos - nameStart);
                if (name.empty()) return false;
                std::string_view rAttr, tAttr;
                bool selfClosing = false, seenR = false, seenT = false;
                // A repeated attribute is malformed; the full parser decides
                // what it means, so that both readers agree.
                if (!readAttributes(selfClosing, [&](std::string_view an, std::string_view av) {
                        // Compared with the whole name, so a prefixed attribute such as "x:r" is
                        // ignored, as it is by the exact lookup on the full parser's side.
                        if (an == "r") {
                            if (std::exchange(seenR, true)) return false;
                            rAttr = av;
                        } else if (an == "t") {
                            if (std::exchange(seenT, true)) return false;
                            tAttr = av;
                        }
                        return true;
                    }))
                    return false;
                if (!startElement(name, selfClosing, rAttr, tAttr)) return false;
            }
        }
        // An element still open at the end means the part is cut short, and a part without a root
        // element is not accepted either.
        return stack.empty() && sawWorksheet;
    }
};

}  // namespace

bool scanWorksheet(std::string_view xml, WorksheetEvents& events) {
    Scanner s(xml, events);
    return s.run();
}

}  // namespace brovik::workbook::read::xlsx
