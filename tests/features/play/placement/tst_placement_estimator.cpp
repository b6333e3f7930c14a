// The placement staircase and the evidence each placement question records.
#include "core/progression/scoring_v2/scoring_test_support.h"
#include "features/play/placement/placement_metatypes.h"
#include "features/play/placement/placement_estimator.h"
#include "features/play/placement/placement_evidence.h"
#include "features/play/study_scope/study_scope.h"
#include "support/task_runner.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;
using namespace zyv::test;
using namespace std::chrono_literals;

using OptionalMs = std::optional<std::chrono::milliseconds>;
// The alias gives the macro, the columns and QFETCH one short name for the same type; an empty
// optional stands for an answer without a time.
Q_DECLARE_METATYPE(OptionalMs)

namespace {

// The prompt is filled for each item because the tests below dereference *item.prompt without
// checking it.
StudyScopePoolItem itemWithId(const QString& id, StudyScopePoolType type = StudyScopePoolType::vocabularyStrong)
{
    StudyScopePoolItem item;
    item.id = id;
    item.type = type;
    item.prompt = QStringLiteral("אֱלֹהִים");
    item.answer = QStringLiteral("God");
    return item;
}

// Wraps the items in a pool with a default scope. The minimum of one lets a single item make up a
// whole pool.
ScoringSelectionSnapshot snapshotOf(const std::vector<StudyScopePoolItem>& items)
{
    StudyScopePoolResult pool;
    pool.items = items;
    pool.minimumItems = 1;
    StudyScope scope;
    return ScoringSelectionSnapshot::capture(scope, pool);
}

// Hashes the UTF-8 bytes, so the expected ids of non-ASCII texts depend on that encoding.
QString hashOf(const QString& text) { return crypto::sha256Hex(text.toUtf8()); }

} // namespace

// QtTest feeds each slot from the slot of the same name ending in _data. The slots build their own
// estimators and evidence, so none relies on another having run before it.
class TestPlacementEstimator : public QObject {
    Q_OBJECT

private slots:
    void startScore_data()
    {
        QTest::addColumn<std::optional<int>>("initial");
        QTest::addColumn<int>("score");
        QTest::addColumn<int>("level");
        QTest::newRow("none") << std::optional<int>() << 500 << 2;
        // 1200 is held at 1000 for the raw score and then at 950 for the reported one; -5 likewise
        // becomes 0 and then 80.
        QTest::newRow("above the scale") << std::optional<int>(1200) << 950 << 5;
        QTest::newRow("below the scale") << std::optional<int>(-5) << 80 << 1;
    }

    void startScore()
    {
        QFETCH(std::optional<int>, initial);
        QFETCH(int, score);
        QFETCH(int, level);
        const PlacementEstimator estimator(initial);
        QCOMPARE(estimator.currentLevel(), level);
        QCOMPARE(estimator.score(), score);   // the reported score is clamped to 80..950
        // The raw score has the wider range 0 to 1000. The staircase moves this value, so its
        // tests read rawScore and not score.
        QCOMPARE(estimator.rawScore(), std::clamp(initial.value_or(500), 0, 1000));
    }

    // Starting on the target itself leaves the score unmoved, so the target is read off one step
    // from a start a little away from it.
    void targets_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("correct");
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("nextLevel");
        // The inner targets lie halfway between neighbouring centres in targets(), rounded up:
        // (165 + 425) / 2 = 295 and (425 + 610) / 2 = 517.5, hence 518. At the top the target is
        // the level's own centre, 925.
        const int up[] = {295, 518, 693, 850, 925};
        // The same midpoints moved one level down: a wrong answer at level 3 aims at 518, just as
        // a right one at level 2 does. Level 1 has no lower neighbour and aims at its own centre.
        const int down[] = {165, 295, 518, 693, 850};
        for (int level = 1; level <= 5; ++level) {
            QTest::addRow("level %d correct", level) << level << true << up[level - 1] << std::min(level + 1, 5);
            QTest::addRow("level %d wrong", level) << level << false << down[level - 1] << std::max(level - 1, 1);
        }
    }

    void targets()
    {
        QFETCH(int, level);
        QFETCH(bool, correct);
        QFETCH(int, target);
        QFETCH(int, nextLevel);
        const int centres[] = {165, 425, 610, 775, 925};
        // At level 1 wrong and level 5 correct the start already equals the target, so these two
        // rows check that the score stays put and the level does not leave 1 to 5.
        const int start = centres[level - 1];
        PlacementEstimator estimator(start);
        QCOMPARE(estimator.currentLevel(), level);
        estimator.answer(correct, 6s);   // rate 0.24 or 0.34
        const double rate = correct ? 0.24 : 0.34;
        // Level 2 correct gives 425 + (518 - 425) * 0.24 = 447.32 before rounding; level 2 wrong
        // gives 425 + (295 - 425) * 0.34 = 380.8.
        QCOMPARE(estimator.rawScore(), PlacementEstimator::roundScore(start + (target - start) * rate));
        QCOMPARE(estimator.currentLevel(), nextLevel);
    }

    void stepRates_data()
    {
        QTest::addColumn<bool>("correct");
        QTest::addColumn<OptionalMs>("elapsed");
        QTest::addColumn<double>("rate");
        // For right answers speed raises the rate: 0.276 is 0.24 * 1.15, while 0.192 and 0.144 are
        // 0.24 times 0.8 and 0.6. The 4.0 s and 4.001 s rows show that the fast band includes its
        // upper bound.
        QTest::newRow("correct 4.0 s") << true << OptionalMs(4000ms) << 0.276;
        QTest::newRow("correct 4.001 s") << true << OptionalMs(4001ms) << 0.24;
        QTest::newRow("correct 10.0 s") << true << OptionalMs(10000ms) << 0.24;
        QTest::newRow("correct 20.0 s") << true << OptionalMs(20000ms) << 0.192;
        QTest::newRow("correct 20.5 s") << true << OptionalMs(20500ms) << 0.144;
        QTest::newRow("correct untimed") << true << OptionalMs() << 0.24;
        // For wrong answers it runs the other way: a quick miss moves the score least, and the
        // rate grows by 0.06 from row to row. An untimed answer gets the same rate as one of 10 s.
        QTest::newRow("wrong 4.0 s") << false << OptionalMs(4000ms) << 0.28;
        QTest::newRow("wrong 10.0 s") << false << OptionalMs(10000ms) << 0.34;
        QTest::newRow("wrong 20.0 s") << false << OptionalMs(20000ms) << 0.40;
        QTest::newRow("wrong 30 s") << false << OptionalMs(30000ms) << 0.46;
        QTest::newRow("wrong untimed") << false << OptionalMs() << 0.34;
    }

    void stepRates()
    {
        QFETCH(bool, correct);
        QFETCH(OptionalMs, elapsed);
        QFETCH(double, rate);
        // From 0 at level 1 the targets are 295 and 165: large enough to tell the rates apart.
        PlacementEstimator estimator(0);
        estimator.answer(correct, elapsed);
        const int target = correct ? 295 : 165;
        // Starting at 0 the new score is simply target * rate: 295 * 0.276 = 81.42 against 295 *
        // 0.24 = 70.8. A wrong answer also raises the score here, since its target of 165 lies
        // above 0.
        QCOMPARE(estimator.rawScore(), PlacementEstimator::roundScore(target * rate));
    }

    void workedExamples()
    {
        // 500 + (518 - 500) * 0.276 = 504.97, which rounds to 505. The level climbs a full step
        // all the same, because it follows the answer and not the size of the move.
        PlacementEstimator fast;
        fast.answer(true, 3s);
        QCOMPARE(fast.rawScore(), 505);
        QCOMPARE(fast.currentLevel(), 3);

        // With no time given the rate is 0.34: 500 + (295 - 500) * 0.34 = 430.3, which rounds to
        // 430.
        PlacementEstimator slow;
        slow.answer(false);
        QCOMPARE(slow.rawScore(), 430);
        QCOMPARE(slow.currentLevel(), 1);
        QCOMPARE(slow.correctCount(), 0);
        QCOMPARE(slow.answeredCount(), 1);
    }

    void shouldStop()
    {
        // Alternating answers at level 2/3 keep the score in band 2: stable bands, but not before 8.
        PlacementEstimator fourteen;
        // Right answers fall at level 2 and wrong ones at level 3, and both aim at 518. The score
        // therefore only creeps from 500 towards 518, whichever way the answer goes.
        for (int i = 0; i < 7; ++i) {
            fourteen.answer(i % 2 == 0, 6s);
            QVERIFY2(!fourteen.shouldStop(), qPrintable(QString::number(i + 1)));
        }
        // The eighth answer is the first at which a steady run may end; stopping on stability any
        // earlier would fail inside the loop.
        fourteen.answer(false, 6s);
        QVERIFY(fourteen.shouldStop());

        // Here the limit of fourteen answers ends the run, not stability: the score climbs for
        // seven answers and is still falling at the last ones.
        PlacementEstimator capped(0);
        for (int i = 0; i < 14; ++i)
            capped.answer(i < 7, 2s);   // up then down: the bands move
        QVERIFY(capped.shouldStop());

        // The second argument replaces the default limit, so the run has to go on after seven
        // answers and end at the eighth.
        PlacementEstimator eight(std::nullopt, 8);
        for (int i = 0; i < 7; ++i)
            eight.answer(i < 4, 2s);
        QVERIFY(!eight.shouldStop());
        eight.answer(true, 2s);
        QVERIFY(eight.shouldStop());
    }

    void movingBandsDoNotStop()
    {
        // At the fast rate the score goes through about 81, 202, 338, 479, 602, 691 and 756 to
        // 803. Eight answers are enough for a steady run to stop, so it is the movement that keeps
        // this one going.
        PlacementEstimator estimator(0);
        for (int i = 0; i < 8; ++i)
            estimator.answer(true, 1s);   // climbs band after band
        QVERIFY(estimator.rawScore() > 700);
        QVERIFY(!estimator.shouldStop());
    }

    void finish()
    {
        PlacementEstimator five;
        // Only the third answer is wrong, which gives the four correct out of five expected below.
        for (int i = 0; i < 5; ++i)
            five.answer(i != 2, 3s);
        const auto early = five.finish(QStringLiteral("placement-1"), LanguageSkill::vocabulary);
        QCOMPARE(early.confidence, 0.75);
        // The sample count is 16 after five questions and after fourteen alike; it does not follow
        // questionCount. The confidence is what grows with the length of the run, from 0.75 to
        // 1.0.
        QCOMPARE(early.sampleCount, 16);
        QCOMPARE(early.questionCount, 5);
        QCOMPARE(early.correctCount, 4);
        QCOMPARE(early.sessionId, QStringLiteral("placement-1"));
        QCOMPARE(early.skill, LanguageSkill::vocabulary);
        QCOMPARE(five.answeredCount(), 5);   // finishing changes nothing

        PlacementEstimator fourteen;
        for (int i = 0; i < 14; ++i)
            fourteen.answer(true, 3s);
        const auto full = fourteen.finish(QStringLiteral("placement-2"), LanguageSkill::reading);
        QCOMPARE(full.confidence, 1.0);
        QCOMPARE(full.sampleCount, 16);
        QCOMPARE(full.questionCount, 14);
        // From the fourth answer on the target is 925, and each step covers only part of the
        // remaining distance. The score nears 925 without reaching it, so the test asks for more
        // than 900 and not for an exact value.
        QVERIFY(full.score > 900);   // a run of correct answers ends in the top level
        QCOMPARE(full.level(), 5);
    }

    void scoreClamps()
    {
        PlacementEstimator low(40);
        QCOMPARE(low.score(), 80);
        // The result is built from the reported score, so a start outside 80 to 950 is clamped in
        // the finished record too.
        QCOMPARE(low.finish({}, LanguageSkill::reading).level(), 1);
        PlacementEstimator high(990);
        QCOMPARE(high.score(), 950);
        QCOMPARE(high.finish({}, LanguageSkill::reading).score, 950);
    }

    void contentIdsAndUnits_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<LanguageSkill>("skill");
        QTest::addColumn<bool>("withSourceWord");
        QTest::addColumn<QString>("contentId");
        QTest::addColumn<QString>("unitPrefix");
        QTest::addColumn<QString>("policy");
        const QString legacy = QStringLiteral("legacy-placement-ranked-unmeasured-v1");
        QTest::newRow("vocabulary H0430") << "H0430" << LanguageSkill::vocabulary << false << "H0430" << "H0430" << legacy;
        // U+0663 is a decimal digit in Unicode, so a check that accepts any Unicode digit would
        // take this text for a lexical id. The row requires ASCII digits; other ids are replaced
        // by their hash.
        QTest::newRow("Arabic-Indic digit is no lexical id")
            << QStringLiteral("H\u0663") << LanguageSkill::vocabulary << false
            << "item:" + hashOf(QStringLiteral("H\u0663")) << "unresolved:" + hashOf(QStringLiteral("H\u0663")) << legacy;
        QTest::newRow("lexicon:17") << "lexicon:17" << LanguageSkill::vocabulary << false
                                    << "item:" + hashOf("lexicon:17") << "unresolved:" + hashOf("lexicon:17") << legacy;
        // The attached word outranks the item's own id, and its key " H430 " is used with the
        // spaces trimmed. Leading zeros are left alone, as the H0430 row shows.
        QTest::newRow("vocabulary from a word") << "ignored" << LanguageSkill::vocabulary << true << "H430" << "H430" << legacy;
        // The content id is hashed, but the unit keeps the sentence id readable.
        QTest::newRow("comprehension") << "gen-1-5" << LanguageSkill::comprehension << false
                                       << "item:" + hashOf("gen-1-5") << "sentence-v1:gen-1-5"
                                       << "simple-hebrew-sentence-meaning-v1";
        // For reading and morphology the content id comes from the wordId 77, not from the word's
        // key as in vocabulary.
        QTest::newRow("reading") << "r1" << LanguageSkill::reading << true << "word:77" << "decoding-v1:b"
                                 << "simple-pointed-decoding-v1";
        QTest::newRow("morphology") << "m1" << LanguageSkill::morphology << true << "word:77" << "morph-v1:b2:whole:"
                                    << "simple-morphology-recognition-v1";
    }

    void contentIdsAndUnits()
    {
        QFETCH(QString, id);
        QFETCH(LanguageSkill, skill);
        QFETCH(bool, withSourceWord);
        QFETCH(QString, contentId);
        QFETCH(QString, unitPrefix);
        QFETCH(QString, policy);
        auto item = itemWithId(id);
        if (withSourceWord) {
            VerseWord word;
            word.wordId = 77;
            word.strongsKey = QStringLiteral(" H430 ");
            word.originalWord = *item.prompt;
            item.sourceWord = word;
        }
        // Only morphology passes the last argument; the other skills leave it empty.
        const PlacementEvidence evidence(item, BiblicalLanguage::hebrew, 3, *item.prompt, snapshotOf({item}), skill,
                                         skill == LanguageSkill::morphology ? std::optional<int>(2) : std::nullopt);
        QCOMPARE(evidence.contentId(), contentId);
        // Only the start of the unit is compared, so the tables need not spell out what follows
        // it.
        QVERIFY2(evidence.unit().startsWith(unitPrefix), qPrintable(evidence.unit()));
        QCOMPARE(evidence.probePolicyVersion(), policy);
        QVERIFY(evidence.unitId().startsWith(QStringLiteral("H:") + toWireId(skill) + QStringLiteral(":")));
    }

    void captureStoresOneRecord_data()
    {
        QTest::addColumn<bool>("skipped");
        QTest::newRow("answered") << false;
        QTest::newRow("I don't know") << true;
    }

    void captureStoresOneRecord()
    {
        QFETCH(bool, skipped);
        // Locals are destroyed in reverse order, so the service goes before the database it refers
        // to, and the database before the home that holds its file.
        TestHome home;
        auto db = UserDatabase::openAt(home.file(QStringLiteral("user.sqlite")));
        ScoringEvidenceService service([] { return std::optional<QString>(QStringLiteral("user-1")); }, *db);
        ScoringSessionBuffer buffer;

        auto item = itemWithId(QStringLiteral("H430"));
        // Level 7 lies outside 1 to 5 on purpose: the stored difficulty below must come out as 5.
        const PlacementEvidence evidence(item, BiblicalLanguage::hebrew, 7, *item.prompt, snapshotOf({item}),
                                         LanguageSkill::vocabulary);
        const QString key = buffer.questionKey(QStringLiteral("placement-round-1"));
        // Both rows pass the same true after the skipped flag, so a difference between the two
        // records can only come from the flag.
        runTask(evidence.capture(service, buffer, key, skipped, true, std::nullopt));

        // One capture writes a single row to the database and also leaves the record in the buffer
        // under the question's key; the checks below read the buffered one.
        QCOMPARE(tableRows(db->database(), "scoring_attempts"), 1);
        const json record = buffer.capturedEvidence().value(key);
        QCOMPARE(textOf(record.at("content").at("gameId")), QStringLiteral("placement"));
        QCOMPARE(textOf(record.at("content").at("templateId")), QStringLiteral("placement.gloss-recognition"));
        QCOMPARE(record.at("content").at("choiceCount").get<int>(), 3);
        QCOMPARE(record.at("content").at("selectedTargets").at(0).at("difficulty").get<int>(), 5);
        QCOMPARE(textOf(record.at("content").at("knowledgeUnits").at(0).at("unitId")), QStringLiteral("H:vocabulary:H430"));
        QCOMPARE(textOf(record.at("selection").at("probePolicyVersion")),
                 QStringLiteral("legacy-placement-ranked-unmeasured-v1"));
        QCOMPARE(textOf(record.at("outcome").at("reason")), skipped ? QStringLiteral("skip") : QStringLiteral("answered"));
        // A skip is stored as null and not as false, which keeps "not known" apart from a wrong
        // answer, even though true was passed in.
        QCOMPARE(record.at("outcome").at("firstAttemptCorrect").is_null(), skipped);
    }
};

ZYV_QTEST_GUILESS_MAIN(TestPlacementEstimator)
#include "tst_placement_estimator.moc"
