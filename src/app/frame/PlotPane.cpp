// SPDX-License-Identifier: GPL-3.0-or-later
// The plot canvas in the main window: the right-hand pane is a plotCanvas,
// and redrawing the selection (the window's updatePlot) draws the input
// plots onto it, or a processed fan through the performance map. With
// nothing selected the pane shows what to do next in place of empty axes.
#include "frame/PlotPane.h"

#include <QLabel>
#include <QStackedWidget>

#include "Commander.h"
#include "Dialogs.h"
#include "frame/plots/PlotCanvas.h"
#include "frame/screenhost/SettingFrame.h"
#include "plotting/InputPlots.h"
#include "plotting/PerformanceMap.h"

namespace brovik {
namespace {

// What to do next when nothing is selected: import while the project holds
// no data, else pick something to look at.
QString nextStepHint(const Value& root) {
    const Value* input = root.isMap() ? root.asMap().find("Input Data") : nullptr;
    if (!input || childEntries(*input).empty()) return QStringLiteral("Right-click Input Data to import a workbook");
    return QStringLiteral("Select a fan in the tree to see its plot");
}

// Shows the canvas, or the hint in its place for an empty selection.
void showHintOrCanvas(Commander& commander, bool empty) {
    auto* pane = qobject_cast<QStackedWidget*>(commander.plotFrame);
    auto* hint = pane ? pane->findChild<QLabel*>(QStringLiteral("plotHint")) : nullptr;
    if (!hint) return;
    if (empty) hint->setText(nextStepHint(commander.fanData));
    pane->setCurrentWidget(empty ? static_cast<QWidget*>(hint) : pane->widget(0));
}

// The active screen's "plot data": a property name, or none (-1).
std::optional<std::string> activePlotData(const Commander& commander) {
    if (!commander.optionFrame) return std::nullopt;
    const Value settings = commander.optionFrame->get();
    const Value* chosen = settings.get("plot data");
    if (chosen && chosen->isText()) return chosen->asText();
    return std::nullopt;
}

}  // namespace

PlotPaneParts createPlotPane(Commander& commander, QWidget* parent) {
    auto* pane = new QStackedWidget(parent);
    auto* canvas = new plotCanvas(pane, commander.smallFont.pointSizeF());
    canvas->setObjectName(QStringLiteral("plotCanvas"));
    canvas->setFileChooser([&commander](QWidget*, const QString& start) {
        // The canvas's own last file, else the window's last folder.
        const QString from = start.isEmpty() || start == QStringLiteral("/") ? commander.lastFolder() : start;
        const QString chosen = commander.dialogs().saveFileName(
            QStringLiteral("Select File"), from, QStringLiteral(".png File (*.png);;.svg File (*.svg)"));
        commander.rememberFolder(chosen);
        return chosen;
    });
    canvas->setErrorReporter([&commander](QWidget*, const QString& message) {
        commander.dialogs().showError(QStringLiteral("Error"), message);
    });
    canvas->setMenuStyler([&commander](QMenu* menu) { commander.styleMenu(menu); });
    // Toggling an option redraws the selection from scratch; that redraw
    // ends in showPlot, which applies the options. The canvas lives within
    // the window, so it stands for the window as the connection's context.
    QObject::connect(canvas, &plotCanvas::optionsChanged, canvas, [&commander] { commander.updateWindow(); });

    auto* hint = new QLabel(pane);
    hint->setObjectName(QStringLiteral("plotHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setFont(commander.font);
    hint->setStyleSheet(QStringLiteral("QLabel { color: %1; background: white; }")
                            .arg(commander.color("bgMenue").name(QColor::HexRgb)));
    pane->addWidget(canvas);
    pane->addWidget(hint);
    return {pane, canvas};
}

void drawPlot(Commander& commander, const TagPath& config, const std::optional<std::string>& type) {
    if (!commander.plotCanvas) return;
    showHintOrCanvas(commander, config.empty());
    PlotContext ctx;
    ctx.root = &commander.fanData;
    ctx.plotIndex = commander.plotIndex;
    ctx.plotData = activePlotData(commander);
    for (std::size_t i = 0; i < ctx.units.size() && i < commander.units.size(); ++i) ctx.units[i] = commander.units[i];
    // A setting of the map that cannot be drawn is reported on its own and
    // the rest of the map is still drawn.
    const ProcessedFanPlotter processed = processedFanPlotter([&commander](const std::string& message) {
        commander.dialogs().showError(QStringLiteral("Error"), QString::fromStdString(message));
    });
    if (auto error = updatePlot(*commander.plotCanvas, ctx, config, type, processed))
        commander.dialogs().showError(QStringLiteral("Error"), QString::fromStdString(*error));
}

}  // namespace brovik
