// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/NewFanSettings.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>

#include "Commander.h"
#include "Dialogs.h"
#include "fan/ImportArguments.h"
#include "fan/ImportFan.h"
#include "files/FileAccess.h"
#include "model/NumberText.h"
#include "model/TreeKeys.h"
#include "widgets/Kit.h"

namespace brovik {

namespace {

// Builds the import form and turns its fields into one arguments record. Fields are registered
// under text keys in widgets and their marks in indexCheck, so filling, checking and reading go by
// key. Opening a workbook sets the dataset name, lists what can be imported, fills the fields from
// the keyword sheet and then checks them. Lists that depend on another field are refilled by the
// change actions, which also run directly at start and after a fill. The marks only inform the
// user: get() builds the record from the current texts without consulting them.
const QString kColumnPrefix = QStringLiteral("Column in Spreadsheet for \n");

QString q(const std::string& s) { return QString::fromStdString(s); }

QStringList qList(const std::vector<std::string>& v) {
    QStringList out;
    for (const auto& s : v) out << q(s);
    return out;
}

// Offers 27 texts, "none" and then A to Z. getColumns() reads these same texts back and accepts
// single letters, so a choice such as "AA" added here would come out there as -1.
QStringList columnChoices() {
    QStringList out{QStringLiteral("none")};
    for (char c = 'A'; c <= 'Z'; ++c) out << QString(QChar(c));
    return out;
}

// A notebook page: fields one per row in column 1, below a first row
// frameDistance high and right of a first column half frameDistance wide.
struct Page {
    QWidget* widget;
    QGridLayout* grid;
    int row = 1;
    // The row counter moves on after each use, so once a page is complete it names the first free
    // row; the constructor gives that row the stretch, which keeps the fields at the top.
    void add(QWidget* w) { grid->addWidget(w, row++, 1); }
    void space(int height) { grid->setRowMinimumHeight(row++, height); }
};

// The layout's own margins are zero; the empty row 0 and column 0 serve as margins instead. The
// returned struct merely points at the page and its layout, which Qt's parent chain owns, so
// copying or dropping it is harmless.
Page makePage(QTabWidget* notebook, const Look& look, const QString& title) {
    auto* w = new QWidget(notebook);
    paintBackground(w, look);
    auto* grid = new QGridLayout(w);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(static_cast<int>(look.objectDistance));
    grid->setRowMinimumHeight(0, static_cast<int>(look.frameDistance));
    grid->setColumnMinimumWidth(0, static_cast<int>(look.frameDistance / 2));
    grid->setColumnStretch(1, 1);
    notebook->addTab(w, QStringLiteral("  ") + title + QStringLiteral("  "));
    return Page{w, grid};
}

}  // namespace

// Every field has to be created and registered before the change actions at the end run, because
// they look fields up by key and use the result directly. A new dependent field therefore belongs
// above those calls.
newFanSettings::newFanSettings(Commander& commander, QWidget* parent) : SettingScreen(commander, parent) {
    const Look& look = commander;
    paintBackground(this, look);

    auto* scrolled = new ScrolledWindow(this, look.color("bglight"));
    QWidget* inner = scrolled->scrollwindow;
    auto* column = new QGridLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setHorizontalSpacing(0);
    column->setVerticalSpacing(static_cast<int>(look.objectDistance));
    const int gap = static_cast<int>(look.frameDistance);
    int row = 0;
    column->setRowMinimumHeight(row++, gap);
    column->addWidget(new kit::heading(inner, look, QStringLiteral("Import Fan Data")), row++, 0);
    column->setRowMinimumHeight(row++, gap / 2);

    notebook_ = new QTabWidget(inner);
    notebook_->setObjectName(QStringLiteral("notebook"));
    notebook_->setDocumentMode(true);
    notebook_->tabBar()->setFont(look.boldFont);
    notebook_->setStyleSheet(QStringLiteral("QTabWidget::pane { border: none; background: %1; }")
                                 .arg(look.color("bglight").name()));
    column->addWidget(notebook_, row++, 0);
    column->setRowMinimumHeight(row++, gap / 2);
    // The callback writes this->commander because a plain commander would name the constructor's
    // parameter, which the capture list does not include; the member is what remains reachable
    // when the button is pressed later.
    importButton_ = new kit::button(inner, look, QStringLiteral("Import Data"), [this] { this->commander.importNewFan(); });
    importButton_->setObjectName(QStringLiteral("Import Data"));
    column->addWidget(importButton_, row++, 0);
    column->setRowStretch(row, 1);

    // The entries take their first texts from the same defaults that fillFromKeywords() starts
    // from, so a fresh form and a newly opened workbook begin alike.
    const Map start = defaultImportFields();
    auto startText = [&](const std::string& key) { return q(start.at(key).asText()); };
    // Registers a field: its key becomes the object name, the widget joins widgets in creation
    // order and its mark becomes reachable by key. A field that skips this step is missed by
    // fieldTexts() and by the keyword fill.
    auto keep = [this](const std::string& key, kit::field* w) {
        w->setObjectName(q(key));
        widgets.emplace_back(key, w);
        indexCheck[key] = w->indexCheck;
    };
    auto makeEntry = [&](QWidget* page, const std::string& key, const QString& caption, Command command) {
        auto* w = new kit::entry(page, look, caption, std::move(command));
        w->set(startText(key));
        keep(key, w);
        return w;
    };
    // Unlike makeEntry, this sets no start text. The two menus created with empty lists get their
    // first texts from fanTypeChanged() at the end of the constructor.
    auto makeMenu = [&](QWidget* page, const std::string& key, const QString& caption, const QStringList& values,
                        Command command = {}) {
        auto* w = new kit::menu(page, look, caption, values, std::move(command));
        keep(key, w);
        return w;
    };

    // "Input"
    Page input = makePage(notebook_, look, QStringLiteral("Input"));
    openButton_ = new kit::button(input.widget, look, QStringLiteral("Open File"), [this] { openFile(); });
    openButton_->setObjectName(QStringLiteral("Open File"));
    // The button gets a mark under "Open" but no place in widgets: it can show success or failure,
    // yet has no text to read or fill.
    indexCheck["Open"] = openButton_->indexCheck;
    input.add(openButton_);
    input.add(makeEntry(input.widget, "Dataset Name", QStringLiteral("Dataset Name"), [this] { checkName(); }));
    input.add(makeMenu(input.widget, "Interpolation Property", QStringLiteral("Property to Interpolate along"),
                       {QStringLiteral("Blade Angle"), QStringLiteral("RPM")},
                       [this] { interpolationPropertyChanged(); }));
    input.add(makeMenu(input.widget, "Units", QStringLiteral("Units"),
                       {QStringLiteral("Imperial"), QStringLiteral("Metric")}, [this] { unitsChanged(); }));
    // The list is registered for its mark and key only. It is neither entry, menu nor spinbox, so
    // fieldTexts() passes over it and its selection travels through getSpreadsheet() instead.
    fanBox_ = new kit::listbox(input.widget, look, QStringLiteral("Data to Import:"));
    keep("Import Fanbox", fanBox_);
    input.add(fanBox_);
    input.grid->setRowStretch(input.row, 1);

    // "Data": the nine column fields.
    Page data = makePage(notebook_, look, QStringLiteral("Data"));
    const QStringList columns = columnChoices();
    for (const std::string& key : importColumnFields()) {
        // The key "Property" differs from what the user sees: interpolationPropertyChanged()
        // rewrites this caption with the chosen property, while the other column fields keep their
        // key as caption.
        const QString name = key == "Property" ? QStringLiteral("Blade Angle") : q(key);
        auto* w = new kit::spinbox(data.widget, look, kColumnPrefix + name, columns, [this] { checkColumns(); });
        keep(key, w);
        data.add(w);
    }
    data.space(gap);
    data.grid->setRowStretch(data.row, 1);

    // "Fan and Motor"
    Page fan = makePage(notebook_, look, QStringLiteral("Fan and Motor"));
    fan.add(makeEntry(fan.widget, "Fan Outlet Diameter", QStringLiteral("Fan Outlet Diameter"),
                      [this] { checkDiameter(); }));
    fan.add(makeMenu(fan.widget, "Motor Drive", QStringLiteral("Motor Drive"),
                     {QStringLiteral("Direct"), QStringLiteral("V-Belt")}));
    fan.add(makeMenu(fan.widget, "Supply Frequency", QStringLiteral("Supply Frequency"),
                     {QStringLiteral("60 Hz"), QStringLiteral("50 Hz")}));
    fan.space(gap);
    fan.add(makeMenu(fan.widget, "Fan Type", QStringLiteral("Fan type"), qList(fanTypes()),
                     [this] { fanTypeChanged(); }));
    // This menu and the installation menu below start empty, since their choices depend on the fan
    // type; one call of fanTypeChanged() fills both.
    fan.add(makeMenu(fan.widget, "Fan Specification", QString(), {}, [this] { specificationChanged(); }));
    auto* installation = makeMenu(fan.widget, "Fan Installation", QString(), {});
    installation->changeSize(static_cast<int>(65 * look.screenScale));
    fan.add(installation);
    fan.space(gap);
    fan.add(makeEntry(fan.widget, "Measured RPM", QStringLiteral("Measured RPM"), [this] { checkMeasuredRpm(); }));
    fan.grid->setRowStretch(fan.row, 1);

    // Long captions wrap inside their column, so the controls and marks keep
    // their place within the screen's width.
    for (kit::field* f : findChildren<kit::field*>()) f->captionLabel()->setWordWrap(true);

    // Start values: the property column's label, then the "Fan Specification" and
    // installation lists of the first fan type.
    interpolationPropertyChanged();
    fanTypeChanged();
    unitsChanged();
}

// Changes the caption only and converts nothing: a diameter of 24 typed under Imperial still reads
// 24 after switching to Metric, now captioned in metres.
void newFanSettings::unitsChanged() {
    // The diameter is read in inches for Imperial families, metres for Metric.
    const bool metric = menuField("Units")->get() == QStringLiteral("Metric");
    entryField("Fan Outlet Diameter")->captionLabel()->setText(
        metric ? QStringLiteral("Fan Outlet Diameter [m]") : QStringLiteral("Fan Outlet Diameter [in]"));
}

// ---------------------------------------------------------------- access

kit::field* newFanSettings::widget(const std::string& key) const {
    for (const auto& [k, w] : widgets)
        if (k == key) return w;
    return nullptr;
}

// These lookups give null both for an unknown key and for a field of another kind. Callers in this
// class dereference the result at once, so a key must stay registered with the kind of widget
// asked for here.
kit::entry* newFanSettings::entryField(const std::string& key) const { return dynamic_cast<kit::entry*>(widget(key)); }
kit::menu* newFanSettings::menuField(const std::string& key) const { return dynamic_cast<kit::menu*>(widget(key)); }
kit::spinbox* newFanSettings::columnField(const std::string& key) const { return dynamic_cast<kit::spinbox*>(widget(key)); }

void newFanSettings::mark(const std::string& key, bool ok) {
    // Indexing the map with an unregistered key inserts a null pointer, which the condition then
    // skips, so such a call draws nothing.
    if (QLabel* m = indexCheck[key]) setCheck(m, ok, commander);
}

QString newFanSettings::getName() const { return entryField("Dataset Name")->get(); }

// Sorting makes the result independent of the order in which the list reports its selection: rows
// reported as 2, 0 come out as 0, 2. No selection gives an empty list.
std::vector<long long> newFanSettings::getSpreadsheet() const {
    std::vector<long long> out;
    for (int p : fanBox_->curselection()) out.push_back(p);
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<long long> newFanSettings::getColumns() const {
    std::vector<long long> out;
    for (const std::string& key : importColumnFields()) {
        const QString text = columnField(key)->get();
        // Accepts exactly one capital letter: "C" gives 67 - 65 = 2, while "c", "AA" and an empty
        // text end up as -1, just like "none".
        if (text.size() == 1 && text[0] >= QChar('A') && text[0] <= QChar('Z'))
            out.push_back(text[0].unicode() - 'A');
        else
            out.push_back(-1);
    }
    out.push_back(-1);
    return out;
}

Map newFanSettings::fieldTexts() const {
    Map out;
    // The kind of widget decides how its text is read. A disabled field is read like the others,
    // so "Measured RPM" is in the map even while it is switched off.
    for (const auto& [key, w] : widgets) {
        if (auto* e = dynamic_cast<kit::entry*>(w)) out.set(key, Value(e->get().toStdString()));
        else if (auto* m = dynamic_cast<kit::menu*>(w)) out.set(key, Value(m->get().toStdString()));
        else if (auto* s = dynamic_cast<kit::spinbox*>(w)) out.set(key, Value(s->get().toStdString()));
    }
    return out;
}

// The conversion happens in importArguments(), and its exceptions pass straight through to the
// caller. Columns go in as the texts of their fields; getColumns() takes no part here.
Value newFanSettings::get() const {
    return Value(importArguments(fieldTexts(), filename.toStdString(), getSpreadsheet()));
}

// ---------------------------------------------------------------- change actions

void newFanSettings::interpolationPropertyChanged() {
    const QString property = menuField("Interpolation Property")->get();
    columnField("Property")->captionLabel()->setText(kColumnPrefix + property);
    // Speeds come from the property column when the property is RPM, so the separate speed field
    // is switched off. Its text is kept, but its mark is cleared, as an earlier verdict would
    // otherwise remain beside a disabled field.
    entryField("Measured RPM")->control()->setEnabled(property != QStringLiteral("RPM"));
    if (property == QStringLiteral("RPM")) indexCheck["Measured RPM"]->clear();
}

// Replaces the specification list, shows its first choice and then refills the installations,
// which depend on both type and specification; hence specificationChanged() must come last. An
// empty list shows a blank text. Earlier choices are lost, which is why settleDependentFields()
// saves them beforehand.
void newFanSettings::fanTypeChanged() {
    kit::menu* fanSpec = menuField("Fan Specification");
    const QStringList specs = qList(fanSpecifications(menuField("Fan Type")->get().toStdString()));
    fanSpec->setValues(specs);
    fanSpec->set(specs.isEmpty() ? QString() : specs.front());
    specificationChanged();
}

// Reads type and specification from their menus, so both must already be set. The first
// installation is shown even if the former one also occurs in the new list.
void newFanSettings::specificationChanged() {
    kit::menu* installation = menuField("Fan Installation");
    const QStringList texts = qList(fanInstallations(menuField("Fan Type")->get().toStdString(),
                                                     menuField("Fan Specification")->get().toStdString()));
    installation->setValues(texts);
    installation->set(texts.isEmpty() ? QString() : texts.front());
}

// A name passes when it is not empty and no family is stored under it. If the input data is absent
// or is no map, no name counts as taken.
void newFanSettings::checkName() {
    const std::string name = getName().toStdString();
    const Value* input = commander.fanData.get(kInputData);
    const bool taken = input && input->isMap() && input->asMap().find(name) != nullptr;
    mark("Dataset Name", !name.empty() && !taken);
}

void newFanSettings::checkDiameter() {
    std::string text = entryField("Fan Outlet Diameter")->get().toStdString();
    // A decimal comma is accepted by turning it into a point, so "0,63" is tested as "0.63". This
    // happens in a local copy; the field keeps what was typed.
    std::replace(text.begin(), text.end(), ',', '.');
    mark("Fan Outlet Diameter", parseDouble(text).has_value());
}

void newFanSettings::checkMeasuredRpm() {
    kit::entry* field = entryField("Measured RPM");
    // A speed family carries its speeds in its lines: the field is off then.
    if (!field->control()->isEnabled()) {
        indexCheck["Measured RPM"]->clear();
        return;
    }
    mark("Measured RPM", measuredRpmReadable(field->get().toStdString()));
}

void newFanSettings::checkColumns() {
    auto none = [this](const char* key) { return columnField(key)->get() == QStringLiteral("none"); };
    // All column marks are first set to good and the rules below then withdraw some, so a mark
    // left from an earlier check cannot survive once its cause is gone.
    for (const std::string& key : importColumnFields()) mark(key, true);
    if (menuField("Interpolation Property")->get() == QStringLiteral("none")) mark("Interpolation Property", false);
    if (none("Property")) mark("Property", false);
    if (none("Volume Flow")) mark("Volume Flow", false);
    // One pressure column is enough. With static in B and total at "none" both keep their good
    // mark; only when both are "none" are both refused.
    if (none("Static Pressure") && none("Total Pressure")) {
        mark("Static Pressure", false);
        mark("Total Pressure", false);
    }
    // The same applies to this group of three: a single chosen column satisfies it, and all three
    // are marked only when none is chosen.
    if (none("Shaft Power") && none("Static Efficiency") && none("Total Efficiency")) {
        mark("Shaft Power", false);
        mark("Static Efficiency", false);
        mark("Total Efficiency", false);
    }
    mark("Units", true);
}

// ---------------------------------------------------------------- opening a workbook

void newFanSettings::openFile() {
    const QString path = commander.dialogs().openFileName(QStringLiteral("Select File"), commander.lastFolder(),
                                                          QStringLiteral("Workbooks (*.xlsx *.xls);;All files (*)"));
    // An empty path leaves the remembered folder alone but is still handed on, and openWorkbook()
    // then reports it as a file that cannot be found.
    if (!path.isEmpty()) commander.rememberFolder(path);
    openWorkbook(path);
}

void newFanSettings::openWorkbook(const QString& path) {
    filename = path;
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        commander.dialogs().showError(QStringLiteral("Cannot find file"), QStringLiteral("The file cannot be found."));
        return;
    }
    // The name has to be set before fillFromKeywords() runs, because that method carries the
    // current name over into its fresh set of fields.
    entryField("Dataset Name")->set(q(datasetNameFromPath(path.toStdString())));
    checkName();

    const auto refuseWorkbook = [&](const char* why) {
        mark("Open", false);
        commander.dialogs().showError(QStringLiteral("Error"), QStringLiteral("The file does not contain fan data.\n\n") +
                                                                   q(openErrorLine(path.toStdString(), why)));
    };
    // The names are read into a local list first, so a workbook that cannot be read returns before
    // the entries on screen are replaced.
    std::vector<std::string> names;
    try {
        names = commander.readFanNames(path);
    } catch (const Error& e) {
        refuseWorkbook(e.what());
        return;
    } catch (const std::exception& e) {
        refuseWorkbook(e.what());  // a failure outside the reader's own: the same box
        return;
    }
    mark("Open", true);
    fanBox_->erase(0, -1);
    for (const auto& name : names) fanBox_->insert(-1, q(name));
    fanBox_->selection_set();
    // The mark follows the actual selection, so a workbook that yields no names gets the bad mark
    // here although "Open" is marked good.
    setCheck(fanBox_->indexCheck, !fanBox_->curselection().empty(), commander);

    checkColumns();
    fillFromKeywords();
    // Checked again after the fill so the marks match the new texts. The speed check relies on the
    // field's enabled state, which the fill has settled by now.
    checkDiameter();
    checkMeasuredRpm();
    checkColumns();
}

void newFanSettings::fillFromKeywords() {
    std::vector<std::string> keys;
    for (const auto& [key, w] : widgets) keys.push_back(key);
    Map values;
    try {
        values = commander.readFanSettings(filename, keys);
    } catch (const std::exception&) {
        values = Map{};  // no keyword sheet to read: every field starts afresh
    }
    // Each workbook starts from the start values, never from the fields of
    // the one opened before: what its keyword sheet does not say stays
    // neutral. The dataset name is the one taken from the file's name.
    Map fields = defaultImportFields();
    fields.set("Dataset Name", Value(getName().toStdString()));
    applyKeywordValues(fields, values);
    for (const auto& [key, w] : widgets) {
        const Value* v = fields.find(key);
        // A key without a text value leaves its field as it is.
        if (!v || !v->isText()) continue;
        const QString text = q(v->asText());
        if (auto* e = dynamic_cast<kit::entry*>(w)) e->set(text);
        else if (auto* m = dynamic_cast<kit::menu*>(w)) m->set(text);
        else if (auto* s = dynamic_cast<kit::spinbox*>(w)) s->set(text);
    }
    // Needed after the loop, since the texts were set one by one while the dependent lists may
    // still belong to the previous fan type.
    settleDependentFields();
}

void newFanSettings::settleDependentFields() {
    // The lists and states that follow other fields: the housings of the fan
    // type and the installations of the housing (the texts set stay shown,
    // also one that is no choice of its list), the property column's label
    // and the measured speed's state.
    kit::menu* housing = menuField("Fan Specification");
    kit::menu* installation = menuField("Fan Installation");
    // Both texts must be saved before fanTypeChanged(), which overwrites them with the first
    // choices of the new lists.
    const QString housingText = housing->get(), installationText = installation->get();
    fanTypeChanged();
    housing->set(housingText);
    // With specifications A and B and the text B, fanTypeChanged() has listed A's installations,
    // so they are listed again for B. For a text outside the list this refill is skipped.
    if (housing->values().contains(housingText)) specificationChanged();
    // Restored last, because specificationChanged() puts the first installation in its place.
    installation->set(installationText);
    interpolationPropertyChanged();
    unitsChanged();
}

}  // namespace brovik
