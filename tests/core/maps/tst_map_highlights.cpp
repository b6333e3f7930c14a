// Map highlights: the per-user key, toggles stored one after another, reverts, user switches.
#include "core/maps/map_highlights.h"
#include "platform/preferences/preferences.h"
#include "support/task_runner.h"
#include "support/test_main.h"

#include <QCoroFuture>
#include <QFile>
#include <QPromise>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace zyv;
using namespace zyv::test;

namespace {

// Hands out stores: the good one, or (when told) one that cannot save; each opening may wait for
// the test to open the gate.
struct HighlightStores {
    // Declared ahead of both stores, so it is destroyed after them and their folder outlives them.
    QTemporaryDir dir;
    std::unique_ptr<Preferences> good;
    std::unique_ptr<Preferences> broken;
    // Openings still to be answered with the broken store; the opener counts it down, so 1 spoils
    // a single opening and the next one gets the good store again.
    int failNext = 0;
    // Null means openings go straight through.
    std::shared_ptr<QPromise<void>> gate;
    QList<QStringList> writes;   // every list the good store saved, in order

    HighlightStores()
    {
        good = std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json")));
        // A plain file takes the name that the broken store's path needs as a folder, so
        // prefs.json cannot be created beneath it.
        QFile blocker(dir.filePath(QStringLiteral("not_a_folder")));
        blocker.open(QIODevice::WriteOnly);
        broken = std::make_unique<Preferences>(dir.filePath(QStringLiteral("not_a_folder/prefs.json")));
        // The lambda holds this struct's address, so the struct must stay where it was built. It
        // reads the list back from the store on each signal and records a missing key as an empty
        // list. The broken store is not connected, so its failed saves leave no entry.
        QObject::connect(good.get(), &Preferences::keyChanged, good.get(),
                         [this](const QString& key) { writes << good->getStringList(key).value_or(QStringList{}); });
    }
    void closeGate()
    {
        gate = std::make_shared<QPromise<void>>();
        gate->start();
    }
    void openGate()
    {
        // Moving the promise out leaves the member null, so later openings no longer wait, while
        // the local pointer keeps the promise alive until finish returns. The gate must be closed
        // beforehand, or this would call through a null pointer.
        auto g = std::move(gate);
        g->finish();
    }
    MapHighlights::StoreOpener opener()
    {
        // The lambda is a coroutine that reads its capture after the wait, so both the closure and
        // this struct must outlive an opening held at the gate.
        return [this]() -> QCoro::Task<Preferences*> {
            if (gate)
                co_await gate->future();
            // Checked after the wait: with failNext at 1 and two openings held, the first to
            // resume gets the broken store and the other the good one.
            if (failNext > 0) {
                --failNext;
                co_return broken.get();
            }
            co_return good.get();
        };
    }
};

const QString kUserA = QStringLiteral("id:1");
const QString kUserB = QStringLiteral("id:2");

} // namespace

class TestMapHighlights : public QObject {
    Q_OBJECT
private slots:
    void key_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("key");
        QTest::newRow("id") << "id:42" << "map_highlights.v1.id%3A42";
        // Only the part after the fixed prefix is percent-encoded: the colon becomes %3A and @
        // becomes %40, while the dot stays.
        QTest::newRow("e-mail") << "email:ruth.m@example.org" << "map_highlights.v1.email%3Aruth.m%40example.org";
        QTest::newRow("user name with marks kept") << "username:o'neil_(2)!*~-" << "map_highlights.v1.username%3Ao'neil_(2)!*~-";
        QTest::newRow("guest") << "guest" << "map_highlights.v1.guest";
        QTest::newRow("non-ASCII and a space") << "username:dávid a" << "map_highlights.v1.username%3Ad%C3%A1vid%20a";
        QTest::newRow("slash and percent") << "username:a/b%" << "map_highlights.v1.username%3Aa%2Fb%25";
    }
    void key()
    {
        QFETCH(QString, owner);
        QFETCH(QString, key);
        QCOMPARE(MapHighlights::preferenceKey(owner), key);
    }

    void togglingTwiceStoresTwoWritesInOrder()
    {
        HighlightStores stores;
        MapHighlights h(stores.opener());
        runTask(h.loadUser(kUserA));
        QVERIFY(h.isLoaded());
        // Created after the load, so only the notifications of the two toggles are counted.
        QSignalSpy changed(&h, &ChangeNotifier::changed);
        runTask(h.toggle(QStringLiteral("david")));
        QCOMPARE(h.ids(), QStringList{"david"});
        runTask(h.toggle(QStringLiteral("david")));
        QCOMPARE(h.ids(), QStringList{});
        QCOMPARE(stores.writes, (QList<QStringList>{{"david"}, {}}));
        QCOMPARE(changed.count(), 2);
    }

    void aFailedWriteRevertsAndReachesTheCaller()
    {
        HighlightStores stores;
        MapHighlights h(stores.opener());
        runTask(h.loadUser(kUserA));
        // Set after the load, which takes its store from the same opener and would otherwise use
        // up the failure.
        stores.failNext = 1;
        QSignalSpy changed(&h, &ChangeNotifier::changed);
        try {
            runTask(h.toggle(QStringLiteral("david")));
            QFAIL("the toggle should fail");
        } catch (const MapHighlightsSaveError& e) {
            QCOMPARE(e.message(), QStringLiteral("Could not save map highlights"));
        }
        QCOMPARE(h.ids(), QStringList{});
        QCOMPARE(changed.count(), 2);   // shown, then taken back
    }

    void twoQuickTogglesWithTheFirstWriteFailing()
    {
        HighlightStores stores;
        MapHighlights h(stores.opener());
        runTask(h.loadUser(kUserA));
        stores.failNext = 1;
        stores.closeGate();
        // Neither task is awaited yet, and the closed gate holds back both writes, so the next
        // check sees the list as shown to the user before anything is saved.
        auto first = h.toggle(QStringLiteral("saul"));
        auto second = h.toggle(QStringLiteral("david"));
        QCOMPARE(h.ids(), (QStringList{"saul", "david"}));
        stores.openGate();
        QVERIFY_THROWS_EXCEPTION(MapHighlightsSaveError, runTask(std::move(first)));
        runTask(std::move(second));
        // The set moved on since the failed write, so nothing is reverted; the second write ran.
        QCOMPARE(h.ids(), (QStringList{"saul", "david"}));
        // One entry only, since the failed save went to the broken store. The surviving write
        // carries both ids, and its order differs from that of ids().
        QCOMPARE(stores.writes, (QList<QStringList>{{"david", "saul"}}));
    }

    void theSameKeyTwiceKeepsTheSet()
    {
        HighlightStores stores;
        MapHighlights h(stores.opener());
        runTask(h.loadUser(kUserA));
        runTask(h.toggle(QStringLiteral("david")));
        QSignalSpy changed(&h, &ChangeNotifier::changed);
        runTask(h.loadUser(kUserA));
        QCOMPARE(h.ids(), QStringList{"david"});
        QCOMPARE(changed.count(), 0);
    }

    void aUserSwitchWaitsForThePendingWrite()
    {
        HighlightStores stores;
        stores.good->setStringList(MapHighlights::preferenceKey(kUserB), {QStringLiteral("ruth")});
        // Drops what the setup line above recorded.
        stores.writes.clear();
        MapHighlights h(stores.opener());
        runTask(h.loadUser(kUserA));
        stores.closeGate();
        auto write = h.toggle(QStringLiteral("david"));
        auto load = h.loadUser(kUserB);
        // The switch takes effect at once: the old list is gone although its write is still held
        // at the gate.
        QVERIFY(!h.isLoaded());
        QCOMPARE(h.ids(), QStringList{});
        stores.openGate();
        runTask(std::move(write));
        runTask(std::move(load));
        // The delayed write must still go to the first user's key with the first user's list, even
        // though the object has moved on to the second user.
        QCOMPARE(stores.good->getStringList(MapHighlights::preferenceKey(kUserA)), std::optional<QStringList>({"david"}));
        QCOMPARE(h.ids(), QStringList{"ruth"});
        QVERIFY(h.isLoaded());
    }

    void aStoredRepeatGivesOneId()
    {
        HighlightStores stores;
        stores.good->setStringList(MapHighlights::preferenceKey(kUserA), {"saul", "david", "saul"});
        MapHighlights h(stores.opener());
        runTask(h.loadUser(kUserA));
        // The first position of a repeated id counts, so saul stays ahead of david.
        QCOMPARE(h.ids(), (QStringList{"saul", "david"}));
    }

    void aLoadFinishingAfterDisposeChangesNothing()
    {
        HighlightStores stores;
        stores.good->setStringList(MapHighlights::preferenceKey(kUserA), {"saul"});
        MapHighlights h(stores.opener());
        QSignalSpy changed(&h, &ChangeNotifier::changed);
        stores.closeGate();
        auto load = h.loadUser(kUserA);
        // Disposed while the load is held at the gate, so the load resumes on an object that must
        // no longer change or notify.
        h.dispose();
        stores.openGate();
        runTask(std::move(load));
        QVERIFY(!h.isLoaded());
        QCOMPARE(h.ids(), QStringList{});
        QCOMPARE(changed.count(), 0);
    }

    void togglesDoNothingBeforeALoad()
    {
        HighlightStores stores;
        MapHighlights h(stores.opener());
        runTask(h.toggle(QStringLiteral("david")));
        QCOMPARE(h.ids(), QStringList{});
        QVERIFY(stores.writes.isEmpty());
    }
};

ZYV_QTEST_GUILESS_MAIN(TestMapHighlights)
#include "tst_map_highlights.moc"
