/*
 * Checks how promotion campaigns are read from a JSON asset and chosen for an audience. Raw JSON
 * goes through PromoCampaign::fromJson, which fills gaps with defaults, and the repository then
 * drops entries without an id or link, filters by time and audience, and sorts. The asset reader
 * and the clock are passed in as functions, so the tests supply the bytes and the time themselves.
 * The repository keeps the outcome of its first read, even a failed one, which is why each case
 * builds a new repository.
 */
#include "core/promotions/promo_campaign_repository.h"
#include "platform/assets/asset_bundle.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QDate>
#include <QDateTime>
#include <QTest>
#include <QTime>

using namespace zyv;
using zyv::test::runTask;

namespace {

// Uses the time zone of the machine, as the parser does for times without a zone. Expected values
// built here therefore hold wherever the tests run, which a fixed UTC text would not.
UtcTime localTime(int y, int m, int d, int h = 0, int min = 0)
{
    return UtcTime::fromDateTime(QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime));
}

// The text must be a readable time, because the parsed optional is dereferenced without a check.
UtcTime utc(const char* iso)
{
    return *UtcTime::parse(QString::fromLatin1(iso));
}

QByteArray campaignsAsset(const QByteArray& list)
{
    return QByteArray(R"({"version": 2, "campaigns": )") + list + "}";
}

} // namespace

class TestPromoCampaign : public QObject {
    Q_OBJECT
private slots:
    void fromJson_data();
    void fromJson();
    void activeFromStartToJustBeforeEnd();
    void loadKeepsCampaignsWithIdAndLink_data();
    void loadKeepsCampaignsWithIdAndLink();
    void assetIsReadOnce();
    void activeCampaignsByAudienceAndOrder();
};

// Each row names one field and gives its expected value as text, so a single table can cover
// strings, times, numbers and lists. A row reads only its own field, and the rest of the document
// may be missing.
void TestPromoCampaign::fromJson_data()
{
    QTest::addColumn<QByteArray>("doc");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");

    QTest::newRow("id as a number") << QByteArray(R"({"id": 42})") << "id" << "42";
    QTest::newRow("missing name") << QByteArray("{}") << "name" << "";
    // The blanks around the value are trimmed before parsing, and without a zone the time is taken
    // as local.
    QTest::newRow("zone-less start is local") << QByteArray(R"({"startAtUtc": " 2026-05-01T10:30:00 "})") << "start"
                                              << localTime(2026, 5, 1, 10, 30).toIso();
    QTest::newRow("bare date is local midnight") << QByteArray(R"({"endAtUtc": "2026-06-01"})") << "end"
                                                 << localTime(2026, 6, 1).toIso();
    // The offset is taken off: 10:30 at +02:00 is 08:30 UTC, whatever zone the machine is in.
    QTest::newRow("start with a zone") << QByteArray(R"({"startAtUtc": "2026-05-01T10:30:00+02:00"})") << "start"
                                       << utc("2026-05-01T08:30:00Z").toIso();
    // An unreadable start falls back to a time far in the past and a missing end to one far in the
    // future, so a gap in the dates leaves a campaign running instead of hiding it. Both fallbacks
    // are local midnights.
    QTest::newRow("unreadable start") << QByteArray(R"({"startAtUtc": "soon"})") << "start"
                                      << localTime(1970, 1, 1).toIso();
    QTest::newRow("missing end") << QByteArray("{}") << "end" << localTime(2100, 1, 1).toIso();
    QTest::newRow("active false") << QByteArray(R"({"active": false})") << "active" << "false";
    // Only a real JSON false switches a campaign off. The text "false" has the wrong type and
    // counts as missing, so the default of on applies.
    QTest::newRow("active as text is on") << QByteArray(R"({"active": "false"})") << "active" << "true";
    // Fractions round to the nearest integer with halves away from zero, so 2.5 gives 3 and −2.5
    // gives −3. A number written as text is not converted and gives 0.
    QTest::newRow("priority 2.5") << QByteArray(R"({"priority": 2.5})") << "priority" << "3";
    QTest::newRow("priority -2.5") << QByteArray(R"({"priority": -2.5})") << "priority" << "-3";
    QTest::newRow("priority as text") << QByteArray(R"({"priority": "2"})") << "priority" << "0";
    QTest::newRow("priority 7") << QByteArray(R"({"priority": 7})") << "priority" << "7";
    QTest::newRow("no audiences") << QByteArray("{}") << "audiences" << "anonymous,free";
    QTest::newRow("audiences all") << QByteArray(R"({"audiences": ["all"]})") << "audiences" << "all";
    // Blank entries are dropped first, and the default is used when nothing is left. Without that
    // fallback this campaign would match no audience at all.
    QTest::newRow("blank audiences fall back") << QByteArray(R"({"audiences": [" ", ""]})") << "audiences"
                                               << "anonymous,free";
    QTest::newRow("audiences not a list") << QByteArray(R"({"audiences": "free"})") << "audiences"
                                          << "anonymous,free";
    // List entries are turned into text and trimmed, so the number 3 is kept as "3" and not
    // dropped.
    QTest::newRow("audiences trimmed") << QByteArray(R"({"audiences": [" free ", 3]})") << "audiences" << "free,3";
    QTest::newRow("no platforms") << QByteArray("{}") << "platforms" << "all";
    QTest::newRow("blank image asset") << QByteArray(R"({"imageAsset": "  "})") << "imageAsset" << "<none>";
    QTest::newRow("image url trimmed") << QByteArray(R"({"imageUrl": " https://x.test/a.png "})") << "imageUrl"
                                       << "https://x.test/a.png";
}

void TestPromoCampaign::fromJson()
{
    QFETCH(QByteArray, doc);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    const PromoCampaign c = PromoCampaign::fromJson(jsonutil::parse(doc));
    // Makes an absent value visible as text, so that a blank image asset read as absent can be
    // told apart from one kept as an empty string.
    const auto optional = [](const std::optional<QString>& v) { return v.value_or(QStringLiteral("<none>")); };
    QString actual;
    if (field == QLatin1String("id"))
        actual = c.id;
    else if (field == QLatin1String("name"))
        actual = c.name;
    else if (field == QLatin1String("start"))
        actual = c.startAtUtc.toIso();
    else if (field == QLatin1String("end"))
        actual = c.endAtUtc.toIso();
    else if (field == QLatin1String("active"))
        actual = c.active ? QStringLiteral("true") : QStringLiteral("false");
    else if (field == QLatin1String("priority"))
        actual = QString::number(c.priority);
    else if (field == QLatin1String("audiences"))
        actual = c.audiences.join(QLatin1Char(','));
    else if (field == QLatin1String("platforms"))
        actual = c.platforms.join(QLatin1Char(','));
    else if (field == QLatin1String("imageAsset"))
        actual = optional(c.imageAsset);
    else if (field == QLatin1String("imageUrl"))
        actual = optional(c.imageUrl);
    QCOMPARE(actual, expected);
}

// The start belongs to the active span and the end does not, so two campaigns where one ends as
// the other starts never overlap. The active flag overrides the dates, as the copy with the flag
// cleared shows in the middle of the span.
void TestPromoCampaign::activeFromStartToJustBeforeEnd()
{
    const PromoCampaign c = PromoCampaign::fromJson(jsonutil::parse(
        QByteArray(R"({"startAtUtc": "2026-01-01T00:00:00Z", "endAtUtc": "2026-02-01T00:00:00Z"})")));
    QVERIFY(c.isActiveAt(utc("2026-01-01T00:00:00Z")));
    QVERIFY(c.isActiveAt(utc("2026-01-31T23:59:59.999999Z")));
    QVERIFY(!c.isActiveAt(utc("2026-02-01T00:00:00Z")));
    QVERIFY(!c.isActiveAt(utc("2025-12-31T23:59:59Z")));
    PromoCampaign off = c;
    off.active = false;
    QVERIFY(!off.isActiveAt(utc("2026-01-15T00:00:00Z")));
}

void TestPromoCampaign::loadKeepsCampaignsWithIdAndLink_data()
{
    QTest::addColumn<QByteArray>("asset");
    QTest::addColumn<QStringList>("ids");
    // Entries with an empty id or a null link are dropped one by one, and the others keep the
    // order of the asset: campaigns() does not sort, so "b" stays before "a".
    QTest::newRow("asset order, incomplete ones dropped")
        << campaignsAsset(R"([{"id": "b", "targetUrl": "https://b.test"}, {"id": "", "targetUrl": "https://x.test"},
                              {"id": "n", "targetUrl": null}, {"id": "a", "targetUrl": "https://a.test"}])")
        << QStringList{"b", "a"};
    QTest::newRow("campaigns null") << QByteArray(R"({"campaigns": null})") << QStringList{};
    QTest::newRow("campaigns missing") << QByteArray(R"({"other": []})") << QStringList{};
    // An entry of the wrong type spoils the whole list, and even the good campaign before it is
    // lost. That is stricter than for an incomplete object, which costs only itself.
    QTest::newRow("an entry that is not an object") << campaignsAsset(R"([{"id": "a", "targetUrl": "https://a.test"}, 3])")
                                                    << QStringList{};
    QTest::newRow("campaigns not a list") << QByteArray(R"({"campaigns": {}})") << QStringList{};
    QTest::newRow("not an object") << QByteArray("[]") << QStringList{};
    QTest::newRow("invalid JSON") << QByteArray("{") << QStringList{};
    QTest::newRow("the installed asset") << QByteArray(R"({"campaigns": []})") << QStringList{};
}

void TestPromoCampaign::loadKeepsCampaignsWithIdAndLink()
{
    QFETCH(QByteArray, asset);
    QFETCH(QStringList, ids);
    PromoCampaignRepository repository([asset](const QString&) { return asset; });
    QStringList actual;
    for (const PromoCampaign& c : runTask(repository.campaigns()))
        actual << c.id;
    QCOMPARE(actual, ids);
}

// The first half counts reads when the reader throws: the error becomes an empty list, and the
// second call, though a different method, does not read again. The second half checks that callers
// who overlap are both served.
void TestPromoCampaign::assetIsReadOnce()
{
    int reads = 0;
    PromoCampaignRepository missing([&reads](const QString& key) -> QByteArray {
        ++reads;
        throw AssetNotFound(key);
    });
    QVERIFY(runTask(missing.campaigns()).empty());
    QVERIFY(runTask(missing.activeCampaignsFor(QStringLiteral("free"))).empty());
    QCOMPARE(reads, 1);   // a failed read is not tried again in the run

    QString asked;
    PromoCampaignRepository present([&](const QString& key) {
        asked = key;
        return campaignsAsset(R"([{"id": "a", "targetUrl": "https://a.test"}])");
    });
    // Both tasks are created before either is run, and the later one is finished first. Each must
    // give the full list, whichever of them triggers the read.
    auto first = present.campaigns();
    auto second = present.campaigns();
    QCOMPARE(runTask(std::move(second)).size(), size_t(1));
    QCOMPARE(runTask(std::move(first)).size(), size_t(1));
    QCOMPARE(asked, QStringLiteral("assets/content/promotions/banner_ads.json"));
}

void TestPromoCampaign::activeCampaignsByAudienceAndOrder()
{
    const QByteArray asset = campaignsAsset(R"([
        {"id": "b-free", "targetUrl": "https://b.test", "audiences": ["free"], "priority": 1},
        {"id": "a-all", "targetUrl": "https://a.test", "audiences": ["all"], "priority": 1},
        {"id": "z-top", "targetUrl": "https://z.test", "priority": 5},
        {"id": "c-anon", "targetUrl": "https://c.test", "audiences": ["anonymous"], "priority": 1},
        {"id": "ended", "targetUrl": "https://e.test", "endAtUtc": "2026-03-01T12:00:00Z", "priority": 9},
        {"id": "starts", "targetUrl": "https://s.test", "startAtUtc": "2026-03-01T12:00:00Z", "priority": 8},
        {"id": "off", "targetUrl": "https://o.test", "active": false, "priority": 9}])");
    // The clock stands exactly on the end of "ended" and the start of "starts", so the first is
    // out and the second is in. "off" would lead with priority 9 if the flag were ignored.
    PromoCampaignRepository repository([asset](const QString&) { return asset; }, QString::fromLatin1(PromoCampaignRepository::kAssetPath),
                                       [] { return utc("2026-03-01T12:00:00Z"); });
    const auto ids = [&](const QString& audience) {
        QStringList out;
        for (const PromoCampaign& c : runTask(repository.activeCampaignsFor(audience)))
            out << c.id;
        return out;
    };
    // Higher priority comes first and equal priorities are ordered by id, so "a-all" precedes
    // "b-free" although the asset lists it later. "z-top" names no audience and gets the default
    // pair, which is why it appears in both lists.
    QCOMPARE(ids(QStringLiteral("anonymous")), (QStringList{"starts", "z-top", "a-all", "c-anon"}));
    QCOMPARE(ids(QStringLiteral("free")), (QStringList{"starts", "z-top", "a-all", "b-free"}));
}

ZYV_TEST_MAIN(TestPromoCampaign)
#include "tst_promo_campaign.moc"
