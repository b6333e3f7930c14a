// VIVEVI and ZOZIDIVADI on the real corpus in the application's own services: play legs to the
// outro with their saved result and first-try evidence, a study leg into the next, and the screens'
// answers when the evidence cannot be stored.
#include "core/user_data/user_database.h"
#include "core/user_data/vocab_deck_repository.h"
#include "core/vocab_decks/add_to_vocab_deck_service.h"
#include "features/play/game_flow/answer_choice_button.h"
#include "features/play/game_flow/round_game_frame.h"
#include "games/vivevi/vivevi_game_play_screen.h"
#include "games/zozidivadi/zozidivadi_game_play_screen.h"
#include "games/vivevi/vivevi_game.h"
#include "games/zozidivadi/zozidivadi_game.h"
#include "features/play/models/game_session.h"
#include "support/game_page_harness.h"
#include "platform/sqlite/database.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// The ids do three jobs: they open a game, they key the screen override, and they are matched
// against game_id when saved results are counted.
const QString kVivevi = QStringLiteral("vivevi");
const QString kZozidivadi = QStringLiteral("zozidivadi");

// Returns the first column of the first row as a number. The row is used without a check, so the
// query has to yield one: a COUNT or a SUM does so even with no match, but a plain column does so
// only once its row has been written.
int64_t count(GamePageHarness& h, const QString& sql)
{
    return h.services.get<UserDatabase>().database().queryOne(sql)->at(0).toLongLong();
}

int64_t scores(GamePageHarness& h, const QString& game)
{
    return count(h, QStringLiteral("SELECT COUNT(*) FROM game_scores WHERE game_id = '%1'").arg(game));
}

int64_t attempts(GamePageHarness& h, const QString& taskKind)
{
    // Only the middle %1 is a placeholder; the outer percent signs stay as wildcards, so the kind
    // "a.b" gives LIKE '%a.b%' and matches wherever it stands in the payload. The count is
    // absolute, not a difference, so tests comparing it with a round count need a database that
    // starts without attempts of that kind.
    return count(h, QStringLiteral("SELECT COUNT(*) FROM scoring_attempts WHERE payload LIKE '%%1%'").arg(taskKind));
}

// Opens a game and waits for its rounds. Null stands for any failure: no page, a screen of another
// type, a load error or a timeout. Callers therefore check the result before they use it.
template <class Screen>
Screen* openGame(GamePageHarness& h, const QString& id, GamePlayMode mode)
{
    GamePlayScreen* page = h.open(id, mode);
    Screen* game = nullptr;
    // The game widget is looked up again on each poll, since the page may not have built it yet
    // when open() returns.
    const bool ready = waitUntil([&] {
        game = page ? qobject_cast<Screen*>(page->game()) : nullptr;
        return game && !game->controller().loading();
    }, std::chrono::seconds(60));
    if (ready && game->controller().loadError())
        qWarning("load failed: %s", qPrintable(*game->controller().loadError()));
    // Loading also ends when it fails, so the end of loading is not enough: loaded() must hold
    // too. Testing ready first keeps a null game from being dereferenced.
    return ready && game->controller().loaded() ? game : nullptr;
}

// Answers through the real button. The check matters because click() on a disabled button does
// nothing, and the test would then fail later for a less obvious reason. By default a failed check
// here returns from this helper alone, so the calling test runs on.
void tap(RoundGameFrame* frame, const QString& choice)
{
    AnswerChoiceButton* button = frame->choiceButton(choice);
    QVERIFY2(button && button->isEnabled(), qPrintable(choice));
    button->click();
}

// Picks the first wrong choice that has not been counted as a miss yet. Repeated calls therefore
// walk through distinct wrong choices as long as each miss is recorded; after a failed capture the
// same one comes back. Empty when none is left.
QString wrongChoice(const RoundGameController& c)
{
    for (const QString& choice : c.round()->choices)
        if (!c.round()->isCorrect(choice) && !c.wrongAnswers().contains(choice))
            return choice;
    return QString();
}

// Waits until no answer is being saved. That says nothing about success, since a failed capture
// settles as well, so tests check the outcome separately.
bool settled(RoundGameController& c)
{
    return waitUntil([&] { return !c.savingAnswer(); }, std::chrono::seconds(10));
}

bool reachedOutro(GamePageHarness& h)
{
    return waitUntil([&] { return h.navigator().top()->name() == QStringLiteral("gameOutro"); },
                     std::chrono::seconds(20));
}

// A capture hook whose evidence is never stored.
RoundGameController::Hooks failingCapture(int* calls)
{
    RoundGameController::Hooks hooks;
    hooks.capture = [calls](const GameHookContext&, GameSession&, const ScoringPromptReport&,
                            ScoringPromptOptions) -> std::optional<QCoro::Task<>> {
        // Counted when the hook is called, before the task fails, so the number tells how often
        // the controller tried to store evidence. The counter is the caller's and must live as
        // long as answers can be tapped.
        ++*calls;
        return []() -> QCoro::Task<> {
            // The co_return after the throw is never reached, but it makes this lambda a
            // coroutine. The error then travels inside the returned task and surfaces when that is
            // awaited; without it the hook call itself would throw. The lambda captures nothing,
            // so its coroutine may outlive it.
            throw UserFacingError(QStringLiteral("Local progress could not be saved. Please retry."));
            co_return;
        }();
    };
    return hooks;
}

} // namespace

// Each test builds its own harness, opens a game, and answers by tapping buttons, then checks the
// controller, the widgets and the stored rows. The two games differ in ways the helpers don't
// hide: VIVEVI waits for its Continue button and reveals the answer at the third miss, while
// ZOZIDIVADI moves on by itself and keeps a missed round open.
class TestViveviZozidivadiPlay : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test, so a machine without the corpus reports skipped tests instead of
    // failed ones.
    void init()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    // Ten rounds to the outro, the first with a miss, the second revealed: the explanation from the
    // miss on, one saved result and the first tries' evidence only.
    void viveviPlayLeg()
    {
        GamePageHarness h;
        // Taken before the game opens, so the later checks compare a difference and don't depend
        // on results already stored.
        const int64_t scoresBefore = scores(h, kVivevi);
        auto* game = openGame<ViveviGamePlayScreen>(h, kVivevi, GamePlayMode::play);
        QVERIFY(game);
        RoundGameController& c = game->controller();
        RoundGameFrame* frame = game->frame();
        QCOMPARE(c.roundCount(), 10);
        // The widgets are found by object name. A renamed widget gives null here and a crash
        // below, not a failed comparison.
        auto* explanation = game->findChild<QWidget*>(QStringLiteral("viveviExplanation"));
        auto* next = game->findChild<QPushButton*>(QStringLiteral("viveviContinue"));
        QVERIFY(!explanation->isVisible());
        QVERIFY(!next->isVisible());

        // This pointer stands for round 1 only. After Continue the test asks the game for its
        // round again.
        const ViveviRound* round = game->round();
        QCOMPARE(round->choices.size(), size_t(4));
        tap(frame, wrongChoice(c));
        QVERIFY(settled(c));
        QCOMPARE(c.wrongAnswers().size(), 1);
        QVERIFY(explanation->isVisible());
        QCOMPARE(game->findChild<QLabel*>(QStringLiteral("viveviFamily"))->text(), "Family: " + round->familyStrongKey);
        QCOMPARE(game->findChild<QLabel*>(QStringLiteral("viveviOddForm"))->text(), "Odd form: " + round->oddStrongKey);
        // A miss opens the explanation but not the way on, because the round still waits for an
        // answer.
        QVERIFY(!next->isVisible());
        saveThemeShots(h, QStringLiteral("vivevi-round"), [] {});

        tap(frame, round->answer);
        QVERIFY(c.roundResolved());   // no evidence for a later try: applied at once
        QVERIFY(next->isVisible() && next->isEnabled());
        saveThemeShots(h, QStringLiteral("vivevi-settled"), [] {});
        // The miss was taken at score 0, and a penalty can't push a score below 0, so the right
        // answer adds its points to an untouched total.
        const int64_t afterRound = c.session()->score();
        QVERIFY(afterRound >= 80);   // the full base points after a miss that cost nothing yet
        next->click();
        QCOMPARE(c.roundIndex(), 1);
        QVERIFY(!explanation->isVisible());

        // Round 2: the third miss reveals the odd form and settles the round.
        for (int miss = 0; miss < 3; ++miss) {
            // Checked before each miss, so the round is shown to stay open after the first and the
            // second. With four choices there are exactly three wrong ones, and wrongChoice()
            // hands out a new one each time.
            QVERIFY(!c.roundResolved());
            tap(frame, wrongChoice(c));
            QVERIFY(settled(c));
        }
        QVERIFY(c.roundResolved());
        QCOMPARE(c.resolvedAnswer(), game->round()->answer);
        // The answer's button is marked correct although nobody tapped it: the reveal does that.
        QVERIFY(frame->choiceButton(game->round()->answer)->choice().isCorrect());
        QVERIFY(next->isVisible());
        next->click();

        // Rounds 0 and 1 are done, so eight remain. The last Continue, at i = 9, has no further
        // round to show and leads to the outro.
        for (int i = 2; i < 10; ++i) {
            tap(frame, game->round()->answer);
            QVERIFY(settled(c));
            QVERIFY(c.roundResolved());
            next->click();
        }
        QVERIFY(reachedOutro(h));
        // The outro can appear before the result is written, hence the wait.
        QVERIFY(waitUntil([&] { return scores(h, kVivevi) == scoresBefore + 1; }, std::chrono::seconds(20)));
        // The leg took 13 taps: two in the first round, three in the second and one in each of the
        // other eight. Ten attempts show that second and third tries left no evidence.
        QCOMPARE(attempts(h, QStringLiteral("vivevi.family-discrimination")), 10);   // first tries only
        // The wait above ends as soon as one result is there. This pause gives a second, unwanted
        // save time to show up before the count is repeated.
        QTest::qWait(200);
        QCOMPARE(scores(h, kVivevi), scoresBefore + 1);
    }

    // A study leg answered right leads into the next, which asks none of its rounds again.
    void viveviStudyLegs()
    {
        GamePageHarness h;
        auto* game = openGame<ViveviGamePlayScreen>(h, kVivevi, GamePlayMode::study);
        QVERIFY(game);
        RoundGameController& c = game->controller();
        auto* next = game->findChild<QPushButton*>(QStringLiteral("viveviContinue"));
        QSet<QString> first;
        // Kept for comparison alone and never dereferenced later, since the session it points to
        // is replaced with the next leg.
        const GameSession* firstSession = c.session();
        int64_t firstScore = 0;
        const int64_t scoresBefore = scores(h, kVivevi);
        for (int i = 0; i < c.roundCount(); ++i) {
            first.insert(c.round()->id);
            tap(game->frame(), game->round()->answer);
            QVERIFY(settled(c));
            // Read before Continue, because the last click starts the change of leg and
            // c.session() may then be another session. The last pass leaves the leg's final score
            // here.
            firstScore = c.session()->displayScore();
            next->click();
        }
        // Both conditions are needed: the checks below read the new session as well as its loaded
        // rounds.
        QVERIFY(waitUntil([&] { return c.session() != firstSession && !c.loadingNextLeg(); }, std::chrono::seconds(60)));
        QCOMPARE(c.roundIndex(), 0);
        QCOMPARE(c.session()->carriedScore(), firstScore);
        QCOMPARE(scores(h, kVivevi), scoresBefore + 1);   // the finished leg is saved
        for (const RoundGameRound& round : c.loaded()->rounds.rounds)
            QVERIFY2(!first.contains(round.id), qPrintable(round.id));
    }

    // A failed capture pins its label: another label only shows the notice, the same one tries
    // again with the bonus first computed.
    void viveviFailedCaptureThenAnotherLabel()
    {
        GamePageHarness h;
        int calls = 0;
        // The override has to stand before the game is opened, because that is when the screen is
        // built with the failing hook.
        ScopedGameScreenOverride stand(kVivevi, [&calls](const GameBuildArgs& args) -> QWidget* {
            return new ViveviGamePlayScreen(args, failingCapture(&calls));
        });
        auto* game = openGame<ViveviGamePlayScreen>(h, kVivevi, GamePlayMode::play);
        QVERIFY(game);
        RoundGameController& c = game->controller();
        const QString first = game->round()->answer;
        tap(game->frame(), first);
        QVERIFY(settled(c));
        QCOMPARE(calls, 1);
        QCOMPARE(h.snackText(), RoundGameController::kSaveErrorText);
        QCOMPARE(c.pendingAnswer(), first);
        // No wait follows, as no save may start: the capture count stays at 1, and the tap is
        // recorded neither as a miss nor as an answer.
        tap(game->frame(), wrongChoice(c));
        QCOMPARE(calls, 1);
        QVERIFY(c.wrongAnswers().isEmpty());
        QCOMPARE(c.session()->answeredCount(), 0);
        tap(game->frame(), first);
        QVERIFY(settled(c));
        // The retry reaches the hook again and fails again, so the round is still unresolved after
        // two attempts.
        QCOMPARE(calls, 2);
        QVERIFY(!c.roundResolved());
    }

    // Twelve Hebrew rounds, the first answered wrong first: it stays open, is assessed once, and
    // every right answer moves on by itself.
    void zozidivadiPlayLeg()
    {
        GamePageHarness h;
        // The language is cleared in the copy and then set to Hebrew. The update must finish
        // before the game opens, or its rounds would be drawn from the earlier scope.
        StudyScopeChanges hebrew;
        hebrew.clearLanguage = true;
        StudyScope scope = h.scopes().scope().copyWith(hebrew);
        scope.languageCode = QStringLiteral("H");
        runTask(h.scopes().update(scope));
        const int64_t scoresBefore = scores(h, kZozidivadi);
        auto* game = openGame<ZozidivadiGamePlayScreen>(h, kZozidivadi, GamePlayMode::play);
        QVERIFY(game);
        RoundGameController& c = game->controller();
        RoundGameFrame* frame = game->frame();
        // At most twelve: a new learner reads at level 1, and few words of a pool are that short.
        const int rounds = c.roundCount();
        // At least two rounds are needed because the test goes on to watch the move from the first
        // to the second.
        QVERIFY(rounds >= 2 && rounds <= 12);
        const ZozidivadiRound* round = game->round();
        QCOMPARE(round->choices.size(), 2);
        QCOMPARE(round->language, BiblicalLanguage::hebrew);
        QCOMPARE(game->findChild<QLabel*>(QStringLiteral("zozidivadiWord"))->text(), round->prompt.trimmed());
        auto* instruction = game->findChild<QLabel*>(QStringLiteral("zozidivadiInstruction"));
        QVERIFY(instruction->isVisible());
        saveThemeShots(h, QStringLiteral("zozidivadi-round"), [] {});

        tap(frame, wrongChoice(c));
        QVERIFY(settled(c));
        QVERIFY(!c.roundResolved());   // wrong answers never reveal
        // The id is recorded with the first answer, even a wrong one. The right answer that
        // follows leaves the set unchanged, and the next round starts with an empty set.
        QCOMPARE(game->recordedQuestionIds(), QSet<QString>{round->id});
        tap(frame, round->answer);
        QVERIFY(c.roundResolved());
        QVERIFY(!instruction->isVisible());
        QCOMPARE(game->recordedQuestionIds(), QSet<QString>{round->id});
        saveThemeShots(h, QStringLiteral("zozidivadi-settled"), [] {});
        // Nothing is clicked here: the right answer alone must bring up the next round.
        QVERIFY(waitUntil([&] { return c.roundIndex() == 1; }, std::chrono::seconds(5)));
        QVERIFY(game->recordedQuestionIds().isEmpty());

        for (int i = 1; i < rounds; ++i) {
            tap(frame, game->round()->answer);
            QVERIFY(settled(c));
            QVERIFY(c.roundResolved());
            // The last round has no successor to wait for; its right answer leads to the outro
            // instead.
            if (i + 1 < rounds)
                QVERIFY(waitUntil([&] { return c.roundIndex() == i + 1; }, std::chrono::seconds(5)));
        }
        QVERIFY(reachedOutro(h));
        QVERIFY(waitUntil([&] { return scores(h, kZozidivadi) == scoresBefore + 1; }, std::chrono::seconds(20)));
        // The first round was answered twice yet counts once, so the attempts equal the rounds,
        // not the taps.
        QCOMPARE(attempts(h, QStringLiteral("zozidivadi.decoding-recognition")), rounds);
    }

    // Right answers alone carry the player from one study leg into the next, which brings the
    // points along and repeats none of the round ids already asked.
    void zozidivadiStudyLegs()
    {
        GamePageHarness h;
        auto* game = openGame<ZozidivadiGamePlayScreen>(h, kZozidivadi, GamePlayMode::study);
        QVERIFY(game);
        RoundGameController& c = game->controller();
        const GameSession* firstSession = c.session();
        QSet<QString> first;
        // Fixed before the loop, since the last answer makes the controller load another leg,
        // which may have a different number of rounds.
        const int rounds = c.roundCount();
        for (int i = 0; i < rounds; ++i) {
            first.insert(c.round()->id);
            tap(game->frame(), game->round()->answer);
            QVERIFY(settled(c));
            if (i + 1 < rounds)
                QVERIFY(waitUntil([&] { return c.roundIndex() == i + 1; }, std::chrono::seconds(5)));
        }
        QVERIFY(waitUntil([&] { return c.session() != firstSession && !c.loadingNextLeg(); }, std::chrono::seconds(60)));
        QVERIFY(c.session()->carriedScore() > 0);
        for (const RoundGameRound& round : c.loaded()->rounds.rounds)
            QVERIFY2(!first.contains(round.id), qPrintable(round.id));
    }

    // In a deck study each round is assessed once, by its first answer: a miss and then the right
    // transliteration count as a miss for that card.
    void zozidivadiDeckAssessesTheFirstAnswer()
    {
        GamePageHarness h;
        auto& adder = h.services.get<AddToVocabDeckService>();
        const VocabDeck deck = adder.createDeck(QStringLiteral("Genesis 1"));
        int64_t order = 0;
        // Creates four cards with the sort orders 0 to 3. A card need not yield a round, so the
        // checks below count the keys actually asked and not these four.
        for (const QString key : {"H3117", "H776", "H8064", "H216"}) {
            VocabDeckItem item;
            item.itemId = QStringLiteral("item-") + key;
            item.deckId = deck.deckId;
            item.strongsKey = key;
            item.sortOrder = order++;
            item.createdAt = systemClock()();
            item.updatedAt = item.createdAt;
            adder.decks().saveItem(item);
        }
        StudyScope scope = h.scopes().scope();
        // Source and deck id go together, and the scope is stored before the game opens so that
        // the rounds come from this deck.
        scope.source = StudyScopeSource::deck;
        scope.deckId = deck.deckId;
        runTask(h.scopes().update(scope));

        auto* game = openGame<ZozidivadiGamePlayScreen>(h, kZozidivadi, GamePlayMode::play);
        QVERIFY(game);
        RoundGameController& c = game->controller();
        const int rounds = c.roundCount();
        QVERIFY(rounds >= 2);
        const QString missed = game->round()->strongKey();
        QSet<QString> keys;
        for (int i = 0; i < rounds; ++i) {
            // A set, because progress is kept per card: a key asked twice would still have one
            // row.
            keys.insert(game->round()->strongKey());
            if (i == 0)
                tap(game->frame(), wrongChoice(c));
            // There is no settled() wait in this loop. The miss must leave the round ready for the
            // next tap at once, and the right answer must resolve it within the click.
            tap(game->frame(), game->round()->answer);
            QVERIFY(c.roundResolved());
            if (i + 1 < rounds)
                QVERIFY(waitUntil([&] { return c.roundIndex() == i + 1; }, std::chrono::seconds(5)));
        }
        QVERIFY(reachedOutro(h));
        const QString progress = QStringLiteral(
            "SELECT %1 FROM vocab_deck_item_progress WHERE deck_id = '%2' AND skill = 'reading'");
        // Progress is written after the play, so the test waits for one row per key. The
        // single-card queries below also rely on this, as they need an existing row.
        QVERIFY(waitUntil([&] { return count(h, progress.arg("COUNT(*)", deck.deckId)) == keys.size(); },
                          std::chrono::seconds(20)));
        // Filling %1 with the text "%1" keeps the column open while the deck id goes in. The
        // second arg() binds to the appended text alone, so the key doesn't land in the column's
        // place. card.arg("miss_count") then completes the query.
        const QString card = progress.arg("%1", deck.deckId) + QStringLiteral(" AND strongs_key = '%1'").arg(missed);
        QCOMPARE(count(h, card.arg("miss_count")), 1);
        QCOMPARE(count(h, card.arg("correct_count")), 0);
        // Each card but the missed one counts one right answer: four keys would give a sum of 3.
        // The right answer that followed the miss must not appear here.
        QCOMPARE(count(h, progress.arg("SUM(correct_count)", deck.deckId)), keys.size() - 1);
    }

    // A failed capture leaves the round open and pins nothing: either choice tries again.
    void zozidivadiFailedCaptureLeavesTheRoundOpen()
    {
        GamePageHarness h;
        int calls = 0;
        ScopedGameScreenOverride stand(kZozidivadi, [&calls](const GameBuildArgs& args) -> QWidget* {
            return new ZozidivadiGamePlayScreen(args, failingCapture(&calls));
        });
        auto* game = openGame<ZozidivadiGamePlayScreen>(h, kZozidivadi, GamePlayMode::play);
        QVERIFY(game);
        RoundGameController& c = game->controller();
        tap(game->frame(), game->round()->answer);
        QVERIFY(settled(c));
        QCOMPARE(h.snackText(), RoundGameController::kSaveErrorText);
        QVERIFY(!c.roundResolved());
        // Here the two games part: VIVEVI keeps the failed label pending, this one keeps nothing.
        QVERIFY(!c.pendingAnswer());
        QVERIFY(game->recordedQuestionIds().isEmpty());
        tap(game->frame(), wrongChoice(c));
        QVERIFY(settled(c));
        // The other choice reaches the hook as well, which a pinned answer would have prevented.
        // As that capture fails too, the choice doesn't become a miss.
        QCOMPARE(calls, 2);
        QVERIFY(c.wrongAnswers().isEmpty());
        QCOMPARE(c.session()->answeredCount(), 0);

        // Following the verse link under the word marks the prompt assisted.
        auto* link = game->findChild<QWidget*>(QStringLiteral("zozidivadiPrompt"))->findChild<QAbstractButton*>();
        // The round is still open after two failed captures, so its prompt timing is live and can
        // show the change from unassisted to assisted.
        QVERIFY(link);
        QVERIFY(!c.promptTiming()->assisted());
        link->click();
        QVERIFY(c.promptTiming()->assisted());
    }
};

ZYV_TEST_MAIN(TestViveviZozidivadiPlay)
#include "tst_vivevi_zozidivadi_play.moc"
