// brovik-cli datasheet: the page is drawn with Qt, which the other commands
// do without, so this command hands its arguments unchanged to brovik-plot,
// as plot does, and becomes it.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Cli.h"
#include "DataSheetHelp.h"

namespace brovik::cli {
namespace {

namespace fs = std::filesystem;

fs::path drawingProgram() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) throw CliFailure("Cannot find the program brovik-plot: " + error.message() + ".");
    const fs::path folder = self.parent_path();
    for (const fs::path& candidate : {folder / "brovik-plot", folder / BROVIK_PLOT_FROM_BIN / "brovik-plot"})
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    throw CliFailure("Cannot find the program brovik-plot next to brovik-cli; data sheets need the Qt build.");
}

int runDataSheet(const std::vector<std::string>& args) {
    const std::string program = drawingProgram().string();
    std::vector<std::string> words{program, "datasheet"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    throw CliFailure("Cannot start \"" + program + "\": " + std::strerror(errno) + ".");
}

}  // namespace
BROVIK_CLI_COMMAND(datasheet, "datasheet", kDataSheetUsage, runDataSheet);
BROVIK_CLI_HELP(datasheet, "datasheet", kDataSheetSummary, kDataSheetDetails);
}  // namespace brovik::cli
