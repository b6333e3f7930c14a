/*
 * Drives the Play screen with mouse clicks over a small corpus, user database and preferences file
 * written to temporary places. PlayFixture registers these as services in a frame harness and puts
 * the screen on the play route, so a press on a heart travels through the favourites controller
 * into the preferences and back into the sections. The word count on the scope card comes from a
 * repository whose answer a test can hold, fix or make fail, which lets each text of the card be
 * checked in turn. The checks of game visuals and of tile width need no fixture.
 */
#include "core/links/app_link_resolver.h"
#include "core/links/link_route_args.h"
#include "core/user_data/user_database.h"
#include "core/user_data/vocab_deck_repository.h"
#include "data/bible_repository.h"
#include "features/play/models/game_catalog.h"
#include "features/play/play_favorites_controller.h"
#include "features/play/play_screen.h"
#include "features/play/play_screen_parts.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "platform/async/db_worker.h"
#include "platform/preferences/preferences.h"
#include "platform/sqlite/database.h"
#include "shared/widgets/app_icon.h"
#include "support/fixture_corpus.h"
#include "support/frame_harness.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QCoroFuture>
#include <QPromise>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace zyv;
using namespace zyv::test;
using namespace Qt::StringLiterals;

namespace {

// The fixture corpus, whose counts the test may hold open or fail.
class HeldBible final : public BibleRepository {
public:
    using BibleRepository::BibleRepository;

    // How the next count answers: from the corpus, only when the test releases it, with an
    // exception, or at once with the number in fixed.
    enum class Mode { corpus, hold, fail, fixed };
    Mode mode = Mode::corpus;
    // Answers both the fixed mode and a held count. A held count reads it after its release, so it
    // can still be changed while the count is waiting.
    int64_t fixed = 0;
    // Null until a held count has started, and replaced by each further one. The test ends the
    // wait by finishing it.
    std::shared_ptr<QPromise<void>> gate;

    // The mode is read once, when the count starts, so changing it later doesn't affect a count
    // that is already held. The filter and the group matter only in corpus mode.
    QCoro::Task<int64_t> scopedWordPoolCount(StudyScopeFilter filter, std::optional<SupersedingRequests> group) override
    {
        switch (mode) {
        case Mode::corpus: co_return co_await BibleRepository::scopedWordPoolCount(std::move(filter), std::move(group));
        case Mode::fail: throw std::runtime_error("database disk image is malformed");
        case Mode::fixed: co_return fixed;
        case Mode::hold: break;
        }
        gate = std::make_shared<QPromise<void>>();
        gate->start();
        // The coroutine keeps its own share of the promise. If a later count replaced the gate,
        // the promise would otherwise be destroyed unfinished, which cancels the future waited on
        // here.
        auto held = gate;
        co_await held->future();
        co_return fixed;
    }
};

// The repository expects a connection that is still being opened, so the worker, already open and
// read-only, is wrapped in a task that completes at once.
PendingCorpusConnection fixtureConnection(const QString& path)
{
    auto worker = std::make_shared<DbWorker>(sql::Database::open(path, {sql::OpenMode::ReadOnly}));
    // The worker is passed as a parameter and so copied into the coroutine's frame. A capture
    // would live in the temporary lambda, which is gone after this expression.
    return PendingCorpusConnection([](CorpusConnection w) -> QCoro::Task<CorpusConnection> { co_return w; }(worker));
}

// The order of the members is a lifetime rule. The harness comes after the database, the
// preferences and the repository and is destroyed before them, because its services hold
// references to them. The screen is owned by its page.
struct PlayFixture {
    TestHome home;
    QTemporaryDir corpusDir;
    std::unique_ptr<UserDatabase> database = UserDatabase::openAt(home.file(u"user.sqlite"_s));
    std::unique_ptr<Preferences> prefs = std::make_unique<Preferences>(home.file(u"prefs.json"_s));
    std::shared_ptr<HeldBible> bible;
    std::unique_ptr<FrameHarness> harness;
    PlayScreen* screen = nullptr;

    // The corpus and the stored favourites have to be in place before the harness is made, since
    // the services load from them. The size is the window's, and some tests choose a lower one to
    // make the page scroll.
    explicit PlayFixture(const QStringList& storedFavorites = {}, QSize size = QSize(1000, 900))
    {
        const QString path = corpusDir.filePath(u"corpus.sqlite"_s);
        writeFixtureCorpus(path);
        bible = std::make_shared<HeldBible>(fixtureConnection(path));
        // With no favourites the key is left unwritten, as for a learner who has not chosen any
        // yet.
        if (!storedFavorites.isEmpty())
            prefs->setStringList(PlayFavoritesController::kPreferenceKey, storedFavorites);
        harness = std::make_unique<FrameHarness>(
            [this](ServiceContainer& s) {
                // The held repository is registered under the ordinary repository's entry, so the
                // scope controller below gets it without knowing the difference.
                s.addCreated<BibleRepository>(entries::kBibleRepository, [this](ServiceContainer&) { return bible; });
                s.addNotifying<PlayFavoritesController>(entries::kPlayFavoritesController, [this](ServiceContainer&) {
                    auto favorites = std::make_shared<PlayFavoritesController>(*prefs);
                    // Loading is run to its end before the controller is handed out, so the
                    // screen's first build already sees the stored favourites.
                    runTask(favorites->load());
                    return favorites;
                });
                s.addCreated<VocabDeckRepository>(entries::kVocabDeckRepository, [this](ServiceContainer&) {
                    return std::make_shared<SqliteVocabDeckRepository>(*database);
                });
                s.addNotifying<StudyScopeController>(entries::kStudyScopeController, [this](ServiceContainer& c) {
                    // Both repositories are taken from the container, which makes the count go
                    // through HeldBible.
                    auto scopes = std::make_shared<StudyScopeController>(c.get<BibleRepository>(),
                                                                         c.get<VocabDeckRepository>(), *prefs);
                    runTask(scopes->load());
                    return scopes;
                });
            },
            size, /*displaySettings=*/true);
        // The screen is put into the top page of a real route, so a test can tell by the route's
        // name whether a click has opened something.
        harness->push(routes::play);
        auto* page = harness->top();
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new PlayScreen(harness->services, page);
        layout->addWidget(screen);
        // Lets the first layout pass happen, so tiles have their places before a test clicks or
        // measures them.
        QCoreApplication::processEvents();
    }

    StudyScopeController& scopes() { return harness->services.get<StudyScopeController>(); }
    PlayFavoritesController& favorites() { return harness->services.get<PlayFavoritesController>(); }

    // A favourite has one tile in its category and another among the favourites, so the section is
    // part of the question. Null means that the section doesn't exist or doesn't show the game.
    GameTile* tile(const QString& section, const QString& id)
    {
        auto* s = section == u"My Favorites"_s ? screen->favoritesSection() : screen->categorySection(section);
        if (!s)
            return nullptr;
        for (auto* t : s->tiles())
            if (t->gameId() == id)
                return t;
        return nullptr;
    }
    // The tile and its heart must exist, as neither is checked. Events are processed afterwards,
    // so the caller sees the sections as they stand after the toggle.
    void clickHeart(const QString& section, const QString& id)
    {
        QTest::mouseClick(tile(section, id)->heart(), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    QString topRoute() const { return harness->navigator().top()->name(); }
};

// The titles in the order in which the section holds its tiles, so a comparison checks order as
// well as content.
QStringList titles(GameSection* section)
{
    QStringList out;
    for (auto* t : section->tiles())
        out << t->title();
    return out;
}

} // namespace

class TestPlayScreen : public QObject {
    Q_OBJECT
private slots:
    void sectionsInCatalogOrder();
    void visuals();
    void favorites();
    void storedUnknownFavoriteKept();
    void favoriteTileShowsAtOnce();
    void pointerTileKeepsItsPlace_data();
    void pointerTileKeepsItsPlace();
    void tileWidth_data();
    void tileWidth();
    void scopeCard();
    void tileOpensGame();
    void screenshots();
};

// Without stored favourites only the category sections are there, so the five tile counts must add
// up to the 29 games of the catalog. A game left out, or shown in two categories, would change the
// sum.
void TestPlayScreen::sectionsInCatalogOrder()
{
    PlayFixture f;
    QCOMPARE(titles(f.screen->categorySection(u"Reading"_s)),
             (QStringList{u"ABAGADA"_s, u"ZOZIDIVADI"_s, u"VIRI"_s, u"ZADAR"_s, u"ZUZEDUDE"_s, u"DI'ZO VIZ"_s,
                          u"DIVEVE"_s}));
    QCOMPARE(f.screen->categorySection(u"Context"_s)->gameIds(),
             (QStringList{u"zizevo"_s, u"razezu"_s, u"dadadud"_s, u"vevadiv"_s}));
    int shown = 0;
    for (const char* title : {"Reading", "Vocabulary", "Morphology", "Comprehension", "Context"})
        shown += int(f.screen->categorySection(QString::fromLatin1(title))->tiles().size());
    QCOMPARE(shown, 29);
    // Every game ships its picture.
    QVERIFY(f.tile(u"Reading"_s, u"abagada"_s)->showsPicture());
}

// Looks up every catalog id and one extra, "monochrome", which has an identity of its own and must
// not share a colour with any game.
void TestPlayScreen::visuals()
{
    QSet<QRgb> backgrounds;
    auto ids = QStringList{u"monochrome"_s};
    for (const auto& game : GameCatalog::games())
        ids << game.id;
    for (const auto& id : ids) {
        const auto identity = GameVisuals::forGameId(id);
        QVERIFY2(AppIcon::has(identity.icon), qPrintable(id + u": "_s + identity.icon));
        QVERIFY2(!identity.mark.isEmpty(), qPrintable(id));
        backgrounds.insert(identity.palette.background.rgb());
    }
    // Equal colours collapse in the set, so the sizes match only if all of them differ. Two games
    // sharing a background would leave 29 colours for 30 ids.
    QCOMPARE(backgrounds.size(), ids.size());   // every game its own colours
    QCOMPARE(GameVisuals::forGameId(u"veraved"_s).mark, u"שורש"_s);
    QCOMPARE(GameVisuals::forGameId(u"diveve"_s).mark, QString(QChar(0x0591)));
    // An accent alone is drawn on a dotted circle; a game of the catalog never shows "?".
    QCOMPARE(GameVisuals::forGameId(u"diveve"_s).shownMark(), QString(QChar(0x25CC)) + QChar(0x0591));
    QCOMPARE(GameVisuals::forGameId(u"veraved"_s).shownMark(), u"שורש"_s);
    for (const auto& game : GameCatalog::games())
        QVERIFY2(GameVisuals::forGameId(game.id).mark != u"?"_s, qPrintable(game.id));
    // An unknown id gets a fallback instead of an error, which is why the loop above looks for a
    // question mark among the real games.
    QCOMPARE(GameVisuals::forGameId(u"nope"_s).mark, u"?"_s);
    QCOMPARE(GameVisuals::iconAssetPath(u"zidiz"_s), u"assets/play/icons/zidiz.webp"_s);
}

void TestPlayScreen::favorites()
{
    PlayFixture f;
    // With no favourites the section doesn't exist at all; it isn't merely empty.
    QVERIFY(!f.screen->favoritesSection());
    QCOMPARE(f.tile(u"Morphology"_s, u"ruror"_s)->heart()->toolTip(), u"Add to favorites"_s);

    // The hearts are pressed in the reverse of the expected order, so the comparisons below can't
    // pass by simply keeping the order of the clicks.
    f.clickHeart(u"Morphology"_s, u"ruror"_s);
    f.clickHeart(u"Reading"_s, u"abagada"_s);
    QVERIFY(f.screen->favoritesSection());
    QCOMPARE(titles(f.screen->favoritesSection()), (QStringList{u"ABAGADA"_s, u"ZOZ'OR"_s}));   // catalog order
    QCOMPARE(f.prefs->getStringList(PlayFavoritesController::kPreferenceKey),
             std::optional(QStringList{u"abagada"_s, u"ruror"_s}));                         // stored sorted
    QCOMPARE(f.tile(u"Morphology"_s, u"ruror"_s)->heart()->toolTip(), u"Remove from favorites"_s);
    QCOMPARE(f.topRoute(), routes::play);   // a heart opens no game

    // Removing one from inside the favourites themselves, then the other: the section goes.
    f.clickHeart(u"My Favorites"_s, u"ruror"_s);
    // The pressed tile belonged to the section that is being changed; the other favourite must
    // stay.
    QCOMPARE(f.screen->favoritesSection()->gameIds(), QStringList{u"abagada"_s});
    f.clickHeart(u"My Favorites"_s, u"abagada"_s);
    // The pressed heart sits inside the section that has to go, so the event loop gets another
    // turn before the section is looked for.
    QTest::qWait(0);
    QVERIFY(!f.screen->favoritesSection());
    // An empty list is stored, which differs from a missing key: an unwritten preference would not
    // equal this optional.
    QCOMPARE(f.prefs->getStringList(PlayFavoritesController::kPreferenceKey), std::optional(QStringList()));
}

// An id the catalog doesn't know gets no tile, yet it must survive every rewrite of the list.
// Saving only the games on show would silently drop it.
void TestPlayScreen::storedUnknownFavoriteKept()
{
    PlayFixture f({u"retired-game"_s, u"zidiz"_s});
    QCOMPARE(f.screen->favoritesSection()->gameIds(), QStringList{u"zidiz"_s});
    f.clickHeart(u"Vocabulary"_s, u"divav"_s);
    QCOMPARE(f.prefs->getStringList(PlayFavoritesController::kPreferenceKey),
             std::optional(QStringList{u"divav"_s, u"retired-game"_s, u"zidiz"_s}));
    // A second toggle puts the set back and stores it again.
    f.clickHeart(u"Vocabulary"_s, u"divav"_s);
    QCOMPARE(f.prefs->getStringList(PlayFavoritesController::kPreferenceKey),
             std::optional(QStringList{u"retired-game"_s, u"zidiz"_s}));
    // The controller itself keeps the unknown id too, so the next save writes it again.
    QCOMPARE(f.favorites().favoriteIds(), (QStringList{u"retired-game"_s, u"zidiz"_s}));
}

// Whole inside its row: the row's content holds it and the row's viewport shows it.
static bool showsWhole(GameTile* tile)
{
    // A missing tile counts as not shown, so the result of a lookup can be passed in directly.
    if (!tile || !tile->isVisible())
        return false;
    // Relies on the row's structure: the tile's parent is the content, and the content's parent is
    // the viewport.
    QWidget* content = tile->parentWidget();
    QWidget* viewport = content->parentWidget();
    const QRect inViewport(tile->mapTo(viewport, QPoint(0, 0)), tile->size());
    // Both checks are needed. Content that hasn't grown yet cuts off a new tile even where the
    // viewport has room, and a tile inside the content may still be scrolled out of view.
    return QRect(QPoint(), content->size()).contains(tile->geometry()) && viewport->rect().contains(inViewport);
}

void TestPlayScreen::favoriteTileShowsAtOnce()
{
    PlayFixture f;
    f.clickHeart(u"Morphology"_s, u"ruror"_s);
    // No wait for a later layout pass: the tile stands in the row as soon as the press is handled.
    QVERIFY(showsWhole(f.tile(u"My Favorites"_s, u"ruror"_s)));
    // In catalog order this game goes in front of the one already there, so the older tile has to
    // move, and both are checked.
    f.clickHeart(u"Reading"_s, u"abagada"_s);
    QVERIFY(showsWhole(f.tile(u"My Favorites"_s, u"abagada"_s)));
    QVERIFY(showsWhole(f.tile(u"My Favorites"_s, u"ruror"_s)));
}

// The two ways in which the page changes height above the pressed tile: the favourites section
// appears and pushes the page down, or disappears and pulls it up.
void TestPlayScreen::pointerTileKeepsItsPlace_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<bool>("sectionAfter");
    QTest::newRow("first favourite") << QStringList() << true;
    QTest::newRow("last removed") << QStringList{u"ruror"_s} << false;
}

void TestPlayScreen::pointerTileKeepsItsPlace()
{
    QFETCH(QStringList, stored);
    QFETCH(bool, sectionAfter);
    PlayFixture f(stored, QSize(1000, 700));
    auto* scroll = f.screen->findChild<QScrollArea*>(u"playScreenList"_s);
    GameTile* tile = f.tile(u"Morphology"_s, u"ruror"_s);
    QCoreApplication::processEvents();
    // Scrolls the tile to about 120 pixels below the viewport's top: a tile at 900 in the content
    // needs the value 780. The scroll bar limits the value to its range, so the real position is
    // measured below.
    scroll->verticalScrollBar()->setValue(tile->mapTo(scroll->widget(), QPoint(0, 0)).y() - 120);
    QCoreApplication::processEvents();
    const int before = tile->mapTo(scroll->viewport(), QPoint(0, 0)).y();
    // The heart can only be pressed where it is visible, so the tile must be wholly in view before
    // the click.
    QVERIFY(before >= 0 && before + tile->height() <= scroll->viewport()->height());

    f.clickHeart(u"Morphology"_s, u"ruror"_s);
    QCOMPARE(bool(f.screen->favoritesSection()), sectionAfter);
    // The same tile object is measured again after the click, so the page has to keep it as well
    // as correct the scroll position by the change in height.
    QCOMPARE(tile->mapTo(scroll->viewport(), QPoint(0, 0)).y(), before);
    // And still after the page's own later layout passes.
    QTest::qWait(50);
    QCOMPARE(tile->mapTo(scroll->viewport(), QPoint(0, 0)).y(), before);
}

void TestPlayScreen::tileWidth_data()
{
    QTest::addColumn<int>("available");
    QTest::addColumn<int>("width");
    QTest::newRow("narrow") << 200 << 118;
    QTest::newRow("phone") << 344 << 128;
    QTest::newRow("wide") << 1000 << 176;
}

// Checks the width rule twice: as a bare calculation, and as a real section applies it to its
// tiles. QTEST compares with the named column of the current row.
void TestPlayScreen::tileWidth()
{
    QFETCH(int, available);
    QTEST(PlayScreen::tileWidthFor(available), "width");
    // A section as wide as `available` gives its tiles that width; its row is 62 taller.
    GameSection section(u"Vocabulary"_s);
    std::vector<GameMetadata> games;
    for (const auto& game : GameCatalog::games())
        if (game.category == GameCategory::vocabulary)
            games.push_back(game);
    // The second argument is left empty and the section stands alone without a screen or services,
    // which is also why its tiles have no hearts.
    section.setGames(games, {});
    section.resize(available, 400);
    section.show();
    // A shown window may get its final size only later, so the width is waited for before the
    // tiles are measured.
    QTRY_COMPARE(section.width(), available);
    QTEST(section.tileWidth(), "width");
    QTEST(section.tiles().front()->width(), "width");
    QVERIFY(!section.tiles().front()->heart());   // no favourites service: no hearts
}

// Takes the card through its texts in order: loaded, counting, too few words, enough words,
// failed. The scope itself doesn't change, so the summary read at the start serves for every
// comparison.
void TestPlayScreen::scopeCard()
{
    PlayFixture f;
    auto* card = f.screen->scopeCard();
    // Loaded over the fixture: the default scope's count.
    const QString summary = f.scopes().summary();
    QVERIFY2(card->subtitle().startsWith(summary + u"\n"_s), qPrintable(card->subtitle()));
    QVERIFY(card->subtitle().endsWith(u" matching terms"_s));

    f.bible->mode = HeldBible::Mode::hold;
    f.bible->fixed = 9;
    // The count runs as far as the gate and stops there. The task is kept in a variable and not
    // run to its end, since it can't finish before the gate is released.
    auto recount = f.scopes().refreshPoolCount();
    QCoreApplication::processEvents();
    QCOMPARE(card->subtitle(), summary + u"\nCalculating available pool..."_s);
    // The gate exists only because the count above has reached it. The rest of the count resumes
    // through the event loop, hence the waiting check on the next line.
    f.bible->gate->finish();
    QTRY_VERIFY(!f.scopes().isCountingPool());
    // Nine words are too few and ten, further down, are enough, which pins the limit from both
    // sides. In the warning the count moves to the first line and the summary gives way to the
    // advice.
    QCOMPARE(card->subtitle(), u"9 matching terms\nBroaden the scope before playing."_s);
    QVERIFY(card->isWarning());

    f.bible->mode = HeldBible::Mode::fixed;
    f.bible->fixed = 10;
    runTask(f.scopes().refreshPoolCount());
    QCOMPARE(card->subtitle(), summary + u"\n10 matching terms"_s);
    QVERIFY(!card->isWarning());

    f.bible->mode = HeldBible::Mode::fail;
    // The repository throws here, but the refresh ends normally: the controller turns the failure
    // into a state, and the card shows a general sentence without the database's message.
    runTask(f.scopes().refreshPoolCount());
    QCOMPARE(card->subtitle(), summary + u"\nCould not calculate matching terms."_s);
    QVERIFY(card->isWarning());

    // The card is still in its warning state, so this also shows that a failed count doesn't keep
    // the learner from opening the scope.
    QTest::mouseClick(card, Qt::LeftButton);
    QCOMPARE(f.topRoute(), routes::studyScope);
}

void TestPlayScreen::tileOpensGame()
{
    PlayFixture f;
    // The click goes near the tile's corner, on the tile itself and not on its heart, which would
    // toggle the favourite instead.
    QTest::mouseClick(f.tile(u"Vocabulary"_s, u"zidiz"_s), Qt::LeftButton, {}, QPoint(12, 12));
    QCoreApplication::processEvents();
    QCOMPARE(f.topRoute(), routes::game);
    // The route alone doesn't say which game was opened, so the id is checked in its arguments.
    // The result is optional, and an empty one fails the comparison.
    QCOMPARE(routeArgumentAs<GameRouteArgs>(f.harness->navigator().top()->arguments()),
             std::optional(GameRouteArgs{u"zidiz"_s}));
}

void TestPlayScreen::screenshots()
{
    // Two favourites are stored beforehand, so the pictures include the favourites section as well
    // as the categories.
    PlayFixture f({u"zidiz"_s, u"ruror"_s}, QSize(1000, 900));
    saveThemeShots(*f.harness, u"play-screen"_s, [] {});
}

ZYV_TEST_MAIN(TestPlayScreen)
#include "tst_play_screen.moc"
