// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/tree/InterpolationTree.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <utility>

#include "Commander.h"
#include "frame/tree/ProjectTreeModel.h"
#include "model/TreeEdits.h"

namespace brovik {

namespace {

// Fixed row height, no focus frame: the selected item only changes its text colour.
class TreeItemDelegate : public QStyledItemDelegate {
public:
    TreeItemDelegate(int rowHeight, QObject* parent) : QStyledItemDelegate(parent), rowHeight_(rowHeight) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Only the height is replaced; the width still follows the item's text. One height for all
        // rows is also what setUniformRowHeights(true) on the view relies on.
        size.setHeight(rowHeight_);
        return size;
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        // The option comes in const, so the focus bit is cleared in a copy.
        opt.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, opt, index);
    }

private:
    int rowHeight_;
};

// Open means the number 1 or the boolean true. A null record, a missing "e", any other number (0
// or 2) or another type counts as closed. updateTreeStatus writes the flag as 1 or 0.
bool isOpenFlag(const Value* record) {
    const Value* e = record ? record->get("e") : nullptr;
    if (!e) return false;
    if (e->isNumber()) return e->toDouble() == 1.0;
    if (e->isBool()) return e->asBool();
    return false;
}

}  // namespace

InterpolationTree::InterpolationTree(Commander& commander, QWidget* parent)
    : QWidget(parent), commander(commander) {
    setObjectName(QStringLiteral("treeFrame"));
    const QColor bglight = commander.color("bglight");
    const QColor text = commander.color("bgMenue");

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setRowMinimumHeight(0, 30);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);

    model_ = new ProjectTreeModel(this);
    view_ = new QTreeView(this);
    view_->setObjectName(QStringLiteral("treeView"));
    view_->setModel(model_);
    view_->setUniformRowHeights(true);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    view_->setFont(commander.boldFont);
    view_->header()->setFont(commander.boldFont);
    view_->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view_->header()->setStretchLastSection(true);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setMinimumWidth(commander.treewidth / 2);
    view_->setItemDelegate(new TreeItemDelegate(static_cast<int>(20 * commander.screenScale), view_));
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view's own vertical bar is hidden but keeps working: it still holds the range and value
    // that scrollBar_ mirrors.
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette pal = view_->palette();
    // Highlight equals the background, so a selected item shows only through HighlightedText.
    // Setting the Inactive group too keeps that look when the window loses the focus.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Base, bglight);
        pal.setColor(group, QPalette::Window, bglight);
        pal.setColor(group, QPalette::Button, bglight);
        pal.setColor(group, QPalette::AlternateBase, bglight);
        pal.setColor(group, QPalette::Text, text);
        pal.setColor(group, QPalette::WindowText, text);
        pal.setColor(group, QPalette::ButtonText, text);
        pal.setColor(group, QPalette::Highlight, bglight);
        pal.setColor(group, QPalette::HighlightedText, commander.color("blue"));
    }
    view_->setPalette(pal);
    view_->header()->setPalette(pal);

    // The scroll bar stands on the left of the tree.
    scrollBar_ = new QScrollBar(Qt::Vertical, this);
    // The two bars drive each other. This does not run in circles, because a QScrollBar emits
    // valueChanged only when its value really changes.
    QScrollBar* inner = view_->verticalScrollBar();
    connect(inner, &QScrollBar::rangeChanged, scrollBar_, &QScrollBar::setRange);
    connect(inner, &QScrollBar::valueChanged, scrollBar_, &QScrollBar::setValue);
    connect(scrollBar_, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    // QScrollBar has no signal for changed steps, so they are copied along with each new range.
    // The page step decides how long the handle is drawn.
    connect(inner, &QScrollBar::rangeChanged, scrollBar_, [this, inner] {
        scrollBar_->setPageStep(inner->pageStep());
        scrollBar_->setSingleStep(inner->singleStep());
    });

    grid->addWidget(scrollBar_, 1, 0);
    grid->addWidget(view_, 1, 1);

    setAutoFillBackground(true);
    QPalette own = palette();
    own.setColor(QPalette::Window, bglight);
    setPalette(own);

    // Must come after setModel, which creates the selection model. Another setModel call would
    // bring a new selection model, and this connection would not follow it.
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &InterpolationTree::onCurrentChanged);
    // For a scroll area the signal's position is in viewport coordinates, so it is mapped to the
    // screen through the viewport and not through the view.
    connect(view_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { rightClickAt(pos, view_->viewport()->mapToGlobal(pos)); });

    // Hands over the address only, so the commander's fanData must stay in place while the model
    // is in use. The "e" flags are not applied here; that takes a call of fillTree.
    model_->setTree(&commander.fanData);
}

void InterpolationTree::fillTree() {
    // While this is set, onCurrentChanged returns early. It has to stay set until the current
    // index has been cleared below, or that change would run updateWindow in the middle of a
    // refill.
    filling_ = true;
    // The model reset makes the view forget its expanded items and invalidates all older indexes,
    // so the flags are applied only after it.
    model_->setTree(&commander.fanData);
    // Open states come from the "e" flags, also below closed branches.
    model_->forEachNode([this](const QModelIndex& index, const Value* record) {
        if (isOpenFlag(record)) view_->expand(index);
    });
    view_->setCurrentIndex(QModelIndex());
    view_->selectionModel()->clearSelection();
    filling_ = false;
}

// Remembers paths and not indexes, because the reset in fillTree invalidates every QModelIndex.
// The flags are applied as well, so afterwards an item is open if it was open before or its "e"
// says so. A path that no longer exists is skipped by setOpen.
void InterpolationTree::refillKeepingOpen() {
    std::vector<TagPath> open;
    model_->forEachNode([&](const QModelIndex& index, const Value*) {
        if (view_->isExpanded(index)) open.push_back(model_->pathOf(index));
    });
    fillTree();
    for (const TagPath& path : open) setOpen(path, true);
}

void InterpolationTree::reveal(const TagPath& path) {
    const QModelIndex index = model_->indexOf(path);
    if (!index.isValid()) return;
    // Starts at the parent, so the item itself is not expanded by this loop.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) view_->expand(up);
    view_->scrollTo(index);
}

void InterpolationTree::onCurrentChanged() {
    if (filling_) return;
    commander.updateWindow();
}

// Without a current item the index is invalid, and both text and path come out empty.
TreeItem InterpolationTree::getSelected() const {
    const QModelIndex current = view_->currentIndex();
    return {model_->textOf(current), model_->pathOf(current)};
}

// Hides QObject::parent(); the widget's own parent is still reached with parentWidget(). For a
// top-level item the result is empty, like that of the invisible root.
TreeItem InterpolationTree::parent() const {
    const QModelIndex parentIndex = view_->currentIndex().parent();
    return {model_->textOf(parentIndex), model_->pathOf(parentIndex)};
}

std::optional<std::string> InterpolationTree::getSelectedType() const {
    // The qualified name is needed: a plain getSelectedType would find this member and not the
    // free function.
    return brovik::getSelectedType(getSelected().path);
}

void InterpolationTree::updateTreeStatus() {
    // Collect first: writing a flag must not disturb the walk over the records.
    std::vector<std::pair<TagPath, int>> states;
    model_->forEachNode([&](const QModelIndex& index, const Value*) {
        states.emplace_back(model_->pathOf(index), view_->isExpanded(index) ? 1 : 0);
    });
    for (auto& [path, open] : states) {
        // Paths run from the item up to the root, so the flag's key goes in front: ["a", "b"]
        // becomes ["e", "a", "b"], the entry "e" in the record of "a".
        TagPath flagPath;
        flagPath.reserve(path.size() + 1);
        flagPath.emplace_back(std::string("e"));
        flagPath.insert(flagPath.end(), path.begin(), path.end());
        updateDict(commander.fanData, flagPath, Value(open));
    }
}

void InterpolationTree::remove(const TagPath& path) { commander.removeFromProject(path); }

bool InterpolationTree::select(const TagPath& path) {
    const QModelIndex index = model_->indexOf(path);
    if (!index.isValid()) return false;
    // updateWindow runs inside this call, before select returns. Selecting the item that is
    // already current emits no signal but still returns true.
    view_->setCurrentIndex(index);
    return true;
}

void InterpolationTree::setOpen(const TagPath& path, bool open) {
    const QModelIndex index = model_->indexOf(path);
    if (index.isValid()) view_->setExpanded(index, open);
}

bool InterpolationTree::isOpen(const TagPath& path) const {
    const QModelIndex index = model_->indexOf(path);
    return index.isValid() && view_->isExpanded(index);
}

QMenu* InterpolationTree::contextMenuFor(const TagPath& path) {
    if (path.empty()) return nullptr;
    // The last path element is the top-level branch. A path that ends in a row number has no
    // branch and gets no menu.
    const auto* branch = std::get_if<std::string>(&path.back());
    if (!branch) return nullptr;
    // The tree is the menu's QObject parent, so a menu that nobody deletes goes away with the tree
    // at the latest.
    auto* menu = new QMenu(this);
    commander.styleMenu(menu);
    const bool input = *branch == "Input Data";
    // The depth picks the menu. Under "Input Data", 1 is the branch itself and 2 or 3 are entries
    // below it; a point such as [4, "data", "a", "b", "Input Data"] has length 5 and gets the
    // point menu.
    const std::size_t length = path.size();
    auto add = [&](const char* text, auto fn) { connect(menu->addAction(QString::fromUtf8(text)), &QAction::triggered, this, fn); };
    // Captures the path by value: the action fires long after this function has returned, when a
    // reference could dangle or name another item.
    auto removeIt = [this, path] { remove(path); };
    if (input && length == 1) {
        menu->setObjectName(QStringLiteral("rGeometryMenu"));
        add("Add New File", [this] { commander.replaceSettingScreen("new fan"); });
    } else if (input && length <= 3) {
        menu->setObjectName(QStringLiteral("rInputMenu"));
        add("Export Data", [this] { commander.exportInput(); });
        add("Remove Data", removeIt);
    } else if (input) {
        menu->setObjectName(QStringLiteral("rPointMenu"));
        add("Remove Point", removeIt);
    } else if (length == 1) {
        menu->setObjectName(QStringLiteral("rInterpolMenu"));
        add("Process Data", [this] { commander.replaceSettingScreen("new interpolation"); });
    } else {
        menu->setObjectName(QStringLiteral("rMenu"));
        add("Export Data", [this] { commander.replaceSettingScreen("export data"); });
        if (length == 2) add("Select Fan", [this] { commander.replaceSettingScreen("fan selection"); });
        add("Remove Data", removeIt);
    }
    return menu;
}

void InterpolationTree::rightClickAt(const QPoint& viewportPos, const QPoint& globalPos) {
    const QModelIndex index = view_->indexAt(viewportPos);
    // A click on empty space changes nothing: the selection, rightClicked_ and lastMenu_ keep
    // their values.
    if (!index.isValid()) return;
    view_->setCurrentIndex(index);
    rightClicked_ = model_->pathOf(index);
    // deleteLater waits for the event loop, so an old menu that is still handling an event is not
    // destroyed underneath it.
    if (lastMenu_) lastMenu_->deleteLater();
    lastMenu_ = contextMenuFor(rightClicked_);
    // popup returns at once, so the menu has to live on after this function; lastMenu_ keeps it
    // for the next right-click to dispose of.
    if (lastMenu_) lastMenu_->popup(globalPos);
}

}  // namespace brovik
