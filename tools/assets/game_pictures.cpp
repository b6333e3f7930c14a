// Draws the Play tiles' pictures, one lossless WebP per game of the catalog: the game's emblem
// (as the tile draws it when its picture is missing) over its background colour, with a large
// glyph of its icon from the icon font behind it.
//
//   zyv_game_pictures OUTPUT_FOLDER [PIXELS]     (default 352: twice the widest tile)
//
// Run offscreen (QT_QPA_PLATFORM=offscreen). The glyphs and marks come from Debian's fonts
// (fonts-material-design-icons-iconfont, fonts-sil-ezra, fonts-noto-core); the same input gives
// the same pictures.

#include "features/play/game_visuals.h"
#include "features/play/models/game_catalog.h"
#include "features/play/play_screen_parts.h"
#include "shared/widgets/app_icon.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: zyv_game_pictures OUTPUT_FOLDER [PIXELS]\n");
        return 2;
    }
    if (!zyv::AppIcon::fontAvailable()) {
        std::fprintf(stderr, "the Material Design icon font is missing (fonts-material-design-icons-iconfont)\n");
        return 1;
    }
    if (!QImageWriter::supportedImageFormats().contains("webp")) {
        std::fprintf(stderr, "Qt cannot write WebP here (qt6-image-formats-plugins)\n");
        return 1;
    }
    const int side = args.size() > 2 ? args[2].toInt() : 352;
    const QDir out(args[1]);
    QDir().mkpath(out.path());
    int written = 0;
    for (const auto& game : zyv::GameCatalog::games()) {
        const zyv::GameVisualIdentity identity = zyv::GameVisuals::forGameId(game.id);
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(identity.palette.background);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            // The icon, large and faint, leaning out of the top left corner.
            QColor wash = identity.palette.accent;
            wash.setAlphaF(0.35f);
            const QRectF glyph(-side * 0.12, -side * 0.12, side * 0.8, side * 0.8);
            zyv::AppIcon::paint(painter, glyph, identity.icon, wash);
            zyv::paintGameEmblem(painter, QRectF(side * 0.1, side * 0.1, side * 0.8, side * 0.8), identity);
        }
        QImageWriter writer(out.filePath(game.id + QStringLiteral(".webp")), "webp");
        writer.setQuality(100);   // lossless: the same pixels every time
        if (!writer.write(image)) {
            std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(writer.fileName()), qPrintable(writer.errorString()));
            return 1;
        }
        ++written;
    }
    std::printf("%d pictures of %d px in %s\n", written, side, qPrintable(out.path()));
    return 0;
}
