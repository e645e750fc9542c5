// SPDX-License-Identifier: GPL-3.0-or-later
// brovik-cli lines: stores line settings on the plot pages of processed fans,
// as "Apply to fan family" does in the window. The node is a processed fan, a
// family or a run; a family or run passes the settings on to every family and
// fan below it. The file maps page names to line settings:
//   {"Pressure": {"0": {"Prop": "Blade Angle", ...}, ...}, "Efficiency": {...}}
// Pages the file does not name keep their settings.
#include <iostream>

#include "Cli.h"
#include "files/FileAccess.h"
#include "files/ProjectLock.h"
#include "model/PlotSettings.h"
#include "model/RecordKeys.h"
#include "model/Records.h"
#include "model/TreeKeys.h"
#include "plotting/PerformanceMap.h"

namespace brovik::cli {
namespace {

int pageOf(const std::string& name) {
    for (int i = 0; i < kPlotPageCount; ++i)
        if (name == kPlotPages[i]) return i + 1;
    const std::vector<std::string> pages(kPlotPages, kPlotPages + kPlotPageCount);
    if (auto near = nearestName(name, pages))
        throw CliFailure("unknown page \"" + name + "\"; did you mean \"" + *near + "\"?");
    throw CliFailure("unknown page \"" + name + "\" (Pressure, Power, Efficiency or Noise)");
}

// Sets the pages on the node at path and on every node with entries below it;
// counts the fans.
void applyPages(Value& root, const TagPath& path, const Map& pages, int& fans) {
    Value* node = findNode(root, path);
    if (!node || !node->isMap()) return;
    if (node->get(kEntries)) {
        for (const auto& page : pages)
            if (auto error = replaceLineSettings(root, path, pageOf(page.key), page.value))
                throw CliFailure("page \"" + page.key + "\": " + *error);
        if (node->get("data")) {
            ++fans;
            return;
        }
    }
    for (const MapEntry* child : childEntries(*node)) {
        TagPath below = path;
        below.insert(below.begin(), PathKey{child->key});
        applyPages(root, below, pages, fans);
    }
}

// Settings outside the limits the window keeps are stored at the nearest
// allowed value, each named on stderr.
Value withinLimits(const Value& pages) {
    Value out = pages;
    for (auto& page : out.asMap()) {
        if (!page.value.isMap()) continue;
        for (auto& line : page.value.asMap()) {
            if (!line.value.isMap()) continue;
            LineSetting setting = LineSetting::fromRecord(line.value.asMap());
            const std::vector<std::string> moved = setting.clampToLimits();
            for (const std::string& what : moved)
                std::cerr << "page \"" << page.key << "\", line \"" << line.key << "\": " << what << ".\n";
            if (!moved.empty()) line.value = setting.toRecord();
        }
    }
    return out;
}

int runLines(const std::vector<std::string>& args) {
    ParsedArgs a = parseArgs(args, {"project", "node", "lines"}, {"quiet"});
    if (!a.positional.empty()) throw CliUsageError("unexpected argument \"" + a.positional.front() + "\"");
    const std::string projectPath = projectToSave(a);
    const std::string nodeText = a.required("node");
    const std::string linesPath = a.required("lines");

    const TagPath path = parseNodePath(nodeText);
    // Read before the lock is taken, so that a slow argument file never holds it.
    Value pages = readJsonFile(linesPath);
    if (!pages.isMap()) throw CliFailure(linesPath + ": must hold a JSON object of page name to line settings.");
    pages = withinLimits(pages);

    // Held until the project is saved, so that an import or a window's save
    // at the same time waits and then sees these settings, and they see its.
    ProjectLock lock(projectPath);
    Value root = loadProjectOrFail(projectPath);
    const auto* branch = path.empty() ? nullptr : std::get_if<std::string>(&path.back());
    if (!branch || *branch != kProcessedData || path.size() < 2 || !findNode(root, path))
        throw CliFailure("No run, family or fan \"" + nodeText + "\" under \"Processed Data\".");

    int fans = 0;
    applyPages(root, path, pages.asMap(), fans);
    saveProjectOrFail(root, projectPath);
    if (!a.flag("quiet")) std::cout << "Line settings stored for " << fans << (fans == 1 ? " fan.\n" : " fans.\n");
    return 0;
}

}  // namespace
BROVIK_CLI_COMMAND(lines, "lines", "lines --project FILE.Brovik --node PATH --lines PAGES.json [--quiet]", runLines);
BROVIK_CLI_HELP(lines, "lines", "store line settings on the plot pages of processed fans",
                "Sets the line settings of plot pages on a processed run, family or fan\n"
                "and on every family and fan below it, as \"Apply to fan family\" does in\n"
                "the window, and saves the project.\n"
                "\n"
                "  --project FILE    the project file\n"
                "  --node PATH       \"Processed Data/Run[/Family[/Fan]]\"\n"
                "  --lines FILE      a JSON object of page name (Pressure, Power,\n"
                "                    Efficiency, Noise) to line settings (line id to\n"
                "                    setting); pages it does not name keep theirs;\n"
                "                    - reads it from standard input\n"
                "  --quiet           no result line\n"
                "\n"
                "Prints \"Line settings stored for N fans.\" when done.\n");
}  // namespace brovik::cli
