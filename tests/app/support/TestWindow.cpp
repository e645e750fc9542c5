// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestWindow.h"

#include "model/NumberText.h"
#include "model/Records.h"

namespace brovik::test {

// Gives app tests a real main window whose dialogs are answered from queues, plus small project
// trees built in memory. A test fills the queues before it triggers an action; answers are then
// taken from the front, so they must be queued in the order the window asks. An empty queue acts
// as a cancel or a no, so a dialog without an answer ends instead of waiting for a user. In the
// trees, child records sit beside setting keys in the same map, and families hold fans, which hold
// lines.
Answer ScriptedDialogs::askYesNoCancel(const QString& title, const QString& text) {
    questions.push_back(title + "|" + text);
    if (answers.empty()) return Answer::Cancel;
    const Answer a = answers.front();
    answers.pop_front();
    return a;
}

bool ScriptedDialogs::askYesNo(const QString& title, const QString& text) {
    questions.push_back(title + "|" + text);
    if (yesNo.empty()) return false;
    const bool a = yesNo.front();
    yesNo.pop_front();
    return a;
}

void ScriptedDialogs::showError(const QString& title, const QString& text) { errors.push_back(title + "|" + text); }
void ScriptedDialogs::showInfo(const QString& title, const QString& text) { infos.push_back(title + "|" + text); }

namespace {
// The front is copied before pop_front destroys it. An empty queue gives a null string, as Qt's
// own file dialogs do on cancel. The open, save and folder dialogs share one queue, so their names
// must be queued in the order the dialogs come up.
QString next(std::deque<QString>& q) {
    if (q.empty()) return {};
    QString s = q.front();
    q.pop_front();
    return s;
}
}  // namespace

QString ScriptedDialogs::openFileName(const QString& title, const QString& startDir, const QString& filter) {
    fileDialogs.push_back(title + "|" + startDir + "|" + filter);
    return next(fileNames);
}
QString ScriptedDialogs::saveFileName(const QString& title, const QString& startDir, const QString& filter) {
    fileDialogs.push_back(title + "|" + startDir + "|" + filter);
    return next(fileNames);
}
QString ScriptedDialogs::folderName(const QString& title, const QString& startDir) {
    fileDialogs.push_back(title + "|" + startDir);
    return next(fileNames);
}
QColor ScriptedDialogs::chooseColor(const QColor&, const QString&) {
    if (colors.empty()) return {};
    const QColor c = colors.front();
    colors.pop_front();
    return c;
}
bool ScriptedDialogs::openInBrowser(const QUrl& url) {
    opened.push_back(url);
    return browserWorks;
}

TestWindow::TestWindow(ScreenMaker makeScreen) {
    auto scripted = std::make_unique<ScriptedDialogs>();
    // The raw pointer must be taken before the move below, which leaves the unique_ptr null. It
    // stays valid only as long as the window that owns the dialogs.
    dialogs = scripted.get();
    window = std::make_unique<MainWindow>(std::move(scripted), 1.0, nullptr, std::move(makeScreen));
}

TestWindow::~TestWindow() = default;

Value makeLine(int points, double lineValue, const std::string& units) {
    NumArray data({static_cast<std::size_t>(points), 9}, 0.0);
    // Rows lie 100 apart and the nine columns 1 apart, so no two cells of a line are equal and a
    // test can tell which row it reads. With lineValue 20, row 2 runs from 220 in column 0 to 228
    // in column 8.
    for (int r = 0; r < points; ++r)
        for (int c = 0; c < 9; ++c) data(static_cast<std::size_t>(r), static_cast<std::size_t>(c)) = 100.0 * r + lineValue + c;
    Map line;
    line.set("data", std::move(data));
    line.set("e", 0);
    line.set("Interpolation Property", "Blade Angle");
    line.set("Units", units);
    line.set("Motor Drive", "Direct");
    line.set("Frequency", "60 Hz");
    line.set("FEI Base", 1);
    line.set("Measured RPM", "1750");
    line.set("Diameter", 24.0);
    return line;
}

Value makeFan(const std::vector<double>& lines, int points, const std::string& units) {
    Map fan;
    fan.set("e", 0);
    fan.set("Interpolation Property", "Blade Angle");
    fan.set("Units", units);
    fan.set("Motor Drive", "Direct");
    fan.set("Frequency", "60 Hz");
    fan.set("FEI Base", 1);
    fan.set("Measured RPM", "1750");
    fan.set("Diameter", 24.0);
    // The key is the number's text, so 20.0 is found under "20.0". Equal line values would share
    // one key.
    for (double v : lines) fan.set(formatShortest(v), makeLine(points, v, units));
    return fan;
}

Value makeProject(const std::vector<double>& lines, int points, const std::vector<std::string>& fans,
                  const std::string& units) {
    Value root = newProjectRoot();
    Map family;
    family.set("e", 0);
    family.set("Interpolation Property", "Blade Angle");
    family.set("Units", units);
    family.set("FEI Base", 1);
    family.set("Measured RPM", "1750");
    family.set("Diameter", 24.0);
    // Each fan gets the same lines, so fans differ only by name.
    for (const auto& name : fans) family.set(name, makeFan(lines, points, units));
    // The branch must already be in the new root, because the family is added to it and does not
    // create it.
    root.asMap().at("Input Data").asMap().set("F", std::move(family));
    return root;
}

void addProcessedRun(Value& root) {
    ProcessedFanSource source;
    source.familyKey = "F";
    source.fanKey = "Fan1";
    source.interpolationProperty = "Blade Angle";
    source.units = "Imperial";
    source.motorDrive = "Direct";
    source.frequency = "60 Hz";
    source.measuredRpm = "1750";
    source.diameter = 24.0;
    source.feiBase = 1;
    Map family = processedFamilySkeleton();
    // The last dimension, 2, matches the two values 20 and 25 given in both lists.
    Map fan = processedFanSkeleton(source, NumArray({5, 9, 2}, 1.0), NumArray::vector({20.0, 25.0}), {20.0, 25.0});
    // The tests add the lines they need to empty pages.
    for (Value& page : fan.at("Entries").asList()) page.asMap().set("properties", Map{});
    family.set("Fan1", std::move(fan));
    Map run;
    // The run starts with its open state on, unlike the input records above, which start at 0.
    run.set("e", 1);
    run.set("F", std::move(family));
    root.asMap().at("Processed Data").asMap().set("Run", std::move(run));
}

TagPath pathOf(std::initializer_list<std::string> rootFirst) { return tagPathFromRootKeys(rootFirst); }

}  // namespace brovik::test

#include "support/CountingScreen.h"

namespace brovik::test {

// Names are compared as text. A name missing from the list falls through to the real screen, so a
// further screen is counted only once it is listed here.
SettingScreen* countingScreens(const std::string& name, Commander& commander, QWidget* parent) {
    for (const char* counted : {"new fan", "export data", "input plot", "new interpolation", "interpolation plot"})
        if (name == counted) return new CountingScreen(commander, parent);
    return makeSettingScreen(name, commander, parent);
}

}  // namespace brovik::test
