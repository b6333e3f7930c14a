// Draws the application's window icon in the sizes the desktop asks for: the icon font's
// "menu_book" glyph in white on a rounded square of the light theme's accent colour.
//
//   zyv_app_icon OUTPUT_FOLDER      (writes zyv_app_icon_<size>.png for each size)
//
// Run offscreen (QT_QPA_PLATFORM=offscreen). The glyph comes from Debian's
// fonts-material-design-icons-iconfont; the same input gives the same pictures.

#include <QColor>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cstdio>

namespace {

const char* const kIconFontFile = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
const int kAppIconSizes[] = {16, 20, 24, 32, 40, 48, 256};
// The light theme's seed colour, which its accent is built from.
const QRgb kAppIconAccent = 0xFFFF9800;

QImage drawAppIcon(const QString& family, int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    QPainterPath tile;
    const double radius = size * 0.18;
    tile.addRoundedRect(QRectF(0, 0, size, size), radius, radius);
    p.fillPath(tile, QColor::fromRgba(kAppIconAccent));
    QFont font(family);
    font.setPixelSize(qMax(1, qRound(size * 0.72)));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("menu_book"));
    p.end();
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: zyv_app_icon OUTPUT_FOLDER\n");
        return 2;
    }
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kIconFontFile));
    if (id < 0) {
        std::fprintf(stderr, "the Material Design icon font is missing: %s\n", kIconFontFile);
        return 1;
    }
    const QString family = QFontDatabase::applicationFontFamilies(id).value(0);
    QFont probe(family);
    probe.setPixelSize(100);
    // Without the ligature the name would be drawn as its letters.
    if (QFontMetricsF(probe).horizontalAdvance(QStringLiteral("menu_book")) > 150) {
        std::fprintf(stderr, "the icon font has no glyph named menu_book\n");
        return 1;
    }
    const QDir out(args[1]);
    if (!out.exists() && !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "could not create %s\n", qPrintable(out.path()));
        return 1;
    }
    for (int size : kAppIconSizes) {
        const QString file = out.filePath(QStringLiteral("zyv_app_icon_%1.png").arg(size));
        if (!drawAppIcon(family, size).save(file, "PNG")) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(file));
            return 1;
        }
        QTextStream(stdout) << "wrote " << file << "\n";
    }
    return 0;
}
