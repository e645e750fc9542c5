// SPDX-License-Identifier: GPL-3.0-or-later
#include <QGridLayout>
#include <QListWidget>
#include <QScrollBar>
#include <algorithm>

#include "widgets/Kit.h"

namespace brovik::kit {

// Builds a form field around a list widget whose own scroll bars are hidden, with a separate bar
// and a column of check boxes beside it in the grid. A selection change by the user reaches
// userChangedSelection(), which sets the field's mark by whether any row is selected. Methods that
// change the list from code raise programmatic_ meanwhile, so the selection handler ignores what
// they cause. Rows are addressed by their zero-based position.
listbox::listbox(QWidget* parent, const Look& host, const QString& caption) : field(parent, host, caption) {
    list_ = new QListWidget(this);
    list_->setSelectionMode(QAbstractItemView::MultiSelection);
    list_->setFocusPolicy(Qt::NoFocus);  // skipped by Tab, no underlined active item
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    placeControl(list_);
    list_->setMinimumWidth(QFontMetrics(host.font).averageCharWidth() * 20 + 8);
    // Ten lines high, as a list usually is.
    list_->setFixedHeight(QFontMetrics(host.font).lineSpacing() * 10 + 2 * list_->frameWidth() + 4);
    grid_->setAlignment(caption_, Qt::AlignTop | Qt::AlignLeft);

    // The list's scroll bar in column 2.
    auto* bar = new QScrollBar(Qt::Vertical, this);
    QScrollBar* inner = list_->verticalScrollBar();
    // The page step has no signal of its own, so it is copied with the range; it gives the slider
    // its length.
    connect(inner, &QScrollBar::rangeChanged, bar, [bar, inner](int lo, int hi) {
        bar->setRange(lo, hi);
        bar->setPageStep(inner->pageStep());
    });
    // The two bars drive each other. This comes to rest because a scroll bar emits valueChanged
    // only when its value really changes.
    connect(inner, &QScrollBar::valueChanged, bar, &QScrollBar::setValue);
    connect(bar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    grid_->addWidget(bar, 0, 2);

    // The select-all box sits at the top of the mark column, the mark below it.
    allBox_ = new QCheckBox(this);
    allBox_->setFocusPolicy(Qt::NoFocus);
    auto* markColumn = new QVBoxLayout;
    markColumn->setContentsMargins(0, 0, 0, 0);
    // The mark leaves the grid before it joins the column, as a widget belongs to one layout at a
    // time.
    grid_->removeWidget(indexCheck);
    markColumn->addWidget(allBox_, 0, Qt::AlignRight | Qt::AlignTop);
    markColumn->addWidget(indexCheck, 0, Qt::AlignRight | Qt::AlignTop);
    markColumn->addStretch(1);
    grid_->addLayout(markColumn, 0, 3);

    // clicked, unlike toggled, does not fire when code calls setChecked().
    connect(allBox_, &QCheckBox::clicked, this, [this] { selectBoxAll(); });
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!programmatic_) userChangedSelection();
    });
}

void listbox::userChangedSelection() {
    setCheck(indexCheck, !list_->selectedItems().isEmpty(), host_);
}

void listbox::insert(int position, const QString& text) {
    programmatic_ = true;
    // A position outside 0 to count() appends the row instead of failing.
    if (position < 0 || position > list_->count())
        list_->addItem(text);
    else
        list_->insertItem(position, text);
    programmatic_ = false;
}

void listbox::erase(int first, int last) {
    programmatic_ = true;
    // A negative or too large last means the last row: erase(0, -1) on five rows removes rows 4
    // down to 0. On an empty list last becomes -1 and the loop does not run.
    if (last < 0 || last >= list_->count()) last = list_->count() - 1;
    // Going backwards keeps the positions of the rows still to be removed. takeItem() hands over
    // ownership, so the item is deleted here.
    for (int i = last; i >= std::max(first, 0); --i) delete list_->takeItem(i);
    programmatic_ = false;
}

void listbox::selection_set(int first, int last) {
    programmatic_ = true;
    if (last < 0 || last >= list_->count()) last = list_->count() - 1;
    // Adds to the selection: rows outside the range keep their state.
    for (int i = std::max(first, 0); i <= last; ++i) list_->item(i)->setSelected(true);
    programmatic_ = false;
}

void listbox::selectBoxAll() {
    programmatic_ = true;
    if (allBox_->isChecked())
        list_->selectAll();
    else
        list_->clearSelection();
    programmatic_ = false;
    // The handler was silenced during the change, so the mark is updated by hand, once for the
    // whole list.
    userChangedSelection();
}

QStringList listbox::get() const {
    QStringList out;
    for (int i : curselection()) out << list_->item(i)->text();
    return out;
}

std::vector<int> listbox::curselection() const {
    std::vector<int> out;
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->isSelected()) out.push_back(i);
    return out;
}

int listbox::size() const { return list_->count(); }

}  // namespace brovik::kit
