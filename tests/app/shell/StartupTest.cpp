/*
 * Checks a window built with TestWindow's default screens before any project is opened: plain
 * title, page 1 highlighted, page 2 not, the "empty" screen shown and nothing selected.
 */
#include <gtest/gtest.h>

#include "frame/setting/settingFrame.h"
#include "frame/tree/InterpolationTree.h"
#include "support/TestWindow.h"

using namespace brovik;
using namespace brovik::test;

TEST(Startup, EmptyProjectShowsBranchesEmptyScreenAndFirstPage) {
    TestWindow w;
    EXPECT_EQ(w->windowTitle(), "Brovik");
    EXPECT_EQ(w->plotIndex, 1);
    EXPECT_TRUE(w->pageButton(1)->isActive());
    EXPECT_EQ(w->pageButton(1)->textColor(), QColor("#ffaa20"));
    EXPECT_EQ(w->pageButton(2)->textColor(), QColor("#F3F3F3"));
    EXPECT_EQ(w->optionFrame->activeFrame(), "empty");
    EXPECT_TRUE(w->getConfig().empty());
}
