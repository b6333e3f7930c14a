// DO-DU-DO over the application's own services and the built data: the map pin's places come
// from the maps database the app uses, and a word of the corpus tagged as a name spells a name.
#include "core/maps/historical_map_repository.h"
#include "games/do_du_do/do_du_do_leg.h"
#include "platform/assets/asset_bundle.h"
#include "platform/paths/app_paths.h"
#include "support/game_page_harness.h"

#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

DoDuDoRound namedRound(const QString& english, std::optional<QString> key)
{
    DoDuDoRound round;
    round.englishText = english;
    round.answer = doDuDoNormalizeAnswer(doDuDoAnswerInputText(english));
    round.strongsKey = std::move(key);
    return round;
}

} // namespace

class TestDoDuDoRealData : public QObject {
    Q_OBJECT

private slots:
    // בָּבֶל of Jer 50:42 finds Babylon by its name and by its key, the corpus's H894 against the
    // database's H0894.
    void mapPlacesFromTheMapsDatabase()
    {
        if (!AssetBundle::exists(QStringLiteral("assets/db/zyv_maps.sqlite")))
            QSKIP(qPrintable(QStringLiteral("real maps database not built under %1: run scripts/build-corpus")
                                 .arg(AppPaths::dataDir())));
        GamePageHarness app;
        const HistoricalMapContent content = runTask(app.services.get<HistoricalMapRepository>().load());
        QVERIFY(content.queries);   // the database serves, not a pack of places
        const DoDuDoMapPlaceIndex index = runTask(loadDoDuDoMapPlaceIndex(app.services));
        QVERIFY(!index.isEmpty());
        QCOMPARE(index.placeIdFor(namedRound(QStringLiteral("Babylon"), QStringLiteral("H894"))).value_or(QString()),
                 QStringLiteral("babylon"));
        QCOMPARE(index.placeIdFor(namedRound(QStringLiteral("Unrelated"), QStringLiteral("H894"))).value_or(QString()),
                 QStringLiteral("babylon"));
        QCOMPARE(index.placeIdFor(namedRound(QStringLiteral("Jerusalem"), std::nullopt)).value_or(QString()),
                 QStringLiteral("jerusalem"));
        QVERIFY(!index.placeIdFor(namedRound(QStringLiteral("Unrelated"), QStringLiteral("H1"))));
    }

    // Ezekiel 16–17 tags כְּנַעַן of 16:29 and 17:4 as a name under the key whose gloss is
    // "merchant": the name to spell is Canaan.
    void aNameIsSpelledAsTheName()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built (scripts/build-corpus)");
        GamePageHarness app;
        StudyScope scope = app.scopes().scope();
        scope.corpus = StudyCorpus::custom;
        scope.corpora.clear();
        scope.customStartBook = 14;   // Ezekiel
        scope.customEndBook = 14;
        scope.customStartChapter = 16;
        scope.customEndChapter = 17;
        scope.languageCode = QStringLiteral("H");
        scope.languageCodes.clear();
        const DoDuDoPoolSource pools = DoDuDoPoolSource::of(app.services);
        const StudyScopePoolResult names =
            runTask(doDuDoNamedSenses(runTask(pools.properNames(doDuDoContentScope(scope))), pools));
        QVERIFY(!names.items.empty());
        bool merchantWord = false;
        for (const StudyScopePoolItem& item : names.items) {
            QVERIFY2(!item.answer.value_or(QString()).front().isLower(), qPrintable(item.id + u' ' + *item.answer));
            if (item.id == u"H3667B") {
                merchantWord = true;
                QCOMPARE(item.answer.value_or(QString()), QStringLiteral("Canaan"));
            }
        }
        QVERIFY(merchantWord);
    }
};

ZYV_TEST_MAIN(TestDoDuDoRealData)
#include "tst_do_du_do_real_data.moc"
