// Draws the avatar atlas: 7 × 7 preset avatars, each a Material Design icon glyph in white on a
// background colour of its own, in cells of 1.09 units with the avatar in the middle unit.
//
//   zyv_avatar_atlas OUTPUT.png [UNIT_PIXELS]     (default 200: 218 px cells, 1,526 px square)
//
// Run offscreen (QT_QPA_PLATFORM=offscreen). The glyphs come from Debian's
// fonts-material-design-icons-iconfont; the same input gives the same picture.

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextStream>

#include <cstdio>

namespace {

const char* const kFontFile = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

// Friendly subjects: animals, nature, things of study and play. Ligature names of the font.
const char* const kGlyphs[49] = {
    "pets",         "spa",          "local_florist", "eco",          "park",          "wb_sunny",     "nights_stay",
    "ac_unit",      "waves",        "terrain",       "emoji_nature", "flutter_dash",  "cruelty_free", "bug_report",
    "menu_book",    "auto_stories", "school",        "lightbulb",    "psychology",    "history_edu",  "translate",
    "music_note",   "headphones",   "mic",           "piano",        "palette",       "brush",        "camera_alt",
    "sports_esports", "extension",  "casino",        "sports_soccer", "directions_bike", "rowing",     "hiking",
    "sailing",      "flight",       "directions_boat", "train",      "rocket_launch", "explore",      "map",
    "favorite",     "star",         "bolt",          "local_fire_department", "diamond", "anchor",    "castle",
};

// 49 distinct hues and tones, light enough behind white glyphs to read, dark enough to stand out.
QColor background(int n)
{
    const int hue = (n * 22) % 360;   // neighbours 22 degrees apart; no two of the 49 alike
    const int saturation = 150 + (n % 3) * 35;
    const int value = 150 + ((n / 3) % 3) * 30;
    return QColor::fromHsv(hue, saturation, value);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: zyv_avatar_atlas OUTPUT.png [UNIT_PIXELS]\n");
        return 2;
    }
    const int unit = args.size() > 2 ? args[2].toInt() : 200;
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kFontFile));
    if (id < 0) {
        std::fprintf(stderr, "the Material Design icon font is missing: %s\n", kFontFile);
        return 1;
    }
    const QString family = QFontDatabase::applicationFontFamilies(id).value(0);
    const double margin = 0.045 * unit;
    const int pitch = qRound(unit + 2 * margin);
    const int side = 7 * pitch;
    QImage atlas(side, side, QImage::Format_ARGB32);
    atlas.fill(Qt::transparent);
    QPainter p(&atlas);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    QFont font(family);
    font.setPixelSize(qRound(unit * 0.62));
    p.setFont(font);
    // A name the font has no ligature for would be drawn as its letters: refuse it.
    const QFontMetricsF metrics(font);
    for (const char* name : kGlyphs) {
        if (metrics.horizontalAdvance(QString::fromLatin1(name)) > 1.5 * font.pixelSize()) {
            std::fprintf(stderr, "the icon font has no glyph named %s\n", name);
            return 1;
        }
    }
    for (int n = 0; n < 49; ++n) {
        const QRectF cell(n % 7 * pitch, n / 7 * pitch, pitch, pitch);
        const QRectF avatar = cell.adjusted(margin, margin, -margin, -margin);
        // The whole cell is coloured, so a slightly misplaced clip still shows no seam.
        p.fillRect(cell, background(n));
        p.setPen(QColor(255, 255, 255, 235));
        p.drawText(avatar, Qt::AlignCenter, QString::fromLatin1(kGlyphs[n]));
    }
    p.end();
    if (!atlas.save(args[1], "PNG")) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(args[1]));
        return 1;
    }
    QTextStream(stdout) << "wrote " << args[1] << " (" << side << " px)\n";
    return 0;
}
