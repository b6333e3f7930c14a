// The word's map pin: key candidates, the lookup's choice of entity, when the pin shows, what it
// opens, and which rebuilds restart the lookup.
#include "support/frame_harness.h"
#include "core/maps/historical_map_repository.h"
#include "shared/widgets/map_pin_button.h"
#include "support/task_runner.h"
#include "support/test_home.h"
#include "support/test_metatypes.h"
#include "ui/service_entries.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>

using namespace zyv;
using namespace zyv::test;
using namespace std::chrono_literals;

namespace {

// Answers every key list with one entity per the first key (or nothing); keys holding "SLOW"
// answer late.
class FakeQueries final : public HistoricalMapQueryRepository {
public:
    // The type put into each answer. An empty optional means no hit, and a word that matches no
    // kind makes the caller fall back to the pack.
    std::optional<QString> type = QStringLiteral("place");
    // Filled before any wait, so a slow request is on record as soon as it is made.
    QList<QStringList> asked;
    QCoro::Task<std::optional<HistoricalMapStrongTarget>> targetForStrongsKeys(QStringList keys) override
    {
        asked << keys;
        // Joining the keys finds SLOW in any of them. The delay lets a later lookup finish before
        // this one.
        if (keys.join(QString()).contains(QLatin1String("SLOW")))
            co_await QCoro::sleepFor(150ms);
        if (!type)
            co_return std::nullopt;
        // keys.first() needs a list with at least one key, so a caller without candidates has to
        // stop before it asks.
        co_return HistoricalMapStrongTarget{QStringLiteral("entity-") + keys.first(), *type};
    }
    QCoro::Task<std::vector<HistoricalMapSearchHit>> search(QString, int) override { co_return {}; }
    QCoro::Task<std::vector<HistoricalMapOverlay>> visibleOverlays(HistoricalMapLayerQuery) override { co_return {}; }
    QCoro::Task<std::vector<HistoricalMapShape>> visibleShapes(HistoricalMapLayerQuery) override { co_return {}; }
    QCoro::Task<std::vector<HistoricalTimelineItem>> timelineItems(std::optional<QString>, QSet<QString>, int, int,
                                                                   int) override
    {
        co_return {};
    }
};

class FakeMapRepository final : public HistoricalMapRepository {
public:
    HistoricalMapContent content;
    // Shows the tests whether a change to the button started another lookup.
    int loads = 0;
    QCoro::Task<HistoricalMapContent> load() override
    {
        ++loads;
        // The caller gets a copy of the pack, while the queries in it still point to the same fake
        // and go on recording there.
        auto copy = content;
        co_return copy;
    }
};

// Two places in a fixed order, ur before haran, which the "pack order wins" row relies on. The
// first key of haran has blanks and a small h, so it matches H2771 only if the pack's keys are
// normalised as well.
HistoricalMapPack pack()
{
    HistoricalMapPack p;
    HistoricalPlace ur;
    ur.id = QStringLiteral("ur");
    ur.strongsKeys = {QStringLiteral("H218")};
    HistoricalPlace haran;
    haran.id = QStringLiteral("haran");
    haran.strongsKeys = {QStringLiteral(" h2771 "), QStringLiteral("H2771G")};
    p.places = {ur, haran};
    return p;
}

// Keeps the fakes, the harness and a page together for the button tests. The container receives
// the repository as a raw pointer, so the shared pointer here must outlive the harness; it does,
// because members are destroyed in reverse order and the repository is declared first.
struct Host {
    std::shared_ptr<FakeMapRepository> repository = std::make_shared<FakeMapRepository>();
    std::shared_ptr<FakeQueries> queries = std::make_shared<FakeQueries>();
    std::unique_ptr<FrameHarness> harness;
    // Handed to the route that shows it; Host itself does not delete it.
    QWidget* page = new QWidget;

    explicit Host(bool withRepository = true)
    {
        repository->content.pack = pack();
        repository->content.queries = queries;
        auto repo = repository;
        harness = std::make_unique<FrameHarness>([withRepository, repo](ServiceContainer& s) {
            if (withRepository)
                s.addValue<HistoricalMapRepository>(entries::kHistoricalMapRepository, repo.get());
        });
        spawn(harness->navigator().push(std::make_unique<Route>(RouteSettings{QStringLiteral("/test"), {}}, RouteKind::page, page)));
        QCoreApplication::processEvents();
    }

    // Makes the button a child of the page and runs the event loop for 20 ms, so that a lookup can
    // begin. Nothing here calls show(), so a button found visible later has shown itself.
    MapPinButton* button(MapPinButton::Keys keys, std::optional<QString> tooltip = std::nullopt)
    {
        auto* b = new MapPinButton(std::move(keys), std::move(tooltip), page);
        QTest::qWait(20);
        return b;
    }
};

// Empty both without a target and with a target that names no entity, so one comparison covers
// both.
QString pinned(const MapPinButton* button)
{
    return button->target() ? button->target()->entityId.value_or(QString()) : QString();
}

// A null pointer in the list becomes an empty optional, which is how a missing key is passed.
MapPinButton::Keys keys(std::initializer_list<const char*> list)
{
    MapPinButton::Keys out;
    for (const char* k : list)
        out.push_back(k ? std::optional<QString>(QString::fromUtf8(k)) : std::nullopt);
    return out;
}

} // namespace

class TestMapPinButton : public QObject {
    Q_OBJECT
private slots:
    void candidates_data()
    {
        QTest::addColumn<std::optional<QString>>("key");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("blanks and case") << std::optional<QString>(QStringLiteral(" h2771 ")) << QStringList{"H2771"};
        // 2771 already has four digits, so no padded forms are added.
        QTest::newRow("final G adds the bare key") << std::optional<QString>(QStringLiteral("H2771g"))
                                                   << QStringList{"H2771G", "H2771"};
        // The key and its bare form come first, then both again with the number padded to four
        // digits: 26 becomes 0026.
        QTest::newRow("Greek final G") << std::optional<QString>(QStringLiteral("G26G"))
                                       << QStringList{"G26G", "G26", "G0026G", "G0026"};
        QTest::newRow("short key adds the padded form") << std::optional<QString>(QStringLiteral("H59"))
                                                        << QStringList{"H59", "H0059"};
        QTest::newRow("padded key kept once") << std::optional<QString>(QStringLiteral("H0059")) << QStringList{"H0059"};
        // Only a final G is dropped; with another letter the key stays the one candidate.
        QTest::newRow("other final letter") << std::optional<QString>(QStringLiteral("H2771A")) << QStringList{"H2771A"};
        QTest::newRow("blank") << std::optional<QString>(QStringLiteral("  ")) << QStringList{};
        QTest::newRow("missing") << std::optional<QString>() << QStringList{};
    }
    void candidates()
    {
        QFETCH(std::optional<QString>, key);
        QFETCH(QStringList, expected);
        QCOMPARE(MapPinButton::strongsKeyCandidates(key), expected);
    }

    // The entity column tells which source answered: the fake query layer returns "entity-" and
    // the first key, while the pack returns a bare place id such as haran.
    void target_data()
    {
        QTest::addColumn<bool>("withQueries");
        QTest::addColumn<QString>("hitType");   // "" no hit
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<int>("kind");          // -1 none
        QTest::addColumn<QString>("entity");
        using K = HistoricalMapTargetKind;
        QTest::newRow("query place") << true << "place" << QStringList{"H2771"} << int(K::place) << "entity-H2771";
        QTest::newRow("query region") << true << "region" << QStringList{"H2771"} << int(K::region) << "entity-H2771";
        QTest::newRow("query event") << true << "event" << QStringList{"H1"} << int(K::event) << "entity-H1";
        QTest::newRow("query person") << true << "person" << QStringList{"H1"} << int(K::person) << "entity-H1";
        QTest::newRow("query period") << true << "period" << QStringList{"H1"} << int(K::period) << "entity-H1";
        QTest::newRow("query route") << true << "route" << QStringList{"H1"} << int(K::route) << "entity-H1";
        QTest::newRow("type without kind falls back to the pack")
            << true << "city" << QStringList{"H2771"} << int(K::place) << "haran";
        QTest::newRow("no hit falls back to the pack") << true << "" << QStringList{"H2771"} << int(K::place) << "haran";
        QTest::newRow("no query layer: pack, trimmed keys") << false << "" << QStringList{"H2771"} << int(K::place) << "haran";
        QTest::newRow("pack key with final G") << false << "" << QStringList{"H2771G"} << int(K::place) << "haran";
        // H2771 is the first candidate and belongs to haran, yet ur is found, because the order of
        // the places in the pack decides and not the order of the candidates.
        QTest::newRow("pack order wins") << false << "" << QStringList{"H2771", "H218"} << int(K::place) << "ur";
        QTest::newRow("nothing") << true << "" << QStringList{"H9999"} << -1 << "";
        QTest::newRow("no candidates") << true << "place" << QStringList{} << -1 << "";
    }
    void target()
    {
        QFETCH(bool, withQueries);
        QFETCH(QString, hitType);
        QFETCH(QStringList, candidates);
        QFETCH(int, kind);
        QFETCH(QString, entity);
        FakeMapRepository repository;
        repository.content.pack = pack();
        auto queries = std::make_shared<FakeQueries>();
        queries->type = hitType.isEmpty() ? std::nullopt : std::optional<QString>(hitType);
        if (withQueries)
            repository.content.queries = queries;
        const auto found = runTask(MapPinButton::loadTarget(&repository, candidates));
        // A kind of -1 means that no target is expected, and the remaining checks are then left
        // out.
        QCOMPARE(found.has_value(), kind >= 0);
        if (!found)
            return;
        QCOMPARE(int(found->kind), kind);
        QCOMPARE(found->entityId, entity);
        QVERIFY(found->openDetails);   // the entity is selected on arrival
        // In the fallback rows too, the query layer must have been asked with the full list before
        // the pack was used. value(0) gives an empty list if nothing was asked.
        if (withQueries)
            QCOMPARE(queries->asked.value(0), candidates);
    }

    // A container without the map repository must leave the pin hidden and without a target.
    void noRepositoryNoPin()
    {
        Host host(/*withRepository=*/false);
        auto* button = host.button(keys({"H2771"}));
        QTest::qWait(30);
        QVERIFY(!button->isVisible());
        QVERIFY(!button->target());
    }

    // A missing key and a blank one yield no candidates, so not even the repository is loaded.
    void blankKeysStartNoLoad()
    {
        Host host;
        auto* button = host.button(keys({nullptr, "  "}));
        QTest::qWait(30);
        QCOMPARE(host.repository->loads, 0);
        QVERIFY(!button->isVisible());
    }

    void pinShowsAndOpensTheMap()
    {
        Host host;
        auto* button = host.button(keys({"h2771", "H2771G", nullptr}));
        QTRY_VERIFY(button->isVisible());
        QCOMPARE(host.repository->loads, 1);
        // h2771 gives H2771, and H2771G gives itself and H2771 again. The keys are merged in order
        // of first appearance into one query.
        QCOMPARE(host.queries->asked.value(0), (QStringList{"H2771", "H2771G"}));   // no repeats
        // Without a tooltip of its own the button still has this default name, while the tooltip
        // stays empty.
        QCOMPARE(button->accessibleName(), QStringLiteral("View on map"));
        QVERIFY(button->toolTip().isEmpty());
        button->setTooltip(QStringLiteral("Show Haran"));
        QCOMPARE(button->accessibleName(), QStringLiteral("Show Haran"));
        QCOMPARE(button->toolTip(), QStringLiteral("Show Haran"));

        QTest::mouseClick(button, Qt::LeftButton);
        // The click must push the map's route, with the target found by the lookup as its
        // arguments.
        QTRY_COMPARE(host.harness->navigator().top()->name(), QStringLiteral("/maps"));
        const auto args = host.harness->navigator().top()->arguments().value<HistoricalMapRouteArgs>();
        QCOMPARE(args.kind, HistoricalMapTargetKind::place);
        QCOMPARE(args.entityId.value_or(QString()), QStringLiteral("entity-H2771"));
    }

    void nothingFoundTakesNoSpace()
    {
        Host host;
        host.queries->type = std::nullopt;
        auto* button = host.button(keys({"H9999"}));
        // Waiting for the load first proves that the lookup began; isLookupRunning() alone would
        // also be false before its start.
        QTRY_COMPARE(host.repository->loads, 1);
        QTRY_VERIFY(!button->isLookupRunning());
        QVERIFY(!button->isVisible());
        QVERIFY(!button->target());
    }

    void restarts()
    {
        Host host;
        auto* button = host.button(keys({"H2771", "H218"}));
        QTRY_VERIFY(button->isVisible());
        QCOMPARE(host.repository->loads, 1);

        button->setStrongsKeys(keys({"H2771", "H218"}));   // same keys, same order
        button->setTooltip(QStringLiteral("View on map"));  // the tooltip alone
        // A lookup started by mistake would show up only after the event loop has run, so the
        // count is read after a wait.
        QTest::qWait(30);
        QCOMPARE(host.repository->loads, 1);

        // The order matters because the fake names its answer after the first key, so the pin must
        // move to entity-H218.
        button->setStrongsKeys(keys({"H218", "H2771"}));   // another order
        QTRY_COMPARE(host.repository->loads, 2);
        QTRY_COMPARE(pinned(button), QStringLiteral("entity-H218"));
    }

    void staleLookupDropped()
    {
        Host host;
        auto* button = host.button(keys({"SLOW1"}));
        // The first lookup may have begun already, but its answer takes 150 ms, so the spy is in
        // place before it could be reported.
        QSignalSpy finished(button, &MapPinButton::lookupFinished);
        QTRY_COMPARE(host.repository->loads, 1);
        // The keys change while the first lookup is still asleep in the fake, so its answer
        // arrives after the second one's.
        button->setStrongsKeys(keys({"H2771"}));
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(pinned(button), QStringLiteral("entity-H2771"));
        QTest::qWait(250);   // the slow answer arrives and is dropped
        // Still one signal: the dropped lookup neither reports itself finished nor replaces the
        // target.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(pinned(button), QStringLiteral("entity-H2771"));
    }
};

ZYV_TEST_MAIN(TestMapPinButton)
#include "tst_map_pin_button.moc"
