// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An item model that reads the project tree in place: no copy of the data.
// A node's children are built when the view first asks for them; the points
// of a line are not objects at all, only rows computed from its "data" array.
// Items keep keys, not pointers into the tree; any change of the project tree
// must still be followed by reset() for the items to show it.

#include <QAbstractItemModel>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/TagPath.h"
#include "model/Value.h"

namespace brovik {

class ProjectTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit ProjectTreeModel(QObject* parent = nullptr);
    ~ProjectTreeModel() override;

    // Shows the given tree (not owned); nullptr shows nothing.
    void setTree(const Value* root);
    // Drops every item and reads the tree again.
    void reset();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The tag path of an item; empty for the invisible root.
    TagPath pathOf(const QModelIndex& index) const;
    // The item's text: the node's key or "Point " and the row number.
    QString textOf(const QModelIndex& index) const;
    bool isPoint(const QModelIndex& index) const;
    // The item of a tag path, or an invalid index when the path has none.
    QModelIndex indexOf(const TagPath& path) const;
    // The record of a node item (nullptr for points and the invisible root's absence).
    const Value* recordOf(const QModelIndex& index) const;

    // Calls fn for every node item (not the points) with its record, parents
    // before children.
    using NodeVisitor = std::function<void(const QModelIndex&, const Value* record)>;
    void forEachNode(const NodeVisitor& fn) const;

private:
    struct Node;
    Node* nodeOf(const QModelIndex& index) const;
    void build(Node* node) const;
    const Value* resolve(const Node* node) const;
    void forEachNodeBelow(Node* node, const Value* record, const NodeVisitor& fn) const;

    const Value* tree_ = nullptr;
    std::unique_ptr<Node> root_;
};

}  // namespace brovik
