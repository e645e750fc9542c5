// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "model/Records.h"
#include "model/TagPath.h"
#include "model/TreeEdits.h"
#include "model/TreeSwap.h"

using namespace brovik;

namespace {

TagPath at(std::initializer_list<std::string> rootFirst) { return tagPathFromRootKeys(rootFirst); }

// Input data with families "A", "B", "C" (in that order); "B" holds a fan
// with one line of three rows; a processed family with the page entries.
Value sample() {
    Value root = newProjectRoot();
    Map& input = root.asMap().at("Input Data").asMap();
    NumArray data({3, 9}, 0.0);
    for (std::size_t i = 0; i < 3; ++i) data(i, 0) = 10.0 * static_cast<double>(i);
    Map fan;
    fan.set("30.0", Map{{"data", data}});
    input.set("A", Map{{"e", 0}});
    input.set("B", Map{{"Fan", fan}});
    input.set("C", Map{{"e", 0}});
    Map run;
    run.set("F", Map{{"Entries", defaultEntries()}});
    root.asMap().at("Processed Data").asMap().set("Run", run);
    return root;
}

}  // namespace

// A removal, undone and redone: the entry comes back at its place, and the
// history holds the removed subtree, not the project.
TEST(TreeSwap, RemovalGoesAndComesBackInPlace) {
    Value root = sample();
    const Value start = root;
    SubtreeSwap removal(slotOfNode(at({"Input Data", "B"})), std::nullopt);
    ASSERT_TRUE(removal.exchange(root));
    EXPECT_EQ(root.asMap().at("Input Data").asMap().keys(), (std::vector<std::string>{"e", "A", "C"}));
    ASSERT_TRUE(removal.held());
    EXPECT_EQ(*removal.held(), *start.get("Input Data")->get("B"));

    ASSERT_TRUE(removal.exchange(root));
    EXPECT_EQ(root, start);
    EXPECT_FALSE(removal.held());
    ASSERT_TRUE(removal.exchange(root));  // redo
    EXPECT_EQ(root.asMap().at("Input Data").asMap().keys(), (std::vector<std::string>{"e", "A", "C"}));
}

// An added entry and a replaced one (an import under a new name and under an
// existing one), a list slot (a page entry), and slots that lead nowhere.
TEST(TreeSwap, AddReplaceListAndMissingSlots) {
    Value root = sample();
    const Value start = root;

    SubtreeSwap added(slotOfNode(at({"Input Data", "D"})), Value(Map{{"e", 1}}));
    ASSERT_TRUE(added.exchange(root));
    EXPECT_EQ(root.asMap().at("Input Data").asMap().keys().back(), "D");
    ASSERT_TRUE(added.exchange(root));
    EXPECT_EQ(root, start);

    SubtreeSwap replaced(slotOfNode(at({"Input Data", "A"})), Value(Map{{"e", 7}}));
    ASSERT_TRUE(replaced.exchange(root));
    EXPECT_EQ(root.asMap().at("Input Data").asMap().indexOf("A"), 1u);
    EXPECT_EQ(root.get("Input Data")->get("A")->get("e")->asInt(), 7);
    ASSERT_TRUE(replaced.exchange(root));
    EXPECT_EQ(root, start);

    SubtreeSwap entry(slotOfPageEntry(at({"Processed Data", "Run", "F"}), 3), Value("page three"));
    ASSERT_TRUE(entry.exchange(root));
    EXPECT_EQ(*pageEntry(root, at({"Processed Data", "Run", "F"}), 3), Value("page three"));
    ASSERT_TRUE(entry.exchange(root));
    EXPECT_EQ(root, start);

    SubtreeSwap nowhere(slotOfNode(at({"Input Data", "X", "Y"})), Value(1));
    EXPECT_FALSE(nowhere.exchange(root));
    SubtreeSwap pastList(slotOfPageEntry(at({"Processed Data", "Run", "F"}), 9), Value(1));
    EXPECT_FALSE(pastList.exchange(root));
    EXPECT_EQ(root, start);
}

TEST(TreeSwap, LineWithoutPoint) {
    const Value root = sample();
    TagPath point = at({"Input Data", "B", "Fan", "30.0", "data"});
    point.insert(point.begin(), std::int64_t{1});
    const std::optional<Value> line = lineWithoutPoint(root, point);
    ASSERT_TRUE(line);
    const NumArray& data = line->get("data")->asArray();
    EXPECT_EQ(data.dim(0), 2u);
    EXPECT_EQ(data(1, 0), 20.0);

    point.front() = std::int64_t{3};
    EXPECT_FALSE(lineWithoutPoint(root, point));
    EXPECT_FALSE(lineWithoutPoint(root, at({"Input Data", "B"})));
}
