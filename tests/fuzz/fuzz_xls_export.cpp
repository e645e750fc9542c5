// SPDX-License-Identifier: GPL-3.0-or-later
// The workbook exports take their texts and numbers from project files: fan
// keys become file and sheet names, range texts and data arrays become
// catalogs. Any of them must give a safe name, a refusal or a workbook.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/CatalogExport.h"
#include "catalog/FileNames.h"
#include "workbook/write/SaveWorkbook.h"
#include "workbook/write/Workbook.h"

using namespace brovik;

// Takes one input apart through a single FuzzedDataProvider, so adding or moving a draw changes
// what existing inputs mean. The first text feeds both the file name check and the sheet name of a
// small workbook of text cells. Later draws build a fan map and export settings, which makeCatalog
// turns into a second workbook. Both are serialised in memory, and CatalogError is the one refusal
// accepted.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider in(bytes, size);

    const std::string key = in.ConsumeRandomLengthString(80);
    const std::string name = safeFileName(key);
    // The result has to be one path component of at most 200 bytes. A NUL would cut the name short
    // in C file calls.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos || name.size() > 200)
        std::abort();

    workbook::write::Workbook book;
    std::vector<std::string> taken = {"Catalog Data"};
    workbook::write::Sheet& sheet = book.addSheet(workbook::write::makeSheetName(key, taken));  // must be accepted
    const workbook::write::StyleId plain = book.addStyle({});
    // Column 255 is the last one a BIFF8 sheet has, and 9000 bytes exceed the 8224 that one BIFF8
    // record can hold.
    for (int i = 0, n = in.ConsumeIntegralInRange(0, 8); i < n; ++i)
        sheet.text(in.ConsumeIntegralInRange<std::uint32_t>(0, 300), in.ConsumeIntegralInRange<std::uint32_t>(0, 255),
                   in.ConsumeRandomLengthString(9000), plain);

    // A processed fan of fuzzed values and export settings.
    const std::size_t P = in.ConsumeIntegralInRange<std::size_t>(1, 6), L = in.ConsumeIntegralInRange<std::size_t>(1, 4);
    NumArray data({P, 9, L});
    // Once the input is used up, ConsumeBool gives false and the range gives its minimum, so the
    // remaining cells become -1e4.
    for (double& v : data.data()) v = in.ConsumeBool() ? std::nan("") : in.ConsumeFloatingPointInRange(-1e4, 1e4);
    std::vector<double> lines;
    for (std::size_t l = 0; l < L; ++l) lines.push_back(in.ConsumeFloatingPointInRange(-10.0, 3000.0));
    Map fan{{"data", data}, {"Interpolation Angles", NumArray::vector(lines)},
            {"Units", in.ConsumeBool() ? "Metric" : "Imperial"}};
    ExportSettings settings;
    settings.x = in.ConsumeBool() ? "Static Pressure" : in.ConsumeRandomLengthString(16);
    settings.xValue = in.ConsumeRandomLengthString(24);
    settings.y = in.ConsumeBool() ? "Volume Flow" : "RPM / Blade Pitch";
    settings.yValue = in.ConsumeRandomLengthString(24);
    for (int i = 0, n = in.ConsumeIntegralInRange(0, 9); i < n; ++i) settings.props.push_back(in.ConsumeIntegralInRange(0, 8));
    try {
        Catalog cat = makeCatalog(Value(fan), settings);
        // Fuzzed range texts can make long lists, so the product bounds the cells filled: 200 by
        // 100 is still written, 201 by 100 is not.
        if (cat.xlist().size() * cat.ylist().size() <= 20000) {
            workbook::write::Workbook catalogBook;
            cat.fill(catalogBook);
            if (workbook::write::workbookBytes(catalogBook).size() % 512 != 0) std::abort();
        }
    } catch (const CatalogError&) {
    }
    if (workbook::write::workbookBytes(book).size() % 512 != 0) std::abort();
    return 0;
}
