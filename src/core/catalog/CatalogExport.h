// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// exportCatalog: one rating catalog workbook per processed fan under a node
// of "Processed Data" (an interpolation run, a processed family or a fan),
// made with the export settings record of the export screen.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/Catalog.h"
#include "model/TagPath.h"
#include "model/Value.h"

namespace brovik {

// The export settings record: "x", "xValue", "y", "yValue", "props", "path",
// and optionally "format" ("xls", the default, or "xlsx") and "Cells"
// ("Operating Point", the default, or "Nearest Point").
struct ExportSettings {
    std::string x;
    std::string xValue;
    std::string y;
    std::string yValue;
    std::vector<int> props;
    std::string path;
    workbook::write::Format format = workbook::write::Format::Xls;
    CellRule cells = CellRule::OperatingPoint;
    // The site air's density in the fan's unit system (kg/m3 Metric, lb/ft3
    // Imperial); unset: standard air, as the fan was rated.
    std::optional<double> density;
};

// "xls" or "xlsx" as a format; nullopt for any other text.
std::optional<workbook::write::Format> workbookFormatNamed(std::string_view name);

// Reads the record; throws CatalogError when a key is missing, unknown (the
// message names the nearest known one) or of the wrong kind, the column or
// row choice ("x", "y") is not one of the screen's, or a property index is
// not 0..8.
ExportSettings readExportSettings(const Value& record);

// The catalog of one processed fan record; its printed pages carry title in
// their header. Throws CatalogError with the reason when the fan cannot have
// one with these settings.
Catalog makeCatalog(const Value& fan, const ExportSettings& settings, const std::string& title = {});

// A fan found by the walk.
struct CatalogFan {
    TagPath path;           // the fan's tag path, its key first
    std::string key;        // the fan's key
    std::string familyKey;  // the key of its parent node
    const Value* record = nullptr;
};

// The fans under the node at config, in tree order: a node with "data" is a
// fan; any other node is walked through its children. Throws CatalogError
// when config names no node.
std::vector<CatalogFan> collectCatalogFans(const Value& root, const TagPath& config);

struct CatalogRunReport {
    std::vector<std::string> written;  // the files written, in order
    std::vector<std::string> refused;  // one line per fan without a catalog: which fan and why
    // Set when a file could not be written; the export stopped there and
    // the files written before stay.
    std::optional<std::string> writeError;

    // "3 catalogs written." and, when fans were refused, their lines.
    std::string summary() const;
};

// Called before each fan: (fans done, all fans).
using CatalogProgress = std::function<void(std::size_t done, std::size_t total)>;

// Writes "<folder>/<fan key>.xls" (or ".xlsx") for each fan under config,
// the folder being the record's "path". A fan whose file name another fan
// of this export already took is written as "<family key> <fan key>.xls".
// Names are made safe with safeFileName. Throws CatalogError for a
// malformed record, an empty folder or a node that does not exist. A fan
// whose file would be the open project (openProject) or any project file is
// refused, not written.
//
// The workbooks of several fans are built at once (parallel/ParallelFor.h:
// as many threads as BROVIK_THREADS or the process's CPU affinity allow,
// at most `threads` when it is not 0); files are written in tree order, and
// the bytes of each are the same whatever the number of threads.
CatalogRunReport exportCatalog(const Value& root, const TagPath& config, const Value& settings,
                               const CatalogProgress& progress = {}, unsigned threads = 0,
                               const std::string& openProject = {});

}  // namespace brovik
