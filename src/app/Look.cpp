// SPDX-License-Identifier: GPL-3.0-or-later
#include "Look.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace brovik {

int scaledSize(double nominal, double scale) {
    return std::max(1, static_cast<int>(nominal * scale));
}

QColor Look::color(std::string_view key) const {
    auto it = colors.find(key);
    return it == colors.end() ? QColor(Qt::black) : it->second;
}

Look Look::forScale(double s) {
    Look look;
    look.screenScale = s;
    look.colors = {
        {"bgMenue", QColor("#1E3842")}, {"bglight", QColor("#F3F3F3")}, {"orange", QColor("#ffaa20")},
        {"red", QColor("#ff1654")},     {"green", QColor("#70c1b3")},   {"blue", QColor("#247ba0")},
        {"text", QColor("black")},
    };
    // Every font is the system's fixed-width family, and no text is smaller
    // than the system's own (at least 9 points where it tells none).
    const QString family = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    const int systemSize = std::max(9, QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSize());
    auto make = [&](double size, bool bold) {
        QFont f(family);
        f.setPointSize(std::max(scaledSize(size, s), std::min(systemSize, static_cast<int>(size))));
        f.setBold(bold);
        return f;
    };
    look.font = make(11, false);
    look.boldFont = make(11, true);
    look.headFont = make(14, true);
    look.smallFont = make(9, false);
    look.checkFont = make(18, false);
    look.logoFont = make(33, false);
    look.settingwidth = static_cast<int>(450 * s);
    look.treewidth = static_cast<int>(180 * s);
    look.frameDistance = 30 * s;
    look.objectDistance = 5 * s;
    look.menueSize = 50 * s;
    return look;
}

double Look::screenScaleOf(const QScreen* screen) {
    // Sizes are in Qt's device-independent pixels: the platform's device
    // pixel ratio already makes them large on dense screens, and a small
    // screen gets the same text size (the panes give way instead).
    (void)screen;
    return 1.0;
}

QString resourcePath(const QString& name) {
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    if (QFileInfo::exists(beside)) return beside;
    if (QFileInfo::exists(name)) return QDir::current().absoluteFilePath(name);
    const QString installed =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../share/brovik/") + name);
    if (QFileInfo::exists(installed)) return QDir::cleanPath(installed);
    // The window still comes up without it, so say which file a broken
    // installation lacks.
    qWarning("Brovik: resource file %s not found beside the program or in ../share/brovik", qPrintable(name));
    return beside;
}

}  // namespace brovik
