// SPDX-License-Identifier: GPL-3.0-or-later
#include "fan/FanFamily.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_map>

#include "workbook/read/OpenWorkbook.h"
#include "parallel/ParallelFor.h"
#include "model/NumberText.h"
#include "model/Properties.h"
#include "model/TreeKeys.h"

namespace brovik {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string textArgument(const Map& args, std::string_view key) {
    const Value* v = args.find(key);
    if (!v) return {};
    if (v->isText()) return v->asText();
    if (v->isInt()) return std::to_string(v->asInt());
    if (v->isDouble()) return formatShortest(v->asDouble());
    return {};
}

std::optional<long long> integerOf(const Value& v) {
    if (v.isInt()) return v.asInt();
    if (v.isBool()) return v.asBool() ? 1 : 0;
    if (v.isDouble()) {
        double d = v.asDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15) return static_cast<long long>(d);
        return std::nullopt;
    }
    if (v.isText()) return parseInteger(v.asText());
    return std::nullopt;
}

std::vector<long long> integerList(const Map& args, std::string_view key) {
    std::vector<long long> out;
    const Value* v = args.find(key);
    if (!v || !v->isList()) return out;
    for (const Value& item : v->asList()) out.push_back(integerOf(item).value_or(-1));
    return out;
}

double meanOf(const NumArray& line, std::size_t col) {
    const std::size_t n = line.dim(0);
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += line(i, col);
    return sum / static_cast<double>(n);
}

void scaleColumn(NumArray& line, std::size_t col, double factor) {
    for (std::size_t i = 0; i < line.dim(0); ++i) line(i, col) *= factor;
}

}  // namespace

fanFamily::fanFamily(const Value& arguments) : fanFamily(arguments.isMap() ? arguments.asMap() : Map{}) {}

fanFamily::fanFamily(const Map& args) {
    fileName = textArgument(args, "File Name");
    units = textArgument(args, "Units");
    drive = textArgument(args, "Drive");
    supply = textArgument(args, "Frequency");
    interpolProp = textArgument(args, kInterpolationProperty);
    // A speed family's speeds are its line values; a measured speed given
    // alongside (a field the import screen shows greyed) is not stored.
    if (interpolProp != "RPM") RPM = textArgument(args, "Measured RPM");
    configuration = integerList(args, "Configurations");
    interpolValues = integerList(args, "Data");
    interpolValues.resize(kPropertyCount, -1);
    if (const Value* v = args.find("Interpolation Values")) PropID = integerOf(*v).value_or(-1);
    if (const Value* v = args.find("FEI Base")) {
        feiBaseValue_ = *v;
        FEIBase = integerOf(*v).value_or(1);
    }
    if (const Value* v = args.find("Diameter")) {
        if (v->isNumber()) {
            Diameter = v->toDouble();
        } else if (v->isText()) {
            std::string t = v->asText();
            std::replace(t.begin(), t.end(), ',', '.');
            Diameter = parseDouble(t).value_or(kNaN);
        }
    }
    if (units == "Imperial") {
        const double r = Diameter / 39.3701 * 0.5;
        fanSize = r * r * 3.14;
    } else {
        const double r = Diameter / 2.0;
        fanSize = r * r * 3.14;
    }

    data_.set("e", Value(0));
    data_.set(kInterpolationProperty, Value(interpolProp));
    data_.set("Units", Value(units));
    data_.set("FEI Base", Value(static_cast<long long>(FEIBase)));
    data_.set("Measured RPM", Value(RPM));
    data_.set("Diameter", Value(Diameter));
}

fanFamily::~fanFamily() = default;

MotorInputs fanFamily::motorInputs() const { return MotorInputs::of(units, drive, supply, FEIBase); }

std::vector<double> fanFamily::motorEfficency(const NumArray& line) const {
    const std::size_t n = line.rank() == 2 && line.dim(1) > Power ? line.dim(0) : 0;
    std::vector<double> out(n);
    if (n > 0) motorEfficiencies(motorInputs(), n, line.dim(1), line.data().data() + Power, out.data());
    return out;
}

std::vector<double> fanFamily::FEI(const NumArray& line) const {
    const std::size_t n = line.rank() == 2 && line.dim(1) > MotorEfficiency ? line.dim(0) : 0;
    std::vector<double> out(n);
    if (n == 0) return out;
    const double* d = line.data().data();
    fanEnergyIndices(motorInputs(), n, line.dim(1), d + VolumeFlow, d + StaticPressure, d + TotalPressure, d + Power,
                     d + MotorEfficiency, out.data());
    return out;
}

void fanFamily::deriveLine(NumArray& line, const std::vector<bool>& given) const {
    const std::size_t n = line.dim(0);
    if (line.rank() != 2 || line.dim(1) != kPropertyCount || n == 0) return;
    auto has = [&](int p) { return static_cast<std::size_t>(p) < given.size() && given[static_cast<std::size_t>(p)]; };

    // Efficiencies given as fractions are scaled to percent before anything
    // derives power or static efficiency from them.
    bool scaledTotal = false, scaledStatic = false;
    if (has(TotalEfficiency) && meanOf(line, TotalEfficiency) < 1.0) {
        scaleColumn(line, TotalEfficiency, 100.0);
        scaledTotal = true;
    }
    if (has(StaticEfficiency) && meanOf(line, StaticEfficiency) < 1.0) {
        scaleColumn(line, StaticEfficiency, 100.0);
        scaledStatic = true;
    }

    const bool imperial = units == "Imperial";
    const double area = fanSize;
    const double ch = efficiencyConstant(units);
    for (std::size_t i = 0; i < n; ++i) {
        const double q = line(i, VolumeFlow);
        double pv;
        if (imperial) {
            const double v = q * 0.00047194745 / area;
            pv = 0.5 * (v * v) * 1.201 / 248.84;
        } else {
            const double v = q / area;
            pv = 0.5 * (v * v) * 1.201;
        }
        if (!has(TotalPressure)) line(i, TotalPressure) = line(i, StaticPressure) + pv;
        if (!has(StaticPressure)) line(i, StaticPressure) = line(i, TotalPressure) - pv;
        if (has(Power) && !has(TotalEfficiency))
            line(i, TotalEfficiency) = q * line(i, TotalPressure) / (line(i, Power) * ch);
        if (!has(Power) && has(TotalEfficiency))
            line(i, Power) = q * line(i, TotalPressure) / (line(i, TotalEfficiency) * ch);
        if (!has(StaticEfficiency))
            line(i, StaticEfficiency) = q * line(i, StaticPressure) / (line(i, Power) * ch);
    }
    if (!has(MotorEfficiency)) {
        std::vector<double> eta = motorEfficency(line);
        for (std::size_t i = 0; i < n; ++i) line(i, MotorEfficiency) = eta[i];
    }
    std::vector<double> fei = FEI(line);
    for (std::size_t i = 0; i < n; ++i) line(i, FanEnergyIndex) = fei[i];
    if (!scaledTotal && meanOf(line, TotalEfficiency) < 1.0) scaleColumn(line, TotalEfficiency, 100.0);
    if (!scaledStatic && meanOf(line, StaticEfficiency) < 1.0) scaleColumn(line, StaticEfficiency, 100.0);
}

}  // namespace brovik

namespace brovik {

void fanFamily::openFanFile() {
    if (fileName.empty()) throw WorkbookOpenError("no workbook chosen");
    try {
        book_ = workbook::read::openWorkbook(fileName);
    } catch (const workbook::read::WorkbookReadError& e) {
        throw WorkbookOpenError(e.what());
    }
}

std::vector<std::string> fanFamily::readFanNames() const {
    std::vector<std::string> names;
    if (!book_) return names;
    for (const std::string& name : book_->sheetNames())
        if (name != kKeywordSheet) names.push_back(name);
    return names;
}

std::optional<Value> fanFamily::findKeyWord(std::string_view key) const {
    if (!book_) return std::nullopt;
    const auto& names = book_->sheetNames();
    auto it = std::find(names.begin(), names.end(), kKeywordSheet);
    if (it == names.end()) return std::nullopt;
    const workbook::read::Sheet* sheet = nullptr;
    try {
        sheet = &book_->sheet(static_cast<std::size_t>(it - names.begin()));
    } catch (const workbook::read::WorkbookReadError&) {
        return std::nullopt;
    }
    // Columns left to right, rows top to bottom: the first match is the one
    // with the smallest (column, row).
    bool found = false;
    std::uint32_t bestRow = 0, bestCol = 0;
    const auto& rows = sheet->rows();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t k = 0; k < sheet->rowCellCount(r); ++k) {
            workbook::read::Cell c = sheet->rowCell(r, k);
            if (c.type != workbook::read::CellType::Text || c.text != key) continue;
            std::uint32_t col = sheet->rowCellColumn(r, k);
            if (!found || col < bestCol || (col == bestCol && rows[r] < bestRow)) {
                found = true;
                bestCol = col;
                bestRow = rows[r];
            }
            break;  // later cells of this row have larger columns
        }
    }
    if (!found || bestCol + 1 >= sheet->columnCount()) return std::nullopt;
    workbook::read::Cell v = sheet->cell(bestRow, bestCol + 1);
    switch (v.type) {
        case workbook::read::CellType::Empty: return Value(std::string());
        case workbook::read::CellType::Number: return Value(v.number);
        case workbook::read::CellType::Bool: return Value(std::string(v.number != 0.0 ? "TRUE" : "FALSE"));
        case workbook::read::CellType::Text:
        case workbook::read::CellType::Error:
            if (v.text == "none") return std::nullopt;
            return Value(std::string(v.text));
    }
    return std::nullopt;
}

void fanFamily::readExcelData(const ImportProgress& progress) {
    if (!book_) throw WorkbookOpenError("workbook not open");
    std::vector<std::size_t> fanSheets;  // workbook index of each fan worksheet
    const auto& names = book_->sheetNames();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] != kKeywordSheet) fanSheets.push_back(i);

    std::vector<long long> chosen = configuration;
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    for (long long pos : chosen)
        if (pos < 0 || static_cast<std::size_t>(pos) >= fanSheets.size())
            throw ImportDataError("The workbook has no fan worksheet number " + std::to_string(pos + 1) + ".");

    // Each worksheet is parsed, read and dropped on its own thread; the
    // family keeps the workbook's order.
    std::vector<Map> fans(chosen.size());
    parallelFor(
        chosen.size(),
        [&](std::size_t k) {
            const std::size_t index = fanSheets[static_cast<std::size_t>(chosen[k])];
            fans[k] = readFan(names[index], index);
        },
        progress);
    for (std::size_t k = 0; k < chosen.size(); ++k)
        data_.set(names[fanSheets[static_cast<std::size_t>(chosen[k])]], Value(std::move(fans[k])));
}

Map fanFamily::readFan(const std::string& sheetName, std::size_t sheetIndex) const {
    if (isFieldKey(sheetName))
        throw ImportDataError("The worksheet name \"" + sheetName + "\" is reserved; please rename the worksheet.");
    workbook::read::Sheet parsed;
    try {
        parsed = book_->readSheet(sheetIndex);
    } catch (const workbook::read::WorkbookReadError& e) {
        throw WorkbookOpenError("worksheet \"" + sheetName + "\": " + e.what());
    } catch (const std::bad_alloc&) {
        throw WorkbookOpenError("worksheet \"" + sheetName + "\": not enough memory to read it");
    }
    const workbook::read::Sheet* sheet = &parsed;

    // Lines in the order their value first occurs, rows in worksheet order.
    // Values are told apart by their bits: distinct finite doubles have
    // distinct shortest texts, so the key text is made once per line.
    struct LineRows {
        double value;
        std::string key;
        std::vector<double> values;
    };
    std::vector<LineRows> lines;
    std::unordered_map<std::uint64_t, std::size_t> lineIndex;
    std::size_t lastLine = 0;

    const bool haveProperty = PropID >= 0 && PropID <= std::numeric_limits<std::uint32_t>::max();
    const auto propCol = static_cast<std::uint32_t>(haveProperty ? PropID : 0);
    const std::size_t rowCount = sheet->rows().size();
    double row[kPropertyCount];
    for (std::size_t r = 0; haveProperty && r < rowCount; ++r) {
        workbook::read::Cell p = sheet->cellInRow(r, propCol);
        if (p.type != workbook::read::CellType::Number) continue;
        for (int j = 0; j < kPropertyCount; ++j) {
            const long long col = interpolValues[static_cast<std::size_t>(j)];
            if (col < 0) {
                row[j] = kNaN;
                continue;
            }
            workbook::read::Cell c = col <= std::numeric_limits<std::uint32_t>::max()
                               ? sheet->cellInRow(r, static_cast<std::uint32_t>(col))
                               : workbook::read::Cell{};
            if (c.type != workbook::read::CellType::Number) {
                int first = j;
                for (int m = 0; m < j; ++m)
                    if (interpolValues[static_cast<std::size_t>(m)] == col) {
                        first = m;
                        break;
                    }
                throw ImportDataError("Cannot read data for " + std::string(dataIndices[static_cast<std::size_t>(first)]));
            }
            row[j] = c.number;
        }
        const double value = p.number;  // -0.0 and 0.0 differ in bits and in text
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        if (lines.empty() || std::memcmp(&lines[lastLine].value, &value, sizeof value) != 0) {
            auto [it, inserted] = lineIndex.try_emplace(bits, lines.size());
            if (inserted) lines.push_back(LineRows{value, formatShortest(value), {}});
            lastLine = it->second;
        }
        auto& values = lines[lastLine].values;
        values.insert(values.end(), row, row + kPropertyCount);
    }
    if (lines.empty()) throw ImportDataError("Cannot read data for Blade Angles in fan: " + sheetName);

    std::vector<bool> given(kPropertyCount);
    for (int j = 0; j < kPropertyCount; ++j) given[static_cast<std::size_t>(j)] = interpolValues[static_cast<std::size_t>(j)] >= 0;

    auto fields = [&](Map& m) {
        m.set(kInterpolationProperty, Value(interpolProp));
        m.set("Units", Value(units));
        m.set("Motor Drive", Value(drive));
        m.set("Frequency", Value(supply));
        m.set("FEI Base", Value(static_cast<long long>(FEIBase)));
        m.set("Measured RPM", Value(RPM));
        m.set("Diameter", Value(Diameter));
    };
    Map fan;
    fan.reserve(8 + lines.size());
    fan.set("e", Value(0));
    fields(fan);
    for (LineRows& l : lines) {
        const std::size_t points = l.values.size() / kPropertyCount;
        NumArray array({points, static_cast<std::size_t>(kPropertyCount)}, std::move(l.values));
        deriveLine(array, given);
        Map line;
        line.reserve(9);
        line.set("data", Value(std::move(array)));
        line.set("e", Value(0));
        fields(line);
        fan.set(l.key, Value(std::move(line)));
    }
    return fan;
}

}  // namespace brovik
