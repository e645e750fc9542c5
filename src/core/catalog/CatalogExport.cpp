#include "catalog/CatalogExport.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "catalog/FileNames.h"
#include "curves/RangeEntry.h"
#include "formats/AtomicFile.h"

namespace brovik {

namespace {

const std::string& textField(const Map& m, const char* key) {
    const Value* v = m.find(key);
    if (!v || !v->isText()) throw CatalogError(std::string("the export settings lack the text \"") + key + "\"");
    return v->asText();
}

std::vector<double> lineValuesOf(const Value& fan) {
    const Value* v = fan.get("Interpolation Angles");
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
    out.reserve(data.dim(0) * data.dim(2));
    for (std::size_t p = 0; p < data.dim(0); ++p)
        for (std::size_t l = 0; l < data.dim(2); ++l) out.push_back(data(p, static_cast<std::size_t>(prop), l));
    return out;
}

std::vector<double> decodeOrFail(const std::string& text, const std::vector<double>& data, const char* what) {
    RangeResult r = decodeEntry(text, data);
    if (r.kind == RangeResult::Kind::Error)
        throw CatalogError(std::string("the ") + what + " \"" + text + "\" cannot be read");
    return r.kind == RangeResult::Kind::Values ? r.values : std::vector<double>{};
}

std::string lowerCase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void collect(const Value& node, const TagPath& path, std::vector<CatalogFan>& out) {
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
        TagPath childPath;
        childPath.reserve(path.size() + 1);
        childPath.emplace_back(child->key);
        childPath.insert(childPath.end(), path.begin(), path.end());
        collect(child->value, childPath, out);
    }
}

}  // namespace

ExportSettings readExportSettings(const Value& record) {
    if (!record.isMap()) throw CatalogError("the export settings are no record");
    const Map& m = record.asMap();
    ExportSettings s;
    s.x = textField(m, "x");
    s.xValue = textField(m, "xValue");
    s.y = textField(m, "y");
    s.yValue = textField(m, "yValue");
    s.path = textField(m, "path");
    const Value* props = m.find("props");
    if (!props || !props->isList()) throw CatalogError("the export settings lack the list \"props\"");
    for (const Value& p : props->asList()) {
        if (!p.isInt() || p.asInt() < 0 || p.asInt() >= kPropertyCount)
            throw CatalogError("\"props\" must list property indices 0 to 8");
        s.props.push_back(static_cast<int>(p.asInt()));
    }
    return s;
}

Catalog makeCatalog(const Value& fan, const ExportSettings& settings) {
    const Value* dataValue = fan.get("data");
    if (!dataValue || !dataValue->isArray() || dataValue->asArray().rank() != 3 ||
        dataValue->asArray().dim(1) < static_cast<std::size_t>(kPropertyCount))
        throw CatalogError("its data are no processed fan's data (points x 9 properties x lines)");
    const NumArray& data = dataValue->asArray();
    const CatalogTables& tables = catalogTables(fan.textOr("Units"));

    Catalog::Options opt;
    if (settings.x == "Static Pressure") opt.x = StaticPressure;
    else if (settings.x == "Total Pressure") opt.x = TotalPressure;
    else
        throw CatalogError("the column choice \"" + settings.x +
                           "\" is neither \"Static Pressure\" nor \"Total Pressure\"");

    std::vector<double> lineValues = lineValuesOf(fan);
    std::vector<double> xlist = decodeOrFail(settings.xValue, propertyValues(data, opt.x), "column values");
    std::vector<double> ylist;
    if (settings.y == "Volume Flow") {
        opt.y = RowMode::Flow;
        ylist = decodeOrFail(settings.yValue, propertyValues(data, VolumeFlow), "row values");
        opt.yName = tables.flowRowTitle;
    } else {
        opt.y = RowMode::LineValue;
        ylist = decodeOrFail(settings.yValue, lineValues, "row values");
        opt.yName = "RPM";
    }
    opt.xName = tables.titles[static_cast<std::size_t>(opt.x)];
    for (int p : settings.props) {
        if (p == opt.x || (opt.y == RowMode::Flow && p == VolumeFlow)) continue;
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
    std::string out = std::to_string(written.size()) + (written.size() == 1 ? " catalog" : " catalogs") + " written.";
    if (!refused.empty()) {
        out += "\n" + std::to_string(refused.size()) + (refused.size() == 1 ? " fan" : " fans") + " not exported:";
        for (const auto& r : refused) out += "\n" + r;
    }
    if (writeError) out += "\n" + *writeError;
    return out;
}

CatalogRunReport exportCatalog(const Value& root, const TagPath& config, const Value& settingsRecord,
                               const CatalogProgress& progress) {
    const ExportSettings settings = readExportSettings(settingsRecord);
    if (settings.path.empty()) throw CatalogError("Please choose a folder.");
    const std::vector<CatalogFan> fans = collectCatalogFans(root, config);
    std::string folder = settings.path;
    if (folder.back() != '/') folder += '/';

    CatalogRunReport report;
    std::set<std::string> taken;  // lower-cased names: some file systems ignore case
    for (std::size_t i = 0; i < fans.size(); ++i) {
        if (progress) progress(i, fans.size());
        const CatalogFan& fan = fans[i];
        std::optional<Catalog> catalog;
        try {
            catalog.emplace(makeCatalog(*fan.record, settings));
        } catch (const CatalogError& e) {
            report.refused.push_back("Fan \"" + fan.key + "\" of \"" + fan.familyKey + "\": " + e.what() + ".");
            continue;
        }
        std::string name = safeFileName(fan.key) + ".xls";
        if (taken.count(lowerCase(name))) name = safeFileName(fan.familyKey + " " + fan.key) + ".xls";
        for (int n = 2; taken.count(lowerCase(name)); ++n)
            name = safeFileName(fan.familyKey + " " + fan.key + " (" + std::to_string(n) + ")") + ".xls";
        taken.insert(lowerCase(name));
        const std::string path = folder + name;
        try {
            catalog->exportPoints(path);
        } catch (const FileWriteError& e) {
            report.writeError = e.message();
            break;
        }
        report.written.push_back(path);
    }
    if (progress) progress(fans.size(), fans.size());
    return report;
}

}  // namespace brovik
