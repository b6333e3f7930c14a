// Game sessions: points, streaks and credit per answer, results and their times, context answers,
// carried study points and the single-flight save of a study leg.
#include "core/progression/scoring_v2/scoring_session_buffer.h"
#include "features/play/models/game_result.h"
#include "features/play/models/game_session.h"
#include "support/task_runner.h"
#include "support/test_main.h"

#include <QCoroTimer>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace zyv;
using namespace zyv::test;
using namespace std::chrono_literals;

namespace {

// The last three digits matter: an id built from milliseconds would end in 123000 instead of
// 123456, and the identity test would notice.
const UtcTime kStart = UtcTime::fromMicros(1767225600123456);

// A clock the test moves by hand.
struct ManualClock {
    // The time is shared, not copied. A session holds its own copy of the clock function, yet sees
    // each advance made here, because both point to the same value.
    std::shared_ptr<UtcTime> now = std::make_shared<UtcTime>(kStart);
    Clock clock() const
    {
        // The lambda holds its own reference to the time, so a clock handed to a session stays
        // valid even after the ManualClock is gone.
        return [n = now] { return *n; };
    }
    // Can be const because it changes the shared time and not the pointer. Time moves only through
    // this call, which makes the elapsed seconds in these tests exact.
    void advance(std::chrono::microseconds d) const { *now = now->addMicros(d.count()); }
};

// Metadata with weights that the profile tests read back. Hebrew and Greek skills are both present
// whatever languages are passed, and the two differ in length and value so that a mix-up would
// show.
GameMetadata game(const QString& id = QStringLiteral("ruror"),
                  std::vector<BiblicalLanguage> languages = {BiblicalLanguage::hebrew, BiblicalLanguage::greek})
{
    GameMetadata g;
    g.id = id;
    g.category = GameCategory::vocabulary;
    g.languages = std::move(languages);
    g.contributionProfile.languageSkills = {
        {BiblicalLanguage::hebrew, {{LanguageSkill::vocabulary, 0.85}, {LanguageSkill::reading, 0.15}}},
        {BiblicalLanguage::greek, {{LanguageSkill::vocabulary, 0.7}}}};
    g.contributionProfile.contextWeight = 0.2;
    return g;
}

// Sets nothing but the clock; tests that need languages or a write guard add them to the returned
// options.
GameSession::Options at(const ManualClock& clock)
{
    GameSession::Options o;
    o.clock = clock.clock();
    return o;
}

} // namespace

// Each test makes its own clock and session, so no state passes between them. A session takes its
// start from the clock, collects answers, and turns into a result through finish(), after which
// its score is frozen. The study save builds on the same result and runs as a coroutine.
class TestGameSession : public QObject {
    Q_OBJECT

private slots:
    void identityAndLanguages()
    {
        ManualClock clock;
        GameSession session(game(), PracticeOrigin::focusOrigin(), at(clock));
        // Microseconds, which a millisecond clock would lose.
        QCOMPARE(session.sessionId(), QStringLiteral("ruror-1767225600123456"));
        // Without an explicit choice the session takes the game's languages in the game's order;
        // the option below narrows them to one.
        QCOMPARE(session.activeLanguages(), (std::vector{BiblicalLanguage::hebrew, BiblicalLanguage::greek}));
        GameSession::Options greekOnly = at(clock);
        greekOnly.activeLanguages = std::vector{BiblicalLanguage::greek};
        QCOMPARE(GameSession(game(), PracticeOrigin::focusOrigin(), greekOnly).activeLanguages(),
                 std::vector{BiblicalLanguage::greek});
    }

    // Each row: a run of answers "c"/"w" with one argument set, the score, best streak and credit after.
    void recordAnswer_data()
    {
        QTest::addColumn<QString>("answers");
        QTest::addColumn<qint64>("basePoints");
        QTest::addColumn<qint64>("penalty");
        QTest::addColumn<bool>("streakBonus");
        QTest::addColumn<double>("override");   // NaN: none
        QTest::addColumn<qint64>("score");
        QTest::addColumn<qint64>("bestStreak");
        QTest::addColumn<double>("credit");
        const double none = qQNaN();
        // Each further right answer in a row adds 10 more than the last: 100 + 110 + 120 + 130 =
        // 460. The streak bonus raises the score but not the credit, which stays at 1 per answer.
        QTest::newRow("streak 100 110 120 130") << "cccc" << qint64(100) << qint64(0) << true << none << qint64(460)
                                                << qint64(4) << 4.0;
        // 460 - 20 = 440, and the miss ends the streak, so the next right answer brings a plain
        // 100 and makes 540. The best streak stays 4, and the miss takes no credit away.
        QTest::newRow("penalty 20 then 100 again") << "ccccwc" << qint64(100) << qint64(20) << true << none
                                                   << qint64(540) << qint64(4) << 5.0;
        // 100 - 500 would be negative, so the score stops at 0. The credit already earned survives
        // the penalty.
        QTest::newRow("penalty above the score") << "cw" << qint64(100) << qint64(500) << true << none << qint64(0)
                                                 << qint64(1) << 1.0;
        // The streak is still counted to 3; it just adds no points.
        QTest::newRow("no streak bonus") << "ccc" << qint64(100) << qint64(0) << false << none << qint64(300)
                                         << qint64(3) << 3.0;
        // Credit follows the base points as a share of 100 but has a floor: 10 points would be 0.1
        // and count as 0.25. The next rows show 60 giving 0.6 and 150 capped at 1.
        QTest::newRow("credit of base 10") << "c" << qint64(10) << qint64(0) << true << none << qint64(10) << qint64(1)
                                           << 0.25;
        QTest::newRow("credit of base 60") << "c" << qint64(60) << qint64(0) << true << none << qint64(60) << qint64(1)
                                           << 0.6;
        QTest::newRow("credit of base 150") << "c" << qint64(150) << qint64(0) << true << none << qint64(150)
                                            << qint64(1) << 1.0;
        // Zero is the exception to the floor: an answer worth nothing earns no credit, though it
        // still lengthens the streak.
        QTest::newRow("credit of base 0") << "c" << qint64(0) << qint64(0) << true << none << qint64(0) << qint64(1)
                                          << 0.0;
        // An override replaces the credit worked out from the points and is clamped to the range 0
        // to 1, here from 1.7 to 1. The score doesn't change with it.
        QTest::newRow("override 1.7") << "c" << qint64(100) << qint64(0) << true << 1.7 << qint64(100) << qint64(1)
                                      << 1.0;
        QTest::newRow("override -0.5") << "c" << qint64(100) << qint64(0) << true << -0.5 << qint64(100) << qint64(1)
                                       << 0.0;
        // A wrong answer normally earns no credit; an override can grant part of it, while score
        // and streak stay at 0.
        QTest::newRow("override on a wrong answer") << "w" << qint64(100) << qint64(0) << true << 0.4 << qint64(0)
                                                    << qint64(0) << 0.4;
    }

    void recordAnswer()
    {
        QFETCH(QString, answers);
        QFETCH(qint64, basePoints);
        QFETCH(qint64, penalty);
        QFETCH(bool, streakBonus);
        QFETCH(double, override);
        QFETCH(qint64, score);
        QFETCH(qint64, bestStreak);
        QFETCH(double, credit);
        ManualClock clock;
        GameSession session(game(), PracticeOrigin::focusOrigin(), at(clock));
        GameSession::Answer answer;
        answer.basePoints = basePoints;
        answer.wrongPenalty = penalty;
        answer.allowStreakBonus = streakBonus;
        // NaN is unequal even to itself, so it has to be tested with qIsNaN. For such a row the
        // optional stays unset and the credit comes from the base points.
        if (!qIsNaN(override))
            answer.progressionCreditOverride = override;
        // The row's one argument set is reused for each letter, so a penalty takes effect only on
        // "w" and base points only on "c".
        for (const QChar c : answers)
            session.recordAnswer(c == QLatin1Char('c'), answer);
        QCOMPARE(session.score(), score);
        QCOMPARE(session.bestStreak(), bestStreak);
        QCOMPARE(session.answeredCount(), qint64(answers.size()));
        // Each answer is one opportunity, right or wrong. This is the total that earned credit is
        // measured against.
        QCOMPARE(session.creditOpportunities(), double(answers.size()));
        // Credit is a sum of fractions such as 0.6, which a double can't hold exactly, hence the
        // tolerance.
        QVERIFY(qAbs(session.progressionCredit() - credit) < 1e-9);

        // Nothing counts after the end.
        session.finish();
        session.recordAnswer(true, answer);
        QCOMPARE(session.score(), score);
        QCOMPARE(session.answeredCount(), qint64(answers.size()));
    }

    void pointsBeyondThirtyTwoBits()
    {
        ManualClock clock;
        GameSession session(game(), PracticeOrigin::focusOrigin(), at(clock));
        GameSession::Answer big;
        // The cast comes before the shift because 3 << 30 = 3221225472 doesn't fit a signed 32-bit
        // int.
        big.basePoints = int64_t(3) << 30;
        session.recordAnswer(true, big);
        session.recordAnswer(true, big);
        // Twice the base is 6442450944, too large even for an unsigned 32-bit number. The extra 10
        // is the streak bonus of the second answer: a fixed step, not a share of the base.
        QCOMPARE(session.score(), (int64_t(3) << 31) + 10);
        QCOMPARE(session.finish()->score, (int64_t(3) << 31) + 10);
    }

    // A game's own total (a clock's points) sets the score without counting an answer.
    void setScore()
    {
        ManualClock clock;
        GameSession session(game(), PracticeOrigin::focusOrigin(), at(clock));
        // The way a game counts points up: read the score, add to it and set the total again.
        session.setScore(session.score() + 1);
        QCOMPARE(session.score(), int64_t(1));
        QCOMPARE(session.answeredCount(), int64_t(0));
        session.setScore(-5);
        QCOMPARE(session.score(), int64_t(0));
        // Totals are held between 0 and kMaxPoints, so one point above the limit is cut back to
        // it.
        session.setScore(GameSession::kMaxPoints + 1);
        QCOMPARE(session.score(), GameSession::kMaxPoints);
        session.setScore(7);
        QCOMPARE(session.finish()->score, int64_t(7));
        // A finished session ignores a new total, so the score shown can't drift from the result
        // already handed out.
        session.setScore(9);
        QCOMPARE(session.score(), int64_t(7));
    }

    // A finish bonus: added to the answers' points, clamped like them, not an answer itself.
    void addBonus()
    {
        ManualClock clock;
        GameSession session(game(), PracticeOrigin::focusOrigin(), at(clock));
        GameAnswer answer;
        answer.basePoints = 65;
        session.recordAnswer(true, answer);
        // 65 + 70 = 135. The answer count and the streak stay at 1, which tells a bonus from an
        // answer.
        session.addBonus(70);
        QCOMPARE(session.score(), int64_t(135));
        QCOMPARE(session.answeredCount(), int64_t(1));
        QCOMPARE(session.streak(), int64_t(1));
        session.addBonus(GameSession::kMaxPoints);
        QCOMPARE(session.score(), GameSession::kMaxPoints);
        // From the maximum this would end at -5, so the lower limit applies and leaves 0.
        session.addBonus(-GameSession::kMaxPoints - 5);
        QCOMPARE(session.score(), int64_t(0));
        session.addBonus(12);
        QCOMPARE(session.finish()->score, int64_t(12));
        // As with answers, a bonus that comes after finish() is dropped.
        session.addBonus(5);
        QCOMPARE(session.score(), int64_t(12));
    }

    void resultWithoutAnswers()
    {
        ManualClock clock;
        GameSession session(game(), PracticeOrigin::focusOrigin(), at(clock));
        clock.advance(5s);
        const auto result = session.toResult();
        QCOMPARE(result->score, 0);
        QCOMPARE(result->totalCount, 0);
        QCOMPARE(result->maxStreak, 0);
        // No answers means no credit value at all, which differs from a credit of 0 for answers
        // that were all wrong.
        QVERIFY(!result->progressionCredit);
        QCOMPARE(result->elapsedSeconds, 5);
        QCOMPARE(result->reservedA, 4);
        QCOMPARE(result->reservedB, 4);
        QCOMPARE(result->contextXpBase, 100);
        // toResult of an open session ends "now" but leaves it open.
        QVERIFY(!session.endedAt());
        // With no answers there is nothing to divide by; the accuracy is then defined as 0 and not
        // NaN.
        QCOMPARE(result->toProgressionGameResult().accuracy(), 0.0);
    }

    void elapsedTime_data()
    {
        QTest::addColumn<qint64>("playedMs");
        QTest::addColumn<qint64>("excludedMs");
        QTest::addColumn<qint64>("seconds");
        // Seconds are cut, not rounded: 100.999 s count as 100.
        QTest::newRow("nothing excluded") << qint64(100999) << qint64(0) << qint64(100);
        QTest::newRow("90 of 100 s excluded") << qint64(100000) << qint64(90000) << qint64(10);
        // 100 s minus 150 s would be -50; elapsed time stops at 0.
        QTest::newRow("more excluded than played") << qint64(100000) << qint64(150000) << qint64(0);
        // Subtracting -50 s would stretch the time to 150 s, so a negative exclusion has no
        // effect.
        QTest::newRow("a negative exclusion is ignored") << qint64(100000) << qint64(-50000) << qint64(100);
    }

    void elapsedTime()
    {
        QFETCH(qint64, playedMs);
        QFETCH(qint64, excludedMs);
        QFETCH(qint64, seconds);
        ManualClock clock;
        GameSession session(game(), PracticeOrigin::focusOrigin(), at(clock));
        clock.advance(std::chrono::milliseconds(playedMs));
        // The exclusion is reported after the time has passed and before finish(), which works out
        // the elapsed seconds from start, end and excluded time.
        session.excludeStudyTime(std::chrono::milliseconds(excludedMs));
        QCOMPARE(session.finish()->elapsedSeconds, seconds);
    }

    // The first finish() fixes the end at 3 s. The second comes at 10 s on the clock and must
    // still report 3, so that a repeated call can't lengthen the play.
    void finishTwiceKeepsTheEnd()
    {
        ManualClock clock;
        GameSession session(game(), PracticeOrigin::focusOrigin(), at(clock));
        session.recordAnswer(true);
        session.recordAnswer(false);
        clock.advance(3s);
        const auto first = session.finish();
        clock.advance(7s);
        const auto second = session.finish();
        QCOMPARE(second->playedAt, first->playedAt);
        QCOMPARE(first->playedAt, kStart.addSeconds(3));
        QCOMPARE(second->elapsedSeconds, 3);
        // The result holds credit as a share of the opportunities: one full credit from two
        // answers is 0.5.
        QCOMPARE(*second->progressionCredit, 0.5);
        QCOMPARE(second->toProgressionGameResult().accuracy(), 0.5);
        QCOMPARE(second->startedAt, kStart);
        // Result and session refer to the same scoring buffer, not to a copy, so writes queued in
        // the session can be flushed through the result.
        QCOMPARE(second->scoring, session.scoringShared());
    }

    void contextReferences()
    {
        ManualClock clock;
        GameSession quiz(game(QStringLiteral("ruzod")), PracticeOrigin::focusOrigin(), at(clock));
        // A reference needs three parts joined by colons, none of them zero, with no leading zero
        // and no space. Anything else is dropped without an error.
        for (const char* bad : {"0:1:1", "1:1", "01:1:1", "1:1:1 ", "1:0:1"})
            quiz.recordContextKnowledge({QString::fromLatin1(bad), true, false});
        QVERIFY(quiz.contextResponses().empty());
        quiz.recordContextKnowledge({QStringLiteral("1:1:1"), true, false});
        quiz.recordContextKnowledge({QStringLiteral("43:3:16"), false, true});
        // The second response for 1:1:1 has the opposite flags and is ignored: the first answer
        // for a verse stands, and the order of first answers is kept.
        quiz.recordContextKnowledge({QStringLiteral("1:1:1"), false, true});
        const auto result = quiz.finish();
        QCOMPARE(result->contextResponses,
                 (std::vector<ContextKnowledgeResponse>{{QStringLiteral("1:1:1"), true, false},
                                                        {QStringLiteral("43:3:16"), false, true}}));
        QCOMPARE(result->contextResponses.back().toList().dump(), std::string(R"(["43:3:16",false,true])"));

        // Same metadata but for the id: this game doesn't collect context answers, so even a valid
        // reference leaves the list empty.
        GameSession other(game(), PracticeOrigin::focusOrigin(), at(clock));
        other.recordContextKnowledge({QStringLiteral("1:1:1"), true, false});
        QVERIFY(other.contextResponses().empty());
    }

    void carriedStudyScore()
    {
        ManualClock clock;
        GameSession first(game(), PracticeOrigin::focusOrigin(), at(clock));
        GameSession::Answer a;
        a.allowStreakBonus = false;
        a.basePoints = 300;
        first.recordAnswer(true, a);
        GameSession second(game(), PracticeOrigin::focusOrigin(), at(clock));
        // What is carried is the total on display, not the leg's own score. The second leg shows
        // 300 + 200 = 500 and the third carries those 500; carrying own scores alone would lose
        // the first 300.
        second.carryStudyScore(first);
        a.basePoints = 200;
        second.recordAnswer(true, a);
        GameSession third(game(), PracticeOrigin::focusOrigin(), at(clock));
        third.carryStudyScore(second);
        a.basePoints = 100;
        third.recordAnswer(true, a);
        QCOMPARE(third.carriedScore(), 500);
        QCOMPARE(third.displayScore(), 600);
        // The carried points stay out of the result.
        QCOMPARE(third.finish()->score, 100);
    }

    void activeProfile()
    {
        ManualClock clock;
        GameSession::Options greekOnly = at(clock);
        greekOnly.activeLanguages = std::vector{BiblicalLanguage::greek};
        const auto greek = GameSession(game(), PracticeOrigin::focusOrigin(), greekOnly).finish();
        const ProgressionContributionProfile profile = greek->activeContributionProfile();
        // The game has skills for two languages, but the session's choice filters them to Greek.
        // The context weight belongs to no language and passes through unchanged.
        QCOMPARE(profile.languageSkills.size(), size_t(1));
        QCOMPARE(profile.languageSkills.front().first, BiblicalLanguage::greek);
        QCOMPARE(profile.weight(BiblicalLanguage::greek, LanguageSkill::vocabulary), std::optional<double>(0.7));
        QCOMPARE(profile.contextWeight, 0.2);
        QVERIFY(greek->affectsContext());
        QVERIFY(greek->affectsLanguageSkills());

        // The active languages' order, not the game's.
        GameSession::Options reversed = at(clock);
        reversed.activeLanguages = std::vector{BiblicalLanguage::greek, BiblicalLanguage::hebrew};
        const auto both = GameSession(game(), PracticeOrigin::focusOrigin(), reversed).finish();
        QCOMPARE(both->activeContributionProfile().languageSkills.front().first, BiblicalLanguage::greek);

        // A deck session contributes nothing to the general progression: its profile is empty
        // although the game itself has weights. The origin remains readable from the scoring
        // buffer.
        const auto deck = GameSession(game(), PracticeOrigin::deckOrigin(QStringLiteral("d-1")), at(clock)).finish();
        QCOMPARE(deck->activeContributionProfile(), ProgressionContributionProfile::empty());
        QVERIFY(!deck->affectsContext());
        QVERIFY(!deck->affectsLanguageSkills());
        QCOMPARE(deck->scoring->origin(), PracticeOrigin::deckOrigin(QStringLiteral("d-1")));
    }

    void studyCompletionRunsOnce()
    {
        ManualClock clock;
        GameSession session(game(), PracticeOrigin::focusOrigin(), at(clock));
        session.recordAnswer(true);
        int saves = 0;
        std::shared_ptr<const GameResult> saved;
        // This coroutine reads its captures from the lambda object after it resumes, so saver and
        // the locals it refers to must stay alive until the tasks have finished.
        const GameSession::Saver saver = [&](std::shared_ptr<const GameResult> result) -> QCoro::Task<> {
            ++saves;
            saved = result;
            // The pause keeps the first save unfinished while the second call arrives. A save that
            // ended at once would not show whether calls in flight are joined.
            co_await QCoro::sleepFor(20ms);
        };
        // Both calls are made before either is awaited, so the second has to join the running save
        // and not start its own.
        auto first = session.completeStudySession(saver);
        auto second = session.completeStudySession(saver);
        runTask(std::move(first));
        runTask(std::move(second));
        QCOMPARE(saves, 1);
        QVERIFY(session.studySessionCommitted());
        // After success a further call shares the finished run.
        runTask(session.completeStudySession(saver));
        QCOMPARE(saves, 1);
        // A right answer with default arguments is worth 100 points.
        QCOMPARE(saved->score, 100);
    }

    void failedStudySaveRunsAgain()
    {
        ManualClock clock;
        GameSession session(game(), PracticeOrigin::focusOrigin(), at(clock));
        session.recordAnswer(true);
        std::vector<std::shared_ptr<const GameResult>> attempts;
        const GameSession::Saver saver = [&](std::shared_ptr<const GameResult> result) -> QCoro::Task<> {
            attempts.push_back(result);
            co_await QCoro::sleepFor(1ms);
            // The size is read after the push, so the first attempt fails and the later one
            // succeeds. Failing after a suspension makes the error arrive through the awaited
            // task.
            if (attempts.size() == 1)
                throw std::runtime_error("disk full");
        };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(session.completeStudySession(saver)));
        // A failed save must leave the session uncommitted and free the single-flight slot, or the
        // retry would only share the old error.
        QVERIFY(!session.studySessionCommitted());
        // Moves the clock between the attempts. If the retry took a fresh end time, its playedAt
        // would be 10 s later than the first one's.
        clock.advance(10s);
        runTask(session.completeStudySession(saver));
        QCOMPARE(attempts.size(), size_t(2));
        QVERIFY(session.studySessionCommitted());
        QCOMPARE(attempts[1]->playedAt, attempts[0]->playedAt);
        // The same id and end show that the retry saves the same leg, not a new one.
        QCOMPARE(attempts[1]->sessionId, attempts[0]->sessionId);
    }

    // The outro deletes the game page (and its session) while the save still flushes the buffer.
    void resultFlushesAfterItsSessionIsGone()
    {
        ManualClock clock;
        // Held by pointer so that the test can destroy the session at a chosen moment.
        auto session = std::make_unique<GameSession>(game(), PracticeOrigin::focusOrigin(), at(clock));
        bool written = false;
        session->scoring().queueLocalProgress(QStringLiteral("deck:1"), [&written]() -> QCoro::Task<> {
            co_await QCoro::sleepFor(10ms);
            written = true;
        });
        const std::shared_ptr<const GameResult> result = session->finish();
        // Order matters: the result is taken first, then the session goes, and only then is the
        // buffer flushed. The result's share in the buffer is what keeps the queued write alive.
        session.reset();
        runTask(result->scoring->flushLocalProgress());
        QVERIFY(written);
    }

    void writeGuardReachesTheBuffer()
    {
        ManualClock clock;
        int calls = 0;
        GameSession::Options o = at(clock);
        o.scoringWriteGuard = [&calls] { ++calls; };
        GameSession session(game(), PracticeOrigin::ownContentOrigin(), o);
        // The guard is called once through the session and once through its buffer. A count of 2
        // shows that both lead to the same function given in the options.
        session.scoringWriteGuard()();
        session.scoring().writeGuard()();
        QCOMPARE(calls, 2);
        QCOMPARE(session.scoring().origin(), PracticeOrigin::ownContentOrigin());
    }
};

ZYV_QTEST_GUILESS_MAIN(TestGameSession)
#include "tst_game_session.moc"
