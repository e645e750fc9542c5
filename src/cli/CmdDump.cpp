// SPDX-License-Identifier: GPL-3.0-or-later
// brovik-cli dump: the project tree (or one node of it) as JSON.
#include "Cli.h"

namespace brovik::cli {
namespace {

// Loads a project and prints the whole tree as JSON or, with --node, only the entry its path leads
// to. The path text becomes a TagPath that searchNestedDict follows from the root, and a path that
// leads nowhere ends in a CliFailure.
int runDump(const std::vector<std::string>& args) {
    ParsedArgs a = parseArgs(args, {"project", "node"});
    if (!a.positional.empty()) throw CliUsageError("unexpected argument \"" + a.positional.front() + "\"");
    Value root = loadProjectOrFail(a.required("project"));
    auto node = a.option("node");
    if (!node) {
        printJson(root);
        return 0;
    }
    TagPath path = parseNodePath(*node);
    Lookup found = searchNestedDict(root, path);
    // This has to come before the result is used, as found.node is dereferenced below.
    if (!found.found()) throw CliFailure("No node \"" + *node + "\" in the project.");
    // A path can end on a row of numbers instead of a tree node. The numbers are then in
    // found.row, and are wrapped as an array to be printed.
    if (found.isRow) {
        printJson(NumArray::vector(found.row));
    } else {
        printJson(*found.node);
    }
    return 0;
}

}  // namespace
BROVIK_CLI_COMMAND(dump, "dump", "dump --project FILE.Brovik [--node PATH]", runDump);
BROVIK_CLI_HELP(dump, "dump", "print the project tree or one node as JSON",
                "Prints the project tree, or the node PATH, as JSON on stdout: maps\n"
                "in their order, arrays as nested lists, not-a-number as null,\n"
                "infinities as \"inf\"/\"-inf\", doubles always with a decimal point\n"
                "or an exponent.\n"
                "\n"
                "  --project FILE  the project file (- reads it from standard input)\n"
                "  --node PATH     \"Processed Data/Run/Family/Fan\" or a JSON array of\n"
                "                  the keys from the root\n");
}  // namespace brovik::cli
