// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/InputData.h"

#include <QGridLayout>

#include "Commander.h"
#include "frame/screenhost/SettingFrame.h"
#include "plotting/InputPlots.h"
#include "widgets/Kit.h"

namespace brovik {

namespace {

// Shows the measured points of an imported fan, line or point beside a menu of the properties its
// page can plot. updateFrame rebuilds menu and table from the commander's current page, fan data
// and selection. A menu choice runs changePlot, which stores the choice under the page's name and
// has the commander redraw; updateFrame reads that store back, so each page returns to its own
// choice.
QStringList toQStrings(const std::vector<std::string>& texts) {
    QStringList out;
    for (const auto& t : texts) out << QString::fromStdString(t);
    return out;
}

}  // namespace

inputData::inputData(Commander& commander, QWidget* parent) : SettingScreen(commander, parent) {
    paintBackground(this, commander);

    auto* scrolled = new ScrolledWindow(this, commander.color("bglight"));
    auto* grid = new QGridLayout(scrolled->scrollwindow);
    grid->setVerticalSpacing(static_cast<int>(commander.objectDistance));
    grid->addWidget(new kit::heading(scrolled->scrollwindow, commander, "Imported Lab Data"), 0, 0);
    grid->setRowMinimumHeight(1, static_cast<int>(commander.frameDistance));
    plotData_ = new kit::menu(scrolled->scrollwindow, commander, "Plot Data", toQStrings(inputPage(1).choices),
                         [this] { changePlot(); });
    grid->addWidget(plotData_, 2, 0);
    grid->setRowMinimumHeight(3, static_cast<int>(commander.frameDistance));
    table_ = new kit::importValues(scrolled->scrollwindow, commander);
    grid->addWidget(table_, 4, 0);
    grid->setRowStretch(5, 1);
}

Value inputData::get() const {
    Map settings;
    settings.set("plot data", plotData_->get().toStdString());
    return Value(std::move(settings));
}

void inputData::updateFrame() {
    const InputPage& page = inputPage(commander.plotIndex);
    const QStringList choices = toQStrings(page.choices);
    plotData_->setValues(choices);
    const auto remembered = plotChoices_.find(page.name);
    const int position = remembered == plotChoices_.end() ? 0 : remembered->second;
    // A page with no stored choice starts at position 0. A position past the end of the list, such
    // as 4 among three choices, falls back to the first choice, and an empty list gives an empty
    // text.
    plotData_->set(choices.value(position, choices.value(0)));

    const InputTableModel model = inputTable(commander.fanData, commander.getConfig(), commander.plotIndex);
    table_->newTable(toQStrings(model.headings), QString::fromStdString(model.classifier));
    for (const auto& batch : model.batches) {
        const std::size_t columns = model.headings.size();
        NumArray rows({batch.rows.size(), columns});
        // Both bounds on j are needed: with five headings a row of seven values fills five cells,
        // and a row of three leaves the last two unwritten.
        for (std::size_t i = 0; i < batch.rows.size(); ++i)
            for (std::size_t j = 0; j < columns && j < batch.rows[i].size(); ++j) rows(i, j) = batch.rows[i][j];
        table_->add(rows, toQStrings(batch.tags), QString::fromStdString(batch.classifier));
    }
    if (model.select) table_->select(QString::fromStdString(*model.select));
}

void inputData::changePlot() {
    const InputPage& page = inputPage(commander.plotIndex);
    const std::string chosen = plotData_->get().toStdString();
    // The position is stored, not the text; a text that is not among the page's choices leaves the
    // earlier entry as it was.
    for (std::size_t i = 0; i < page.choices.size(); ++i)
        if (page.choices[i] == chosen) plotChoices_[page.name] = static_cast<int>(i);
    const TagPath path = commander.getConfig();
    commander.updatePlot(path, getSelectedType(path));
}

}  // namespace brovik
