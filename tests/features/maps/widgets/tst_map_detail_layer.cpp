// The base map's finer tiles over a small made-up index: which level a zoom draws, which base images
// have tiles, one-colour tiles, tiles decoded as they are first needed and the coarser level shown
// meanwhile or where a tile is missing.
#include "features/maps/widgets/map_detail_layer.h"
#include "support/test_main.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace zyv;

namespace {

// A 100 × 100 base image with tiles over its pixels 10 to 30: tiles 40 pixels wide, at 4 and 16
// pixels a base pixel. Level 4 (2 × 2 tiles): three red tiles and one green fill. Level 16 (8 × 8):
// tile 0_0 blue, tile 1_0 missing, every other one a white fill.
void writeDetail(const QString& folder)
{
    QDir root(folder);
    root.mkpath(QStringLiteral("detail/light/4"));
    root.mkpath(QStringLiteral("detail/light/16"));
    const auto solid = [](QColor c) {
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(c);
        return image;
    };
    for (const char* key : {"0_0", "1_0", "0_1"})
        QVERIFY(solid(Qt::red).save(root.filePath(QStringLiteral("detail/light/4/%1.png").arg(QLatin1String(key)))));
    QVERIFY(solid(Qt::blue).save(root.filePath(QStringLiteral("detail/light/16/0_0.png"))));
    QString fills;
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            if (r == 0 && c < 2)
                continue;
            fills += QStringLiteral("%1\"%2_%3\": \"#ffffff\"").arg(fills.isEmpty() ? "" : ", ").arg(c).arg(r);
        }
    }
    QFile index(root.filePath(QStringLiteral("detail/index.json")));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write(QStringLiteral(R"({"baseImage": {"width": 100, "height": 100}, "rect": [10, 10, 20, 20], "tileSize": 40,
        "levels": [4, 16], "themes": {"light": {
          "4": {"columns": 2, "rows": 2, "fills": {"1_1": "#00ff00"}},
          "16": {"columns": 8, "rows": 8, "fills": {%1}}}}})")
                    .arg(fills)
                    .toUtf8());
}

} // namespace

class TestMapDetailLayer : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // The view 200 × 200 over the image at transform t, painted on black.
    QImage frame(MapDetailLayer& layer, const map_view::MapTransform& t)
    {
        QImage out(200, 200, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::black);
        QPainter p(&out);
        layer.paint(p, t, map_view::coverFittedLayout(QSizeF(200, 200), QSizeF(100, 100)), QSizeF(100, 100),
                    QRectF(0, 0, 200, 200), false);
        return out;
    }

private slots:
    void initTestCase()
    {
        writeDetail(m_dir.path());
        MapDetailLayer::clearCache();
    }

    void whichImagesHaveTiles()
    {
        MapDetailLayer layer;
        layer.setBaseImage(m_dir.filePath(QStringLiteral("Ancientworld.png")), QSizeF(100, 100));
        QVERIFY(layer.available());
        // No dark tiles in this index; another image; the same name drawn at another size.
        layer.setBaseImage(m_dir.filePath(QStringLiteral("Ancientworld_dark.png")), QSizeF(100, 100));
        QVERIFY(!layer.available());
        layer.setBaseImage(m_dir.filePath(QStringLiteral("Other.png")), QSizeF(100, 100));
        QVERIFY(!layer.available());
        layer.setBaseImage(m_dir.filePath(QStringLiteral("Ancientworld.png")), QSizeF(200, 100));
        QVERIFY(!layer.available());
        QCOMPARE(layer.levelFor(20), 0);
    }

    void levels_data()
    {
        QTest::addColumn<double>("screenPixels");
        QTest::addColumn<int>("level");
        QTest::newRow("the base image is fine") << 2.9 << 0;
        QTest::newRow("3 screen pixels a base pixel") << 3.0 << 4;
        QTest::newRow("just under 12") << 11.9 << 4;
        QTest::newRow("12") << 12.0 << 16;
        QTest::newRow("far in") << 500.0 << 16;
    }
    void levels()
    {
        QFETCH(double, screenPixels);
        QFETCH(int, level);
        MapDetailLayer layer;
        layer.setBaseImage(m_dir.filePath(QStringLiteral("Ancientworld.png")), QSizeF(100, 100));
        QCOMPARE(layer.levelFor(screenPixels), level);
    }

    void tilesArriveAndTheCoarserLevelStandsIn()
    {
        MapDetailLayer::clearCache();
        MapDetailLayer layer;
        layer.setBaseImage(m_dir.filePath(QStringLiteral("Ancientworld.png")), QSizeF(100, 100));
        int ready = 0;
        connect(&layer, &MapDetailLayer::tileReady, this, [&] { ++ready; });
        // Zoom 2 (4 screen pixels a base pixel): level 4 over view pixels 40 to 120.
        QImage shown = frame(layer, {2, 0, 0});
        QCOMPARE(layer.lastLevel(), 4);
        QCOMPARE(shown.pixelColor(100, 100), QColor(Qt::green));   // a fill draws at once
        QCOMPARE(shown.pixelColor(60, 60), QColor(Qt::black));     // its tile is decoding
        QCOMPARE(shown.pixelColor(150, 150), QColor(Qt::black));   // outside the tiles
        QTRY_VERIFY(layer.pendingTiles() == 0 && ready >= 3);
        shown = frame(layer, {2, 0, 0});
        QCOMPARE(shown.pixelColor(60, 60), QColor(Qt::red));
        // Zoom 6 (12 screen pixels a base pixel): level 16, tile 0_0 over view pixels 20 to 50.
        const map_view::MapTransform close{6, -100, -100};
        shown = frame(layer, close);
        QCOMPARE(layer.lastLevel(), 16);
        QCOMPARE(shown.pixelColor(35, 35), QColor(Qt::red));     // the coarser level while it decodes
        QCOMPARE(shown.pixelColor(95, 35), QColor(Qt::white));   // a fill
        QTRY_VERIFY(layer.pendingTiles() == 0);
        shown = frame(layer, close);
        QCOMPARE(shown.pixelColor(35, 35), QColor(Qt::blue));
        QCOMPARE(shown.pixelColor(65, 35), QColor(Qt::red));     // missing at level 16: level 4 stays
        QCOMPARE(layer.pendingTiles(), 0);                       // and is not asked for again
    }
};

ZYV_QTEST_MAIN(TestMapDetailLayer)
#include "tst_map_detail_layer.moc"
