#include "screens/fanSelectionSettings.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

#include "MainWindow.h"
#include "model/NumberText.h"
#include "model/Properties.h"
#include "plotting/InputPlots.h"
#include "plotting/SelectionPlot.h"
#include "widgets/Kit.h"

namespace brovik {

namespace {

const QString kStatic = QStringLiteral("Static Pressure");
const QString kTotal = QStringLiteral("Total Pressure");

// The properties of the table after the fan and its angle or speed.
constexpr int kTableProperties[] = {Power, TotalEfficiency, StaticEfficiency, Noise, FanEnergyIndex};
const char* const kTableTitles[] = {"Power", "Total Eff.", "Static Eff.", "Noise", "FEI"};

std::optional<double> numberIn(const QString& text) {
    const auto v = parseDouble(text.trimmed().toStdString());
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

QString shown(double v, int decimals) {
    return std::isnan(v) ? QString() : QString::fromStdString(formatRounded(v, decimals));
}

}  // namespace

fanSelectionSettings::fanSelectionSettings(MainWindow& commander, QWidget* parent) : SettingScreen(commander, parent) {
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
    auto recheck = [this](kit::entry* field, bool optional, bool positive) {
        return [this, field, optional, positive] {
            const QString text = field->get().trimmed();
            const auto v = numberIn(text);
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
    kind_->control()->setEditable(false);
    kind_->set(kStatic);
    for (kit::entry* field : {flow_, pressure_}) add(field);
    add(kind_);
    space(gap / 2);
    minFei_ = new kit::entry(inner, look, QStringLiteral("Least FEI"));
    maxNoise_ = new kit::entry(inner, look, QStringLiteral("Greatest Noise"));
    maxPower_ = new kit::entry(inner, look, QStringLiteral("Greatest Power"));
    for (kit::entry* field : {minFei_, maxNoise_, maxPower_}) add(field);
    all_ = new kit::checkbutton(inner, look, QStringLiteral("Show All Fans"), [this] { fillTable(); });
    add(all_);
    space(gap / 2);
    for (kit::entry* field : {flow_, pressure_, minFei_, maxNoise_, maxPower_}) {
        const bool optional = field != flow_ && field != pressure_;
        auto check = recheck(field, optional, field == flow_);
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
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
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
    connect(table_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item) showCandidate(table_->indexOfTopLevelItem(item));
    });
    add(frame);
    space(gap / 2);
    copy_ = new kit::button(inner, look, QStringLiteral("Copy Table"), [this] { copyTable(); });
    add(copy_, Qt::AlignHCenter);
    grid->setRowStretch(row, 1);
    fillTable();
    updateFrame();
}

void fanSelectionSettings::updateFrame() {
    const TagPath path = commander.getConfig();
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
    if (QTreeWidgetItem* current = table_ ? table_->currentItem() : nullptr)
        showCandidate(table_->indexOfTopLevelItem(current));
}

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

Value fanSelectionSettings::get() const {
    Map m;
    m.set("Run", run_);
    m.set("Volume Flow", flow_->get().trimmed().toStdString());
    m.set("Pressure", pressure_->get().trimmed().toStdString());
    m.set("Pressure Kind", kind_->get().toStdString());
    m.set("Least FEI", minFei_->get().trimmed().toStdString());
    m.set("Greatest Noise", maxNoise_->get().trimmed().toStdString());
    m.set("Greatest Power", maxPower_->get().trimmed().toStdString());
    m.set("Show All Fans", all_->get());
    return Value(std::move(m));
}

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
    SelectionLimits limits;
    struct Limit {
        kit::entry* field;
        std::optional<double>* target;
        const char* name;
    };
    for (const Limit& l : {Limit{minFei_, &limits.minFEI, "least FEI"}, Limit{maxNoise_, &limits.maxNoise, "greatest noise"},
                           Limit{maxPower_, &limits.maxPower, "greatest power"}}) {
        const QString text = l.field->get().trimmed();
        if (text.isEmpty()) continue;
        const auto v = numberIn(text);
        if (!v) return fail(QStringLiteral("The %1 \"%2\" is not a number.").arg(QLatin1String(l.name), text));
        *l.target = *v;
    }
    Selection selection;
    try {
        selection = brovik::selectFans(commander.fanData, run_, duty, limits);
    } catch (const Error& e) {
        return fail(QString::fromStdString(e.what()));
    }
    duty_ = duty;
    listed_ = std::move(selection.candidates);
    rejected_ = std::move(selection.rejected);
    selected_ = true;
    fillTable();
    // The map of the earlier point no longer applies: the best fan's map
    // takes its place, or an empty plot when no fan meets the point.
    if (table_->topLevelItemCount() > 0 && !listed_.empty()) {
        table_->setCurrentItem(table_->topLevelItem(0));
    } else if (commander.plotCanvas) {
        commander.plotCanvas->clearPlot();
        commander.plotCanvas->showPlot();
    }
    return true;
}

void fanSelectionSettings::fillTable() {
    const bool all = all_->get();
    std::vector<Candidate> rows = listed_;
    if (all) rows.insert(rows.end(), rejected_.begin(), rejected_.end());
    shown_ = rows;

    const std::string units = shown_.empty() ? runUnits() : shown_.front().units;
    if (selected_ && listed_.empty()) {
        note_->setText(all ? QStringLiteral("No fan of the run meets the duty point; the list says why.")
                           : QStringLiteral("No fan of the run meets the duty point.\n"
                                            "\"Show All Fans\" lists the fans and why."));
        note_->show();
    } else {
        note_->hide();
    }
    const auto& labels = unitLabels(units);
    // The family last: the pane is narrow, and a run mostly holds one family.
    // Units go on a second heading line, so that the columns fit the pane.
    QStringList headings{QStringLiteral("Fan"), QStringLiteral("Angle /\nSpeed")};
    for (std::size_t i = 0; i < std::size(kTableProperties); ++i) {
        const std::string_view unit = labels[static_cast<std::size_t>(kTableProperties[i])];
        QString title = QString::fromLatin1(kTableTitles[i]);
        if (unit.size() > 1) title += QStringLiteral("\n") + QString::fromUtf8(unit.data(), static_cast<qsizetype>(unit.size()));
        headings << title;
    }
    headings << QStringLiteral("In\nRange") << QStringLiteral("Family");
    if (all) headings << QStringLiteral("Reason");

    const QSignalBlocker block(table_);
    table_->clear();
    table_->setColumnCount(static_cast<int>(headings.size()));
    table_->setHeaderLabels(headings);
    for (const Candidate& c : shown_) {
        QStringList texts{QString::fromStdString(c.fan)};
        texts << (c.kind == FanKind::Speed ? shown(c.value, 0) + QStringLiteral(" RPM")
                                           : shown(c.value, 1) + QStringLiteral("\u00b0"));
        if (std::isnan(c.value)) texts.back().clear();
        for (int p : kTableProperties) texts << shown(c.properties[static_cast<std::size_t>(p)], displayPrecision(p, c.units));
        const int rangeColumn = static_cast<int>(texts.size());
        texts << (c.inRange ? kCheckOk : kCheckBad) << QString::fromStdString(c.family);
        if (all) texts << QString::fromStdString(c.reason);
        auto* item = new QTreeWidgetItem(texts);
        item->setForeground(rangeColumn, commander.color(c.inRange ? "green" : "red"));
        item->setTextAlignment(rangeColumn, Qt::AlignHCenter | Qt::AlignVCenter);
        for (int col = 1; col < rangeColumn; ++col) item->setTextAlignment(col, Qt::AlignRight | Qt::AlignVCenter);
        table_->addTopLevelItem(item);
    }
}

void fanSelectionSettings::showCandidate(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= shown_.size() || !commander.plotCanvas) return;
    const Candidate& c = shown_[static_cast<std::size_t>(row)];
    PlotContext ctx;
    ctx.root = &commander.fanData;
    ctx.plotIndex = commander.plotIndex;
    ctx.units = PlotContext::makeUnits(c.units);
    const ErrorSink sink = [this](const std::string& message) {
        commander.dialogs().showError(QStringLiteral("Error"), QString::fromStdString(message));
    };
    if (auto error = plotSelection(*commander.plotCanvas, ctx, run_, duty_, c, sink)) sink(*error);
}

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

}  // namespace brovik
