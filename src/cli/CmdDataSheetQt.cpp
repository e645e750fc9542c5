// SPDX-License-Identifier: GPL-3.0-or-later
// brovik-plot's datasheet command: selects the fan for the duty point and
// writes its data sheet page on Qt's offscreen platform.
#include <QApplication>
#include <QDate>
#include <QBuffer>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Cli.h"
#include "OffscreenApp.h"
#include "files/AtomicFile.h"
#include "DataSheetHelp.h"
#include "BuildVersions.h"
#include "SelectArgs.h"
#include "frame/plots/DataSheetPage.h"
#include "model/NumberText.h"

namespace brovik::cli {
namespace {

// Selects the fans of a run for a duty point, takes the one named and writes its data sheet page
// as PDF, PNG or SVG. sheetTarget works out path and format from --out, and candidateNamed finds
// the fan in the selection. runDataSheet checks the command line before it loads the project, and
// starts Qt only once the fan is known to reach the duty point. The page is drawn into memory
// first, so a failed drawing leaves the target file as it was. On success the process ends inside
// runDataSheet, while failures leave it as exceptions.
struct SheetTarget {
    std::string path;
    SheetFormat format = SheetFormat::Pdf;
};

// The format follows the extension in any letter case, and the path keeps its spelling:
// "Sheet.PNG" is written under that name as PNG. A name without an extension gets ".pdf" added,
// and an unknown extension is refused.
SheetTarget sheetTarget(const std::string& out) {
    if (out.empty()) throw CliUsageError("--out needs a file name");
    // Only the last path component counts, so the dot in "out.v2/sheet" is no extension and the
    // result is "out.v2/sheet.pdf". Without a slash, npos + 1 wraps to 0 and the whole text is the
    // name.
    const std::string name = out.substr(out.find_last_of('/') + 1);
    const auto dot = name.find_last_of('.');
    // A dot in first place starts a hidden file's name, not an extension: ".svg" becomes
    // ".svg.pdf". A name ending in a dot has an empty extension and is refused further down.
    if (dot == std::string::npos || dot == 0) return {out + ".pdf", SheetFormat::Pdf};
    std::string ext = name.substr(dot + 1);
    // std::tolower is undefined for negative values other than EOF, which a plain char can hold
    // for non-ASCII bytes, hence the cast.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "pdf") return {out, SheetFormat::Pdf};
    if (ext == "png") return {out, SheetFormat::Png};
    if (ext == "svg") return {out, SheetFormat::Svg};
    throw CliUsageError("--out: cannot write a data sheet of type \"." + ext + "\" (.pdf, .png or .svg)");
}

// The candidate of the named fan ("FAN" or "FAMILY/FAN") among all fans of
// the selection.
Candidate candidateNamed(const Selection& selection, const std::string& name) {
    // Rejected fans are searched as well, so that runDataSheet can give the reason why a fan
    // misses the duty point instead of calling it unknown. The pointers refer into the selection;
    // the result is a copy.
    std::vector<const Candidate*> found;
    for (const auto* list : {&selection.candidates, &selection.rejected})
        for (const Candidate& c : *list)
            if (c.fan == name || c.family + "/" + c.fan == name) found.push_back(&c);
    if (found.empty()) throw CliFailure("The run holds no fan \"" + name + "\".");
    // With fans A/F1 and B/F1 the name "F1" matches both and is refused, while "A/F1" matches one.
    if (found.size() > 1)
        throw CliFailure("Fans of several families are named \"" + name + "\": give it as FAMILY/FAN.");
    return *found.front();
}

int runDataSheet(const std::vector<std::string>& args) {
    endWithParent();
    std::vector<std::string> names{"project", "run", "fan", "page", "heading", "dpi", "out"};
    for (const char* option : kDutyOptions) names.emplace_back(option);
    for (const char* option : kLimitOptions) names.emplace_back(option);
    ParsedArgs a = parseArgs(args, names);
    if (!a.positional.empty()) throw CliUsageError("unexpected argument \"" + a.positional.front() + "\"");
    // Not const, because the density ratio is filled in later from the project.
    DutyPoint duty = dutyFromArgs(a);
    const SelectionLimits limits = limitsFromArgs(a);
    const SheetTarget target = sheetTarget(a.required("out"));
    // Stays empty without --page and is passed on like that, which leaves the page size to
    // writeDataSheet.
    std::optional<QPageSize::PageSizeId> page;
    if (auto p = a.option("page")) {
        if (*p == "A4") page = QPageSize::A4;
        else if (*p == "Letter") page = QPageSize::Letter;
        else throw CliUsageError("--page must be A4 or Letter");
    }
    int dpi = 150;
    if (auto d = a.option("dpi")) {
        const auto value = parseInteger(*d);
        // The range is checked before the number is narrowed to int; 36 and 1200 themselves are
        // allowed.
        if (!value || *value < 36 || *value > 1200) throw CliUsageError("--dpi must be a whole number from 36 to 1200");
        dpi = static_cast<int>(*value);
    }
    const std::string projectPath = a.required("project");
    const std::string run = a.required("run");
    const std::string fan = a.required("fan");

    const Value root = loadProjectOrFail(projectPath);
    // This needs the loaded project and the run, so it cannot be done with the other duty
    // arguments, and it has to come before selectFans uses the duty point.
    duty.densityRatio = densityRatioFromArgs(a, root, run);
    Selection selection;
    try {
        selection = selectFans(root, run, duty, limits);
    } catch (const SelectionError& e) {
        throw CliFailure(e.what());
    }
    DataSheetInput in;
    // The input only points to the project tree, so root must outlive the call of writeDataSheet.
    in.root = &root;
    // The sheet shows the file name without folder and last extension: "lab/Tower.Brovik" gives
    // "Tower".
    in.project = std::filesystem::path(projectPath).stem().string();
    in.run = run;
    in.duty = duty;
    in.candidate = candidateNamed(selection, fan);
    // Only reaching the duty point matters here: a fan from the rejected list that does reach it
    // still gets its sheet.
    if (!in.candidate.reached)
        throw CliFailure("The fan \"" + fan + "\" does not reach the duty point: " + in.candidate.reason);
    in.heading = a.option("heading").value_or("");
    in.version = kBrovikVersion;
    in.date = QDate::currentDate().toString(Qt::ISODate).toStdString();

    // Qt needs its application object before text can be laid out or painted, so this comes before
    // writeDataSheet.
    offscreenApplication();
    // Drawn into memory, then written as every output is: to a temporary
    // name, checked, flushed and renamed into place (a link at the name is
    // replaced, never followed).
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!writeDataSheet(buffer, target.format, in, page, dpi))
        throw CliFailure("Cannot write " + target.path + ": the data sheet could not be drawn");
    try {
        // The length is passed explicitly because PDF and PNG data can contain zero bytes, which
        // would cut a C string short.
        writeFileAtomically(target.path, std::string_view(buffer.data().constData(),
                                                          static_cast<std::size_t>(buffer.data().size())));
    } catch (const FileWriteError& e) {
        throw CliFailure(e.message());
    }
    // Written and committed; tearing down Qt would change nothing the user sees.
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace
BROVIK_CLI_COMMAND(datasheet, "datasheet", kDataSheetUsage, runDataSheet);
BROVIK_CLI_HELP(datasheet, "datasheet", kDataSheetSummary, kDataSheetDetails);
}  // namespace brovik::cli
