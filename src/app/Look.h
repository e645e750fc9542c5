// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The shared look of the window and of everything built from the widget kit:
// the colour table, the fonts and the sizes, all scaled by the screen scale
// (1 on every screen, in device-independent pixels; tests and pictures may
// take others). No font is smaller than the system's. The main window is the usual host; other windows
// (the update offer) make their own copy with Look::forScale.

#include <QColor>
#include <QFont>
#include <QString>
#include <map>
#include <string>

class QScreen;

namespace brovik {

struct Look {
    double screenScale = 1.0;

    // "bgMenue", "bglight", "orange", "red", "green", "blue", "text".
    std::map<std::string, QColor, std::less<>> colors;

    QFont font;       // 11: menu bar, menus, fields, lists
    QFont boldFont;   // 11 bold: tree view, notebook tabs, table headings
    QFont headFont;   // 14 bold: screen headings
    QFont smallFont;  // 9: narrow drop-down lists
    QFont checkFont;  // 18: validation marks
    QFont logoFont;   // 33: the logo label

    int settingwidth = 450;     // width of a setting screen's fields
    int treewidth = 180;        // width of the tree view
    double frameDistance = 30;  // spacing between blocks of a screen
    double objectDistance = 5;  // spacing between the rows of a screen
    double menueSize = 50;      // height of the menu bar's icon row

    // The colour of a key of the table; black for an unknown key.
    QColor color(std::string_view key) const;

    // The look for a screen scale s.
    static Look forScale(double s);
    // The scale of a screen: 1, as the platform's device pixel ratio scales
    // device-independent pixels already.
    static double screenScaleOf(const QScreen* screen = nullptr);
};

// A font size: the nominal size times the scale, truncated (at least 1).
int scaledSize(double nominal, double scale);

// A resource file of the program ("logo.png", "icon.ico", ...): found next to
// the executable, else in the working directory, else in the installed data
// folder (share/brovik beside the bin folder of an installed program). Returns
// the path whether or not the file exists, with a warning when it does not.
QString resourcePath(const QString& name);

}  // namespace brovik
