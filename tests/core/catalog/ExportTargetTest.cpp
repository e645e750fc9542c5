// SPDX-License-Identifier: GPL-3.0-or-later
// No export writes over a project file: the rule itself and both exports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "catalog/CatalogExport.h"
#include "catalog/ExportTarget.h"
#include "catalog/InputExport.h"
#include "files/AtomicFile.h"
#include "files/FileAccess.h"
#include "project/ProjectFile.h"
#include "model/Records.h"

using namespace brovik;
namespace fs = std::filesystem;

namespace {

struct Folder {
    fs::path path;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "brovik-target-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~Folder() { fs::remove_all(path); }
    std::string file(const std::string& name) const { return (path / name).string(); }
};

// A project with the imported family "Fam" (fan "Fan1", one line of two points).
Value projectWithFamily() {
    Value root = newProjectRoot();
    Map fan{{"e", 0}, {"Units", "Imperial"}, {"Interpolation Property", "Blade Angle"},
            {"20.0", Value(Map{{"data", NumArray({2, 9}, 1.0)}})}};
    Map family{{"e", 0}, {"Units", "Imperial"}, {"Interpolation Property", "Blade Angle"}, {"Fan1", Value(fan)}};
    root.asMap().at("Input Data").asMap().set("Fam", Value(family));
    return root;
}

}  // namespace

TEST(ExportTarget, RefusesTheOpenProjectAndAnyProjectFile) {
    Folder dir;
    const std::string open = dir.file("proj1.Brovik");
    saveProject(newProjectRoot(), open);
    saveProject(newProjectRoot(), dir.file("renamed.xls"));
    // A project written without the self-describe tag is still a project.
    std::ofstream(dir.file("untagged.dat"), std::ios::binary) << encodeCbor(newProjectRoot());
    std::ofstream(dir.file("old.xls"), std::ios::binary) << std::string("\xd0\xcf\x11\xe0 workbook", 12);

    struct Case {
        std::string target;
        const char* refusal;  // the start of the message, or nullptr when allowed
    };
    const std::vector<Case> cases{
        {open, "\"proj1.Brovik\" is the open project."},
        {(dir.path / "." / "proj1.Brovik").string(), "\"proj1.Brovik\" is the open project."},
        {dir.file("other.Brovik"), "\"other.Brovik\" is a Brovik project file."},
        {dir.file("other.brovik"), "\"other.brovik\" is a Brovik project file."},
        {dir.file("renamed.xls"), "\"renamed.xls\" is a Brovik project file."},
        {dir.file("untagged.dat"), "\"untagged.dat\" is a Brovik project file."},
        {dir.file("old.xls"), nullptr},
        {dir.file("new.xls"), nullptr},
    };
    for (const Case& c : cases) {
        const auto why = exportTargetRefusal(c.target, open);
        if (!c.refusal) {
            EXPECT_FALSE(why) << c.target << ": " << *why;
        } else {
            ASSERT_TRUE(why) << c.target;
            EXPECT_EQ(why->rfind(c.refusal, 0), 0u) << *why;
        }
    }
    // Without an open project the project file is still refused by its content.
    EXPECT_TRUE(exportTargetRefusal(open));
}

TEST(ExportTarget, InputExportLeavesAProjectFileAsItWas) {
    Folder dir;
    const Value root = projectWithFamily();
    const std::string project = dir.file("proj1.Brovik");
    saveProject(root, project);
    const std::string before = readWholeFile(project);
    for (const std::string& chosen : {project, dir.file("proj1")}) {
        // "proj1" becomes "proj1.xls": allowed; the project itself is not.
        if (chosen == project) {
            EXPECT_THROW(exportInput(root, tagPathFromRootKeys({"Input Data", "Fam"}), chosen, project), ExportError);
        } else {
            exportInput(root, tagPathFromRootKeys({"Input Data", "Fam"}), chosen, project);
        }
    }
    EXPECT_TRUE(readWholeFile(project) == before);
    EXPECT_TRUE(fs::exists(dir.file("proj1.xls")));
    // A project saved under a workbook's name is refused too.
    saveProject(root, dir.file("book.xls"));
    EXPECT_THROW(exportInput(root, tagPathFromRootKeys({"Input Data", "Fam", "Fan1"}), dir.file("book.xls")),
                 ExportError);
    EXPECT_EQ(loadProject(dir.file("book.xls")), root);
}
