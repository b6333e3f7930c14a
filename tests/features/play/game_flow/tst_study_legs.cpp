// Which rounds a deck study plays, the unplayable-card notice, the pair games' frequency bands,
// the next leg's batch and the failure to continue.
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/user_data/user_database.h"
#include "features/play/game_flow/study_legs.h"
#include "platform/errors/user_facing_error.h"
#include "support/error_text.h"
#include "support/fixture_corpus.h"
#include "support/game_hooks_fixture.h"
#include "support/game_page_harness.h"
#include "support/test_gloss_game.h"
#include "support/test_main.h"

#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace zyv;
using namespace zyv::test;

namespace {

// Checks how a study leg is put together: which rounds are scheduled for a scope, which entries a
// pair game asks for, how the next batch is built and what is shown when continuing fails. Most
// tests hand plain data to one function and compare what comes back; those that need services or a
// page make their own fixture or harness inside the test. Round holds just what the scheduler
// needs: it reads the card through keyOf, and the tests tell rounds apart by id. Only the test
// that saves a completed leg needs the real corpus, and it skips without it.
struct Round {
    QString id;
    // Empty for a round that belongs to no card. leadingZerosFormOneGroup puts such a round among
    // the others and expects it not to be picked for the deck.
    std::optional<QString> key;
};

// Makes the id from the key, so H7 gives round-H7 and the ids alone tell which cards were played.
// Every round made here has a key of its own; rounds without a key, or several for one card, are
// written out in the test that needs them.
std::vector<Round> roundsFor(const QStringList& keys)
{
    std::vector<Round> rounds;
    for (const QString& key : keys)
        rounds.push_back({QStringLiteral("round-") + key, key});
    return rounds;
}

// Hands over the key as it stands, without evening out zeros or case, so that matching H0430 to
// H430 is left to the scheduler.
std::optional<QString> keyOf(const Round& round) { return round.key; }

// Keeps order and duplicates, so comparing two lists checks the order as well. Where the order is
// free, the caller puts the ids into a set first.
QStringList idsOf(const std::vector<Round>& rounds)
{
    QStringList ids;
    for (const Round& r : rounds)
        ids << r.id;
    return ids;
}

// Both ends are included: 1 to 3 gives H1, H2, H3. If from is greater than to, the list is empty.
QStringList numberedKeys(int from, int to)
{
    QStringList keys;
    for (int i = from; i <= to; ++i)
        keys << QStringLiteral("H%1").arg(i);
    return keys;
}

// The 3 is what remains of the 12 deck cards after the 9 with rounds in the tests below; changing
// either number there changes this text.
const QString kNotice3 = QStringLiteral(
    "3 deck cards did not yield a playable task in this batch. Their progress is unchanged.");

// The corpus repository of the fixture corpus, recording how many LXX entries it is asked for.
class RecordingBible final : public BibleRepository {
public:
    using BibleRepository::BibleRepository;
    // Not a coroutine itself, so the limit is noted at the call and not when the task is awaited.
    // The entries still come from the real query of the base class.
    QCoro::Task<std::vector<LexiconEntry>> lxxLexiconEntries(int limit) override
    {
        limits.push_back(limit);
        return BibleRepository::lxxLexiconEntries(limit);
    }
    // In call order and with repeats. lxxRequests compares the whole list, so one request too many
    // fails as surely as a wrong limit.
    std::vector<int> limits;
};

} // namespace

// Qt Test runs each private slot as a test of its own, once per row if a slot of the same name
// with _data stands beside it. The static helpers stay above the slots section so that they are
// not taken for tests.
class TestStudyLegs : public QObject {
    Q_OBJECT

    static std::vector<Round> schedule(GameHooksFixture& f, const StudyScope& scope, const std::vector<Round>& rounds,
                                       int count = 10)
    {
        // The key function and the skill are the same for all tests, which leaves the fixture, the
        // scope, the rounds and the count to decide the outcome.
        return scheduleAnswerableRounds<Round>(f.context(), scope, rounds, count, keyOf, LanguageSkill::vocabulary);
    }

    // The notice comes after the frame.
    static QString noticeAfterFrame(GameHooksFixture& f)
    {
        // Right after scheduling the text is still empty, as unplayableNotice checks; the event
        // loop has to turn once before the notice can be read.
        QCoreApplication::processEvents();
        const QString text = f.snackText();
        // Hidden so that the next call can't read the same notice again. An empty text then means
        // that nothing new was shown.
        f.frame->frame->snackBar().hide();
        return text;
    }

private slots:
    // A default scope names no deck, so there is nothing to plan: all 15 rounds come back in their
    // order, and the count of 10 does not cut them.
    void focusScopePassesRoundsUnchanged()
    {
        GameHooksFixture f;
        const auto rounds = roundsFor(numberedKeys(1, 15));
        QCOMPARE(idsOf(schedule(f, StudyScope(), rounds)), idsOf(rounds));
    }

    // With no pool builder among the services there is no planner, and the rounds are merely cut
    // to the count: the first 10 of 15, in order. The deck holds just H1 to H3, so the result also
    // shows that its cards do not filter the rounds in this case.
    void deckWithoutPlannerPlaysFirstCount()
    {
        GameHooksFixture f({.poolBuilder = false, .evidence = true});
        const VocabDeck deck = f.deckOf(numberedKeys(1, 3));
        const auto rounds = roundsFor(numberedKeys(1, 15));
        QCOMPARE(idsOf(schedule(f, GameHooksFixture::deckScope(deck), rounds)), idsOf(rounds).mid(0, 10));
    }

    // 12 cards, 9 with rounds: every planned round is one of a card's, and the notice shows once
    // per deck and game on the page until a pool retry.
    void unplayableNotice()
    {
        GameHooksFixture f;
        const VocabDeck deck = f.deckOf(numberedKeys(1, 12));
        const StudyScope scope = GameHooksFixture::deckScope(deck);
        // H10, H11 and H12 are left without a round, which makes the three cards of the notice.
        const auto rounds = roundsFor(numberedKeys(1, 9));

        const auto played = schedule(f, scope, rounds);
        // The count asks for 10, but only 9 cards can be played. The leg gets shorter instead of
        // repeating a round to fill the gap, which the 9 different ids confirm.
        QCOMPARE(played.size(), size_t(9));
        const QStringList ids = idsOf(played);
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), 9);
        QCOMPARE(f.snackText(), QString());
        QCOMPARE(noticeAfterFrame(f), kNotice3);
        // The key names the deck, the game and the kind of notice. That is why the same deck
        // brings a second notice under ruror but not under zidiz.
        QVERIFY(f.noticeKeys.contains(deck.deckId + QStringLiteral(":zidiz:unplayable")));

        // Same deck and same game: the rounds are scheduled again, but the key is already known
        // and the page stays quiet.
        schedule(f, scope, rounds);
        QCOMPARE(noticeAfterFrame(f), QString());

        // Another game on the same page has a notice of its own.
        schedule(f, GameHooksFixture::deckScope(deck, QStringLiteral("ruror")), rounds);
        QCOMPARE(noticeAfterFrame(f), kNotice3);

        // A retry of the pool makes the page forget which notices it has shown, so the next
        // schedule may report the three cards once more.
        GamePoolRetry::of(f.game)->retry();
        schedule(f, scope, rounds);
        QCOMPARE(noticeAfterFrame(f), kNotice3);
    }

    // In curriculum order a card without a round can't be passed over with a notice. Nine rounds
    // are enough for a count of 5, so the first call succeeds without reaching the cards that have
    // none. In the second call H1 has no round, and the plan stops there although H2 to H9 could
    // be played.
    void noNoticeForCurriculumDeck()
    {
        GameHooksFixture f;
        const VocabDeck deck = f.deckOf(numberedKeys(1, 12), VocabDeckStudyOrderMode::curriculum);
        const StudyScope scope = GameHooksFixture::deckScope(deck);
        QCOMPARE(schedule(f, scope, roundsFor(numberedKeys(1, 9)), 5).size(), size_t(5));
        QCOMPARE(noticeAfterFrame(f), QString());
        // The next card in order has no round: the planner refuses, and the load fails with it.
        QVERIFY_THROWS_EXCEPTION(VocabDeckPlanBlocked, schedule(f, scope, roundsFor(numberedKeys(2, 9)), 5));
    }

    // Rounds of H0430 and H430 are one card's; either may be played for it.
    void leadingZerosFormOneGroup()
    {
        // The deck says H430 and the rounds say H0430 and h430, so both the zeros after the letter
        // and the case of the letter have to be ignored when matching.
        GameHooksFixture f;
        const VocabDeck deck = f.deckOf({QStringLiteral("H430")});
        const std::vector<Round> rounds{{QStringLiteral("padded"), QStringLiteral("H0430")},
                                        {QStringLiteral("keyless"), std::nullopt},
                                        {QStringLiteral("plain"), QStringLiteral("h430")}};
        // Which of the two rounds is played may differ from call to call, so scheduling is
        // repeated until both have been seen. If both are equally likely, 40 calls show just one
        // of them about twice in a million million runs. Each call must give exactly one round,
        // since the deck has one card.
        QSet<QString> seen;
        for (int i = 0; i < 40 && seen.size() < 2; ++i) {
            const auto played = schedule(f, GameHooksFixture::deckScope(deck), rounds);
            QCOMPARE(played.size(), size_t(1));
            seen.insert(played.front().id);
        }
        QCOMPARE(seen, (QSet<QString>{QStringLiteral("padded"), QStringLiteral("plain")}));
    }

    // A board keeps its whole pool and marks some items as targets. All four items stay, even H4,
    // which is not in the deck. Targets are H1 and H2, the keys passed in that are deck cards too;
    // H3 is in the deck but not among those keys and stays a plain item. The deck writes H2 as
    // H0002, so the match has to even out the zeros here too.
    void boardPool()
    {
        GameHooksFixture f;
        const VocabDeck deck = f.deckOf({QStringLiteral("H1"), QStringLiteral("H0002"), QStringLiteral("H3")});
        StudyScopePoolResult pool;
        pool.minimumItems = 6;
        pool.requiredTargetKeys = {QStringLiteral("H1")};
        for (const QString& key : {QStringLiteral("H1"), QStringLiteral("H2"), QStringLiteral("H3"), QStringLiteral("H4")}) {
            StudyScopePoolItem item;
            item.id = QStringLiteral("item-") + key;
            VerseWord word;
            word.strongsKey = key;
            item.sourceWord = word;
            pool.items.push_back(item);
        }
        const StudyScopePoolResult board = scheduleBoardPool(f.context(), GameHooksFixture::deckScope(deck), pool, 6,
                                                             {QStringLiteral("H1"), QStringLiteral("H2")}, 1);
        QCOMPARE(board.items.size(), size_t(4));
        // The pool comes in with a minimum of 6, more than its four items; the board leaves with
        // 1, the last argument of the call.
        QCOMPARE(board.minimumItems, 1);
        QCOMPARE(board.targetIds, (QSet<QString>{QStringLiteral("item-H1"), QStringLiteral("item-H2")}));
        // Sorted because the order of these keys is not part of the check. The single H1 that the
        // pool came with has grown to both planned cards.
        QStringList keys = board.requiredTargetKeys;
        keys.sort();
        QCOMPARE(keys, (QStringList{QStringLiteral("H1"), QStringLiteral("H2")}));
    }

    // Low levels ask for frequent words and high levels for rare ones. Neighbouring bands overlap:
    // a word of frequency 20 fits level 2 (from 20), level 3 (8 to 100) and level 4 (up to 25).
    // Levels off the scale get the nearest band, 0 that of level 1 and 9 that of level 5.
    void pairGameDifficulty_data()
    {
        QTest::addColumn<int>("difficulty");
        QTest::addColumn<int>("min");   // -1: unset
        QTest::addColumn<int>("max");
        QTest::newRow("0") << 0 << 50 << -1;
        QTest::newRow("1") << 1 << 50 << -1;
        QTest::newRow("2") << 2 << 20 << -1;
        QTest::newRow("3") << 3 << 8 << 100;
        QTest::newRow("4") << 4 << -1 << 25;
        QTest::newRow("5") << 5 << -1 << 8;
        QTest::newRow("9") << 9 << -1 << 8;
    }

    void pairGameDifficulty()
    {
        QFETCH(int, difficulty);
        QFETCH(int, min);
        QFETCH(int, max);
        StudyScope scope;
        // Has to be a level other than adaptive, since an adaptive scope is handed back unchanged
        // and no band would be set.
        scope.difficulty = StudyDifficulty::medium;
        const StudyScope banded = pairGameDifficultyScope(scope, difficulty);
        // An unset bound turns into the -1 of the data rows, so a bound that appears where none is
        // expected fails the comparison too.
        QCOMPARE(banded.minFrequency.value_or(-1), min);
        QCOMPARE(banded.maxFrequency.value_or(-1), max);
    }

    // Three things keep a scope as it is: adaptive difficulty, a deck as its source, or a
    // frequency bound already set. Each row has exactly one of them, so none can hide behind
    // another.
    void pairGameDifficultyKeepsChosenScopes_data()
    {
        QTest::addColumn<StudyScopeSource>("source");
        QTest::addColumn<StudyDifficulty>("level");
        QTest::addColumn<int>("minFrequency");
        QTest::newRow("adaptive") << StudyScopeSource::focus << StudyDifficulty::adaptive << -1;
        QTest::newRow("deck") << StudyScopeSource::deck << StudyDifficulty::medium << -1;
        QTest::newRow("own bound") << StudyScopeSource::focus << StudyDifficulty::medium << 3;
    }

    void pairGameDifficultyKeepsChosenScopes()
    {
        QFETCH(StudyScopeSource, source);
        QFETCH(StudyDifficulty, level);
        QFETCH(int, minFrequency);
        StudyScope scope;
        scope.source = source;
        scope.difficulty = level;
        if (minFrequency >= 0)
            scope.minFrequency = minFrequency;
        // Level 3 would otherwise set 8 and 100, so a scope that was touched shows up in the
        // comparison. In the last row the bound of 3 must survive and no maximum may join it.
        QVERIFY(pairGameDifficultyScope(scope, 3) == scope);
    }

    // The rows sit close to the edges: 100 equals the maximum and still matches, 7 is one short of
    // the minimum, and 20 falls into the gap between the bands ending at 5 and starting at 50. The
    // second band has no upper end, so 900 is in it.
    void frequencyScope_data()
    {
        QTest::addColumn<int>("frequency");   // -1: none
        QTest::addColumn<bool>("banded");     // the bands 1..5 and 50.., else min 8 max 100
        QTest::addColumn<bool>("matches");
        QTest::newRow("in a band") << 3 << true << true;
        QTest::newRow("between bands") << 20 << true << false;
        QTest::newRow("open band") << 900 << true << true;
        QTest::newRow("within bounds") << 100 << false << true;
        QTest::newRow("below") << 7 << false << false;
        QTest::newRow("missing counts as 0") << -1 << false << false;
    }

    void frequencyScope()
    {
        QFETCH(int, frequency);
        QFETCH(bool, banded);
        QFETCH(bool, matches);
        LexiconEntry entry;
        // Stays unset in the last row, where the entry has to fail the minimum of 8 just as a
        // frequency of 0 would.
        if (frequency >= 0)
            entry.dstrFreq = frequency;
        StudyScope scope;
        if (banded) {
            scope.frequencyRanges = {FrequencyRange{1, 5}, FrequencyRange{50, std::nullopt}};
            // Taken into account, this bound would turn away 3 and 900, which both have to match.
            // They pass only if the bands replace the bound and are not merely added to it.
            scope.minFrequency = 1000;   // the bands win
        } else {
            scope.minFrequency = 8;
            scope.maxFrequency = 100;
        }
        QCOMPARE(entryMatchesFrequencyScope(entry, scope), matches);
    }

    // A pair game asks the corpus for more entries than it wants. The two limits fit four times
    // the wanted number with a floor of 400: 4 x 180 is 720, while 4 x 90 is 360 and is raised to
    // 400. The list handed back is still no longer than the number wanted.
    void lxxRequests()
    {
        // Declared first so that it is destroyed last: the folder is deleted with it, after the
        // locals that use the database inside.
        QTemporaryDir dir;
        const QString corpus = dir.filePath(QStringLiteral("corpus.sqlite"));
        writeFixtureCorpus(corpus, true);
        auto worker = std::make_shared<DbWorker>(sql::Database::open(corpus, {sql::OpenMode::ReadOnly}));
        // The connection is passed as a parameter and not captured. A coroutine keeps its
        // parameters in its own frame, while captures live in the lambda object, which is a
        // temporary here.
        auto bible = std::make_shared<RecordingBible>(
            PendingCorpusConnection([](CorpusConnection w) -> QCoro::Task<CorpusConnection> { co_return w; }(worker)));
        StudyScopePoolDependencies d;
        // Shared and not given away, because the test reads the recorded limits from this same
        // object at the end.
        d.repository = bible;
        const StudyScopePoolBuilder pools(std::move(d));

        runTask(lxxEntriesForPairGame(pools, 90, StudyScope()));
        const auto entries = runTask(lxxEntriesForPairGame(pools, 180, StudyScope()));
        QVERIFY(entries.size() <= 180);
        StudyScope deck;
        deck.source = StudyScopeSource::deck;
        QVERIFY(runTask(lxxEntriesForPairGame(pools, 90, deck)).empty());
        StudyScope greek;
        greek.languageCode = QStringLiteral("G");
        QVERIFY(runTask(lxxEntriesForPairGame(pools, 90, greek)).empty());
        // The deck scope and the one with language code G left no entry: they came back empty
        // without asking the corpus at all.
        QCOMPARE(bible->limits, (std::vector<int>{400, 720}));
    }

    // A second build needs both a recoverable failure and something excluded; if either is
    // missing, the first failure is passed on after one call. When the second build works, the
    // exclusions stay cleared. When it fails too, both are put back, and the caller sees the
    // second failure, not the first.
    void continuousBatch_data()
    {
        QTest::addColumn<bool>("secondFails");
        QTest::addColumn<bool>("recoverable");
        QTest::addColumn<bool>("withExclusions");
        QTest::addColumn<int>("calls");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("exclusionsAfter");
        QTest::newRow("retried without exclusions") << false << true << true << 2 << "batch 2" << 0;
        QTest::newRow("second failure restores") << true << true << true << 2 << "failure 2" << 2;
        QTest::newRow("not recoverable") << false << false << true << 1 << "failure 1" << 2;
        QTest::newRow("nothing excluded") << false << true << false << 1 << "failure 1" << 0;
    }

    // The first build always fails here.
    void continuousBatch()
    {
        QFETCH(bool, secondFails);
        QFETCH(bool, recoverable);
        QFETCH(bool, withExclusions);
        QFETCH(int, calls);
        QFETCH(QString, outcome);
        QFETCH(int, exclusionsAfter);
        // One set for the test, the builder and the function under test, so the builder sees it
        // emptied before the second call.
        auto exclusions = std::make_shared<QSet<QString>>();
        if (withExclusions)
            *exclusions = {QStringLiteral("a"), QStringLiteral("b")};
        auto made = std::make_shared<int>(0);
        auto seenEmpty = std::make_shared<bool>(false);
        // The outer lambda is an ordinary function: at each call it raises the counter and looks
        // whether the set is empty at that moment. The inner one is the coroutine and gets these
        // as plain values, so later changes to the set can't alter what the call saw.
        std::function<QCoro::Task<QString>()> builder = [made, exclusions, secondFails, seenEmpty]() {
            return [](int call, bool fail, bool empty, std::shared_ptr<bool> seen) -> QCoro::Task<QString> {
                if (call == 2)
                    *seen = empty;
                if (call == 1 || fail)
                    throw UserFacingError(QStringLiteral("failure %1").arg(call));
                co_return QStringLiteral("batch %1").arg(call);
            }(++*made, secondFails, exclusions->isEmpty(), seenEmpty);
        };
        QString result;
        const QString error = errorOf([&] {
            result = runTask(buildContinuousStudyBatch<QString>(builder, exclusions,
                                                                [recoverable](std::exception_ptr) { return recoverable; }));
        });
        QCOMPARE(*made, calls);
        // A caught message takes the place of the result, so one column can name either the batch
        // or the failure.
        QCOMPARE(error.isEmpty() ? result : error, outcome);
        QCOMPARE(int(exclusions->size()), exclusionsAfter);
        // The set must have been empty while the second build ran, even in the row where the
        // exclusions are back afterwards; their final number alone would not show that.
        if (calls == 2)
            QVERIFY(*seenEmpty);
    }

    // The wording depends on whether the finished leg is already stored. If not, the learner is
    // told that the answers are kept; if so, that only the next session is missing. Both end with
    // the reason, here disk full.
    void continuationFailure_data()
    {
        QTest::addColumn<bool>("committed");
        QTest::addColumn<QString>("message");
        QTest::newRow("save failed") << false
                                     << "Unable to save this session. Your pending answers are retained: disk full";
        QTest::newRow("next leg failed")
            << true << "The previous session was saved. Unable to prepare the next session: disk full";
    }

    // The message waits with its Retry until pressed, dismissed or replaced.
    void continuationFailure()
    {
        QFETCH(bool, committed);
        QFETCH(QString, message);
        GameHooksFixture f;
        auto session = GameHooksFixture::session();
        // The save handed over does nothing, but it ends without an error, and that is enough for
        // the session to count as committed.
        if (committed)
            runTask(session->completeStudySession([](std::shared_ptr<const GameResult>) -> QCoro::Task<> { co_return; }));
        QCOMPARE(session->studySessionCommitted(), committed);
        SnackBarHost& host = f.frame->frame->snackBar();
        // With an older message already up, the check below also shows that the failure takes its
        // place at once and does not queue behind it.
        host.showMessage(QStringLiteral("older"));
        int retried = 0;
        showStudyContinuationFailure(f.context(), *session, std::make_exception_ptr(UserFacingError(QStringLiteral("disk full"))),
                                     [&retried] { ++retried; });
        QCOMPARE(host.currentText(), message);
        QCOMPARE(host.actionLabel(), QStringLiteral("Retry"));
        // No time limit is running. The short wait that follows could only show that the message
        // does not vanish quickly.
        QCOMPARE(host.remainingMs(), -1);
        QTest::qWait(50);
        QCOMPARE(host.currentText(), message);
        // One press does both: it calls the retry function once and takes the message down.
        host.findChild<QToolButton*>(QStringLiteral("snackBarAction"))->click();
        QCOMPARE(retried, 1);
        QCOMPARE(host.currentText(), QString());
    }

    // A leg is saved once through the play-result service, however often it is completed.
    void completedLegIsSavedOnce()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
        GamePageHarness h;
        const GameMetadata zidiz = *GameCatalog::byId(QStringLiteral("zidiz"));
        auto session = runTask(TestGlossGame::sessionFactory(h.services).create(zidiz, h.scopes().scope()));
        session->recordAnswer(true);
        session->recordAnswer(false);
        const GameHookContext context{h.services, &h.window};
        // Two completions are begun before either is waited for, and a third follows once the leg
        // is saved. So both a completion that overlaps another and one that comes late have to end
        // in the same single save.
        auto first = completeStudySession(context, *session);
        auto second = completeStudySession(context, *session);
        runTask(std::move(first));
        runTask(std::move(second));
        runTask(completeStudySession(context, *session));
        QVERIFY(session->studySessionCommitted());
        sql::Database& db = h.services.get<UserDatabase>().database();
        // Compared with 1 and not with an earlier count, so the harness must start with no zidiz
        // score and no stored operation.
        QCOMPARE(db.queryOne(QStringLiteral("SELECT COUNT(*) FROM game_scores WHERE game_id = 'zidiz'"))->at(0).toLongLong(), 1);
        QCOMPARE(db.queryOne(QStringLiteral("SELECT COUNT(*) FROM play_result_operations"))->at(0).toLongLong(), 1);
    }

    // The same call that reports a full disk with a Retry stays silent when the failure is a
    // StaleScoreSnapshot.
    void staleContinuationShowsNothing()
    {
        GameHooksFixture f;
        auto session = GameHooksFixture::session();
        showStudyContinuationFailure(f.context(), *session, std::make_exception_ptr(StaleScoreSnapshot()), [] {});
        QCOMPARE(f.snackText(), QString());
    }
};

// With Q_OBJECT in a .cpp file, the code that moc makes has to be included in that same file after
// the class, or the test does not link.
ZYV_QTEST_MAIN(TestStudyLegs)
#include "tst_study_legs.moc"
