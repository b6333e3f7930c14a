// Draws the back of ZOZIZO's memory cards: the application's "menu_book" glyph in white inside a
// ringed medallion of the light theme's accent colour, on a transparent 512 × 512 canvas (the card
// scales it to two thirds of its width, on a pale back in a light theme and a deep one in a dark).
//
//   zyv_card_back OUTPUT_FILE      (assets/images/Morrowlark Logo.png)
//
// Run offscreen (QT_QPA_PLATFORM=offscreen). The glyph comes from Debian's
// fonts-material-design-icons-iconfont; the same input gives the same picture.

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <cstdio>

namespace {

const char* const kCardBackIconFont = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
constexpr int kCardBackSide = 512;
// The light theme's seed colour, as the window icon uses it, and a deeper tone of it for the rim.
const QRgb kCardBackAccent = 0xFFFF9800;
const QRgb kCardBackRim = 0xFFC26A00;

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: zyv_card_back OUTPUT_FILE\n");
        return 2;
    }
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kCardBackIconFont));
    if (id < 0) {
        std::fprintf(stderr, "the Material Design icon font is missing: %s\n", kCardBackIconFont);
        return 1;
    }
    const QString family = QFontDatabase::applicationFontFamilies(id).value(0);
    QFont glyph(family);
    glyph.setPixelSize(250);
    // Without the ligature the name would be drawn as its letters.
    if (QFontMetricsF(glyph).horizontalAdvance(QStringLiteral("menu_book")) > 375) {
        std::fprintf(stderr, "the icon font has no glyph named menu_book\n");
        return 1;
    }

    QImage image(kCardBackSide, kCardBackSide, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QPointF centre(kCardBackSide / 2.0, kCardBackSide / 2.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kCardBackRim));
    p.drawEllipse(centre, 248, 248);
    p.setBrush(QColor::fromRgba(kCardBackAccent));
    p.drawEllipse(centre, 226, 226);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 10));
    p.drawEllipse(centre, 196, 196);
    // Four small diamonds on the ring, as on a card's corners.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (int quarter = 0; quarter < 4; ++quarter) {
        p.save();
        p.translate(centre);
        p.rotate(45 + quarter * 90);
        const QPointF diamond[] = {{0, -216}, {14, -196}, {0, -176}, {-14, -196}};
        p.drawPolygon(diamond, 4);
        p.restore();
    }
    p.setFont(glyph);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 8, kCardBackSide, kCardBackSide), Qt::AlignCenter, QStringLiteral("menu_book"));
    p.end();

    if (!image.save(args[1], "PNG")) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(args[1]));
        return 1;
    }
    return 0;
}
