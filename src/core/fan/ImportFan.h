// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The import operations the main window and the command-line tool share:
// listing a workbook's fan worksheets, reading its keyword values, and
// importing a fan family into the project tree. The tree changes only when
// the whole import has succeeded.

#include <string>
#include <vector>

#include "fan/FanFamily.h"
#include "model/Error.h"
#include "model/Value.h"

namespace brovik {

inline constexpr const char* kOpenWorkbookMessage = "Please open a correct file.";

// An import that cannot be done; what() is the message for the error box,
// detail the "FILE: cause" line when the workbook could not be opened.
struct ImportError : Error {
    explicit ImportError(const std::string& message, std::string detail_ = {})
        : Error(message), detail(std::move(detail_)) {}
    std::string detail;
};

// The fan worksheet names of a workbook. Throws WorkbookOpenError (what() the
// cause, as for openErrorLine).
std::vector<std::string> readFanNames(const std::string& workbookPath);

// For every key, in order, the keyword sheet's value (Null when absent).
// Throws WorkbookOpenError.
Map readFanSettings(const std::string& workbookPath, const std::vector<std::string>& keys);

// Reads the fan family the arguments record describes. Throws ImportError
// with the message to show (a refused record, "Please open a correct file.",
// or the data failure).
Map importFamily(const Map& arguments, const ImportProgress& progress = {});

// Stores a family under "Input Data": a family of the same name is replaced
// at its place, a new one is appended. Throws ImportError for a name that
// cannot be a node's name (empty, or a reserved field key).
void storeFamily(Value& root, const std::string& datasetName, Map family);

// importFamily followed by storeFamily; on any failure root is unchanged.
void importNewFan(Value& root, const Map& arguments, const std::string& datasetName,
                  const ImportProgress& progress = {});

// The dataset name the import screen proposes for a workbook: the file's name
// without its folders and without everything from its first ".".
std::string datasetNameFromPath(const std::string& workbookPath);

}  // namespace brovik
