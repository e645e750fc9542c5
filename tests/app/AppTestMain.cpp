// SPDX-License-Identifier: GPL-3.0-or-later
// The main of every app test program: GoogleTest inside a QApplication on the
// offscreen platform (unless the environment names another one), working in
// the folder of the program's resources.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window remembers selections in the user's settings: keep the
    // tests' own apart from the user's and from each other run's.
    QTemporaryDir config;
    if (config.isValid()) qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    ::testing::InitGoogleMock(&argc, argv);
    QApplication app(argc, argv);
    QDir::setCurrent(QStringLiteral(BROVIK_RESOURCE_DIR));
    return RUN_ALL_TESTS();
}
