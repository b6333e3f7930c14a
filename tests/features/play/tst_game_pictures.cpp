// Every game of the catalog ships its tile picture, and the picture loads.
#include "features/play/game_visuals.h"
#include "features/play/models/game_catalog.h"
#include "platform/assets/asset_bundle.h"
#include "support/test_home.h"

#include <QImage>
#include <QImageReader>
#include <QtTest>

using namespace zyv;

class TestGamePictures : public QObject {
    Q_OBJECT
private slots:
    void everyGameHasAPicture()
    {
        QVERIFY2(QImageReader::supportedImageFormats().contains("webp"), "Qt reads no WebP (qt6-image-formats-plugins)");
        const auto games = GameCatalog::games();
        QCOMPARE(games.size(), size_t(29));
        for (const auto& game : games) {
            const QString key = GameVisuals::iconAssetPath(game.id);
            QVERIFY2(AssetBundle::exists(key), qPrintable(key));
            const QImage picture(AssetBundle::pathOf(key));
            QVERIFY2(!picture.isNull(), qPrintable(key));
            QCOMPARE(picture.width(), picture.height());
            // Drawn in the game's own colours: its corner is the emblem's background.
            QCOMPARE(picture.pixelColor(picture.width() - 1, picture.height() - 1).rgb(),
                     GameVisuals::forGameId(game.id).palette.background.rgb());
        }
    }
};

ZYV_TEST_MAIN(TestGamePictures)
#include "tst_game_pictures.moc"
