// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/tree/ProjectTreeModel.h"

#include "model/Properties.h"

namespace brovik {

// A node item. Its children are the child records (kids) and, where the
// record holds a two-dimensional "data" array, one point row per array row,
// placed where "data" stands among the record's entries.
struct ProjectTreeModel::Node {
    // Plain back pointer, null only for the root; ownership runs downwards through kids.
    Node* parent = nullptr;
    // Row below the parent with the points counted in, set by the parent's build().
    int row = 0;
    std::string key;
    // Until build() has set this, kids and the two point fields say nothing about the record.
    bool built = false;
    int pointsAt = 0;   // row of the first point among the children
    int pointCount = 0;
    std::vector<std::unique_ptr<Node>> kids;

    int childCount() const { return static_cast<int>(kids.size()) + pointCount; }
    // Example: two kids, then "data" with 3 rows, then a third kid give pointsAt 2 and pointCount
    // 3. Rows 2 to 4 are points, row 5 is kid 2 (5 - 3), and rowOfKid(2) leads back to row 5 (2 +
    // 3).
    bool isPointRow(int r) const { return pointCount > 0 && r >= pointsAt && r < pointsAt + pointCount; }
    // Not for point rows: in the example above row 2 would yield 2, a valid kid index. Callers
    // rule them out with isPointRow first.
    int kidIndex(int r) const { return (pointCount > 0 && r >= pointsAt + pointCount) ? r - pointCount : r; }
    int rowOfKid(int k) const { return (pointCount > 0 && k >= pointsAt) ? k + pointCount : k; }
};

ProjectTreeModel::ProjectTreeModel(QObject* parent) : QAbstractItemModel(parent) {}
// Defined here, where Node is complete, because unique_ptr needs the full type to delete it.
ProjectTreeModel::~ProjectTreeModel() = default;

// Keeps the pointer without owning the tree. Passing the same root again is the way to show a
// changed tree, since nodes already built are not updated.
void ProjectTreeModel::setTree(const Value* root) {
    tree_ = root;
    reset();
}

void ProjectTreeModel::reset() {
    // Indexes carry raw Node pointers, so nodes are destroyed only between the begin and end of a
    // reset, which makes views drop their indexes.
    beginResetModel();
    root_.reset();
    if (tree_) {
        // Only the root is made here; each further level is built when it is first asked for.
        root_ = std::make_unique<Node>();
    }
    endResetModel();
}

const Value* ProjectTreeModel::resolve(const Node* node) const {
    // Walk from the root by key rather than keep pointers into the tree, so
    // items never point at records that a change of the tree has moved.
    if (!tree_ || !node) return nullptr;
    if (!node->parent) return tree_;
    const Value* parentRecord = resolve(node->parent);
    return parentRecord ? parentRecord->get(node->key) : nullptr;
}

void ProjectTreeModel::build(Node* node) const {
    if (node->built) return;
    // Set before the record is read, so a node whose record is missing or no map stays childless
    // until the next reset.
    node->built = true;
    const Value* record = resolve(node);
    if (!record || !record->isMap()) return;
    const Map& map = record->asMap();
    for (const MapEntry& e : map) {
        if (e.key == "data") {
            // The points of an input line; a processed fan's 3-D array shows nothing.
            if (e.value.isArray() && e.value.asArray().rank() == 2 && node->pointCount == 0) {
                node->pointsAt = static_cast<int>(node->kids.size());
                node->pointCount = static_cast<int>(e.value.asArray().dim(0));
            }
            continue;
        }
        // Field keys and values that are not maps get no node, and so have no row, index or path.
        if (isFieldKey(e.key) || !e.value.isMap()) continue;
        auto kid = std::make_unique<Node>();
        kid->parent = node;
        kid->key = e.key;
        node->kids.push_back(std::move(kid));
    }
    // rowOfKid needs the final pointsAt and pointCount, so the rows are set once all entries have
    // been seen.
    for (std::size_t k = 0; k < node->kids.size(); ++k) node->kids[k]->row = node->rowOfKid(static_cast<int>(k));
}

// An index stores its parent's Node, not its own, because points have no Node; the node itself is
// looked up by row. An invalid index stands for the root, and a point gives nullptr.
ProjectTreeModel::Node* ProjectTreeModel::nodeOf(const QModelIndex& index) const {
    if (!index.isValid()) return root_.get();
    auto* parent = static_cast<Node*>(index.internalPointer());
    if (!parent || parent->isPointRow(index.row())) return nullptr;
    build(parent);
    const int k = parent->kidIndex(index.row());
    if (k < 0 || k >= static_cast<int>(parent->kids.size())) return nullptr;
    return parent->kids[static_cast<std::size_t>(k)].get();
}

QModelIndex ProjectTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    Node* p = nodeOf(parent);
    if (!p) return {};
    build(p);
    if (row >= p->childCount()) return {};
    return createIndex(row, 0, p);
}

// p is already the parent's node, so its index is made from p's own row and p's parent. Children
// of the root get an invalid index, as Qt expects for top-level items.
QModelIndex ProjectTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    auto* p = static_cast<Node*>(child.internalPointer());
    if (!p || !p->parent) return {};
    return createIndex(p->row, 0, p->parent);
}

int ProjectTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) return 0;
    Node* n = nodeOf(parent);
    if (!n) return 0;
    build(n);
    return n->childCount();
}

int ProjectTreeModel::columnCount(const QModelIndex&) const { return 1; }

// Exact and not a guess, at the price of building one level of nodes.
bool ProjectTreeModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

bool ProjectTreeModel::isPoint(const QModelIndex& index) const {
    if (!index.isValid()) return false;
    auto* p = static_cast<Node*>(index.internalPointer());
    return p && p->isPointRow(index.row());
}

QString ProjectTreeModel::textOf(const QModelIndex& index) const {
    if (!index.isValid()) return {};
    auto* p = static_cast<Node*>(index.internalPointer());
    if (!p) return {};
    // Points are numbered from 0 whatever stands before them: with pointsAt 2, row 4 reads "Point
    // 2".
    if (p->isPointRow(index.row())) return QStringLiteral("Point %1").arg(index.row() - p->pointsAt);
    Node* n = nodeOf(index);
    return n ? QString::fromStdString(n->key) : QString();
}

QVariant ProjectTreeModel::data(const QModelIndex& index, int role) const {
    if (role == Qt::DisplayRole) return textOf(index);
    return {};
}

QVariant ProjectTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section == 0 && orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole) return QStringLiteral("Geometries");
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

Qt::ItemFlags ProjectTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (isPoint(index)) f |= Qt::ItemNeverHasChildren;
    return f;
}

// Builds the path from the item up to the root, whose empty key is left out. The third point of
// "a" below "b" gives [2, "data", "a", "b"].
TagPath ProjectTreeModel::pathOf(const QModelIndex& index) const {
    TagPath path;
    if (!index.isValid()) return path;
    auto* p = static_cast<Node*>(index.internalPointer());
    if (!p) return path;
    const Node* n = nullptr;
    if (p->isPointRow(index.row())) {
        path.emplace_back(std::int64_t{index.row() - p->pointsAt});
        path.emplace_back(std::string("data"));
        n = p;
    } else {
        n = nodeOf(index);
    }
    for (; n && n->parent; n = n->parent) path.emplace_back(n->key);
    return path;
}

const Value* ProjectTreeModel::recordOf(const QModelIndex& index) const {
    if (isPoint(index)) return nullptr;
    return resolve(nodeOf(index));
}

QModelIndex ProjectTreeModel::indexOf(const TagPath& path) const {
    if (!root_) return {};
    QModelIndex current;
    Node* node = root_.get();
    // Reads the path backwards, from the root down, as the inverse of pathOf. For [2, "data", "a"]
    // it steps to kid "a", passes over "data" and returns row pointsAt + 2 below "a". An empty
    // path gives an invalid index.
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        if (!node) return {};
        build(node);
        if (const auto* rowNumber = std::get_if<std::int64_t>(&*it)) {
            // A point: [row, "data", line ...]; "data" was the element before.
            if (*rowNumber < 0 || *rowNumber >= node->pointCount || std::next(it) != path.rend()) return {};
            return createIndex(node->pointsAt + static_cast<int>(*rowNumber), 0, node);
        }
        const std::string& key = std::get<std::string>(*it);
        if (key == "data") {
            // Only valid directly before a row number.
            if (std::next(it) == path.rend() || !std::holds_alternative<std::int64_t>(*std::next(it))) return {};
            continue;
        }
        Node* found = nullptr;
        for (auto& kid : node->kids)
            if (kid->key == key) {
                found = kid.get();
                break;
            }
        if (!found) return {};
        current = createIndex(found->row, 0, node);
        node = found;
    }
    return current;
}

// Visits each node before its children and builds the whole tree on the way; points are not
// visited. The record is handed down, which spares a walk from the root for each node. fn must
// neither reset the model nor change the tree, as both are in use during the walk.
void ProjectTreeModel::forEachNodeBelow(Node* node, const Value* record, const NodeVisitor& fn) const {
    build(node);
    for (auto& kid : node->kids) {
        const Value* kidRecord = record ? record->get(kid->key) : nullptr;
        fn(createIndex(kid->row, 0, node), kidRecord);
        forEachNodeBelow(kid.get(), kidRecord, fn);
    }
}

void ProjectTreeModel::forEachNode(const NodeVisitor& fn) const {
    if (root_) forEachNodeBelow(root_.get(), tree_, fn);
}

}  // namespace brovik
