// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "model/Properties.h"
#include "model/Records.h"
#include "model/TagPath.h"

using namespace brovik;

namespace {

// An input family with one fan and one line of three points.
Value sampleProject() {
    Value root = newProjectRoot();
    NumArray data({3, 9}, 0.0);
    // Cell (i, j) holds 10 i + j, so a value names its own place: 28 is row 2, column 8.
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 9; ++j) data(i, j) = static_cast<double>(10 * i + j);
    Map line{{"data", data}, {"e", 0}, {"Interpolation Property", "Blade Angle"}};
    Map fan{{"e", 0}, {"Units", "Imperial"}};
    fan.set("30.0", line);
    Map family{{"e", 0}, {"Units", "Imperial"}};
    family.set("Fan A", fan);
    root.asMap().at("Input Data").asMap().set("Family", family);
    return root;
}

// The keys are given in TagPath's own order, deepest first and the branch last.
TagPath path(std::initializer_list<PathKey> keys) { return TagPath(keys); }

}  // namespace

TEST(Tree, RootHasTwoEmptyBranchesInOrder) {
    Value root = newProjectRoot();
    ASSERT_EQ(root.asMap().keys(), (std::vector<std::string>{"Input Data", "Processed Data"}));
    // An empty branch is not an empty map: it already holds "e", which is why the key lists of a
    // branch start with "e".
    EXPECT_EQ(root.asMap().at("Input Data"), Value(Map{{"e", 0}}));
}

// One lookup has two kinds of result: a path of names gives a node, and a path headed by a row
// number gives the values of that row, with isRow set.
TEST(Tree, SearchNestedDictFindsNodesArraysAndRows) {
    Value root = sampleProject();
    auto fan = searchNestedDict(root, path({std::string("Fan A"), std::string("Family"), std::string("Input Data")}));
    ASSERT_TRUE(fan.node);
    EXPECT_EQ(fan.node->textOr("Units"), "Imperial");

    auto whole = searchNestedDict(root, path({std::string("data"), std::string("30.0"), std::string("Fan A"),
                                              std::string("Family"), std::string("Input Data")}));
    // This has to be an ASSERT: after a failed EXPECT the test would go on and read the shape
    // through a null node.
    ASSERT_TRUE(whole.node && whole.node->isArray());
    EXPECT_EQ(whole.node->asArray().dim(0), 3u);

    auto point = searchNestedDict(root, path({std::int64_t{2}, std::string("data"), std::string("30.0"),
                                              std::string("Fan A"), std::string("Family"), std::string("Input Data")}));
    ASSERT_TRUE(point.isRow);
    ASSERT_EQ(point.row.size(), 9u);
    // Row 2 runs from 10 * 2 + 0 = 20 to 10 * 2 + 8 = 28.
    EXPECT_EQ(point.row[0], 20.0);
    EXPECT_EQ(point.row[8], 28.0);

    // Three ways to miss: an unknown fan in a known family, row 3 where the rows are 0 to 2, and
    // an unknown branch.
    for (const TagPath& missing :
         {path({std::string("Fan B"), std::string("Family"), std::string("Input Data")}),
          path({std::int64_t{3}, std::string("data"), std::string("30.0"), std::string("Fan A"),
                std::string("Family"), std::string("Input Data")}),
          path({std::string("Nope")})})
        EXPECT_FALSE(searchNestedDict(root, missing).found());
}

// The first key of the path is the one written, and the rest lead to its parent. An existing key
// keeps its position, a new key goes to the end, and a missing parent makes the call return false.
TEST(Tree, UpdateDictReplacesInPlaceOrAppends) {
    Value root = sampleProject();
    TagPath family = path({std::string("Family"), std::string("Input Data")});
    ASSERT_TRUE(updateDict(root, path({std::string("e"), std::string("Family"), std::string("Input Data")}), 1));
    // Were "e" taken out and added again, it would now stand behind "Units" and "Fan A" instead of
    // at position 0.
    EXPECT_EQ(findNode(root, family)->asMap().entry(0).value, Value(1));
    EXPECT_EQ(findNode(root, family)->asMap().entry(0).key, "e");

    ASSERT_TRUE(updateDict(root, path({std::string("Other"), std::string("Input Data")}), Map{{"e", 0}}));
    EXPECT_EQ(root.asMap().at("Input Data").asMap().keys(), (std::vector<std::string>{"e", "Family", "Other"}));
    EXPECT_FALSE(updateDict(root, path({std::string("x"), std::string("Missing"), std::string("Input Data")}), 1));
}

// No tree is passed, so the kind comes from the path alone. Processed data has one level more, the
// run: two keys mean a fan family under "Input Data" but an interpolation name under "Processed
// Data", where the family has three.
TEST(Tree, SelectedTypeFollowsBranchAndDepth) {
    struct Case {
        TagPath path;
        std::optional<std::string> kind;
    };
    const std::string in = "Input Data", pr = "Processed Data";
    const Case cases[] = {
        {{}, std::nullopt},
        {{in}, "Input Data"},
        {{std::string("F"), in}, "Fan Family"},
        {{std::string("Fan"), std::string("F"), in}, "Fan"},
        {{std::string("30.0"), std::string("Fan"), std::string("F"), in}, "Line"},
        {{std::int64_t{0}, std::string("data"), std::string("30.0"), std::string("Fan"), std::string("F"), in}, "Point"},
        {{pr}, "Processed Data"},
        {{std::string("Run"), pr}, "Interpolation Name"},
        {{std::string("F"), std::string("Run"), pr}, "Fan Family"},
        {{std::string("Fan"), std::string("F"), std::string("Run"), pr}, "Fan"},
    };
    // The expected kind is an optional, so the empty path, which has no kind, goes through the
    // same comparison.
    for (const auto& c : cases) EXPECT_EQ(getSelectedType(c.path), c.kind);
}

TEST(Tree, DefaultRecordWhenNothingIsSelected) {
    Value rec = defaultDataRecord();
    const NumArray& data = rec.get("data")->asArray();
    // One row of eight columns, whereas the sample line above has nine: the column count must not
    // be taken over from one to the other.
    EXPECT_EQ(data.shape(), (std::vector<std::size_t>{1, 8}));
    for (double v : data.data()) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(rec.textOr("Interpolation Property", "x"), "");
}

TEST(Tree, RemovingAPointMovesLaterRowsUp) {
    Value root = sampleProject();
    TagPath dataPath = path({std::string("data"), std::string("30.0"), std::string("Fan A"), std::string("Family"),
                             std::string("Input Data")});
    // The row is erased in the array inside the tree, so the lookups that follow see the change.
    findNode(root, dataPath)->asArray().eraseRow(1);
    auto row1 = searchNestedDict(root, TagPath{std::int64_t{1}, std::string("data"), std::string("30.0"),
                                               std::string("Fan A"), std::string("Family"), std::string("Input Data")});
    ASSERT_TRUE(row1.isRow);
    // Row 1 began with 10 before. The same path now leads to the former row 2, so a row number
    // kept from before a removal may mean another row.
    EXPECT_EQ(row1.row[0], 20.0);
    EXPECT_EQ(findNode(root, dataPath)->asArray().dim(0), 2u);
}

TEST(Tree, ChildrenSkipFieldKeys) {
    Value root = sampleProject();
    Value& family = root.asMap().at("Input Data").asMap().at("Family");
    // The family now has the keys "e", "Units", "Fan A" and "Diameter", of which only "Fan A" is a
    // child.
    family.asMap().set("Diameter", 24.0);
    auto kids = childEntries(family);
    ASSERT_EQ(kids.size(), 1u);
    EXPECT_EQ(kids[0]->key, "Fan A");
    EXPECT_TRUE(isFieldKey("data"));
    EXPECT_TRUE(isFieldKey("Measured RPM"));
    // A line is named by the text of a number. Were that taken for a field, the line would be
    // missing among its fan's children.
    EXPECT_FALSE(isFieldKey("30.0"));
}

TEST(Tree, RecordsHaveTheirKeysInOrder) {
    Map line = defaultLineSetting("RPM");
    // The keys are compared as a list, so the right keys in another order fail as well.
    EXPECT_EQ(line.keys(), (std::vector<std::string>{"Prop", "Range", "Interpol", "Label", "Tolerance", "Color",
                                                     "Close", "Active", "lw", "ls", "Precision", "Method"}));
    EXPECT_EQ(line.at("Prop"), Value("RPM"));
    EXPECT_EQ(line.at("Active"), Value(true));
    EXPECT_EQ(standardInterpolationPlot().keys(),
              (std::vector<std::string>{"Xlab", "Ylab", "Xchoice", "Ychoice", "Title", "rawData", "rpmScale",
                                        "diameterScale", "scaleOption", "colormap"}));
    // The first entry of the family has no such key, while the fourth entry of the fan below has
    // it, filled from the source record.
    EXPECT_FALSE(processedFamilySkeleton().at("Entries").asList()[0].get("Interpolation Property"));

    // The values are matched to the fields by position. Many neighbours are texts, so swapping two
    // such fields would still compile and put the values in the wrong places.
    ProcessedFanSource src{"Fam", "Fan", "Blade Angle", "Imperial", "Direct", "60 Hz", "1750", 24.0, 1};
    Map fan = processedFanSkeleton(src, NumArray({2, 9, 3}), NumArray::vector({1, 2, 3}), {25.0, 30.0});
    EXPECT_EQ(fan.keys(), (std::vector<std::string>{"e", "data", "Interpolation Angles", "Input Angles", "Units",
                                                    "Motor Drive", "Frequency", "Measured RPM", "Diameter", "Entries",
                                                    "FEI Base", "rawData"}));
    EXPECT_EQ(fan.at("Entries").asList().size(), 4u);
    EXPECT_EQ(*fan.at("Entries").asList()[3].get("Interpolation Property"), Value("Blade Angle"));

    Map props;
    props.set("0", Map{});
    props.set("2", Map{});
    // The gap is filled: with "0" and "2" in use, the number of lines would give "2", which is
    // taken, and the last id plus one would give "3".
    EXPECT_EQ(nextLineId(props), "1");
}
