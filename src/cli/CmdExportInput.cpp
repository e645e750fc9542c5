// brovik-cli export-input: an imported fan family or fan as a formatted workbook.
#include <iostream>

#include "Cli.h"
#include "catalog/FileNames.h"
#include "catalog/InputExport.h"

namespace brovik::cli {
namespace {

int runExportInput(const std::vector<std::string>& args) {
    ParsedArgs a = parseArgs(args, {"project", "node", "out"}, {"quiet"});
    if (!a.positional.empty()) throw CliUsageError("unexpected argument \"" + a.positional.front() + "\"");
    const std::string out = a.required("out");
    if (out.empty()) throw CliUsageError("--out needs a file name");
    TagPath path = parseNodePath(a.required("node"));
    Value root = loadProjectOrFail(a.required("project"));
    try {
        exportInput(root, path, out);
    } catch (const ExportError& e) {
        throw CliFailure(e.what());
    }
    if (!a.flag("quiet")) std::cout << inputExportPath(out) << "\n";
    return 0;
}

}  // namespace
BROVIK_CLI_COMMAND(exportInput, "export-input",
                   "export-input --project FILE.Brovik --node PATH --out FILE.xls [--quiet]", runExportInput);
BROVIK_CLI_HELP(exportInput, "export-input", "write imported fan data as a formatted workbook",
                "Writes an imported fan family or fan (PATH under \"Input Data\") as a\n"
                "formatted workbook with one sheet per fan.\n"
                "\n"
                "  --project FILE  the project file\n"
                "  --node PATH     a family or fan under \"Input Data\"\n"
                "  --out FILE      the workbook; \".xls\" is appended to a name without \".\"\n"
                "  --quiet         no result line\n"
                "\n"
                "Prints the name of the file written.\n");
}  // namespace brovik::cli
