// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The input-data workbook: the measured points of an imported fan family (one
// sheet per fan) or of one imported fan, with the quantities the import
// derived, as a formatted Excel 97-2003 workbook.

#include <optional>
#include <string>
#include <vector>

#include "workbook/write/Workbook.h"
#include "model/Error.h"
#include "model/TagPath.h"
#include "model/Value.h"

namespace brovik {

// A failure the user is told about; what() is the message.
struct ExportError : Error {
    using Error::Error;
};

class InputExport {
public:
    // The exported columns: Volume Flow, Static Pressure, Total Pressure,
    // Power, Noise, Static Efficiency, Total Efficiency, FEI.
    static const std::vector<int> kIndexList;

    // node: an imported fan family or fan record; it must outlive the export.
    // datasetName is the family's name on the keyword sheet.
    InputExport(std::string path, const Value& node, std::string datasetName = {});

    // Builds the workbook (one sheet per fan of a family, or with sheetName
    // one sheet of that name for the node as one fan, then the keyword sheet
    // "Brovik" that lets an import read it back as it was stored: its
    // fields, the columns of the fan sheets) and writes it under the
    // path, replacing a file of that name. Throws ExportError with the
    // message for the user (kCannotWriteMessage when the file cannot be written).
    void exportData(const std::vector<int>& indexList = kIndexList,
                    const std::optional<std::string>& sheetName = std::nullopt);

    // Adds one fan's sheet: lines are the lines' arrays (points x 9) in the
    // fan's order, keys their line keys.
    void createWS(const std::vector<const NumArray*>& lines, const std::vector<std::string>& keys,
                  workbook::write::Workbook& wb, const std::vector<int>& indexList, const std::string& sheetName) const;

    // The workbook exportData writes, as the bytes of a file of the format.
    std::string workbookBytes(workbook::write::Format format, const std::vector<int>& indexList = kIndexList,
                              const std::optional<std::string>& sheetName = std::nullopt) const;

    // The keyword sheet's fields (import screen field -> value), in the
    // screen's order; the FEI base is kept through a fan type that gives it.
    Map keywordValues(const std::string& datasetName, const std::vector<int>& indexList) const;

private:
    void fillWorkbook(workbook::write::Workbook& wb, const std::vector<int>& indexList,
                      const std::optional<std::string>& sheetName) const;
    void createKeywordSheet(const Map& keywords, workbook::write::Workbook& wb) const;

    std::string path_;
    std::string datasetName_;
    const Value& node_;
    std::string interpolType_;
    bool metric_ = false;
};

// The workbook format a file name asks for: .xlsx for a name ending in
// ".xlsx" (any case), .xls for any other.
workbook::write::Format workbookFormatOfPath(const std::string& path);

// The main window's exportInput without its dialog: exports the node at
// `selected` (an imported fan family or fan) to the file chosen, ".xls"
// appended to a name without ".". A target that is the open project
// (openProject) or any project file is refused. Throws ExportError.
void exportInput(const Value& root, const TagPath& selected, const std::string& chosenPath,
                 const std::string& openProject = {});

// The workbook exportInput writes for the node at selected, as bytes (for
// standard output). Throws ExportError.
std::string inputWorkbookBytes(const Value& root, const TagPath& selected, workbook::write::Format format);

}  // namespace brovik
