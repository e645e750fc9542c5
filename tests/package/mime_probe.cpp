// SPDX-License-Identifier: GPL-3.0-or-later
// Prints, for each file named, the MIME type Qt's shared-mime-info reader
// gives it and that type's ancestors: "NAME<TAB>TYPE<TAB>ANCESTOR,...".
// The database comes from XDG_DATA_DIRS, as on a desktop.
#include <QCoreApplication>
#include <QMimeDatabase>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QMimeDatabase db;
    for (int i = 1; i < argc; ++i) {
        const QMimeType type = db.mimeTypeForFile(QString::fromLocal8Bit(argv[i]));
        std::printf("%s\t%s\t%s\n", argv[i], qPrintable(type.name()), qPrintable(type.allAncestors().join(',')));
    }
    return 0;
}
