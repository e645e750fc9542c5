// brovik-cli interpolate: an interpolation run over a project file, stored
// under "Processed Data" and saved; a refused run writes nothing.
#include "Cli.h"
#include "formats/FileAccess.h"
#include "interpolation/InterpolationRun.h"

namespace brovik::cli {
namespace {

int runInterpolate(const std::vector<std::string>& args) {
    ParsedArgs a = parseArgs(args, {"project", "options"});
    if (!a.positional.empty()) throw CliUsageError("unexpected argument \"" + a.positional.front() + "\"");
    const std::string projectPath = a.required("project");
    const std::string optionsPath = a.required("options");
    ProjectLock lock(projectPath);  // held until the run is saved
    Value root = loadProjectOrFail(projectPath);
    Value options = readJsonFile(optionsPath);
    if (!options.isMap()) throw CliFailure("\"" + optionsPath + "\" must hold a JSON object of interpolation options.");
    try {
        interpolateFan(root, options.asMap());
    } catch (const InterpolationRunError& e) {
        throw CliFailure(e.what());
    }
    saveProjectOrFail(root, projectPath);
    return 0;
}

}  // namespace
BROVIK_CLI_COMMAND(interpolate, "interpolate", "interpolate --project FILE.Brovik --options OPTIONS.json",
                   runInterpolate);
}  // namespace brovik::cli
