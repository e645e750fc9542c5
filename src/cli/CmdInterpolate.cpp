// brovik-cli interpolate: an interpolation run over a project file, stored
// under "Processed Data" and saved; a refused run writes nothing.
#include "Cli.h"
#include "formats/FileAccess.h"
#include "formats/ProjectFile.h"
#include "interpolation/InterpolationRun.h"
#include "model/TreeKeys.h"

namespace brovik::cli {
namespace {

int runInterpolate(const std::vector<std::string>& args) {
    ParsedArgs a = parseArgs(args, {"project", "options"});
    if (!a.positional.empty()) throw CliUsageError("unexpected argument \"" + a.positional.front() + "\"");
    const std::string projectPath = a.required("project");
    const std::string optionsPath = a.required("options");
    // The options are read before the lock is taken, so that a slow file never holds it.
    Value options = readJsonFile(optionsPath);
    if (!options.isMap()) throw CliFailure("\"" + optionsPath + "\" must hold a JSON object of interpolation options.");
    ProjectLock lock(projectPath);  // held until the run is saved
    Value root = loadProjectOrFail(projectPath);
    try {
        const RunOptions run = readRunOptions(options.asMap());
        if (auto why = checkRun(root, run)) throw CliFailure(*why);
        ProgressLine progress("Interpolating fans", false);
        const RunProgress report = [&progress](std::size_t done, std::size_t total) { progress(done, total); };
        const auto entries = streamedRunEntries(run);
        if (!entries) {
            interpolateFan(root, options.asMap(), report);
            saveProjectOrFail(root, projectPath);
            return 0;
        }
        // The run goes to the file fan by fan as it is made, in the place a
        // stored run takes, so the whole run is never in memory at once.
        Map& processed = root.asMap().at(kProcessedData).asMap();
        processed.set(run.name, Map{});
        const StreamedMap streamed{processed.find(run.name), *entries,
                                   [&](EntrySink& out) { streamInterpolation(root, run, out, report); }};
        saveProject(root, projectPath, streamed);
    } catch (const InterpolationRunError& e) {
        throw CliFailure(e.what());
    } catch (const ProjectFileError& e) {
        throw CliFailure(e.what());
    }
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
