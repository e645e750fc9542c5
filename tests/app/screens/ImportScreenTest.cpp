// SPDX-License-Identifier: GPL-3.0-or-later
// The import screen on the offscreen platform: start values, change actions,
// marks, the arguments record, opening workbooks and the import's refusals.

#include <QDir>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ScreenSupport.h"
#include "fan/ImportArguments.h"
#include "frame/screenhost/SettingFrame.h"
#include "screens/NewFanSettings.h"
#include "widgets/Kit.h"

using namespace brovik;
using namespace brovik::test;

namespace {

// Fixture that opens the "new fan" screen in a fresh test window. The tests fill its fields, run a
// check or click Import, and then look at the marks, the record from get(), the project in
// w->fanData or the error boxes recorded in w.dialogs. The screen pointer is borrowed from the
// window's option frame.
struct ImportScreen : ::testing::Test {
    TestWindow w;
    newFanSettings* screen = nullptr;
    void SetUp() override {
        w->replaceSettingScreen("new fan");
        screen = dynamic_cast<newFanSettings*>(w->optionFrame->frame());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use screen
        // without testing it for null.
        ASSERT_NE(screen, nullptr);
    }
    // A fatal assertion in here returns from choose only. The calling test is marked as failed but
    // goes on with the old value.
    void choose(const std::string& key, const QString& value) {
        // As a user picks from the drop-down list: the change action runs.
        QComboBox* box = screen->menuField(key)->control();
        const int at = box->findText(value);
        // findText returns -1 for a text that the list does not hold.
        ASSERT_GE(at, 0) << value.toStdString();
        box->setCurrentIndex(at);
        // setCurrentIndex does not emit activated, which Qt sends for a user's choice only.
        // Without this line the screen's change action would not run.
        emit box->activated(at);
    }
    // get() throws ImportArgumentsError when a field such as the diameter cannot be read, so a
    // test must fill the fields before it asks for the record.
    Map args() { return screen->get().asMap(); }
    // The text is empty until a check has run, then kCheckOk or kCheckBad.
    QString markOf(const std::string& key) { return screen->indexCheck.at(key)->text(); }
};

}  // namespace

// Checks the untouched screen, before a workbook is opened or a check has run.
TEST_F(ImportScreen, StartValuesPagesAndLabels) {
    ASSERT_EQ(screen->notebook()->count(), 3);
    EXPECT_EQ(screen->notebook()->tabText(0).trimmed(), "Input");
    EXPECT_EQ(screen->notebook()->tabText(1).trimmed(), "Data");
    EXPECT_EQ(screen->notebook()->tabText(2).trimmed(), "Fan and Motor");
    EXPECT_EQ(screen->widgets.size(), importFieldKeys().size());
    // The order counts as well as the set of keys: widget i must belong to field key i.
    for (std::size_t i = 0; i < screen->widgets.size(); ++i) EXPECT_EQ(screen->widgets[i].first, importFieldKeys()[i]);
    EXPECT_EQ(screen->entryField("Fan Outlet Diameter")->get(), "1");
    EXPECT_EQ(screen->menuField("Fan Type")->get(), "Centrifugal");
    EXPECT_EQ(screen->menuField("Fan Specification")->get(), "housed");
    EXPECT_EQ(screen->menuField("Fan Installation")->get(), "Free inlet, ducted outlet");
    EXPECT_EQ(screen->columnField("Volume Flow")->get(), "none");
    // The caption ends with the chosen interpolation property, which is Blade Angle at the start.
    EXPECT_EQ(screen->columnField("Property")->captionLabel()->text(), "Column in Spreadsheet for \nBlade Angle");
    for (const auto& [key, mark] : screen->indexCheck) EXPECT_TRUE(mark->text().isEmpty()) << key;
    // A column field cycles through none, A ... Z.
    kit::spinbox* column = screen->columnField("Noise");
    // "none" sits between Z and A in the cycle, so one step down from it gives Z and one step up
    // leads back.
    column->step(-1);
    EXPECT_EQ(column->get(), "Z");
    column->step(1);
    EXPECT_EQ(column->get(), "none");
}

TEST_F(ImportScreen, FanTypeTablesGiveTheFeiBase) {
    struct Case {
        QString type, specification, installation;
        long long feiBase;
    };
    // The base depends on type and installation together: "Ducted inlet, free outlet" gives 1 for
    // a housed centrifugal fan but 5 for a lab exhaust fan.
    const std::vector<Case> cases{
        {"Jet fan", "any", "Free inlet, free outlet without partition", 5},
        {"Centrifugal", "housed", "Ducted inlet, free outlet", 1},
        {"Centrifugal", "housed", "Free inlet, ducted outlet", 5},
        {"Lab exhaust", "any", "Ducted inlet, free outlet", 5},
        {"Axial", "panel", "Free inlet, free outlet with partition", 1},
    };
    // The record needs a column for the interpolation property, since an import without one is
    // refused.
    screen->columnField("Property")->set("A");
    for (const Case& c : cases) {
        choose("Fan Type", c.type);
        // Choosing a type refills the specification list and selects its first entry. The type
        // must therefore be chosen first, or it would overwrite the other two choices.
        EXPECT_EQ(screen->menuField("Fan Specification")->get(), screen->menuField("Fan Specification")->values().front());
        choose("Fan Specification", c.specification);
        choose("Fan Installation", c.installation);
        EXPECT_EQ(args().at("FEI Base"), Value(c.feiBase)) << c.type.toStdString() << " " << c.installation.toStdString();
    }
    // Jet fan: one specification with one installation.
    choose("Fan Type", "Jet fan");
    EXPECT_EQ(screen->menuField("Fan Specification")->values(), QStringList{"any"});
    EXPECT_EQ(screen->menuField("Fan Installation")->get(), "Free inlet, free outlet without partition");
}

// Follows the typed column letters and the diameter into the record that the import works from.
TEST_F(ImportScreen, ColumnsAndDiameterBecomeTheArgumentsRecord) {
    screen->columnField("Property")->set("B");
    screen->columnField("Volume Flow")->set("C");
    screen->columnField("Static Pressure")->set("D");
    screen->columnField("Shaft Power")->set("F");
    // A decimal comma is accepted: "24,5" is stored as 24.5 below.
    screen->entryField("Fan Outlet Diameter")->set("24,5");
    screen->checkDiameter();
    EXPECT_EQ(screen->indexCheck.at("Fan Outlet Diameter")->text(), kCheckOk);
    // Letters become zero-based indexes and "none" becomes -1. B, C, D give 1, 2, 3, the untouched
    // Total Pressure gives -1 and F gives 5.
    EXPECT_EQ(screen->getColumns(), (std::vector<long long>{1, 2, 3, -1, 5, -1, -1, -1, -1, -1}));
    const Map a = args();
    // Comparing with a vector fixes the order of the keys too, not just their presence.
    EXPECT_EQ(a.keys(), (std::vector<std::string>{"File Name", "Configurations", "Diameter", "Drive", "Frequency",
                                                  "Interpolation Values", "Data", "Interpolation Property", "Units",
                                                  "FEI Base", "Measured RPM"}));
    // The property's own column is kept apart from the other nine, which go into "Data".
    EXPECT_EQ(a.at("Interpolation Values"), Value(1));
    // "Data" does not keep the order of getColumns: shaft power moves up to third place, so 2, 3,
    // -1, 5 becomes 2, 3, 5, -1.
    EXPECT_EQ(a.at("Data"), Value(List{2, 3, 5, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(a.at("Diameter"), Value(24.5));
    // A diameter that does not read is marked and refused by get.
    screen->entryField("Fan Outlet Diameter")->set("2 feet");
    screen->checkDiameter();
    EXPECT_EQ(markOf("Fan Outlet Diameter"), kCheckBad);
    // An unreadable number gives an exception, not a record with a default in its place.
    EXPECT_THROW(screen->get(), ImportArgumentsError);
}

// The column marks depend on each other: whether "none" is acceptable for one column can depend on
// what the others hold.
TEST_F(ImportScreen, ColumnMarksAndPropertyChoice) {
    screen->columnField("Property")->set("A");
    screen->columnField("Volume Flow")->set("B");
    screen->columnField("Static Pressure")->set("C");
    screen->columnField("Shaft Power")->set("D");
    screen->checkColumns();
    // Columns left at "none" are marked good too, because the property, flow, static pressure and
    // shaft power given above are enough.
    for (const char* key : {"Property", "Volume Flow", "Static Pressure", "Total Pressure", "Shaft Power",
                            "Static Efficiency", "Total Efficiency", "Noise", "Motor Efficiency", "Units"})
        EXPECT_EQ(markOf(key), kCheckOk) << key;
    // With these two gone, no pressure, power or efficiency column is left, and all the marks of
    // that group turn bad together.
    screen->columnField("Static Pressure")->set("none");
    screen->columnField("Shaft Power")->set("none");
    screen->columnField("Property")->step(-1);  // A -> none, the step runs the check
    for (const char* key : {"Property", "Static Pressure", "Total Pressure", "Shaft Power", "Static Efficiency",
                            "Total Efficiency"})
        EXPECT_EQ(markOf(key), kCheckBad) << key;
    // Noise is still "none" as well, but it does not belong to that group and keeps its good mark.
    EXPECT_EQ(markOf("Noise"), kCheckOk);

    // With RPM as the property the speed comes from the property's column, so the separate
    // "Measured RPM" entry is greyed until Blade Angle is chosen again.
    choose("Interpolation Property", "RPM");
    EXPECT_EQ(screen->columnField("Property")->captionLabel()->text(), "Column in Spreadsheet for \nRPM");
    EXPECT_FALSE(screen->entryField("Measured RPM")->control()->isEnabled());
    choose("Interpolation Property", "Blade Angle");
    EXPECT_TRUE(screen->entryField("Measured RPM")->control()->isEnabled());
}

TEST_F(ImportScreen, OpeningAWorkbookThatIsMissingOrNoWorkbook) {
    // The scripted dialog returns an empty name, which the screen reports as a file that cannot be
    // found.
    w.dialogs->fileNames = {""};
    screen->openButton()->control()->click();
    EXPECT_EQ(w.dialogs->fileDialogs.back(), "Select File|" + QDir::homePath() + "|Workbooks (*.xlsx *.xls);;All files (*)");
    EXPECT_EQ(w.dialogs->errors.back(), "Cannot find file|The file cannot be found.");
    EXPECT_EQ(screen->getFileName(), "");

    QTemporaryDir dir;
    // The second dot matters: the proposed dataset name ends at the first one, so
    // "Junk.Series.xlsx" gives "Junk".
    const QString junk = dir.filePath("Junk.Series.xlsx");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a workbook");
    // Closing flushes the buffered bytes to disk. The screen opens the file by its path and has to
    // find the text there.
    f.close();
    screen->openWorkbook(junk);
    EXPECT_EQ(w.dialogs->errors.back(),
              "Error|The file does not contain fan data.\n\n" + junk + ": not a workbook (no zip archive)");
    // The failed reading marks "Open" only; the name taken from the path keeps its good mark.
    EXPECT_EQ(markOf("Open"), kCheckBad);
    EXPECT_EQ(screen->getName(), "Junk");  // set before the workbook was read
    EXPECT_EQ(markOf("Dataset Name"), kCheckOk);
}

TEST_F(ImportScreen, ExampleWorkbookFillsTheFieldsFromItsKeywordSheet) {
    openExample(w, *screen);
    EXPECT_TRUE(w.dialogs->errors.empty());
    EXPECT_EQ(markOf("Open"), kCheckOk);
    EXPECT_EQ(screen->getName(), "AX-24 Series");
    // The list offers the four fan sheets, and all of them are selected after opening.
    EXPECT_EQ(screen->fanList()->get(), (QStringList{"AX-24-4B", "AX-24-5B", "AX-24-6B", "AX-24-7B"}));
    EXPECT_EQ(screen->fanList()->indexCheck->text(), kCheckOk);
    EXPECT_EQ(screen->entryField("Fan Outlet Diameter")->get(), "24.0");
    EXPECT_EQ(markOf("Fan Outlet Diameter"), kCheckOk);
    EXPECT_EQ(screen->entryField("Measured RPM")->get(), "1750.0");
    EXPECT_EQ(screen->menuField("Fan Type")->get(), "Axial");
    EXPECT_EQ(screen->menuField("Fan Installation")->get(), "Ducted inlet, ducted outlet");
    EXPECT_EQ(screen->columnField("Total Pressure")->get(), "none");
    const Map a = args();
    // These are positions in the fan list, so four selected fans give 0 to 3.
    EXPECT_EQ(a.at("Configurations"), Value(List{0, 1, 2, 3}));
    // Index 0 stands for column A, unlike -1, which stands for no column.
    EXPECT_EQ(a.at("Interpolation Values"), Value(0));
    EXPECT_EQ(a.at("Data"), Value(List{2, 3, 4, -1, 5, -1, -1, -1, -1}));
    EXPECT_EQ(a.at("FEI Base"), Value(5));
    EXPECT_EQ(a.at("Diameter"), Value(24.0));
}

TEST_F(ImportScreen, ImportStoresTheChosenSheetsAndAnExistingNameIsMarkedAndReplaced) {
    openExample(w, *screen);
    // Item 1 is AX-24-5B, the one sheet that must be missing from the stored family below.
    screen->fanList()->control()->item(1)->setSelected(false);
    screen->importButton()->control()->click();
    // The streamed message is evaluated only when the assertion fails, so front() is not called on
    // an empty list.
    ASSERT_TRUE(w.dialogs->errors.empty()) << w.dialogs->errors.front().toStdString();
    const Value* family = findNode(w->fanData, pathOf({"Input Data", "AX-24 Series"}));
    ASSERT_NE(family, nullptr);
    EXPECT_EQ(childKeys(*family), (std::vector<std::string>{"AX-24-4B", "AX-24-6B", "AX-24-7B"}));
    EXPECT_EQ(family->textOr("Interpolation Property"), "Blade Angle");
    EXPECT_TRUE(w->getConfig().empty());  // nothing selected after the refill
    EXPECT_EQ(w->optionFrame->activeFrame(), "new fan");

    // The name now exists in the project. The bad mark is a warning only, because the import below
    // still goes through.
    screen->checkName();
    EXPECT_EQ(markOf("Dataset Name"), kCheckBad);
    // Selects the whole list again, so the second import brings back AX-24-5B.
    screen->fanList()->selection_set();
    screen->importButton()->control()->click();
    // The node is looked up again because the import replaces the family, and the earlier pointer
    // may no longer be valid.
    family = findNode(w->fanData, pathOf({"Input Data", "AX-24 Series"}));
    EXPECT_EQ(childKeys(*family).size(), 4u);
    EXPECT_EQ(w->fanData.asMap().at("Input Data").asMap().size(), 2u);  // "e" and the one family
}

TEST_F(ImportScreen, RefusedImportsLeaveTheProjectAsItWas) {
    // One way to break a filled screen, with the text of the error box expected for it.
    struct Case {
        std::function<void(newFanSettings&)> spoil;
        QString message;
    };
    // Setting a menu field directly skips the change action and allows a value that the list for
    // Axial does not offer. That is how the installation case reaches the import's own check.
    const std::vector<Case> cases{
        {[](newFanSettings& s) { s.columnField("Property")->set("none"); },
         "Please choose the spreadsheet column of the Blade Angle."},
        {[](newFanSettings& s) { s.entryField("Fan Outlet Diameter")->set("abc"); },
         "Please enter the fan outlet diameter as a positive number."},
        {[](newFanSettings& s) { s.menuField("Fan Installation")->set("Free inlet, free outlet without partition"); },
         "\"Free inlet, free outlet without partition\" is not an installation of Axial inline fans."},
        {[](newFanSettings& s) { s.columnField("Static Pressure")->set("G"); }, "Cannot read data for Static Pressure"},
        {[](newFanSettings& s) { s.entryField("Dataset Name")->set(""); }, "Please enter a dataset name."},
    };
    openExample(w, *screen);
    // A copy of the whole project, so that a partly stored import would show up in the comparison
    // too.
    const Value before = w->fanData;
    for (const Case& c : cases) {
        // Reopening the example restores the fields that the previous case spoiled, so each case
        // has a single fault.
        openExample(w, *screen);
        c.spoil(*screen);
        w.dialogs->errors.clear();
        screen->importButton()->control()->click();
        // This has to be fatal because the next line reads the first element.
        ASSERT_EQ(w.dialogs->errors.size(), 1u);
        EXPECT_EQ(w.dialogs->errors[0], "Error|" + c.message);
        EXPECT_EQ(w->fanData, before);
    }
}

TEST_F(ImportScreen, CancellingTheProgressLeavesTheProjectAsItWas) {
    openExample(w, *screen);
    const Value before = w->fanData;
    // Must be arranged before the click, since the import runs inside click() and has ended when
    // it returns.
    cancelProgressSoon();
    screen->importButton()->control()->click();
    // Cancelling is the user's choice and brings up no error box.
    EXPECT_TRUE(w.dialogs->errors.empty());
    EXPECT_EQ(w->fanData, before);
}

TEST_F(ImportScreen, ThePaneIsWideEnoughForEveryRow) {
    // Long captions and the field minimums must not be cut off at the pane's edge.
    w->show();
    // Lets the pending show and layout events run, as the widths are not settled before that.
    QCoreApplication::processEvents();
    // Each page is brought to the front in turn, so that the pane is measured with that page's
    // rows showing.
    for (int page = 0; page < screen->notebook()->count(); ++page) {
        screen->notebook()->setCurrentIndex(page);
        QCoreApplication::processEvents();
        EXPECT_GE(w->optionFrame->width(), screen->minimumSizeHint().width()) << page;
    }
    // The pane keeps that width for the other screens.
    const int width = w->optionFrame->width();
    w->replaceSettingScreen("empty");
    EXPECT_EQ(w->optionFrame->width(), width);
}

// Each workbook starts from what it says: after the example (Axial, 24.0,
// a measured speed), a workbook without a keyword sheet shows
// the start values, and a Metric speed family's greyed "Measured RPM" is not
// stored, whatever the field still holds.
TEST_F(ImportScreen, FieldsStartFromTheWorkbookNotFromThePreviousOne) {
    QTemporaryDir dir;
    // The base names matter: they become the dataset names "plain" and "speed" checked below.
    const QString plain = dir.filePath("plain.xlsx"), speed = dir.filePath("speed.xlsx");
    // One script writes both workbooks. It saves the first with the data sheet alone, then adds
    // the keyword sheet in front and saves the second, so the two differ in the keywords only.
    const std::string made = runPython(QStringLiteral(R"(
import sys, openpyxl
wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Fan 1'
for n in (1000, 1400):
    for i in range(4): ws.append([n, 1 + i, 400 - 90 * i, 0.5 + 0.1 * i])
wb.save(sys.argv[1])
ks = wb.create_sheet('Brovik', 0)
for row in (('Interpolation Property', 'RPM'), ('Units', 'Metric'), ('Property', 'A'), ('Volume Flow', 'B'),
            ('Static Pressure', 'C'), ('Shaft Power', 'D'), ('Fan Outlet Diameter', 630)):
    ks.append(row)
wb.save(sys.argv[2])
print('ok')
)"),
                                       {plain, speed});
    // The script prints "ok" as its last step, so a script that stops early ends the test here.
    ASSERT_EQ(made, "ok");

    openExample(w, *screen);
    // Makes sure that the example really filled the field; otherwise finding it empty after the
    // next workbook would prove nothing.
    ASSERT_EQ(screen->entryField("Measured RPM")->get(), "1750.0");
    screen->openWorkbook(plain);
    const Map start = defaultImportFields();
    EXPECT_EQ(screen->entryField("Fan Outlet Diameter")->get().toStdString(), start.at("Fan Outlet Diameter").asText());
    EXPECT_EQ(screen->entryField("Measured RPM")->get(), "");
    EXPECT_EQ(screen->menuField("Motor Drive")->get(), "Direct");
    EXPECT_EQ(screen->menuField("Fan Type")->get(), "Centrifugal");
    EXPECT_EQ(screen->menuField("Fan Specification")->get(), "housed");
    // The list itself must be back to that of Centrifugal, not just the selected text, because the
    // example had switched it to Axial.
    EXPECT_EQ(screen->menuField("Fan Specification")->values(), (QStringList{"housed", "inline", "unhoused",
                                                                             "PRV exhaust", "PRV supply"}));
    EXPECT_EQ(screen->columnField("Volume Flow")->get(), "none");
    EXPECT_EQ(screen->getName(), "plain");

    screen->openWorkbook(speed);
    EXPECT_EQ(screen->menuField("Interpolation Property")->get(), "RPM");
    EXPECT_EQ(screen->menuField("Units")->get(), "Metric");
    EXPECT_FALSE(screen->entryField("Measured RPM")->control()->isEnabled());
    EXPECT_EQ(screen->columnField("Property")->captionLabel()->text(), "Column in Spreadsheet for \nRPM");
    screen->entryField("Measured RPM")->set("1750.0");  // greyed, but holding a text
    screen->importButton()->control()->click();
    ASSERT_TRUE(w.dialogs->errors.empty()) << w.dialogs->errors.front().toStdString();
    const Value* family = findNode(w->fanData, pathOf({"Input Data", "speed"}));
    ASSERT_NE(family, nullptr);
    // The fallback "?" tells a missing key from an empty text: the key must be stored, and stored
    // empty.
    EXPECT_EQ(family->textOr("Measured RPM", "?"), "");
    // The speed is kept on three levels, family, fan and line, and must be empty on each.
    for (const MapEntry* fan : childEntries(*family)) {
        EXPECT_EQ(fan->value.textOr("Measured RPM", "?"), "");
        for (const MapEntry* line : childEntries(fan->value)) EXPECT_EQ(line->value.textOr("Measured RPM", "?"), "");
    }
}
