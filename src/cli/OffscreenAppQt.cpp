// SPDX-License-Identifier: GPL-3.0-or-later
#include "OffscreenApp.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace brovik::cli {
namespace {

// Qt's notes about the offscreen platform's runtime folder are no news to a
// batch user; everything else goes to stderr as usual.
QtMessageHandler previousHandler = nullptr;

void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type < QtCriticalMsg && message.startsWith("QStandardPaths:")) return;
    if (previousHandler) previousHandler(type, context, message);
    else std::fprintf(stderr, "%s\n", qPrintable(message));
}

}  // namespace

QApplication& offscreenApplication() {
    static int argc = 1;
    static char name[] = "brovik-cli";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // No event loop ever runs here: Qt's plain event dispatcher starts
    // faster than the GLib one it would otherwise set up.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
    if (!previousHandler) previousHandler = qInstallMessageHandler(quietHandler);
    static QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // Qt took the user's locale for the C library too
    return app;
}

void endWithParent() {
    struct sigaction hangup {};
    if (::sigaction(SIGHUP, nullptr, &hangup) == 0 && hangup.sa_handler == SIG_IGN) return;
    // The parent is read again after the request, as it may have gone just before.
    const pid_t parent = ::getppid();
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && ::getppid() != parent) std::_Exit(1);
}

}  // namespace brovik::cli
