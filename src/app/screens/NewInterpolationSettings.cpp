// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/NewInterpolationSettings.h"

#include <QGridLayout>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <cmath>
#include <vector>

#include "Commander.h"
#include "model/NumberText.h"
#include "model/Properties.h"
#include "model/RunRecords.h"
#include "model/TreeKeys.h"
#include "widgets/Kit.h"

namespace brovik {

namespace {

const QStringList kKinds{QStringLiteral("linear"), QStringLiteral("quadratic"), QStringLiteral("cubic")};

std::optional<double> number(const QString& text) {
    const auto v = parseDouble(text.trimmed().toStdString());
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

bool wholeNumber(const QString& text) {
    const auto v = number(text);
    return v && *v == std::trunc(*v);
}

struct Column {
    QGridLayout* grid;
    int row = 0;
    void add(QWidget* w) { grid->addWidget(w, row++, 1); }
    void space(int height) { grid->setRowMinimumHeight(row++, height); }
};

Column makeColumn(QWidget* w, const Look& look, int indent) {
    auto* grid = new QGridLayout(w);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(static_cast<int>(look.objectDistance));
    grid->setColumnMinimumWidth(0, indent);
    grid->setColumnStretch(1, 1);
    return Column{grid};
}

}  // namespace

newInterpolationSettings::newInterpolationSettings(Commander& commander, QWidget* parent)
    : SettingScreen(commander, parent) {
    const Look& look = commander;
    paintBackground(this, look);
    const int gap = static_cast<int>(look.frameDistance);

    auto* scrolled = new ScrolledWindow(this, look.color("bglight"));
    QWidget* inner = scrolled->scrollwindow;
    Column col = makeColumn(inner, look, 0);
    col.space(gap);
    col.add(new kit::heading(inner, look, QStringLiteral("Interpolate Fan Data")));
    col.space(gap / 2);
    name_ = new kit::entry(inner, look, QStringLiteral("Interpolation Name"), [this] { checkName(); });
    col.add(name_);
    performanceMethod_ = new kit::menu(inner, look, QStringLiteral("Performance Data Interpolation"), kKinds);
    col.add(performanceMethod_);
    extrapolate_ = new kit::menu(inner, look, QStringLiteral("Extrapolate Performance Data"),
                            {QStringLiteral("No"), QStringLiteral("Zero Flow"), QStringLiteral("Zero Pressure"),
                             QStringLiteral("Zero Pressure and Flow")});
    col.add(extrapolate_);
    points_ = new kit::entry(inner, look, QStringLiteral("Points along the Performance Curves"), [this] { checkFlowSteps(); });
    col.add(points_);
    col.space(gap / 2);

    notebook_ = new QTabWidget(inner);
    notebook_->setObjectName(QStringLiteral("notebook"));
    notebook_->setDocumentMode(true);
    notebook_->tabBar()->setFont(look.boldFont);
    notebook_->setStyleSheet(QStringLiteral("QTabWidget::pane { border: none; background: %1; }")
                                 .arg(look.color("bglight").name()));
    col.add(notebook_);
    col.space(gap / 2);
    interpolate_ = new kit::button(inner, look, QStringLiteral("Interpolate"), [this] { this->commander.interpolateFan(); });
    col.add(interpolate_);
    col.grid->setRowStretch(col.row, 1);

    auto page = [&](const QString& title) {
        auto* w = new QWidget(notebook_);
        paintBackground(w, look);
        notebook_->addTab(w, QStringLiteral("  ") + title + QStringLiteral("  "));
        Column c = makeColumn(w, look, gap / 2);
        c.space(gap / 2);
        return std::make_pair(w, c);
    };

    auto [anglePage, angle] = page(QStringLiteral("Blade Angle"));
    angleList_ = new kit::listbox(anglePage, look, QStringLiteral("Select Fans for Interpolation Step:"));
    angle.add(angleList_);
    angleMethod_ = new kit::menu(anglePage, look, QStringLiteral("Interpolation between Blade Angles"), kKinds);
    angle.add(angleMethod_);
    angleSteps_ = new kit::entry(anglePage, look, QStringLiteral("Blade Angle Interpolation Steps [deg]"),
                            [this] { checkAngleSteps(); });
    angle.add(angleSteps_);
    angle.grid->setRowStretch(angle.row, 1);

    auto [rpmPage, rpm] = page(QStringLiteral("RPM"));
    rpmList_ = new kit::listbox(rpmPage, look, QStringLiteral("Select Fans for Interpolation Step:"));
    rpm.add(rpmList_);
    rpmMethod_ = new kit::menu(rpmPage, look, QStringLiteral("Interpolation between RPM Lines"), kKinds);
    rpm.add(rpmMethod_);
    rpmSteps_ = new kit::entry(rpmPage, look, QStringLiteral("RPM Interpolation Steps [RPM]"),
                          [this] { checkRpmField(rpmSteps_); });
    rpmSteps_->set(QStringLiteral("100"));
    rpm.add(rpmSteps_);
    minRpm_ = new kit::entry(rpmPage, look, QStringLiteral("Lowest RPM"), [this] { checkRpmField(minRpm_); });
    rpm.add(minRpm_);
    maxRpm_ = new kit::entry(rpmPage, look, QStringLiteral("Highest RPM"), [this] { checkRpmField(maxRpm_); });
    rpm.add(maxRpm_);
    rpm.grid->setRowStretch(rpm.row, 1);

    // Long captions wrap inside their column, so the controls and marks keep
    // their place within the screen's width.
    for (kit::field* f : findChildren<kit::field*>()) f->captionLabel()->setWordWrap(true);

    indexCheck = {{"checkName", name_->indexCheck},           {"checkFlowSteps", points_->indexCheck},
                  {"checkAngleSteps", angleSteps_->indexCheck}, {"checkRpmSteps", rpmSteps_->indexCheck},
                  {"checkMinRpm", minRpm_->indexCheck},       {"checkMaxRpm", maxRpm_->indexCheck}};
}

void newInterpolationSettings::mark(const std::string& check, bool ok) {
    if (QLabel* m = indexCheck[check]) setCheck(m, ok, commander);
}



void newInterpolationSettings::updateFrame() {
    const Value* processed = commander.fanData.get(kProcessedData);
    auto taken = [&](const QString& name) {
        return processed && processed->isMap() && processed->asMap().contains(name.toStdString());
    };
    int n = 1;
    while (taken(QStringLiteral("Interpolation %1").arg(n))) ++n;
    name_->set(QStringLiteral("Interpolation %1").arg(n));

    if (angleSteps_->get().isEmpty()) angleSteps_->set(QStringLiteral("1"));
    if (points_->get().isEmpty()) points_->set(QStringLiteral("100"));

    angleList_->erase(0, -1);
    rpmList_->erase(0, -1);
    if (const Value* input = commander.fanData.get(kInputData); input && input->isMap()) {
        for (const MapEntry& e : input->asMap()) {
            if (isFieldKey(e.key) || !e.value.isMap()) continue;
            const std::string property = e.value.textOr(kInterpolationProperty);
            if (property == "Blade Angle") angleList_->insert(-1, QString::fromStdString(e.key));
            else if (property == "RPM") rpmList_->insert(-1, QString::fromStdString(e.key));
        }
    }
    angleList_->selection_set();
    rpmList_->selection_set();
}

bool newInterpolationSettings::nameExists() const {
    const Value* processed = commander.fanData.get(kProcessedData);
    return processed && processed->isMap() && processed->asMap().contains(name_->get().toStdString());
}

bool newInterpolationSettings::checkName() {
    const bool ok = !name_->get().isEmpty() && !nameExists();
    mark("checkName", ok);
    return ok;
}

// Empty, below 0 and (our choice) a text that is no number show "✘"; the
// points must also be whole.
bool newInterpolationSettings::checkFlowSteps() {
    const auto v = number(points_->get());
    const bool ok = v && *v >= 0 && wholeNumber(points_->get());
    mark("checkFlowSteps", ok);
    return ok;
}

bool newInterpolationSettings::checkAngleSteps() {
    const auto v = number(angleSteps_->get());
    const bool ok = v && *v >= 0;
    mark("checkAngleSteps", ok);
    return ok;
}

// The speed fields take whole numbers; the step must be above 0.
bool newInterpolationSettings::checkRpmField(kit::entry* field) {
    const auto v = number(field->get());
    const bool ok = v && wholeNumber(field->get()) && (field == rpmSteps_ ? *v > 0 : *v >= 0);
    const char* check = field == rpmSteps_ ? "checkRpmSteps" : field == minRpm_ ? "checkMinRpm" : "checkMaxRpm";
    mark(check, ok);
    return ok;
}

std::optional<QString> newInterpolationSettings::refusal() {
    // Every field is checked first, so each bad one shows its "✘"; the
    // message names the first problem in the order of the screen, top to
    // bottom, "Blade Angle" page before "RPM" page.
    std::vector<QString> problems;
    checkName();
    const bool pointsOk = checkFlowSteps();
    const bool angleOk = checkAngleSteps();
    const bool angleFamilies = !angleList_->curselection().empty();
    const bool rpmFamilies = !rpmList_->curselection().empty();
    if (name_->get().isEmpty()) problems.push_back(QStringLiteral("Please enter an interpolation name."));
    if (!pointsOk)
        problems.push_back(QStringLiteral("\"Points along the Performance Curves\" must be a whole number."));
    if (!angleFamilies && !rpmFamilies)
        problems.push_back(QStringLiteral("Please select at least one fan family to interpolate."));
    if (!angleOk) {
        problems.push_back(
            QStringLiteral("\"Blade Angle Interpolation Steps [deg]\" must be a number of 0 or more."));
    } else if (angleFamilies && number(angleSteps_->get()) == 0.0) {
        mark("checkAngleSteps", false);
        problems.push_back(QStringLiteral(
            "\"Blade Angle Interpolation Steps [deg]\" must be above 0 to interpolate between blade angles."));
    }
    if (rpmFamilies) {
        for (kit::entry* field : {rpmSteps_, minRpm_, maxRpm_}) {
            const bool ok = checkRpmField(field);
            const QString caption = field->captionLabel()->text();
            if (field->get().trimmed().isEmpty())
                problems.push_back(
                    QStringLiteral("Please enter \"%1\" on the \"RPM\" page: a fan family measured at several "
                                   "speeds is selected.")
                        .arg(caption));
            else if (!ok)
                problems.push_back(field == rpmSteps_
                                       ? QStringLiteral("\"%1\" must be a whole number above 0.").arg(caption)
                                       : QStringLiteral("\"%1\" must be a whole number.").arg(caption));
        }
    }
    if (problems.empty()) return std::nullopt;
    return problems.front();
}

Value newInterpolationSettings::get() const {
    auto texts = [](const QStringList& list) {
        std::vector<std::string> out;
        for (const QString& s : list) out.push_back(s.toStdString());
        return out;
    };
    const QString extrapolate = extrapolate_->get();
    InterpolationOptionsRecord options;
    options.name = name_->get().toStdString();
    options.angleFamilies = texts(angleList_->get());
    options.angleSteps = angleSteps_->get().toStdString();
    options.angleMethod = angleMethod_->get().toStdString();
    options.performanceSteps = points_->get().toStdString();
    options.performanceMethod = performanceMethod_->get().toStdString();
    options.extrapolateFlow = extrapolate.contains(QStringLiteral("Flow"));
    options.extrapolatePressure = extrapolate.contains(QStringLiteral("Pressure"));
    options.rpmFamilies = texts(rpmList_->get());
    options.rpmSteps = rpmSteps_->get().toStdString();
    options.rpmMethod = rpmMethod_->get().toStdString();
    options.minRpm = minRpm_->get().toStdString();
    options.maxRpm = maxRpm_->get().toStdString();
    return Value(options.toRecord());
}

}  // namespace brovik
