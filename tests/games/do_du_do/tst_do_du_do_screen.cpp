// The DO-DU-DO screen on the game hooks' services, over scripted name pools and a clock of the
// test's own: either tile of a repeated letter, the penalty charged once a position, backspace,
// the speed bonus, the reveal, the tile rows of a narrow screen and the map pin over a fake map.
#include "core/maps/historical_map_repository.h"
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/models/game_catalog.h"
#include "features/play/models/game_session.h"
#include "games/do_du_do/do_du_do_game_play_screen.h"
#include "shared/widgets/app_button.h"
#include "support/game_hooks_fixture.h"

#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace zyv;
using namespace zyv::test;

namespace {

// Serves a single place with the id "jericho", the id that the map pin test expects to find in the
// route arguments.
class FakeMaps final : public HistoricalMapRepository {
public:
    QCoro::Task<HistoricalMapContent> load() override
    {
        HistoricalMapContent content;
        HistoricalPlace jericho;
        jericho.id = QStringLiteral("jericho");
        jericho.label = QStringLiteral("Jericho");
        content.pack.places.push_back(jericho);
        co_return content;
    }
};

// Each item has the same Hebrew prompt, so the rounds differ only by id (H700, H701 and so on) and
// by the English answer that is spelled out.
StudyScopePoolResult namePool(const QStringList& english)
{
    StudyScopePoolResult pool;
    pool.type = StudyScopePoolType::properName;
    for (int i = 0; i < english.size(); ++i) {
        StudyScopePoolItem item;
        item.id = QStringLiteral("H%1").arg(700 + i);
        item.type = StudyScopePoolType::properName;
        item.prompt = QStringLiteral("יְרִיחוֹ");
        item.answer = english[i];
        pool.items.push_back(item);
    }
    return pool;
}

// The screen's clock captures this object's address, so a DoDuDo must stay where it was built and
// must not be copied or moved once open() has run.
struct DoDuDo {
    GameHooksFixture f;
    FakeMaps maps;
    int64_t nowMs = 1000;
    DoDuDoGamePlayScreen* s = nullptr;

    explicit DoDuDo(bool withMap = false)
    {
        // Registered here and not later because open() hands these services to the screen's
        // constructor.
        if (withMap)
            f.frame->services.addValue<HistoricalMapRepository>(entries::kHistoricalMapRepository, &maps);
        StudyScope scope;
        scope.difficulty = StudyDifficulty::easy;
        f.setScope(scope);
    }

    bool open(const QStringList& names, GamePlayMode mode = GamePlayMode::play)
    {
        DoDuDoScreenOptions options;
        // Reads nowMs at each call, so time stands still until a test adds to nowMs.
        options.clock = [this] { return std::chrono::milliseconds(nowMs); };
        // Fixed, so that the random choices do not vary from run to run.
        options.seed = 11;
        // Just the first source has names; the second answers with an empty pool and the third is
        // left unset.
        options.pools = DoDuDoPoolSource{
            [names](StudyScope) -> QCoro::Task<StudyScopePoolResult> { co_return namePool(names); },
            [](StudyScope) -> QCoro::Task<StudyScopePoolResult> { co_return StudyScopePoolResult{}; },
            {},
        };
        s = new DoDuDoGamePlayScreen(GameBuildArgs{f.frame->services, *GameCatalog::byId(QStringLiteral("do-du-do")), mode,
                                                   std::nullopt},
                                     options);
        f.game->setLayout(new QVBoxLayout);
        // Adding the screen to this layout makes the game widget its parent and owner, which is
        // why s is a plain pointer that nothing here deletes.
        f.game->layout()->addWidget(s);
        s->show();
        // Stops on a failure message as well as on a round, so a failed start returns false at
        // once instead of after 30 seconds.
        return waitUntil([&] { return s->round() || !s->startFailure().isEmpty(); }, std::chrono::seconds(30)) && s->round();
    }
    // The unused tiles of a letter, in their shown order.
    std::vector<DoDuDoTile> tilesOf(const QString& letter) const
    {
        std::vector<DoDuDoTile> out;
        for (const DoDuDoTile& tile : s->round()->tiles)
            if (tile.letter == letter && !s->usedTiles().contains(tile.id))
                out.push_back(tile);
        return out;
    }
    DoDuDoTile wrongTile(int nth = 0) const
    {
        // The next letter due: with the answer JERICHO and "J" built, mid(1, 1) gives "E".
        const QString expected = s->round()->answer.mid(s->builtAnswer().size(), 1);
        for (const DoDuDoTile& tile : s->round()->tiles)
            if (tile.letter != expected && !s->usedTiles().contains(tile.id) && nth-- == 0)
                return tile;
        return {};
    }
    // Needs an unsolved round, since front() on an empty list is undefined; solve() tests solved()
    // before each call for that reason.
    void placeNext() { s->selectTile(tilesOf(s->round()->answer.mid(s->builtAnswer().size(), 1)).front()); }
    void solve()
    {
        // Goes on from whatever is already built, so a test may place some letters itself first.
        while (!s->solved())
            placeNext();
    }
    int64_t score() const { return s->session()->displayScore(); }
};

} // namespace

// Qt Test runs each private slot as a test and takes its rows from the slot of the same name
// ending in _data. The class is declared in a .cpp file, so its moc output has to be included at
// the end.
class TestDoDuDoScreen : public QObject {
    Q_OBJECT

private slots:
    void eitherTileOfARepeatedLetterFits()
    {
        DoDuDo g;
        QVERIFY(g.open({QStringLiteral("Abba")}));
        const std::vector<DoDuDoTile> as = g.tilesOf(QStringLiteral("A"));
        QCOMPARE(as.size(), size_t(2));
        // The tile made for the last position goes first, and the other one last.
        const DoDuDoTile last = as.front().id.endsWith(QStringLiteral(":3:A")) ? as.front() : as.back();
        // Tile ids end in the position and the letter. In ABBA the last A has index 3, hence
        // ":3:A"; the shuffled order decides whether it is at the front or the back.
        const DoDuDoTile first = as.front().id == last.id ? as.back() : as.front();
        g.s->selectTile(last);
        QCOMPARE(g.s->builtAnswer(), QStringLiteral("A"));
        g.placeNext();
        g.placeNext();
        QCOMPARE(g.s->builtAnswer(), QStringLiteral("ABB"));
        g.s->selectTile(first);
        QVERIFY(g.s->solved());
        // 70 points for the word and the full speed bonus of 36, because the clock never moved.
        QCOMPARE(g.score(), int64_t(70 + 36));
        QCOMPARE(g.s->solvedRoundIds(), QSet<QString>{g.s->round()->id});
    }

    // At one position the first refusal costs the penalty and later ones nothing; a letter placed
    // or taken back makes the new position chargeable again.
    void penaltyIsChargedOncePerPosition()
    {
        DoDuDo g;
        QVERIFY(g.open({QStringLiteral("Abcd"), QStringLiteral("Efgh")}));
        // The first round is solved so that the penalties come off points already earned and a
        // second round is under test.
        g.solve();
        g.s->advance();
        QCOMPARE(g.s->roundIndex(), 1);
        const int64_t start = g.score();
        const DoDuDoTile wrongA = g.wrongTile(0);
        const DoDuDoTile wrongB = g.wrongTile(1);
        g.s->selectTile(wrongA);
        g.s->selectTile(wrongB);
        g.s->selectTile(wrongB);   // a refused tile stays refused
        // Three refusals at position 0 cost one charge of 18.
        QCOMPARE(g.score(), start - 18);
        QCOMPARE(g.s->wrongTiles(), (QSet<QString>{wrongA.id, wrongB.id}));
        g.placeNext();
        // The refused tiles belong to the position just left; a tile wrong there may be the right
        // one here, so the set has to be emptied.
        QVERIFY(g.s->wrongTiles().isEmpty());
        g.s->selectTile(g.wrongTile());
        QCOMPARE(g.score(), start - 36);
        QVERIFY(g.s->backspaceButton()->isEnabled());
        g.s->backspaceButton()->click();
        QCOMPARE(g.s->builtAnswer(), QString());
        g.s->selectTile(g.wrongTile());
        // Position 0 was already charged before, yet returning to it by backspace makes it
        // chargeable again: 3 x 18 = 54. The limit holds for one stay at a position, not for the
        // whole round.
        QCOMPARE(g.score(), start - 54);
    }

    void speedBonusFollowsTheRoundsClock_data()
    {
        QTest::addColumn<bool>("study");
        QTest::addColumn<int>("ms");
        QTest::addColumn<int>("points");
        // The sums are word points plus bonus. The rows fit a bonus that starts at 36 and loses a
        // point every 260 ms: 2600 / 260 = 10 leaves 26, and 9360 / 260 = 36 leaves nothing.
        QTest::newRow("play at 2.6 s") << false << 2600 << 70 + 26;
        QTest::newRow("play at 9.36 s") << false << 9360 << 70;
        // Study mode lowers the word points from 70 to 16 but keeps the same bonus.
        QTest::newRow("study at 2.6 s") << true << 2600 << 16 + 26;
    }
    void speedBonusFollowsTheRoundsClock()
    {
        QFETCH(bool, study);
        QFETCH(int, ms);
        QFETCH(int, points);
        DoDuDo g;
        QVERIFY(g.open({QStringLiteral("Jericho (city of palms)")}, study ? GamePlayMode::study : GamePlayMode::play));
        // The first letter goes down before the clock moves, so the measured time is ms whether it
        // is counted from the start of the round or from the first letter.
        g.placeNext();
        g.nowMs += ms;
        g.solve();
        QCOMPARE(g.score(), int64_t(points));
    }

    void solvedRoundRevealsTheEnglishName()
    {
        DoDuDo g;
        // The part in brackets is not spelled: the tiles and slots make JERICHO, while the reveal
        // shows the whole name.
        QVERIFY(g.open({QStringLiteral("Jericho (city of palms)")}));
        QVERIFY(g.s->reveal()->isHidden());
        g.solve();
        QVERIFY(g.s->reveal()->isVisible());
        QCOMPARE(g.s->reveal()->text(), QStringLiteral("Jericho (city of palms)"));
        QString shown;
        for (DoDuDoAnswerSlot* slot : g.s->slotBoxes())
            shown += slot->letter();
        QCOMPARE(shown, QStringLiteral("JERICHO"));
        QVERIFY(!g.s->backspaceButton()->isEnabled());
        const int64_t score = g.score();
        // After the solution both backspace and a tile must leave the answer and the score
        // unchanged, even when called directly and not through the disabled button.
        g.s->backspace();
        g.s->selectTile(g.s->round()->tiles.front());
        QCOMPARE(g.s->builtAnswer(), QStringLiteral("JERICHO"));
        QCOMPARE(g.score(), score);
    }

    void narrowScreenShowsOneTileARow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("rows");
        // JERICHO has seven tiles, so each list of row lengths adds up to 7.
        QTest::newRow("wide") << 500 << QList<int>{4, 3};
        QTest::newRow("under 116 px of tiles") << 140 << QList<int>{1, 1, 1, 1, 1, 1, 1};
    }
    void narrowScreenShowsOneTileARow()
    {
        QFETCH(int, width);
        QFETCH(QList<int>, rows);
        DoDuDo g;
        QVERIFY(g.open({QStringLiteral("Jericho")}));
        g.s->setFixedWidth(width);
        // The rows depend on the width, so they are read only once the new width is in force.
        QVERIFY(waitUntil([&] { return g.s->width() == width; }));
        const std::vector<int> lengths = g.s->tileRowLengths();
        QCOMPARE(QList<int>(lengths.begin(), lengths.end()), rows);
    }

    void mapPinOpensThePlaceWithoutDetails_data()
    {
        QTest::addColumn<bool>("withMap");
        QTest::newRow("map registered") << true;
        QTest::newRow("no map") << false;
    }
    void mapPinOpensThePlaceWithoutDetails()
    {
        QFETCH(bool, withMap);
        DoDuDo g(withMap);
        // The game sits on a page of the navigator, as on the game route.
        g.f.frame->push(QStringLiteral("/game"));
        g.f.page->setParent(g.f.frame->top());
        // setParent() hides a widget, so the page must be shown again or the pin could never count
        // as visible.
        g.f.page->show();
        QVERIFY(g.open({QStringLiteral("Jericho (city of palms)")}));
        // The places load asynchronously; before this point a hidden pin would prove nothing. The
        // flag is also set when no map is registered.
        QVERIFY(waitUntil([&] { return g.s->placeIndexLoaded(); }));
        QCOMPARE(g.s->mapPin()->isVisible(), withMap);
        if (!withMap)
            return;
        QCOMPARE(g.s->mapPin()->toolTip(), QStringLiteral("Open on map"));
        g.s->mapPin()->click();
        QVERIFY(waitUntil([&] { return g.f.frame->navigator().top()->settings().name != QStringLiteral("/game"); }));
        const RouteSettings& route = g.f.frame->navigator().top()->settings();
        QCOMPARE(route.name, QStringLiteral("/maps"));
        // value() gives default arguments if the variant holds another type, so the checks below
        // also cover the type.
        const auto args = route.arguments.value<HistoricalMapRouteArgs>();
        QCOMPARE(args.kind, HistoricalMapTargetKind::place);
        // The bracketed name still finds the place labelled just "Jericho".
        QCOMPARE(args.entityId, std::optional(QStringLiteral("jericho")));
        QVERIFY(!args.openDetails);
    }
};

ZYV_TEST_MAIN(TestDoDuDoScreen)
#include "tst_do_du_do_screen.moc"
