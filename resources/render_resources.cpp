// Renders the program's pictures from their SVG drawings in resources/art
// into the folder of the executable, and the desktop icon at the sizes of
// the icon theme into ICON_DIR/<n>x<n>/apps/brovik.png. Run at build time:
//   brovik_render_resources ART_DIR OUT_DIR ICON_DIR
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

namespace {

struct Picture {
    const char* source;  // file in the art folder
    const char* target;  // file next to the executable
    int width;
    int height;
    bool antialias;
};

// The logo and the page icons are drawn large so that the window's scaling
// to the screen keeps them sharp. The swatch is drawn without antialiasing:
// its pure black pixels are recoloured with the line colour.
constexpr Picture kPictures[] = {
    {"logo.svg", "logo.png", 700, 140, true},
    {"settings.svg", "Settings.png", 96, 96, true},
    {"pressure.svg", "Pressure.png", 96, 96, true},
    {"power.svg", "Power.png", 96, 96, true},
    {"efficiency.svg", "Efficiency.png", 96, 96, true},
    {"noise.svg", "Noise.png", 96, 96, true},
    {"solid.svg", "solid.png", 40, 12, false},
    {"splash.svg", "splash.png", 600, 375, true},
};

// The fixed sizes of the hicolor icon theme that desktops ask for.
constexpr int kThemeIconSizes[] = {16, 32, 48, 64, 128, 256};

QImage render(const QString& file, int width, int height, bool antialias) {
    QSvgRenderer renderer(file);
    if (!renderer.isValid()) return {};
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, antialias);
    painter.setRenderHint(QPainter::TextAntialiasing, antialias);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, antialias);
    renderer.render(&painter);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: brovik_render_resources ART_DIR OUT_DIR ICON_DIR\n");
        return 2;
    }
    const QDir art(QString::fromLocal8Bit(argv[1]));
    const QDir out(QString::fromLocal8Bit(argv[2]));
    if (!QDir().mkpath(out.absolutePath())) return 1;
    int failures = 0;
    for (const Picture& p : kPictures) {
        QImage image = render(art.filePath(p.source), p.width, p.height, p.antialias);
        if (image.isNull() || !image.save(out.filePath(p.target), "PNG")) {
            std::fprintf(stderr, "cannot render %s\n", p.source);
            ++failures;
        }
    }
    // The window icon: one .ico holding the usual sizes.
    QImage icon = render(art.filePath("icon.svg"), 256, 256, true);
    if (icon.isNull()) {
        std::fprintf(stderr, "cannot render icon.svg\n");
        return 1;
    }
    QImageWriter writer(out.filePath("icon.ico"), "ico");
    if (!writer.write(icon)) {
        std::fprintf(stderr, "cannot write icon.ico: %s\n", qPrintable(writer.errorString()));
        ++failures;
    }
    // The desktop entry's icon, drawn anew at each size so small ones stay crisp.
    const QDir icons(QString::fromLocal8Bit(argv[3]));
    for (int size : kThemeIconSizes) {
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        const QImage themed = render(art.filePath("icon.svg"), size, size, true);
        if (!icons.mkpath(folder) || themed.isNull() ||
            !themed.save(icons.filePath(folder + QStringLiteral("/brovik.png")), "PNG")) {
            std::fprintf(stderr, "cannot write the %dx%d desktop icon\n", size, size);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
