// SPDX-License-Identifier: GPL-3.0-or-later
// The selection screen on the example family: "Select Fan" on the run, a
// duty point taken from a processed line, the table of candidates, a row's
// map, the tab-separated copy and the refusal of unreadable fields.

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "ScreenSupport.h"
#include "frame/plots/PlotItems.h"
#include "frame/plots/PlotCanvas.h"
#include "frame/screenhost/SettingFrame.h"
#include "screens/FanSelectionSettings.h"
#include "screens/NewInterpolationSettings.h"
#include "workbook/read/OpenWorkbook.h"
#include "plotting/DataSheet.h"
#include "model/NumberText.h"

using namespace brovik;
using namespace brovik::test;

namespace {

const TagPath kRun = pathOf({"Processed Data", "Interpolation 1"});
const TagPath kFan = pathOf({"Processed Data", "Interpolation 1", "AX-24 Series", "AX-24-5B"});

struct SelectionScreen : ::testing::Test {
    TestWindow w;
    fanSelectionSettings* screen = nullptr;

    void SetUp() override {
        w->replaceSettingScreen("new fan");
        auto* importScreen = dynamic_cast<newFanSettings*>(w->optionFrame->frame());
        ASSERT_NE(importScreen, nullptr);
        openExample(w, *importScreen);
        importScreen->importButton()->control()->click();
        w->replaceSettingScreen("new interpolation");
        dynamic_cast<newInterpolationSettings*>(w->optionFrame->frame())->interpolateButton()->control()->click();
        ASSERT_TRUE(w.dialogs->errors.empty()) << w.dialogs->errors.front().toStdString();

        ASSERT_TRUE(w->treeFrame->select(kRun));
        std::unique_ptr<QMenu> menu(w->treeFrame->contextMenuFor(kRun));
        ASSERT_NE(menu, nullptr);
        QAction* selectFan = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == QStringLiteral("Select Fan")) selectFan = a;
        ASSERT_NE(selectFan, nullptr);
        selectFan->trigger();
        EXPECT_EQ(w->optionFrame->activeFrame(), "fan selection");
        screen = dynamic_cast<fanSelectionSettings*>(w->optionFrame->frame());
        ASSERT_NE(screen, nullptr);
    }

    // A point in the middle of line 10 of a processed fan.
    std::pair<QString, QString> dutyOnLine() {
        const NumArray& d = findNode(w->fanData, kFan)->asMap().at("data").asArray();
        return {QString::fromStdString(formatShortest(d(50, 0, 10))), QString::fromStdString(formatShortest(d(50, 1, 10)))};
    }
};

}  // namespace

TEST_F(SelectionScreen, SelectsShowsAndCopies) {
    EXPECT_EQ(screen->run(), "Interpolation 1");
    // The menu is offered on runs only.
    std::unique_ptr<QMenu> fanMenu(w->treeFrame->contextMenuFor(kFan));
    for (QAction* a : fanMenu->actions()) EXPECT_NE(a->text(), QStringLiteral("Select Fan"));

    const auto [flow, pressure] = dutyOnLine();
    screen->flowField()->set(flow);
    screen->pressureField()->set(pressure);
    EXPECT_EQ(screen->flowField()->indexCheck->text(), kCheckOk);
    screen->selectButton()->control()->click();
    ASSERT_TRUE(w.dialogs->errors.empty()) << w.dialogs->errors.front().toStdString();

    const auto& listed = screen->shownCandidates();
    ASSERT_FALSE(listed.empty());
    QTreeWidget* table = screen->table();
    ASSERT_EQ(table->topLevelItemCount(), static_cast<int>(listed.size()));
    bool found = false;
    for (int r = 0; r < table->topLevelItemCount(); ++r) {
        const Candidate& c = listed[static_cast<std::size_t>(r)];
        EXPECT_EQ(table->topLevelItem(r)->text(0).toStdString(), c.fan);
        EXPECT_EQ(table->topLevelItem(r)->text(table->columnCount() - 1).toStdString(), c.family);
        if (c.fan == "AX-24-5B") {
            found = true;
            const double angle = findNode(w->fanData, kFan)->asMap().at("Interpolation Angles").asArray()(10);
            EXPECT_DOUBLE_EQ(c.value, angle);
            EXPECT_EQ(table->topLevelItem(r)->text(table->columnCount() - 2), c.inRange ? kCheckOk : kCheckBad);
        }
        if (r > 0) {
            EXPECT_LE(listed[static_cast<std::size_t>(r - 1)].properties[Power], c.properties[Power]);
        }
    }
    EXPECT_TRUE(found);

    // Choosing a row draws its map; nothing to complain about.
    table->setCurrentItem(table->topLevelItem(table->topLevelItemCount() - 1));
    EXPECT_TRUE(w.dialogs->errors.empty());

    // Tab-separated: the headings, then one line per row, on the clipboard.
    const QString text = screen->tableText();
    const QStringList lines = text.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), table->topLevelItemCount() + 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Fan\tAngle / Speed\tPower [HP]\tTotal Eff. [%]\t")));
    EXPECT_EQ(lines[1].count(QLatin1Char('\t')), table->columnCount() - 1);
    screen->copyButton()->control()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);

    // "Show All Fans" adds the others and the reasons.
    screen->flowField()->set(QStringLiteral("1e9"));
    screen->selectButton()->control()->click();
    EXPECT_EQ(table->topLevelItemCount(), 0);
    screen->showAll()->set(true);
    screen->selectButton()->control()->click();
    EXPECT_EQ(table->topLevelItemCount(), 4);
    EXPECT_EQ(table->headerItem()->text(table->columnCount() - 1), QStringLiteral("Reason"));
    EXPECT_TRUE(screen->tableText().startsWith(QStringLiteral("Fan\t")));
    EXPECT_TRUE(screen->tableText().contains(QStringLiteral("\tIn Range\tFamily\tReason\n")));
    EXPECT_NE(table->topLevelItem(0)->text(table->columnCount() - 1), QString());
}

TEST_F(SelectionScreen, UnreadableFieldsAreRefused) {
    struct Case {
        QString flow, pressure, limit;
        QString error;
    } cases[] = {
        {"", "1", "", "Error|Please enter a volume flow greater than 0."},
        {"0", "1", "", "Error|Please enter a volume flow greater than 0."},
        {"5000", "lots", "", "Error|Please enter a pressure of at least 0."},
        {"5000", "1", "quiet", "Error|The greatest noise \"quiet\" is not a number."},
    };
    for (const Case& c : cases) {
        w.dialogs->errors.clear();
        screen->flowField()->set(c.flow);
        screen->pressureField()->set(c.pressure);
        screen->greatestNoise()->set(c.limit);
        EXPECT_FALSE(screen->selectFans());
        EXPECT_EQ(w.dialogs->errors, std::vector<QString>{c.error});
    }
    EXPECT_EQ(screen->flowField()->indexCheck->text(), kCheckOk);
    EXPECT_EQ(screen->greatestNoise()->indexCheck->text(), kCheckBad);
}

// The screen's states: headings and captions in the run's units before the
// first "Select"; a duty point no fan meets says so and clears the plot; the
// page buttons keep the screen, its table and the chosen fan's map.
TEST_F(SelectionScreen, StatesOutOfRangeUnitsAndPages) {
    QTreeWidget* table = screen->table();
    EXPECT_TRUE(table->headerItem()->text(2).contains(QStringLiteral("[HP]")));
    EXPECT_EQ(screen->flowField()->captionLabel()->text(), "Volume Flow [CFM]");
    EXPECT_EQ(screen->pressureField()->captionLabel()->text(), "Pressure [in.w.g.]");

    const auto [flow, pressure] = dutyOnLine();
    screen->flowField()->set(flow);
    screen->pressureField()->set(pressure);
    ASSERT_TRUE(screen->selectFans());
    ASSERT_GT(table->topLevelItemCount(), 0);
    EXPECT_EQ(table->currentItem(), table->topLevelItem(0));  // its map is drawn
    EXPECT_FALSE(screen->note()->isVisibleTo(screen));
    auto* canvas = w->plotFrame->findChild<plotCanvas*>();
    ASSERT_NE(canvas, nullptr);
    const auto lines = [canvas] {
        canvas->replot();
        int n = 0;
        for (int i = 0; i < canvas->itemCount(); ++i) n += dynamic_cast<PolylineItem*>(canvas->item(i)) != nullptr;
        return n;
    };
    EXPECT_GT(lines(), 0);

    // Another page: the same screen and row, the map drawn for that page.
    int redraws = 0;
    QObject::connect(w.window.get(), &MainWindow::plotUpdated, [&] { ++redraws; });
    w->pageButton(2)->click();
    EXPECT_EQ(w->optionFrame->activeFrame(), "fan selection");
    EXPECT_EQ(w->optionFrame->frame(), screen);
    EXPECT_EQ(table->currentItem(), table->topLevelItem(0));
    EXPECT_GT(lines(), 0);
    EXPECT_EQ(redraws, 0);  // not the run's own (empty) plot

    // Out of every fan's range: said in the table's place, and the plot empty.
    screen->flowField()->set(QStringLiteral("1e9"));
    ASSERT_TRUE(screen->selectFans());
    EXPECT_EQ(table->topLevelItemCount(), 0);
    EXPECT_TRUE(screen->note()->isVisibleTo(screen));
    EXPECT_TRUE(screen->note()->text().startsWith(QStringLiteral("No fan of the run meets the duty point.")));
    EXPECT_EQ(lines(), 0);
    EXPECT_TRUE(table->headerItem()->text(2).contains(QStringLiteral("[HP]")));

    // A Metric run speaks its own units, also before any selection.
    for (MapEntry* family : childEntries(*findNode(w->fanData, kRun)))
        for (MapEntry* fan : childEntries(family->value)) fan->value.asMap().set("Units", "Metric");
    screen->updateFrame();
    EXPECT_TRUE(table->headerItem()->text(2).contains(QStringLiteral("[kW]")));
    EXPECT_EQ(screen->flowField()->captionLabel()->text(), "Volume Flow [m3/s]");
}

TEST_F(SelectionScreen, SiteAirUnitsAndDataSheet) {
    // The duty point on the line in m3/h and Pa, met at 0.9 times standard air
    // (the example is Imperial: the density is in lb/ft3).
    const NumArray& d = findNode(w->fanData, kFan)->asMap().at("data").asArray();
    const double q = d(50, 0, 10) * 0.00047194745 * 3600, p = d(50, 1, 10) * 248.84 * 0.9;
    screen->flowField()->set(QString::fromStdString(formatShortest(q)));
    screen->pressureField()->set(QString::fromStdString(formatShortest(p)));
    screen->densityField()->set(QStringLiteral("0.0675"));
    // The unit lists are choices, not editable texts.
    screen->flowUnit()->control()->setCurrentText(QStringLiteral("m3/h"));
    screen->pressureUnit()->control()->setCurrentText(QStringLiteral("Pa"));
    screen->powerUnit()->control()->setCurrentText(QStringLiteral("kW"));
    EXPECT_EQ(screen->powerUnit()->get(), QStringLiteral("kW"));
    ASSERT_TRUE(screen->selectFans()) << w.dialogs->errors.front().toStdString();

    const auto& listed = screen->shownCandidates();
    QTreeWidget* table = screen->table();
    ASSERT_FALSE(listed.empty());
    int row = -1;
    for (std::size_t r = 0; r < listed.size(); ++r) {
        EXPECT_DOUBLE_EQ(listed[r].densityRatio, 0.9);
        if (listed[r].fan == "AX-24-5B") row = static_cast<int>(r);
    }
    ASSERT_GE(row, 0);
    // The same blade angle as the standard-air duty point on the line; the
    // table in kW.
    const double angle = findNode(w->fanData, kFan)->asMap().at("Interpolation Angles").asArray()(10);
    const Candidate& c = listed[static_cast<std::size_t>(row)];
    EXPECT_NEAR(c.value, angle, 1e-9);
    EXPECT_TRUE(screen->tableText().startsWith(QStringLiteral("Fan\tAngle / Speed\tPower [kW]\t")));
    const double kw = shownProperties(c, {"m3/h", "Pa", "kW"})[Power];
    EXPECT_EQ(table->topLevelItem(row)->text(2).toStdString(), formatRounded(kw, 3));

    // "Data Sheet..." writes the chosen row's page where the dialog says.
    QTemporaryDir dir;
    table->setCurrentItem(table->topLevelItem(row));
    const QString pdf = dir.filePath(QStringLiteral("sheet"));
    w.dialogs->fileNames.push_back(pdf);
    screen->sheetButton()->control()->click();
    EXPECT_TRUE(w.dialogs->errors.empty());
    QFile written(pdf + QStringLiteral(".pdf"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.read(5) == "%PDF-");

    // "Compare" draws the chosen rows' curves, or the first six without a choice.
    table->clearSelection();
    EXPECT_EQ(screen->compareCandidates().size(), std::min<std::size_t>(listed.size(), kMaxCompared));
    table->topLevelItem(0)->setSelected(true);
    table->topLevelItem(row)->setSelected(true);
    const auto compared = screen->compareCandidates();
    ASSERT_EQ(compared.size(), row == 0 ? listed.size() : 2u);
    EXPECT_TRUE(w.dialogs->errors.empty());

    // "Save Table..." writes the rows as number cells in the chosen units.
    const QString book = dir.filePath(QStringLiteral("table"));
    w.dialogs->fileNames.push_back(book);
    screen->workbookButton()->control()->click();
    EXPECT_TRUE(w.dialogs->errors.empty());
    auto workbook = workbook::read::openWorkbook((book + QStringLiteral(".xlsx")).toStdString());
    const workbook::read::Sheet& sheet = workbook->sheet(0);
    EXPECT_EQ(workbook->sheetNames(), std::vector<std::string>{"Selection"});
    EXPECT_EQ(sheet.cell(0, 7).text, "Power [kW]");
    EXPECT_EQ(sheet.rowCount(), listed.size() + 1);
    const auto r = static_cast<std::uint32_t>(row + 1);
    EXPECT_EQ(sheet.cell(r, 1).text, "AX-24-5B");
    EXPECT_EQ(sheet.cell(r, 7).type, workbook::read::CellType::Number);
    EXPECT_DOUBLE_EQ(sheet.cell(r, 7).number, kw);
    EXPECT_DOUBLE_EQ(sheet.cell(r, 13).number, 0.0675);

    // A density that is no number is refused; no row chosen, no sheet.
    screen->densityField()->set(QStringLiteral("thin"));
    EXPECT_FALSE(screen->selectFans());
    EXPECT_EQ(w.dialogs->errors.back(), QStringLiteral("Error|Please enter a site air density greater than 0."));
    table->setCurrentItem(nullptr);
    EXPECT_FALSE(screen->writeDataSheetTo(dir.filePath(QStringLiteral("none.pdf"))));
}
