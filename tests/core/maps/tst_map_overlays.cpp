// Markers and outlines: the year filter, the event's place, route means, geometry readers.
#include "core/maps/map_geometry.h"
#include "core/maps/sqlite_historical_map_query_repository.h"
#include "platform/paths/app_paths.h"
#include "support/fixture_maps.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QDir>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace tst_map_overlays {

namespace {

// Checks what a historical map draws: which markers and outlines a query returns for given layers,
// years and focus, and how geometry text turns into paths. A fixture database is written once
// before the tests, and the marker and shape tests read it through one shared repository. Small
// helpers build the query and reduce results to entity ids, so a single comparison covers both
// selection and order. The geometry tests skip the database and hand text or references straight
// to the readers.
HistoricalMapLayerQuery layers(QStringList names, std::optional<int> start = {}, std::optional<int> end = {},
                               std::optional<QString> focus = {})
{
    HistoricalMapLayerQuery q;
    // A set forgets the order and repeats of the names, so the order of the results is the
    // repository's own.
    q.layers = QSet<QString>(names.begin(), names.end());
    q.startYear = start;
    q.endYear = end;
    q.focusEntityId = focus;
    return q;
}

// Serves markers and shapes alike, since it needs nothing but an entityId member; it keeps order
// and repeats so that the comparisons can check both.
template <typename T>
QStringList idsOf(const std::vector<T>& items)
{
    QStringList out;
    for (const auto& i : items)
        out << i.entityId;
    return out;
}

// GeoJSON samples, outside the test class: moc misreads raw strings holding quotes and "//" there.
const char* const kCollection = R"({"type": "FeatureCollection", "features": [
  {"type": "Feature", "properties": {"name": "full"}, "geometry": {"type": "LineString", "coordinates": [[1, 2], [3, 4]]}},
  {"type": "Feature", "properties": {"detail": "Simplified outline"}, "geometry": {"type": "Polygon", "coordinates": [[[35.2, 31.8], [35.3, 31.8], [35.3, 31.9]]]}}]})";
// Neither feature has a detail text, and the second has no properties object at all. The last line
// of the MultiLineString has a single point.
const char* const kCollectionPlain = R"({"type": "FeatureCollection", "features": [
  {"type": "Feature", "properties": {}, "geometry": {"type": "LineString", "coordinates": [[1, 2], [3, 4]]}},
  {"type": "Feature", "geometry": {"type": "MultiLineString", "coordinates": [[[5, 6], [7, 8]], [[9, 9]]]}}]})";

} // namespace

class TestMapOverlays : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Declared after the folder, so it is released before the folder with the database file is
    // removed.
    std::shared_ptr<SqliteHistoricalMapQueryRepository> m_queries;

private slots:
    void initTestCase()
    {
        const QString path = m_dir.filePath(QStringLiteral("maps.sqlite"));
        // The file has to be written first, because the repository opens it read-only.
        writeFixtureMapsDatabase(path);
        m_queries = std::make_shared<SqliteHistoricalMapQueryRepository>(
            std::make_shared<DbWorker>(sql::Database::open(path, {sql::OpenMode::ReadOnly, false})));
    }

    void yearFilter_data()
    {
        QTest::addColumn<QStringList>("layers");
        QTest::addColumn<int>("start");   // 0 with end 0: no range
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QStringList>("ids");
        const QStringList all{"place", "event", "route"};
        // The expected ids also fix the order: places, then events, then routes.
        QTest::newRow("no range: every timed and positioned marker")
            << all << 0 << 0 << ""
            << QStringList{"bethlehem", "jerusalem", "jerusalem_temple", "oreb", "station_a", "station_b",
                           "crucifixion", "feast", "exodus_route", "sea_route"};
        // Compared with the row above, only feast and exodus_route drop out, as their years do not
        // meet 30 to 60; undated entries stay.
        QTest::newRow("30 to 60: overlap and undated") << all << 30 << 60 << ""
                                                       << QStringList{"bethlehem", "jerusalem", "jerusalem_temple", "oreb",
                                                                      "station_a", "station_b", "crucifixion", "sea_route"};
        // The same years removed feast in the row above; naming it as the focus brings it back,
        // while crucifixion stays by its own years.
        QTest::newRow("focus shows whatever its years") << QStringList{"event"} << 30 << 60 << "feast"
                                                        << QStringList{"crucifixion", "feast"};
        // Crucifixion has to be dated for this to come out empty, since an undated event would
        // pass any range.
        QTest::newRow("events only, before their years") << QStringList{"event"} << -2000 << -1500 << ""
                                                         << QStringList{};
        // An empty layer set selects nothing; it does not stand for all layers.
        QTest::newRow("no layer") << QStringList{} << 0 << 0 << "" << QStringList{};
    }
    void yearFilter()
    {
        QFETCH(QStringList, layers);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, focus);
        QFETCH(QStringList, ids);
        // One nonzero end is enough to make a range: -2000 with 0 is passed on as a range, while 0
        // with 0 becomes two empty optionals.
        const bool ranged = start != 0 || end != 0;
        // The namespace is spelled out because the local variable layers hides the helper function
        // of the same name.
        auto q = tst_map_overlays::layers(layers, ranged ? std::optional<int>(start) : std::nullopt,
                          ranged ? std::optional<int>(end) : std::nullopt,
                          focus.isEmpty() ? std::nullopt : std::optional<QString>(focus));
        QCOMPARE(idsOf(runTask(m_queries->visibleOverlays(q))), ids);
    }

    void markerPositions()
    {
        const auto markers = runTask(m_queries->visibleOverlays(layers({"event", "route"})));
        // An unknown id yields a blank overlay instead of a failure, so a check that something is
        // absent proves little unless another check has shown that the marker exists.
        auto find = [&](const char* id) {
            for (const auto& m : markers) {
                if (m.entityId == QLatin1String(id))
                    return m;
            }
            return HistoricalMapOverlay{};
        };
        // The crucifixion sits at its primary place; the feast takes its 'primary_place'
        // relationship (Jerusalem) before its lower-ordered 'place' one.
        QCOMPARE(find("crucifixion").point, (HistoricalMapPoint{2590, 1250}));
        QCOMPARE(find("feast").point, (HistoricalMapPoint{2590, 1250}));
        // Dereferenced only after the point comparison, which has already ended the test if feast
        // was not found.
        QCOMPARE(find("feast").latLng->lat, 31.778);
        // A route's marker is the mean of its places: (100, 200) and (300, 400).
        QCOMPARE(find("exodus_route").point, (HistoricalMapPoint{200, 300}));
        // A blank overlay would pass here too; the mean checked just before rules that out.
        QVERIFY(!find("exodus_route").latLng);
        QCOMPARE(find("exodus_route").entityType, QStringLiteral("route"));
    }

    void shapes()
    {
        const auto shapes = runTask(m_queries->visibleShapes(layers({"region", "route"})));
        // Judah from its stored polygon; the pending region draws nothing; the sea route from its
        // stored line, the exodus route through its places in their order.
        QCOMPARE(idsOf(shapes), (QStringList{"judah", "sea_route", "exodus_route"}));
        // The indexes below rely on the id comparison above: 0 is judah, 1 is sea_route and 2 is
        // exodus_route.
        QCOMPARE(shapes[0].paths.size(), size_t(1));
        QVERIFY(shapes[0].paths[0].closed);
        QCOMPARE(shapes[0].paths[0].points.size(), size_t(4));
        QCOMPARE(shapes[0].paths[0].points[0].latLng->lat, 31.5);
        QCOMPARE(shapes[0].paths[0].points[0].latLng->lng, 35.0);
        QCOMPARE(shapes[1].paths[0].points.size(), size_t(3));
        QVERIFY(!shapes[1].paths[0].closed);
        const auto& line = shapes[2].paths[0];
        QCOMPARE(line.points.size(), size_t(2));
        // These are the two places whose mean gives the route marker: (100 + 300) / 2 is 200 and
        // (200 + 400) / 2 is 300.
        QCOMPARE(*line.points[0].point, (HistoricalMapPoint{100, 200}));
        QCOMPARE(*line.points[1].point, (HistoricalMapPoint{300, 400}));
        // Years narrow outlines too.
        QCOMPARE(idsOf(runTask(m_queries->visibleShapes(layers({"region", "route"}, 59, 60)))), QStringList{"sea_route"});
    }

    void geometry_data()
    {
        QTest::addColumn<QString>("geometry");
        QTest::addColumn<QString>("paths");   // per path: o/c and the point count
        QTest::newRow("coordinate list") << "[[35.2, 31.8], [35.3, 31.9]]" << "o2";
        // The third object has neither a lat and lng nor an x and y, so it is skipped and two
        // points remain.
        QTest::newRow("object coordinates") << R"([{"lat": 31, "lng": 35}, {"x": 10, "y": 20}, {"q": 1}])" << "o2";
        QTest::newRow("line of one point") << R"({"type": "LineString", "coordinates": [[1, 2]]})" << "";
        // A ring needs more than two points, whereas an open line is content with two.
        QTest::newRow("ring of two points") << R"({"type": "Polygon", "coordinates": [[[1, 2], [3, 4]]]})" << "";
        // The type is matched without regard to case, and the repeated closing point is kept,
        // which makes four points instead of three.
        QTest::newRow("ring repeats its start") << R"({"type": "polygon", "coordinates": [[[1, 2], [3, 4], [5, 6], [1, 2]]]})" << "c4";
        // The ring of the second polygon has two points and is dropped without harming the first,
        // so one path is left.
        QTest::newRow("multipolygon") << R"({"type": "MultiPolygon", "coordinates": [[[[1, 2], [3, 4], [5, 6]]], [[[1, 1], [2, 2]]]]})" << "c3";
        // The feature with the detail "Simplified outline" is used alone, so the line beside it
        // adds no path.
        QTest::newRow("simplified feature only") << kCollection << "c3";
        // With no simplified feature, both count: the first gives o2, the second gives o2 from its
        // first line and nothing from its one-point line.
        QTest::newRow("all features without one") << kCollectionPlain << "o2 o2";
        QTest::newRow("point") << R"({"type": "Point", "coordinates": [1, 2]})" << "";
        // The quoted 3 is not converted to a number, so the line is left without two usable points
        // and gives no path.
        QTest::newRow("text coordinate spoils it") << R"({"type": "LineString", "coordinates": [[1, 2], ["3", 4]]})" << "";
        QTest::newRow("not an object") << "42" << "";
    }
    void geometry()
    {
        QFETCH(QString, geometry);
        QFETCH(QString, paths);
        QStringList got;
        // Each path shrinks to a letter and a count, so a closed ring of four points reads c4; no
        // paths at all give an empty text.
        for (const auto& p : map_geometry::pathsFromEncodedPoints(geometry))
            got << (p.closed ? QStringLiteral("c") : QStringLiteral("o")) + QString::number(p.points.size());
        QCOMPARE(got.join(QLatin1Char(' ')), paths);
    }

    void geoJsonOrder()
    {
        const auto paths = map_geometry::pathsFromEncodedPoints(QStringLiteral("[[35.2, 31.8], [35.3, 31.9]]"));
        // A bare pair is read as longitude first, so 31.8, the second number, is the latitude.
        QCOMPARE(paths[0].points[0].latLng->lat, 31.8);
        QCOMPARE(paths[0].points[0].latLng->lng, 35.2);
    }

    void geometryRefs_data()
    {
        QTest::addColumn<QString>("ref");
        QTest::addColumn<QString>("asset");
        // The pending prefix wins over the .geojson ending that would otherwise name an asset.
        QTest::newRow("pending") << "pending:regions/judah.geojson" << "";
        // Blanks around the reference are trimmed before the folder is put in front.
        QTest::newRow("geojson name") << " regions/judah.geojson " << "assets/maps/regions/judah.geojson";
        QTest::newRow("json name") << "a.json" << "assets/maps/a.json";
        // A reference that already starts at the assets folder is kept as it is, whatever its
        // ending.
        QTest::newRow("asset path") << "assets/maps/x.txt" << "assets/maps/x.txt";
        QTest::newRow("other text") << "judah" << "";
        QTest::newRow("blank") << "  " << "";
    }
    void geometryRefs()
    {
        QFETCH(QString, ref);
        QFETCH(QString, asset);
        // An absent path and an empty one look the same here, so the rows cannot tell them apart.
        QCOMPARE(map_geometry::assetPathForRef(ref).value_or(QString()), asset);
    }

    void geometryRefReadsOnlyInsideTheAssets()
    {
        QTemporaryDir data;
        QDir(data.path()).mkpath(QStringLiteral("assets/maps/regions"));
        QFile f(data.filePath(QStringLiteral("assets/maps/regions/judah.geojson")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({"type": "Polygon", "coordinates": [[[35, 31], [35.5, 31], [35.5, 32]]]})");
        // Closing flushes the text to disk before the reader opens the file by its path.
        f.close();
        QFile outside(m_dir.filePath(QStringLiteral("outside.geojson")));
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.write(R"({"type": "LineString", "coordinates": [[1, 2], [3, 4]]})");
        outside.close();
        AppPaths::setDataDirOverride(data.path());
        QCOMPARE(map_geometry::pathsFromGeometryRef(QStringLiteral("regions/judah.geojson")).size(), size_t(1));
        // A missing file gives no paths; it does not throw.
        QVERIFY(map_geometry::pathsFromGeometryRef(QStringLiteral("missing.geojson")).empty());
        QVERIFY(map_geometry::pathsFromGeometryRef(QStringLiteral("../") + QFileInfo(outside).fileName()).empty());
        QVERIFY(map_geometry::pathsFromGeometryRef(QStringLiteral("assets/../../") + QFileInfo(outside).fileName()).empty());
        // The override is replaced before data goes out of scope, because the folder it names is
        // deleted then.
        AppPaths::setDataDirOverride({});
    }
};

ZYV_TEST_MAIN(TestMapOverlays)
} // namespace tst_map_overlays
#include "tst_map_overlays.moc"
