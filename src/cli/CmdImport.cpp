// SPDX-License-Identifier: GPL-3.0-or-later
// brovik-cli import: reads a fan family from a lab workbook into a project.
#include <filesystem>
#include <iostream>

#include "Cli.h"
#include "fan/ImportArguments.h"
#include "fan/ImportFan.h"
#include "files/FileAccess.h"
#include "project/ProjectFile.h"
#include "files/ProjectLock.h"
#include "model/RecordKeys.h"
#include "model/Records.h"
#include "model/RunRecords.h"
#include "model/TreeKeys.h"

namespace brovik::cli {
namespace {

// The arguments record as the import screen fills it from the keyword sheet,
// with every fan worksheet chosen.
Map argumentsFromKeywordSheet(const std::string& workbook, std::string& keywordName) {
    std::vector<std::string> names;
    Map keywords;
    try {
        // The worksheet names and the keyword values are two separate reads of the workbook; a
        // failure to open it in either gives the same kind of message.
        names = readFanNames(workbook);
        keywords = readFanSettings(workbook, importFieldKeys());
    } catch (const WorkbookOpenError& e) {
        throw CliFailure(openErrorLine(workbook, e.what()));
    }
    Map fields = defaultImportFields();
    // The defaults come first and the keyword sheet's values are applied over them; the other way
    // round the defaults would win.
    applyKeywordValues(fields, keywords);
    // Handed back apart from the record because the family's name is a separate argument of
    // importNewFan. It may be empty, and runImport then falls back to the file name.
    keywordName = fields.at("Dataset Name").asText();
    std::vector<long long> all;
    // Worksheets are chosen by zero-based position in names, so three names give 0, 1, 2.
    for (std::size_t i = 0; i < names.size(); ++i) all.push_back(static_cast<long long>(i));
    try {
        return importArguments(fields, workbook, all);
    } catch (const ImportArgumentsError& e) {
        throw CliFailure(e.what());
    }
}

// Supplies the name when an arguments record has none. A workbook that cannot be opened, or a
// value that is not text, gives an empty string and no error, so runImport goes on to the file
// name.
std::string keywordDatasetName(const std::string& workbook) {
    try {
        Value v = readFanSettings(workbook, {"Dataset Name"}).at("Dataset Name");
        return v.isText() ? v.asText() : std::string();
    } catch (const WorkbookOpenError&) {
        return {};
    }
}

// The steps depend on their order: read the arguments record, take the lock, load or create the
// project, import into the tree in memory, save. An import that throws never gets to the save, so
// the project file keeps its content.
int runImport(const std::vector<std::string>& args) {
    ParsedArgs a = parseArgs(args, {"args", "name", "project"}, {"quiet"});
    // Exactly one workbook is expected. With more, the message names the second argument, the
    // first one too many.
    if (a.positional.size() != 1)
        throw CliUsageError(a.positional.empty() ? "missing WORKBOOK" : "unexpected argument \"" + a.positional[1] + "\"");
    const std::string workbook = a.positional.front();
    const std::string projectPath = projectToSave(a);

    // The arguments file is read before the lock is taken, so that a slow one never holds it.
    std::optional<Value> record;
    if (auto argsFile = a.option("args")) {
        record = readJsonFile(*argsFile);
        if (!record->isMap()) throw CliFailure("\"" + *argsFile + "\" does not hold an import arguments record.");
    }

    // Held until the project is saved, so that a second import at the same
    // time waits and then sees this one's family.
    ProjectLock lock(projectPath);
    Value root;
    // Tested under the lock, because another import may have created the file while this one
    // waited. An answer from before the wait could start from an empty project and overwrite that
    // family on saving.
    if (std::filesystem::exists(projectPath)) root = loadProjectOrFail(projectPath);
    else root = newProjectRoot();

    Map arguments;
    std::string name;
    if (record) {
        arguments = record->asMap();
        // The record's own keys and the family's name; the engine checks the rest.
        std::vector<std::string> known = ImportArgumentsRecord::keys();
        // Allowed in the file although it is not one of the record's own keys; it is taken out
        // again below, before the import engine gets the record.
        known.push_back("Dataset Name");
        if (auto why = unknownKeyMessage(arguments, known, "\"" + *a.option("args") + "\""))
            throw CliFailure(*why);
        // The workbook on the command line replaces any "File Name" in the record, so one record
        // can serve several workbooks.
        arguments.set("File Name", Value(workbook));
        // The name must be read before the erase below removes it. A value that is not text counts
        // as no name.
        if (const Value* n = arguments.find("Dataset Name"); n && n->isText()) name = n->asText();
        arguments.erase("Dataset Name");
        if (name.empty()) name = keywordDatasetName(workbook);
    } else {
        arguments = argumentsFromKeywordSheet(workbook, name);
    }
    // --name wins over the record and the keyword sheet. An empty --name clears what they gave, so
    // the next line takes the workbook's file name.
    if (auto n = a.option("name")) name = *n;
    if (name.empty()) name = datasetNameFromPath(workbook);

    try {
        // Lives only inside the try block, so it is gone before the result line is printed. The
        // callback refers to it by reference, which holds because importNewFan is called in the
        // same block.
        ProgressLine progress("Reading worksheets", a.flag("quiet"));
        importNewFan(root, arguments, name, [&progress](std::size_t done, std::size_t total) { progress(done, total); });
    } catch (const ImportError& e) {
        // The detail text is preferred; what() is used only when there is none.
        throw CliFailure(e.detail.empty() ? e.what() : e.detail);
    }
    saveProjectOrFail(root, projectPath);

    if (a.flag("quiet")) return 0;
    // Looks the new family up under the final name, the same one that was passed to importNewFan.
    const Value& family = root.asMap().at(kInputData).asMap().at(name);
    std::size_t fans = 0, lines = 0;
    for (const MapEntry* fan : childEntries(family)) {
        ++fans;
        // A family's children are its fans and a fan's children its lines. One fan with six lines
        // gives "1 fan, 6 lines."
        lines += childEntries(fan->value).size();
    }
    std::cout << "Imported \"" << name << "\": " << fans << (fans == 1 ? " fan, " : " fans, ") << lines
              << (lines == 1 ? " line.\n" : " lines.\n");
    return 0;
}

}  // namespace
BROVIK_CLI_COMMAND(import, "import", "import WORKBOOK [--args ARGS.json] [--name NAME] --project FILE.Brovik [--quiet]",
                   runImport);
BROVIK_CLI_HELP(import, "import", "read a fan family from a lab workbook into a project",
                "Reads a fan family from WORKBOOK (.xlsx) into the project's \"Input Data\"\n"
                "and saves the project; a missing project file is created, a failed\n"
                "import writes nothing. A family of the same name is replaced.\n"
                "\n"
                "  --project FILE  the project file\n"
                "  --args FILE     the import arguments record as JSON; without it they\n"
                "                  come from the workbook's keyword sheet, all fan\n"
                "                  worksheets chosen; - reads it from standard input\n"
                "  --name NAME     the family's name (else \"Dataset Name\" of the record\n"
                "                  or keyword sheet, else the workbook's file name)\n"
                "  --quiet         no result line\n"
                "\n"
                "Prints \"Imported \"NAME\": N fans, M lines.\" when done.\n");
}  // namespace brovik::cli
