// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "catalog/CatalogExport.h"
#include "catalog/FileNames.h"
#include "catalog/InputExport.h"
#include "files/AtomicFile.h"
#include "files/FileAccess.h"
#include "project/ProjectFile.h"
#include "model/Records.h"

using namespace brovik;
namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "brovik-export-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(path)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

Value processedFan(const std::string& family, const std::string& key, std::size_t points = 6) {
    NumArray data({points, 9, 3});
    for (std::size_t p = 0; p < points; ++p)
        for (std::size_t l = 0; l < 3; ++l) {
            double q = 1000.0 * static_cast<double>(p + 1), sp = 4.0 - 0.5 * static_cast<double>(p) + l;
            double row[9] = {q, sp, 1.0 + 0.1 * p, 60, 80, sp + 0.2, 55, 0.9, 0.9 + 0.05 * p};
            for (std::size_t k = 0; k < 9; ++k) data(p, k, l) = row[k];
        }
    ProcessedFanSource src{family, key, "RPM", "Imperial", "Direct", "60 Hz", "1750", 24.0, 1};
    return Value(processedFanSkeleton(src, std::move(data), NumArray::vector({900, 925, 950}), {900, 950}));
}

// A run with families "A" (fans "F1", "F2", "../up") and "B" (fans "F1" and "Flat").
Value projectWithRun() {
    Value root = newProjectRoot();
    Map a = processedFamilySkeleton();
    a.set("F1", processedFan("A", "F1"));
    a.set("F2", processedFan("A", "F2"));
    a.set("../up", processedFan("A", "../up"));
    Map b = processedFamilySkeleton();
    b.set("F1", processedFan("B", "F1"));
    Value flat = processedFan("B", "Flat");
    flat.asMap().set("data", NumArray({4, 9}));
    b.set("Flat", flat);
    Map run{{"e", 1}, {"A", Value(a)}, {"B", Value(b)}};
    root.asMap().at("Processed Data").asMap().set("Run", Value(run));
    return root;
}

Value settingsFor(const fs::path& folder) {
    return Value(Map{{"x", "Static Pressure"},
                     {"xValue", "(1,3,0.5)"},
                     {"y", "RPM / Blade Pitch"},
                     {"yValue", "(min,max,25)"},
                     {"props", List{Value(0), Value(1), Value(5), Value(2), Value(6), Value(3), Value(4), Value(8)}},
                     {"path", folder.string()}});
}

}  // namespace

TEST(ExportCatalog, WritesOneFilePerFanKeepingSameKeysApartAndInsideTheFolder) {
    TempDir dir;
    fs::path folder = dir.path / "out";
    fs::create_directory(folder);
    Value root = projectWithRun();
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    CatalogRunReport r = exportCatalog(root, tagPathFromRootKeys({"Processed Data", "Run"}), settingsFor(folder),
                                       [&](std::size_t done, std::size_t total) { progress.emplace_back(done, total); });
    std::vector<std::string> expected = {".._up.xls", "B F1.xls", "F1.xls", "F2.xls"};
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(dir.files(), std::vector<std::string>{"out"});  // nothing beside the folder
    ASSERT_EQ(r.written.size(), 4u);
    EXPECT_EQ(r.written[3], (folder / "B F1.xls").string());
    ASSERT_EQ(r.refused.size(), 1u);
    EXPECT_NE(r.refused[0].find("Fan \"Flat\" of \"B\""), std::string::npos) << r.refused[0];
    EXPECT_FALSE(r.writeError);
    EXPECT_EQ(r.summary().substr(0, 19), "4 catalogs written.");
    EXPECT_EQ(progress.size(), 6u);
    EXPECT_EQ(progress.back(), std::make_pair(std::size_t{5}, std::size_t{5}));

    // A fan alone, and again into the same folder: the file is replaced.
    r = exportCatalog(root, tagPathFromRootKeys({"Processed Data", "Run", "A", "F2"}), settingsFor(folder));
    EXPECT_EQ(r.written, std::vector<std::string>{(folder / "F2.xls").string()});
    EXPECT_TRUE(r.refused.empty());
}

TEST(ExportCatalog, AFileThatCannotBeReplacedStopsTheExportAndStaysAsItWas) {
    TempDir dir;
    Value root = projectWithRun();
    // "F1.xls" is a folder with content: it cannot be replaced by a file.
    fs::create_directory(dir.path / "F1.xls");
    std::ofstream(dir.path / "F1.xls" / "keep.txt") << "keep";
    CatalogRunReport r = exportCatalog(root, tagPathFromRootKeys({"Processed Data", "Run"}), settingsFor(dir.path));
    ASSERT_TRUE(r.writeError);
    EXPECT_EQ(*r.writeError, "Cannot write " + (dir.path / "F1.xls").string() + ": a folder of that name is in the way");
    EXPECT_TRUE(r.written.empty());
    EXPECT_EQ(readWholeFile((dir.path / "F1.xls" / "keep.txt").string()), "keep");
    EXPECT_EQ(dir.files(), std::vector<std::string>{"F1.xls"});  // no temporary file left behind
}

TEST(ExportCatalog, AProjectFileUnderAFansNameIsRefusedAndKept) {
    TempDir dir;
    Value root = projectWithRun();
    const std::string project = (dir.path / "F2.xls").string();
    saveProject(root, project);
    const std::string before = readWholeFile(project);
    CatalogRunReport r = exportCatalog(root, tagPathFromRootKeys({"Processed Data", "Run", "A"}), settingsFor(dir.path));
    EXPECT_TRUE(readWholeFile(project) == before);
    EXPECT_EQ(r.written.size(), 2u);  // "F1" and "../up" still written
    ASSERT_EQ(r.refused.size(), 1u);
    EXPECT_EQ(r.refused[0], "Fan \"F2\" of \"A\": \"F2.xls\" is a Brovik project file. "
                            "Please choose another file name for the export.");
}

TEST(ExportCatalog, RefusesBadRequestsBeforeWritingAnything) {
    TempDir dir;
    Value root = projectWithRun();
    Value noFolder = settingsFor("");
    EXPECT_THROW(exportCatalog(root, tagPathFromRootKeys({"Processed Data", "Run"}), noFolder), CatalogError);
    EXPECT_THROW(exportCatalog(root, tagPathFromRootKeys({"Processed Data", "Nope"}), settingsFor(dir.path)),
                 CatalogError);
    EXPECT_TRUE(dir.files().empty());
}

TEST(FileNames, KeysBecomeSafeNamesInsideTheFolder) {
    const std::pair<const char*, const char*> cases[] = {
        {"Fan 1", "Fan 1"},       {"../x", ".._x"},       {"..", "_"},           {".", "_"},
        {"", "_"},                {"a/b\\c", "a_b_c"},    {"a:b*c?\"<>|", "a_b_c_____"},
        {"  lead", "lead"},       {"trail. . ", "trail"}, {"NUL", "_NUL"},       {"com1.x", "_com1.x"},
        {"Lüfter 30°", "Lüfter 30°"}, {"tab\there", "tab_here"},
    };
    for (const auto& [key, name] : cases) EXPECT_EQ(safeFileName(key), name) << key;
    std::string longKey(300, 'x');
    longKey.replace(199, 2, "ü");  // bytes 199 and 200
    std::string cut = safeFileName(longKey);
    EXPECT_LE(cut.size(), 200u);
    EXPECT_EQ(cut, std::string(199, 'x'));  // never half a character
}

TEST(FileNames, InputExportAppendsXlsToANameWithoutADot) {
    const std::pair<const char*, const char*> cases[] = {
        {"report", "report.xls"},
        {"report.xlsx", "report.xlsx"},
        {"/data/run.2/report", "/data/run.2/report.xls"},
        {"/data/report.v2", "/data/report.v2"},
    };
    for (const auto& [chosen, path] : cases) EXPECT_EQ(inputExportPath(chosen), path) << chosen;
}

TEST(InputExport, ExportsOnlyImportedFamiliesAndFansThatFitASheet) {
    TempDir dir;
    Value root = newProjectRoot();
    NumArray line({65534, 9}, 1.0);
    Map fan{{"e", 0}, {"Units", "Imperial"}, {"Interpolation Property", "RPM"}, {"1750.0", Value(Map{{"data", line}})}};
    Map family{{"e", 0}, {"Units", "Imperial"}, {"Interpolation Property", "RPM"}, {"Big", Value(fan)}};
    root.asMap().at("Input Data").asMap().set("Fam", Value(family));
    const std::string out = (dir.path / "big").string();
    try {
        exportInput(root, tagPathFromRootKeys({"Input Data", "Fam", "Big"}), out);
        ADD_FAILURE() << "no refusal";
    } catch (const ExportError& e) {
        EXPECT_NE(std::string(e.what()).find("65534 points"), std::string::npos) << e.what();
    }
    EXPECT_THROW(exportInput(root, tagPathFromRootKeys({"Input Data"}), out), ExportError);
    EXPECT_THROW(exportInput(root, tagPathFromRootKeys({"Input Data", "Fam", "Big", "1750.0"}), out), ExportError);
    EXPECT_THROW(exportInput(root, tagPathFromRootKeys({"Processed Data", "Fam"}), out), ExportError);
    EXPECT_TRUE(dir.files().empty());

    // 65,533 points fill the sheet to its last row.
    root.asMap().at("Input Data").asMap().at("Fam").asMap().at("Big").asMap().at("1750.0").asMap().set(
        "data", NumArray({65533, 9}, 1.0));
    exportInput(root, tagPathFromRootKeys({"Input Data", "Fam"}), out);
    EXPECT_EQ(dir.files(), std::vector<std::string>{"big.xls"});
}

TEST(ExportCatalog, ManyThreadsWriteTheSameFilesAsOne) {
    // Eight fans of different sizes, one refused (no data points), in both formats.
    Value root = newProjectRoot();
    Map family = processedFamilySkeleton();
    for (std::size_t i = 0; i < 8; ++i) family.set("F" + std::to_string(i), processedFan("A", "F", 6 + 7 * i));
    family.at("F5").asMap().set("data", NumArray({0, 9, 3}));
    root.asMap().at("Processed Data").asMap().set("Run", Value(Map{{"e", 1}, {"A", Value(family)}}));
    for (const char* format : {"xls", "xlsx"}) {
        TempDir one, many;
        Value settings = settingsFor(one.path);
        settings.asMap().set("format", format);
        const auto reportOne = exportCatalog(root, tagPathFromRootKeys({"Processed Data", "Run"}), settings, {}, 1);
        settings.asMap().set("path", many.path.string());
        const auto reportMany = exportCatalog(root, tagPathFromRootKeys({"Processed Data", "Run"}), settings, {}, 4);
        EXPECT_EQ(reportOne.written.size(), 7u) << format;
        EXPECT_EQ(reportMany.refused, reportOne.refused) << format;
        ASSERT_EQ(many.files(), one.files()) << format;
        for (const std::string& name : one.files())
            EXPECT_EQ(readWholeFile((many.path / name).string()), readWholeFile((one.path / name).string()))
                << format << " " << name;
    }
}
