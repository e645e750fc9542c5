// SPDX-License-Identifier: GPL-3.0-or-later
// The window's start-up and the data tree view on a large project.
//
//   BM_StartupToFirstPaint     build the main window, show it, paint it once
//   BM_OpenProject/…           open the 40-fan project (96,000 points) from its
//                              file until the tree is painted
//   BM_AnchorStandardModel/…   the same file read and the same items built
//                              into a QStandardItemModel on a QTreeView, painted
//
// The /0 variants keep the lines closed (fans open), /1 opens everything.
// Run on the offscreen platform: QT_QPA_PLATFORM=offscreen build/bench/bench_app_shell
// With --first-paint [FILE] the program only starts the window (opening FILE),
// paints it once and exits: the whole process, for timing from outside.
#include <QApplication>
#include <QDir>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <cstring>
#include <functional>
#include <memory>

#include "Dialogs.h"
#include "MainWindow.h"
#include "project/ProjectFile.h"
#include "frame/tree/InterpolationTree.h"
#include "model/NumberText.h"
#include "model/Properties.h"
#include "model/Records.h"

using namespace brovik;

namespace {

// Dialogs that answer nothing and show nothing.
class QuietDialogs : public Dialogs {
public:
    Answer askYesNoCancel(const QString&, const QString&) override { return Answer::No; }
    bool askYesNo(const QString&, const QString&) override { return false; }
    void showError(const QString&, const QString&) override {}
    void showInfo(const QString&, const QString&) override {}
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString folderName(const QString&, const QString&) override { return {}; }
    QColor chooseColor(const QColor&, const QString&) override { return {}; }
    // Reports success although nothing is opened, so code that asks for a browser carries on as if
    // one had appeared.
    bool openInBrowser(const QUrl&) override { return true; }
};

constexpr int kFans = 40;
constexpr int kLines = 20;
constexpr int kPoints = 120;  // 40 x 20 x 120 = 96,000 point items

// The family and its fans carry "e" 1 in both variants. allOpen changes only the "e" of the lines,
// so the two projects hold the same records and points and differ just in how many lines start
// open.
Value benchProject(bool allOpen) {
    Value root = newProjectRoot();
    root.asMap().at("Input Data").asMap().set("e", 1);
    Map family{{"e", Value(1)},           {"Interpolation Property", Value("Blade Angle")},
               {"Units", Value("Imperial")}, {"FEI Base", Value(1)},
               {"Measured RPM", Value("1750")}, {"Diameter", Value(24.0)}};
    for (int f = 0; f < kFans; ++f) {
        Map fan{{"e", Value(1)},           {"Interpolation Property", Value("Blade Angle")},
                {"Units", Value("Imperial")}, {"Motor Drive", Value("Direct")},
                {"Frequency", Value("60 Hz")}, {"FEI Base", Value(1)},
                {"Measured RPM", Value("1750")}, {"Diameter", Value(24.0)}};
        for (int l = 0; l < kLines; ++l) {
            NumArray data({kPoints, 9});
            for (std::size_t p = 0; p < kPoints; ++p)
                for (std::size_t c = 0; c < 9; ++c) data(p, c) = 1000.0 * p + c + l;
            Map line{{"data", Value(std::move(data))}, {"e", Value(allOpen ? 1 : 0)}};
            // The keys count up from 10 to 29, one for each line, so no line of a fan takes the
            // place of another.
            fan.set(formatShortest(10.0 + l), std::move(line));
        }
        family.set("Fan " + std::to_string(f + 1), std::move(fan));
    }
    root.asMap().at("Input Data").asMap().set("Family", std::move(family));
    return root;
}

// Writes both variants when constructed. The index into path is also the benchmark argument:
// path[0] has closed lines, path[1] open ones. The files go away with dir, so the object has to
// outlive every benchmark that loads them.
struct ProjectFiles {
    QTemporaryDir dir;
    QString path[2];
    ProjectFiles() {
        for (int open = 0; open < 2; ++open) {
            path[open] = dir.filePath(QStringLiteral("bench%1.Brovik").arg(open));
            saveProject(benchProject(open == 1), path[open].toStdString());
        }
    }
};

// Built on the first call and kept until the program ends. Both users ask for their path before
// their timed loop, so generating and saving the projects is not measured.
ProjectFiles& files() {
    static ProjectFiles f;
    return f;
}

// A record without "e", or with an "e" that is not a number or not 1, counts as closed.
bool isOpen(const Value& record) {
    const Value* e = record.get("e");
    return e && e->isNumber() && e->toDouble() == 1.0;
}

// What a quick implementation does: every node and point as a QStandardItem.
void addItems(QStandardItem* parent, const Value& record, QTreeView& view, QStandardItemModel& model,
              std::vector<QStandardItem*>& open) {
    for (const MapEntry& e : record.asMap()) {
        // A table becomes one item per row without descending further: a line of 120 x 9 values
        // gives 120 point items, and the columns are not shown.
        if (e.key == "data" && e.value.isArray() && e.value.asArray().rank() == 2) {
            const std::size_t rows = e.value.asArray().dim(0);
            QList<QStandardItem*> points;
            points.reserve(static_cast<qsizetype>(rows));
            for (std::size_t r = 0; r < rows; ++r) points << new QStandardItem(QStringLiteral("Point %1").arg(r));
            for (QStandardItem* p : points) parent->appendRow(p);
            continue;
        }
        // Only maps that are not field keys become nodes, so entries such as "Units" or "Diameter"
        // get no item of their own.
        if (isFieldKey(e.key) || !e.value.isMap()) continue;
        auto* item = new QStandardItem(QString::fromStdString(e.key));
        parent->appendRow(item);
        // Expanding has to wait, because the view has no model yet while the items are built. The
        // caller walks this list once the model is set; parents come before their children in it.
        if (isOpen(e.value)) open.push_back(item);
        addItems(item, e.value, view, model, open);
    }
}

void BM_StartupToFirstPaint(benchmark::State& state) {
    for (auto _ : state) {
        // The window is made and destroyed inside the loop, so each pass is a complete start and
        // its teardown is timed as well.
        MainWindow window(std::make_unique<QuietDialogs>());
        window.resize(1920, 1080);
        window.show();
        // repaint() paints at once, where update() would only queue a paint for an event loop that
        // does not run here.
        window.repaint();
        benchmark::DoNotOptimize(window.plotIndex);
    }
}
BENCHMARK(BM_StartupToFirstPaint)->Unit(benchmark::kMillisecond);

void BM_OpenProject(benchmark::State& state) {
    const QString path = files().path[state.range(0)];
    MainWindow window(std::make_unique<QuietDialogs>());
    window.resize(1920, 1080);
    window.show();
    // Lets the events of the first showing run now, so that they do not fall into the first timed
    // pass.
    QApplication::processEvents();
    for (auto _ : state) {
        window.openFile(path);
        // Forces the tree to paint within the pass; otherwise the time would end with the paint
        // still waiting in the event queue.
        window.treeFrame->view()->viewport()->repaint();
    }
    // With 40 fans, 800 lines and 96,000 points this comes to 96,843 for both variants.
    state.counters["items"] = 1 + 1 + kFans + kFans * kLines + kFans * kLines * kPoints + 1;
}
BENCHMARK(BM_OpenProject)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_AnchorStandardModel(benchmark::State& state) {
    const QString path = files().path[state.range(0)];
    QTreeView view;
    // Lets the view take one row's height for all rows instead of measuring each item, which
    // matters with this many points.
    view.setUniformRowHeights(true);
    view.resize(300, 1000);
    view.show();
    QApplication::processEvents();
    for (auto _ : state) {
        // Loading belongs to the timed work, as openFile reads the file in BM_OpenProject.
        const Value tree = loadProject(path.toStdString());
        auto model = std::make_unique<QStandardItemModel>();
        model->setHorizontalHeaderLabels({QStringLiteral("Geometries")});
        std::vector<QStandardItem*> open;
        addItems(model->invisibleRootItem(), tree, view, *model, open);
        view.setModel(model.get());
        for (QStandardItem* item : open) view.expand(item->index());
        view.viewport()->repaint();
        // The model is destroyed at the end of the pass while the view lives on, so the view gives
        // it up first.
        view.setModel(nullptr);
    }
}
BENCHMARK(BM_AnchorStandardModel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The window only: start, open, paint once, exit.
int firstPaint(const char* project) {
    MainWindow window(std::make_unique<QuietDialogs>());
    window.resize(1920, 1080);
    window.show();
    if (project) window.openFile(QString::fromLocal8Bit(project));
    window.repaint();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform while it is constructed. A value
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "--first-paint") == 0) return firstPaint(argc >= 3 ? argv[2] : nullptr);
    // Saves the variant with closed lines. Without a file name the option is not taken here and
    // the program goes on to the benchmarks.
    if (argc >= 3 && std::strcmp(argv[1], "--write-project") == 0) {
        saveProject(benchProject(false), argv[2]);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
