// SPDX-License-Identifier: GPL-3.0-or-later
// brovik-cli export-input: an imported fan family or fan as a formatted workbook.
#include <cctype>
#include <iostream>

#include "Cli.h"
#include "catalog/CatalogExport.h"
#include "catalog/FileNames.h"
#include "catalog/InputExport.h"

namespace brovik::cli {
namespace {

// The workbook's type comes from the extension; any other than .xls and
// .xlsx would be a file whose name lies about what it holds.
void checkWorkbookExtension(const std::string& file) {
    // Only the last path component is looked at, so dots in folder names do not count. Without a
    // slash, npos + 1 wraps to 0 and the whole text is kept.
    const std::string name = file.substr(file.find_last_of('/') + 1);
    // A name without a dot becomes its own extension by the same wrap: "fans" gives "fans" and
    // would be refused. The caller therefore passes the name after inputExportPath has completed
    // it.
    std::string ext = name.substr(name.find_last_of('.') + 1);
    // The comparison ignores case, so "Fans.XLSX" passes. The cast keeps non-ASCII bytes from
    // reaching std::tolower as negative values, which is undefined.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext != "xls" && ext != "xlsx")
        throw CliUsageError("--out: cannot write a workbook of type \"." + ext + "\" (.xls or .xlsx)");
}

// With --out - the workbook's bytes go to standard output, and with any other name exportInput
// writes a file. The options and the node path are checked before the project is loaded, so a
// mistake in them costs no reading.
int runExportInput(const std::vector<std::string>& args) {
    ParsedArgs a = parseArgs(args, {"project", "node", "out", "format"}, {"quiet"});
    if (!a.positional.empty()) throw CliUsageError("unexpected argument \"" + a.positional.front() + "\"");
    const std::string out = a.required("out");
    if (out.empty()) throw CliUsageError("--out needs a file name");
    const auto format = a.option("format");
    if (out != "-") {
        // Refused even when both agree, as in "--out fans.xls --format xls", so that the extension
        // is the one source of a file's format.
        if (format) throw CliUsageError("--format is for --out -; a file's extension gives its format");
        // The check uses the completed name, the same one that is printed at the end, not the text
        // as typed.
        checkWorkbookExtension(inputExportPath(out));
    } else if (format && !workbookFormatNamed(*format)) {
        // Besides giving the message, this makes sure that the format dereferenced below exists.
        throw CliUsageError("--format must be xls or xlsx");
    }
    TagPath path = parseNodePath(a.required("node"));
    const std::string project = a.required("project");
    Value root = loadProjectOrFail(project);
    try {
        if (out == "-") {
            // A missing --format means xls. The return right after keeps the result line out of
            // the workbook's bytes.
            writeStdout(inputWorkbookBytes(root, path, *workbookFormatNamed(format.value_or("xls"))));
            return 0;
        }
        // The name is passed as typed, not as completed by inputExportPath.
        exportInput(root, path, out, project);
    } catch (const ExportError& e) {
        throw CliFailure(e.what());
    }
    // Reached only when exportInput has not thrown, so a printed name stands for a finished
    // export.
    if (!a.flag("quiet")) std::cout << inputExportPath(out) << "\n";
    return 0;
}

}  // namespace
BROVIK_CLI_COMMAND(exportInput, "export-input",
                   "export-input --project FILE.Brovik --node PATH --out FILE.xls|FILE.xlsx|- [--format xls|xlsx] "
                   "[--quiet]",
                   runExportInput);
BROVIK_CLI_HELP(exportInput, "export-input", "write imported fan data as a formatted workbook",
                "Writes an imported fan family or fan (PATH under \"Input Data\") as a\n"
                "formatted workbook with one sheet per fan and the keyword sheet\n"
                "\"Brovik\", so that \"brovik-cli import\" reads it back as the same family.\n"
                "\n"
                "  --project FILE  the project file (- reads it from standard input)\n"
                "  --node PATH     a family or fan under \"Input Data\"\n"
                "  --out FILE      the workbook, .xls or .xlsx by its extension (any\n"
                "                  other is refused); \".xls\" is appended to a name\n"
                "                  without \".\"; - writes it to standard output\n"
                "  --format FMT    with --out -: xls (the default) or xlsx\n"
                "  --quiet         no result line\n"
                "\n"
                "Prints the name of the file written.\n");
}  // namespace brovik::cli
