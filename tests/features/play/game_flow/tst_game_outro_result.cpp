// The end of a game: the outro that starts the one save and gives way after a second, the review
// of the game's words, and the result screen that follows the save, retries it, replays and goes
// back to the games. Saves run through the real result services over a learner's user database.
#include "core/support/support_prompt_controller.h"
#include "core/support/support_prompt_service.h"
#include "platform/http/zyv_api_config.h"
#include "platform/preferences/preferences.h"
#include "shared/widgets/support_invitation.h"
#include "support/fake_http_server.h"
#include "support/support_learner.h"
#include "../services/play_result_fixture.h"
#include "features/play/game_flow/game_outro_screen.h"
#include "core/progression/scoring_v2/scoring_session_buffer.h"
#include "features/play/game_flow/game_result_screen.h"
#include "features/play/game_flow/game_review_screen.h"
#include "features/play/models/game_catalog.h"
#include "features/play/services/play_feedback_cue.h"
#include "features/play/services/play_feedback_service.h"
#include "support/frame_harness.h"
#include "ui/color_contrast.h"
#include "support/test_main.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace tst_game_outro_result {

namespace {

// One skill that still moves with a result, and a context weight with no XP to give.
GameResult greekComprehension(const PlayResultFixture& p)
{
    GameResult r = p.result();
    r.activeLanguages = {BiblicalLanguage::greek};
    r.contributionProfile.languageSkills = {{BiblicalLanguage::greek, {{LanguageSkill::comprehension, 0.6}}}};
    // The weight keeps a context change in the outcome while the zero base leaves it without XP.
    // That is why the retry test reads "0 context XP" and not a label with no context part.
    r.contributionProfile.contextWeight = 0.2;
    r.contextXpBase = 0;
    return r;
}

// A null key gives an entry with neither lexicon key nor deck candidate. The candidate's key is
// trimmed but the lexicon key is kept as given, so " H7225 " and "H7225" name the same candidate.
GameReviewEntry entry(QString label, bool correct, QString key = {}, bool candidate = true)
{
    GameReviewEntry e;
    e.label = std::move(label);
    e.answer = QStringLiteral("answer of ") + e.label;
    e.correct = correct;
    if (!key.isNull())
        e.lexiconKey = key;
    if (candidate && !key.isNull()) {
        VocabDeckCandidate c;
        c.strongsKey = key.trimmed();
        c.lemma = e.label;
        c.source = VocabDeckCandidateSource::game;
        e.deckCandidate = c;
    }
    return e;
}

std::unique_ptr<Route> page(const QString& name)
{
    return std::make_unique<Route>(RouteSettings{name, {}}, RouteKind::page, new QWidget);
}

// The services are registered as raw pointers into the fixture, so the fixture must outlive the
// frame; the tests declare it first. The setup lambda captures the constructor's argument and not
// the member p, because p is bound after the base class has been built.
struct EndFrame : FrameHarness {
    PlayResultFixture& p;
    explicit EndFrame(PlayResultFixture& fixture, bool withService = true, PlayFeedbackService* sounds = nullptr,
                      SupportPromptController* support = nullptr)
        : FrameHarness(
              [&fixture, withService, sounds, support](ServiceContainer& s) {
                  // An optional service is left unregistered when none is given, which lets a test
                  // see how the screens behave without it.
                  if (support)
                      s.addValue<SupportPromptController>(entries::kSupportPromptController, support);
                  addDisplaySettings(s);
                  s.addValue<UserProfileController>(entries::kUserProfileController, fixture.f.profile.get());
                  if (sounds)
                      s.addValue<PlayFeedbackService>(entries::kPlayFeedbackService, sounds);
                  if (withService)
                      s.addValue<PlayResultService>(entries::kPlayResultService, fixture.service.get());
              },
              QSize(900, 760)),
          p(fixture)
    {
        // Two blank pages stand for home and the play screen, so a test can see how far down the
        // stack the end screens reach.
        pushRoute(page(QStringLiteral("/")));
        pushRoute(page(QStringLiteral("/play")));
    }

    void pushRoute(std::unique_ptr<Route> route)
    {
        // The push is spawned, not awaited, so the test goes on while the route is still open. The
        // event pass then lets the navigator settle before the stack is read.
        spawn(navigator().push(std::move(route)), "test push");
        QCoreApplication::processEvents();
    }

    // The game's route, replaced by the outro as a game does at its end.
    GameOutroScreen* endGame(GameOutroArgs args)
    {
        // The game's page is pushed just to be replaced. From "/", "/play" the stack becomes "/",
        // "/play", "gameOutro", with no "gamePlay" left for a later pop to return to. The returned
        // pointer is null if the outro did not end up on top.
        pushRoute(page(QStringLiteral("gamePlay")));
        spawn(navigator().pushReplacement(makeGameOutroRoute(services, std::move(args))), "test outro");
        QCoreApplication::processEvents();
        return qobject_cast<GameOutroScreen*>(top());
    }

    QStringList names() const
    {
        // Names run from the bottom of the stack to the top, so the last one is the visible route.
        QStringList out;
        for (int i = 0; i < navigator().depth(); ++i)
            out << navigator().routeAt(i)->name();
        return out;
    }

    // Both casts give null while another screen is on top, so tests can poll them until the
    // expected screen has arrived.
    GameResultScreen* result() const { return qobject_cast<GameResultScreen*>(top()); }
    GameReviewScreen* review() const { return qobject_cast<GameReviewScreen*>(top()); }
};

// Leaves saveFuture unset, so the outro has to start the save itself; a test that wants a known
// ending sets it afterwards. The end sound is off unless a test turns it on.
GameOutroArgs outroArgs(std::shared_ptr<const GameResult> result, std::vector<GameReviewEntry> entries = {})
{
    GameOutroArgs args;
    args.metadata = *GameCatalog::byId(QStringLiteral("ruror"));
    args.result = std::move(result);
    args.playEndSound = false;
    args.reviewEntries = std::move(entries);
    return args;
}

PlayResultSave finishedSave(PlayResultSaveResult value)
{
    // The value goes in as a parameter because a coroutine keeps its parameters in its own frame.
    // A capture would live in the lambda object, which is gone at the end of this statement.
    return PlayResultSave([](PlayResultSaveResult v) -> QCoro::Task<PlayResultSaveResult> { co_return v; }(value));
}

QString statusOf(EndFrame& frame)
{
    // Empty until the result screen is on top, so a wait for a status prefix simply keeps polling
    // through the outro and the review.
    return frame.result() ? frame.result()->saveStatusText() : QString();
}

// The counter and the earlier handler are globals because Qt takes a plain function pointer as
// message handler, which cannot capture state.
int g_notSavedWarnings = 0;
QtMessageHandler g_previousHandler = nullptr;
void countNotSaved(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Counts warnings that say "not saved" and passes each message on, so the test log loses
    // nothing.
    if (type == QtWarningMsg && message.contains(QLatin1String("not saved")))
        ++g_notSavedWarnings;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

class TestGameOutroResult : public QObject {
    Q_OBJECT

private slots:
    void theFirstSavedResultOffersTheInvitation_data()
    {
        QTest::addColumn<int>("answered");
        // Three answers must count as one learning session and none as no session, yet the
        // invitation is expected in both rows.
        QTest::newRow("answers counted") << 3;
        QTest::newRow("nothing answered") << 0;
    }

    void theFirstSavedResultOffersTheInvitation()
    {
        QFETCH(int, answered);
        PlayResultFixture p;
        p.signIn();
        QTemporaryDir dir;
        Preferences prefs(dir.filePath(QStringLiteral("support.json")));
        FakeHttpServer server;
        UtcTime now = *UtcTime::parse(QStringLiteral("2026-03-01T10:00:00Z"));
        // The controller reads the time through a lambda over the local variable, so the test
        // moves the clock by assigning to it and needs no real waiting.
        SupportPromptController engine(std::make_shared<SupportPromptService>(ZYVApiConfig::forBaseUrl(server.baseUrl())),
                                       prefs, [&now] { return now; });
        engine.setProfile(UserAccessProfile::signedOut());
        makeSupportInvitable(engine, [&now](int64_t s) { now = now.addSeconds(s); });
        EndFrame frame(p, true, nullptr, &engine);
        SupportLearningObserver observer(engine);
        frame.navigator().addObserver(&observer);
        GameResult result = p.result();
        result.totalCount = answered;
        // Caps the correct answers at the answered ones, so the empty row does not claim correct
        // answers out of a total of zero.
        result.correctCount = std::min<int64_t>(result.correctCount, answered);
        GameOutroArgs args = outroArgs(PlayResultFixture::shared(result));
        // A save that has already succeeded takes the database out of this test; what counts here
        // is the success reaching the result screen.
        args.saveFuture = finishedSave(PlayResultSaveResult{});
        frame.endGame(std::move(args));
        QVERIFY(waitUntil([&] { return frame.navigator().top()->name() == QLatin1String("supportInvitationDialog"); }));
        QVERIFY(!engine.learningActive());
        // The default of -1 tells a missing "sessions" key from a stored zero, so the row with
        // nothing answered needs the key to be there and to hold 0.
        QCOMPARE(engine.document().value("sessions", -1), answered > 0 ? 1 : 0);
        // Closes the dialog as a back press would. The controller has to note this as a dismissal,
        // which the next wait looks for.
        runTask(frame.navigator().maybePop());
        QVERIFY(waitUntil([&] { return engine.policyState().contains("dismissals"); }));
        // Only the first success offers: another status refresh shows nothing more.
        QCOMPARE(frame.navigator().top()->name(), GameResultScreen::kRouteName);
        // The observer is declared after the frame and so is destroyed before it. Taking it off
        // here keeps the navigator from holding a pointer to a dead object while the frame is torn
        // down.
        frame.navigator().removeObserver(&observer);
    }

    void outroGivesWayAfterASecond_data()
    {
        QTest::addColumn<bool>("withEntries");
        QTest::addColumn<QString>("next");
        QTest::newRow("no review entries") << false << GameResultScreen::kRouteName;
        QTest::newRow("review entries") << true << GameReviewScreen::kRouteName;
    }

    void outroGivesWayAfterASecond()
    {
        QFETCH(bool, withEntries);
        QFETCH(QString, next);
        PlayResultFixture p;
        p.signIn();
        EndFrame frame(p);
        std::vector<GameReviewEntry> entries;
        if (withEntries)
            entries.push_back(entry(QStringLiteral("λόγος"), true, QStringLiteral("G3056")));
        auto* outro = frame.endGame(outroArgs(PlayResultFixture::shared(p.result()), entries));
        QVERIFY(outro);
        // No save was handed in, so one being present shows that the outro started it as it
        // opened.
        QVERIFY(outro->save());
        QCOMPARE(frame.names(), QStringList({"/", "/play", "gameOutro"}));
        // Halfway through the step the outro must still be on top; without this check, an outro
        // that gave way at once would pass too.
        QTest::qWait(GameOutroScreen::kStepMs / 2);
        QCOMPARE(frame.navigator().top()->name(), QStringLiteral("gameOutro"));
        QVERIFY(waitUntil([&] { return frame.navigator().top()->name() == next; }));
        // The next screen takes the outro's place and is not stacked above it, so back cannot lead
        // to the outro.
        QCOMPARE(frame.names(), QStringList({"/", "/play", next}));
        // One save, started by the outro and finished behind the next screen.
        QVERIFY(waitUntil([&] { return p.count("game_scores") == 1; }));
        // The review sits between outro and result and has to carry the running save along, or the
        // result screen would have no status to show.
        if (withEntries) {
            QVERIFY(frame.review()->save());
            frame.review()->continueToResults();
            QCoreApplication::processEvents();
        }
        QVERIFY(waitUntil([&] { return statusOf(frame).startsWith(QLatin1String("Result saved. ")); }));
        // Counted again once the result screen has shown its status: a second save started by the
        // review or the result would make this 2.
        QCOMPARE(p.count("game_scores"), 1);
    }

    void handedInSaveCallsNothing()
    {
        PlayResultFixture p;
        p.signIn();
        EndFrame frame(p);
        PlayResultSaveResult done;
        // The last number is the part that came from passage knowledge. It is named after the
        // total, so 20 and 5 read as "20 context XP, 5 from passage knowledge".
        done.progression.contextChange = ContextProgressionChange{0, 20, 1, 1, 20, 5};
        GameOutroArgs args = outroArgs(PlayResultFixture::shared(p.result()));
        args.saveFuture = finishedSave(done);
        frame.endGame(std::move(args));
        QVERIFY(waitUntil([&] { return frame.result() != nullptr; }));
        QCOMPARE(statusOf(frame), QStringLiteral("Result saved. 20 context XP, 5 from passage knowledge"));
        // The learner is signed in and the real service is registered, so the empty tables show
        // that the outro followed the save it was given and started none of its own.
        QCOMPARE(p.count("game_scores"), 0);
        QCOMPARE(p.count("play_result_operations"), 0);
    }

    void endSound_data()
    {
        QTest::addColumn<QString>("gameId");
        QTest::addColumn<bool>("playEndSound");
        QTest::addColumn<QString>("clip");   // "cheer", "end" (one of the game-end clips) or ""
        QTest::newRow("the cheer for divav") << "divav" << true << "cheer";
        QTest::newRow("a game-end clip for the others") << "ruror" << true << "end";
        QTest::newRow("no sound when the game asks for none") << "divav" << false << "";
    }

    void endSound()
    {
        QFETCH(QString, gameId);
        QFETCH(bool, playEndSound);
        QFETCH(QString, clip);
        PlayResultFixture p;
        p.signIn();
        PlayFeedbackService sounds(7);
        // Reports that no sound output is there. The test listens to the request signal, so it can
        // check the chosen clip on a machine without audio.
        sounds.setOutputCheck([] { return false; });
        QStringList requested;
        connect(&sounds, &PlayFeedbackService::clipRequested, this, [&](const QString& key) { requested << key; });
        EndFrame frame(p, true, &sounds);
        GameOutroArgs args = outroArgs(PlayResultFixture::shared(p.result()));
        args.metadata = *GameCatalog::byId(gameId);
        args.playEndSound = playEndSound;
        frame.endGame(std::move(args));
        // A fixed wait, since the row without sound has no event to wait for. It gives an unwanted
        // request time to turn up.
        QTest::qWait(100);
        if (clip.isEmpty()) {
            QVERIFY(requested.isEmpty());
        } else {
            QCOMPARE(requested.size(), 1);
            if (clip == "cheer")
                QCOMPARE(requested.first(), feedbackCueAsset(PlayFeedbackCue::cheer));
            else
                QVERIFY(gameEndAssets().contains(requested.first()));
        }
    }

    void leavingEarlyNavigatesNowhere()
    {
        PlayResultFixture p;
        p.signIn();
        EndFrame frame(p);
        frame.endGame(outroArgs(PlayResultFixture::shared(p.result())));
        saveThemeShots(frame, QStringLiteral("game-outro"), [] {});
        // Taking the pictures must not have used up the outro's time, or the pop below would close
        // a different screen.
        QCOMPARE(frame.navigator().top()->name(), QStringLiteral("gameOutro"));
        frame.navigator().pop();
        // Waits past the moment the outro would have moved on. A timer still acting after the pop
        // would put a result or review screen above "/play".
        QTest::qWait(GameOutroScreen::kStepMs + 300);
        QCOMPARE(frame.names(), QStringList({"/", "/play"}));
        // The save still ran to its end, unseen.
        QVERIFY(waitUntil([&] { return p.count("game_scores") == 1; }));
    }

    void failedSaveThenRetry()
    {
        PlayResultFixture p;
        p.signIn();
        EndFrame frame(p);
        // The trigger refuses inserts into game_scores alone and gives a known message, which the
        // status must repeat to the learner. As a TEMP trigger it exists just for this database
        // connection and leaves the stored schema untouched.
        p.f.sql().exec(QStringLiteral("CREATE TEMP TRIGGER refuse_scores BEFORE INSERT ON game_scores "
                                      "BEGIN SELECT RAISE(ABORT, 'disk is busy'); END"));
        g_notSavedWarnings = 0;
        g_previousHandler = qInstallMessageHandler(countNotSaved);
        frame.endGame(outroArgs(PlayResultFixture::shared(greekComprehension(p))));
        QVERIFY(waitUntil([&] { return frame.result() != nullptr; }));
        QVERIFY(waitUntil([&] { return statusOf(frame).startsWith(QLatin1String("Result save is incomplete: ")); }));
        QVERIFY(statusOf(frame).contains(QLatin1String("disk is busy")));
        auto* retry = frame.result()->findChild<QPushButton*>(QStringLiteral("resultRetrySave"));
        QVERIFY(retry->isVisible());
        // The one failed save passes from the outro to the result screen, yet it must be logged
        // once and not once per screen.
        QCOMPARE(g_notSavedWarnings, 1);
        saveThemeShots(frame, QStringLiteral("game-result-failed"), [] {});

        // Removes the cause before the click, so the retry can succeed with the same result.
        p.f.sql().exec(QStringLiteral("DROP TRIGGER refuse_scores"));
        QTest::mouseClick(retry, Qt::LeftButton);
        // The button hides at once, before the new save has ended, so a second click cannot start
        // another save beside it.
        QVERIFY(!retry->isVisible());
        QVERIFY(waitUntil([&] { return statusOf(frame).startsWith(QLatin1String("Result saved. ")); }));
        // One skill moved, and the context change is there with no XP, so it is still named: "0
        // context XP".
        QCOMPARE(statusOf(frame), QStringLiteral("Result saved. 1 skill updates, 0 context XP"));
        // One row after a failure and a retry: the refused attempt left nothing behind and the
        // second did not store the result twice.
        QCOMPARE(p.count("game_scores"), 1);
        qInstallMessageHandler(g_previousHandler);
        // Still 1 after the successful retry, so the retry itself logged no failure.
        QCOMPARE(g_notSavedWarnings, 1);
        saveThemeShots(frame, QStringLiteral("game-result"), [] {});
    }

    void withoutResultServiceNothingBlocks()
    {
        PlayResultFixture p;
        p.signIn();
        EndFrame frame(p, false);
        frame.endGame(outroArgs(PlayResultFixture::shared(p.result())));
        QVERIFY(waitUntil([&] { return frame.result() != nullptr; }));
        // With no service and no save handed in there is nothing to follow, so the status line
        // stays hidden and does not wait for an ending that cannot come.
        QVERIFY(!frame.result()->save());
        QVERIFY(!frame.result()->findChild<QLabel*>(QStringLiteral("resultSaveStatus"))->isVisible());

        // A failed save handed in is shown, but without a service there is nothing to retry with.
        GameOutroArgs args = outroArgs(PlayResultFixture::shared(p.result()));
        // The co_return after the throw is never reached, but it makes the lambda a coroutine.
        // Without it the error would leave the call itself and not arrive through the task.
        args.saveFuture = PlayResultSave([]() -> QCoro::Task<PlayResultSaveResult> {
            throw UserFacingError(QStringLiteral("Progress is waiting for local storage. Please retry saving."));
            co_return {};
        }());
        // Takes the first result screen away, so the second game ends on the same stack, "/" and
        // "/play".
        frame.navigator().pop();
        frame.endGame(std::move(args));
        QVERIFY(waitUntil([&] { return frame.result() != nullptr; }));
        QVERIFY(waitUntil([&] { return statusOf(frame).startsWith(QLatin1String("Result save is incomplete: ")); }));
        QCOMPARE(statusOf(frame), QStringLiteral("Result save is incomplete: Progress is waiting for local storage. "
                                                 "Please retry saving."));
        QVERIFY(!frame.result()->findChild<QPushButton*>(QStringLiteral("resultRetrySave"))->isVisible());
    }

    void applicationLabel_data()
    {
        QTest::addColumn<int>("skills");
        // A context change of zero differs from none: 0 reads "0 context XP", while -1 leaves that
        // part out.
        QTest::addColumn<int>("contextXp");   // -1: no context change
        QTest::addColumn<int>("knowledgeXp");
        QTest::addColumn<QString>("label");
        QTest::newRow("nothing") << 0 << -1 << 0 << "No progression changes.";
        QTest::newRow("one skill") << 1 << -1 << 0 << "1 skill updates";
        QTest::newRow("one skill, no context XP") << 1 << 0 << 0 << "1 skill updates, 0 context XP";
        QTest::newRow("context with passage knowledge") << 0 << 25 << 10 << "25 context XP, 10 from passage knowledge";
        QTest::newRow("all parts") << 3 << 12 << 2 << "3 skill updates, 12 context XP, 2 from passage knowledge";
    }

    void applicationLabel()
    {
        QFETCH(int, skills);
        QFETCH(int, contextXp);
        QFETCH(int, knowledgeXp);
        QFETCH(QString, label);
        ProgressionApplicationResult application;
        // The label counts the changes without looking into them, so default entries are enough: a
        // size of 3 gives "3 skill updates".
        application.languageChanges.resize(static_cast<size_t>(skills));
        if (contextXp >= 0)
            application.contextChange = ContextProgressionChange{0, contextXp, 1, 1, contextXp, knowledgeXp};
        QCOMPARE(gameApplicationLabel(application), label);
    }

    // Answers kept as scoring evidence move the field scores, not the skills the label counts:
    // the saved line says they count rather than "No progression changes."
    void savedStatusTellsOfScoredAnswers()
    {
        PlayResultFixture p;
        p.signIn();
        GameResult result = p.result();
        ProgressionApplicationResult nothing;
        QCOMPARE(gameSavedStatus(result, nothing), QStringLiteral("Result saved. No progression changes."));
        // Records one answer in the fixture's scoring buffer. The next line moves that buffer into
        // the result, so the status now sees kept evidence where it saw none before.
        QVERIFY(!p.f.answer(ScoreReadFixture::hebrewWord(0)).isEmpty());
        result.scoring = std::shared_ptr<ScoringSessionBuffer>(std::move(p.f.buffer));
        // The sentence about answers takes the place of "No progression changes.", as the two
        // together would contradict each other.
        QCOMPARE(gameSavedStatus(result, nothing), QStringLiteral("Result saved. Your answers count toward your field scores."));
        ProgressionApplicationResult context;
        context.contextChange = ContextProgressionChange{0, 12, 1, 1, 12, 0};
        // A context change alone does not silence that sentence: both parts are shown, the XP
        // first.
        QCOMPARE(gameSavedStatus(result, context),
                 QStringLiteral("Result saved. 12 context XP. Your answers count toward your field scores."));
        ProgressionApplicationResult skills;
        skills.languageChanges.resize(1);
        // The result still holds the scored answer, but a moved skill already shows that the
        // answers counted, so the extra sentence is left out.
        QCOMPARE(gameSavedStatus(result, skills), QStringLiteral("Result saved. 1 skill updates"));
    }

    void accuracyAndProgression_data()
    {
        QTest::addColumn<int>("correct");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("accuracy");
        QTest::newRow("2 of 3") << 2 << 3 << 67;
        QTest::newRow("1 of 3") << 1 << 3 << 33;
        // 1 of 8 is 12.5 percent and must give 13; cutting off the fraction would give 12.
        QTest::newRow("a half rounds up") << 1 << 8 << 13;
        // A total of zero gives 0 percent, so the division has to be avoided for a game left
        // without answers.
        QTest::newRow("nothing answered") << 0 << 0 << 0;
        QTest::newRow("all") << 5 << 5 << 100;
    }

    void accuracyAndProgression()
    {
        QFETCH(int, correct);
        QFETCH(int, total);
        QFETCH(int, accuracy);
        QCOMPARE(gameAccuracyPercent(correct, total), accuracy);
    }

    void progressionLabel_data()
    {
        QTest::addColumn<QString>("skills");   // "": none, "G": Greek comprehension
        QTest::addColumn<double>("contextWeight");
        QTest::addColumn<QString>("label");
        QTest::newRow("both") << "G" << 0.2 << "Language Skills and Context Progress";
        QTest::newRow("skills only") << "G" << 0.0 << "Language Skills";
        QTest::newRow("context only") << "" << 0.3 << "Context Progress";
        QTest::newRow("score only") << "" << 0.0 << "Score only";
    }

    void progressionLabel()
    {
        QFETCH(QString, skills);
        QFETCH(double, contextWeight);
        QFETCH(QString, label);
        GameResult r;
        r.gameId = QStringLiteral("ruror");
        // Greek is active in all the rows, yet the last two expect no mention of skills. The label
        // must go by the skills in the contribution profile, not by the active languages.
        r.activeLanguages = {BiblicalLanguage::greek};
        if (!skills.isEmpty())
            r.contributionProfile.languageSkills = {{BiblicalLanguage::greek, {{LanguageSkill::comprehension, 0.5}}}};
        r.contributionProfile.contextWeight = contextWeight;
        QCOMPARE(gameProgressionLabel(r), label);
    }

    void replayAndBackToGames_data()
    {
        QTest::addColumn<bool>("builder");
        QTest::addColumn<bool>("playRoute");
        QTest::addColumn<QStringList>("afterReplay");
        QTest::newRow("default replay") << false << true << QStringList{"/", "/play", "gamePlay"};
        QTest::newRow("the game's own replay") << true << true << QStringList{"/", "/play", "verseReplay"};
        // With no "/play" below, going back stops at the bottom route, and a replay then starts
        // directly above it.
        QTest::newRow("no play screen below") << false << false << QStringList{"/", "gamePlay"};
    }

    void replayAndBackToGames()
    {
        QFETCH(bool, builder);
        QFETCH(bool, playRoute);
        QFETCH(QStringList, afterReplay);
        PlayResultFixture p;
        p.signIn();
        EndFrame frame(p);
        if (!playRoute)
            frame.navigator().pop();
        // An extra route between the play screen and the result. Going back must pass over it too,
        // so closing just the result would not be enough.
        frame.pushRoute(page(QStringLiteral("/game")));
        GameResultArgs args{*GameCatalog::byId(QStringLiteral("ruror")), PlayResultFixture::shared(p.result()),
                            finishedSave({}), {}};
        if (builder)
            args.replayBuilder = [](ServiceContainer&) { return page(QStringLiteral("verseReplay")); };
        frame.pushRoute(makeGameResultRoute(frame.services, args));
        // The stack is compared without an event pass in between, so the routes have to be gone by
        // the time this returns.
        frame.result()->backToGames();
        QCOMPARE(frame.names(), playRoute ? QStringList({"/", "/play"}) : QStringList({"/"}));

        // Opens a second result on what the first left behind, so "/game" is no longer below it.
        // The replay must take the result's place: with "/play" present, the stack ends as "/",
        // "/play", "gamePlay".
        frame.pushRoute(makeGameResultRoute(frame.services, args));
        frame.result()->replay();
        QCoreApplication::processEvents();
        QCOMPARE(frame.names(), afterReplay);
    }

    void reviewScreen()
    {
        PlayResultFixture p;
        p.signIn();
        EndFrame frame(p);
        // Five entries cover the cases: two share the key H7225, once with spaces around it and
        // once without, one has no key at all, and one has a key but no deck candidate.
        std::vector<GameReviewEntry> entries{
            entry(QStringLiteral("בְּרֵאשִׁית"), false, QStringLiteral(" H7225 ")),
            entry(QStringLiteral("λόγος"), true, QStringLiteral("G3056")),
            entry(QStringLiteral("רֵאשִׁית"), true, QStringLiteral("H7225")),
            entry(QStringLiteral("no key"), false),
            entry(QStringLiteral("no candidate"), true, QStringLiteral("G2316"), false),
        };
        entries[0].language = BiblicalLanguage::hebrew;
        entries[0].detail = QStringLiteral("  Partially correct (1/2) ");
        entries[1].language = BiblicalLanguage::greek;
        entries[1].labelColor = QColor(255, 235, 59);
        entries[2].language = BiblicalLanguage::hebrew;
        GameResult r = p.result();
        GameOutroArgs args = outroArgs(PlayResultFixture::shared(r), entries);
        args.saveFuture = finishedSave({});
        frame.endGame(std::move(args));
        QVERIFY(waitUntil([&] { return frame.review() != nullptr; }));
        GameReviewScreen* review = frame.review();

        QStringList stats;
        for (auto* value : review->findChildren<QLabel*>(QStringLiteral("reviewStatValue")))
            stats << value->property("stat").toString() + "=" + value->text();
        // Three of the five entries are correct, so 4/5 must come from the game's result. Missed
        // counts the entries: two were wrong, where the result alone would give one.
        QCOMPARE(stats, QStringList({"Score=460", "Correct=4/5", "Missed=2"}));
        auto labelsIn = [&](const char* section) {
            QStringList out;
            auto* box = review->findChild<QWidget*>(QString::fromLatin1(section));
            // A section that is not there gives an empty list, so the comparison below fails with
            // a readable difference and not with a null pointer.
            for (auto* label : box ? box->findChildren<QLabel*>(QStringLiteral("reviewEntryLabel")) : QList<QLabel*>())
                out << label->text();
            return out;
        };
        QCOMPARE(labelsIn("reviewAgain"), QStringList({"בְּרֵאשִׁית", "no key"}));
        QCOMPARE(labelsIn("reviewCorrect"), QStringList({"λόγος", "רֵאשִׁית", "no candidate"}));
        // Four of five entries have a lexicon key. The one without a candidate still gets its
        // button, because opening the lexicon needs just the key.
        QCOMPARE(review->findChildren<QWidget*>(QStringLiteral("reviewOpenLexicon")).size(), 4);
        QCOMPARE(review->findChildren<QLabel*>(QStringLiteral("reviewEntryDetail")).value(0)->text(),
                 QStringLiteral("Partially correct (1/2)"));

        QStringList enabled;
        // The boxes come in screen order, missed entries first: the first word and "no key", then
        // the three correct ones. A box is enabled where there is a deck candidate, which gives
        // on, off, on, on, off.
        for (auto* check : review->findChildren<QCheckBox*>(QStringLiteral("reviewSelect")))
            enabled << (check->isEnabled() ? "on" : "off");
        QCOMPARE(enabled, QStringList({"on", "off", "on", "on", "off"}));

        auto* deck = review->findChild<QPushButton*>(QStringLiteral("reviewAddToDeck"));
        QCOMPARE(deck->text(), QStringLiteral("Add selected to deck"));
        QVERIFY(!deck->isEnabled());
        // Selection goes by trimmed key, so H7225 covers both entries that share it. With G3056
        // added the button says 2, though three entries are behind those keys.
        review->setSelected(QStringLiteral("H7225"), true);
        review->setSelected(QStringLiteral("G3056"), true);
        QCOMPARE(deck->text(), QStringLiteral("Add 2 to deck"));
        // One candidate per key, the later entry's, where the key came first.
        const auto candidates = selectedReviewCandidates(entries, review->selection());
        QCOMPARE(candidates.size(), size_t(2));
        QCOMPARE(candidates[0].lemma.value_or(QString()), QStringLiteral("רֵאשִׁית"));
        QCOMPARE(candidates[1].strongsKey, QStringLiteral("G3056"));
        saveThemeShots(frame, QStringLiteral("game-review"), [] {});

        // Back never returns into the game: it leads on to the results.
        QVERIFY(!runTask(frame.navigator().maybePop()));
        QVERIFY(waitUntil([&] { return frame.result() != nullptr; }));
        QCOMPARE(frame.names(), QStringList({"/", "/play", GameResultScreen::kRouteName}));
    }

    void legibleColor_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QColor>("surface");
        QTest::addColumn<QString>("expect");   // "same", "moved", "black87", "white"
        QTest::newRow("legible already") << QColor(0, 0, 139) << QColor(Qt::white) << "same";
        QTest::newRow("pale grey on light") << QColor(230, 230, 230) << QColor(Qt::white) << "moved";
        QTest::newRow("navy on dark") << QColor(0, 0, 90) << QColor(18, 18, 18) << "moved";
        // Darkened as far as the range for light surfaces goes, yellow still falls short of a
        // contrast of 3, so the colour gives way to near-black text.
        QTest::newRow("yellow stays too light") << QColor(255, 235, 59) << QColor(255, 251, 245) << "black87";
        // This row and the next lie on either side of the dark and light limit. Grey 155 has a
        // luminance near 0.328, and 0.378 squared is about 0.143, so it counts as dark. Grey 160
        // has about 0.352, and 0.402 squared is about 0.161, so it counts as light.
        QTest::newRow("grey on a mid-dark surface") << QColor(150, 150, 150) << QColor(155, 155, 155) << "white";
        QTest::newRow("grey on a mid-light surface") << QColor(150, 150, 150) << QColor(160, 160, 160) << "black87";
    }

    void legibleColor()
    {
        QFETCH(QColor, color);
        QFETCH(QColor, surface);
        QFETCH(QString, expect);
        const QColor got = legibleReviewColor(color, surface);
        const double l = relativeLuminance(surface);
        // A surface counts as dark when the square of its luminance plus 0.05 is at most 0.15,
        // which puts the limit near a luminance of 0.337. The side decides which lightness range
        // and which fallback apply.
        const bool dark = (l + 0.05) * (l + 0.05) <= 0.15;
        if (expect == "same") {
            QCOMPARE(got, color);
        } else if (expect == "moved") {
            // A moved colour must reach a contrast of 3; one that cannot is expected to fall back
            // to white or black.
            QVERIFY(contrastRatio(got, surface) >= 3.0);
            const QColor hsl = got.toHsl();
            // Grey has no saturation of its own, so this shows that a moved colour is also given a
            // minimum of it. The 0.01 here and below allows for rounding when the colour is
            // converted.
            QVERIFY(hsl.hslSaturationF() >= 0.45f - 0.01f);
            // Dark surfaces need a light colour and light ones a dark colour. Navy starts at a
            // lightness near 0.18 and must rise to at least 0.68, while the pale grey starts near
            // 0.90 and must drop to 0.38 or less.
            if (dark)
                QVERIFY(hsl.lightnessF() >= 0.68f - 0.01f && hsl.lightnessF() <= 0.92f + 0.01f);
            else
                QVERIFY(hsl.lightnessF() >= 0.20f - 0.01f && hsl.lightnessF() <= 0.38f + 0.01f);
        } else if (expect == "white") {
            QCOMPARE(got, QColor(Qt::white));
        } else {
            // The mask drops the alpha byte, so the colour is compared as pure black and its
            // opacity separately. Rounding to whole percent absorbs the small error of storing
            // 0.87.
            QCOMPARE(got.rgb() & 0xffffff, 0u);
            QCOMPARE(qRound(got.alphaF() * 100), 87);
        }
    }
};

ZYV_QTEST_MAIN(TestGameOutroResult)
} // namespace tst_game_outro_result
#include "tst_game_outro_result.moc"
