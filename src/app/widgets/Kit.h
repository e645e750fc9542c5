// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The widget kit every setting screen is built from: labelled fields laid out
// as caption (6/10 of the setting width), control (3/10, takes any extra
// width) and an advisory check mark (1/10), plus the scrolled area screens
// live in and the table of imported points.
//
// Every widget takes its look from a host (the main window, or a window's own
// Look). Marks never block an action: screens set them after checking a value
// with setCheck().

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Look.h"
#include "model/Value.h"

class QAbstractSpinBox;
class QGridLayout;
class QListWidget;
class QScrollArea;
class QTreeWidget;

namespace brovik {

using Command = std::function<void()>;

inline const QString kCheckOk = QStringLiteral("\u2713");   // ✓
inline const QString kCheckBad = QStringLiteral("\u2718");  // ✘

// Fills a widget's background with the host's "bglight" and sets its text
// (and its buttons') to the host's "text" colour, whatever the desktop theme.
void paintBackground(QWidget* w, const Look& host);
// The palette paintBackground gives: pal with the light background and dark text.
QPalette lightPalette(QPalette pal, const Look& host);

// Sets a mark: "✓" in "green" when ok, "✘" in "red" when not.
void setCheck(QLabel* mark, bool ok, const Look& host);
// The colour a mark (or any label) shows its text in.
QColor textColorOf(const QLabel* label);

// A true/false value that several check boxes can share.
class SharedFlag : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool get() const { return value_; }
    void set(bool value);
signals:
    void changed(bool value);

private:
    bool value_ = false;
};

// The kit's fields, lower-case like the calls that build screens from them;
// the namespace makes `kit::entry* name` read as a type.
namespace kit {

// A text, left-aligned, in the host's font.
class label : public QLabel {
    Q_OBJECT
public:
    label(QWidget* parent, const Look& host, const QString& text);
};

// A screen heading in the host's heading font.
class heading : public QLabel {
    Q_OBJECT
public:
    heading(QWidget* parent, const Look& host, const QString& text);
};

// The row of a labelled field: caption, control, (scroll bar), mark.
class field : public QWidget {
    Q_OBJECT
public:
    field(QWidget* parent, const Look& host, const QString& caption);
    // The caption part; screens may change its text.
    QLabel* captionLabel() const { return caption_; }
    // The field's check mark, empty and red at first.
    QLabel* indexCheck = nullptr;

protected:
    void placeControl(QWidget* control);
    QGridLayout* grid_ = nullptr;
    const Look& host_;
    QLabel* caption_ = nullptr;
};

// A push button in the control column under an empty caption.
class button : public field {
    Q_OBJECT
public:
    button(QWidget* parent, const Look& host, const QString& text, Command command);
    QPushButton* control() const { return button_; }

private:
    QPushButton* button_;
};

// A read-only spin box over a list of values that wraps around at both ends.
class spinbox : public field {
    Q_OBJECT
public:
    spinbox(QWidget* parent, const Look& host, const QString& caption, const QStringList& values,
            Command command = {});
    QString get() const;
    void set(const QString& value);
    void set(double value);
    // One arrow step: +1 up, -1 down; calls the command.
    void step(int steps);
    QAbstractSpinBox* control() const { return box_; }

private:
    QAbstractSpinBox* box_;
};

class checkbutton : public QWidget {
    Q_OBJECT
public:
    checkbutton(QWidget* parent, const Look& host, const QString& caption, Command command = {},
                SharedFlag* shared = nullptr);
    bool get() const;
    void set(bool value);
    QCheckBox* control() const { return box_; }

private:
    QCheckBox* box_;
    SharedFlag* flag_;
};

// A list for several choices with a select-all box; its mark shows "✘" while
// the user has nothing selected and "✓" otherwise.
class listbox : public field {
    Q_OBJECT
public:
    listbox(QWidget* parent, const Look& host, const QString& caption);
    // Adds an item at a position (-1: the end).
    void insert(int position, const QString& text);
    // Removes the items first..last (inclusive; -1: the end).
    void erase(int first, int last = -1);
    // Selects the items first..last (all by default); leaves mark and box alone.
    void selection_set(int first = 0, int last = -1);
    // Applies the select-all box: all items or none, then the mark.
    void selectBoxAll();
    QStringList get() const;
    std::vector<int> curselection() const;
    int size() const;

    QListWidget* control() const { return list_; }
    QCheckBox* selectAllBox() const { return allBox_; }

private:
    void userChangedSelection();
    QListWidget* list_;
    QCheckBox* allBox_;
    bool programmatic_ = false;
};

// A one-line text field; Return calls the command; a right-click offers
// "Copy" and "Paste".
class entry : public field {
    Q_OBJECT
public:
    entry(QWidget* parent, const Look& host, const QString& caption, Command command = {});
    QString get() const;
    void set(const QString& text);
    QLineEdit* control() const { return edit_; }
    // The right-click menu (built on demand; owned by the caller).
    QMenu* contextMenu();

private:
    QLineEdit* edit_;
};

// An editable choice box: the user picks one of the values or types any text.
class menu : public field {
    Q_OBJECT
public:
    menu(QWidget* parent, const Look& host, const QString& caption, const QStringList& values,
         Command command = {});
    QString get() const;
    void set(const QString& text);
    // Replaces the values; the shown text stays.
    void setValues(const QStringList& values);
    // Widens the drop-down list by pixels and switches to the small font.
    void changeSize(int pixels);
    QComboBox* control() const { return box_; }
    QStringList values() const;

private:
    QComboBox* box_;
};

// The read-only table of imported points.
class importValues : public QFrame {
    Q_OBJECT
public:
    importValues(QWidget* parent, const Look& host);
    // Clears the rows and sets the columns; a classifier "25.0_Blade Angle"
    // adds a last column "Blade Angle".
    void newTable(const QStringList& headings, const QString& classifier);
    // Appends one row per row of table (rank 2), tagged from tags.
    void add(const NumArray& table, const QStringList& tags, const QString& classifier);
    // Selects every row that carries the tag.
    void select(const QString& tag);
    QTreeWidget* table() const { return table_; }

private:
    const Look& host_;
    QTreeWidget* table_;
};

}  // namespace kit

// A scroll bar that takes itself out of the layout while everything is visible.
class AutoScrollbar : public QScrollBar {
    Q_OBJECT
public:
    explicit AutoScrollbar(QWidget* parent, Qt::Orientation orientation = Qt::Vertical);
    // The visible part as fractions of the whole: hides when first <= 0 and last >= 1.
    void set(double first, double last);
    // Mirrors a scroll area's own bar: range, page and value both ways.
    void follow(QScrollBar* source);
};

// The scrolled area of a setting screen, built into its parent's grid:
// a scroll bar in row 0, column 1, the drawing area in row 0, column 0, and
// the inner frame `scrollwindow` that holds the screen's widgets.
class ScrolledWindow : public QObject {
    Q_OBJECT
public:
    ScrolledWindow(QWidget* parent, const QColor& background, bool autoHide = true);
    QWidget* scrollwindow = nullptr;
    QScrollArea* canvas() const { return area_; }
    QScrollBar* scrollbar() const { return bar_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitToContent();
    QScrollArea* area_;
    QScrollBar* bar_;
};

}  // namespace brovik
