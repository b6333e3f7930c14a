// The game home, its tutorial and the how-to-play lookup. The home's figures, reloads and start
// button run in the application with its own user database and study scope; the lookup and the
// tutorial fallback run in a bare frame with a catalog laid out by the test.
#include "app/app_component.h"
#include "app/zyv_app.h"
#include "core/learn/course_catalog_repository.h"
#include "core/links/app_link_resolver.h"
#include "core/user_data/user_data_repositories.h"
#include "features/play/game_flow/game_home_screen.h"
#include "features/play/game_flow/game_how_to_play.h"
#include "features/play/game_flow/game_tutorial_screen.h"
#include "features/play/models/game_catalog.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "shared/widgets/app_navigation_bar.h"
#include "shared/widgets/page_actions_button.h"
#include "shared/widgets/tutorial_help_button.h"
#include "support/course_fixtures.h"
#include "support/frame_harness.h"
#include "support/real_corpus.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QCoroTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QAbstractButton>

using namespace zyv;
using namespace zyv::test;
using namespace std::chrono_literals;

// Tests a game's home page, the lesson lookup behind How to Play and the tutorial shown when no
// lesson is found. Cases about scores, reloads and the start button build the whole application
// through AppHarness, write scores straight into its repository and read the labels back by object
// name. The other cases use an empty service container or a FrameHarness, with FakeCatalog
// supplying courses where the lookup needs them. Application cases share one user home, so scores
// outlive a case and must be kept apart by game id. Pages are pushed through spawn, and results
// that arrive later are awaited with the QTRY macros.
struct ScoreRow {
    int64_t score = 0;
    int64_t correct = 0;
    int64_t total = 0;
};
using ScoreRows = std::vector<ScoreRow>;
using Courses = std::vector<CourseMetadata>;
// QTest::addColumn and QFETCH need these types to be known to Qt's meta-type system. The
// declarations have to stay at global scope, ahead of the anonymous namespace and the slots that
// use them.
Q_DECLARE_METATYPE(ScoreRows)
Q_DECLARE_METATYPE(Courses)
Q_DECLARE_METATYPE(ProgressionContributionProfile)

namespace {

// The application in a shown window, as the learner opens it.
struct AppHarness : FrameDriver {

    // One home for the program: the corpus the Read section installs at start stays in it.
    static TestHome& home()
    {
        // Built on the first call and kept until the program ends, so what one case stores is
        // still there for the next.
        static TestHome shared;
        return shared;
    }

    // The order of these three members matters. The initialiser of services calls makeApp(), which
    // uses window and assigns app, so both must be initialised before it. With app declared after
    // services, its default nullptr would overwrite the pointer just stored.
    QWidget window;
    ZYVApp* app = nullptr;
    ServiceContainer& services;

    // The comma expression makes the test home exist before the application is built on it; its
    // own value is discarded.
    AppHarness() : services((home(), makeApp())) { QCoreApplication::processEvents(); }
    // Deletes the application while window, a member, still exists. The services reference is dead
    // from this point on.
    ~AppHarness() { delete app; }

    ServiceContainer& makeApp()
    {
        app = new ZYVApp(&window);
        showFrame(window, &app->build(&window), QSize(900, 720));
        return app->services();
    }

    // Opens the home above the application's first page, so the home is at depth 2 and whatever it
    // opens is at depth 3. The route goes to the navigator; the returned pointer is only borrowed,
    // for as long as that page exists.
    GameHomeScreen* open(GameMetadata game)
    {
        auto* screen = new GameHomeScreen(services, std::move(game));
        // The push is started without being awaited; the test has to go on while the page is open.
        spawn(navigator().push(std::make_unique<Route>(RouteSettings{routes::game, {}}, RouteKind::page, screen)));
        QCoreApplication::processEvents();
        return screen;
    }

    // Writes past the home page, which is not told about the new score. A figure that changes
    // afterwards therefore proves that the page read the repository again.
    void recordScore(const QString& gameId, ScoreRow row)
    {
        UserGameScore score;
        score.gameId = gameId;
        score.score = row.score;
        score.correctCount = row.correct;
        score.totalCount = row.total;
        score.elapsedSeconds = 30;
        score.playedAt = UtcTime::now();
        services.get<GameScoreRepository>().recordGameScore(score);
    }
};

// A catalog game under another id, so each case reads scores no other case wrote.
GameMetadata gameAs(const QString& catalogId, const QString& id)
{
    // The id must be in the catalog, as the result is dereferenced unchecked. The game is copied,
    // so changing its id leaves the catalog entry as it was.
    GameMetadata game = *GameCatalog::byId(catalogId);
    game.id = id;
    return game;
}

// A missing label yields a visible text instead of a null dereference, so the comparison fails
// with a readable message.
QString text(QWidget* screen, const char* name)
{
    auto* label = screen->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("(missing)");
}

// Best score, plays and accuracy, in the order in which the rows of statistics_data list them.
QStringList stats(QWidget* screen)
{
    return {text(screen, "gameStatBest"), text(screen, "gameStatPlays"), text(screen, "gameStatAccuracy")};
}

// Keeps the order in which findChildren returns the labels. Callers compare whole lists or pick a
// line by its index, so the order of the labels on the page is part of what they check.
QStringList texts(QWidget* root, const QString& name)
{
    QStringList out;
    for (auto* label : root->findChildren<QLabel*>(name))
        out << label->text();
    return out;
}

// Returns null if the screen has no such button; actions() uses this to check that the scope
// button is absent. Other callers use the result directly and need the button to exist.
QPushButton* button(QWidget* screen, const char* name)
{
    return screen->findChild<QPushButton*>(QString::fromLatin1(name));
}

// Whether some pixel of the picture is exactly this colour.
bool paints(const QImage& image, const QColor& colour)
{
    // Alpha is ignored, since rgb() returns an opaque value. Blended edge pixels of a letter do
    // not match; at least one pixel must carry the full colour.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                return true;
    return false;
}

// Courses as a test lays them out; slow or failing when told to.
class FakeCatalog final : public CourseCatalogRepository {
public:
    Courses list;
    bool fail = false;
    std::chrono::milliseconds delay = 0ms;
    // The delay comes before the failure, so with both set the error arrives late. Without a delay
    // the coroutine runs through without suspending. The exception is thrown inside it and reaches
    // the caller at its co_await.
    QCoro::Task<Courses> courses() override
    {
        if (delay > 0ms)
            co_await QCoro::sleepFor(delay);
        if (fail)
            throw std::runtime_error("No Internet Access.");
        // Returns a copy so that the list is still complete for another call.
        auto copy = list;
        co_return copy;
    }
};

LessonMetadata lesson(const char* id, std::optional<QString> video, QStringList links = {})
{
    return test::lessonOf(id, std::move(video), std::move(links));
}

using test::courseOf;

// A lesson linked to the first address is about playing the game and wins over one linked to the
// second, which names only the game. The lookup also requires a video id that is not blank; kVideo
// stands for one.
const QString kExact = QStringLiteral("zyv://game/zidiz/how-to-play");
const QString kGeneral = QStringLiteral("zyv://game/zidiz");
const QString kVideo = QStringLiteral("v1");

} // namespace

// The four cases that build the whole application are skipped when the real corpus is not there;
// the others run without it.
class TestGameHome : public QObject {
    Q_OBJECT

private slots:
    void statistics_data()
    {
        QTest::addColumn<ScoreRows>("scores");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("never played") << ScoreRows{}
                                      << QStringList{"Best score: 0", "Plays: 0", "Average accuracy: 0%"};
        // Best is the larger score, 90, not the sum. Accuracy is 4 correct answers out of 8.
        QTest::newRow("3 of 4 and 1 of 4") << ScoreRows{{40, 3, 4}, {90, 1, 4}}
                                           << QStringList{"Best score: 90", "Plays: 2", "Average accuracy: 50%"};
        // With no answers at all the accuracy is 0 %, so the zero total must not be divided by.
        QTest::newRow("totals all 0") << ScoreRows{{0, 0, 0}, {15, 0, 0}}
                                      << QStringList{"Best score: 15", "Plays: 2", "Average accuracy: 0%"};
        // 1 of 8 is 12.5 %, shown as 13 %.
        QTest::newRow("a half rounds up") << ScoreRows{{5, 1, 8}}
                                          << QStringList{"Best score: 5", "Plays: 1", "Average accuracy: 13%"};
    }
    void statistics()
    {
        QFETCH(ScoreRows, scores);
        QFETCH(QStringList, shown);
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
        AppHarness app;
        // The row's name goes into the game id, because the rows share one user home and would
        // otherwise add up each other's plays.
        const QString id = QStringLiteral("stats-") + QTest::currentDataTag();
        for (const auto& row : scores)
            app.recordScore(id, row);
        // A high score under a foreign id: if the figures were not filtered by game, even the row
        // that was never played would show 999. Scores are written before the home opens, since it
        // reads them on opening.
        app.recordScore(QStringLiteral("another-game"), {999, 4, 4});
        auto* home = app.open(gameAs(QStringLiteral("zidiz"), id));
        QCOMPARE(stats(home), shown);
    }

    // The figures are read again when a page above the home closes and when a started game's page
    // ends, also when its outro replaces it.
    void reloadsOnReturn()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
        AppHarness app;
        // A scope's recount also reloads the figures: let the start-up count end first.
        auto& scopes = app.services.get<StudyScopeController>();
        // Waits for a first result, be it a count or an error, and then for counting to stop. A
        // late recount would refresh the figures and break the check that they stay unread while
        // the home is covered.
        QTRY_VERIFY(scopes.poolCount() || scopes.poolCountError());
        QTRY_VERIFY(!scopes.isCountingPool());
        const QString id = QStringLiteral("reload-game");
        auto* home = app.open(gameAs(QStringLiteral("zidiz"), id));
        QCOMPARE(text(home, "gameStatPlays"), QStringLiteral("Plays: 0"));

        QTest::mouseClick(button(home, "gameStudyScopeButton"), Qt::LeftButton);
        QCOMPARE(app.navigator().top()->name(), routes::studyScope);
        app.recordScore(id, {10, 1, 2});
        QCOMPARE(text(home, "gameStatPlays"), QStringLiteral("Plays: 0"));   // not read while covered
        app.navigator().pop();
        QCOMPARE(text(home, "gameStatPlays"), QStringLiteral("Plays: 1"));

        QTest::mouseClick(button(home, "gameStartButton"), Qt::LeftButton);
        QCOMPARE(app.navigator().depth(), 3);
        app.recordScore(id, {20, 2, 2});
        // The replacement ends the game's page although the outro now covers the home. The figures
        // must be read at that moment, unlike above, where a score recorded under the open scope
        // page waited for the pop.
        spawn(app.navigator().pushReplacement(
            std::make_unique<Route>(RouteSettings{QStringLiteral("outro"), {}}, RouteKind::page, new QWidget)));
        QTRY_COMPARE(text(home, "gameStatPlays"), QStringLiteral("Plays: 2"));
        // 1 of 2 and 2 of 2 make 3 correct answers out of 4.
        QCOMPARE(text(home, "gameStatAccuracy"), QStringLiteral("Average accuracy: 75%"));
        app.navigator().pop();
        QCOMPARE(app.navigator().top()->content(), home);
        QCOMPARE(home->verseRevision(), 0);   // no verse mode, no verse refresh
    }

    void startFollowsTheScopesPlayMode()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
        AppHarness app;
        auto& scopes = app.services.get<StudyScopeController>();
        auto* home = app.open(*GameCatalog::byId(QStringLiteral("vodavu")));
        auto* start = button(home, "gameStartButton");
        QCOMPARE(start->text(), QStringLiteral("Play"));
        QCOMPARE(home->playMode(), GamePlayMode::play);

        // Works on a copy of the current scope and changes only the play mode; the same copy is
        // changed back further down. runTask finishes each update before the label is read, so the
        // button must follow the controller without the page being reopened.
        StudyScope study = scopes.scope();
        study.playMode = StudyPlayMode::study;
        runTask(scopes.update(study));
        QCOMPARE(start->text(), QStringLiteral("Study"));
        QCOMPARE(home->playMode(), GamePlayMode::study);
        // In study mode the button still opens a page above the home.
        QTest::mouseClick(start, Qt::LeftButton);
        QCOMPARE(app.navigator().depth(), 3);
        app.navigator().pop();

        study.playMode = StudyPlayMode::play;
        runTask(scopes.update(study));
        QCOMPARE(start->text(), QStringLiteral("Play"));
    }

    // Until the gloss game's verse panel publishes a passage in verse mode, its start waits; coming
    // back from a verse game makes the panel reload.
    void verseModeWaitsForAPassage()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
        AppHarness app;
        auto* home = app.open(*GameCatalog::byId(QStringLiteral("zidiz")));
        auto* start = button(home, "gameStartButton");
        QVERIFY(start->isEnabled());
        // The first argument turns verse mode on, the second is the published passage. Without a
        // passage the button is disabled; a default-made selection is enough to enable it, so its
        // presence counts here and not its content.
        home->setVerseSelection(true, std::nullopt);
        QVERIFY(!start->isEnabled());
        home->setVerseSelection(true, ZidizVerseSelection{});
        QVERIFY(start->isEnabled());
        QTest::mouseClick(start, Qt::LeftButton);
        QCOMPARE(app.navigator().depth(), 3);
        app.navigator().pop();
        // The revision rises by one on the return from the game. In reloadsOnReturn, where verse
        // mode is off, it stays at 0 after the same kind of return.
        QCOMPARE(home->verseRevision(), 1);
    }

    void actions_data()
    {
        QTest::addColumn<QString>("gameId");
        QTest::addColumn<bool>("studyScope");
        QTest::addColumn<bool>("verseTutorial");
        // A game that ignores the study scope gets no scope button. The verse tutorial button is
        // expected for the gloss game alone, not for each game that has a scope.
        QTest::newRow("scope ignored") << "zizevo" << false << false;
        QTest::newRow("gloss game") << "zidiz" << true << true;
        QTest::newRow("scope required") << "vodavu" << true << false;
    }
    void actions()
    {
        QFETCH(QString, gameId);
        QFETCH(bool, studyScope);
        QFETCH(bool, verseTutorial);
        // Nothing is registered in this container, so the page must also build without a score
        // repository or a scope controller.
        ServiceContainer services;
        const auto game = *GameCatalog::byId(gameId);
        GameHomeScreen home(services, game);
        QCOMPARE(home.findChild<AppNavigationBar*>()->title(), game.title);
        QVERIFY(button(&home, "gameHowToPlayButton"));
        QCOMPARE(button(&home, "gameHowToPlayButton")->text(), QStringLiteral("How to Play"));
        QCOMPARE(button(&home, "gameStudyScopeButton") != nullptr, studyScope);
        auto* tutorial = home.findChild<TutorialHelpButton*>();
        QCOMPARE(tutorial != nullptr, verseTutorial);
        // Whether the button should exist was settled by the comparison above; this guard only
        // keeps the rows without one from dereferencing null.
        if (tutorial) {
            QCOMPARE(tutorial->tutorialLessonId(), QStringLiteral("zidiz-verse-mode"));
            QCOMPARE(tutorial->toolTip(), QStringLiteral("Verse mode tutorial"));
        }
        auto* actions = home.findChild<PageActionsButton*>();
        QCOMPARE(actions->toolTip(), QStringLiteral("Page actions"));
        QCOMPARE(actions->targets().size(), size_t(1));
        QCOMPARE(actions->targets()[0].label, game.title);
        QCOMPARE(actions->targets()[0].appLink, QStringLiteral("zyv://game/") + gameId);
        QCOMPARE(actions->targets()[0].suggestionType, SuggestionType::gameAssociation);
    }

    void details()
    {
        FrameHarness harness({}, QSize(900, 700), /*displaySettings=*/true);
        auto* home = new GameHomeScreen(harness.services, *GameCatalog::byId(QStringLiteral("vodavu")));
        spawn(harness.navigator().push(std::make_unique<Route>(RouteSettings{routes::game, {}}, RouteKind::page, home)));
        QCoreApplication::processEvents();
        auto* details = home->findChild<QWidget*>(QStringLiteral("gameDetails"));
        // isVisible() is also false while a parent is hidden, so this check and the one after the
        // click only mean something because the page was pushed into a frame first.
        QVERIFY(!details->isVisible());   // folded at first
        home->findChild<QAbstractButton*>(QStringLiteral("gameDetailsToggle"))->click();
        QVERIFY(details->isVisible());
        // The whole list is compared in order. The progression line is the fourth, and
        // progressionLabel() picks it by that index.
        QCOMPARE(texts(details, QStringLiteral("gameDetailLine")),
                 (QStringList{"Study Scope: Required", "Form source: Lexical only",
                              "Languages: Hebrew, Aramaic, Greek", "Progression: Hebrew: Vocabulary 85%, Reading 15% | Aramaic: Vocabulary 85%, Reading 15% | "
                              "Greek: Vocabulary 85%, Reading 15%",
                              "Uses audio: No", "Uses remote pack: Yes", "Requires download: Yes",
                              "Content source: Local SQLite", "Readiness: Playable with reviewed picture-prompt image packs."}));

        // A theme switch recolours the buttons: the outline and the label are painted in the page's
        // outline and text colours of the new theme.
        auto* howToPlay = button(home, "gameHowToPlayButton");
        // Going to dark and then to light makes at least the second pass a real change of theme.
        // Events are processed before the grab so that the new palette has reached the button.
        for (auto theme : {AppThemePreference::dark, AppThemePreference::light}) {
            harness.services.get<DisplaySettings>().setThemePreference(theme);
            QCoreApplication::processEvents();
            const QImage image = howToPlay->grab().toImage();
            // The middle of the top pixel row lies on the outline, away from the corners.
            QCOMPARE(image.pixelColor(image.width() / 2, 0).rgb(), home->palette().color(QPalette::Mid).rgb());
            QVERIFY(paints(image, home->palette().color(QPalette::WindowText)));
        }
        saveThemeShots(harness, QStringLiteral("game-home-details"), [] {});

        // With its readiness note cleared the game must show no readiness line at all, which is
        // why the content source is expected last.
        GameMetadata quiet = *GameCatalog::byId(QStringLiteral("zizevo"));
        quiet.readinessNote.clear();
        ServiceContainer services;
        GameHomeScreen other(services, quiet);
        const QStringList lines = texts(&other, QStringLiteral("gameDetailLine"));
        QCOMPARE(lines.mid(0, 2), (QStringList{"Study Scope: Ignored", "Form source: Not applicable"}));
        QCOMPARE(lines.last(), QStringLiteral("Content source: Static"));
    }

    void progressionLabel_data()
    {
        using Profile = ProgressionContributionProfile;
        // A profile holds skill weights for each language, followed by the weight of context XP.
        // Weights are shown as rounded percentages: 0.125 becomes 13 %. A context weight of 0 is
        // left out, as is a language without skills, and if nothing remains the line says None.
        QTest::addColumn<Profile>("profile");
        QTest::addColumn<QString>("line");
        QTest::newRow("context only") << Profile{{}, 1.0} << "Progression: Context XP 100%";
        QTest::newRow("empty") << Profile{} << "Progression: None";
        QTest::newRow("Hebrew reading")
            << Profile{{{BiblicalLanguage::hebrew, {{LanguageSkill::reading, 1.0}}}}, 0.0} << "Progression: Hebrew: Reading 100%";
        QTest::newRow("a language without skills") << Profile{{{BiblicalLanguage::greek, {}}}, 0.0} << "Progression: None";
        QTest::newRow("in map order")
            << Profile{{{BiblicalLanguage::greek, {{LanguageSkill::morphology, 0.5}}},
                        {BiblicalLanguage::hebrew, {{LanguageSkill::reading, 0.85}, {LanguageSkill::vocabulary, 0.125}}}},
                       0.25}
            << "Progression: Greek: Morphology 50% | Hebrew: Reading 85%, Vocabulary 13% | Context XP 25%";
    }
    void progressionLabel()
    {
        QFETCH(ProgressionContributionProfile, profile);
        QFETCH(QString, line);
        GameMetadata game = *GameCatalog::byId(QStringLiteral("zidiz"));
        game.contributionProfile = profile;
        ServiceContainer services;
        GameHomeScreen home(services, game);
        // value(3) gives an empty string when there are fewer lines, so a missing line fails the
        // comparison instead of stopping the program.
        QCOMPARE(texts(&home, QStringLiteral("gameDetailLine")).value(3), line);
    }

    void howToPlayLookup_data()
    {
        QTest::addColumn<Courses>("courses");
        QTest::addColumn<QString>("gameId");
        QTest::addColumn<QString>("found");   // "course/lesson", or empty for none
        // The exact link is in the second course, so the search cannot stop at the first general
        // match; it has to keep that one as a fallback and read on.
        QTest::newRow("exact beats an earlier general link")
            << Courses{courseOf("c1", {lesson("l1", kVideo, {kGeneral})}), courseOf("c2", {lesson("l2", kVideo, {kExact})})} << "zidiz"
            << "c2/l2";
        QTest::newRow("first exact in catalog order")
            << Courses{courseOf("c1", {lesson("l1", kVideo, {kExact}), lesson("l2", kVideo, {kExact})}), courseOf("c2", {lesson("l3", kVideo, {kExact})})}
            << "zidiz" << "c1/l1";
        QTest::newRow("first general as the fallback")
            << Courses{courseOf("c1", {lesson("l1", kVideo, {"zyv://game/vodavu", kGeneral}), lesson("l2", kVideo, {kGeneral})})}
            << "zidiz" << "c1/l1";
        // The lesson without a video loses despite its better link, and the general one after it
        // is taken.
        QTest::newRow("exact without a video is never chosen")
            << Courses{courseOf("c1", {lesson("l1", std::nullopt, {kExact}), lesson("l2", kVideo, {kGeneral})})} << "zidiz"
            << "c1/l2";
        QTest::newRow("a video id of blanks is none")
            << Courses{courseOf("c1", {lesson("l1", QStringLiteral("  "), {kExact})})} << "zidiz" << "";
        QTest::newRow("id trimmed and folded")
            << Courses{courseOf("c1", {lesson("l1", kVideo, {kExact})})} << " ZIDIZ " << "c1/l1";
        QTest::newRow("links trimmed and folded")
            << Courses{courseOf("c1", {lesson("l1", kVideo, {" ZYV://Game/Zidiz/How-To-Play "})})} << "zidiz" << "c1/l1";
        // Both links begin with the general address, so this row fails if links are matched by
        // their beginning instead of as a whole.
        QTest::newRow("other links")
            << Courses{courseOf("c1", {lesson("l1", kVideo, {"zyv://game/zidiz/how-to-play/more", "zyv://game/zidizo"})})}
            << "zidiz" << "";
        QTest::newRow("no courses") << Courses{} << "zidiz" << "";
    }
    void howToPlayLookup()
    {
        QFETCH(Courses, courses);
        QFETCH(QString, gameId);
        QFETCH(QString, found);
        FakeCatalog catalog;
        catalog.list = courses;
        const auto args = runTask(findGameHowToPlayRoute(catalog, gameId));
        // No result is turned into an empty string, which is what the rows without a match expect.
        QCOMPARE(args ? args->courseId + u'/' + args->lessonId : QString(), found);
        if (args)
            QVERIFY(!args->startSeconds);
    }

    void howToPlayOpens_data()
    {
        QTest::addColumn<int>("catalog");   // 0 none registered, 1 no lesson, 2 failing, 3 lesson found
        QTest::addColumn<QString>("opened");
        QTest::newRow("no catalog") << 0 << "gameTutorial";
        QTest::newRow("no lesson") << 1 << "gameTutorial";
        QTest::newRow("catalog fails") << 2 << "gameTutorial";
        QTest::newRow("lesson found") << 3 << routes::learn;
    }
    void howToPlayOpens()
    {
        QFETCH(int, catalog);
        QFETCH(QString, opened);
        // The container receives only the bare pointer. The fake is declared before the harness
        // and so outlives it.
        auto fake = std::make_shared<FakeCatalog>();
        fake->fail = catalog == 2;
        if (catalog == 3)
            fake->list = {courseOf("games", {lesson("zidiz-basics", kVideo, {kExact})})};
        FrameHarness harness([catalog, fake](ServiceContainer& s) {
            if (catalog > 0)
                s.addValue<CourseCatalogRepository>(entries::kCourseCatalogRepository, fake.get());
        });
        auto* context = new QWidget;
        spawn(harness.navigator().push(std::make_unique<Route>(RouteSettings{routes::game, {}}, RouteKind::page, context)));
        bool done = false;
        // The widget and the flag are passed as parameters, not captured. The lambda is a
        // temporary that is gone after this statement, while its coroutine is still suspended;
        // captures would be gone with it, but parameters live in the coroutine's own frame.
        spawn([](QWidget* c, bool& d) -> QCoro::Task<> {
            co_await openGameHowToPlay(c, *GameCatalog::byId(QStringLiteral("zidiz")));
            d = true;
        }(context, done));
        // The context page is at depth 1 and the opened page makes it 2. The wait is needed
        // because the lookup is asynchronous.
        QTRY_COMPARE(harness.navigator().depth(), 2);
        QCOMPARE(harness.navigator().top()->name(), opened);
        if (catalog == 3) {
            QCOMPARE(harness.navigator().top()->arguments().value<LessonRouteArgs>(),
                     (LessonRouteArgs{"games", "zidiz-basics", std::nullopt}));
        } else {
            // All three cases without a lesson end in the tutorial, and the failing catalog shows
            // no snack message either: the error is swallowed in favour of the fallback.
            auto* tutorial = qobject_cast<GameTutorialScreen*>(harness.top());
            QVERIFY(tutorial);
            QCOMPARE(tutorial->findChild<AppNavigationBar*>()->title(), QStringLiteral("ZIDIZ: How to Play"));
        }
        QVERIFY(harness.snackText().isEmpty());
        QVERIFY(!done);   // until the opened page closes
        harness.navigator().pop();
        QTRY_VERIFY(done);
    }

    void howToPlayOpensNothingOnceClosed()
    {
        auto fake = std::make_shared<FakeCatalog>();
        // Long enough for the page to be closed while the lookup is still asleep.
        fake->delay = 80ms;
        FrameHarness harness([fake](ServiceContainer& s) {
            s.addValue<CourseCatalogRepository>(entries::kCourseCatalogRepository, fake.get());
        });
        auto* context = new QWidget;
        spawn(harness.navigator().push(std::make_unique<Route>(RouteSettings{routes::game, {}}, RouteKind::page, context)));
        bool done = false;
        spawn([](QWidget* c, bool& d) -> QCoro::Task<> {
            co_await openGameHowToPlay(c, *GameCatalog::byId(QStringLiteral("zidiz")));
            d = true;
        }(context, done));
        // Removes the only page before the catalog answers. The call must still finish, and since
        // the page it was made for has gone, it must open neither a lesson nor the tutorial; a
        // depth of 0 shows that.
        harness.navigator().pop();
        QTRY_VERIFY(done);
        QCOMPARE(harness.navigator().depth(), 0);
    }

    void tutorial_data()
    {
        QTest::addColumn<QString>("gameId");
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("picture game") << "vodavu"
                                      << QStringList{"1. Look at the picture prompt.", "2. Choose the matching Bible word.",
                                                     "3. Harder rounds may show the word first.",
                                                     "4. Use Study Scope to control language, range, and frequency."};
        QTest::newRow("letters and sounds game") << "abagada"
                                                 << QStringList{"1. Listen to the sound, or read the letters shown.",
                                                                "2. Choose the matching letters or reading before the bar runs out.",
                                                                "3. A first-try answer in time earns 100 points; each wrong try takes 20 off.",
                                                                "4. Once the bar has run out, the card stays until you answer it, but earns no points."};
        // The first two games have steps of their own; zidiz stands for the games that get the
        // general text, which has three steps instead of four.
        QTest::newRow("any other game") << "zidiz"
                                        << QStringList{"1. Read the prompt.", "2. Choose the best answer.",
                                                       "3. Build points before the timer runs out."};
    }
    void tutorial()
    {
        QFETCH(QString, gameId);
        QFETCH(QStringList, steps);
        FrameHarness harness({}, QSize(900, 700), /*displaySettings=*/true);
        spawn(harness.navigator().push(makeGameTutorialRoute(*GameCatalog::byId(gameId))));
        // If the route held another kind of page the cast would give null; the text helpers below
        // rely on it being the tutorial.
        auto* tutorial = qobject_cast<GameTutorialScreen*>(harness.top());
        QCOMPARE(text(tutorial, "tutorialHeading"), QStringLiteral("Tutorial"));
        QCOMPARE(texts(tutorial, QStringLiteral("tutorialStep")), steps);
        auto* sample = button(tutorial, "tryTutorialSample");
        QCOMPARE(sample->text(), QStringLiteral("Try sample interaction"));
        QVERIFY(sample->isEnabled());
        QTest::mouseClick(sample, Qt::LeftButton);   // does nothing yet
        QCOMPARE(harness.navigator().depth(), 1);
        QVERIFY(harness.snackText().isEmpty());
        saveThemeShots(harness, QStringLiteral("game-tutorial-") + gameId, [] {});
    }
};

// The generated moc file has to be included after the class, because a Q_OBJECT class defined in a
// source file has no header to generate it from.
ZYV_TEST_MAIN(TestGameHome)
#include "tst_game_home.moc"
