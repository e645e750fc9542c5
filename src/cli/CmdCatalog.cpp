// SPDX-License-Identifier: GPL-3.0-or-later
// brovik-cli catalog: one rating catalog workbook per processed fan under a node.
#include <sys/stat.h>

#include <iostream>

#include "Cli.h"
#include "catalog/CatalogExport.h"
#include "model/NumberText.h"
#include "model/TreeKeys.h"

namespace brovik::cli {
namespace {

// Why the catalogs cannot go into path, or nullopt when it is a folder.
std::optional<std::string> folderProblem(const std::string& path) {
    struct stat st {};
    // stat() follows symbolic links, so a link to a folder counts as a folder.
    if (::stat(path.c_str(), &st) != 0) return "The folder \"" + path + "\" does not exist.";
    if (!S_ISDIR(st.st_mode)) return "\"" + path + "\" is a file, not a folder: --out names the folder the catalogs go into.";
    return std::nullopt;
}

// Checks the arguments, reads the settings and the project, lays the command line's options over
// the settings and exports. Returns 0 when no fan was refused and 1 otherwise; wrong arguments and
// failures leave as exceptions, which main() prints.
int runCatalog(const std::vector<std::string>& args) {
    ParsedArgs a = parseArgs(args, {"project", "node", "settings", "out", "format", "cells", "density"}, {"quiet"});
    if (!a.positional.empty()) throw CliUsageError("unexpected argument \"" + a.positional.front() + "\"");
    const std::string out = a.required("out");
    TagPath path = parseNodePath(a.required("node"));
    // When both --settings and --project are "-", the settings take standard input and loading the
    // project then throws a usage error.
    Value settings = readJsonFile(a.required("settings"));
    const std::string project = a.required("project");
    Value root = loadProjectOrFail(project);

    // The tag path runs from the node up to its root, so the key the user writes first is the last
    // element here.
    if (pathKeyText(path.back()) != kProcessedData)
        throw CliFailure("Catalogs are made from processed fans: choose a node under \"Processed Data\".");
    // Tested before the export starts, so a wrong folder is reported before any fan is worked on.
    if (auto why = folderProblem(out)) throw CliFailure(*why);
    // asMap() below needs a JSON object; an array or a plain value ends here with a clear message.
    if (!settings.isMap()) throw CliFailure("The export settings must be a JSON object.");
    // From here on the command line wins over the settings file: each option given replaces the
    // key of the same meaning, and one not given leaves the file's value in place.
    settings.asMap().set("path", out);
    if (const auto format = a.option("format")) {
        if (!workbookFormatNamed(*format)) throw CliUsageError("--format must be xls or xlsx");
        settings.asMap().set("format", *format);
    }
    if (const auto cells = a.option("cells")) {
        // The option's short words are translated into the values the settings record uses.
        if (*cells == "operating") settings.asMap().set("Cells", "Operating Point");
        else if (*cells == "nearest") settings.asMap().set("Cells", "Nearest Point");
        else throw CliUsageError("--cells must be operating or nearest");
    }
    if (const auto density = a.option("density")) {
        const auto rho = parseDecimal(*density);
        // Written as !(*rho > 0) so that a NaN is refused too; *rho <= 0 would let it pass.
        if (!rho || !(*rho > 0)) throw CliUsageError("--density must be a number greater than 0");
        settings.asMap().set("Density", *rho);
    }

    CatalogRunReport report;
    try {
        // Lives inside the try block, so its line is wiped before anything below is printed, also
        // when the export throws.
        ProgressLine progress("Writing catalogs", a.flag("quiet"));
        report = exportCatalog(root, path, settings,
                               [&progress](std::size_t done, std::size_t total) { progress(done, total); },
                               0, project);
    } catch (const CatalogError& e) {
        throw CliFailure(e.what());
    }
    // Refused fans are named even with --quiet, which silences only the progress and the result
    // line.
    for (const auto& line : report.refused) std::cerr << line << "\n";
    if (!a.flag("quiet"))
        std::cout << report.written.size() << (report.written.size() == 1 ? " catalog" : " catalogs") << " written.\n";
    // Thrown after the count is printed, so the user still learns how many catalogs were finished
    // before writing failed.
    if (report.writeError) throw CliFailure(*report.writeError);
    // A refused fan does not stop the others, but the status lets a script notice it.
    return report.refused.empty() ? 0 : 1;
}

}  // namespace
// Defines a static object whose constructor adds the command at program start, so no central list
// needs editing. The first argument only makes the variable's name unique; the string after it is
// what the user types.
BROVIK_CLI_COMMAND(catalog, "catalog",
                   "catalog --project FILE.Brovik --node PATH --settings EXPORT.json --out DIR [--format xls|xlsx] [--cells operating|nearest] [--density RHO] [--quiet]",
                   runCatalog);
// The name must equal the one registered above, because the help is looked up by the command's
// name.
BROVIK_CLI_HELP(catalog, "catalog", "write rating catalog workbooks of processed fans",
                "Writes one rating catalog workbook per processed fan under PATH into\n"
                "the folder DIR, as the export screen's \"Save\" does. Fans that break\n"
                "the catalog's limits are named on stderr, one per line, the others\n"
                "are still written, and the exit status is 1.\n"
                "\n"
                "  --project FILE   the project file (- reads it from standard input)\n"
                "  --node PATH      a node under \"Processed Data\"\n"
                "  --settings FILE  the export settings record as JSON (- reads it from\n"
                "                   standard input)\n"
                "  --out DIR        the folder (it must exist); overrides \"path\"\n"
                "  --format FMT     xls (Excel 97-2003, the default) or xlsx\n"
                "  --cells RULE     operating (the default): each cell is the fan at the\n"
                "                   operating point that delivers the column's pressure,\n"
                "                   blank where it cannot; nearest: the nearest data point,\n"
                "                   as catalogs were first made (\"Cells\" in EXPORT.json)\n"
                "  --density RHO    rate the fans at site air of this density (kg/m3 for\n"
                "                   Metric fans, lb/ft3 for Imperial): pressures and power\n"
                "                   by RHO over standard air, noise by 20 log10 of it, FEI\n"
                "                   at site air; the column title names the air\n"
                "  --quiet          no result line\n"
                "\n"
                "Prints \"N catalogs written.\" when done.\n");
}  // namespace brovik::cli
