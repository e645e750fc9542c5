// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <algorithm>

#include "widgets/Kit.h"

namespace brovik {

// Builds the basic widgets of the setting screens. The field classes here each create one Qt
// control and hand it to placeControl, which puts it between caption and mark in the base class's
// grid. field keeps a reference to the host and reads it after construction, so the host has to
// outlive its fields. A user action runs the stored Command if there is one, while set() changes
// the shown value without running it.
void paintBackground(QWidget* w, const Look& host) {
    w->setAutoFillBackground(true);
    w->setPalette(lightPalette(w->palette(), host));
}

QPalette lightPalette(QPalette pal, const Look& host) {
    // Background and text always come as a pair: a dark desktop theme's light
    // text must never meet the fixed light background.
    const QColor background = host.color("bglight");
    const QColor text = host.color("text");
    pal.setColor(QPalette::Window, background);
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Button, background);
    pal.setColor(QPalette::ButtonText, text);
    const QColor disabled(0x6e, 0x6e, 0x6e);
    // These two lines have to come last: setColor without a group writes all groups, Disabled
    // included, and would replace the grey with the normal text colour.
    pal.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    return pal;
}

namespace {

// Changes one role of the label's own palette, so a background set earlier stays. paintBackground
// also writes this role, so call that first or the colour is lost.
void paintText(QLabel* l, const QColor& color) {
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
}

// Width of n average characters of a font.
int charsWide(const QFont& font, double n) {
    return static_cast<int>(QFontMetrics(font).averageCharWidth() * n) + 12;
}

// The spin box control: steps through a list of texts and wraps at both ends;
// the user cannot type.
class ValueSpin : public QAbstractSpinBox {
public:
    ValueSpin(QWidget* parent, QStringList values) : QAbstractSpinBox(parent), values_(std::move(values)) {
        lineEdit()->setReadOnly(true);
        setWrapping(true);
        if (!values_.isEmpty()) lineEdit()->setText(values_.front());
    }
    // Called after a step, when text() already gives the new value; setText does not call it. It
    // may be empty.
    std::function<void()> onStep;
    QString text() const { return lineEdit()->text(); }
    void setText(const QString& t) { lineEdit()->setText(t); }
    // Finds the position from the shown text, then wraps. C++'s % keeps the sign, so n is added
    // before the second %: with n = 5, at = 0 and steps = -1, -1 + 5 = 4 picks the last value. The
    // values should be distinct, since indexOf finds only the first of two equal texts.
    void stepBy(int steps) override {
        if (values_.isEmpty()) return;
        const int n = static_cast<int>(values_.size());
        const int at = static_cast<int>(values_.indexOf(text()));
        // A shown text that is none of the values starts over at the first.
        const int next = at < 0 ? 0 : ((at + steps) % n + n) % n;
        lineEdit()->setText(values_.at(next));
        if (onStep) onStep();
    }

protected:
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }

private:
    QStringList values_;
};

// Swallows Return and Enter in a choice box's text: only a choice from the
// list counts as a selection.
class SwallowReturn : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// A field's caption. Wrapped, it asks for the height its text needs at the
// caption column's width, so no line of it is cut off.
class CaptionLabel : public kit::label {
public:
    CaptionLabel(QWidget* parent, const Look& host, const QString& text, int columnWidth)
        : label(parent, host, text), columnWidth_(columnWidth) {}
    QSize minimumSizeHint() const override {
        if (!wordWrap() || text().isEmpty()) return kit::label::minimumSizeHint();
        return {columnWidth_, heightForWidth(columnWidth_)};
    }
    QSize sizeHint() const override {
        if (!wordWrap() || text().isEmpty()) return kit::label::sizeHint();
        return minimumSizeHint();
    }

private:
    // Has to match the minimum width field gives column 0, or the height is worked out for the
    // wrong line breaks.
    int columnWidth_;
};

}  // namespace

void setCheck(QLabel* mark, bool ok, const Look& host) {
    mark->setText(ok ? kCheckOk : kCheckBad);
    paintText(mark, host.color(ok ? "green" : "red"));
}

QColor textColorOf(const QLabel* l) { return l->palette().color(QPalette::WindowText); }

// Setting the same value again emits nothing, so a slot that sets the flag to what it already
// holds starts no loop. The value is stored before the signal, so slots calling get() see the new
// one.
void SharedFlag::set(bool value) {
    if (value == value_) return;
    value_ = value;
    emit changed(value);
}

namespace kit {

label::label(QWidget* parent, const Look& host, const QString& text) : QLabel(text, parent) {
    setFont(host.font);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    paintBackground(this, host);
}

heading::heading(QWidget* parent, const Look& host, const QString& text) : QLabel(text, parent) {
    setFont(host.headFont);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    paintBackground(this, host);
}

field::field(QWidget* parent, const Look& host, const QString& caption) : QWidget(parent), host_(host) {
    paintBackground(this, host);
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(0);
    grid_->setColumnMinimumWidth(0, host.settingwidth * 6 / 10);
    grid_->setColumnMinimumWidth(1, host.settingwidth * 3 / 10);
    grid_->setColumnMinimumWidth(3, host.settingwidth / 10);
    grid_->setColumnStretch(1, 1);
    caption_ = new CaptionLabel(this, host, caption, host.settingwidth * 6 / 10);
    grid_->addWidget(caption_, 0, 0);
    indexCheck = new QLabel(this);
    indexCheck->setObjectName(QStringLiteral("indexCheck"));
    indexCheck->setFont(host.checkFont);
    indexCheck->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    paintBackground(indexCheck, host);
    paintText(indexCheck, host.color("red"));
    grid_->addWidget(indexCheck, 0, 3);
}

void field::placeControl(QWidget* control) {
    control->setFont(host_.font);
    grid_->addWidget(control, 0, 1);
}

button::button(QWidget* parent, const Look& host, const QString& text, Command command)
    : field(parent, host, QString()) {
    button_ = new QPushButton(text, this);
    placeControl(button_);
    button_->setMinimumWidth(charsWide(host.font, 22));
    connect(button_, &QPushButton::clicked, this, [command] {
        if (command) command();
    });
}

spinbox::spinbox(QWidget* parent, const Look& host, const QString& caption, const QStringList& values,
                 Command command)
    : field(parent, host, caption) {
    auto* spin = new ValueSpin(this, values);
    spin->onStep = std::move(command);
    box_ = spin;
    placeControl(box_);
    box_->setMinimumWidth(charsWide(host.font, 20));
}

QString spinbox::get() const { return static_cast<ValueSpin*>(box_)->text(); }
void spinbox::set(const QString& value) { static_cast<ValueSpin*>(box_)->setText(value); }
// QString::number writes up to six significant digits and no trailing zeros, so 2.0 becomes "2".
// If the list spells it "2.0", the text is not found and the next step goes to the first value.
void spinbox::set(double value) { set(QString::number(value)); }
void spinbox::step(int steps) { box_->stepBy(steps); }

// Without a shared flag the box makes its own, as a child that is deleted with it. A shared flag
// stays the caller's and has to outlive this widget, which reads it in get().
checkbutton::checkbutton(QWidget* parent, const Look& host, const QString& caption, Command command,
                         SharedFlag* shared)
    : QWidget(parent), flag_(shared ? shared : new SharedFlag(this)) {
    paintBackground(this, host);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    box_ = new QCheckBox(caption, this);
    box_->setFont(host.font);
    box_->setChecked(flag_->get());
    layout->addWidget(box_, 0, 0);
    connect(flag_, &SharedFlag::changed, box_, [this](bool v) {
        // Keeps the box from sending toggled when it merely follows the flag, for example after
        // another box sharing it was clicked.
        const QSignalBlocker block(box_);
        box_->setChecked(v);
    });
    connect(box_, &QCheckBox::clicked, this, [this, command](bool checked) {
        // The flag is set first, so the command and the other boxes already have the new value;
        // only the clicked box runs its command.
        flag_->set(checked);
        if (command) command();
    });
}

bool checkbutton::get() const { return flag_->get(); }
void checkbutton::set(bool value) { flag_->set(value); }

entry::entry(QWidget* parent, const Look& host, const QString& caption, Command command)
    : field(parent, host, caption) {
    edit_ = new QLineEdit(this);
    placeControl(edit_);
    edit_->setMinimumWidth(charsWide(host.font, 22));
    edit_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edit_, &QLineEdit::returnPressed, this, [command] {
        if (command) command();
    });
    connect(edit_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu* m = contextMenu();
        // popup() returns at once, so the menu cannot be deleted here; it deletes itself when it
        // closes. contextMenu() leaves this to its caller.
        m->setAttribute(Qt::WA_DeleteOnClose);
        m->popup(edit_->mapToGlobal(pos));
    });
}

QString entry::get() const { return edit_->text(); }
void entry::set(const QString& text) { edit_->setText(text); }

QMenu* entry::contextMenu() {
    auto* m = new QMenu(this);
    m->setTearOffEnabled(false);
    m->setFont(host_.font);
    connect(m->addAction(QStringLiteral("Copy")), &QAction::triggered, edit_, &QLineEdit::copy);
    connect(m->addAction(QStringLiteral("Paste")), &QAction::triggered, edit_, &QLineEdit::paste);
    return m;
}

menu::menu(QWidget* parent, const Look& host, const QString& caption, const QStringList& values, Command command)
    : field(parent, host, caption) {
    box_ = new QComboBox(this);
    // Creates the line edit that the completer, event filter, font and palette calls below work
    // on, so it has to come first.
    box_->setEditable(true);
    box_->setInsertPolicy(QComboBox::NoInsert);
    box_->setCompleter(nullptr);  // what the user types stays as typed
    box_->lineEdit()->installEventFilter(new SwallowReturn(box_));
    box_->addItems(values);
    if (!values.isEmpty()) box_->setCurrentIndex(0);
    placeControl(box_);
    // The drop-down list is a window of its own: fonts do not reach it from
    // the field, so it gets the window's font itself.
    box_->view()->setFont(host.font);
    box_->view()->window()->setFont(host.font);
    // Under a notebook's style sheet the text field would fall back to the
    // application's font; it keeps the field's own.
    box_->lineEdit()->setFont(host.font);
    box_->setMinimumWidth(charsWide(host.font, static_cast<int>(18 + 2 * host.screenScale)));
    // A white field with black text; selected text is not highlighted.
    QPalette pal = box_->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Base, Qt::white);
        pal.setColor(group, QPalette::Text, Qt::black);
        pal.setColor(group, QPalette::Highlight, Qt::white);
        pal.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    box_->lineEdit()->setPalette(pal);
    // Only a choice from the list calls the command; typing does not.
    connect(box_, &QComboBox::activated, this, [command](int) {
        if (command) command();
    });
}

QString menu::get() const { return box_->currentText(); }

// Changes only the text: the box's current index stays, so callers should read get() and not the
// index.
void menu::set(const QString& text) {
    const QSignalBlocker block(box_);
    box_->setEditText(text);
}

void menu::setValues(const QStringList& values) {
    const QSignalBlocker block(box_);
    // Saved first because clear() also empties the text, and adding items to an empty box shows
    // the first of them. With "B" shown and new values X and Y, the text goes from "B" to empty to
    // "X" and back to "B".
    const QString shown = box_->currentText();
    box_->clear();
    box_->addItems(values);
    box_->setEditText(shown);
}

QStringList menu::values() const {
    QStringList out;
    for (int i = 0; i < box_->count(); ++i) out << box_->itemText(i);
    return out;
}

void menu::changeSize(int pixels) {
    box_->setFont(host_.smallFont);
    box_->lineEdit()->setFont(host_.smallFont);
    // Measured after the font change, since sizeHint depends on the font. A box 180 wide with a
    // hint of 150 and pixels = 40 gives 220. Each call measures the box afresh, so repeated calls
    // do not add up.
    box_->view()->setMinimumWidth(std::max(box_->width(), box_->sizeHint().width()) + pixels);
}

}  // namespace kit
}  // namespace brovik
