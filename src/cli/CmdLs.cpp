// SPDX-License-Identifier: GPL-3.0-or-later
// brovik-cli ls: the nodes of a project's tree (branches, families, fans,
// lines, runs), one per line with its kind, or as a JSON list.
#include <iostream>
#include <string>
#include <vector>

#include "Cli.h"
#include "text/Json.h"
#include "model/TreeKeys.h"

namespace brovik::cli {
namespace {

// The kinds as scripts read them, from the tree's node kinds.
std::string kindWord(const std::string& selectedType) {
    // A branch's type is its own key, so the constants that name the two branches in the tree
    // serve here as types too.
    if (selectedType == kInputData || selectedType == kProcessedData) return "branch";
    if (selectedType == "Interpolation Name") return "run";
    if (selectedType == "Fan Family") return "family";
    if (selectedType == "Fan") return "fan";
    if (selectedType == "Line") return "line";
    // Every other type gives the empty word, which collect takes as the sign to stop.
    return {};
}

// One output row. The keys are a copy, so the walk can go on changing its own list; kind is never
// empty, as collect drops such nodes first.
struct Listed {
    std::string kind;
    std::vector<std::string> keys;  // from the root
};

// Walks depth first, a node before its children, which gives the tree's order. On entry keys must
// hold the full path of node from the root, since the kind is worked out from the keys and not
// from the node's content; on return keys is as it was.
void collect(const Value& node, std::vector<std::string>& keys, std::vector<Listed>& out) {
    const auto type = getSelectedType(tagPathFromRootKeys(keys));
    const std::string kind = type ? kindWord(*type) : std::string();
    // Leaves out the whole subtree, not just this node.
    if (kind.empty()) return;
    out.push_back(Listed{kind, keys});
    if (kind == "line") return;  // its points are rows of an array, not nodes
    for (const MapEntry* child : childEntries(node)) {
        // Push and pop must stay paired around the call, or the next sibling would be listed below
        // this child.
        keys.push_back(child->key);
        collect(child->value, keys, out);
        keys.pop_back();
    }
}

// The path as --node takes it: keys joined by "/", or a JSON array where a
// key holds "/" or the path would read as one.
std::string pathText(const std::vector<std::string>& keys) {
    // Needs at least one key. An empty first key also takes the array form: joined, the keys ""
    // and "A" would give just "A", because the loop below adds "/" only once text holds something.
    bool plain = !keys.front().empty() && keys.front().front() != '[';
    for (const auto& k : keys) plain = plain && k.find('/') == std::string::npos;
    if (!plain) {
        List list(keys.begin(), keys.end());
        return toJson(Value(std::move(list)));
    }
    std::string text;
    for (const auto& k : keys) text += (text.empty() ? "" : "/") + k;
    return text;
}

int runLs(const std::vector<std::string>& args) {
    ParsedArgs a = parseArgs(args, {"project", "node"}, {"json"});
    if (!a.positional.empty()) throw CliUsageError("unexpected argument \"" + a.positional.front() + "\"");
    const Value root = loadProjectOrFail(a.required("project"));

    std::vector<Listed> listed;
    if (auto node = a.option("node")) {
        const TagPath path = parseNodePath(*node);
        const Lookup found = searchNestedDict(root, path);
        if (!found.found()) throw CliFailure("No node \"" + *node + "\" in the project.");
        // A TagPath runs from the node up to its branch, so it is turned round here; the walk then
        // lists full paths even when it starts deep in the tree.
        std::vector<std::string> keys = rootKeysOf(path);
        // The row test comes first, so that node is looked at only for a find that is not a row.
        if (found.isRow || !found.node->isMap()) throw CliFailure("\"" + *node + "\" is a point or data, not a node.");
        collect(*found.node, keys, listed);
    } else {
        for (const MapEntry& branch : root.asMap()) {
            std::vector<std::string> keys{branch.key};
            collect(branch.value, keys, listed);
        }
    }

    if (a.flag("json")) {
        List out;
        for (const auto& l : listed) {
            Map entry;
            entry.set("kind", l.kind);
            // Always an array of keys, so scripts need no rule for "/" here.
            entry.set("path", Value(List(l.keys.begin(), l.keys.end())));
            out.emplace_back(std::move(entry));
        }
        printJson(Value(std::move(out)));
        return 0;
    }
    std::string text;
    for (const auto& l : listed) text += l.kind + '\t' + pathText(l.keys) + '\n';
    std::cout << text;
    return 0;
}

}  // namespace
BROVIK_CLI_COMMAND(ls, "ls", "ls --project FILE.Brovik [--node PATH] [--json]", runLs);
BROVIK_CLI_HELP(ls, "ls", "list the project tree's nodes with their kinds",
                "Lists the nodes of the project's tree, or of the node PATH and what\n"
                "lies below it: branches, interpolation runs, fan families, fans and\n"
                "lines, in the tree's order, one per line as KIND<tab>PATH. KIND is\n"
                "branch, run, family, fan or line; PATH is what --node takes (a JSON\n"
                "array of the keys where a key holds \"/\").\n"
                "\n"
                "  --project FILE  the project file (- reads it from standard input)\n"
                "  --node PATH     list this node and the nodes below it\n"
                "  --json          a JSON list of {\"kind\": KIND, \"path\": [keys]}\n");
}  // namespace brovik::cli
