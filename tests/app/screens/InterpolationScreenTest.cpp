// SPDX-License-Identifier: GPL-3.0-or-later
// The interpolation screen: proposals, family lists, marks, the options
// record, refusals and the run it starts.

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "ScreenSupport.h"
#include "frame/screenhost/SettingFrame.h"
#include "screens/NewInterpolationSettings.h"
#include "model/NumberText.h"
#include "model/Records.h"

using namespace brovik;
using namespace brovik::test;

namespace {

// A fan of three blade-angle lines with falling pressure along the flow.
Value bladeAngleFan(const std::string& property) {
    // The three lines share one data array layout of 6 rows. The cells not written below keep what
    // makeFan put there.
    Value fan = makeFan({20.0, 25.0, 30.0}, 6);
    // childEntries hands out pointers to the entries themselves, so the writes through d below
    // change the fan that is returned.
    for (MapEntry* line : childEntries(fan)) {
        NumArray& d = line->value.asMap().at("data").asArray();
        // The line's key is its blade angle as text, and both flow and pressure are scaled from
        // it.
        const double a = parseDouble(line->key).value();
        for (std::size_t r = 0; r < 6; ++r) {
            // Flow rises row by row and grows with the angle: the 20 degree line runs from 1000 to
            // 6000, the 30 degree line from 1500 to 9000.
            const double q = 1000.0 * (r + 1) * a / 20.0;
            d(r, 0) = q;
            // Pressure drops by 0.2 a row, from 2.0 to 1.0 at 20 degrees and from 3.0 to 2.0 at 30
            // degrees. At equal flow the steeper blade keeps the higher pressure, so the lines do
            // not cross.
            d(r, 1) = 2.0 * a / 20.0 - 0.2 * static_cast<double>(r);
            d(r, 2) = 1.0 + 0.1 * static_cast<double>(r);
            d(r, 4) = 70.0;
            // Derived from column 1, so this must come after that column is set; it stays 0.1
            // above it in every row.
            d(r, 5) = d(r, 1) + 0.1;
        }
        line->value.asMap().at("Interpolation Property") = Value(property);
    }
    // The property stands on the fan as well as on each line, and SetUp puts the same text on the
    // family, so all three levels agree.
    fan.asMap().at("Interpolation Property") = Value(property);
    return fan;
}

// Each test starts from a new project with two blade-angle families and one RPM family, with the
// screen already showing.
struct InterpolationScreen : ::testing::Test {
    TestWindow w;
    // Not owned here. It is fetched again at each showing, so a pointer kept from before show()
    // should not be used after it.
    newInterpolationSettings* screen = nullptr;
    void SetUp() override {
        Value root = newProjectRoot();
        Map& input = root.asMap().at("Input Data").asMap();
        // The RPM family sits between the two blade-angle ones, so the list tests show that
        // families are picked by property and keep their project order.
        for (const auto& [name, property] : std::vector<std::pair<std::string, std::string>>{
                 {"Angles A", "Blade Angle"}, {"Speeds", "RPM"}, {"Angles B", "Blade Angle"}}) {
            Map family{{"e", 0}, {"Interpolation Property", property}, {"Units", "Imperial"}, {"FEI Base", 1},
                       {"Measured RPM", "1750"}, {"Diameter", 24.0}};
            family.set("Fan1", bladeAngleFan(property));
            input.set(name, Value(std::move(family)));
        }
        // The project has to be in the window before the tree is filled from it and before the
        // screen lists its families.
        w->fanData = std::move(root);
        w->treeFrame->fillTree();
        show();
    }
    void show() {
        // Going through "empty" makes the next request a real change of screen, so the fields are
        // filled as on a new visit.
        w->replaceSettingScreen("empty");
        w->replaceSettingScreen("new interpolation");
        screen = dynamic_cast<newInterpolationSettings*>(w->optionFrame->frame());
        // SetUp calls this last, so a failure there keeps the test body from running with a null
        // screen.
        ASSERT_NE(screen, nullptr);
    }
    void pressEnter(kit::entry* field) { QTest::keyClick(field->control(), Qt::Key_Return); }
    void addRun(const std::string& name) {
        // A bare entry is enough, since only the name counts for the proposal and the duplicate
        // check.
        w->fanData.asMap().at("Processed Data").asMap().set(name, Value(Map{{"e", 1}}));
    }
};

}  // namespace

TEST_F(InterpolationScreen, ProposalsListsAndDefaults) {
    EXPECT_EQ(screen->nameField()->get(), "Interpolation 1");
    EXPECT_EQ(screen->pointsField()->get(), "100");
    EXPECT_EQ(screen->angleSteps()->get(), "1");
    EXPECT_EQ(screen->rpmSteps()->get(), "100");
    EXPECT_EQ(screen->notebook()->currentIndex(), 0);
    EXPECT_EQ(screen->angleList()->get(), (QStringList{"Angles A", "Angles B"}));
    EXPECT_EQ(screen->rpmList()->get(), (QStringList{"Speeds"}));

    addRun("Interpolation 1");
    // With 1 and 3 taken, the gap at 2 tells the first free number from one past the highest,
    // which would be 4.
    addRun("Interpolation 3");
    screen->pointsField()->set("");
    screen->angleSteps()->set("2.5");
    screen->rpmSteps()->set("");
    show();
    EXPECT_EQ(screen->nameField()->get(), "Interpolation 2");
    EXPECT_EQ(screen->pointsField()->get(), "100");  // emptied: the default comes back
    EXPECT_EQ(screen->angleSteps()->get(), "2.5");   // typed: stays
    EXPECT_EQ(screen->rpmSteps()->get(), "");        // no default comes back
}

TEST_F(InterpolationScreen, MarksOnEnter) {
    // One text typed into one field, with the key of its mark in indexCheck and the mark expected
    // after Enter.
    struct Case {
        kit::entry* (newInterpolationSettings::*field)() const;
        QString text;
        const char* check;
        QString mark;
    };
    // Added after the screen was shown, so the name check has to look at the project as it is when
    // Enter is pressed.
    addRun("Interpolation 7");
    // The limits differ by field: 0 points along the curve pass but 0 RPM steps do not, and a
    // fraction is fine as an angle step but not as a lowest RPM.
    const std::vector<Case> cases{
        {&newInterpolationSettings::nameField, "Interpolation 7", "checkName", kCheckBad},
        {&newInterpolationSettings::nameField, "", "checkName", kCheckBad},
        {&newInterpolationSettings::nameField, "Run B", "checkName", kCheckOk},
        {&newInterpolationSettings::pointsField, "0", "checkFlowSteps", kCheckOk},
        {&newInterpolationSettings::pointsField, "-1", "checkFlowSteps", kCheckBad},
        {&newInterpolationSettings::pointsField, "many", "checkFlowSteps", kCheckBad},
        {&newInterpolationSettings::angleSteps, "0.5", "checkAngleSteps", kCheckOk},
        {&newInterpolationSettings::angleSteps, "", "checkAngleSteps", kCheckBad},
        {&newInterpolationSettings::minRpm, "500", "checkMinRpm", kCheckOk},
        {&newInterpolationSettings::minRpm, "5.5", "checkMinRpm", kCheckBad},
        {&newInterpolationSettings::rpmSteps, "0", "checkRpmSteps", kCheckBad},
    };
    for (const Case& c : cases) {
        kit::entry* field = (screen->*c.field)();
        field->set(c.text);
        pressEnter(field);
        EXPECT_EQ(screen->indexCheck.at(c.check)->text(), c.mark) << c.check << " " << c.text.toStdString();
    }
}

TEST_F(InterpolationScreen, OptionsRecord) {
    // The flags are flow first, then pressure.
    const std::vector<std::pair<QString, std::pair<bool, bool>>> extrapolations{
        {"No", {false, false}}, {"Zero Flow", {true, false}}, {"Zero Pressure", {false, true}},
        {"Zero Pressure and Flow", {true, true}}};
    for (const auto& [text, flags] : extrapolations) {
        screen->extrapolation()->set(text);
        const Value r = screen->get();
        EXPECT_EQ(r.asMap().at("Extrapolate Flow"), Value(flags.first)) << text.toStdString();
        EXPECT_EQ(r.asMap().at("Extrapolate Pressure"), Value(flags.second)) << text.toStdString();
    }
    // Drops "Angles A", so the record must follow the selection and not the whole list.
    screen->angleList()->control()->item(0)->setSelected(false);
    screen->minRpm()->set("500");
    // get() only collects the fields and checks nothing: a lowest RPM without a highest one is
    // still recorded here, though the button refuses it.
    const Value r = screen->get();
    EXPECT_EQ(r.asMap().keys(),
              (std::vector<std::string>{"Interpolation Name", "Angle Interpolation", "Angle Steps", "Angle Method",
                                        "Performance Steps", "Performance Method", "Extrapolate Flow",
                                        "Extrapolate Pressure", "RPM Interpolation", "RPM Steps", "RPM Method",
                                        "Min RPM", "Max RPM"}));
    EXPECT_EQ(r.asMap().at("Angle Interpolation"), Value(List{"Angles B"}));
    EXPECT_EQ(r.asMap().at("RPM Interpolation"), Value(List{"Speeds"}));
    // Numbers stay as the typed text in the record, and an empty field stays an empty text.
    EXPECT_EQ(r.asMap().at("Angle Steps"), Value("1"));
    EXPECT_EQ(r.asMap().at("Performance Method"), Value("linear"));
    EXPECT_EQ(r.asMap().at("Min RPM"), Value("500"));
    EXPECT_EQ(r.asMap().at("Max RPM"), Value(""));
}

TEST_F(InterpolationScreen, RefusalsNameTheFieldAndChangeNothing) {
    struct Case {
        std::function<void(newInterpolationSettings&)> spoil;
        QString message;
    };
    // The first three cases also leave both RPM bounds empty, so they show that name, points and
    // angle step are reported ahead of the bounds. The bounds are needed because "Speeds" is
    // selected by default.
    const std::vector<Case> cases{
        {[](newInterpolationSettings& s) { s.nameField()->set(""); }, "Please enter an interpolation name."},
        {[](newInterpolationSettings& s) { s.pointsField()->set("-5"); },
         "\"Points along the Performance Curves\" must be a whole number."},
        {[](newInterpolationSettings& s) { s.angleSteps()->set("-1"); },
         "\"Blade Angle Interpolation Steps [deg]\" must be a number of 0 or more."},
        {[](newInterpolationSettings& s) { s.maxRpm()->set("4000"); },
         "Please enter \"Lowest RPM\" on the \"RPM\" page: a fan family measured at several speeds is selected."},
        {[](newInterpolationSettings& s) { s.minRpm()->set("500"); },
         "Please enter \"Highest RPM\" on the \"RPM\" page: a fan family measured at several speeds is selected."},
        {[](newInterpolationSettings& s) {
             // Both lists must be cleared, as a family selected on either page is enough for a
             // run.
             s.angleList()->control()->clearSelection();
             s.rpmList()->control()->clearSelection();
         },
         "Please select at least one fan family to interpolate."},
    };
    const Value before = w->fanData;
    for (const Case& c : cases) {
        // The new showing also proposes a name again, which the first case emptied and the resets
        // below do not restore.
        show();
        c.spoil(*screen);
        w.dialogs->errors.clear();
        screen->interpolateButton()->control()->click();
        ASSERT_EQ(w.dialogs->errors.size(), 1u) << c.message.toStdString();
        EXPECT_EQ(w.dialogs->errors[0], "Error|" + c.message);
        EXPECT_EQ(w->fanData, before);
        // Fields that hold text keep it between showings.
        screen->pointsField()->set("100");
        screen->angleSteps()->set("1");
        screen->minRpm()->set("");
        // Without this the 4000 of one case would complete the pair when the next one enters 500
        // as the lowest RPM, and the expected message would not come.
        screen->maxRpm()->set("");
    }
}

TEST_F(InterpolationScreen, TheFirstProblemFromTheTopIsNamedAndEveryBadFieldMarked) {
    // A blade-angle step of 0 comes before the empty speed bounds of the
    // "RPM" page, and all three fields show "✘".
    screen->angleSteps()->set("0");
    screen->interpolateButton()->control()->click();
    ASSERT_EQ(w.dialogs->errors.size(), 1u);
    EXPECT_EQ(w.dialogs->errors[0], "Error|\"Blade Angle Interpolation Steps [deg]\" must be above 0 to interpolate "
                                    "between blade angles.");
    // No Enter was pressed, so these marks come from the button's own check, which goes on past
    // the first problem.
    for (const char* check : {"checkAngleSteps", "checkMinRpm", "checkMaxRpm"})
        EXPECT_EQ(screen->indexCheck.at(check)->text(), kCheckBad) << check;
    // Each page lists only the families of its kind, all selected.
    EXPECT_EQ(screen->angleList()->get(), (QStringList{"Angles A", "Angles B"}));
    EXPECT_EQ(screen->rpmList()->get(), (QStringList{"Speeds"}));
}

TEST_F(InterpolationScreen, RunsTheSelectedFamiliesAndAsksBeforeReplacing) {
    screen->angleList()->control()->item(1)->setSelected(false);  // "Angles B" left out
    // With no RPM family selected, the empty speed bounds no longer stand in the way.
    screen->rpmList()->control()->clearSelection();
    screen->angleSteps()->set("2");
    screen->interpolateButton()->control()->click();
    ASSERT_TRUE(w.dialogs->errors.empty()) << w.dialogs->errors.front().toStdString();
    const Value* run = findNode(w->fanData, pathOf({"Processed Data", "Interpolation 1"}));
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(childKeys(*run), (std::vector<std::string>{"Angles A"}));
    const Value& fan = run->asMap().at("Angles A").asMap().at("Fan1");
    // From 20 to 30 in steps of 2 gives 6 angles, which is also the last dimension of the data
    // below; its first is the default of 100 points.
    EXPECT_EQ(fan.asMap().at("Interpolation Angles"), Value(NumArray::vector({20.0, 22.0, 24.0, 26.0, 28.0, 30.0})));
    EXPECT_EQ(fan.asMap().at("data").asArray().shape(), (std::vector<std::size_t>{100, 9, 6}));
    EXPECT_TRUE(w->getConfig().empty());

    // The same name again: the user is asked; "No" keeps the old run.
    screen->angleSteps()->set("5");
    w.dialogs->yesNo = {false};
    screen->interpolateButton()->control()->click();
    EXPECT_EQ(w.dialogs->questions.back(),
              "Interpolate|An interpolation named \"Interpolation 1\" exists already.\nDo you want to replace it?");
    // Looked up afresh from the project, since a replaced run may leave the earlier pointer
    // dangling.
    EXPECT_EQ(findNode(w->fanData, pathOf({"Processed Data", "Interpolation 1", "Angles A", "Fan1"}))
                  ->asMap().at("Interpolation Angles")
                  .asArray()
                  .size(),
              6u);
    w.dialogs->yesNo = {true};
    screen->interpolateButton()->control()->click();
    EXPECT_EQ(findNode(w->fanData, pathOf({"Processed Data", "Interpolation 1", "Angles A", "Fan1"}))
                  ->asMap().at("Interpolation Angles"),
              Value(NumArray::vector({20.0, 25.0, 30.0})));
    // A second run stored beside the first would make this 3.
    EXPECT_EQ(w->fanData.asMap().at("Processed Data").asMap().size(), 2u);

    // The next showing proposes the next free name.
    show();
    EXPECT_EQ(screen->nameField()->get(), "Interpolation 2");
}

TEST_F(InterpolationScreen, EngineRefusalsAndCancellingLeaveTheProjectAsItWas) {
    const Value before = w->fanData;
    // Takes the missing speed bounds out of play, so the refusal comes from the interpolation and
    // not from the field checks.
    screen->rpmList()->control()->clearSelection();
    screen->angleMethod()->set("cubic");  // three lines are too few for cubic
    screen->interpolateButton()->control()->click();
    ASSERT_EQ(w.dialogs->errors.size(), 1u);
    EXPECT_TRUE(w.dialogs->errors[0].startsWith("Error|")) << w.dialogs->errors[0].toStdString();
    EXPECT_EQ(w->fanData, before);

    // Back to a method that works with three lines, so only the cancelling can keep the project
    // unchanged.
    screen->angleMethod()->set("linear");
    // Must be set up before the click: the timer waits for the event loop and fires while the work
    // is under way.
    cancelProgressSoon();
    screen->interpolateButton()->control()->click();
    // The one error is still the refusal from above; cancelling adds none.
    EXPECT_EQ(w.dialogs->errors.size(), 1u);
    EXPECT_EQ(w->fanData, before);
}
