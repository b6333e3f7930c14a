// Draws the promotional strip's own picture: the application's "menu_book" glyph on its accent
// tile beside the name "Morrowlark" in Noto Sans, on a transparent 720 × 120 canvas (the strip
// scales it to fit).
//
//   zyv_banner_logo OUTPUT_FILE
//
// Run offscreen (QT_QPA_PLATFORM=offscreen). The glyph comes from Debian's
// fonts-material-design-icons-iconfont, the name from fonts-noto-core; the same input gives the
// same picture.

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

const char* const kBannerIconFont = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
const char* const kBannerNameFont = "/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf";
constexpr int kBannerWidth = 720;
constexpr int kBannerHeight = 120;
// The light theme's seed colour, as the window icon uses it.
const QRgb kBannerAccent = 0xFFFF9800;
const QRgb kBannerInk = 0xFF1F1F24;

QString loadFamily(const char* file)
{
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    return id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: zyv_banner_logo OUTPUT_FILE\n");
        return 2;
    }
    const QString iconFamily = loadFamily(kBannerIconFont);
    const QString nameFamily = loadFamily(kBannerNameFont);
    if (iconFamily.isEmpty() || nameFamily.isEmpty()) {
        std::fprintf(stderr, "a font is missing: %s or %s\n", kBannerIconFont, kBannerNameFont);
        return 1;
    }

    QImage image(kBannerWidth, kBannerHeight, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);

    const QString name = QStringLiteral("Morrowlark");
    QFont nameFont(nameFamily);
    nameFont.setPixelSize(64);
    const double nameWidth = QFontMetricsF(nameFont).horizontalAdvance(name);
    const double tile = 88;
    const double gap = 28;
    const double left = (kBannerWidth - (tile + gap + nameWidth)) / 2;
    const double top = (kBannerHeight - tile) / 2;

    QPainterPath tilePath;
    tilePath.addRoundedRect(QRectF(left, top, tile, tile), tile * 0.18, tile * 0.18);
    p.fillPath(tilePath, QColor::fromRgba(kBannerAccent));
    QFont iconFont(iconFamily);
    iconFont.setPixelSize(qRound(tile * 0.72));
    p.setFont(iconFont);
    p.setPen(Qt::white);
    p.drawText(QRectF(left, top, tile, tile), Qt::AlignCenter, QStringLiteral("menu_book"));

    p.setFont(nameFont);
    p.setPen(QColor::fromRgba(kBannerInk));
    p.drawText(QRectF(left + tile + gap, 0, nameWidth + 4, kBannerHeight), Qt::AlignVCenter | Qt::AlignLeft, name);
    p.end();

    if (!image.save(args[1], "PNG")) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(args[1]));
        return 1;
    }
    return 0;
}
