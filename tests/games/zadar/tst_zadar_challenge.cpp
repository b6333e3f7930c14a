// Which words a challenge blanks, their choices, and how a run scores.
#include "games/zadar/zadar_challenge_game.h"
#include "support/test_home.h"

#include <QSet>
#include <QTest>

using namespace zyv;

namespace {

// A one-line song: word i spans [1000 i, 1000 i + 800); every word eligible unless listed.
ZadarSong songOf(const QStringList& texts, QSet<int> ineligible = {}, QHash<int, QString> stored = {})
{
    // Each word is followed by a 200 ms gap, and the line ends with the audio: three texts make a
    // 3000 ms song whose last word stops at 2800. A value in `stored` replaces the computed
    // normalized text of its word, so a case can make the two disagree.
    ZadarSong song;
    song.songId = "s1";
    song.audio.durationMs = 1000 * texts.size();
    ZadarLine line;
    line.lineId = "l1";
    line.endMs = song.audio.durationMs;
    for (int i = 0; i < texts.size(); ++i) {
        ZadarWord word;
        word.wordId = QStringLiteral("w%1").arg(i);
        word.index = i;
        word.text = texts[i];
        word.normalized = stored.value(i, ZadarSong::normalizeText(texts[i]));
        word.startMs = 1000 * i;
        word.endMs = 1000 * i + 800;
        word.challengeEligible = !ineligible.contains(i);
        line.words.push_back(word);
    }
    song.lines.push_back(line);
    return song;
}

// n distinct words; the first two and the last never count.
QStringList distinctWords(int eligible)
{
    // Three extra words pad the count, so 10 gives indices 0 to 12, of which 2 to 11 can be
    // blanked.
    QStringList words;
    for (int i = 0; i < eligible + 3; ++i)
        words << QStringLiteral("word%1").arg(i);
    return words;
}

QSet<int64_t> indices(const ZadarChallengePlan& plan)
{
    // A set drops the plan's order, which is enough for membership checks; blankShape tests the
    // order itself.
    QSet<int64_t> out;
    for (const auto& blank : plan.blanks)
        out << blank.word.index;
    return out;
}

} // namespace

class TestZadarChallenge : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs a slot ending in _data first, then the slot without that ending once per row.
    void targetCount_data();
    void targetCount();
    void blanksAreNeverAdjacentNorAtTheEdges();
    void blankShape();
    void tooFewDistinctChoicesGiveNoBlank();
    void answers_data();
    void answers();
    void scoringFloorsAndBonus();
};

void TestZadarChallenge::targetCount_data()
{
    QTest::addColumn<int>("eligible");
    QTest::addColumn<int>("target");
    // The rows fit two fifths of the eligible words, rounded to nearest and held between 1 and 40:
    // 3 gives 1.2, so 1; 4 gives 1.6, so 2; 1 gives 0.4, raised to 1; 104 gives 41.6, cut to 40.
    QTest::newRow("10") << 10 << 4;
    QTest::newRow("1 raised") << 1 << 1;
    QTest::newRow("3") << 3 << 1;
    QTest::newRow("4") << 4 << 2;
    QTest::newRow("5") << 5 << 2;
    QTest::newRow("104 capped") << 104 << 40;
}

void TestZadarChallenge::targetCount()
{
    QFETCH(int, eligible);
    QFETCH(int, target);
    QCOMPARE(ZadarChallengePlan::targetCount(eligible), target);
    // The small rows test the arithmetic alone; the long song also compares the target with the
    // blanks really drawn.
    if (eligible > 20) {
        // Every other word of a long song can be blanked: the plan reaches its target.
        const auto plan = ZadarChallengePlan::forSong(songOf(distinctWords(eligible)));
        QCOMPARE(int(plan.blanks.size()), target);
    }
}

void TestZadarChallenge::blanksAreNeverAdjacentNorAtTheEdges()
{
    // Eligible indices 5, 6, 7 only (target 1 each time is too weak: use 5 eligible, target 2).
    QStringList words = distinctWords(8);   // indices 0..10
    // The edge words stay marked eligible, so only the plan's own rule can keep 0, 1 and 10 out.
    QSet<int> ineligible{2, 3, 4, 8, 9};    // eligible: 5, 6, 7 and the edges 0, 1, 10 marked eligible
    // The draw is random, so one run proves little: the loop repeats it and keeps each different
    // result once.
    QSet<QSet<int64_t>> seen;
    for (int run = 0; run < 200; ++run) {
        const auto plan = ZadarChallengePlan::forSong(songOf(words, ineligible));
        const QSet<int64_t> taken = indices(plan);
        QVERIFY(!taken.contains(0) && !taken.contains(1) && !taken.contains(10));
        QVERIFY2(!(taken.contains(6) && taken.size() > 1), "6 beside another blank");
        QVERIFY(taken.size() >= 1 && taken.size() <= 1);   // 3 eligible: target 1
        seen << taken;
    }
    QCOMPARE(seen.size(), 3);   // each of 5, 6 and 7 is drawn at some point
    // Five eligible (target 2) around a run of three: 5 and 7 may come together, 6 never with another.
    ineligible = {2, 3};   // eligible 4..9
    // Indices 4 to 9 are now open, enough for two blanks, so a forbidden pair could really turn
    // up.
    for (int run = 0; run < 200; ++run) {
        const QSet<int64_t> taken = indices(ZadarChallengePlan::forSong(songOf(words, ineligible)));
        // Looking only at a + 1 is enough, since a neighbouring pair is caught from its lower
        // member.
        for (int64_t a : taken)
            QVERIFY(!taken.contains(a + 1));
    }
}

void TestZadarChallenge::blankShape()
{
    // Four blanks always fit in ten eligible words in a row: three of them rule out at most nine
    // words, themselves and both neighbours, which leaves a tenth to draw.
    const auto plan = ZadarChallengePlan::forSong(songOf(distinctWords(10)));
    QCOMPARE(plan.blanks.size(), size_t(4));
    int64_t previous = -1;
    // Blanks must come in song order, because the session works through them from first to last.
    for (const auto& blank : plan.blanks) {
        QVERIFY(blank.word.index > previous);
        previous = blank.word.index;
        QCOMPARE(blank.id, QStringLiteral("s1-blank-%1").arg(blank.word.index));
        QCOMPARE(blank.choices.size(), 3);
        QVERIFY(blank.choices.contains(blank.word.text));
        QCOMPARE(QSet<QString>(blank.choices.begin(), blank.choices.end()).size(), 3);
        // The choices are offered 2800 ms before the word, but not before the song: word 3 at 3000
        // gives 200, while word 2 at 2000 gives 0 and not -800.
        QCOMPARE(blank.cuePositionMs, std::max<int64_t>(0, blank.word.startMs - 2800));
    }
}

void TestZadarChallenge::tooFewDistinctChoicesGiveNoBlank()
{
    // Eligible: "alpha" and two spellings of one other word: only two distinct values.
    const QStringList words{"a0", "a1", "alpha", "x", "Beta", "y", "beta", "end"};
    // "Beta" and "beta" normalize alike, so they count as one value beside "alpha". A blank needs
    // three different choices, so none can be made.
    const auto plan = ZadarChallengePlan::forSong(songOf(words, {3, 5}));
    QVERIFY(plan.blanks.empty());
    // An empty plan makes a session that is complete from the start, and an answer to it is
    // reported as such without being judged.
    ZadarChallengeSession session(plan);
    QVERIFY(session.isComplete());
    QCOMPARE(session.answer("alpha", ZadarChallengeAnswerPhase::beforePause), ZadarChallengeAnswerOutcome::complete);
}

void TestZadarChallenge::answers_data()
{
    QTest::addColumn<QString>("stored");   // the song file's normalized value of the blank ("" = computed)
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("score");
    const int before = int(ZadarChallengeAnswerPhase::beforePause);
    const int after = int(ZadarChallengeAnswerPhase::afterPause);
    // The plan holds a single blank, so a right answer also ends the run and brings the completion
    // bonus of 150 on top of its own 100 or 60.
    QTest::newRow("before the pause") << "" << QString::fromUtf8("שָׁלוֹם") << before
                                      << int(ZadarChallengeAnswerOutcome::correctBeforePause) << 100 + 150;
    QTest::newRow("after the pause") << "" << QString::fromUtf8("שָׁלוֹם") << after
                                     << int(ZadarChallengeAnswerOutcome::correctAfterPause) << 60 + 150;
    // The choice has the same letters with fewer points. Both sides are compared without points,
    // so it counts as right.
    QTest::newRow("other points") << "" << QString::fromUtf8("שָלום") << before
                                  << int(ZadarChallengeAnswerOutcome::correctBeforePause) << 250;
    QTest::newRow("wrong") << "" << "other" << before << int(ZadarChallengeAnswerOutcome::incorrect) << 0;
    // The stored value keeps its points while the normalized choice has none. The session compares
    // with the stored value, so even the word's own text is wrong here.
    QTest::newRow("stored differs") << QString::fromUtf8("שָׁלוֹם") << QString::fromUtf8("שָׁלוֹם") << before
                                    << int(ZadarChallengeAnswerOutcome::incorrect) << 0;
}

void TestZadarChallenge::answers()
{
    QFETCH(QString, stored);
    QFETCH(QString, choice);
    QFETCH(int, phase);
    QFETCH(int, outcome);
    QFETCH(int, score);
    QHash<int, QString> storedValues;
    if (!stored.isEmpty())
        storedValues.insert(3, stored);
    // Four eligible words (2..5), one of them blanked at most twice; force the blank on word 3.
    const ZadarSong song = songOf({"a", "b", "two", QString::fromUtf8("שָׁלוֹם"), "four", "five", "end"}, {2, 4, 5}, storedValues);
    // Building the plan by hand avoids the random draw and fixes which word is asked.
    ZadarChallengePlan plan;
    plan.song = song;
    ZadarChallengeBlank blank;
    blank.id = "s1-blank-3";
    blank.word = song.words()[3];
    blank.choices = {blank.word.text, "other", "more"};
    plan.blanks = {blank};
    ZadarChallengeSession session(plan);
    QCOMPARE(int(session.answer(choice, ZadarChallengeAnswerPhase(phase))), outcome);
    QCOMPARE(session.score(), score);
    if (outcome == int(ZadarChallengeAnswerOutcome::incorrect)) {
        // A wrong answer leaves the blank open, so it is still the current one and carries the
        // count.
        QCOMPARE(session.currentBlank()->wrongGuessCount, 1);
        QCOMPARE(session.currentStreak(), 0);
    } else {
        QVERIFY(session.isComplete());
        QCOMPARE(session.bestStreak(), 1);
    }
}

void TestZadarChallenge::scoringFloorsAndBonus()
{
    ZadarChallengePlan plan = ZadarChallengePlan::forSong(songOf(distinctWords(10)));
    QCOMPARE(plan.blanks.size(), size_t(4));
    ZadarChallengeSession session(plan);
    // Floors: a wrong answer and a timeout from 0 stay at 0.
    QCOMPARE(session.answer("nothing", ZadarChallengeAnswerPhase::afterPause), ZadarChallengeAnswerOutcome::incorrect);
    // A wrong answer costs 10 and a timeout 25, but the score does not go below zero.
    QCOMPARE(session.score(), 0);
    QCOMPARE(session.timeout(), ZadarChallengeAnswerOutcome::timeout);
    QCOMPARE(session.score(), 0);
    QVERIFY(session.blanks()[0].revealed);
    // 100, then a wrong one (90), a streak of two, and the last by timeout with the bonus.
    QCOMPARE(session.answer(session.currentBlank()->word.text, ZadarChallengeAnswerPhase::beforePause),
             ZadarChallengeAnswerOutcome::correctBeforePause);
    QCOMPARE(session.score(), 100);
    session.answer("nothing", ZadarChallengeAnswerPhase::afterPause);
    QCOMPARE(session.score(), 90);
    // An answer after the pause earns 60 even after a wrong guess on the same blank: 90 + 60 =
    // 150.
    QCOMPARE(session.answer(session.currentBlank()->word.text, ZadarChallengeAnswerPhase::afterPause),
             ZadarChallengeAnswerOutcome::correctAfterPause);
    QCOMPARE(session.score(), 150);
    QCOMPARE(session.timeout(), ZadarChallengeAnswerOutcome::timeout);
    // The fourth blank is the last, so its timeout takes 25 and then brings the bonus: 150 - 25 +
    // 150 = 275.
    QCOMPARE(session.score(), 150 - 25 + 150);
    QVERIFY(session.completionBonusAwarded());
    // Once only.
    QCOMPARE(session.timeout(), ZadarChallengeAnswerOutcome::complete);
    // A call after the end changes neither the score nor the counts, so the timeouts below stay at
    // two.
    QCOMPARE(session.score(), 275);
    QCOMPARE(session.correctAnswers(), 2);
    QCOMPARE(session.wrongAnswers(), 2);
    QCOMPARE(session.timeouts(), 2);
    // The wrong guess between the two right answers resets the streak, so the best stays at 1.
    QCOMPARE(session.bestStreak(), 1);
}

// The Q_OBJECT class is defined in this .cpp, so the moc output has to be included below or its
// meta-object code would be missing.
ZYV_TEST_MAIN(TestZadarChallenge)
#include "tst_zadar_challenge.moc"
