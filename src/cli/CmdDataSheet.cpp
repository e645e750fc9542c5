// SPDX-License-Identifier: GPL-3.0-or-later
// brovik-cli datasheet: the page is drawn with Qt, which the other commands
// do without, so this command hands its arguments unchanged to brovik-plot,
// as plot does, and becomes it.
#include <string>
#include <vector>

#include "Cli.h"
#include "DataSheetHelp.h"

namespace brovik::cli {
namespace {

int runDataSheet(const std::vector<std::string>& args) { return execDrawingProgram("datasheet", args, "data sheets"); }

}  // namespace
BROVIK_CLI_COMMAND(datasheet, "datasheet", kDataSheetUsage, runDataSheet);
BROVIK_CLI_HELP(datasheet, "datasheet", kDataSheetSummary, kDataSheetDetails);
}  // namespace brovik::cli
