/*
 * Checks how one answer to a vocabulary card changes stored mastery, and that it does so once. An
 * answer inside a deck updates the card's progress row and writes a checkpoint named after deck,
 * key, skill and question; a repeat of that question is answered from the checkpoint. A guard
 * called around the steps can throw, which must undo both writes. Answers without a deck take
 * another path, with a confidence value and no checkpoint. The last test counts SQL statements
 * through SQLite's trace hook to hold the bulk reads to a fixed number.
 */
#include "core/progression/scoring_v2/scoring_json.h"
#include "core/progression/scoring_v2/scoring_session_buffer.h"
#include "platform/errors/invalid_argument_error.h"
#include "core/user_data/vocab_mastery_service.h"
#include "support/task_runner.h"
#include "vocab_deck_fixture.h"

#include <sqlite3.h>

#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace tst_vocab_mastery {

namespace {

// A type of its own, so that the tests can tell the guard's exception from an error raised by the
// database.
class Stale : public std::runtime_error {
public:
    Stale() : std::runtime_error("stale") {}
};

// Adds the service on top of the deck fixture, whose mastery repository and clock already exist
// when the member is built, because base classes are constructed first. Each test starts with deck
// d holding the one card H7225.
struct MasteryFixture : DeckFixture {
    VocabMasteryService service{mastery, clock};

    MasteryFixture()
    {
        deck(QStringLiteral("d"));
        item(QStringLiteral("d"), QStringLiteral("H7225"));
    }

    // Key and deck id carry blanks, and the key is in lower case, so each answer also exercises
    // the clean-up inside the service. An assisted answer has correct set as well; the flag
    // assisted is what sets it apart from a plain success.
    VocabMasteryAnswer answer(char code, const QString& questionKey, UserDataGuard guard = {})
    {
        VocabMasteryAnswer a;
        a.strongsKey = QStringLiteral(" h7225 ");
        a.correct = code != 'w';
        a.assisted = code == 'a';
        a.deckId = QStringLiteral(" d ");
        a.questionKey = questionKey;
        a.writeGuard = std::move(guard);
        return a;
    }

    // Reads the row back from the repository instead of trusting the service's return value. Empty
    // means no progress was stored for the vocabulary skill.
    std::optional<VocabDeckItemProgress> stored()
    {
        const auto all = mastery.deckProgressForItems(QStringLiteral("d"), {QStringLiteral("H7225")}, LanguageSkill::vocabulary);
        return all.contains(QStringLiteral("H7225")) ? std::optional(all.value(QStringLiteral("H7225"))) : std::nullopt;
    }

    int64_t checkpoints() { return count(QStringLiteral("SELECT COUNT(*) FROM scoring_checkpoints")); }
};

// SQLite calls this as a statement starts, with the statement as third argument and the caller's
// counter as context. Filtering on the table name keeps other statements out of the count.
int traceStatement(unsigned, void* context, void* statement, void*)
{
    const char* text = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    if (text && QByteArray(text).contains("vocab_deck_item_progress"))
        ++*static_cast<int*>(context);
    return 0;
}

} // namespace

class TestVocabMastery : public QObject {
    Q_OBJECT
private slots:
    void deckAnswerSequences_data();
    void deckAnswerSequences();
    void sameQuestionCountsOnce();
    void removedCardIsDiscarded();
    void throwingGuardRollsBackAndRetryAppliesOnce();
    void queuedThroughScoringBuffer();
    void invalidKeyWritesNothing();
    void masteryOutsideDecks();
    void progressQueriesAreChunked();
};

void TestVocabMastery::deckAnswerSequences_data()
{
    // c: correct, w: wrong, a: assisted correct.
    QTest::addColumn<QString>("answers");
    QTest::addColumn<int>("exposure");
    QTest::addColumn<int>("correct");
    QTest::addColumn<int>("miss");
    QTest::addColumn<int>("qualifying");
    QTest::addColumn<int>("streak");
    QTest::addColumn<int>("best");
    QTest::addColumn<bool>("mastered");
    QTest::newRow("first success") << "c" << 1 << 1 << 0 << 1 << 1 << 1 << false;
    QTest::newRow("three successes master") << "ccc" << 3 << 3 << 0 << 3 << 3 << 3 << true;
    // Four successes with a best streak of 2 are enough, so mastery depends on the number of
    // successes and not on three in a row. A miss before mastery ends the streak but leaves the
    // successes standing.
    QTest::newRow("miss before mastery keeps successes") << "ccwcc" << 5 << 4 << 1 << 4 << 2 << 2 << true;
    // After mastery a miss costs more: the qualifying successes fall from 3 to 0 and the card has
    // to be earned again. The correct count and the best streak stay as history.
    QTest::newRow("miss on mastered card resets") << "cccw" << 4 << 3 << 1 << 0 << 0 << 3 << false;
    // Assisted answers raise the exposure count and nothing else, so exposure can exceed correct
    // plus miss, here 4 against 3 and 0.
    QTest::newRow("assisted answer on mastered card") << "ccca" << 4 << 3 << 0 << 3 << 3 << 3 << true;
    QTest::newRow("assisted answers alone") << "aaa" << 3 << 0 << 0 << 0 << 0 << 0 << false;
}

void TestVocabMastery::deckAnswerSequences()
{
    QFETCH(QString, answers);
    MasteryFixture f;
    VocabItemMastery last;
    for (qsizetype i = 0; i < answers.size(); ++i) {
        // A new second for each answer lets lastSeenAt below prove that the last one was recorded.
        // The question key changes too, since a repeated one would not count.
        f.now = f.now.addSeconds(1);
        last = f.service.recordResult(f.answer(answers[i].toLatin1(), QStringLiteral("q%1").arg(i)));
    }
    const auto p = f.stored();
    QVERIFY(p);
    QTEST(int(p->exposureCount), "exposure");
    QTEST(int(p->correctCount), "correct");
    QTEST(int(p->missCount), "miss");
    QTEST(int(p->qualifyingSuccesses), "qualifying");
    QTEST(int(p->currentStreak), "streak");
    QTEST(int(p->bestStreak), "best");
    QTEST(p->mastered, "mastered");
    // After the reset in "cccw" the card is back to learning, not in a separate lapsed state.
    QCOMPARE(p->status, p->mastered ? VocabDeckItemProgressStatus::mastered : VocabDeckItemProgressStatus::learning);
    QCOMPARE(p->skill, std::optional(LanguageSkill::vocabulary));
    QCOMPARE(p->lastSeenAt, std::optional(f.now));
    // The returned record is a view of the stored progress.
    QCOMPARE(last.masteryId, p->progressId);
    QCOMPARE(last.seenCount, p->exposureCount);
    QCOMPARE(last.strongsKey, QStringLiteral("H7225"));
    QCOMPARE(f.checkpoints(), int64_t(answers.size()));
}

void TestVocabMastery::sameQuestionCountsOnce()
{
    MasteryFixture f;
    const auto first = f.service.recordResult(f.answer('c', QStringLiteral("q1")));
    f.now = f.now.addSeconds(5);
    // Different in outcome and five seconds later, but under the same question key. The service
    // returns the first result unchanged, because the checkpoint id does not depend on whether the
    // answer was right.
    const auto again = f.service.recordResult(f.answer('w', QStringLiteral("q1")));
    QCOMPARE(again, first);
    QCOMPARE(f.stored()->exposureCount, int64_t(1));
    QCOMPARE(f.checkpoints(), int64_t(1));
    // The id is built from the cleaned key and deck, so " h7225 " and "H7225" lead to the same
    // checkpoint. Writing the parts as a JSON array keeps their borders clear whatever characters
    // they hold.
    const auto id = SqliteVocabMasteryRepository::checkpointId(QStringLiteral("d"), QStringLiteral("H7225"),
                                                               LanguageSkill::vocabulary, QStringLiteral("q1"));
    QCOMPARE(id, QStringLiteral("deck-mastery:[\"d\",\"H7225\",\"vocabulary\",\"q1\"]"));
    // The payload is the progress map in column order, through the scoring encoder.
    const auto payload = f.db().queryOne(QStringLiteral("SELECT payload FROM scoring_checkpoints"))->text(QStringLiteral("payload"));
    QVERIFY(payload.startsWith(QStringLiteral("{\"skill\":\"vocabulary\",\"qualifying_successes\":1,")));
    QVERIFY(payload.contains(QStringLiteral("\"confidence\":0.0,")));
    // Decoding and encoding must give back the same text, so 0.0 has to survive as a real number
    // and not turn into 0.
    QCOMPARE(encodeScoringJson(decodeScoringJson(payload)), payload);
}

void TestVocabMastery::removedCardIsDiscarded()
{
    MasteryFixture f;
    f.service.recordResult(f.answer('c', QStringLiteral("q1")));
    const auto before = f.stored();
    f.decks.removeItem(QStringLiteral("d"), QStringLiteral("H7225"));
    const auto result = f.service.recordResult(f.answer('c', QStringLiteral("q2")));
    // The first answer was stored with a count of 1, and the second is worked out on top of it.
    // The caller sees 2 while the stored row stays at 1.
    QCOMPARE(result.seenCount, int64_t(2));   // computed, not written
    QCOMPARE(f.stored(), before);
    const auto payload = f.db()
                             .queryOne(QStringLiteral("SELECT payload FROM scoring_checkpoints WHERE checkpoint_id LIKE ?"),
                                       {QStringLiteral("%q2%")})
                             ->text(QStringLiteral("payload"));
    // The checkpoint is written even though the progress is not, with a marker that says why. This
    // is what lets the repeat below be answered without computing again.
    QVERIFY(payload.endsWith(QStringLiteral(",\"discarded\":\"membership_removed\"}")));
    // A repeat of the discarded question gives the same computed progress back.
    QCOMPARE(f.service.recordResult(f.answer('w', QStringLiteral("q2"))).seenCount, int64_t(2));
    // A deleted deck stops writes the same way.
    f.item(QStringLiteral("d"), QStringLiteral("H7225"));
    f.decks.softDeleteDeck(QStringLiteral("d"));
    f.service.recordResult(f.answer('c', QStringLiteral("q3")));
    QCOMPARE(f.stored(), before);
}

// Makes the guard throw at the third, fourth and fifth call in turn, which are the points inside
// the transaction. Each time both the progress and the checkpoint must be gone: a checkpoint left
// behind would make the retry look like a repeat, and the answer would be lost.
void TestVocabMastery::throwingGuardRollsBackAndRetryAppliesOnce()
{
    MasteryFixture f;
    // Calls: before any step, before the transaction, at its start, after the update, at its end.
    for (int failAt : {3, 4, 5}) {
        int calls = 0;
        // The guard is copied into the answer, so it counts through a reference. The counter is
        // declared inside the loop and starts from zero for each failing point.
        UserDataGuard guard = [&calls, failAt] {
            if (++calls == failAt)
                throw Stale();
        };
        QVERIFY_THROWS_EXCEPTION(Stale, f.service.recordResult(f.answer('c', QStringLiteral("q1"), guard)));
        QVERIFY(!f.stored());
        QCOMPARE(f.checkpoints(), int64_t(0));
    }
    // The same question key that failed three times is now applied; the second call finds its
    // checkpoint and adds nothing.
    f.service.recordResult(f.answer('c', QStringLiteral("q1"), [] {}));
    f.service.recordResult(f.answer('c', QStringLiteral("q1"), [] {}));
    QCOMPARE(f.stored()->exposureCount, int64_t(1));
    QCOMPARE(f.checkpoints(), int64_t(1));
}

void TestVocabMastery::queuedThroughScoringBuffer()
{
    MasteryFixture f;
    bool stale = true;
    ScoringSessionBuffer::Options options;
    options.writeGuard = [&stale] {
        if (stale)
            throw Stale();
    };
    ScoringSessionBuffer buffer(options);
    const QString question = buffer.questionKey(QStringLiteral("round-1"));
    f.service.queueResult(buffer, f.answer('c', question));
    f.service.queueResult(buffer, f.answer('w', question));   // a second answer to one prompt is dropped
    // A failed flush throws to the caller but keeps the queued answer, otherwise the next flush
    // would have nothing to store.
    QVERIFY_THROWS_EXCEPTION(Stale, runTask(buffer.flushLocalProgress()));
    QVERIFY(!f.stored());
    stale = false;
    runTask(buffer.flushLocalProgress());
    // The queue is expected to have been used up by the flush before, so flushing again must not
    // count the answer twice.
    runTask(buffer.flushLocalProgress());
    const auto p = f.stored();
    QVERIFY(p);
    QCOMPARE(p->exposureCount, int64_t(1));
    // One correct answer and one exposure show that the first answer was kept and the later wrong
    // one dropped.
    QCOMPARE(p->correctCount, int64_t(1));
}

void TestVocabMastery::invalidKeyWritesNothing()
{
    MasteryFixture f;
    auto a = f.answer('c', QStringLiteral("q1"));
    a.strongsKey = QStringLiteral("X12");
    // Shows that the key is checked before the guard runs for the first time, so a bad key ends
    // the call before any step.
    bool guarded = false;
    a.writeGuard = [&guarded] { guarded = true; };
    try {
        f.service.recordResult(a);
        QFAIL("an invalid key was accepted");
    } catch (const InvalidArgumentError& e) {
        QCOMPARE(e.field(), QStringLiteral("strongsKey"));
        QCOMPARE(e.reason(), QStringLiteral("Invalid Strong key."));
        QCOMPARE(e.value(), std::optional<QString>(QStringLiteral("X12")));
    }
    QVERIFY(!guarded);
    QCOMPARE(f.checkpoints(), int64_t(0));
}

void TestVocabMastery::masteryOutsideDecks()
{
    MasteryFixture f;
    auto a = f.answer('c', QStringLiteral("q"));
    // An id of blanks counts as no deck. Without checkpoints the same question key counts each
    // time, which is why one answer object can be sent four times.
    a.deckId = QStringLiteral("  ");
    a.skill = LanguageSkill::reading;
    a.promptMode = VocabPromptMode::context;
    // Confidence goes up by 0.25 and then by 0.26 twice. Another 0.26 on 0.77 would make 1.03, so
    // the fourth value is held at 1.0, and that is also where the card becomes mastered.
    const std::vector<double> expected{0.25, 0.51, 0.77, 1.0};
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto m = f.service.recordResult(a);
        QVERIFY2(qFuzzyCompare(m.confidence, expected[i]), qPrintable(QString::number(m.confidence)));
        QCOMPARE(m.mastered, i == 3);
        QCOMPARE(m.seenCount, int64_t(i + 1));
    }
    const auto stored = f.mastery.masteryForStrong(QStringLiteral("H7225"), LanguageSkill::reading, VocabPromptMode::context);
    QVERIFY(stored && stored->mastered);
    QCOMPARE(stored->currentStreak, int64_t(4));
    QCOMPARE(f.checkpoints(), int64_t(0));   // answers outside decks are not checkpointed

    auto low = *stored;
    // Brings the lower limit within reach of a single miss: from 0.2 the result must be exactly
    // 0.0, not a negative number. The miss also clears the mastered flag and the streak, while the
    // best streak and the row's id remain.
    low.confidence = 0.2;
    f.mastery.saveMastery(low);
    a.correct = false;
    const auto wrong = f.service.recordResult(a);
    QCOMPARE(wrong.confidence, 0.0);
    QVERIFY(!wrong.mastered);
    QCOMPARE(wrong.currentStreak, int64_t(0));
    QCOMPARE(wrong.bestStreak, int64_t(4));
    QCOMPARE(wrong.masteryId, stored->masteryId);
}

void TestVocabMastery::progressQueriesAreChunked()
{
    MasteryFixture f;
    QStringList keys;
    for (int i = 0; i < 600; ++i)
        keys << QStringLiteral("h%1").arg(i + 1);
    // 601 keys go in, 600 of them distinct. The keys in the list are in lower case, whereas the
    // results are filed under the cleaned upper-case form.
    keys << QStringLiteral(" H1 ");   // a repeat after normalising
    // Near the end of the list, so finding it shows that the later queries are run and their rows
    // merged.
    f.progress(QStringLiteral("d"), QStringLiteral("H599"), true);
    int statements = 0;
    sqlite3_trace_v2(f.db().handle(), SQLITE_TRACE_STMT, &traceStatement, &statements);
    const auto found = f.mastery.deckProgressForItems(QStringLiteral("d"), keys, LanguageSkill::vocabulary);
    // An empty mask switches tracing off, so the checks that follow do not add to the counter.
    sqlite3_trace_v2(f.db().handle(), 0, nullptr, nullptr);
    QCOMPARE(statements, 3);
    QCOMPARE(found.size(), qsizetype(1));
    QVERIFY(found.value(QStringLiteral("H599")).mastered);
    statements = 0;
    QVERIFY(f.mastery.deckProgressForItems(QStringLiteral("d"), {}, LanguageSkill::vocabulary).isEmpty());

    // The planner's read: the same rows in one pass, without keys it was not asked for or other skills.
    f.progress(QStringLiteral("d"), QStringLiteral("H700"), true, 4);
    f.progress(QStringLiteral("d"), QStringLiteral("H2"), true, 4, QStringLiteral("reading"));
    sqlite3_trace_v2(f.db().handle(), SQLITE_TRACE_STMT, &traceStatement, &statements);
    const auto marks = f.mastery.deckProgressMarks(QStringLiteral("d"), keys, LanguageSkill::vocabulary);
    sqlite3_trace_v2(f.db().handle(), 0, nullptr, nullptr);
    // One statement however long the list is, against three for the chunked read of the same keys.
    QCOMPARE(statements, 1);
    QCOMPARE(marks.keys(), QList<QString>{QStringLiteral("H599")});
    QCOMPARE(marks.value(QStringLiteral("H599")).exposureCount, found.value(QStringLiteral("H599")).exposureCount);
    QVERIFY(marks.value(QStringLiteral("H599")).mastered);
    QVERIFY(f.mastery.deckProgressMarks(QStringLiteral("d"), {}, LanguageSkill::vocabulary).isEmpty());
}

ZYV_TEST_MAIN(TestVocabMastery)
} // namespace tst_vocab_mastery
#include "tst_vocab_mastery.moc"
