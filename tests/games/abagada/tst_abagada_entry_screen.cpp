// ABAGADA's entry in the application's game page: the pack, the language choice, levels and the
// language change, over the app's services and the real corpus.
#include "features/play/game_flow/game_app_bar.h"
#include "games/abagada/abagada_game_play_screen.h"
#include "games/abagada/abagada_review_sounds_screen.h"
#include "support/abagada_pack_fixture.h"
#include "support/game_page_harness.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace zyv;
using namespace zyv::test;

namespace {

// Holds one opened game page for a test. Members are destroyed in reverse order, so the screen
// override goes before the harness it was set up beside. The two raw pointers are filled by open()
// and are meant for use only after it has returned true.
struct Entry {
    GamePageHarness h;
    std::optional<ScopedGameScreenOverride> row;
    GamePlayScreen* page = nullptr;
    AbagadaGamePlayScreen* s = nullptr;

    bool open(std::optional<QString> languageCode, StudyDifficulty difficulty = StudyDifficulty::adaptive,
              std::shared_ptr<AbagadaCardPackRepository> packs = nullptr)
    {
        // The list of codes is cleared so that languageCode alone decides the language; no value
        // there stands for all languages. The update has to finish before the page opens, since
        // the screen takes its language from the scope.
        StudyScope scope = h.scopes().scope();
        scope.languageCode = languageCode;
        scope.languageCodes.clear();
        scope.difficulty = difficulty;
        runTask(h.scopes().update(scope));
        // The builder keeps its own share of the repository, so a fixture's pack stays alive for
        // as long as the screen may be built. A null pointer is handed on as it is.
        row.emplace(QStringLiteral("abagada"), [packs](const GameBuildArgs& args) -> QWidget* {
            return new AbagadaGamePlayScreen(args, {}, packs);
        });
        page = h.open(QStringLiteral("abagada"));
        // Loading is asynchronous, so the game widget is looked up again on each poll until it has
        // the right type and has finished. False means that the page never got that far within 30
        // seconds.
        return waitUntil([&] {
            s = page ? qobject_cast<AbagadaGamePlayScreen*>(page->game()) : nullptr;
            return s && !s->loading();
        }, std::chrono::seconds(30));
    }
    QString leading() const
    {
        QWidget* w = s->appBar()->leadingWidget();
        return w ? w->objectName() : QString();
    }
    bool loopLoaded()
    {
        // The loop screen exists before its loop has been loaded, so both are waited for. This
        // reads s, so open() must have succeeded first.
        return waitUntil([&] { return s->loopScreen() && s->loopScreen()->loop(); }, std::chrono::seconds(20));
    }
};

} // namespace

class TestAbagadaEntryScreen : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // init() runs before each test function and each data row, so without the corpus every
        // test here is skipped, even those that bring their own pack.
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    void aramaicScopeGoesStraightToTheLoop()
    {
        Entry e;
        QVERIFY(e.open(QStringLiteral("A")));
        QVERIFY(!e.s->languageChoice());
        QVERIFY(e.s->loopScreen());
        QVERIFY(e.loopLoaded());
        QCOMPARE(e.s->loopScreen()->loop()->loop.band.language, QStringLiteral("aramaic"));
        QCOMPARE(e.leading(), QStringLiteral("game-app-bar-pause"));
        QVERIFY(waitUntil([&] { return e.s->loopScreen()->summary(); }));
        // The scope fixes the language, so there is nothing to change to. isHidden() looks at the
        // button's own state and does not depend on the window being on screen.
        QVERIFY(e.s->loopScreen()->summary()->changeButton()->isHidden());
    }

    void allLanguagesAsk()
    {
        Entry e;
        QVERIFY(e.open(std::nullopt));
        AbagadaLanguageChoice* choice = e.s->languageChoice();
        QVERIFY(choice);
        QVERIFY(!e.s->loopScreen());
        // Back, not Pause, while choosing.
        QCOMPARE(e.leading(), QStringLiteral("game-app-bar-back"));
        for (const QString& language : {QStringLiteral("hebrew"), QStringLiteral("aramaic"), QStringLiteral("greek")})
            QVERIFY(choice->button(language)->isEnabled());
        QTest::mouseClick(choice->button(QStringLiteral("greek")), Qt::LeftButton);
        // The click is handled at once, so the loop screen must be there without waiting; only its
        // data arrives later.
        QVERIFY(e.s->loopScreen());
        QCOMPARE(e.leading(), QStringLiteral("game-app-bar-pause"));
        QVERIFY(e.loopLoaded());
        QCOMPARE(e.s->loopScreen()->loop()->loop.band.band, int64_t(500));
    }

    void packWithoutLanguagesIsHebrewOnly()
    {
        AbagadaPackFixture pack;
        // With no language list the pack falls back to Hebrew alone, so the other two buttons are
        // shown but disabled.
        pack.languages.reset();
        pack.addPlainBand(100, "hebrew", 4);
        Entry e;
        QVERIFY(e.open(std::nullopt, StudyDifficulty::adaptive, pack.repository()));
        AbagadaLanguageChoice* choice = e.s->languageChoice();
        QVERIFY(choice);
        QVERIFY(choice->button(QStringLiteral("hebrew"))->isEnabled());
        QVERIFY(!choice->button(QStringLiteral("aramaic"))->isEnabled());
        QVERIFY(!choice->button(QStringLiteral("greek"))->isEnabled());
        QTest::mouseClick(choice->button(QStringLiteral("greek")), Qt::LeftButton);
        QVERIFY(!e.s->loopScreen());
        // The direct call goes round the disabled button, so the screen itself has to refuse a
        // language the pack does not offer.
        e.s->chooseLanguage(QStringLiteral("aramaic"));
        QVERIFY(!e.s->loopScreen());
    }

    void packWithoutBands()
    {
        AbagadaPackFixture pack;
        Entry e;
        // Loading still ends when the pack has no bands, so open() succeeds and the message takes
        // the place of the loop.
        QVERIFY(e.open(QStringLiteral("H"), StudyDifficulty::adaptive, pack.repository()));
        auto* title = e.s->body()->findChild<QLabel*>(QStringLiteral("abagadaPageTitle"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("ABAGADA card pack unavailable."));
        QVERIFY(!e.s->loopScreen());
    }

    void levelLimits_data()
    {
        QTest::addColumn<int>("difficulty");
        QTest::addColumn<int>("limit");   // 0: none
        QTest::newRow("adaptive") << int(StudyDifficulty::adaptive) << 0;
        QTest::newRow("easy") << int(StudyDifficulty::easy) << 1;
        QTest::newRow("level2") << int(StudyDifficulty::level2) << 2;
        QTest::newRow("medium") << int(StudyDifficulty::medium) << 3;
        QTest::newRow("hard") << int(StudyDifficulty::hard) << 4;
        QTest::newRow("expert") << int(StudyDifficulty::expert) << 5;
    }

    void levelLimits()
    {
        QFETCH(int, difficulty);
        QFETCH(int, limit);
        StudyScope scope;
        // The table stores the enum as an int, which needs no metatype registration, and it is
        // cast back here.
        scope.difficulty = StudyDifficulty(difficulty);
        // The function returns no value when there is no limit, which value_or() maps to the 0
        // used in the table.
        QCOMPARE(AbagadaGamePlayScreen::levelLimit(scope).value_or(0), limit);
    }

    void changeLanguageStartsAfresh()
    {
        Entry e;
        QVERIFY(e.open(std::nullopt, StudyDifficulty::hard));
        e.s->chooseLanguage(QStringLiteral("hebrew"));
        QVERIFY(e.loopLoaded());
        AbagadaLoopScreen* first = e.s->loopScreen();
        // The hard scope limits the bands to levels 1 to 4 and fixes the band.
        QVERIFY(waitUntil([&] { return qobject_cast<AbagadaReviewSoundsScreen*>(e.h.top()); }));
        // The review page opens by itself on top of the game and has to be closed before the loop
        // below can become ready for an answer.
        e.h.navigator().pop();
        QVERIFY(waitUntil([&] { return first->answerReady(); }, std::chrono::seconds(10)));
        // The scope left the language open, so this time the change button is offered.
        QVERIFY(!first->summary()->changeButton()->isHidden());
        QTest::mouseClick(first->summary()->changeButton(), Qt::LeftButton);
        QVERIFY(e.s->languageChoice());
        QCOMPARE(e.leading(), QStringLiteral("game-app-bar-back"));
        e.s->chooseLanguage(QStringLiteral("hebrew"));
        QVERIFY(e.loopLoaded());
        // The old screen was left behind by the language change, so its pointer is only compared
        // here and not used to reach it.
        QVERIFY(e.s->loopScreen() != first);
        // The same language and band review again on a fresh loop screen.
        QVERIFY(waitUntil([&] { return qobject_cast<AbagadaReviewSoundsScreen*>(e.h.top()); }));
        e.h.navigator().pop();
    }
};

ZYV_TEST_MAIN(TestAbagadaEntryScreen)
#include "tst_abagada_entry_screen.moc"
