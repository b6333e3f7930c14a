// The map content chain (database, installed pack, seed), the coordinates and PNG readers and
// the calibration.
#include "core/maps/historical_map_sources.h"
#include "core/maps/maps_database.h"
#include "core/sync/manifest_update_check.h"
#include "core/sync/resource_resolver.h"
#include "core/user_data/user_data_repositories.h"
#include "platform/paths/app_paths.h"
#include "support/fixture_maps.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTest>

#include <cmath>

using namespace zyv;
using namespace zyv::test;

namespace {

// Keeps version rows in memory so that a test decides what counts as installed. Only the calls for
// a single row work on the map: the full listing is always empty and a batch save stores nothing,
// so a test that needs either has to extend this class.
class MemoryResourceVersions final : public ResourceVersionRepository {
public:
    std::map<QString, LocalResourceVersion> rows;
    std::optional<LocalResourceVersion> resourceVersion(const QString& id) override
    {
        const auto it = rows.find(id);
        return it == rows.end() ? std::nullopt : std::optional<LocalResourceVersion>(it->second);
    }
    std::vector<LocalResourceVersion> resourceVersions() override { return {}; }
    void saveResourceVersion(const LocalResourceVersion& v, const QString&) override { rows[v.resourceId] = v; }
    void saveResourceVersionBatch(const std::vector<LocalResourceVersion>&, const QHash<QString, QString>&) override {}
    void deleteResourceVersion(const QString& id) override { rows.erase(id); }
    // Records a path without looking at the file, which lets a test install a resource whose file
    // does not exist.
    void install(const QString& id, const QString& path)
    {
        LocalResourceVersion v;
        v.resourceId = id;
        v.version = QStringLiteral("2025.03.01");
        v.localPath = path;
        rows[id] = v;
    }
};

// Encodes a real image, so the header holds the given width and height. Several tests then cut or
// overwrite these bytes.
QByteArray pngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // QFile creates the file but not its folders, so the parent path is made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// The bounds span 40 degrees of longitude and 22 of latitude. The size of 4096 by 2253 differs
// from that of the PNGs written below, so a test can tell whether a size came from this document
// or from an image header.
const char* const kCoordinates =
    R"({"width": 4096, "height": 2253, "west": 10, "east": 50, "south": 22, "north": 44, "localDisplayCorrection": false})";

// Builds a small pack with a single place. The image name goes into mapSvgResourceId, the id under
// which the map picture is then looked up.
QByteArray packWithImage(const char* image)
{
    json doc = json::parse(R"({"schemaVersion": 1, "packKind": "historical_map", "version": "seed-1",
        "places": [{"id": "jerusalem", "label": "Jerusalem", "strongsKeys": ["H3389"]}]})");
    doc["mapSvgResourceId"] = image;
    return jsonutil::pretty(doc);
}

} // namespace

// Runs the map sources against a temporary data folder that init makes anew for each test or data
// row. The write helpers decide which sources can succeed: a test leaves a file out to push the
// chain on to the next source, then reads from the pack version which one served.
class TestMapContentSources : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<QTemporaryDir> m_data;
    // Declared before the resolver that is built on it, so it is also destroyed after it.
    MemoryResourceVersions m_versions;
    std::unique_ptr<ResourceResolver> m_resolver;
    std::unique_ptr<MapsDatabase> m_maps;

    // Turns an asset key into a file below the data folder, so the tests supply their own bundled
    // assets.
    QString asset(const QString& key) const { return QDir(m_data->path()).filePath(key); }

    // Writes the three files of the seed: pack, coordinates and image. The image is 400 by 225,
    // unlike the size in the coordinates.
    void writeSeed()
    {
        writeFile(asset(QStringLiteral("assets/content/maps/zyv-historical-map-pack.json")), packWithImage("Ancientworld.png"));
        writeFile(asset(QStringLiteral("assets/maps/map_coordinates.json")), kCoordinates);
        writeFile(asset(QStringLiteral("assets/maps/Ancientworld.png")), pngOf(400, 225));
    }
    // Writes the database together with its metadata. Tests that skip this call leave the database
    // source without its asset.
    void writeMapsAsset()
    {
        writeFixtureMapsDatabase(asset(QStringLiteral("assets/db/zyv_maps.sqlite")));
        writeFile(asset(QStringLiteral("assets/db/zyv_maps.metadata.json")), fixtureMapsMetadata());
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_data = std::make_unique<QTemporaryDir>();
        // The override is set before the resolver and the database are made, so both start out
        // with the temporary folder.
        AppPaths::setDataDirOverride(m_data->path());
        // The fixture object outlives a single test, so rows installed by an earlier one have to
        // go.
        m_versions.rows.clear();
        m_resolver = std::make_unique<ResourceResolver>(m_versions);
        m_maps = std::make_unique<MapsDatabase>(MapsDatabase::Options{});
    }
    void cleanup()
    {
        // The database object goes first, while the folder with its file still exists. The
        // override is changed next, and only then does resetting m_data delete the folder.
        m_maps.reset();
        AppPaths::setDataDirOverride({});
        m_data.reset();
        m_home.reset();
    }

    void databaseContent()
    {
        writeSeed();
        writeMapsAsset();
        auto chain = createPlatformHistoricalMapRepository(*m_resolver, *m_maps);
        const auto content = runTask(chain->load());
        // Stops the test here if there is no query object, since the search at the end
        // dereferences it.
        QVERIFY(content.queries);
        // With the database as source the places are reached through queries and the pack carries
        // only general fields, so an empty list is right here.
        QVERIFY(content.pack.places.empty());
        QCOMPARE(content.pack.version, QStringLiteral("sqlite"));
        QCOMPARE(content.pack.mapSvgResourceId, QStringLiteral("Ancientworld.png"));
        QCOMPARE(content.imageAssetPath.value_or(QString()), QStringLiteral("assets/maps/Ancientworld.png"));
        QVERIFY(!content.imageFilePath);
        QCOMPARE(content.imageSize, (HistoricalMapImageSize{400, 225}));   // the header's, not the file's
        // The false comes from the coordinates document; left out, the setting would be true.
        QVERIFY(!content.calibration.localDisplayCorrection);
        QCOMPARE(runTask(content.queries->search(QStringLiteral("jerusalem"), 5)).front().entityId, QStringLiteral("jerusalem"));
    }

    void seedWhenTheDatabaseFails()
    {
        writeSeed();   // no maps database asset
        auto chain = createPlatformHistoricalMapRepository(*m_resolver, *m_maps);
        const auto content = runTask(chain->load());
        // The seed has no query object; its places are in the pack itself.
        QVERIFY(!content.queries);
        QCOMPARE(content.pack.version, QStringLiteral("seed-1"));
        QCOMPARE(content.imageAssetPath.value_or(QString()), QStringLiteral("assets/maps/Ancientworld.png"));
        QCOMPARE(content.imageSize, (HistoricalMapImageSize{400, 225}));
    }

    void fallbackDisabled()
    {
        writeSeed();
        // The seed files are complete, but the final false forbids falling back to them. With no
        // database asset, load has to throw instead of quietly serving the seed.
        AssetSqliteHistoricalMapRepository source(*m_maps, std::make_shared<SeedHistoricalMapRepository>(),
                                                  QStringLiteral("assets/maps"),
                                                  QStringLiteral("assets/maps/map_coordinates.json"), false);
        try {
            runTask(source.load());
            QFAIL("loaded");
        } catch (const ResourceFallbackDisabledException& e) {
            // Only the start of the message is fixed; what follows the colon is the cause and may
            // vary.
            QVERIFY2(e.message().startsWith(QLatin1String("Bundled maps SQLite fallback failed or is disabled: ")),
                     qPrintable(e.message()));
        }
    }

    void installedPack_data()
    {
        QTest::addColumn<bool>("imageInstalled");
        QTest::addColumn<bool>("imageFileThere");
        QTest::addColumn<bool>("packValid");
        QTest::addColumn<QString>("version");
        // The version column tells which source served: "installed-1" for the installed pack,
        // "seed-1" when it was turned down as a whole.
        QTest::newRow("complete") << true << true << true << "installed-1";
        QTest::newRow("image not installed") << false << false << true << "seed-1";
        // The version row exists but its file does not, so an entry in the repository is not
        // enough.
        QTest::newRow("image file deleted") << true << false << true << "seed-1";
        // The flag makes the test write an empty version, which the pack reader refuses.
        QTest::newRow("invalid pack") << true << true << false << "seed-1";
        // Has the same flags as the complete row. The test recognizes it by its tag and adds a
        // note of 300,000 characters, so renaming the row would switch that step off.
        QTest::newRow("hostile pack") << true << true << true << "seed-1";
    }
    void installedPack()
    {
        QFETCH(bool, imageInstalled);
        QFETCH(bool, imageFileThere);
        QFETCH(bool, packValid);
        QFETCH(QString, version);
        writeSeed();
        const QString dir = m_home->file(QStringLiteral("resources"));
        json pack = json::parse(packWithImage("InstalledMap.png").toStdString());
        pack["version"] = packValid ? "installed-1" : "";
        // Past what any real pack carries: refused before the reader, the seed serves.
        if (QTest::currentDataTag() == QByteArray("hostile pack"))
            pack["provenance"] = json::array({{{"note", std::string(300'000, 'x')}}});
        writeFile(dir + QStringLiteral("/pack.json"), jsonutil::pretty(pack));
        writeFile(dir + QStringLiteral("/coords.json"), kCoordinates);
        if (imageFileThere)
            writeFile(dir + QStringLiteral("/map.png"), pngOf(800, 450));
        // The pack and the coordinates are found under fixed ids, while the image is found under
        // the name the pack gives, here InstalledMap.png.
        m_versions.install(QStringLiteral("zyv-historical-map-pack.json"), dir + QStringLiteral("/pack.json"));
        m_versions.install(QStringLiteral("map_coordinates.json"), dir + QStringLiteral("/coords.json"));
        if (imageInstalled)
            m_versions.install(QStringLiteral("InstalledMap.png"), dir + QStringLiteral("/map.png"));
        // No maps database was written, so the chain has to get past that source before the
        // installed pack gets its turn.
        auto chain = createPlatformHistoricalMapRepository(*m_resolver, *m_maps);
        const auto content = runTask(chain->load());
        QCOMPARE(content.pack.version, version);
        if (version == QLatin1String("installed-1")) {
            // An installed image is given as a file path and a bundled one as an asset path; only
            // one of the two is set.
            QCOMPARE(content.imageFilePath.value_or(QString()), dir + QStringLiteral("/map.png"));
            QVERIFY(!content.imageAssetPath);
            // The size is that of the installed PNG, not the 4096 by 2253 of the coordinates.
            QCOMPARE(content.imageSize, (HistoricalMapImageSize{800, 450}));
        }
    }

    void invalidSeedFails()
    {
        writeSeed();
        // Replaces only the pack, so its wrong packKind is the reason for the failure.
        writeFile(asset(QStringLiteral("assets/content/maps/zyv-historical-map-pack.json")),
                  R"({"packKind": "historic", "version": "1", "mapSvgResourceId": "Ancientworld.png"})");
        try {
            // Calls the seed source directly, with no chain around it. The temporary repository
            // lives until the end of the full expression, and so through runTask.
            runTask(SeedHistoricalMapRepository().load());
            QFAIL("loaded");
        } catch (const MapFormatError& e) {
            QCOMPARE(e.message(),
                     QStringLiteral("Bundled historical map pack is invalid: pack.packKind must be historical_map."));
        }
    }

    void coordinates_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("error");   // empty: accepted
        // Numbers written as text are accepted, with blanks around them.
        QTest::newRow("text number") << R"({"width": 10, "height": 10, "west": 0, "east": 1, "south": 0, "north": " 33.5 "})" << "";
        QTest::newRow("text word") << R"({"width": 10, "height": 10, "west": 0, "east": 1, "south": 0, "north": "north"})"
                                   << "Map coordinate field north must be numeric.";
        // "nan" and "-inf" can be read as floating-point values, so the reader has to refuse them
        // as not finite.
        QTest::newRow("nan") << R"({"width": 10, "height": 10, "west": "nan", "east": 1, "south": 0, "north": 1})"
                             << "Map coordinate field west must be numeric.";
        QTest::newRow("inf") << R"({"width": 10, "height": 10, "west": 0, "east": 1, "south": "-inf", "north": 1})"
                             << "Map coordinate field south must be numeric.";
        // Only projectionEast is given. projectionWest falls back to west, which is also 0, and
        // the projection would have no width.
        QTest::newRow("equal projection bounds")
            << R"({"width": 10, "height": 10, "west": 0, "east": 1, "south": 0, "north": 1, "projectionEast": 0})"
            << "Map coordinates have equal projection bounds.";
        QTest::newRow("equal pixel edges")
            << R"({"width": 10, "height": 10, "west": 0, "east": 1, "south": 0, "north": 1, "mapPixelTop": 4, "mapPixelBottom": 4})"
            << "Map coordinates have equal pixel edges.";
        QTest::newRow("missing width") << R"({"height": 10, "west": 0, "east": 1, "south": 0, "north": 1})"
                                       << "Map coordinate field width must be numeric.";
    }
    void coordinates()
    {
        QFETCH(QString, document);
        QFETCH(QString, error);
        try {
            readHistoricalMapImageMetadata(document.toUtf8(), QByteArray(), false);
            // Reached only when the reader accepted the document, so a row that expects an error
            // fails here by comparing an empty text with it.
            QCOMPARE(QString(), error);
        } catch (const MapFormatError& e) {
            QCOMPARE(e.message(), error);
        }
    }

    void sqliteSizeMessageAndZeroHeader()
    {
        try {
            // The last argument selects the SQLite source's rules, whose message quotes the bad
            // value as JSON instead of naming the coordinate field.
            readHistoricalMapImageMetadata(R"({"width": "wide", "height": 1, "west": 0, "east": 1, "south": 0, "north": 1})",
                                           QByteArray(), true);
            QFAIL("read");
        } catch (const MapFormatError& e) {
            QCOMPARE(e.message(), QStringLiteral("Required double missing for width: \"wide\""));
        }
        // The SQLite source keeps a zero side from the header; the load then fails instead of
        // dividing by zero.
        QByteArray zero = pngOf(4, 4);
        // In a PNG the width is the four bytes from offset 16, after the 8-byte signature and the
        // chunk's 4-byte length and 4-byte type.
        zero[16] = zero[17] = zero[18] = zero[19] = 0;
        QVERIFY_THROWS_EXCEPTION(MapFormatError, readHistoricalMapImageMetadata(kCoordinates, zero, true));
        // Without the SQLite rules a zero side makes the header unusable, and the size comes from
        // the document.
        QCOMPARE(readHistoricalMapImageMetadata(kCoordinates, zero, false).imageSize, (HistoricalMapImageSize{4096, 2253}));
    }

    void pngSizes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("requirePositive");
        QTest::addColumn<int>("width");   // -1: none
        QTest::addColumn<int>("height");
        const QByteArray png = pngOf(321, 123);
        QByteArray badSignature = png;
        badSignature[0] = 'x';
        QByteArray zeroHeight = png;
        // The height follows the width, in bytes 20 to 23.
        zeroHeight[20] = zeroHeight[21] = zeroHeight[22] = zeroHeight[23] = 0;
        QTest::newRow("a PNG") << png << true << 321 << 123;
        // The size fields end at byte 24, so 23 bytes are one short of a complete height.
        QTest::newRow("23 bytes") << png.left(23) << true << -1 << -1;
        QTest::newRow("bad signature") << badSignature << true << -1 << -1;
        QTest::newRow("zero height") << zeroHeight << true << -1 << -1;
        // With requirePositive off the zero is handed on, and the caller has to deal with it.
        QTest::newRow("zero height kept") << zeroHeight << false << 321 << 0;
    }
    void pngSizes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, requirePositive);
        QFETCH(int, width);
        QFETCH(int, height);
        const auto size = readPngSize(bytes, requirePositive);
        // An empty result is mapped to -1, which no row uses as a real size.
        QCOMPARE(size ? size->width : -1, width);
        QCOMPARE(size ? size->height : -1, height);
    }

    void calibration_data()
    {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lng");
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::newRow("35.5: none") << 32.8 << 35.5 << 0.0 << 0.0;
        QTest::newRow("35.45: none") << 32.8 << 35.45 << 0.0 << 0.0;
        // The shift grows with longitude between 35.5 and 35.58: (35.54 - 35.5) / 0.08 = 0.5, and
        // half of -4 and -0.55 is -2 and -0.275.
        QTest::newRow("35.54: half") << 32.8 << 35.54 << -2.0 << -0.275;
        QTest::newRow("35.58: full") << 32.8 << 35.58 << -4.0 << -0.55;
        QTest::newRow("35.66: full") << 32.8 << 35.66 << -4.0 << -0.55;
        // The shift does not fade out in the east: it is full at 35.66 and gone at 35.67.
        QTest::newRow("35.67: outside") << 32.8 << 35.67 << 0.0 << 0.0;
        // This longitude would get the full shift at latitude 32.8, so the zero comes from the
        // latitude alone.
        QTest::newRow("32.96: outside") << 32.96 << 35.6 << 0.0 << 0.0;
    }
    void calibration()
    {
        QFETCH(double, lat);
        QFETCH(double, lng);
        QFETCH(double, dx);
        QFETCH(double, dy);
        HistoricalMapGeoMetadata meta;
        meta.west = 10;
        meta.east = 50;
        meta.south = 22;
        meta.north = 44;
        auto on = MapCalibration::fromMetadata(meta, {4096, 2253});
        // The copy differs only in the correction flag, so the difference between the two results
        // is the correction itself.
        auto off = on;
        off.localDisplayCorrection = false;
        const QPointF plain = off.lonLatToImageOffset({lat, lng});
        // The uncorrected position is linear: longitude 35.5 gives 25.5 / 40 * 4096 = 2611.2. The
        // y axis runs down from the north edge, so latitude is subtracted from 44.
        QVERIFY(std::abs(plain.x() - (lng - 10) / 40 * 4096) < 1e-9);
        QVERIFY(std::abs(plain.y() - (44 - lat) / 22 * 2253) < 1e-9);
        const QPointF shifted = on.lonLatToImageOffset({lat, lng});
        QVERIFY2(std::abs(shifted.x() - plain.x() - dx) < 1e-9, qPrintable(QString::number(shifted.x() - plain.x())));
        QVERIFY2(std::abs(shifted.y() - plain.y() - dy) < 1e-9, qPrintable(QString::number(shifted.y() - plain.y())));
    }

    void projectionAndPixelDefaults()
    {
        const auto meta = readHistoricalMapImageMetadata(
            R"({"width": 100, "height": 50, "west": 10, "east": 50, "south": 22, "north": 44, "projectionNorth": "45", "mapPixelTop": 10})",
            QByteArray(), false);
        const auto& c = meta.calibration;
        // Not in the document, so it takes the value of west; projectionNorth was given, as text,
        // and overrides north.
        QCOMPARE(c.projectionWest, 10.0);
        QCOMPARE(c.projectionNorth, 45.0);
        QVERIFY(c.localDisplayCorrection);   // only an explicit false turns it off
        // Only the top edge is given; the other three default to the image's own, leaving a
        // rectangle 100 wide and 40 high.
        QCOMPARE(c.mapPixelRect(), QRectF(QPointF(0, 10), QPointF(100, 50)));
        // Positions above or below the map rectangle are held at its edges, so the latitude stays
        // between 22 and 45.
        QCOMPARE(c.latitudeForImageY(-100), 45.0);
        QCOMPARE(c.latitudeForImageY(500), 22.0);
        // y = 30 is halfway down the rectangle, (30 - 10) / 40 = 0.5, and the projection spans 45
        // - 22 = 23 degrees, so the latitude is 33.5.
        QCOMPARE(c.latitudeForImageY(30), 45.0 - 0.5 * 23);
    }
};

ZYV_TEST_MAIN(TestMapContentSources)
#include "tst_map_content_sources.moc"
