#include "Startup.h"

#include <QDir>

namespace brovik {

QString startupProject(const QStringList& arguments, const QString& startFolder) {
    if (arguments.size() < 2 || arguments.at(1).isEmpty()) return {};
    return QDir::cleanPath(QDir(startFolder).absoluteFilePath(arguments.at(1)));
}

}  // namespace brovik
