// The built maps database through the application's own map services: query mode, the search,
// the Strong's key target and its pin, markers on land, and references that name corpus verses.
#include "core/links/book_codes.h"
#include "core/maps/historical_map_repository.h"
#include "platform/assets/asset_bundle.h"
#include "platform/paths/app_paths.h"
#include "shared/widgets/map_pin_button.h"
#include "support/real_map_services.h"
#include "support/shell_test_harness.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QImage>
#include <QTest>

using namespace zyv;

namespace {

bool realMapsBuilt() { return AssetBundle::exists(QStringLiteral("assets/db/zyv_maps.sqlite")); }

} // namespace

class TestMapDataReal : public QObject {
    Q_OBJECT
    std::unique_ptr<test::ShellHarness> m_app;
    HistoricalMapContent m_content;

private slots:
    void initTestCase()
    {
        if (!realMapsBuilt())
            QSKIP(qPrintable(QStringLiteral("real maps database not built under %1: run scripts/build-corpus")
                                 .arg(AppPaths::dataDir())));
        m_app = std::make_unique<test::ShellHarness>(test::addRealMapServices);
        m_content = test::runTask(m_app->services.get<HistoricalMapRepository>().load());
    }
    void cleanupTestCase()
    {
        m_content = {};
        m_app.reset();
    }

    void contentInQueryMode()
    {
        QVERIFY(m_content.queries);
        QVERIFY(m_content.pack.places.empty());
        QCOMPARE(m_content.imageAssetPath.value_or(QString()), QStringLiteral("assets/maps/Ancientworld.png"));
        QCOMPARE(m_content.imageSize, (HistoricalMapImageSize{4096, 2253}));
        QVERIFY(!m_content.calibration.localDisplayCorrection);
    }

    void searchAndKeys()
    {
        const auto hits = test::runTask(m_content.queries->search(QStringLiteral("jeru"), 40));
        QVERIFY(!hits.empty());
        QCOMPARE(hits.front().entityId, QStringLiteral("jerusalem"));
        for (const QString& q : {QStringLiteral("H3389"), QStringLiteral("h 3389"), QStringLiteral("or hill")})
            test::runTask(m_content.queries->search(q, 40));   // none fails
        QCOMPARE(test::runTask(m_content.queries->search(QStringLiteral("H3389"), 40)).front().entityId,
                 QStringLiteral("jerusalem"));
        const auto target = test::runTask(m_content.queries->targetForStrongsKeys({QStringLiteral("H3389")}));
        QVERIFY(target);
        QCOMPARE(target->entityId, QStringLiteral("jerusalem"));
        QCOMPARE(target->entityType, QStringLiteral("place"));
    }

    // The Lexicon's "View on map" is this pin: for H3389 it opens "/maps" on Jerusalem.
    void viewOnMapOpensThePlace()
    {
        // The Lexicon page of the word; its small corpus has no entry for it, so the pin is placed
        // on the page as the entry's action row places it.
        m_app->push(QStringLiteral("zyv://strongs/H3389"));
        QVERIFY(test::waitUntil([&] { return m_app->top() != nullptr; }));
        auto* page = m_app->top();
        auto* pin = new MapPinButton({QStringLiteral("H3389")}, std::nullopt, page);
        pin->show();   // hidden until its lookup finds the place
        QVERIFY(test::waitUntil([&] { return pin->target().has_value(); }));
        QVERIFY(pin->isVisibleTo(page));
        QVERIFY(pin->target());
        QCOMPARE(pin->target()->entityId.value_or(QString()), QStringLiteral("jerusalem"));
        QCOMPARE(pin->target()->kind, HistoricalMapTargetKind::place);
        QVERIFY(pin->target()->openDetails);
        pin->click();
        QVERIFY(test::waitUntil([&] {
            const Route* top = m_app->navigator().top();
            return top && top->settings().name == QStringLiteral("/maps");
        }));
        const auto args = m_app->navigator().top()->settings().arguments.value<HistoricalMapRouteArgs>();
        QCOMPARE(args.entityId.value_or(QString()), QStringLiteral("jerusalem"));
    }

    void placeMarkersLieOnLand()
    {
        HistoricalMapLayerQuery query;
        query.layers = {QStringLiteral("place")};
        const auto markers = test::runTask(m_content.queries->visibleOverlays(query));
        QVERIFY(markers.size() >= 150);
        const QImage image(AssetBundle::pathOf(QStringLiteral("assets/maps/Ancientworld.png")));
        QVERIFY(!image.isNull());
        const QRgb water = image.pixel(819, 1024);   // the open sea between Crete and Libya
        QStringList offLand;
        for (const auto& m : markers) {
            const int x = int(std::lround(m.point.x));
            const int y = int(std::lround(m.point.y));
            bool land = false;
            for (int dy = -1; dy <= 1 && !land; ++dy) {
                for (int dx = -1; dx <= 1 && !land; ++dx) {
                    const QPoint p(x + dx, y + dy);
                    land = image.rect().contains(p) && image.pixel(p) != water;
                }
            }
            if (!land)
                offLand << m.entityId;
        }
        QVERIFY2(offLand.isEmpty(), qPrintable(offLand.join(QStringLiteral(", "))));
    }

    void referencesNameCorpusVerses()
    {
        auto maps = sql::Database::open(AssetBundle::pathOf(QStringLiteral("assets/db/zyv_maps.sqlite")),
                                        {sql::OpenMode::ReadOnly, false});
        auto corpus = sql::Database::open(AssetBundle::pathOf(QStringLiteral("assets/db/zyv.sqlite")),
                                          {sql::OpenMode::ReadOnly, false});
        auto verse = corpus->prepare(QStringLiteral("SELECT 1 FROM bible_verses WHERE book_id = ? AND chapter = ? AND verse = ?"));
        int checked = 0;
        QStringList missing;
        for (const auto& row : maps->query(QStringLiteral("SELECT DISTINCT book_code, chapter, verse, app_link "
                                                          "FROM map_entity_references"))) {
            const auto book = bookIdForCode(row.text(QStringLiteral("book_code")));
            if (book) {
                verse.reset();
                verse.bind(1, *book).bind(2, row.integer(QStringLiteral("chapter"))).bind(3, row.integer(QStringLiteral("verse")));
            }
            if (!book || !verse.next())
                missing << row.text(QStringLiteral("app_link"));
            ++checked;
        }
        QVERIFY(checked > 1000);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.mid(0, 20).join(QStringLiteral(", "))));
    }
};

ZYV_TEST_MAIN(TestMapDataReal)
#include "tst_map_data_real.moc"
