// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: make the program's folder the working directory (resources are
// found there), build the main window, open a project named on the command
// line and run the event loop.
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QScreen>
#include <QTimer>
#include <clocale>
#include <cstring>
#include <iostream>
#include <optional>

#include "BuildVersions.h"
#include "Look.h"
#include "MainWindow.h"
#include "Startup.h"
#include "memory/MemoryPolicy.h"
#include "splash/Splash.h"

namespace {

// --help and --version answer on the terminal and end the program before any
// window (or display) is needed; nullopt for a normal start.
std::optional<int> answerInfoOption(int argc, char** argv) {
    if (argc < 2) return std::nullopt;
    if (std::strcmp(argv[1], "--version") == 0) {
        std::cout << "brovik " << brovik::kBrovikVersion << "\n" << brovik::builtWithLine() << "\n";
        return 0;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::cout << "usage: brovik [PROJECT.Brovik]\n"
                     "       brovik --help | --version\n"
                     "\n"
                     "Opens the Brovik window, with the project file PROJECT.Brovik when one\n"
                     "is named. brovik-cli runs the same engine from scripts.\n";
        return 0;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto status = answerInfoOption(argc, argv)) return *status;
    brovik::useLargeBlockPolicy();  // projects and runs are a few large arrays
    QApplication app(argc, argv);
    // Qt takes the user's locale for the C library too; numbers Brovik
    // writes and reads (labels, workbooks, JSON) keep one decimal point.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Brovik"));
    QApplication::setApplicationVersion(QStringLiteral(BROVIK_VERSION_TEXT));

    // A project named on the command line is taken relative to the folder
    // the program was started from, before the working directory changes.
    const QString project = brovik::startupProject(QApplication::arguments(), QDir::currentPath());
    QDir::setCurrent(QApplication::applicationDirPath());

    // The splash screen and the update check run here, before the window.
    // When a verified installer was fetched it runs in place of the main
    // window, and the program ends here.
    // --no-splash (or the user's setting) skips the splash when there is no
    // update service to ask.
    const brovik::UpdateSettings updates = brovik::readUpdateSettings();
    const bool noSplash =
        brovik::skipSplash(brovik::noSplashRequested(QApplication::arguments()) || brovik::noSplashSetting(), updates);
    if (!noSplash &&
        brovik::runUpdateAtStartUp(QStringLiteral(BROVIK_VERSION_TEXT), updates, brovik::startDetachedProgram))
        return 0;

    brovik::MainWindow window;
    window.setWindowTitle(QStringLiteral("Brovik"));
    window.setWindowIcon(QIcon(brovik::resourcePath(QStringLiteral("icon.ico"))));
    QApplication::setWindowIcon(window.windowIcon());
    // Fill the screen also where no window manager maximises the window.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) window.setGeometry(screen->availableGeometry());
    window.showMaximized();
    // Come to the front once without staying above other windows.
    window.raise();
    window.activateWindow();

    if (!project.isEmpty()) {
        // Open after the window is up, so a failure shows over it.
        QTimer::singleShot(0, &window, [&window, project] { window.openFile(project); });
    }
    return app.exec();
}
