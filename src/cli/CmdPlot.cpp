// SPDX-License-Identifier: GPL-3.0-or-later
// brovik-cli plot: pictures need Qt, which the other commands do without, so
// this command hands its arguments unchanged to brovik-plot, the drawing
// program installed with brovik-cli, and becomes it (same process, streams
// and exit status).
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Cli.h"
#include "PlotHelp.h"

namespace brovik::cli {

namespace fs = std::filesystem;

namespace {

// brovik-plot next to this program (the build folder) or where the
// installation puts it, seen from this program's folder.
fs::path plotProgram(const char* what) {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) throw CliFailure("Cannot find the program brovik-plot: " + error.message() + ".");
    const fs::path folder = self.parent_path();
    for (const fs::path& candidate : {folder / "brovik-plot", folder / BROVIK_PLOT_FROM_BIN / "brovik-plot"})
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    throw CliFailure(std::string("Cannot find the program brovik-plot next to brovik-cli; ") + what +
                     " need the Qt build.");
}

int runPlot(const std::vector<std::string>& args) { return execDrawingProgram("plot", args, "plots"); }

}  // namespace

int execDrawingProgram(const std::string& command, const std::vector<std::string>& args, const char* what) {
    const std::string program = plotProgram(what).string();
    std::vector<std::string> words{program, command};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    throw CliFailure("Cannot start \"" + program + "\": " + std::strerror(errno) + ".");
}

BROVIK_CLI_COMMAND(plot, "plot", kPlotUsage, runPlot);
BROVIK_CLI_HELP(plot, "plot", kPlotSummary, kPlotDetails);
}  // namespace brovik::cli
