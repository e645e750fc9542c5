// SPDX-License-Identifier: GPL-3.0-or-later
#include "workbook/write/xls/BiffGlobals.h"

#include <algorithm>

namespace brovik::workbook::write::xls {

namespace {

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
void writeSst(RecordWriter& w, std::span<const std::string> strings, std::uint32_t totalRefs) {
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
        std::u16string s = utf8::toUtf16(strings[i]);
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

void writeFormat(RecordWriter& w, std::uint16_t index, std::string_view code8) {
    w.begin(kFormat);
    w.u16(index);
    std::u16string code = utf8::toUtf16(code8);
    w.u16(static_cast<std::uint16_t>(code.size()));
    w.chars(code);
    w.end();
}

// The built-in formats a workbook lists, then one per count of decimals the
// cell formats use beyond the built-in "0" and "0.00".
void writeNumberFormats(RecordWriter& w, std::span<const CellStyle> styles) {
    for (const auto& f : kBuiltInFormats) writeFormat(w, f.index, f.code);
    bool written[16] = {};
    for (const auto& s : styles) {
        const std::uint16_t index = numberFormatIndex(s.decimals);
        if (index < kFirstCustomFormat || written[s.decimals]) continue;
        written[s.decimals] = true;
        writeFormat(w, index, fixedDecimalsCode(s.decimals));
    }
}

// The style formats, the default cell format and one cell format per style.
void writeCellFormats(RecordWriter& w, std::span<const CellStyle> styles) {
    const CellStyle plain{};
    writeXf(w, kRegularFont, true, 0x00, plain);  // Normal
    for (std::size_t i = 1; i < kStyleXfCount; ++i) writeXf(w, kRegularFont, true, 0xF4, plain);
    writeXf(w, kRegularFont, false, 0x00, plain);  // the default cell format
    for (const auto& s : styles) writeXf(w, s.bold ? kBoldFont : kRegularFont, false, 0xF8, s);
    w.begin(kStyle);
    w.u16(0x8000);  // built-in style on XF 0
    w.u8(0);        // Normal
    w.u8(0xFF);
    w.end();
}

void writePalette(RecordWriter& w) {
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

// The records that say how the workbook opens and who wrote it.
void writeWorkbookSettings(RecordWriter& w, std::size_t sheetCount) {
    w.words(kInterfaceHdr, {0x04B0});
    w.words(kMms, {0});
    w.words(kInterfaceEnd, {});
    w.begin(kWriteAccess);
    static const std::u16string kUser = u"Brovik";
    w.u16(static_cast<std::uint16_t>(kUser.size()));
    w.chars(kUser);
    while (w.dataLength() < 112) w.u8(' ');
    w.end();
    w.words(kCodePage, {0x04B0});  // UTF-16
    w.words(kDsf, {0});
    w.begin(kTabId);
    for (std::size_t i = 0; i < sheetCount; ++i) w.u16(static_cast<std::uint16_t>(i + 1));
    w.end();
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
}

// The rows each sheet prints on every page, as the built-in name
// Print_Titles of that sheet: a reference to the rows across all columns,
// through the one EXTERNSHEET entry per sheet that a 3-D reference needs.
void writePrintTitles(RecordWriter& w, std::span<const std::uint32_t> repeatRows) {
    const auto sheets = static_cast<std::uint16_t>(repeatRows.size());
    if (std::none_of(repeatRows.begin(), repeatRows.end(), [](std::uint32_t r) { return r > 0; })) return;
    w.words(kSupBook, {sheets, 0x0401});  // this workbook's own sheets
    w.begin(kExternSheet);
    w.u16(sheets);
    for (std::uint16_t s = 0; s < sheets; ++s) {
        w.u16(0);  // the SUPBOOK above
        w.u16(s);
        w.u16(s);
    }
    w.end();
    for (std::uint16_t s = 0; s < sheets; ++s) {
        if (repeatRows[s] == 0) continue;
        w.begin(kName);
        w.u16(0x0020);  // a built-in name
        w.u8(0);        // no keyboard shortcut
        w.u8(1);        // the name: one character
        w.u16(11);      // the formula's size
        w.u16(0);
        w.u16(static_cast<std::uint16_t>(s + 1));  // local to the sheet
        w.zeros(4);                                 // no menu, description, help or status texts
        w.u8(0);
        w.u8(0x07);  // Print_Titles
        w.u8(0x3B);  // tArea3d
        w.u16(s);    // its EXTERNSHEET entry
        w.u16(0);
        w.u16(static_cast<std::uint16_t>(std::min<std::uint32_t>(repeatRows[s], 65536) - 1));
        w.u16(0);
        w.u16(0x00FF);  // every column, absolute
        w.end();
    }
}

}  // namespace

std::vector<std::size_t> writeWorkbookGlobals(RecordWriter& w, const GlobalsContent& content) {
    writeBof(w, 0x0005);
    writeWorkbookSettings(w, content.sheetNames.size());
    for (int i = 0; i < 4; ++i) writeFont(w, false);
    writeFont(w, true);  // index 5
    writeNumberFormats(w, content.styles);
    writeCellFormats(w, content.styles);
    writePalette(w);
    w.words(kUsesElfs, {0});
    std::vector<std::size_t> sheetOffsetFields;
    for (std::string_view name : content.sheetNames) {
        w.begin(kBoundSheet);
        sheetOffsetFields.push_back(w.pos());
        w.u32(0);  // stream position of the sheet's BOF, patched by the caller
        w.u8(0);   // visible
        w.u8(0);   // worksheet
        w.shortText(utf8::toUtf16(name));
        w.end();
    }
    w.words(kCountry, {1, 1});
    writePrintTitles(w, content.repeatRows);
    writeSst(w, content.strings, content.textCells);
    w.words(kEof, {});
    return sheetOffsetFields;
}

}  // namespace brovik::workbook::write::xls
