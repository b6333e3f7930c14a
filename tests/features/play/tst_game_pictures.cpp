// Every game of the catalog ships its tile picture, and the picture loads.
#include "features/play/game_visuals.h"
#include "features/play/models/game_catalog.h"
#include "platform/assets/asset_bundle.h"
#include "support/test_home.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QImageReader>
#include <QTest>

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

    // The shipped pictures are what the tool draws from today's emblems: a mark changed since they
    // were drawn would leave a stale picture on the tile.
    void picturesAreTheToolsOutput()
    {
        const QString tool =
            QDir(qEnvironmentVariable("ZYV_DATA_DIR")).absoluteFilePath(QStringLiteral("../tools/assets/zyv_game_pictures"));
        QTemporaryDir out;
        QProcess process;
        process.start(tool, {out.path()});
        QVERIFY2(process.waitForFinished(120000), qPrintable(tool));
        QCOMPARE(process.exitCode(), 0);
        const QDir committed(qEnvironmentVariable("ZYV_SOURCE_DIR") + QStringLiteral("/assets/play/icons"));
        for (const auto& game : GameCatalog::games()) {
            const QString name = game.id + QStringLiteral(".webp");
            const QImage drawn(QDir(out.path()).filePath(name));
            const QImage shipped(committed.filePath(name));
            QVERIFY2(!drawn.isNull() && !shipped.isNull(), qPrintable(name));
            QVERIFY2(drawn.convertToFormat(QImage::Format_ARGB32) == shipped.convertToFormat(QImage::Format_ARGB32),
                     qPrintable(name + QStringLiteral(" differs from the tool's drawing: run zyv_game_pictures")));
        }
    }
};

ZYV_TEST_MAIN(TestGamePictures)
#include "tst_game_pictures.moc"
