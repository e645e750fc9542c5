#pragma once
// Helpers of start-up (main.cpp).

#include <QString>
#include <QStringList>

namespace brovik {

// The project named on the command line (the first argument after the
// program), as an absolute path resolved against the folder the program was
// started from; empty when none is named.
QString startupProject(const QStringList& arguments, const QString& startFolder);

}  // namespace brovik
