// The Zidiz screen over the application's services and the real corpus: timed points, the second
// chance after a miss, "I don't know", the review card and the advance, with a scripted capture
// hook and clock.
#include "core/links/app_link_resolver.h"
#include "core/progression/scoring_v2/scoring_session_buffer.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/sync/scoring_evidence_sync_service.h"
#include "core/user_data/user_database.h"
#include "core/user_data/vocab_deck_keys.h"
#include "core/user_data/vocab_deck_repository.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/models/game_session.h"
#include "features/play/services/game_session_factory.h"
#include "games/zidiz/catalog_assignment_prompt.h"
#include "games/zidiz/zidiz_game_play_screen.h"
#include "games/zidiz/zidiz_review_card.h"
#include "platform/http/zyv_api_config.h"
#include "shared/widgets/see_example_button.h"
#include "support/game_page_harness.h"
#include "ui/navigator.h"

#include <QCoroTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <deque>

using namespace zyv;
using namespace zyv::test;

namespace tst_zidiz_screen {

namespace {

const QString kGame = QStringLiteral("zidiz");

// Holds back one scripted save until the test lets it finish. It is shared between the test and
// the waiting coroutine, so neither can leave the other with a dangling pointer.
struct Gate {
    bool done = false;
    bool ok = true;
};

// Polls every 5 ms and yields to the event loop in between, so the screen stays live while a save
// is pending. The gate is taken by value to keep it alive in the coroutine frame. A gate released
// with ok false ends in the error that a failed local save gives.
QCoro::Task<> waitGate(std::shared_ptr<Gate> gate)
{
    while (!gate->done)
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    if (!gate->ok)
        throw UserFacingError(QStringLiteral("Local progress could not be saved. Please retry."));
}

// Picks how the next session creation ends. stale and fails throw different exception types,
// because the screen shows a different text for each.
enum class SessionFault { none, stale, fails };

// The app's own session, or the scripted failure.
QCoro::Task<std::unique_ptr<GameSession>> scriptedSession(ServiceContainer& services, GameMetadata game,
                                                          StudyScope scope, SessionFault fault)
{
    // As this is a coroutine, the exception is kept in the task and reaches the controller when it
    // awaits it, not when the hook is called.
    if (fault == SessionFault::stale)
        throw StaleScoreSnapshot();
    if (fault == SessionFault::fails)
        throw UserFacingError(QStringLiteral("disk I/O error"));
    co_return co_await gameSessionFactory(services).create(std::move(game), std::move(scope));
}

// The real sync service, whose catalogue presentations a test scripts.
class ScriptedSync final : public ScoringEvidenceSyncService {
public:
    using ScoringEvidenceSyncService::ScoringEvidenceSyncService;

    // One entry for each request, holding its three arguments in order. An empty list proves that
    // the screen did not ask.
    std::vector<QStringList> asked;
    // What each request is answered with; unset means that there is no catalogue question to show.
    std::optional<json> presentation;

    QCoro::Task<std::optional<json>> preparePresentation(QString first, QString second, QString third) override
    {
        asked.push_back({first, second, third});
        co_return presentation;
    }
};

// Opens the real screen with its clock, session creation and answer capture replaced by scripted
// ones. A test changes the fields here, acts through the controller or the widgets, and reads back
// what was captured. The hooks hold a pointer to this object, so it must stay where it is once
// open() has run.
struct Play {
    GamePageHarness h;
    std::unique_ptr<ScriptedSync> sync;
    SessionFault sessionFault = SessionFault::none;
    std::optional<ScopedGameScreenOverride> standIn;
    ZidizGamePlayScreen* z = nullptr;
    // The time the controller sees. It moves only when a test adds to it, so answer times are
    // exact, while the delay before the next round still runs in real time and has to be waited
    // for.
    int64_t nowMs = 1000;
    // When false, nothing has to be saved and an answer settles within the call. When true, each
    // captured answer waits for its own gate, and the test must call release() and then settled().
    bool evidence = false;
    std::vector<ScoringPromptReport> captured;
    // Filled together with captured, so the same index in both belongs to one response.
    std::vector<QString> reasons;
    // Pending saves, oldest first; release() takes them in the order in which they were made.
    std::deque<std::shared_ptr<Gate>> gates;

    // True once the game has loaded and shows a round. Call scriptSync() first if it is needed,
    // because the sync source is chosen while the screen is being built; evidence and sessionFault
    // are read at each hook call and may be changed later.
    bool open(GamePlayMode mode = GamePlayMode::play)
    {
        // Has to be registered before the harness opens the game, or the screen would be built
        // with its usual hooks.
        standIn.emplace(kGame, [this](const GameBuildArgs& args) -> QWidget* {
            RoundGameController::Hooks hooks;
            hooks.clock = [this] { return std::chrono::milliseconds(nowMs); };
            hooks.createSession = [this, &services = args.services](GameMetadata game, StudyScope scope) {
                return scriptedSession(services, std::move(game), std::move(scope), sessionFault);
            };
            hooks.capture = [this](const GameHookContext&, GameSession&, const ScoringPromptReport& prompt,
                                   ScoringPromptOptions options) -> std::optional<QCoro::Task<>> {
                // Recorded before evidence is looked at, so a test can count responses even when
                // no save is scripted.
                captured.push_back(prompt);
                reasons.push_back(options.reason);
                if (!evidence)
                    return std::nullopt;
                auto gate = std::make_shared<Gate>();
                gates.push_back(gate);
                return waitGate(gate);
            };
            // Stays an empty function unless a test has scripted the service.
            ZidizGamePlayScreen::SyncServiceSource source;
            if (sync)
                source = [this]() -> ScoringEvidenceSyncService* { return sync.get(); };
            return new ZidizGamePlayScreen(args, std::move(hooks), source);
        });
        GamePlayScreen* screen = h.open(kGame, mode);
        if (!screen)
            return false;
        // The game widget may not be there yet when the page opens, so z is looked up again on
        // each pass. The long limit leaves room for loading from the real corpus.
        return waitUntil([&] {
            z = qobject_cast<ZidizGamePlayScreen*>(screen->game());
            return z && !z->controller().loading();
        }, std::chrono::seconds(60)) && z->round();
    }
    void scriptSync()
    {
        // The lifecycle belongs to the harness, which is declared before sync and so is destroyed
        // after it; the plain pointer stays good for as long as the service can use it.
        ScoreSnapshotLifecycle* lifecycle = &h.lifecycle();
        sync = std::make_unique<ScriptedSync>(
            h.services.get<UserDatabase>(),
            HttpScoringTransport(ZYVApiConfig::forBaseUrl(QStringLiteral("http://127.0.0.1:9/api/v1"))),
            []() -> QCoro::Task<std::optional<ScoringSyncCredentials>> { co_return std::nullopt; },
            [lifecycle] { return lifecycle; });
    }
    // Like round(), this may be called only after open() has returned true; before that z is null.
    RoundGameController& c() const { return z->controller(); }
    const ZidizRound& round() const { return *z->round(); }
    // Reads the round on show, so the result changes after an advance. Fetch it before moving on
    // if the earlier choice is still needed.
    QString wrongChoice() const
    {
        for (const QString& choice : round().choices)
            if (choice != round().answer)
                return choice;
        return {};
    }
    // Needs a pending gate, which means evidence was on and a response was captured. ok is set
    // before done because the waiting coroutine reads it as soon as it sees done. The answer
    // itself settles only when the event loop runs, so follow this with settled().
    void release(bool ok = true)
    {
        auto gate = gates.front();
        gates.pop_front();
        gate->ok = ok;
        gate->done = true;
    }
    bool settled() { return waitUntil([&] { return !c().savingAnswer(); }); }
    int64_t score() const { return c().session()->score(); }
    // The reference session's score for the same answers.
    int64_t expected(const std::vector<std::pair<bool, GameSession::Answer>>& answers) const
    {
        // Feeds the same answers in the same order to a new session and lets it work out bonuses
        // and totals. A test therefore fixes the points, credit and penalty that the screen passes
        // on, and not the session's own arithmetic.
        GameSession ref(*GameCatalog::byId(kGame), PracticeOrigin::focusOrigin());
        for (const auto& [correct, answer] : answers)
            ref.recordAnswer(correct, answer);
        return ref.score();
    }
};

GameSession::Answer right(int64_t base, double credit)
{
    GameSession::Answer a;
    a.basePoints = base;
    a.progressionCreditOverride = credit;
    // Only an answer that earns points may add a streak bonus, so an answer worth 0 gets none.
    a.allowStreakBonus = base > 0;
    return a;
}

GameSession::Answer wrong(int64_t penalty)
{
    GameSession::Answer a;
    a.wrongPenalty = penalty;
    return a;
}

} // namespace

class TestZidizScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Skipping here skips the whole class, since every test below loads its rounds from that
        // corpus.
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    void firstTryPoints_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("ms");
        QTest::addColumn<int>("points");
        QTest::addColumn<double>("credit");
        // Points and credit fall with the answer time. At 2500 ms the credit is 0.875 in both
        // modes, while the points drop from 50 in play to 13 in study, so in these rows the mode
        // changes the points only.
        QTest::newRow("play 800") << int(GamePlayMode::play) << 800 << 100 << 1.0;
        QTest::newRow("play 2500") << int(GamePlayMode::play) << 2500 << 50 << 0.875;
        QTest::newRow("play 4200: the after-miss floor") << int(GamePlayMode::play) << 4200 << 20 << 0.75;
        QTest::newRow("study 2500") << int(GamePlayMode::study) << 2500 << 13 << 0.875;
    }
    void firstTryPoints()
    {
        QFETCH(int, mode);
        QFETCH(int, ms);
        QFETCH(int, points);
        QFETCH(double, credit);
        Play p;
        QVERIFY(p.open(GamePlayMode(mode)));
        // The round began when the clock stood at 1000, so adding 2500 makes the clock read 3500
        // and the answer time 2500 ms.
        p.nowMs += ms;
        p.c().answer(p.round().answer);
        QVERIFY(p.c().roundResolved());
        QVERIFY(!p.z->showsReview());
        // A new session holds nothing else, so this one answer accounts for the whole score, and
        // for the whole credit on the next line.
        QCOMPARE(p.score(), p.expected({{true, right(points, credit)}}));
        QCOMPARE(p.c().session()->progressionCredit(), credit);
        // One second on, the next round shows.
        QVERIFY(waitUntil([&] { return p.c().roundIndex() == 1; }, std::chrono::seconds(3)));
    }

    void aMissInPlayWaitsForTheCard()
    {
        Play p;
        QVERIFY(p.open());
        // Taken now, because round() gives the next word once the card has been closed.
        const QString key = zidizWordKey(p.round());
        p.c().answer(p.wrongChoice());
        QVERIFY(!p.z->showsReview());
        // The right choice is still on offer after the first miss, and the review card waits until
        // it has been picked.
        QVERIFY(p.z->frame()->choiceButton(p.round().answer)->isVisible());
        p.c().answer(p.round().answer);
        QVERIFY(p.z->showsReview());
        QVERIFY(p.z->reviewCard()->isVisible());
        QVERIFY(!p.z->frame()->choiceButton(p.round().answer)->isVisible());
        // The clock has not moved, so a first try would have earned 100. After a miss the right
        // answer is worth 20 points and half credit, on top of the penalty of 35.
        QCOMPARE(p.score(), p.expected({{false, wrong(35)}, {true, right(20, 0.5)}}));
        // Longer than the one second after which a round without a miss moves on.
        QTest::qWait(1300);
        QCOMPARE(p.c().roundIndex(), 0);   // no timer after a miss in play
        auto* next = p.z->reviewCard()->findChild<QPushButton*>(QStringLiteral("zidiz-review-continue"));
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(p.c().roundIndex(), 1);
        QVERIFY(!p.z->showsReview());
        const auto entries = p.z->reviewEntries();
        // One entry for the word although it was answered twice, and it stays marked as a miss
        // although the second try was right.
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(entries[0].lexiconKey, key);
        QVERIFY(!entries[0].correct);
    }

    void dontKnow_data()
    {
        QTest::addColumn<bool>("tapWord");
        // Both ways in must lead to the same capture, the same penalty and the same review card.
        QTest::newRow("the button") << false;
        QTest::newRow("a tap on the word") << true;
    }
    void dontKnow()
    {
        QFETCH(bool, tapWord);
        Play p;
        p.evidence = true;
        QVERIFY(p.open());
        if (tapWord)
            QTest::mouseClick(p.z->promptLabel(), Qt::LeftButton);
        else
            QTest::mouseClick(p.z->findChild<QPushButton*>(QStringLiteral("zidiz-dont-know")), Qt::LeftButton);
        QCOMPARE(p.reasons, (std::vector<QString>{QStringLiteral("skip")}));
        // Giving up is reported as neither right nor wrong, so the value is left unset and the
        // reason "skip" tells it apart.
        QVERIFY(!p.captured[0].correct.has_value());
        QCOMPARE(p.captured[0].contentId, p.round().id);   // the pool's key, not the padded one
        p.release();
        QVERIFY(p.settled());
        QVERIFY(p.z->revealedByDontKnow());
        QVERIFY(p.z->showsReview());
        QCOMPARE(p.c().resolvedAnswer(), p.round().answer);
        // Giving up costs 45 in play, more than the 35 of a wrong choice, and the answer it
        // reveals earns nothing.
        QCOMPARE(p.score(), p.expected({{false, wrong(45)}}));
        // The answer is already shown, so the button must not be there to charge the penalty a
        // second time.
        QVERIFY(p.z->findChild<QPushButton*>(QStringLiteral("zidiz-dont-know"))->isHidden());
    }

    void aFailedSaveChangesNothing_data()
    {
        QTest::addColumn<bool>("dontKnow");
        QTest::newRow("an answer") << false;
        QTest::newRow("I don't know") << true;
    }
    void aFailedSaveChangesNothing()
    {
        QFETCH(bool, dontKnow);
        Play p;
        p.evidence = true;
        QVERIFY(p.open());
        // Picked before the first response, so that the row for an answer starts with a real miss
        // that the failed save then has to leave without trace.
        const QString choice = p.wrongChoice();
        if (dontKnow)
            p.z->revealDontKnow();
        else
            p.c().answer(choice);
        // The first save is still held by its gate, so this call is dropped: it is neither
        // captured nor queued for later.
        p.c().answer(p.round().answer);   // busy: not taken
        QCOMPARE(p.captured.size(), size_t(1));
        p.release(false);
        QVERIFY(p.settled());
        // Each way of responding has its own message, so the text has to follow the action that
        // failed.
        QCOMPARE(p.h.snackText(), dontKnow ? RoundGameController::kGiveUpSaveErrorText : RoundGameController::kSaveErrorText);
        // The response takes effect only after its save has succeeded. After the failure there is
        // no wrong mark, no resolved answer, no counted answer and no review entry, so the learner
        // is where they were before.
        QVERIFY(p.c().wrongAnswers().isEmpty());
        QVERIFY(!p.c().resolvedAnswer());
        QCOMPARE(p.c().session()->answeredCount(), 0);
        QVERIFY(p.z->reviewEntries().empty());
        // Any choice may be tried next.
        p.c().answer(p.round().answer);
        // Captured again, since the failed attempt does not count as the round's first response.
        QCOMPARE(p.captured.size(), size_t(2));
        // release(false) has already taken the first gate, so this one belongs to the retry.
        p.release();
        QVERIFY(p.settled());
        QVERIFY(p.c().roundResolved());
    }

    void tappingTheSettledChoiceMovesOn()
    {
        Play p;
        QVERIFY(p.open());
        // Copied, because round() refers to the round on show and that changes with the tap below.
        const ZidizRound first = p.round();
        p.c().answer(first.answer);
        AnswerChoiceButton* other = p.z->frame()->choiceButton(p.wrongChoice());
        // Once the round is settled, only the chosen right answer still takes a tap; the other
        // choices are off so that a late tap cannot count as an answer.
        QVERIFY(!other->isEnabled());
        AnswerChoiceButton* settled = p.z->frame()->choiceButton(first.answer);
        QVERIFY(settled->isEnabled());
        QTest::mouseClick(settled, Qt::LeftButton);
        QCOMPARE(p.c().roundIndex(), 1);
        QTest::qWait(1200);   // the cancelled timer moves nothing further
        QCOMPARE(p.c().roundIndex(), 1);
    }

    // A deck of fourteen cards, each with a round, plays ten of them in a leg, each card once.
    void aDeckLegPlansAtMostTenCards()
    {
        Play p;
        const QStringList keys{"H430", "H1961", "H776", "H3605", "H5921A", "H559", "H4325",
                               "H3117", "H8064", "H4327", "H996", "H7549", "H7200", "H6213A"};
        // The deck has to be chosen before open(), which plans the leg from it.
        p.h.studyDeck(QStringLiteral("Genesis 1"), keys);

        QVERIFY(p.open());
        const int rounds = p.c().roundCount();
        QCOMPARE(rounds, 10);
        const auto* leg = p.c().loaded();
        QSet<QString> cards;
        for (const RoundGameRound& round : leg->rounds.rounds) {
            QVERIFY(round.id.size() > 0);
            // Round ids and deck keys may be written differently, so the id is brought to the
            // deck's form first. An id that cannot be read as a key is kept as it is and then
            // fails the check against the deck.
            const QString card = normalizeVocabStrongsKey(round.id).value_or(round.id);
            QVERIFY2(keys.contains(card), qPrintable(round.id));
            // Catches one card asked under two spellings, which a comparison of raw ids would
            // miss.
            QVERIFY2(!cards.contains(card), qPrintable(round.id));
            cards.insert(card);
        }
    }

    void onlyTheFirstResponseIsCapturedAndAMissStays()
    {
        Play p;
        p.evidence = true;
        QVERIFY(p.open());
        p.c().answer(p.wrongChoice());
        p.release();
        QVERIFY(p.settled());
        // No release() follows, because only the first response of a round is captured and this
        // second one makes no gate.
        p.c().answer(p.round().answer);
        QCOMPARE(p.captured.size(), size_t(1));
        QCOMPARE(p.captured[0].taskKind, QStringLiteral("zidiz.gloss-recognition"));
        QCOMPARE(p.captured[0].choiceCount, 4);
        QCOMPARE(p.z->reviewEntries().size(), size_t(1));
        // The later right answer does not turn the entry into a success; the first response
        // decides it.
        QVERIFY(!p.z->reviewEntries()[0].correct);
    }

    void studyMissAdvancesAfterTheDelay()
    {
        Play p;
        QVERIFY(p.open(GamePlayMode::study));
        p.c().answer(p.wrongChoice());
        p.c().answer(p.round().answer);
        QVERIFY(p.z->showsReview());
        // The same course of answers costs 35 and earns 20 in play; study takes 5 and gives 8,
        // with the same half credit.
        QCOMPARE(p.score(), p.expected({{false, wrong(5)}, {true, right(8, 0.5)}}));
        // The miss holds the study help: the delay waits for the learner to go on.
        QTest::qWait(1300);
        QCOMPARE(p.c().roundIndex(), 0);
        StudyHelpController* help = StudyHelpBoundary::controllerOf(p.z);
        QVERIFY(help && help->held());
        // Letting go of the help allows the delay to run, after which the round moves on without a
        // tap on the card, unlike in play.
        help->resume();
        QVERIFY(waitUntil([&] { return p.c().roundIndex() == 1; }, std::chrono::seconds(3)));
    }

    // The example visit is left out of the answer time and of the session's study time: after
    // five seconds in the reader, an answer 0.8 s into the question still earns full points.
    void anExampleVisitIsNotAnswerTime()
    {
        Play p;
        QVERIFY(p.open());
        // Trimmed here and on the button's side, so that the two keys are compared without regard
        // to outer spaces.
        const QString key = p.round().strongKey.trimmed();
        QVERIFY(!key.isEmpty());
        SeeExampleButton* example = p.z->exampleButton();
        QVERIFY(example && example->isVisible() && example->isEnabled());
        QCOMPARE(example->text(), QStringLiteral("See Example"));
        QCOMPARE(example->objectName(), QStringLiteral("zidiz-example-") + p.round().id);
        QCOMPARE(example->strongsKey().trimmed(), key);
        // Beside "Lexicon", in one row.
        QWidget* lexicon = p.z->findChild<QPushButton*>(QStringLiteral("zidiz-lexicon"));
        QVERIFY(lexicon && lexicon->parentWidget() == example->parentWidget());

        Navigator& navigator = p.h.navigator();
        // Kept so that the check after pop() can prove that the reader was laid over the game and
        // that the same page is on top again.
        const int depth = navigator.depth();
        example->click();
        QVERIFY(waitUntil([&] { return navigator.top() && navigator.top()->name() == routes::read; },
                          std::chrono::seconds(20)));
        // The clock moves while the reader is on top, so these 5000 ms must show up below as
        // 5,000,000 microseconds of excluded time.
        p.nowMs += 5000;
        navigator.pop();
        // The button stays busy until the visit has been wound up; the excluded time is read only
        // after that.
        QVERIFY(waitUntil([&] { return !example->isBusy(); }));
        QCOMPARE(navigator.depth(), depth);
        QCOMPARE(p.c().session()->excludedStudyTime(), std::chrono::microseconds(5'000'000));

        // The clock is now 5800 ms past the start of the round. Less the 5000 ms visit that leaves
        // 800 ms, which earns the full 100; uncorrected it would count as slower than the 4200 ms
        // that earn only 20.
        p.nowMs += 800;
        p.c().answer(p.round().answer);
        QVERIFY(p.c().roundResolved());
        QCOMPARE(p.score(), p.expected({{true, right(100, 1.0)}}));
    }

    // A study leg over a plain single-language focus scope asks the sync service for a catalogue
    // question under the leg's scoring session, and shows it in place of the first round; play
    // mode and a scope of two languages never ask.
    void catalogAssignment_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QString>("asked");
        QTest::newRow("study, Hebrew") << int(GamePlayMode::study) << QStringList{"H"} << "H";
        QTest::newRow("play, Hebrew") << int(GamePlayMode::play) << QStringList{"H"} << "";
        QTest::newRow("study, two languages") << int(GamePlayMode::study) << QStringList{"H", "G"} << "";
    }

    void catalogAssignment()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, languages);
        QFETCH(QString, asked);
        Play p;
        // Start from the default scope, so that only the fields changed below differ from it.
        runTask(p.h.scopes().reset());
        StudyScope scope = p.h.scopes().scope();
        scope.languageCodes = languages;
        // The single language field is cleared so that the list alone says which languages are in
        // scope.
        scope.languageCode.reset();
        scope.excludeProperNouns = false;
        runTask(p.h.scopes().update(scope));
        // The scope rule by itself: one language is returned and two give nothing. The play row
        // also gets "H" here, so it is the mode, and not the scope, that later keeps the screen
        // from asking.
        QCOMPARE(catalogAssignmentLanguage(p.h.scopes().scope()).value_or(QString()),
                 languages.size() == 1 ? languages.front() : QString());
        p.scriptSync();
        // Scripted for every row, so a screen that asked when it should not would have a question
        // to show and the test would notice.
        p.sync->presentation = json{{"accountId", nullptr},
                                    {"localGeneration", 1},
                                    {"prompt", "בָּרָא"},
                                    {"language", "H"},
                                    {"choices", json::array({{{"choiceId", "c1"}, {"text", "to create"}},
                                                             {{"choiceId", "c2"}, {"text", "to say"}}})}};
        QVERIFY(p.open(GamePlayMode(mode)));
        if (asked.isEmpty()) {
            QVERIFY(p.sync->asked.empty());
            QVERIFY(!p.z->catalogPrompt());
            QVERIFY(p.z->frame()->isVisible());
            return;
        }
        QCOMPARE(p.sync->asked.size(), size_t(1));
        const QStringList& request = p.sync->asked.front();
        QCOMPARE(request[0], asked);
        QCOMPARE(request[1].size(), 36);
        // Ties the request to the scoring session of the leg that is on show.
        QCOMPARE(request[2], p.c().session()->scoring().sessionId());
        // The catalogue question arrives after the leg has loaded, so it is waited for; the frame
        // with the first round has to be hidden in its place.
        QVERIFY(waitUntil([&] { return p.z->catalogPrompt() && p.z->catalogPrompt()->isVisible(); }));
        QVERIFY(!p.z->frame()->isVisible());
    }

    // A failed move to the next study leg stays on the last round with the screen's own text and
    // "Retry", which repeats the move; the finished leg was saved, so only the load is retried.
    void aFailedNextLegShowsItsTextAndRetries_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("text");
        QTest::newRow("load fails") << int(SessionFault::fails) << ZidizGamePlayScreen::kNextLegFailedText;
        QTest::newRow("stale scores") << int(SessionFault::stale) << ZidizGamePlayScreen::kStaleNextLegText;
    }

    void aFailedNextLegShowsItsTextAndRetries()
    {
        QFETCH(int, fault);
        QFETCH(QString, text);
        Play p;
        QVERIFY(p.open(GamePlayMode::study));
        const int count = p.c().roundCount();
        QCOMPARE(count, ZidizGamePlayScreen::kRoundsPerLeg);
        GameSession* first = p.c().session();
        // Set after open(), so the first leg has a working session and only the creation of the
        // next one fails.
        p.sessionFault = SessionFault(fault);
        for (int i = 0; i < count; ++i) {
            p.c().answer(p.round().answer);
            QVERIFY(p.settled());
            // Moves on at once instead of waiting for the delay after each answer. The call made
            // on the last round is the one that asks for the next leg.
            p.c().advance();
        }
        QVERIFY(waitUntil([&] { return p.z->errorText().has_value(); }, std::chrono::seconds(30)));
        QCOMPARE(*p.z->errorText(), text);
        // The finished session stays in place and the index stays on the last round, so the
        // learner keeps what was on show while the error is up.
        QCOMPARE(p.c().session(), first);
        QCOMPARE(p.c().roundIndex(), count - 1);
        // The finished leg was saved before the load was tried, so pressing "Retry" need not save
        // it again.
        QVERIFY(first->studySessionCommitted());
        auto* error = p.z->findChild<QLabel*>(QStringLiteral("zidiz-error"));
        auto* retry = p.z->findChild<QPushButton*>(QStringLiteral("zidiz-retry"));
        QVERIFY(error && error->isVisible() && retry && retry->isVisible() && retry->isEnabled());
        QCOMPARE(error->text(), text);

        // Cleared before the click, because the hook reads the fault when the retry asks for a
        // session.
        p.sessionFault = SessionFault::none;
        retry->click();
        // Waits for a different session and for the end of loading, so the checks below do not
        // look at a leg that is only partly in place.
        QVERIFY(waitUntil([&] { return p.c().session() != first && !p.c().loadingNextLeg(); },
                          std::chrono::seconds(30)));
        QVERIFY(!p.z->errorText());
        QVERIFY(!retry->isVisible());
        QCOMPARE(p.c().roundIndex(), 0);
    }
};

ZYV_TEST_MAIN(TestZidizScreen)
} // namespace tst_zidiz_screen
#include "tst_zidiz_screen.moc"
