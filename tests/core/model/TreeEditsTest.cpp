// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "model/Records.h"
#include "model/TagPath.h"
#include "model/TreeEdits.h"

using namespace brovik;

namespace {

// Checks the edits on a project tree: taking out a node or one data row, telling which paths carry
// page entries, fetching one page's entry and spreading an entry over a processed family. Paths
// are written root first here and turned into a TagPath, which starts with the deepest key. The
// editing tests start from a fresh tree and look at the tree afterwards as well as at the returned
// flag. Where calls must be refused, the whole tree is compared with a newly built one.
TagPath at(std::initializer_list<std::string> rootFirst) { return tagPathFromRootKeys(rootFirst); }

// The row number goes in at the front, because a TagPath runs from the deepest key up to the
// branch.
TagPath pointAt(std::int64_t row) {
    TagPath p = at({"Input Data", "Family", "Fan A", "30.0", "data"});
    p.insert(p.begin(), row);
    return p;
}

// Input: one family, one fan, one line of three rows (row i starts with 10 i).
// Processed: run "Run", family "F" with fans "Fan1" and "Fan2", each node with
// the four default page entries.
Value sampleProject() {
    Value root = newProjectRoot();
    NumArray data({3, 9}, 0.0);
    // Only column 0 is filled, with 0, 10 and 20, so that column alone tells which rows are left.
    for (std::size_t i = 0; i < 3; ++i) data(i, 0) = 10.0 * static_cast<double>(i);
    Map line{{"data", data}, {"e", 0}};
    Map fan{{"e", 0}};
    fan.set("30.0", line);
    Map family{{"e", 0}};
    family.set("Fan A", fan);
    root.asMap().at("Input Data").asMap().set("Family", family);

    Map processed = processedFamilySkeleton();
    for (const char* name : {"Fan1", "Fan2"}) processed.set(name, Map{{"e", 0}, {"Entries", defaultEntries()}});
    Map run{{"e", 0}};
    run.set("F", processed);
    root.asMap().at("Processed Data").asMap().set("Run", run);
    return root;
}

std::vector<double> firstColumn(const Value& root) {
    // The line "30.0" must still be in the tree, as the result of findNode is used without a
    // check.
    const NumArray& data = findNode(root, at({"Input Data", "Family", "Fan A", "30.0", "data"}))->asArray();
    std::vector<double> out;
    for (std::size_t i = 0; i < data.dim(0); ++i) out.push_back(data(i, 0));
    return out;
}

// Keeps the other fields of a default entry and sets an axis title by which a test can recognise
// it.
Value marked(const std::string& title) {
    Value entry = defaultEntries()[0];
    entry.asMap().set("axis", Map{{"Title", title}});
    return entry;
}

}  // namespace

TEST(TreeEdits, RemovingAPointDropsItsRowAndLaterRowsMoveUp) {
    struct Case {
        std::int64_t row;
        bool removed;
        std::vector<double> left;
    };
    // Rows 0 to 2 exist. Row 3 is one past the last and -1 lies before the first, so both are
    // refused and all rows stay.
    for (const Case& c : {Case{1, true, {0, 20}}, Case{0, true, {10, 20}}, Case{2, true, {0, 10}},
                          Case{3, false, {0, 10, 20}}, Case{-1, false, {0, 10, 20}}}) {
        // Each case needs a new tree, since a removal shifts the row numbers the next case counts
        // on.
        Value root = sampleProject();
        EXPECT_EQ(removeNode(root, pointAt(c.row)), c.removed) << c.row;
        EXPECT_EQ(firstColumn(root), c.left) << c.row;
    }
}

TEST(TreeEdits, RemovingANodeTakesAllItHoldsAndLeavesBranchRootsAlone) {
    Value root = sampleProject();
    EXPECT_FALSE(removeNode(root, at({"Input Data"})));
    EXPECT_FALSE(removeNode(root, at({"Processed Data"})));
    EXPECT_FALSE(removeNode(root, {}));
    EXPECT_FALSE(removeNode(root, at({"Input Data", "No Family"})));
    // One comparison covers all four refused calls: a call that returned false but still changed
    // something would show here.
    EXPECT_EQ(root, sampleProject());

    EXPECT_TRUE(removeNode(root, at({"Processed Data", "Run", "F", "Fan1"})));
    EXPECT_FALSE(findNode(root, at({"Processed Data", "Run", "F", "Fan1"})));
    EXPECT_TRUE(findNode(root, at({"Processed Data", "Run", "F", "Fan2"})));

    EXPECT_TRUE(removeNode(root, at({"Input Data", "Family"})));
    EXPECT_TRUE(childEntries(*findNode(root, at({"Input Data"}))).empty());
    // Asks whether "e" is present, not what it holds. The emptied branch keeps this field, which
    // childEntries does not count as a child.
    EXPECT_TRUE(findNode(root, at({"Input Data"}))->get("e"));
}

// Only the path is passed, no tree, so branch and depth must decide: three keys (family) or four
// (fan) under "Processed Data".
TEST(TreeEdits, OnlyProcessedFansAndFamiliesCarryPageEntries) {
    const struct {
        TagPath path;
        bool carries;
    } cases[] = {
        {at({"Processed Data", "Run", "F"}), true},      {at({"Processed Data", "Run", "F", "Fan1"}), true},
        {at({"Processed Data", "Run"}), false},          {at({"Processed Data"}), false},
        {at({"Input Data", "Family", "Fan A"}), false},  {at({"Input Data", "Family"}), false},
        {{}, false},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& key : rootKeysOf(c.path)) shown += "/" + key;
        EXPECT_EQ(carriesEntries(c.path), c.carries) << shown;
    }
}

TEST(TreeEdits, PageEntryIsThePagesRecordOrNothing) {
    Value root = sampleProject();
    const TagPath fan = at({"Processed Data", "Run", "F", "Fan1"});
    Value* second = pageEntry(root, fan, 2);
    ASSERT_TRUE(second);
    // Pages count from 1 and list items from 0, so page 2 is item 1. Comparing addresses shows
    // that the caller gets the record inside the tree and can edit it there.
    EXPECT_EQ(second, &findNode(root, fan)->get("Entries")->asList()[1]);
    for (int page : {0, 5, -1}) EXPECT_FALSE(pageEntry(root, fan, page)) << page;
    EXPECT_FALSE(pageEntry(root, at({"Input Data", "Family", "Fan A"}), 1));
    // This path has the right depth for a processed fan, so only the lookup in the tree can turn
    // it down.
    EXPECT_FALSE(pageEntry(root, at({"Processed Data", "Run", "F", "Fan9"}), 1));
}

TEST(TreeEdits, ApplyingAnEntryReachesTheFamilyAndEveryFanOnThatPageOnly) {
    const TagPath family = at({"Processed Data", "Run", "F"});
    const std::vector<TagPath> nodes = {family, at({"Processed Data", "Run", "F", "Fan1"}),
                                        at({"Processed Data", "Run", "F", "Fan2"})};
    // The edit may start from the family or from either fan, and all three nodes must end up the
    // same.
    for (const TagPath& from : nodes) {
        Value root = sampleProject();
        ASSERT_TRUE(applyEntryToFamily(root, from, 3, marked("Map")));
        for (const TagPath& node : nodes) {
            const List& entries = findNode(root, node)->get("Entries")->asList();
            EXPECT_EQ(entries[2], marked("Map"));
            // Items 0, 1 and 3 are pages 1, 2 and 4.
            for (std::size_t page : {0u, 1u, 3u}) EXPECT_EQ(entries[page], defaultEntries()[page]);
        }
    }
}

TEST(TreeEdits, ApplyingAnEntryElsewhereChangesNothing) {
    Value root = sampleProject();
    EXPECT_FALSE(applyEntryToFamily(root, at({"Processed Data", "Run"}), 1, marked("x")));
    EXPECT_FALSE(applyEntryToFamily(root, at({"Input Data", "Family", "Fan A"}), 1, marked("x")));
    // There is no page 5, yet the result is true: it tells that the path belongs to a family, not
    // that an entry was written.
    EXPECT_TRUE(applyEntryToFamily(root, at({"Processed Data", "Run", "F"}), 5, marked("x")));
    EXPECT_EQ(root, sampleProject());
}

TEST(TreeEdits, PagePropertiesFollowThePage) {
    using Names = std::vector<std::string>;
    EXPECT_EQ(pageProperties(1), Names{});
    EXPECT_EQ(pageProperties(2), Names{"Power"});
    // The outer parentheses keep the macro from splitting the list at its commas.
    EXPECT_EQ(pageProperties(3), (Names{"Static Efficiency", "Total Efficiency", "FEI"}));
    EXPECT_EQ(pageProperties(4), Names{"Noise"});
    EXPECT_EQ(pageProperties(0), Names{});
}
