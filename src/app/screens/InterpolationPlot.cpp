// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/InterpolationPlot.h"

#include <QAction>
#include <QGridLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPixmap>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Commander.h"
#include "Dialogs.h"
#include "curves/RangeEntry.h"
#include "model/PlotSettings.h"
#include "model/Properties.h"
#include "plotting/PerformanceMap.h"
#include "model/Records.h"
#include "model/TreeEdits.h"
#include "model/TreeKeys.h"
#include "widgets/Kit.h"

namespace brovik {

namespace {

// Edits how a processed performance map is drawn: axes, labels, scaling and site density in one
// notebook, and below it a table of plot lines with option pages of their own. updateFrame takes
// the commander's entry into record_, fills the fields from it and hands its lines to the table.
// Edits run the other way: a callback adjusts the labels or the line map and calls the commander's
// updateEntry, while get() assembles a record from the fields and the table's lines. record_ must
// be current before the table refreshes, because the table asks the screen for the interpolation
// property.
constexpr int kRowRole = Qt::UserRole;       // position k in the line map
constexpr int kLineRole = Qt::UserRole + 1;  // the line id

QStringList toQStrings(const std::vector<std::string>& texts) {
    QStringList out;
    for (const auto& t : texts) out << QString::fromStdString(t);
    return out;
}

// Both ends are included: numbersFrom(1, 9) gives the nine texts "1" to "9". A first above last
// gives an empty list.
QStringList numbersFrom(int first, int last) {
    QStringList out;
    for (int i = first; i <= last; ++i) out << QString::number(i);
    return out;
}

// Notebook captions read "  Name\t".
QString caption(const char* word) { return QStringLiteral("  %1\t").arg(QLatin1String(word)); }

// A notebook page: the fields one below the other, extra room at the bottom.
QVBoxLayout* pageLayout(QTabWidget* notebook, const char* word, const Look& look) {
    auto* page = new QWidget(notebook);
    paintBackground(page, look);
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(static_cast<int>(look.objectDistance));
    notebook->addTab(page, caption(word));
    // The page widget is not returned itself; callers reach it as parentWidget() of this layout
    // and use it as the parent of the fields they add.
    return layout;
}

QTabWidget* makeNotebook(QWidget* parent, const Look& look) {
    auto* notebook = new QTabWidget(parent);
    notebook->tabBar()->setFont(look.boldFont);
    return notebook;
}

}  // namespace

// ---------------------------------------------------------------- line table

interpolationPlotSettingsNotebook::interpolationPlotSettingsNotebook(Commander& commander, interpolationPlot& screen,
                                                                     QWidget* parent)
    : QWidget(parent), commander_(commander), screen_(screen) {
    const double s = commander.screenScale;
    swatch_ = QImage(resourcePath(QStringLiteral("solid.png")));
    if (swatch_.isNull()) {
        // Without the picture a plain square still shows the line colour.
        swatch_ = QImage(24, 12, QImage::Format_RGBA8888);
        swatch_.fill(Qt::black);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(static_cast<int>(commander.objectDistance));

    auto* frame = new QFrame(this);
    frame->setFixedSize(static_cast<int>(450 * s), static_cast<int>(450 * s));
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    tree_ = new QTreeWidget(frame);
    tree_->setObjectName(QStringLiteral("interpolationPlotSettingsNotebook"));
    tree_->setColumnCount(3);
    tree_->setHeaderLabels({QString(), QStringLiteral("Property"), QStringLiteral("Range")});
    tree_->header()->setFont(commander.boldFont);
    tree_->setFont(commander.font);
    tree_->setRootIsDecorated(false);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setColumnWidth(0, static_cast<int>(50 * s));
    tree_->setColumnWidth(1, commander.settingwidth / 5);
    tree_->setColumnWidth(2, commander.settingwidth / 5);
    // The icon keeps the picture's proportions inside a 40 by 16 box times the screen scale. At
    // scale 1 the 24 by 12 substitute square is limited by its height and comes out 32 by 16.
    tree_->setIconSize(swatch_.size().scaled(static_cast<int>(40 * s), static_cast<int>(16 * s), Qt::KeepAspectRatio));
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    frameLayout->addWidget(tree_);
    layout->addWidget(frame);
    // Selecting a row loads its line into the fields, whether the user clicks or the code selects;
    // selectRow and redraw rely on the same clickTree.
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] { clickTree(); });
    connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { rightclickTree(pos); });

    notebook = makeNotebook(this, commander);
    layout->addWidget(notebook);
    // One flag for the three "Show Plot" buttons, made before them because each takes it in its
    // constructor. getLine and updateEntry read and write this flag, not the buttons.
    active_ = new SharedFlag(this);
    // Every field shares this callback, so an edit of one field writes the whole line again from
    // all of them.
    const auto changed = [this] { changeData(); };
    const auto add = [this] { addRemoveButton(); };

    QVBoxLayout* data = pageLayout(notebook, "Data", commander);
    showPlot[0] = new kit::checkbutton(data->parentWidget(), commander, QStringLiteral("Show Plot"), changed, active_);
    data->addWidget(showPlot[0]);
    propField = new kit::menu(data->parentWidget(), commander, QStringLiteral("Property to Plot"), {}, changed);
    data->addWidget(propField);
    rangeField = new kit::entry(data->parentWidget(), commander, QStringLiteral("Values to Plot"), changed);
    data->addWidget(rangeField);
    precisionField = new kit::entry(data->parentWidget(), commander, QStringLiteral("Precision"), changed);
    data->addWidget(precisionField);
    // "Exact" follows the family's grid; "Band" (the point-band search, which
    // alone reads "Precision") is what older projects were drawn with.
    methodField = new kit::menu(data->parentWidget(), commander, QStringLiteral("Method"),
                           {QStringLiteral("Exact"), QStringLiteral("Band")}, changed);
    data->addWidget(methodField);
    data->addWidget(new kit::button(data->parentWidget(), commander, QStringLiteral("Add Line"), add));
    data->addStretch(1);

    QVBoxLayout* smoothing = pageLayout(notebook, "Smoothing", commander);
    showPlot[1] = new kit::checkbutton(smoothing->parentWidget(), commander, QStringLiteral("Show Plot"), changed, active_);
    smoothing->addWidget(showPlot[1]);
    interpolField = new kit::menu(smoothing->parentWidget(), commander, QStringLiteral("Smoothing Spline Order"),
                             {QStringLiteral("Linear"), QStringLiteral("Quadratic"), QStringLiteral("Cubic")}, changed);
    smoothing->addWidget(interpolField);
    toleranceField = new kit::spinbox(smoothing->parentWidget(), commander, QStringLiteral("Smoothness"), numbersFrom(0, 98),
                                 changed);
    smoothing->addWidget(toleranceField);
    closeField = new kit::menu(smoothing->parentWidget(), commander, QStringLiteral("Close Contours"),
                          {QStringLiteral("Automatic"), QStringLiteral("Always"), QStringLiteral("Along Limits")},
                          changed);
    smoothing->addWidget(closeField);
    smoothing->addWidget(new kit::button(smoothing->parentWidget(), commander, QStringLiteral("Add Line"), add));
    smoothing->addStretch(1);

    QVBoxLayout* plot = pageLayout(notebook, "Plot", commander);
    // Each option page carries the line's "Show Plot", all three one state.
    showPlot[2] = new kit::checkbutton(plot->parentWidget(), commander, QStringLiteral("Show Plot"), changed, active_);
    plot->addWidget(showPlot[2]);
    plot->addWidget(new kit::button(plot->parentWidget(), commander, QStringLiteral("Line Color"), [this] { pickColor(); }));
    labelField = new kit::menu(plot->parentWidget(), commander, QStringLiteral("Label"),
                          {QStringLiteral("Show"), QStringLiteral("Hide")}, changed);
    plot->addWidget(labelField);
    styleField = new kit::menu(plot->parentWidget(), commander, QStringLiteral("Line Style"),
                          {QStringLiteral("Solid"), QStringLiteral("Dashed")}, changed);
    plot->addWidget(styleField);
    widthField = new kit::spinbox(plot->parentWidget(), commander, QStringLiteral("Line Thickness"), numbersFrom(1, 9),
                             changed);
    plot->addWidget(widthField);
    plot->addWidget(new kit::button(plot->parentWidget(), commander, QStringLiteral("Add Line"), add));
    plot->addStretch(1);

    // The fields start with the defaults of a new line.
    lines_.set("default", defaultLineSetting("Blade Angle"));
    updateEntry("default");
    // updateEntry looks its line up in lines_, so the defaults are put there for that one call.
    // Emptied here, the table starts without lines and the key "default" is not stored with the
    // page.
    lines_ = Map{};
    refreshPropertyChoices();
}

// Replaces the lines with those of the record. A record without line settings, or with settings
// that are not a map, empties the table instead of keeping the lines of the page shown before.
void interpolationPlotSettingsNotebook::updateData(const Value& record) {
    const Value* properties = record.get(kLineSettings);
    lines_ = properties && properties->isMap() ? properties->asMap() : Map{};
    refreshPropertyChoices();
    redraw();
}

// The menu lists the page's own properties first, then the property the family is interpolated
// over, then the axis choices. It is filled again on each redraw because the page and the fan's
// interpolation property can change between two calls.
void interpolationPlotSettingsNotebook::refreshPropertyChoices() {
    std::vector<std::string> choices = pageProperties(commander_.plotIndex);
    choices.push_back(screen_.interpolationProperty());
    for (const auto& c : commander_.interpolationPlotChoices) choices.push_back(c);
    propField->setValues(toQStrings(choices));
}

void interpolationPlotSettingsNotebook::redraw() {
    {
        // Clearing a tree that has a selected row would signal a selection change and run
        // clickTree in the middle of the rebuild. The block ends with this scope, so the selection
        // made further down is signalled again.
        const QSignalBlocker block(tree_);
        tree_->clear();
    }
    std::size_t k = 0;
    for (const MapEntry& line : lines_) {
        // A stored line that is not a map still gets a row, drawn from the fallbacks of an empty
        // setting; updateEntry skips such a line, so selecting it leaves the fields alone.
        const LineSetting setting = LineSetting::fromRecord(line.value.isMap() ? line.value.asMap() : Map{});
        auto* item = new QTreeWidgetItem(QStringList{QString(), QString::fromStdString(setting.propOr()),
                                                     QString::fromStdString(setting.rangeOr())});
        item->setIcon(0, QPixmap::fromImage(recolorImage(swatch_, QString::fromStdString(setting.colorOr()))));
        // Counts in map order while the rows run the other way, since each item goes in at the
        // top. With three lines, row 0 carries position 2 and row 2 carries position 0, so a row
        // number must not be used as a map position.
        item->setData(0, kRowRole, static_cast<qulonglong>(k++));
        item->setData(0, kLineRole, QString::fromStdString(line.key));
        tree_->insertTopLevelItem(0, item);
    }
    refreshPropertyChoices();
    const QString shown = propField->get();
    // The defaults name "Blade Angle", which does not suit a fan whose lines are speeds; there the
    // field turns to "RPM". This counts mainly for an empty table, where the field describes the
    // next line to add: with rows present, the selection below loads the property stored in row 0.
    if (shown == QLatin1String("Blade Angle") || shown == QLatin1String("RPM"))
        propField->set(QString::fromStdString(screen_.interpolationProperty()));
    if (tree_->topLevelItemCount() > 0) {
        // Row 0 is the last line of the map. A caller that wants another line selected has to
        // select it after redraw, as changeData does.
        selectRow(0);
        tree_->setFocus();
    }
    // With rows the selection has already set the caption through updateEntry; an empty table gets
    // its unit only from this call.
    showRangeUnit();
}

// Selects a row and loads its line. A row outside the table gives no item and changes nothing.
void interpolationPlotSettingsNotebook::selectRow(int row) {
    QTreeWidgetItem* item = tree_->topLevelItem(row);
    if (!item) return;
    tree_->setCurrentItem(item);
    item->setSelected(true);
    // Called directly as well as by signal: a row that is already selected emits no selection
    // change, and the fields would then keep their old contents.
    clickTree();
}

// The id comes from the item itself, not from its row number, so it stays right whatever order the
// rows have. An empty text means that no row is selected, which the callers test before they touch
// lines_.
std::string interpolationPlotSettingsNotebook::selectedLine() const {
    const auto selected = tree_->selectedItems();
    if (selected.isEmpty()) return {};
    return selected.front()->data(0, kLineRole).toString().toStdString();
}

void interpolationPlotSettingsNotebook::clickTree() {
    const std::string id = selectedLine();
    if (!id.empty()) updateEntry(id);
}

// Loads one stored line into the fields and color_. An unknown id, or a line that is not a map,
// leaves them as they are.
void interpolationPlotSettingsNotebook::updateEntry(const std::string& lineId) {
    const Value* line = lines_.find(lineId);
    if (!line || !line->isMap()) return;
    const LineSetting setting = LineSetting::fromRecord(line->asMap());
    // A stored key shows its text (a value of another kind shows as empty);
    // an absent key leaves the field as it is.
    const auto show = [&](const std::optional<std::string>& value, const char* key, auto&& put) {
        if (value) put(QString::fromStdString(*value));
        else if (setting.source.contains(key)) put(QString());
    };
    // Wraps a field's set() as a function of the text, so that show() can fill menus, entries and
    // spin boxes alike, and also color_, which has no field of its own.
    const auto into = [](auto* field) { return [field](const QString& text) { field->set(text); }; };
    methodField->set(QStringLiteral("Band"));  // a setting stored without a method keeps the band search
    show(setting.prop, "Prop", into(propField));
    show(setting.range, "Range", into(rangeField));
    show(setting.precision, "Precision", into(precisionField));
    show(setting.method, "Method", into(methodField));
    show(setting.interpol, "Interpol", into(interpolField));
    show(setting.tolerance, "Tolerance", into(toleranceField));
    show(setting.close, "Close", into(closeField));
    show(setting.label, "Label", into(labelField));
    show(setting.lineStyle, "ls", into(styleField));
    show(setting.lineWidth, "lw", into(widthField));
    show(setting.color, "Color", [this](const QString& text) { color_ = text; });
    if (setting.active) active_->set(*setting.active);
    // Has to follow the "Method" line above, since the field now shows the line's own method or
    // the "Band" put there in advance.
    precisionField->setEnabled(methodField->get() == QStringLiteral("Band"));
    showRangeUnit();
}

// Puts the unit of the chosen property into the caption of "Values to Plot". Blade angle and speed
// have fixed units; a known property takes the label at its index in the fan's unit system, with
// "Imperial" when the fan is not found or names none. A property without an index gets the plain
// caption.
void interpolationPlotSettingsNotebook::showRangeUnit() {
    const std::string prop = propField->get().toStdString();
    std::string unit;
    if (prop == "Blade Angle") {
        unit = "[deg]";
    } else if (prop == "RPM") {
        unit = "[RPM]";
    } else if (const auto index = propertyIndex(prop)) {
        const Value* fan = findNode(commander_.fanData, commander_.getConfig());
        const std::string units = fan ? fan->textOr("Units", "Imperial") : std::string("Imperial");
        unit = std::string(unitLabels(units)[static_cast<std::size_t>(*index)]);
        if (unit.find_first_not_of(' ') == std::string::npos) unit.clear();  // FEI has no unit
    }
    rangeField->captionLabel()->setText(unit.empty() ? QStringLiteral("Values to Plot")
                                                     : QStringLiteral("Values to Plot ") + QString::fromStdString(unit));
}

// Builds a line record from the fields, the shared flag and color_. The range goes in as typed, so
// the callers deal with an unreadable one: changeData puts the stored range back and
// addRemoveButton stops before it gets here.
Map interpolationPlotSettingsNotebook::getLine() const {
    LineSetting s;
    s.prop = propField->get().toStdString();
    s.range = rangeField->get().toStdString();
    s.interpol = interpolField->get().toStdString();
    s.label = labelField->get().toStdString();
    s.tolerance = toleranceField->get().toStdString();
    s.color = color_.toStdString();
    s.close = closeField->get().toStdString();
    s.active = active_->get();
    s.lineWidth = widthField->get().toStdString();
    s.lineStyle = styleField->get().toStdString();
    s.precision = precisionField->get().toStdString();
    s.method = methodField->get().toStdString();
    return s.toRecord();
}

// Tests whether the range text can be read and shows the result as a mark and a tool tip on the
// field. Only the kind and message of the decoded result are used; the values are dropped. A
// readable text also clears the remembered one, so the same mistake made again later is reported
// again.
bool interpolationPlotSettingsNotebook::checkRange() {
    const QString text = rangeField->get();
    const RangeResult decoded = decodeEntry(text.toStdString(), std::vector<double>{0.0, 1.0});
    const bool ok = decoded.kind != RangeResult::Kind::Error;
    const QString why = QString::fromStdString(decoded.message());
    setCheck(rangeField->indexCheck, ok, commander_);
    rangeField->control()->setToolTip(ok ? QString() : why);
    if (ok) {
        refusedRange_.clear();
    } else if (text != refusedRange_) {
        // Once per text: other fields' changes do not repeat the box.
        refusedRange_ = text;
        commander_.dialogs().showError(QStringLiteral("Error"),
                                       QStringLiteral("\"Values to Plot\": %1\nThe line keeps its last readable values.")
                                           .arg(why));
    }
    return ok;
}

// Runs after an edit of any line field and writes the fields back into the selected line. Without
// a selected row lines_ stays untouched, the fields merely describe the next line to add, and the
// commander is still told of the edit.
void interpolationPlotSettingsNotebook::changeData() {
    // Only the band search reads "Precision".
    precisionField->setEnabled(methodField->get() == QStringLiteral("Band"));
    showRangeUnit();
    const std::string id = selectedLine();
    if (!id.empty()) {
        // The line and the typed text must be taken before redraw(), which selects row 0 and
        // thereby loads another line's values into these same fields.
        Map line = getLine();
        const QString typed = rangeField->get();
        const bool readable = checkRange();
        // Points into lines_, so the old range has to be copied into the new line before the set()
        // below replaces the stored one. If "0:10" was stored and the new text cannot be read, the
        // line keeps "0:10" while its other fields take their new values.
        const Value* stored = lines_.find(id);
        if (!readable && stored && stored->isMap())
            if (const Value* range = stored->asMap().find("Range")) line.set("Range", *range);
        lines_.set(id, std::move(line));
        redraw();
        // redraw() made new items and selected the top one, so the edited line is found again by
        // its id. Without this the selection would jump to row 0 after each edit, and the next
        // edit would change the wrong line.
        for (int row = 0; row < tree_->topLevelItemCount(); ++row)
            if (tree_->topLevelItem(row)->data(0, kLineRole).toString().toStdString() == id) selectRow(row);
        // The field keeps what the user typed, with its mark.
        if (!readable) rangeField->set(typed);
    }
    commander_.updateEntry("all", QStringLiteral("Edit Line"));
}

// Lines already coloured "#000000", "#1F77B4" and "#2ca02c" give "#ff7f0e", the first free entry;
// the case of the letters does not matter. The colour of a removed line becomes free again,
// because only the present lines are looked at.
QString interpolationPlotSettingsNotebook::freshColor() const {
    // Black, then the ten colours of the usual plot cycle; the first no line
    // of the page has yet (past them all, the cycle starts over).
    static const char* const cycle[] = {"#000000", "#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd",
                                        "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};
    const std::size_t count = std::size(cycle);
    for (const char* candidate : cycle) {
        bool used = false;
        for (const MapEntry& line : lines_)
            used |= line.value.isMap() && QString::fromStdString(line.value.textOr("Color")).compare(
                                              QLatin1String(candidate), Qt::CaseInsensitive) == 0;
        if (!used) return QString::fromLatin1(candidate);
    }
    // Reached when all eleven colours are taken: 11 lines give index 0, black again, and 12 lines
    // give index 1, "#1f77b4".
    return QString::fromLatin1(cycle[lines_.size() % count]);
}

// Adds a line; removing is done by removeLine. An unreadable range stops it before anything is
// stored, because a new line has no earlier range to fall back on as an edited one has.
void interpolationPlotSettingsNotebook::addRemoveButton() {
    if (!checkRange()) return;
    // The fields as a new line in a colour of its own; the new line is the
    // selected row from now on.
    Map line = getLine();
    // Replaces the colour getLine took from color_, which belongs to the line loaded last;
    // otherwise the new line would look like the one it was copied from.
    line.set("Color", freshColor().toStdString());
    lines_.set(nextLineId(lines_), std::move(line));
    redraw();
    commander_.updateEntry("all", QStringLiteral("Add Line"));
}

void interpolationPlotSettingsNotebook::removeLine() {
    const std::string id = selectedLine();
    // erase() tells whether the id was there, so a line that is already gone causes neither a
    // redraw nor an edit reported to the commander.
    if (id.empty() || !lines_.erase(id)) return;
    redraw();
    commander_.updateEntry("all", QStringLiteral("Remove Line"));
}

// The menu is made on first use and then kept, owned by this widget. The action is connected
// inside the same block, so it is connected once; connecting on each call would remove several
// lines with one click.
QMenu* interpolationPlotSettingsNotebook::lineMenu() {
    if (!menu_) {
        menu_ = new QMenu(this);
        commander_.styleMenu(menu_);
        connect(menu_->addAction(QStringLiteral("Remove Line")), &QAction::triggered, this, [this] {
            // Only the row the menu was opened on is removed.
            if (menu_->property("row").toBool()) removeLine();
        });
    }
    return menu_;
}

void interpolationPlotSettingsNotebook::rightclickTree(const QPoint& pos) {
    QTreeWidgetItem* item = tree_->itemAt(pos);
    if (item) {
        // Moves the selection to the row under the pointer first, since removeLine works on the
        // selected line and not on the clicked position.
        tree_->setCurrentItem(item);
        item->setSelected(true);
    }
    QMenu* m = lineMenu();
    // popup() returns at once and the action fires later, so the menu itself carries the note
    // whether a row was hit. On empty space the note is false, and "Remove Line" then leaves the
    // selected line in place.
    m->setProperty("row", item != nullptr);
    m->popup(tree_->viewport()->mapToGlobal(pos));
}

void interpolationPlotSettingsNotebook::pickColor() {
    const QColor picked = commander_.dialogs().chooseColor(QColor(color_), QStringLiteral("Line Color"));
    // A cancelled dialog returns an invalid colour; the line keeps the one it has.
    if (!picked.isValid()) return;
    // Stored before changeData(), which reads color_ through getLine. The form is "#rrggbb", the
    // same as the entries freshColor compares with.
    color_ = picked.name(QColor::HexRgb);
    changeData();
}

// Returns a copy in which pure black takes the given colour; other colours stay, and so does the
// transparency of each pixel. With "#1f77b4" a pixel of 0, 0, 0, 128 becomes 31, 119, 180, 128. A
// text that is no colour gives the picture unchanged.
QImage interpolationPlotSettingsNotebook::recolorImage(const QImage& image, const QString& color) {
    // This format stores the bytes as red, green, blue, alpha on every platform, which the indexes
    // 0 to 2 and the step of 4 below depend on.
    QImage out = image.convertToFormat(QImage::Format_RGBA8888);
    const QColor c(color);
    if (!c.isValid()) return out;
    const uchar r = static_cast<uchar>(c.red()), g = static_cast<uchar>(c.green()), b = static_cast<uchar>(c.blue());
    for (int y = 0; y < out.height(); ++y) {
        uchar* px = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x, px += 4) {
            if (px[0] == 0 && px[1] == 0 && px[2] == 0) {
                px[0] = r;
                px[1] = g;
                px[2] = b;
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------- screen

interpolationPlot::interpolationPlot(Commander& commander, QWidget* parent) : SettingScreen(commander, parent) {
    paintBackground(this, commander);

    auto* scrolled = new ScrolledWindow(this, commander.color("bglight"));
    QWidget* inner = scrolled->scrollwindow;
    auto* grid = new QGridLayout(inner);
    grid->setVerticalSpacing(static_cast<int>(commander.objectDistance));
    int row = 0;
    grid->addWidget(new kit::heading(inner, commander, QStringLiteral("Plot Settings: Processed Data")), row++, 0);

    notebook = makeNotebook(inner, commander);
    // The two callbacks differ only in the name they pass; changeData treats "Prop" and "all"
    // alike and writes both axis labels anew.
    const auto prop = [this] { changeData("Prop"); };
    const auto all = [this] { changeData("all"); };
    const QStringList axisChoices = toQStrings(commander.interpolationPlotChoices);

    QVBoxLayout* axis = pageLayout(notebook, "Axis", commander);
    yChoice = new kit::menu(axis->parentWidget(), commander, QStringLiteral("Y-Axis Property"), axisChoices, prop);
    xChoice = new kit::menu(axis->parentWidget(), commander, QStringLiteral("X-Axis Property"), axisChoices, prop);
    QStringList rawChoices{QStringLiteral("None")};
    // The length is passed along because such a name need not end in a zero byte.
    for (auto name : dataIndices) rawChoices << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    rawData = new kit::menu(axis->parentWidget(), commander, QStringLiteral("Plot Raw Data"), rawChoices, prop);
    for (QWidget* w : {static_cast<QWidget*>(yChoice), static_cast<QWidget*>(xChoice), static_cast<QWidget*>(rawData)})
        axis->addWidget(w);
    axis->addStretch(1);

    QVBoxLayout* labels = pageLayout(notebook, "Label", commander);
    title = new kit::entry(labels->parentWidget(), commander, QStringLiteral("Plot Title"), [this] { changeData("Title"); });
    yLabel = new kit::entry(labels->parentWidget(), commander, QStringLiteral("Y-Axis Label"), [this] { changeData("Label"); });
    xLabel = new kit::entry(labels->parentWidget(), commander, QStringLiteral("X-Axis Label"), [this] { changeData("Label"); });
    for (QWidget* w : {static_cast<QWidget*>(title), static_cast<QWidget*>(yLabel), static_cast<QWidget*>(xLabel)})
        labels->addWidget(w);
    labels->addStretch(1);

    QVBoxLayout* scaling = pageLayout(notebook, "Scaling", commander);
    scaleOption = new kit::menu(scaling->parentWidget(), commander, QStringLiteral("Plot scaled version"),
                           {QStringLiteral("Original only"), QStringLiteral("All combinations"), QStringLiteral("Pairs")},
                           all);
    QStringList maps;
    for (const auto& choice : commander.colorMaps) maps << QString::fromStdString(choice.first);
    colormap = new kit::menu(scaling->parentWidget(), commander, QStringLiteral("Color map"), maps, all);
    rpmScale = new kit::entry(scaling->parentWidget(), commander, QStringLiteral("RPM Values"), all);
    diameterScale = new kit::entry(scaling->parentWidget(), commander, QStringLiteral("Diameter Values"), all);
    // The site air the map is drawn at; empty: standard air, as the lab rated the fan.
    density = new kit::entry(scaling->parentWidget(), commander, QStringLiteral("Site Air Density"),
                             [this] { changeDensity(); });
    density->control()->setPlaceholderText(QStringLiteral("standard air"));
    for (QWidget* w : {static_cast<QWidget*>(scaleOption), static_cast<QWidget*>(colormap),
                       static_cast<QWidget*>(rpmScale), static_cast<QWidget*>(diameterScale),
                       static_cast<QWidget*>(density)})
        scaling->addWidget(w);
    scaling->addStretch(1);
    grid->addWidget(notebook, row++, 0);

    grid->setRowMinimumHeight(row++, static_cast<int>(commander.frameDistance));
    grid->addWidget(new kit::heading(inner, commander, QStringLiteral("Plot Objects")), row++, 0);
    lineTable = new interpolationPlotSettingsNotebook(commander, *this, inner);
    grid->addWidget(lineTable, row++, 0);
    grid->setRowMinimumHeight(row++, static_cast<int>(commander.frameDistance));
    grid->addWidget(new kit::button(inner, commander, QStringLiteral("Apply to all"),
                               [&commander] { commander.applyEntryToFanFamily(); }),
                    row++, 0);
    grid->setRowStretch(row, 1);

    // redraw() writes to every field of the upper notebook, so it has to wait until they all
    // exist. The default entry gives them contents until updateFrame brings the commander's
    // record.
    record_ = Value(defaultPlotEntry("Blade Angle"));
    redraw();
}

std::string interpolationPlot::interpolationProperty() const {
    return record_.textOr(kInterpolationProperty, "Blade Angle");
}

// The order matters: the table's updateData asks interpolationProperty(), which reads record_.
// With the old record still in place, the table would offer the property of the fan shown before.
void interpolationPlot::updateFrame() {
    record_ = commander.getEntryData();
    redraw();
    lineTable->updateData(record_);
}

// Fills the fields from record_. A setting missing from the axis map shows as empty text; a record
// with no axis map, or an empty one, leaves the fields as they are, except that the density goes
// back to none.
void interpolationPlot::redraw() {
    const Value* axis = record_.get(kAxis);
    if (axis && axis->isMap() && !axis->asMap().empty()) {
        const AxisSettings a = AxisSettings::fromRecord(axis->asMap());
        const auto text = [](const std::optional<std::string>& value) { return QString::fromStdString(value.value_or("")); };
        yChoice->set(text(a.yChoice));
        xChoice->set(text(a.xChoice));
        rawData->set(text(a.rawData));
        title->set(text(a.title));
        yLabel->set(text(a.yLabel));
        xLabel->set(text(a.xLabel));
        scaleOption->set(text(a.scaleOption));
        colormap->set(text(a.colormap));
        rpmScale->set(text(a.rpmScale));
        diameterScale->set(text(a.diameterScale));
        density_ = a.density;
    } else {
        density_.reset();
    }
    density->set(QString::fromStdString(density_.value_or("")));
    // The field now shows the stored density, so a mark left by a refused text no longer applies.
    // Forgetting that text lets it be reported again if it is typed on this page.
    density->indexCheck->clear();
    refusedDensity_.clear();
    // The density in the fan's unit system.
    const Value* fan = findNode(commander.fanData, commander.getConfig());
    const bool metric = fan && fan->textOr("Units", "Imperial") != "Imperial";
    density->captionLabel()->setText(metric ? QStringLiteral("Site Air Density [kg/m3]")
                                            : QStringLiteral("Site Air Density [lb/ft3]"));
    // The speeds of a speed-line fan are its own lines: nothing to scale to.
    rpmScale->setEnabled(interpolationProperty() != "RPM");
}

// Checks the typed density before the page takes it. The surrounding spaces are cut, a scratch
// AxisSettings lets mapDensity judge the text, and an empty text is accepted as "no density
// given".
void interpolationPlot::changeDensity() {
    const QString text = density->get().trimmed();
    AxisSettings typed;
    typed.density = text.toStdString();
    const bool ok = text.isEmpty() || mapDensity(typed);
    setCheck(density->indexCheck, ok, commander);
    if (!ok) {
        // Once per text: the page keeps the density it had.
        if (text != refusedDensity_) {
            refusedDensity_ = text;
            commander.dialogs().showError(
                QStringLiteral("Error"),
                QStringLiteral("The site air density \"%1\" must be a number greater than 0.\nThe map keeps its last "
                               "density.")
                    .arg(text));
        }
        return;
    }
    refusedDensity_.clear();
    // Only an accepted text gets here. density_ is what updateData stores, so after a refusal the
    // record still holds the last good density even though the field shows the refused text.
    density_ = text.isEmpty() ? std::nullopt : std::optional<std::string>(text.toStdString());
    changeData("all");
}

// Takes the choices for both axes with their units. The two lists belong together by position:
// units[2] is the unit of choices[2].
void interpolationPlot::changePlotChoices(const std::vector<std::string>& choices,
                                          const std::vector<std::string>& units) {
    choices_ = choices;
    units_ = units;
    yChoice->setValues(toQStrings(choices));
    xChoice->setValues(toQStrings(choices));
}

// Stops at the end of the shorter list, so a choice without a unit at its position is treated like
// an unknown one and gets a single space.
QString interpolationPlot::unitOf(const QString& choice) const {
    for (std::size_t i = 0; i < choices_.size() && i < units_.size(); ++i)
        if (choices_[i] == choice.toStdString()) return QString::fromStdString(units_[i]);
    return QStringLiteral(" ");
}

// "Prop" and "all" build both axis labels from the chosen properties, which replaces labels typed
// by hand, and go on as "all". "Title" and "Label" skip that step, so a typed label stays, and
// pass their own name to the commander.
void interpolationPlot::changeData(const std::string& plot) {
    std::string kind = plot;
    if (kind == "Prop" || kind == "all") {
        // The property with its unit in the fan's own unit system.
        const auto labelFor = [this](const QString& choice) {
            // The commander's units come first, looked up by the property's index; a choice
            // without an index, or with one past that list, takes its unit from the list given to
            // changePlotChoices.
            const auto p = propertyIndex(choice.toStdString());
            if (p && static_cast<std::size_t>(*p) < commander.units.size())
                return choice + QLatin1Char(' ') + QString::fromStdString(commander.units[static_cast<std::size_t>(*p)]);
            return choice + QLatin1Char(' ') + unitOf(choice);
        };
        yLabel->set(labelFor(yChoice->get()));
        xLabel->set(labelFor(xChoice->get()));
        kind = "all";
    }
    commander.updateEntry(kind);
}

// Builds the page's record from what the fields show now, without changing record_. The density
// comes from density_ instead of its field, which may hold a refused text.
Value interpolationPlot::updateData() const {
    AxisSettings axis;
    axis.xLabel = xLabel->get().toStdString();
    axis.yLabel = yLabel->get().toStdString();
    axis.xChoice = xChoice->get().toStdString();
    axis.yChoice = yChoice->get().toStdString();
    axis.title = title->get().toStdString();
    axis.rawData = rawData->get().toStdString();
    axis.rpmScale = rpmScale->get().toStdString();
    axis.diameterScale = diameterScale->get().toStdString();
    axis.scaleOption = scaleOption->get().toStdString();
    axis.colormap = colormap->get().toStdString();
    axis.density = density_;  // absent unless set, so a page without one is stored as before
    Map record;
    record.set(kAxis, axis.toRecord());
    record.set(kLineSettings, lineTable->lines());
    // No field here edits this property, so it is carried over from the loaded record. Without it
    // a page stored for a speed-line fan would read back as "Blade Angle", the fallback in
    // interpolationProperty().
    if (const Value* ip = record_.get(kInterpolationProperty)) record.set(kInterpolationProperty, *ip);
    return Value(std::move(record));
}

Value interpolationPlot::get() const { return updateData(); }

}  // namespace brovik
