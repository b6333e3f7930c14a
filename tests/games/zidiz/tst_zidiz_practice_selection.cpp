// Freezing the practice draw of each Zidiz question, and giving it back only for the question,
// snapshot and pool it was frozen for.
#include "core/progression/scoring_v2/vocabulary_practice_selector.h"
#include "features/play/game_flow/scoring_selection_snapshot.h"
#include "features/play/services/study_scope_pool_result.h"
#include "features/play/study_scope/study_scope.h"
#include "games/zidiz/zidiz_practice_selection.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;

namespace {

// Passed to every capture below and expected back unchanged as the record's downstreamPolicy.
const QString kTag = ZidizPracticeSelection::kDownstreamPolicy;

// The frozen record of the first question of the leg below.
const char* const kGolden =
    R"({"schema":1,"policy":"zidiz-prompt-practice-selection-v1","selectionFingerprint":"4ded34f2a4f833f5be3acf4c5c5dad55a1d014a76ebd08c42c9de30146f28aa7","poolFingerprint":"a88101b4355b2f47388481b4654628deaf295e80f7b835d6817cbfa3d17b7109","promptFingerprint":"355fe26687e3604c5bcfeca372eab1c9c339f6154c7f188b78550e4f1c62de50","generatedFingerprint":"c9873780a07502664fecdf70bac2002e597db70279938ef6d1deb03f536c2fd1","manual":false,"bandPolicy":"vocabulary-frequency-prior-bands-v1","selectionPolicy":"fractional-practice-targets-v1","baseline":"baseline-1","drawIndex":0,"draw":{"unitId":"H:vocabulary:H1","requestedDemand":1.0,"actualBand":1,"probe":false,"conditionalPoolDrawProbability":0.25,"remainingCandidates":11},"support":{"target":1.0,"targetSource":"unassessed-practice-prior","bands":[1],"candidateCount":12,"targetUnavailable":false,"noHarderCandidates":true},"targetReconstruction":{"policy":"owned-retained-vocabulary-target-replay-v2","initialSource":"unassessed-practice-prior","ceilingSource":"observed-prompt-frequency-prior-band","verifiedCeilingResponses":0,"retainedAttempts":0,"eligibleResponses":0},"poolItemCount":12,"unmappedCandidates":0,"generatedRoundIndex":0,"generatedRoundCount":4,"excludedTargetCount":0,"downstreamPolicy":"zidiz-answerability-shuffle-limit-v1","generatedStage":"initial-rounds-before-controlled-preparation","completeScope":false,"finalQuestionProbability":null,"verifiedAvailableMaximumBand":null,"characterCount":5,"tokenCount":1,"choiceCount":4,"requiredWordIds":[]})";

// A pool of twelve Hebrew words whose first four keys were drawn.
struct Leg {
    StudyScope scope;
    // Holds the words and, once select() has run, the practice draws made from them. Tests alter
    // it before they call capture() or snapshot(), since both read it as it stands at that moment.
    StudyScopePoolResult pool;
    // Kept in the order of the draws: rounds[i] asks for word i + 1 and belongs to draw i, so
    // rounds[2] is H3 with drawIndex 2.
    std::vector<ZidizRound> rounds;
    // Only select() reads this flag. Setting it changes nothing in the pool until select() is
    // called again.
    bool manual = false;

    Leg()
    {
        for (int i = 1; i <= 12; ++i) {
            StudyScopePoolItem item;
            item.id = QStringLiteral("H%1").arg(i);
            item.prompt = QStringLiteral("word%1").arg(i);
            item.answer = QStringLiteral("gloss %1").arg(i);
            pool.items.push_back(item);
        }
        for (int i = 1; i <= 4; ++i)
            rounds.push_back(round(i));
        select();
    }

    // Builds the question with the same id, prompt and answer as pool item i. The tests that
    // expect a record depend on this match, so a change here must be made in the constructor's
    // items too.
    ZidizRound round(int i) const
    {
        ZidizRound r;
        r.id = QStringLiteral("H%1").arg(i);
        r.prompt = QStringLiteral("word%1").arg(i);
        r.answer = QStringLiteral("gloss %1").arg(i);
        r.strongKey = zidizNormalizedStrongKey(r.id);
        // Four different choices with the answer among them. The golden record counts them as
        // choiceCount 4, and the repeated-choice row breaks exactly this by copying one over
        // another.
        r.choices = {r.answer, QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")};
        return r;
    }

    void select()
    {
        std::vector<VocabularyPracticeDraw> draws;
        for (int i = 1; i <= 4; ++i) {
            VocabularyPracticeDraw draw;
            draw.candidate.contentId = QStringLiteral("H%1").arg(i);
            draw.conditionalPoolDrawProbability = 0.25;
            // Twelve candidates less those drawn so far: the first draw leaves 11, as the golden
            // record says, and the fourth leaves 8.
            draw.remainingCandidates = 12 - i;
            draws.push_back(draw);
        }
        std::map<BiblicalLanguage, VocabularyPracticeSupport> support;
        support[BiblicalLanguage::hebrew].candidateCount = 12;
        support[BiblicalLanguage::hebrew].bands = {1};
        // emplace replaces a selection that is already there, so a test can flip the manual flag
        // and call select() a second time.
        pool.upstreamPracticeSelection.emplace(QStringLiteral("baseline-1"), std::nullopt, draws, support, manual,
                                               PracticeTargetReconstruction{}, 0);
    }

    ScoringSelectionSnapshot snapshot() const { return ScoringSelectionSnapshot::capture(scope, pool); }
    // Takes a snapshot of its own, while the tests take another one for the lookup. The two have
    // to match by content, so nothing in the scope or pool may change between the two calls.
    ZidizPracticeSelection capture(const QSet<QString>& excluded = {}) const
    {
        return ZidizPracticeSelection::capture(kTag, excluded, pool, rounds, snapshot());
    }
};

// A missing record becomes a null json, on which the callers' at() throws, so a lost record cannot
// pass as one with default values. The selection is not const because a lookup may drop a record.
json frozen(ZidizPracticeSelection& selection, const ZidizRound& round, const ScoringSelectionSnapshot& snapshot)
{
    auto record = selection.forPresentation(round, &snapshot);
    return record ? record->diagnostic() : json();
}

} // namespace

class TestZidizPracticeSelection : public QObject {
    Q_OBJECT

private slots:
    void everyFittingQuestionGetsItsDraw()
    {
        Leg leg;
        const auto snapshot = leg.snapshot();
        // H9 is in the pool but is not one of the four drawn words, so the exclusion is counted in
        // the record and costs no question its draw.
        auto selection = leg.capture({QStringLiteral("H9")});
        QCOMPARE(selection.size(), 4);
        const json record = frozen(selection, leg.rounds[2], snapshot);
        QCOMPARE(record.at("drawIndex").get<int>(), 2);
        QCOMPARE(record.at("generatedRoundIndex").get<int>(), 2);
        QCOMPARE(record.at("generatedRoundCount").get<int>(), 4);
        QCOMPARE(record.at("excludedTargetCount").get<int>(), 1);
        QCOMPARE(record.at("poolItemCount").get<int>(), 12);
        QCOMPARE(record.at("downstreamPolicy").get<std::string>(), kTag.toStdString());
        QCOMPARE(QString::fromStdString(record.at("promptFingerprint").get<std::string>()),
                 ZidizPracticeSelection::hash(ZidizPracticeSelection::descriptor(leg.rounds[2])));
    }

    // The first two rows spoil the selection as a whole and leave no record at all. The other four
    // spoil only the first question, H1, and the remaining three keep theirs.
    void questionsWithoutARecord_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("no selection") << "none";
        QTest::newRow("manual flag differs") << "manual";
        QTest::newRow("a doubled pool key") << "doubled";
        QTest::newRow("an excluded id") << "excluded";
        QTest::newRow("a repeated choice") << "choices";
        QTest::newRow("the pool's gloss differs") << "gloss";
    }
    void questionsWithoutARecord()
    {
        QFETCH(QString, change);
        Leg leg;
        QSet<QString> excluded;
        if (change == "none")
            leg.pool.upstreamPracticeSelection.reset();
        if (change == "manual") {
            leg.manual = true;
            // The flag has to be put into the pool's selection by a new select(); the rest of the
            // pool still describes a draw that is not manual.
            leg.select();
        }
        if (change == "doubled")
            leg.pool.items.push_back(leg.pool.items[0]);
        if (change == "excluded")
            excluded = {QStringLiteral("H1")};
        if (change == "choices")
            leg.rounds[0].choices[1] = leg.rounds[0].choices[2];
        if (change == "gloss")
            leg.pool.items[0].answer = QStringLiteral("another gloss");
        // The change is made before both the capture and the snapshot, so they agree on the pool
        // and the missing record cannot come from a pool mismatch.
        auto selection = leg.capture(excluded);
        const auto snapshot = leg.snapshot();
        QVERIFY(!selection.forPresentation(leg.rounds[0], &snapshot));
        QCOMPARE(selection.size(), change == "none" || change == "manual" ? 0 : 3);
    }

    // Characters are code points: the sign outside the BMP takes two UTF-16 units, yet the prompt
    // counts 3 and not 4. Hebrew points and blanks count as well. A maqaf parts two tokens just as
    // a blank does, and a run of blanks makes no empty token.
    void promptSize_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<int>("characters");
        QTest::addColumn<int>("tokens");
        QTest::newRow("maqaf") << QStringLiteral("כָּל־הָאָרֶץ") << 12 << 2;
        QTest::newRow("outside the BMP") << QStringLiteral("a\U0001D11Eb") << 3 << 1;
        QTest::newRow("blanks") << QStringLiteral("  two  words ") << 13 << 2;
    }
    void promptSize()
    {
        QFETCH(QString, prompt);
        QFETCH(int, characters);
        QFETCH(int, tokens);
        Leg leg;
        leg.rounds[0].prompt = prompt;
        // The pool item gets the same prompt, so that the question still agrees with the item it
        // was drawn from.
        leg.pool.items[0].prompt = prompt;
        auto selection = leg.capture();
        const auto snapshot = leg.snapshot();
        const json record = frozen(selection, leg.rounds[0], snapshot);
        QCOMPARE(record.at("characterCount").get<int>(), characters);
        QCOMPARE(record.at("tokenCount").get<int>(), tokens);
    }

    void aChangedQuestionLosesItsRecord_data()
    {
        QTest::addColumn<int>("field");
        // One row for each case of the switch below; a new case needs a higher bound here, or it
        // is never run.
        for (int field = 0; field < 7; ++field)
            QTest::newRow(qPrintable(QStringLiteral("field %1").arg(field))) << field;
    }
    void aChangedQuestionLosesItsRecord()
    {
        QFETCH(int, field);
        Leg leg;
        VerseWord source;
        source.wordId = 77;
        source.originalWord = leg.rounds[0].prompt;
        leg.rounds[0].sourceWord = source;
        // Question and pool item carry the same source word at capture, so the last case can
        // change it on the question alone.
        leg.pool.items[0].sourceWord = source;
        auto selection = leg.capture();
        const auto snapshot = leg.snapshot();
        QCOMPARE(ZidizPracticeSelection::wordIds(leg.rounds[0]), QStringList{QStringLiteral("77")});
        // A reference into the leg: the edit comes after the capture and touches only the
        // question. The snapshot, built from scope and pool, stays the same.
        ZidizRound& r = leg.rounds[0];
        switch (field) {
        case 0: r.language = BiblicalLanguage::aramaic; break;
        case 1: r.id = QStringLiteral("H100"); break;
        case 2: r.strongKey = QStringLiteral("H0100"); break;
        case 3: r.prompt = QStringLiteral("other"); break;
        case 4: r.answer = QStringLiteral("other"); break;
        // The same four choices in another order already make it a different question.
        case 5: std::swap(r.choices[0], r.choices[1]); break;
        case 6: r.sourceWord->originalWord = QStringLiteral("elsewhere"); break;
        }
        QVERIFY(!selection.forPresentation(r, &snapshot));
        // The record is dropped, not just refused, whichever field changed; the other three
        // questions keep theirs.
        QCOMPARE(selection.size(), 3);
    }

    // Here the question is unchanged and only the snapshot is wrong: absent, marked as a probe, or
    // of another pool. Such a lookup is refused but leaves the record in place, unlike a lookup
    // with a changed question. A successful lookup does not use the record up either.
    void onlyTheSamePoolOutsideAProbe()
    {
        Leg leg;
        auto selection = leg.capture();
        const auto snapshot = leg.snapshot();
        QVERIFY(selection.forPresentation(leg.rounds[1], &snapshot));
        QVERIFY(!selection.forPresentation(leg.rounds[1], nullptr));
        const auto probe = snapshot.asProbe();
        QVERIFY(!selection.forPresentation(leg.rounds[1], &probe));
        Leg other;
        // Removes H12, which was never drawn, so the question itself is the same in both pools and
        // only the pool differs.
        other.pool.items.pop_back();
        const auto otherPool = other.snapshot();
        QVERIFY(!selection.forPresentation(leg.rounds[1], &otherPool));
        QCOMPARE(selection.size(), 4);   // none of these drops the record
    }

    void goldenRecord()
    {
        Leg leg;
        auto selection = leg.capture();
        const auto snapshot = leg.snapshot();
        const auto record = selection.forPresentation(leg.rounds[0], &snapshot);
        QVERIFY(record);
        // Prints the whole record before the comparison fails, because QCOMPARE may cut long
        // strings short in its message. The comparison is of text, so even a new key order or
        // number format counts as a change.
        if (record->diagnosticJson() != QString::fromUtf8(kGolden))
            qInfo().noquote() << record->diagnosticJson();
        QCOMPARE(record->diagnosticJson(), QString::fromUtf8(kGolden));
    }
};

// The moc file has to be included in this source, since the class with Q_OBJECT is declared here
// and not in a header.
ZYV_QTEST_MAIN(TestZidizPracticeSelection)
#include "tst_zidiz_practice_selection.moc"
