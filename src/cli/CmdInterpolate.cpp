// SPDX-License-Identifier: GPL-3.0-or-later
// brovik-cli interpolate: an interpolation run over a project file, stored
// under "Processed Data" and saved; a refused run writes nothing.
#include <iostream>
#include <set>

#include "Cli.h"
#include "files/FileAccess.h"
#include "project/ProjectFile.h"
#include "files/ProjectLock.h"
#include "interpolation/InterpolationRun.h"
#include "model/TreeKeys.h"

namespace brovik::cli {
namespace {

// The families a run takes, each once.
std::size_t familyCount(const RunOptions& run) {
    std::set<std::string> families(run.angleFamilies.begin(), run.angleFamilies.end());
    families.insert(run.rpmFamilies.begin(), run.rpmFamilies.end());
    return families.size();
}

int runInterpolate(const std::vector<std::string>& args) {
    ParsedArgs a = parseArgs(args, {"project", "options"}, {"quiet"});
    if (!a.positional.empty()) throw CliUsageError("unexpected argument \"" + a.positional.front() + "\"");
    const std::string projectPath = projectToSave(a);
    const std::string optionsPath = a.required("options");
    const bool quiet = a.flag("quiet");
    // The options are read before the lock is taken, so that a slow file never holds it.
    Value options = readJsonFile(optionsPath);
    if (!options.isMap()) throw CliFailure("\"" + optionsPath + "\" must hold a JSON object of interpolation options.");
    ProjectLock lock(projectPath);  // held until the run is saved
    Value root = loadProjectOrFail(projectPath);
    RunOptions run;
    std::size_t fans = 0;
    try {
        run = readRunOptions(options.asMap());
        if (auto why = checkRun(root, run)) throw CliFailure(*why);
        ProgressLine progress("Interpolating fans", quiet);
        const RunProgress report = [&progress, &fans](std::size_t done, std::size_t total) {
            fans = total;
            progress(done, total);
        };
        const auto entries = streamedRunEntries(run);
        if (!entries) {
            interpolateFan(root, options.asMap(), report);
            saveProjectOrFail(root, projectPath);
        } else {
            // The run goes to the file fan by fan as it is made, in the place a
            // stored run takes, so the whole run is never in memory at once.
            Map& processed = root.asMap().at(kProcessedData).asMap();
            processed.set(run.name, Map{});
            const StreamedMap streamed{processed.find(run.name), *entries,
                                       [&](EntrySink& out) { streamInterpolation(root, run, out, report); }};
            saveProject(root, projectPath, streamed);
        }
    } catch (const InterpolationRunError& e) {
        throw CliFailure(e.what());
    } catch (const ProjectFileError& e) {
        throw CliFailure(e.what());
    }
    if (!quiet) {
        const std::size_t families = familyCount(run);
        std::cout << "Interpolated \"" << run.name << "\": " << families << (families == 1 ? " family, " : " families, ")
                  << fans << (fans == 1 ? " fan.\n" : " fans.\n");
    }
    return 0;
}

}  // namespace
BROVIK_CLI_COMMAND(interpolate, "interpolate", "interpolate --project FILE.Brovik --options OPTIONS.json [--quiet]",
                   runInterpolate);
BROVIK_CLI_HELP(interpolate, "interpolate", "run an interpolation and store it in the project",
                "Runs an interpolation over the project's imported fans as the window's\n"
                "\"Interpolate\" does and stores the run under \"Processed Data\"; the\n"
                "project is saved only when the whole run succeeds.\n"
                "\n"
                "  --project FILE  the project file\n"
                "  --options FILE  the interpolation options record as JSON (- reads it\n"
                "                  from standard input)\n"
                "  --quiet         no progress and no result line\n"
                "\n"
                "Prints \"Interpolated \"RUN\": N families, M fans.\" when done.\n");
}  // namespace brovik::cli
