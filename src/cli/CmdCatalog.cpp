// brovik-cli catalog: one rating catalog workbook per processed fan under a node.
#include <sys/stat.h>

#include <iostream>

#include "Cli.h"
#include "catalog/CatalogExport.h"

namespace brovik::cli {
namespace {

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int runCatalog(const std::vector<std::string>& args) {
    ParsedArgs a = parseArgs(args, {"project", "node", "settings", "out"});
    if (!a.positional.empty()) throw CliUsageError("unexpected argument \"" + a.positional.front() + "\"");
    const std::string out = a.required("out");
    TagPath path = parseNodePath(a.required("node"));
    Value settings = readJsonFile(a.required("settings"));
    const std::string project = a.required("project");
    Value root = loadProjectOrFail(project);

    if (pathKeyText(path.back()) != "Processed Data")
        throw CliFailure("Catalogs are made from processed fans: choose a node under \"Processed Data\".");
    if (!isFolder(out)) throw CliFailure("The folder \"" + out + "\" does not exist.");
    if (!settings.isMap()) throw CliFailure("The export settings must be a JSON object.");
    settings.asMap().set("path", out);

    CatalogRunReport report;
    try {
        report = exportCatalog(root, path, settings, {}, project);
    } catch (const CatalogError& e) {
        throw CliFailure(e.what());
    }
    for (const auto& line : report.refused) std::cerr << line << "\n";
    std::cout << report.written.size() << (report.written.size() == 1 ? " catalog" : " catalogs") << " written.\n";
    if (report.writeError) throw CliFailure(*report.writeError);
    return report.refused.empty() ? 0 : 1;
}

}  // namespace
BROVIK_CLI_COMMAND(catalog, "catalog",
                   "catalog --project FILE.Brovik --node PATH --settings EXPORT.json --out DIR", runCatalog);
}  // namespace brovik::cli
