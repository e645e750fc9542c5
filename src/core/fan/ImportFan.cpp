// SPDX-License-Identifier: GPL-3.0-or-later
#include "fan/ImportFan.h"

#include "files/FileAccess.h"
#include "model/TreeKeys.h"

#include "fan/ImportArguments.h"
#include "model/Properties.h"

namespace brovik {

std::vector<std::string> readFanNames(const std::string& workbookPath) {
    fanFamily family(Map{{"File Name", workbookPath}});
    family.openFanFile();
    return family.readFanNames();
}

Map readFanSettings(const std::string& workbookPath, const std::vector<std::string>& keys) {
    fanFamily family(Map{{"File Name", workbookPath}});
    family.openFanFile();
    Map out;
    for (const std::string& key : keys) {
        auto v = family.findKeyWord(key);
        out.set(key, v ? *v : Value());
    }
    return out;
}

Map importFamily(const Map& arguments, const ImportProgress& progress) {
    Map checked;
    try {
        checked = checkImportArguments(arguments);
    } catch (const ImportArgumentsError& e) {
        throw ImportError(e.what());
    }
    fanFamily family(checked);
    try {
        family.openFanFile();
    } catch (const WorkbookOpenError& e) {
        throw ImportError(kOpenWorkbookMessage, openErrorLine(family.fileName, e.what()));
    }
    try {
        family.readExcelData(progress);
    } catch (const ImportDataError& e) {
        throw ImportError(e.what());
    } catch (const WorkbookOpenError& e) {
        // A worksheet the reader refused: the file and the reader's cause.
        throw ImportError(kOpenWorkbookMessage, openErrorLine(family.fileName, e.what()));
    }
    return family.takeData();
}

void storeFamily(Value& root, const std::string& datasetName, Map family) {
    if (datasetName.empty()) throw ImportError("Please enter a dataset name.");
    if (isFieldKey(datasetName))
        throw ImportError("The dataset name \"" + datasetName + "\" is reserved; please choose another name.");
    Value* input = root.get(kInputData);
    if (!input || !input->isMap()) throw ImportError("The project has no \"Input Data\" branch.");
    input->asMap().set(datasetName, Value(std::move(family)));
}

void importNewFan(Value& root, const Map& arguments, const std::string& datasetName, const ImportProgress& progress) {
    // Refuse a bad name before the workbook is read.
    if (datasetName.empty()) throw ImportError("Please enter a dataset name.");
    if (isFieldKey(datasetName))
        throw ImportError("The dataset name \"" + datasetName + "\" is reserved; please choose another name.");
    Map family = importFamily(arguments, progress);
    storeFamily(root, datasetName, std::move(family));
}

std::string datasetNameFromPath(const std::string& workbookPath) {
    std::string name = workbookPath;
    auto slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    auto dot = name.find('.');
    if (dot != std::string::npos) name = name.substr(0, dot);
    return name;
}

}  // namespace brovik
