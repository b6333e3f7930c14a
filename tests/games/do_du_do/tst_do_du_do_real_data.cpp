// DO-DU-DO over the application's own services and the built data: the map pin's places come
// from the maps database the app uses (and the pin shows on the play screen), and a word of the
// corpus tagged as a name spells a name.
#include "core/maps/historical_map_repository.h"
#include "games/do_du_do/do_du_do_game_play_screen.h"
#include "games/do_du_do/do_du_do_leg.h"
#include "platform/assets/asset_bundle.h"
#include "platform/paths/app_paths.h"
#include "support/game_page_harness.h"

#include <QTest>
#include <QToolButton>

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

StudyScope jeremiahFifty()
{
    StudyScope s;
    s.languageCode = QStringLiteral("H");
    s.languageCodes = {QStringLiteral("H")};
    s.corpus = StudyCorpus::custom;
    s.customStartBook = 13;   // Jeremiah
    s.customEndBook = 13;
    s.customStartChapter = 50;
    s.customEndChapter = 50;
    s.difficulty = StudyDifficulty::medium;   // names only: book names join at the first level
    return s;
}

void solveRound(DoDuDoGamePlayScreen& s)
{
    while (!s.solved()) {
        const QString expected = s.round()->answer.mid(s.builtAnswer().size(), 1);
        for (const DoDuDoTile& tile : s.round()->tiles)
            if (tile.letter == expected && !s.usedTiles().contains(tile.id)) {
                s.selectTile(tile);
                break;
            }
    }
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

    // The names of Jeremiah 50 at the middle level (Sodom and Gomorrah among them) show the pin on
    // the play screen; the pictures at both window sizes.
    void thePinShowsOnThePlayScreen()
    {
        if (!QFileInfo::exists(realCorpusPath()) || !AssetBundle::exists(QStringLiteral("assets/db/zyv_maps.sqlite")))
            QSKIP("the real corpus and maps database are not built (scripts/build-corpus)");
        GamePageHarness app;
        // The test home is shared by every case: its scope goes back when this one ends.
        struct ScopeBack {
            GamePageHarness& app;
            StudyScope before;
            ~ScopeBack() { runTask(app.scopes().update(before)); }
        } back{app, app.scopes().scope()};
        runTask(app.scopes().update(jeremiahFifty()));
        GamePlayScreen* page = app.open(QStringLiteral("do-du-do"), GamePlayMode::play);
        DoDuDoGamePlayScreen* s = nullptr;
        const bool opened = waitUntil([&] {
            s = page ? qobject_cast<DoDuDoGamePlayScreen*>(page->game()) : nullptr;
            return s && s->round() && s->placeIndexLoaded();
        }, std::chrono::seconds(60));
        QVERIFY(opened);
        QStringList pinned;
        for (size_t i = 0; i < s->result()->rounds.size(); ++i) {
            QCOMPARE(s->roundIndex(), int(i));
            if (s->mapPin()->isVisibleTo(s)) {
                pinned << s->round()->englishText;
                if (pinned.size() == 1) {
                    for (const QSize size : {QSize(1280, 720), QSize(900, 600)}) {
                        app.window.resize(size);
                        QTest::qWait(200);
                        saveThemeShots(app, QStringLiteral("do-du-do-pin-%1x%2").arg(size.width()).arg(size.height()),
                                       [] {});
                    }
                    // The pin opens the maps page on the place, and the game waits underneath.
                    QWidget* game = app.top();
                    s->mapPin()->click();
                    QVERIFY(waitUntil([&] { return app.top() != game; }));
                    const RouteSettings& route = app.navigator().top()->settings();
                    QCOMPARE(route.name, QStringLiteral("/maps"));
                    const auto args = route.arguments.value<HistoricalMapRouteArgs>();
                    QCOMPARE(args.kind, HistoricalMapTargetKind::place);
                    QVERIFY(args.entityId && !args.entityId->isEmpty());
                    app.navigator().pop();
                    QVERIFY(waitUntil([&] { return app.top() == game; }));
                }
            }
            if (i + 1 == s->result()->rounds.size())
                break;
            solveRound(*s);
            s->advance();
        }
        QVERIFY2(!pinned.isEmpty(), "no name of Jeremiah 50 showed the pin");
        qInfo("pinned: %s", qPrintable(pinned.join(QStringLiteral(", "))));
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
