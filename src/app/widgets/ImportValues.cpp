// SPDX-License-Identifier: GPL-3.0-or-later
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "model/NumberText.h"
#include "widgets/Kit.h"

namespace brovik {

namespace {

// Shows imported points in a table that the user can scroll but not edit or select in. newTable
// clears the rows and sets the columns, add appends rows, and select highlights rows by a tag
// stored with them. Column 0 holds the row index, so column j of the array goes to column j + 1.
// add does not check this against the headings, so call newTable first with matching headings and
// the same classifier.
class RowHeightDelegate : public QStyledItemDelegate {
public:
    RowHeightDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
    }

private:
    int height_;
};

constexpr int kTagRole = Qt::UserRole + 1;

// The text after the classifier's first "_" (the line property) and before it (the line name).
QString classifierProperty(const QString& classifier) { return classifier.section(QLatin1Char('_'), 1); }
// Both helpers split at the first "_" only: "a_b_c" gives the line "a" and the property "b_c".
// Without a "_" the line is the whole text and the property is empty.
QString classifierLine(const QString& classifier) { return classifier.section(QLatin1Char('_'), 0, 0); }

}  // namespace

namespace kit {

importValues::importValues(QWidget* parent, const Look& host) : QFrame(parent), host_(host) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 100);  // room below the table
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("tableFrame"));
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setLineWidth(1);
    frame->setAutoFillBackground(true);
    QPalette pal = frame->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    frame->setPalette(pal);
    frame->setFixedHeight(static_cast<int>(220 * host.screenScale));
    frame->setMinimumWidth(host.settingwidth);
    outer->addWidget(frame);

    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(1, 1, 1, 1);
    table_ = new QTreeWidget(frame);
    table_->setRootIsDecorated(false);
    // Lets the view take one row's height for all, which holds because the delegate returns the
    // same height for each row.
    table_->setUniformRowHeights(true);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setFocusPolicy(Qt::NoFocus);
    table_->setFrameShape(QFrame::NoFrame);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table_->setFont(host.font);
    table_->header()->setFont(host.boldFont);
    table_->header()->setStretchLastSection(false);
    // setItemDelegate does not take ownership, so the table is also the delegate's parent.
    table_->setItemDelegate(new RowHeightDelegate(static_cast<int>(19 * host.screenScale), table_));
    inner->addWidget(table_);
    newTable({}, {});
}

void importValues::newTable(const QStringList& headings, const QString& classifier) {
    table_->clear();
    QStringList columns{QString()};
    columns << headings;
    if (!classifier.isEmpty()) columns << classifierProperty(classifier);
    // Set before the labels: setHeaderLabels can add columns but not drop those left over from a
    // wider table.
    table_->setColumnCount(static_cast<int>(columns.size()));
    table_->setHeaderLabels(columns);
    table_->setColumnWidth(0, host_.settingwidth / 10);
    // Each column is at least as wide as its heading needs, so no heading is cut.
    for (int c = 1; c < columns.size(); ++c) {
        const int standard = columns.at(c) == QStringLiteral("Blade Angle") ? host_.settingwidth / 5 + 5
                                                                             : host_.settingwidth / 6;
        // With a settingwidth of 600, "Blade Angle" gets at least 125 pixels and other headings
        // 100. The labels must be set by now, because sectionSizeHint measures them.
        table_->setColumnWidth(c, std::max(standard, table_->header()->sectionSizeHint(c)));
    }
}

void importValues::add(const NumArray& table, const QStringList& tags, const QString& classifier) {
    if (table.rank() != 2) return;
    const QString lineName = classifierLine(classifier);
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(table.dim(0)));
    for (std::size_t i = 0; i < table.dim(0); ++i) {
        QStringList texts{QString::number(i)};
        for (std::size_t j = 0; j < table.dim(1); ++j) {
            const double v = table(i, j);
            texts << (std::isnan(v) ? QString() : QString::fromStdString(formatShortest(v)));  // absent: empty cell
        }
        if (!classifier.isEmpty()) texts << lineName;
        auto* item = new QTreeWidgetItem(texts);
        // Rows beyond the end of tags get no tag; their role reads back as an empty string, so
        // select("") would match them.
        if (static_cast<qsizetype>(i) < tags.size()) item->setData(0, kTagRole, tags.at(static_cast<qsizetype>(i)));
        rows << item;
    }
    table_->addTopLevelItems(rows);
}

void importValues::select(const QString& tag) {
    table_->clearSelection();
    for (int i = 0; i < table_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = table_->topLevelItem(i);
        if (item->data(0, kTagRole).toString() == tag) item->setSelected(true);
    }
}

}  // namespace kit
}  // namespace brovik
