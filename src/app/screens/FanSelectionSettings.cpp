// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/FanSelectionSettings.h"

#include <QClipboard>
#include <QDate>
#include <QFileInfo>
#include <QSaveFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

#include "Commander.h"
#include "Dialogs.h"
#include "frame/plots/DataSheetPage.h"
#include "model/NumberText.h"
#include "model/Properties.h"
#include "plotting/InputPlots.h"
#include "plotting/SelectionPlot.h"
#include "selection/SelectionWorkbook.h"
#include "selection/SiteAir.h"
#include "widgets/Kit.h"

namespace brovik {

namespace {

// Lets the user enter a duty point, picks the fans of one run that meet it, and shows them in a
// table with their curves on the plot canvas. selectFans checks the fields and stores the duty
// point with the matching and the rejected fans; fillTable turns these into shown_ and the table
// rows. Row numbers of the table are indices into shown_, and the plot, the comparison and the
// data sheet rely on that. The output methods work from the last stored selection, not from what
// the fields hold now.
const QString kStatic = QStringLiteral("Static Pressure");
const QString kTotal = QStringLiteral("Total Pressure");
// The unit choices' first entry: each fan's own units.
const QString kFansOwn = QStringLiteral("Fan's Units");

// The fans' own units come first, followed by the choices for this quantity; unitIn turns the
// picked text back into a unit name.
QStringList unitList(Quantity q) {
    QStringList out{kFansOwn};
    for (std::string_view u : unitChoices(q)) out << QString::fromUtf8(u.data(), static_cast<qsizetype>(u.size()));
    return out;
}

// An empty name stands for the fan's own unit in the duty point's units.
std::string unitIn(const QString& choice) { return choice == kFansOwn ? std::string() : choice.toStdString(); }

// The properties of the table after the fan and its angle or speed.
constexpr int kTableProperties[] = {Power, TotalEfficiency, StaticEfficiency, Noise, FanEnergyIndex};
// Runs parallel to kTableProperties: fillTable reads both with one index and takes the count from
// the properties, so a property added there needs its title at the same place here.
const char* const kTableTitles[] = {"Power", "Total Eff.", "Static Eff.", "Noise", "FEI"};

// Infinite and NaN results count as no number, so callers need to test only the range.
std::optional<double> numberIn(const QString& text) {
    const auto v = parseDouble(text.trimmed().toStdString());
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

// NaN marks a value the fan does not have and gives an empty cell.
QString shown(double v, int decimals) {
    return std::isnan(v) ? QString() : QString::fromStdString(formatRounded(v, decimals));
}

}  // namespace

// The fields and the table are created before the closing calls of fillTable and updateFrame,
// because those two read the check button, the table, the note and the captions.
fanSelectionSettings::fanSelectionSettings(Commander& commander, QWidget* parent) : SettingScreen(commander, parent) {
    const Look& look = commander;
    paintBackground(this, look);

    auto* scrolled = new ScrolledWindow(this, look.color("bglight"));
    QWidget* inner = scrolled->scrollwindow;
    auto* grid = new QGridLayout(inner);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(static_cast<int>(look.objectDistance));
    const int gap = static_cast<int>(look.frameDistance);
    int row = 0;
    auto add = [&](QWidget* w, Qt::Alignment align = {}) { grid->addWidget(w, row++, 0, align); };
    auto space = [&](int height) { grid->setRowMinimumHeight(row++, height); };
    // Makes the handler that sets a field's check mark. It holds the field and the two flags by
    // value, since it runs long after the constructor has returned.
    auto recheck = [this](kit::entry* field, bool optional, bool positive) {
        return [this, field, optional, positive] {
            const QString text = field->get().trimmed();
            const auto v = numberIn(text);
            // An empty text passes only in an optional field. "0" passes for the pressure but not
            // for the flow, which must be positive. The mark does not block anything; selectFans
            // tests the texts again by itself.
            setCheck(field->indexCheck, (optional && text.isEmpty()) || (v && (positive ? *v > 0 : *v >= 0)),
                     this->commander);
        };
    };

    space(gap);
    title_ = new kit::heading(inner, look, QStringLiteral("Select Fan"));
    add(title_);
    space(gap / 2);
    flow_ = new kit::entry(inner, look, QStringLiteral("Volume Flow"));
    pressure_ = new kit::entry(inner, look, QStringLiteral("Pressure"));
    kind_ = new kit::menu(inner, look, QStringLiteral("Pressure Kind"), {kStatic, kTotal});
    // The text must be one of the two choices, as selectFans compares it with kTotal and takes
    // anything else as static pressure.
    kind_->control()->setEditable(false);
    kind_->set(kStatic);
    for (kit::entry* field : {flow_, pressure_}) add(field);
    add(kind_);
    // Site air and the customer's units: empty and the fans' own units leave
    // the selection at standard air as the fans were rated.
    density_ = new kit::entry(inner, look, QStringLiteral("Site Air Density"));
    add(density_);
    flowUnit_ = new kit::menu(inner, look, QStringLiteral("Flow Unit"), unitList(Quantity::Flow));
    pressureUnit_ = new kit::menu(inner, look, QStringLiteral("Pressure Unit"), unitList(Quantity::Pressure));
    powerUnit_ = new kit::menu(inner, look, QStringLiteral("Power Unit"), unitList(Quantity::Power));
    for (kit::menu* m : {flowUnit_, pressureUnit_, powerUnit_}) {
        // Not editable, because unitIn passes the text on as a unit name.
        m->control()->setEditable(false);
        m->set(kFansOwn);
        add(m);
    }
    space(gap / 2);
    minFei_ = new kit::entry(inner, look, QStringLiteral("Least FEI"));
    maxNoise_ = new kit::entry(inner, look, QStringLiteral("Greatest Noise"));
    maxPower_ = new kit::entry(inner, look, QStringLiteral("Greatest Power"));
    for (kit::entry* field : {minFei_, maxNoise_, maxPower_}) add(field);
    // Switching this only refills the table from the stored candidates; the selection is not
    // computed again.
    all_ = new kit::checkbutton(inner, look, QStringLiteral("Show All Fans"), [this] { fillTable(); });
    add(all_);
    space(gap / 2);
    for (kit::entry* field : {flow_, pressure_, density_, minFei_, maxNoise_, maxPower_}) {
        // Flow and pressure are required. Only flow and density must be above 0; the other fields
        // may be 0.
        const bool optional = field != flow_ && field != pressure_;
        auto check = recheck(field, optional, field == flow_ || field == density_);
        connect(field->control(), &QLineEdit::textChanged, this, check);
    }
    select_ = new kit::button(inner, look, QStringLiteral("Select"), [this] { selectFans(); });
    add(select_, Qt::AlignHCenter);
    space(gap / 2);

    auto* frame = new QFrame(inner);
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setMinimumWidth(look.settingwidth);
    frame->setFixedHeight(static_cast<int>(300 * look.screenScale));
    auto* box = new QVBoxLayout(frame);
    box->setContentsMargins(1, 1, 1, 1);
    table_ = new QTreeWidget(frame);
    table_->setObjectName(QStringLiteral("candidates"));
    table_->setRootIsDecorated(false);
    table_->setUniformRowHeights(true);
    // Several rows may be chosen (Ctrl, Shift) to compare their curves.
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The small font: the table has many columns in the pane's width.
    QFont headingFont = look.smallFont;
    headingFont.setBold(true);
    table_->setFont(look.smallFont);
    table_->header()->setFont(headingFont);
    table_->header()->setStretchLastSection(false);
    table_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    box->addWidget(table_);
    // Said in the table's place when no fan meets the duty point.
    note_ = new kit::label(frame, look, QString());
    note_->setObjectName(QStringLiteral("selectionNote"));
    note_->setWordWrap(true);
    note_->setAlignment(Qt::AlignCenter);
    note_->hide();
    box->addWidget(note_);
    // The item is null when the table loses its current row, and then the plot is left alone.
    // Otherwise the row number finds the candidate in shown_.
    connect(table_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item) showCandidate(table_->indexOfTopLevelItem(item));
    });
    add(frame);
    space(gap / 2);
    copy_ = new kit::button(inner, look, QStringLiteral("Copy Table"), [this] { copyTable(); });
    add(copy_, Qt::AlignHCenter);
    compare_ = new kit::button(inner, look, QStringLiteral("Compare"), [this] { compareCandidates(); });
    add(compare_, Qt::AlignHCenter);
    workbook_ = new kit::button(inner, look, QStringLiteral("Save Table..."), [this] { saveTable(); });
    add(workbook_, Qt::AlignHCenter);
    sheet_ = new kit::button(inner, look, QStringLiteral("Data Sheet..."), [this] { saveDataSheet(); });
    add(sheet_, Qt::AlignHCenter);
    // The spare height goes to the unused row after the last button, so the form stays at the top.
    grid->setRowStretch(row, 1);
    fillTable();
    updateFrame();
}

void fanSelectionSettings::updateFrame() {
    const TagPath path = commander.getConfig();
    // Only a selected run changes run_. With any other kind of node selected, the screen keeps the
    // run it had.
    if (getSelectedType(path) == std::optional<std::string>("Interpolation Name") && !path.empty()) {
        const auto* key = std::get_if<std::string>(&path.front());
        if (key && *key != run_) {
            // Another run: the table of the last one no longer applies.
            run_ = *key;
            listed_.clear();
            rejected_.clear();
            selected_ = false;
        }
    }
    // An empty table's headings follow the run's units (before a selection too).
    if (table_ && shown_.empty()) fillTable();
    title_->setText(run_.empty() ? QStringLiteral("Select Fan")
                                 : QStringLiteral("Select Fan: %1").arg(QString::fromStdString(run_)));
    // The fields' units are the run's; the chosen fan's map is drawn again
    // (for another plot page, say).
    const auto& labels = unitLabels(runUnits());
    const auto unit = [&](int p) {
        const std::string_view u = labels[static_cast<std::size_t>(p)];
        return QString::fromUtf8(u.data(), static_cast<qsizetype>(u.size()));
    };
    flow_->captionLabel()->setText(QStringLiteral("Volume Flow ") + unit(VolumeFlow));
    pressure_->captionLabel()->setText(QStringLiteral("Pressure ") + unit(StaticPressure));
    maxNoise_->captionLabel()->setText(QStringLiteral("Greatest Noise ") + unit(Noise));
    maxPower_->captionLabel()->setText(QStringLiteral("Greatest Power ") + unit(Power));
    // Setting the same row as current again would send no signal, so the redraw is called
    // directly.
    if (QTreeWidgetItem* current = table_ ? table_->currentItem() : nullptr)
        showCandidate(table_->indexOfTopLevelItem(current));
}

// The first fan found ends both loops. A family without fans is passed over: if the first family
// is empty, the first fan of the second one decides. Without a run, or with a run that holds no
// fan, the answer is "Imperial".
std::string fanSelectionSettings::runUnits() const {
    // The unit system of the run's first fan: the one its table and fields
    // speak before any selection.
    const Value* processed = commander.fanData.get("Processed Data");
    const Value* run = processed && !run_.empty() ? processed->get(run_) : nullptr;
    if (run)
        for (const MapEntry* family : childEntries(*run))
            for (const MapEntry* fan : childEntries(family->value)) return fan->value.textOr("Units", "Imperial");
    return "Imperial";
}

// Stores the number fields as trimmed text, so an empty or half-typed entry is kept as it is. The
// candidates are not part of the record.
Value fanSelectionSettings::get() const {
    Map m;
    m.set("Run", run_);
    m.set("Volume Flow", flow_->get().trimmed().toStdString());
    m.set("Pressure", pressure_->get().trimmed().toStdString());
    m.set("Pressure Kind", kind_->get().toStdString());
    m.set("Site Air Density", density_->get().trimmed().toStdString());
    m.set("Flow Unit", flowUnit_->get().toStdString());
    m.set("Pressure Unit", pressureUnit_->get().toStdString());
    m.set("Power Unit", powerUnit_->get().toStdString());
    m.set("Least FEI", minFei_->get().trimmed().toStdString());
    m.set("Greatest Noise", maxNoise_->get().trimmed().toStdString());
    m.set("Greatest Power", maxPower_->get().trimmed().toStdString());
    m.set("Show All Fans", all_->get());
    return Value(std::move(m));
}

// Stops at the first bad field with a message and returns false. The stored result is replaced
// only after the selection has succeeded, so a failed try leaves the earlier table and duty point
// in place. True means the selection ran, even if no fan meets the point.
bool fanSelectionSettings::selectFans() {
    auto fail = [this](const QString& text) {
        commander.dialogs().showError(QStringLiteral("Error"), text);
        return false;
    };
    DutyPoint duty;
    const auto flow = numberIn(flow_->get());
    const auto pressure = numberIn(pressure_->get());
    if (!flow || *flow <= 0) return fail(QStringLiteral("Please enter a volume flow greater than 0."));
    if (!pressure || *pressure < 0) return fail(QStringLiteral("Please enter a pressure of at least 0."));
    duty.flow = *flow;
    duty.pressure = *pressure;
    duty.kind = kind_->get() == kTotal ? PressureKind::Total : PressureKind::Static;
    // The order is flow, pressure, power.
    duty.units = {unitIn(flowUnit_->get()), unitIn(pressureUnit_->get()), unitIn(powerUnit_->get())};
    if (const QString text = density_->get().trimmed(); !text.isEmpty()) {
        // In the run's unit system: kg/m3 (Metric) or lb/ft3 (Imperial).
        const auto rho = numberIn(text);
        if (!rho || *rho <= 0) return fail(QStringLiteral("Please enter a site air density greater than 0."));
        // The ratio has no unit, so the density must be in the same system as the standard value.
        // A site at nine tenths of the standard density gives 0.9. An empty field leaves the ratio
        // at its default.
        duty.densityRatio = *rho / standardAirDensity(runUnitSystem(commander.fanData, run_));
    }
    SelectionLimits limits;
    // Ties a field to the limit it fills and to the name used in the error message, so that one
    // loop can read all three.
    struct Limit {
        kit::entry* field;
        std::optional<double>* target;
        const char* name;
    };
    for (const Limit& l : {Limit{minFei_, &limits.minFEI, "least FEI"}, Limit{maxNoise_, &limits.maxNoise, "greatest noise"},
                           Limit{maxPower_, &limits.maxPower, "greatest power"}}) {
        const QString text = l.field->get().trimmed();
        // An empty field leaves its limit unset, which differs from a limit of 0.
        if (text.isEmpty()) continue;
        const auto v = numberIn(text);
        // Both texts go into one arg call, so a "%1" typed by the user is not taken as a place to
        // fill in.
        if (!v) return fail(QStringLiteral("The %1 \"%2\" is not a number.").arg(QLatin1String(l.name), text));
        *l.target = *v;
    }
    Selection selection;
    try {
        // The namespace is needed: inside the class the plain name would find this method, not the
        // function that does the selection.
        selection = brovik::selectFans(commander.fanData, run_, duty, limits);
    } catch (const Error& e) {
        return fail(QString::fromStdString(e.what()));
    }
    // From here on nothing can be refused, so the duty point and both lists change together.
    duty_ = duty;
    listed_ = std::move(selection.candidates);
    rejected_ = std::move(selection.rejected);
    selected_ = true;
    fillTable();
    // The map of the earlier point no longer applies: the best fan's map
    // takes its place, or an empty plot when no fan meets the point.
    if (table_->topLevelItemCount() > 0 && !listed_.empty()) {
        // Matching fans come before rejected ones, so row 0 is a match whenever listed_ is not
        // empty. Making it current sends currentItemChanged, and that draws the map.
        table_->setCurrentItem(table_->topLevelItem(0));
    } else if (commander.plotCanvas) {
        commander.plotCanvas->clearPlot();
        commander.plotCanvas->showPlot();
    }
    return true;
}

// Rebuilds shown_ and the table from the stored lists, matching fans first. With 3 matching and 4
// rejected fans, rows 0 to 2 are the matches, and rows 3 to 6 appear only with "Show All Fans".
// Anything that reorders the table rows must reorder shown_ in the same way.
void fanSelectionSettings::fillTable() {
    const bool all = all_->get();
    std::vector<Candidate> rows = listed_;
    if (all) rows.insert(rows.end(), rejected_.begin(), rejected_.end());
    shown_ = rows;

    const std::string units = shown_.empty() ? runUnits() : shown_.front().units;
    // selected_ tells a selection without a match from a screen where none has been made yet; only
    // the first gets the note.
    if (selected_ && listed_.empty()) {
        note_->setText(all ? QStringLiteral("No fan of the run meets the duty point; the list says why.")
                           : QStringLiteral("No fan of the run meets the duty point.\n"
                                            "\"Show All Fans\" lists the fans and why."));
        note_->show();
    } else {
        note_->hide();
    }
    const auto unitNames = shownUnitNames(units, duty_.units);
    // The family last: the pane is narrow, and a run mostly holds one family.
    // Units go on a second heading line, so that the columns fit the pane.
    QStringList headings{QStringLiteral("Fan"), QStringLiteral("Angle /\nSpeed")};
    for (std::size_t i = 0; i < std::size(kTableProperties); ++i) {
        const std::string& unit = unitNames[static_cast<std::size_t>(kTableProperties[i])];
        QString title = QString::fromLatin1(kTableTitles[i]);
        // A property without a unit keeps a heading of one line.
        if (!unit.empty()) title += QStringLiteral("\n[") + QString::fromStdString(unit) + QStringLiteral("]");
        headings << title;
    }
    headings << QStringLiteral("In\nRange") << QStringLiteral("Family");
    // The rows add their reason under the same condition, so headings and cells stay equal in
    // number: 9 columns, or 10 with the reason.
    if (all) headings << QStringLiteral("Reason");

    // Keeps clearing and refilling from reaching showCandidate while the rows and shown_ do not
    // match yet.
    const QSignalBlocker block(table_);
    table_->clear();
    // Needed when the reason column goes away: setHeaderLabels adds missing columns but does not
    // remove surplus ones.
    table_->setColumnCount(static_cast<int>(headings.size()));
    table_->setHeaderLabels(headings);
    for (const Candidate& c : shown_) {
        QStringList texts{QString::fromStdString(c.fan)};
        // A speed is shown without decimals, as in "1200 RPM", and an angle with one, as in "12.5"
        // and the degree sign.
        texts << (c.kind == FanKind::Speed ? shown(c.value, 0) + QStringLiteral(" RPM")
                                           : shown(c.value, 1) + QStringLiteral("\u00b0"));
        // Without a value the cell would hold just the unit, so it is emptied.
        if (std::isnan(c.value)) texts.back().clear();
        const auto values = shownProperties(c, duty_.units);
        const auto names = shownUnitNames(c.units, duty_.units);
        for (int p : kTableProperties)
            texts << shown(values[static_cast<std::size_t>(p)], shownDecimals(p, names[static_cast<std::size_t>(p)]));
        // Taken before the mark is added, so it is that column's index: fan, angle or speed and
        // five properties make it 7. Columns 1 to 6 are the numbers and are aligned to the right
        // below.
        const int rangeColumn = static_cast<int>(texts.size());
        texts << (c.inRange ? kCheckOk : kCheckBad) << QString::fromStdString(c.family);
        if (all) texts << QString::fromStdString(c.reason);
        auto* item = new QTreeWidgetItem(texts);
        item->setForeground(rangeColumn, commander.color(c.inRange ? "green" : "red"));
        item->setTextAlignment(rangeColumn, Qt::AlignHCenter | Qt::AlignVCenter);
        for (int col = 1; col < rangeColumn; ++col) item->setTextAlignment(col, Qt::AlignRight | Qt::AlignVCenter);
        // The table takes ownership of the item and deletes it on the next clear.
        table_->addTopLevelItem(item);
    }
}

// Draws one candidate of shown_ on the canvas for the stored duty point. A row of -1, a row past
// the end or a missing canvas is ignored, so callers can pass the result of indexOfTopLevelItem
// unchecked.
void fanSelectionSettings::showCandidate(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= shown_.size() || !commander.plotCanvas) return;
    const Candidate& c = shown_[static_cast<std::size_t>(row)];
    PlotContext ctx;
    ctx.root = &commander.fanData;
    ctx.plotIndex = commander.plotIndex;
    ctx.units = PlotContext::makeUnits(c.units);
    // Messages during plotting and the error returned at the end both go to the same dialog.
    const ErrorSink sink = [this](const std::string& message) {
        commander.dialogs().showError(QStringLiteral("Error"), QString::fromStdString(message));
    };
    if (auto error = plotSelection(*commander.plotCanvas, ctx, run_, duty_, c, sink)) sink(*error);
}

// Gives tab-separated lines, headings first, with a newline after the last one. It reads the table
// itself, so the text has the columns and the rounding seen on the screen. The line break in a
// heading becomes a space, as it would otherwise split the heading line in two.
QString fanSelectionSettings::tableText() const {
    QStringList lines;
    QStringList cells;
    for (int col = 0; col < table_->columnCount(); ++col)
        cells << table_->headerItem()->text(col).replace(QLatin1Char('\n'), QLatin1Char(' '));
    lines << cells.join(QLatin1Char('\t'));
    for (int r = 0; r < table_->topLevelItemCount(); ++r) {
        cells.clear();
        for (int col = 0; col < table_->columnCount(); ++col) cells << table_->topLevelItem(r)->text(col);
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void fanSelectionSettings::copyTable() const { QGuiApplication::clipboard()->setText(tableText()); }

// Writes the sheet for the current row, which may differ from the selected rows. The fan must have
// reached the duty point; whether it was listed or rejected is not asked.
bool fanSelectionSettings::writeDataSheetTo(const QString& path) {
    const int row = table_->currentItem() ? table_->indexOfTopLevelItem(table_->currentItem()) : -1;
    if (row < 0 || static_cast<std::size_t>(row) >= shown_.size() || !shown_[static_cast<std::size_t>(row)].reached) {
        commander.dialogs().showError(QStringLiteral("Error"), QStringLiteral("Please choose a fan that reaches the duty point."));
        return false;
    }
    DataSheetInput in;
    in.root = &commander.fanData;
    // Drops the folder and the last suffix only: "plant.v2.json" gives "plant.v2".
    in.project = QFileInfo(commander.fileName).completeBaseName().toStdString();
    in.run = run_;
    in.duty = duty_;
    in.candidate = shown_[static_cast<std::size_t>(row)];
    in.version = QGuiApplication::applicationVersion().toStdString();
    in.date = QDate::currentDate().toString(Qt::ISODate).toStdString();
    // The suffix decides the format in any letter case; an unknown one gives PDF.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const SheetFormat format = suffix == QLatin1String("png")   ? SheetFormat::Png
                               : suffix == QLatin1String("svg") ? SheetFormat::Svg
                                                                : SheetFormat::Pdf;
    QSaveFile out(path);
    // The steps stop at the first failure. QSaveFile puts the new file in place only on commit, so
    // a failed write leaves an existing file as it was.
    if (!out.open(QIODevice::WriteOnly) || !writeDataSheet(out, format, in) || !out.commit()) {
        commander.dialogs().showError(QStringLiteral("Error"), QStringLiteral("Cannot write the data sheet \"%1\".").arg(path));
        return false;
    }
    return true;
}

// Returns the candidates compared, also when there is no canvas to draw them on.
std::vector<Candidate> fanSelectionSettings::compareCandidates() {
    std::vector<Candidate> chosen;
    for (int r = 0; r < table_->topLevelItemCount(); ++r)
        if (table_->topLevelItem(r)->isSelected() && static_cast<std::size_t>(r) < shown_.size())
            chosen.push_back(shown_[static_cast<std::size_t>(r)]);
    // A single selected row is nothing to compare, so fewer than two give way to the first rows of
    // the table, up to kMaxCompared. The smaller of the two counts keeps the range inside shown_,
    // and an empty table gives an empty list.
    if (chosen.size() < 2) chosen.assign(shown_.begin(), shown_.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                            shown_.size(), kMaxCompared)));
    // A larger choice is cut in table order, not in the order of clicking.
    if (chosen.size() > kMaxCompared) chosen.resize(kMaxCompared);
    if (commander.plotCanvas) drawCandidateOverlay(*commander.plotCanvas, commander.fanData, run_, duty_, chosen);
    return chosen;
}

// Writes the rows now in shown_, so the rejected fans are included if they are on display. An
// Error while building the workbook ends in the same message as a failed write.
bool fanSelectionSettings::writeTableTo(const QString& path) {
    try {
        const std::string bytes = selectionWorkbook(shown_, duty_.units);
        QSaveFile out(path);
        // A short write counts as a failure, and without commit the old file stays.
        if (out.open(QIODevice::WriteOnly) && out.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()) &&
            out.commit())
            return true;
    } catch (const Error&) {
    }
    commander.dialogs().showError(QStringLiteral("Error"), QStringLiteral("Cannot write the workbook \"%1\".").arg(path));
    return false;
}

// An empty path means the dialog was cancelled. "fans" becomes "fans.xlsx", while a name that
// already has a suffix is kept.
void fanSelectionSettings::saveTable() {
    const QString path = commander.dialogs().saveFileName(QStringLiteral("Save Table"), QString(),
                                                          QStringLiteral("Workbook (*.xlsx)"));
    if (!path.isEmpty()) writeTableTo(QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".xlsx") : path);
}

// The format chosen in the dialog is not handed back, only the path, so the suffix has to carry
// it; a name without one gets ".pdf".
void fanSelectionSettings::saveDataSheet() {
    const QString path = commander.dialogs().saveFileName(QStringLiteral("Data Sheet"), QString(),
                                                          QStringLiteral("PDF (*.pdf);;PNG (*.png);;SVG (*.svg)"));
    if (!path.isEmpty()) writeDataSheetTo(QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".pdf") : path);
}

}  // namespace brovik
