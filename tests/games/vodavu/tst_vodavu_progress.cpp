// The picture progress of one learner in the preferences: what a stored text reads as, what each
// update makes of a record, updates started without waiting, and two learners kept apart.
#include "core/access/user_access_profile.h"
#include "core/access/user_preference_key.h"
#include "games/vodavu/vodavu_progress_repository.h"
#include "platform/preferences/preferences.h"
#include "support/task_runner.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;

namespace {

// The repository's clock is fixed to this moment, so updatedAt can be compared exactly.
const UtcTime kNow = *UtcTime::parse(QStringLiteral("2026-12-17T08:00:00Z"));

// A preferences file of its own for each test. The home must be declared before the preferences,
// because members are initialised in that order and the file path comes from it.
struct Store {
    test::TestHome home;
    Preferences prefs{home.file("prefs.json")};

    // The repository keeps a pointer to this store's preferences, so the store must outlive it.
    // Repositories made for several users share the one file.
    VodavuProgressRepository repository(const QString& user = QStringLiteral("u1"))
    {
        return VodavuProgressRepository(user, &prefs, [] { return kNow; });
    }
    // Puts raw text under the key the repository reads, which lets a test start from content the
    // repository itself would not write.
    void store(const QString& text, const QString& user = QStringLiteral("u1"))
    {
        prefs.setString(VodavuProgressRepository::preferenceKey(user), text);
    }
};

// "exposure/right/missed/due" of a record.
QString countsOf(const VodavuEntryProgress& p)
{
    // The flag prints as 1 or 0, so one exposure, one right, one miss and still due reads
    // "1/1/1/1".
    return QStringLiteral("%1/%2/%3/%4").arg(p.exposureCount).arg(p.correctCount).arg(p.missedCount).arg(p.reviewDue);
}

} // namespace

class TestVodavuProgress : public QObject {
    Q_OBJECT
private slots:
    void updates_data();
    void updates();
    void storedText_data();
    void storedText();
    void writesStartedWithoutWaitingAllCount();
    void twoLearnersApart();
};

// The steps of a row run in order on the key H1. In the second row the counts go 1/0/0/0, 1/0/1/1,
// 1/1/1/1: a right answer after a miss is counted but leaves the word due. In the third, 2/0/1/1
// becomes 2/1/1/0, as a right answer at once clears the flag.
void TestVodavuProgress::updates_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("steps");   // "exposure", "right", "right-late", "wrong"
    QTest::addColumn<QString>("counts");
    QTest::addColumn<QStringList>("due");

    QTest::newRow("first exposure") << "" << QStringList{"exposure"} << "1/0/0/0" << QStringList{};
    QTest::newRow("wrong then right in one round") << "" << QStringList{"exposure", "wrong", "right-late"} << "1/1/1/1"
                                                   << QStringList{"H1"};
    QTest::newRow("a due word right at once")
        << R"({"H1":{"entryKey":"H1","exposureCount":2,"correctCount":0,"missedCount":1,"reviewDue":true,"updatedAt":"2026-01-01T00:00:00.000Z"}})"
        << QStringList{"right"} << "2/1/1/0" << QStringList{};
}

// Checks the outcome in three places: the record returned by the last step, the record read back,
// and the JSON text in the preferences.
void TestVodavuProgress::updates()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, steps);
    QFETCH(QString, counts);
    QFETCH(QStringList, due);
    Store s;
    if (!stored.isEmpty())
        s.store(stored);
    auto repository = s.repository();
    VodavuEntryProgress last;
    for (const QString& step : steps) {
        if (step == QLatin1String("exposure"))
            last = test::runTask(repository.recordExposure(QStringLiteral("H1")));
        else
            last = test::runTask(repository.recordAnswer(step != QLatin1String("wrong"), QStringLiteral("H1"),
                                                         step == QLatin1String("right")));
    }
    QCOMPARE(countsOf(last), counts);
    // The third row starts from a January time, so this also shows that an update replaces the old
    // stamp.
    QCOMPARE(last.updatedAt, kNow);
    const auto read = test::runTask(repository.progressByEntry());
    QCOMPARE(countsOf(read.at(QStringLiteral("H1"))), counts);
    // The keys come from a set without a fixed order. Comparing them as a list works because no
    // row has more than one due key.
    QStringList dueKeys = test::runTask(repository.dueReviewKeys()).values();
    QCOMPARE(dueKeys, due);
    // Written in the stored form: the six keys in order, the time in UTC with its Z.
    const json doc = jsonutil::parse(*s.prefs.getString(VodavuProgressRepository::preferenceKey("u1")));
    QStringList keys;
    // The expected order isn't alphabetical, so the JSON type used here must keep the keys as they
    // were written.
    for (auto it = doc["H1"].begin(); it != doc["H1"].end(); ++it)
        keys << QString::fromStdString(it.key());
    QCOMPARE(keys, (QStringList{"entryKey", "exposureCount", "correctCount", "missedCount", "reviewDue", "updatedAt"}));
    QCOMPARE(QString::fromStdString(doc["H1"]["updatedAt"].get<std::string>()), kNow.toIso());
    QVERIFY(kNow.toIso().endsWith(QLatin1Char('Z')));
}

// Missing counts read as 0 and a fraction is cut, so 2.8 gives 2. Text that is blank or holds an
// array gives no records, while broken JSON, a count in quotes or a record that isn't an object
// must throw.
void TestVodavuProgress::storedText_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("result");   // "key=counts@time" or "fails"
    QTest::newRow("nothing stored") << QString() << "";
    QTest::newRow("blank") << "  " << "";
    QTest::newRow("an array") << "[]" << "";
    QTest::newRow("due only when JSON true")
        << R"({"H1":{"entryKey":"H1","exposureCount":1,"reviewDue":"true","updatedAt":"2026-02-01T10:00:00Z"}})"
        << "H1=1/0/0/0@2026-02-01T10:00:00.000Z";
    QTest::newRow("no time reads as 1970") << R"({"H1":{"entryKey":"H1","correctCount":2.8}})"
                                           << "H1=0/2/0/0@1970-01-01T00:00:00.000Z";
    QTest::newRow("not JSON") << "{" << "fails";
    QTest::newRow("a count as text") << R"({"H1":{"exposureCount":"3"}})" << "fails";
    QTest::newRow("a record not an object") << R"({"H1":3})" << "fails";
}

void TestVodavuProgress::storedText()
{
    QFETCH(QString, stored);
    QFETCH(QString, result);
    Store s;
    // A null string stands for no preference at all. The blank row isn't null, so its two spaces
    // are really stored.
    if (!stored.isNull())
        s.store(stored);
    auto repository = s.repository();
    if (result == QLatin1String("fails")) {
        QVERIFY_THROWS_EXCEPTION(std::exception, test::runTask(repository.progressByEntry()));
        // An update has to read the stored records first, so it must fail on the same text rather
        // than start from nothing.
        QVERIFY_THROWS_EXCEPTION(std::exception, test::runTask(repository.recordExposure(QStringLiteral("H1"))));
        return;
    }
    QStringList shown;
    // No records leave the list empty, and the joined text then equals the "" of the first rows.
    for (const auto& [key, p] : test::runTask(repository.progressByEntry()))
        shown << key + QLatin1Char('=') + countsOf(p) + QLatin1Char('@') + p.updatedAt.toIso();
    QCOMPARE(shown.join(QLatin1Char(';')), result);
}

// Starts ten updates before waiting for any. They all change the same stored text, so an update
// working from a stale copy would wipe out another's count and lower the sums.
void TestVodavuProgress::writesStartedWithoutWaitingAllCount()
{
    Store s;
    auto repository = s.repository();
    std::vector<QCoro::Task<VodavuEntryProgress>> started;
    // Even i records an exposure, odd i a miss, spread over H0 to H2. H0 gets i = 0, 3, 6 and 9:
    // two exposures and two misses. Over all keys that makes five of each.
    for (int i = 0; i < 10; ++i)
        started.push_back(i % 2 ? repository.recordAnswer(false, QStringLiteral("H%1").arg(i % 3), false)
                                : repository.recordExposure(QStringLiteral("H%1").arg(i % 3)));
    for (auto& task : started)
        test::runTask(std::move(task));
    int64_t exposures = 0;
    int64_t misses = 0;
    for (const auto& [key, p] : test::runTask(repository.progressByEntry())) {
        exposures += p.exposureCount;
        misses += p.missedCount;
    }
    QCOMPARE(exposures, int64_t(5));
    QCOMPARE(misses, int64_t(5));
}

// One profile has a user id, the other just a username, and each must lead to a key of its own in
// the shared file.
void TestVodavuProgress::twoLearnersApart()
{
    Store s;
    UserAccessProfile ann;
    ann.userId = QStringLiteral("ann@1");
    UserAccessProfile bob;
    bob.username = QStringLiteral("bob");
    auto first = s.repository(userPreferenceKey(ann));
    auto second = s.repository(userPreferenceKey(bob));
    test::runTask(first.recordAnswer(false, QStringLiteral("H1"), false));
    QVERIFY(test::runTask(second.progressByEntry()).empty());
    QVERIFY(test::runTask(second.dueReviewKeys()).isEmpty());
    QCOMPARE(test::runTask(first.dueReviewKeys()), QSet<QString>{QStringLiteral("H1")});
    // The "@" of the id becomes "_" in the key. Nothing was recorded for bob, and reading alone
    // must not create an entry.
    QVERIFY(s.prefs.contains(QStringLiteral("zyv.vodavu.progress.ann_1")));
    QVERIFY(!s.prefs.contains(QStringLiteral("zyv.vodavu.progress.bob")));
}

ZYV_QTEST_GUILESS_MAIN(TestVodavuProgress)
#include "tst_vodavu_progress.moc"
