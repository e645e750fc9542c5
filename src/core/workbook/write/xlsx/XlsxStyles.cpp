// SPDX-License-Identifier: GPL-3.0-or-later
#include "workbook/write/xlsx/XlsxStyles.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "workbook/write/xlsx/SpreadsheetMl.h"

namespace brovik::workbook::write::xlsx {

namespace {

// Turns the registered cell styles into the workbook's styles part in two passes. The first pass
// walks the styles, collects distinct fills, borders and custom number formats, and records for
// each style the ids it uses. The second writes those tables and then the cell formats that refer
// to them by position, so the order in which entries were collected must be the order in which
// they are written. Line names and colours are converted to their XML text only while writing.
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
    // The leading FF is the alpha byte, fully opaque; red, for example, becomes "FFFF0000".
    std::snprintf(b, sizeof b, "FF%06X", rgb);
    return b;
}

}  // namespace

// Style n in `styles` ends up as cell format n + 1, because format 0 is the default.
// writeWorksheet relies on that offset when it writes a cell's style number.
void writeStyles(ZipWriter& zip, const std::vector<CellStyle>& styles) {
    // Fills and borders are listed once each; cell formats point at them.
    std::vector<std::uint8_t> fills;
    std::vector<CellStyle> borders;  // only the four lines matter
    std::map<int, bool> customDecimals;
    // Returns the id of a fill, adding it on first use. 0 means no fill, and ids 0 and 1 are the
    // two fixed patterns written ahead of the list, so the first colour collected gets id 2.
    auto fillId = [&fills](std::uint8_t fill) -> std::size_t {
        if (!fill) return 0;
        auto it = std::find(fills.begin(), fills.end(), fill);
        if (it == fills.end()) it = fills.insert(fills.end(), fill);
        return 2 + static_cast<std::size_t>(it - fills.begin());
    };
    // Finds a border by its four lines alone, so styles that differ only in font or fill share one
    // entry.
    auto borderId = [&borders](const CellStyle& s) -> std::size_t {
        auto same = [&s](const CellStyle& b) {
            return b.left == s.left && b.right == s.right && b.top == s.top && b.bottom == s.bottom;
        };
        auto it = std::find_if(borders.begin(), borders.end(), same);
        if (it == borders.end()) it = borders.insert(borders.end(), s);
        return static_cast<std::size_t>(it - borders.begin());
    };
    // Puts the default style's lines at id 0, which the base format and cell format 0 refer to.
    borderId(CellStyle{});
    struct Xf {
        std::size_t numFmt, font, fill, border;
        HAlign align;
    };
    std::vector<Xf> xfs;
    for (const CellStyle& s : styles) {
        // Formats 1 and 2 are the built-in "0" and "0.00", and a negative count leaves 0, General.
        // Other counts get a custom id from 164 up, clear of the built-in ones: three decimals
        // give 167.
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
    // The map keeps one entry per decimal count, in ascending order. The element is left out when
    // no custom format is used.
    if (!customDecimals.empty()) {
        p << "<numFmts count=\"" << customDecimals.size() << "\">";
        for (const auto& [d, used] : customDecimals)
            p << "<numFmt numFmtId=\"" << (164 + static_cast<std::uint64_t>(d)) << "\" formatCode=\""
              << fixedDecimalsCode(d) << "\"/>";
        p << "</numFmts>";
    }
    // Font 0 is regular and font 1 bold, matching the index chosen from s.bold above.
    p << "<fonts count=\"2\"><font><sz val=\"10\"/><name val=\"Arial\"/><family val=\"2\"/></font>"
         "<font><b/><sz val=\"10\"/><name val=\"Arial\"/><family val=\"2\"/></font></fonts>";
    // Spreadsheet programs reserve the first two fills for these patterns, so a real colour must
    // not take either place.
    p << "<fills count=\"" << (2 + fills.size())
      << "\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>";
    for (std::uint8_t f : fills)
        p << "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"" << rgbText(f)
          << "\"/><bgColor indexed=\"64\"/></patternFill></fill>";
    p << "</fills><borders count=\"" << borders.size() << "\">";
    // The schema fixes the order of the sides: left, right, top, bottom, diagonal. A side without
    // a line is still written, as an empty element.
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
        // The apply flags are written only for ids other than 0, where the format departs from the
        // default.
        if (x.numFmt) p << " applyNumberFormat=\"1\"";
        if (x.font) p << " applyFont=\"1\"";
        if (x.fill) p << " applyFill=\"1\"";
        if (x.border) p << " applyBorder=\"1\"";
        // Indexed by the numeric value of HAlign, so the order must follow that enum. The null
        // entry is not streamed, as General is tested first.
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

}  // namespace brovik::workbook::write::xlsx
