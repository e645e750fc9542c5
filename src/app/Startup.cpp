// SPDX-License-Identifier: GPL-3.0-or-later
#include "Startup.h"

#include <QDir>
#include <QSettings>

#include "updates/UpdateSettings.h"

namespace brovik {

QString startupProject(const QStringList& arguments, const QString& startFolder) {
    // Index 0 is the program itself.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String(kNoSplashOption)) continue;
        // An empty argument ends the search, since absoluteFilePath would turn it into the start
        // folder.
        if (a.isEmpty()) return {};
        // An absolute argument passes unchanged; "../b.x" started from /home/u gives /home/b.x.
        return QDir::cleanPath(QDir(startFolder).absoluteFilePath(a));
    }
    return {};
}

bool noSplashRequested(const QStringList& arguments) {
    // mid(1) drops the program's own name and yields an empty list when there are no arguments.
    return arguments.mid(1).contains(QLatin1String(kNoSplashOption));
}

bool noSplashSetting() {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Brovik"), QStringLiteral("Brovik"));
    return store.value(QStringLiteral("Startup/NoSplash"), false).toBool();
}

bool skipSplash(bool requested, const UpdateSettings& updates) { return requested && !updates.checkEnabled(); }

}  // namespace brovik
