// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalog/CatalogExport.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "catalog/ExportTarget.h"
#include "catalog/FileNames.h"
#include "curves/RangeEntry.h"
#include "files/AtomicFile.h"
#include "model/NumberText.h"
#include "model/RecordKeys.h"
#include "model/RunRecords.h"
#include "model/TreeKeys.h"
#include "parallel/ParallelFor.h"
#include "selection/SiteAir.h"
#include "workbook/write/SaveWorkbook.h"

namespace brovik {

namespace {

// Turns processed fans into rating catalog workbooks. The settings record is checked once into
// ExportSettings, the tree under the chosen node is flattened into a list of fans, and each fan's
// data become a Catalog whose bytes are written to the folder. Workers build a batch of fans at
// once and hand back bytes or a refusal text; naming, the project file check and writing follow
// one fan at a time, in tree order. A refused fan does not end the run, a failed write does. The
// list points into the tree, which must stay alive and unchanged until the run ends.
const std::string& textField(const Map& m, const char* key) {
    const Value* v = m.find(key);
    if (!v || !v->isText()) throw CatalogError(std::string("the export settings lack the text \"") + key + "\"");
    return v->asText();
}

std::vector<double> lineValuesOf(const Value& fan) {
    const Value* v = fan.get(kInterpolationAngles);
    // Reasons thrown for one fan start in lower case and have no full stop, because buildCatalog
    // puts the fan's name before them and the stop behind: Fan "A" of "B": it has no
    // "Interpolation Angles".
    if (!v) throw CatalogError("it has no \"Interpolation Angles\"");
    if (v->isArray()) return v->asArray().data();
    std::vector<double> out;
    if (v->isList())
        for (const Value& e : v->asList()) {
            if (!e.isNumber()) throw CatalogError("its \"Interpolation Angles\" are not numbers");
            out.push_back(e.toDouble());
        }
    else
        throw CatalogError("its \"Interpolation Angles\" are not numbers");
    return out;
}

// Every value of property prop over all points of all lines.
std::vector<double> propertyValues(const NumArray& data, int prop) {
    std::vector<double> out;
    // The array is points x properties x lines, so 10 points on 3 lines give 30 values, the three
    // of point 0 first.
    out.reserve(data.dim(0) * data.dim(2));
    for (std::size_t p = 0; p < data.dim(0); ++p)
        for (std::size_t l = 0; l < data.dim(2); ++l) out.push_back(data(p, static_cast<std::size_t>(prop), l));
    return out;
}

std::vector<double> decodeOrFail(const std::string& text, const std::vector<double>& data, const char* what) {
    RangeResult r = decodeEntry(text, data);
    if (r.kind == RangeResult::Kind::Error)
        throw CatalogError(std::string("the ") + what + " \"" + text + "\" " +
                           (r.error.empty() ? std::string("cannot be read") : "cannot be used: " + r.error));
    // An entry that is neither an error nor a set of values gives an empty list, which goes on to
    // the Catalog as it is.
    return r.kind == RangeResult::Kind::Values ? r.values : std::vector<double>{};
}

// The row axis title of rows by line value: the fan's interpolation
// property, kept on the fan or on its plot entries.
std::string lineRowTitle(const Value& fan) {
    std::string property = fan.textOr(kInterpolationProperty);
    if (property.empty())
        if (const Value* entries = fan.get(kEntries); entries && entries->isList() && !entries->asList().empty())
            property = entries->asList().front().textOr(kInterpolationProperty);
    // Anything but "Blade Angle", a missing property included, counts as speed. makeCatalog
    // compares this text with "RPM" to choose the FanKind, so a new wording here must be followed
    // there.
    return property == "Blade Angle" ? "Blade Angle [deg]" : "RPM";
}

// What the workers hand back for one fan: the workbook or why there is none.
struct BuiltCatalog {
    // Stays empty when refusal is set, since the assignment in buildCatalog is then never reached.
    std::string bytes;
    std::optional<std::string> refusal;
};

// Runs on the worker threads. It only reads the tree and the settings, and turns the two error
// types below into text, so that one bad fan does not end the batch.
BuiltCatalog buildCatalog(const CatalogFan& fan, const ExportSettings& settings) {
    BuiltCatalog out;
    try {
        out.bytes = makeCatalog(*fan.record, settings, fan.key).workbookBytes();
    } catch (const CatalogError& e) {
        // A CatalogError text gets its full stop here; a WorkbookWriteError text is taken as it
        // comes.
        out.refusal = "Fan \"" + fan.key + "\" of \"" + fan.familyKey + "\": " + e.what() + ".";
    } catch (const workbook::write::WorkbookWriteError& e) {
        out.refusal = "Fan \"" + fan.key + "\" of \"" + fan.familyKey + "\": " + e.what();
    }
    return out;
}

void collect(const Value& node, const TagPath& path, std::vector<CatalogFan>& out) {
    // A node with "data" ends the walk on its branch, so nothing below a fan is listed as another
    // fan.
    if (node.get("data")) {
        CatalogFan fan;
        fan.path = path;
        fan.key = pathKeyText(path.front());
        fan.familyKey = path.size() > 1 ? pathKeyText(path[1]) : std::string();
        fan.record = &node;
        out.push_back(std::move(fan));
        return;
    }
    for (const MapEntry* child : childEntries(node)) {
        // Paths run from the node up to the root, so the child's key goes in front: child "F1" of
        // {"Family", "Processed Data"} gets {"F1", "Family", "Processed Data"}, and its second key
        // is the family.
        TagPath childPath;
        childPath.reserve(path.size() + 1);
        childPath.emplace_back(child->key);
        childPath.insert(childPath.end(), path.begin(), path.end());
        collect(child->value, childPath, out);
    }
}

}  // namespace

std::optional<workbook::write::Format> workbookFormatNamed(std::string_view name) {
    if (name == "xls") return workbook::write::Format::Xls;
    if (name == "xlsx") return workbook::write::Format::Xlsx;
    return std::nullopt;
}

ExportSettings readExportSettings(const Value& record) {
    if (!record.isMap()) throw CatalogError("the export settings are no record");
    const Map& m = record.asMap();
    // Comes before any key is read, so that a misspelt key is named as unknown instead of the
    // right one being reported as missing.
    if (auto why = unknownKeyMessage(m, ExportSettingsRecord::keys(), "the export settings")) throw CatalogError(*why);
    ExportSettings s;
    s.x = textField(m, "x");
    s.xValue = textField(m, "xValue");
    s.y = textField(m, "y");
    s.yValue = textField(m, "yValue");
    s.path = textField(m, "path");
    // The screen's choices.
    static const std::vector<std::string> columns{"Static Pressure", "Total Pressure"};
    static const std::vector<std::string> rows{"RPM / Blade Pitch", "Volume Flow"};
    // The row choice has to be settled here: makeCatalog tests only for "Volume Flow" and takes
    // any other text as rows by line value.
    if (std::find(columns.begin(), columns.end(), s.x) == columns.end())
        throw CatalogError(unknownChoiceMessage("x", s.x, columns));
    if (std::find(rows.begin(), rows.end(), s.y) == rows.end())
        throw CatalogError(unknownChoiceMessage("y", s.y, rows));
    if (const Value* format = m.find("format")) {
        auto f = format->isText() ? workbookFormatNamed(format->asText()) : std::nullopt;
        if (!f) throw CatalogError("the export settings' \"format\" must be \"xls\" or \"xlsx\"");
        s.format = *f;
    }
    if (const Value* cells = m.find("Cells")) {
        auto rule = cells->isText() ? cellRuleNamed(cells->asText()) : std::nullopt;
        if (!rule) throw CatalogError("the export settings' \"Cells\" must be \"Operating Point\" or \"Nearest Point\"");
        s.cells = *rule;
    }
    if (const Value* density = m.find("Density")) {
        // A number and a decimal text such as "1.1" are both taken. An empty text leaves s.density
        // unset; a value of any other kind leaves v unset and is refused.
        std::optional<double> v;
        if (density->isNumber()) v = density->toDouble();
        else if (density->isText() && !density->asText().empty()) v = parseDecimal(density->asText());
        if (density->isText() && density->asText().empty()) {
            // an empty field: standard air
        } else if (!v || !(*v > 0) || !std::isfinite(*v)) {
            // Testing !(*v > 0) catches NaN as well, for which *v <= 0 would be false.
            throw CatalogError("the export settings' \"Density\" must be a number greater than 0");
        } else {
            s.density = v;
        }
    }
    const Value* props = m.find("props");
    if (!props || !props->isList()) throw CatalogError("the export settings lack the list \"props\"");
    for (const Value& p : props->asList()) {
        // The range is checked before the cast to int, and makeCatalog relies on it when it looks
        // up titles and decimals by this index. Order and duplicates are kept, and an empty list
        // is accepted.
        if (!p.isInt() || p.asInt() < 0 || p.asInt() >= kPropertyCount)
            throw CatalogError("\"props\" must list property indices 0 to 8");
        s.props.push_back(static_cast<int>(p.asInt()));
    }
    return s;
}

Catalog makeCatalog(const Value& fan, const ExportSettings& settings, const std::string& title) {
    const Value* dataValue = fan.get("data");
    // Checked once here, so that data(p, prop, l) stays in range for each of the nine properties
    // further down.
    if (!dataValue || !dataValue->isArray() || dataValue->asArray().rank() != 3 ||
        dataValue->asArray().dim(1) < static_cast<std::size_t>(kPropertyCount))
        throw CatalogError("its data are no processed fan's data (points x 9 properties x lines)");
    const std::string units = fan.textOr("Units");
    const CatalogTables& tables = catalogTables(units);
    // At site air the whole fan is rated there: pressures, power and noise
    // carried by the density ratio, the derived columns recomputed.
    FanSettings siteSettings = FanSettings::fromRecord(fan.asMap());
    // If standard air were 1.2 in the fan's units, a site density of 1.08 would give a ratio of
    // 0.9. Without a site density the ratio stays as the fan's record gives it.
    if (settings.density) siteSettings.densityRatio = *settings.density / standardAirDensity(units);
    const NumArray siteData = settings.density ? atSiteAir(dataValue->asArray(), siteSettings) : NumArray();
    // A reference, so that a fan at standard air is read from the tree without a copy. siteData is
    // a named local because the reference must not outlive it.
    const NumArray& data = settings.density ? siteData : dataValue->asArray();

    Catalog::Options opt;
    opt.format = settings.format;
    opt.cells = settings.cells;
    opt.fanKind = lineRowTitle(fan) == "RPM" ? FanKind::Speed : FanKind::BladeAngle;
    // Only these fields are passed on, and one the fan lacks is left out rather than filled in.
    for (const char* key : {"Units", "Motor Drive", "Frequency", "FEI Base"})
        if (const Value* v = fan.get(key)) opt.fanSettings.append(key, *v);
    opt.title = title;
    // Tested again although readExportSettings has done so, because a caller can fill
    // ExportSettings by hand.
    if (settings.x == "Static Pressure") opt.x = StaticPressure;
    else if (settings.x == "Total Pressure") opt.x = TotalPressure;
    else
        throw CatalogError("the column choice \"" + settings.x +
                           "\" is neither \"Static Pressure\" nor \"Total Pressure\"");

    std::vector<double> lineValues = lineValuesOf(fan);
    // The entry is read against data, not the stored array, so with a site density the column
    // values refer to the pressures at site air.
    std::vector<double> xlist = decodeOrFail(settings.xValue, propertyValues(data, opt.x), "column values");
    std::vector<double> ylist;
    if (settings.y == "Volume Flow") {
        opt.y = RowMode::Flow;
        ylist = decodeOrFail(settings.yValue, propertyValues(data, VolumeFlow), "row values");
        opt.yName = tables.flowRowTitle;
    } else {
        opt.y = RowMode::LineValue;
        // Must come before the return statement, which moves lineValues away.
        ylist = decodeOrFail(settings.yValue, lineValues, "row values");
        opt.yName = lineRowTitle(fan);
    }
    opt.xName = tables.titles[static_cast<std::size_t>(opt.x)];
    opt.densityRatio = siteSettings.densityRatio;
    if (settings.density)
        opt.xName += " (" + siteAirName(*settings.density, units) + ")";
    for (int p : settings.props) {
        // A property that already serves as the column or row axis is not exported again. With
        // static pressure columns and flow rows, the choice of flow, static pressure and power
        // leaves power alone; with rows by line value the flow stays too.
        if (p == opt.x || (opt.y == RowMode::Flow && p == VolumeFlow)) continue;
        // The three lists grow together: entry i of each describes the same property.
        opt.exportList.push_back(p);
        opt.exportNames.emplace_back(tables.titles[static_cast<std::size_t>(p)]);
        opt.prec.push_back(tables.decimals[static_cast<std::size_t>(p)]);
    }
    return Catalog(data, std::move(lineValues), std::move(xlist), std::move(ylist), std::move(opt));
}

std::vector<CatalogFan> collectCatalogFans(const Value& root, const TagPath& config) {
    const Value* node = findNode(root, config);
    if (!node || !node->isMap()) throw CatalogError("The node to export does not exist.");
    std::vector<CatalogFan> fans;
    collect(*node, config, fans);
    return fans;
}

std::string CatalogRunReport::summary() const {
    // One file written and two fans refused read "1 catalog written.", then "2 fans not exported:"
    // and a line for each. Fans left over after a write error appear in neither count.
    std::string out = std::to_string(written.size()) + (written.size() == 1 ? " catalog" : " catalogs") + " written.";
    if (!refused.empty()) {
        out += "\n" + std::to_string(refused.size()) + (refused.size() == 1 ? " fan" : " fans") + " not exported:";
        for (const auto& r : refused) out += "\n" + r;
    }
    if (writeError) out += "\n" + *writeError;
    return out;
}

CatalogRunReport exportCatalog(const Value& root, const TagPath& config, const Value& settingsRecord,
                               const CatalogProgress& progress, unsigned threads,
                               const std::string& openProject) {
    // The settings, the folder and the node are checked before the first file is written, so an
    // exception from these lines leaves the folder untouched.
    const ExportSettings settings = readExportSettings(settingsRecord);
    if (settings.path.empty()) throw CatalogError("Please choose a folder.");
    const std::vector<CatalogFan> fans = collectCatalogFans(root, config);
    std::string folder = settings.path;
    if (folder.back() != '/') folder += '/';

    CatalogRunReport report;
    // One object for the whole run, since a name taken in an earlier batch must still count as
    // taken.
    FanFileNames names(workbook::write::extension(settings.format));
    // The threads of every parallel batch: BROVIK_THREADS or the CPUs this
    // process may run on, unless the caller asks for fewer.
    const std::size_t workers = threads == 0 ? workerCount() : std::min<std::size_t>(threads, workerCount());
    // Fans are built a batch at a time, so that only a few finished
    // workbooks wait in memory for their turn to be written.
    const std::size_t batch = std::max<std::size_t>(1, 2 * workers);
    std::vector<BuiltCatalog> built;
    // With 4 workers and 20 fans the batches are fans 0 to 7, 8 to 15 and 16 to 19. A batch is at
    // least 1, or start would not move on.
    for (std::size_t start = 0; start < fans.size() && !report.writeError; start += batch) {
        const std::size_t stop = std::min(fans.size(), start + batch);
        // Fresh slots for each batch, so that no refusal of the last batch is taken for one of
        // this.
        built.assign(stop - start, BuiltCatalog{});
        // Each index fills its own slot of built, which is not resized meanwhile, so the workers
        // need no lock.
        parallelFor(
            stop - start, [&](std::size_t i) { built[i] = buildCatalog(fans[start + i], settings); }, {}, workers);
        // Runs after the whole batch is built and in tree order: which of two fans with the same
        // key gets the plain name must not depend on which was finished first.
        for (std::size_t i = start; i < stop; ++i) {
            if (progress) progress(i, fans.size());
            const CatalogFan& fan = fans[i];
            BuiltCatalog& result = built[i - start];
            // A fan refused here takes no file name, so a later fan with the same key can still
            // have it. One refused by exportTargetRefusal below has already used its name up.
            if (result.refusal) {
                report.refused.push_back(*result.refusal);
                continue;
            }
            const std::string path = folder + names.next(fan.familyKey, fan.key);
            if (const auto why = exportTargetRefusal(path, openProject)) {
                report.refused.push_back("Fan \"" + fan.key + "\" of \"" + fan.familyKey + "\": " + *why);
                continue;
            }
            try {
                writeFileAtomically(path, result.bytes);
            } catch (const FileWriteError& e) {
                // The break leaves only this batch; the outer loop then stops because writeError
                // is set.
                report.writeError = e.message();
                break;
            }
            // Swapping with an empty string releases the memory at once, where clear() could keep
            // it until the next batch.
            std::string().swap(result.bytes);
            report.written.push_back(path);
        }
    }
    if (progress) progress(fans.size(), fans.size());
    return report;
}

}  // namespace brovik
