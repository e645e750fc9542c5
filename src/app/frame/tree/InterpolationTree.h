// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The data tree view: the left pane of the window. It shows the project tree,
// keeps the selection for the whole program (the focus item), writes the
// open states back into the tree's "e" flags and removes nodes and points
// through its context menus.

#include <QWidget>
#include <optional>
#include <string>

#include "model/TagPath.h"
#include "model/Value.h"

class QMenu;
class QScrollBar;
class QTreeView;

namespace brovik {

class Commander;
class ProjectTreeModel;

// An item's text and tag path; both empty for the invisible root.
struct TreeItem {
    QString text;
    TagPath path;
};

class InterpolationTree : public QWidget {
    Q_OBJECT
public:
    InterpolationTree(Commander& commander, QWidget* parent);

    // Rebuilds every item from the project tree; afterwards nothing is
    // selected. A refill runs no updateWindow.
    void fillTree();
    // Refills like fillTree and opens again every item that was open before,
    // so adding data does not fold the user's tree away.
    void refillKeepingOpen();
    // Opens the items above path and scrolls its item into view.
    void reveal(const TagPath& path);
    TreeItem getSelected() const;
    TreeItem parent() const;
    std::optional<std::string> getSelectedType() const;
    // Writes every node item's open state into its "e".
    void updateTreeStatus();
    // Removes the node or point at path as one step of the undo history,
    // then refills and clears the plot.
    void remove(const TagPath& path);

    // Makes the item of path the selected one, as a click does (runs
    // updateWindow when the selection changes). False when path has no item.
    bool select(const TagPath& path);
    // Opens or closes the item of path.
    void setOpen(const TagPath& path, bool open);
    bool isOpen(const TagPath& path) const;

    // The context menu for an item path (owned by the caller), or nullptr.
    QMenu* contextMenuFor(const TagPath& path);
    // The path of the item that was last right-clicked.
    const TagPath& lastRightClicked() const { return rightClicked_; }
    // The menu the last right-click opened (for tests), or nullptr.
    QMenu* lastMenu() const { return lastMenu_; }
    // A right-click at a point of the view's viewport.
    void rightClickAt(const QPoint& viewportPos, const QPoint& globalPos);

    QTreeView* view() const { return view_; }
    ProjectTreeModel* model() const { return model_; }

private:
    void onCurrentChanged();
    void selectionWasChanged();

    Commander& commander;
    ProjectTreeModel* model_ = nullptr;
    QTreeView* view_ = nullptr;
    QScrollBar* scrollBar_ = nullptr;
    TagPath rightClicked_;
    QMenu* lastMenu_ = nullptr;
    bool filling_ = false;
};

}  // namespace brovik
