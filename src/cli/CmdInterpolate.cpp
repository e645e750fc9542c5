// brovik-cli interpolate: an interpolation run over a project file, stored
// under "Processed Data" and saved; a refused run writes nothing.
#include "Cli.h"
#include "interpolation/InterpolationRun.h"

namespace brovik::cli {
namespace {

int runInterpolate(const std::vector<std::string>& args) {
    ParsedArgs a = parseArgs(args, {"project", "options"});
    if (!a.positional.empty()) throw CliUsageError("unexpected argument \"" + a.positional.front() + "\"");
    const std::string projectPath = a.required("project");
    const std::string optionsPath = a.required("options");
    Value root = loadProjectOrFail(projectPath);
    Value options = readJsonFile(optionsPath);
    if (!options.isMap()) throw CliFailure("\"" + optionsPath + "\" must hold a JSON object of interpolation options.");
    try {
        ProgressLine progress("Interpolating fans", false);
        interpolateFan(root, options.asMap(), [&progress](std::size_t done, std::size_t total) { progress(done, total); });
    } catch (const InterpolationRunError& e) {
        throw CliFailure(e.what());
    }
    saveProjectOrFail(root, projectPath);
    return 0;
}

}  // namespace
BROVIK_CLI_COMMAND(interpolate, "interpolate", "interpolate --project FILE.Brovik --options OPTIONS.json",
                   runInterpolate);
BROVIK_CLI_HELP(interpolate, "interpolate", "run an interpolation and store it in the project",
                "Runs an interpolation over the project's imported fans as the window's\n"
                "\"Interpolate\" does and stores the run under \"Processed Data\"; the\n"
                "project is saved only when the whole run succeeds.\n"
                "\n"
                "  --project FILE  the project file\n"
                "  --options FILE  the interpolation options record as JSON\n");
}  // namespace brovik::cli
