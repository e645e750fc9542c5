// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <cstdlib>
#include <gtest/gtest.h>

// The pictures and pages the program finds next to its executable.
TEST(Resources, EveryFileIsBesideTheProgram) {
    const QDir dir(QStringLiteral(BROVIK_RESOURCE_DIR));
    for (const char* name : {"icon.ico", "logo.png", "Settings.png", "Pressure.png", "Power.png", "Efficiency.png",
                             "Noise.png", "solid.png", "splash.png", "termsconditions.html", "privacyPolicy.html"}) {
        EXPECT_TRUE(QFileInfo(dir.filePath(name)).isFile()) << name;
    }
    EXPECT_FALSE(QImage(dir.filePath("icon.ico")).isNull());
}

TEST(Resources, SplashHasItsSizeAndRoomForTheBar) {
    const QImage splash(QDir(QStringLiteral(BROVIK_RESOURCE_DIR)).filePath("splash.png"));
    ASSERT_EQ(splash.size(), QSize(600, 375));
    // The bar's strip (x 96 .. 505, y 243 .. 249) lies on a calm ground: no
    // drawing crosses it, neighbouring pixels differ by a shade at most.
    for (int y = 243; y < 250; ++y)
        for (int x = 97; x < 506; ++x) {
            const QColor a = splash.pixelColor(x - 1, y), b = splash.pixelColor(x, y);
            EXPECT_LE(std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()), 6)
                << x << "," << y;
        }
}

TEST(Resources, SwatchHasPureBlackPixelsOnATransparentGround) {
    const QImage solid =
        QImage(QDir(QStringLiteral(BROVIK_RESOURCE_DIR)).filePath("solid.png")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(solid.isNull());
    int black = 0;
    for (int y = 0; y < solid.height(); ++y)
        for (int x = 0; x < solid.width(); ++x) {
            const QRgb p = solid.pixel(x, y);
            if (p == qRgba(0, 0, 0, 255))
                ++black;
            else
                EXPECT_EQ(qAlpha(p), 0) << x << "," << y;  // nothing half-drawn
        }
    EXPECT_GT(black, 0);
}
