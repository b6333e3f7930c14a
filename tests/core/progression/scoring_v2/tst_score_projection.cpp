// Retained evidence projected into provisional field scores and demand bands.
#include "core/progression/scoring_v2/score_projection.h"
#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "support/error_text.h"
#include "support/test_main.h"

#include <QTest>

#include <functional>

using namespace zyv;

namespace tst_score_projection {

namespace {

// Times given to the accumulator are in milliseconds, so this is one hour.
constexpr int64_t kHour = 3600000;
const QString kDigest = QString(64, QLatin1Char('b'));

using test::errorOf;

// The defaults describe one correct, first-time vocabulary answer with four choices. A test
// changes just the member it is about, so any difference in the result comes from that member.
struct Answer {
    QString templateId = QStringLiteral("zidiz.gloss-recognition");
    QString unitId = QStringLiteral("H:vocabulary:H430");
    QString field = QStringLiteral("vocabulary");
    QString policy = QStringLiteral("legacy-pool-snapshot-unmeasured-v1");
    QString reason = QStringLiteral("answered");
    bool correct = true;
    bool repeat = false;
    int choices = 4;

    // Nests the members under content, outcome and selection, the shape the accumulator reads. The
    // knowledge units are an array holding a single object, hence the extra braces.
    json evidence() const
    {
        return json{{"content",
                     {{"templateId", jsonText(templateId)},
                      {"knowledgeUnits", json::array({{{"unitId", jsonText(unitId)}, {"field", jsonText(field)}}})},
                      {"choiceCount", choices}}},
                    {"outcome", {{"firstAttemptCorrect", correct}, {"reason", jsonText(reason)}}},
                    {"selection", {{"probePolicyVersion", jsonText(policy)}, {"repeatExposure", repeat}}}};
    }
};

// The band is written into the unit id itself: 4 gives "H:reading:decoding-v1:b4:" followed by the
// digest. It can therefore disagree with the band passed to observe, which one test below uses.
Answer readingAnswer(int band)
{
    Answer a;
    a.templateId = QStringLiteral("zozidivadi.decoding-recognition");
    a.field = QStringLiteral("reading");
    a.policy = QStringLiteral("simple-pointed-decoding-v1");
    a.unitId = QStringLiteral("H:reading:decoding-v1:b%1:").arg(band) + kDigest;
    a.choices = 2;
    return a;
}

// The unit id goes in twice, inside the evidence and as the last argument, and taking both from
// the same answer keeps them equal. The time must not go backwards between calls on one
// accumulator.
void observe(VocabularyProjectionAccumulator& acc, int64_t at, const Answer& a, int band = 3, bool clean = true)
{
    acc.observe(at, band, clean, a.evidence(), BiblicalLanguage::hebrew, a.unitId);
}

const ScoreSnapshotContext kContext{QStringLiteral("u-1"), QStringLiteral("score-reader-1:1")};

// Freezing takes the accumulator as const, so a test can look at the figures halfway and go on
// observing. The reconstruction and the retained counts are zero because they don't affect the
// field scores.
VocabularyScoreProjection frozen(const VocabularyProjectionAccumulator& acc,
                                 const ScoreFieldMap<FieldPracticeTarget>& reconstructed = {})
{
    return acc.freeze(kContext, reconstructed, {}, 0, 0);
}

} // namespace

class TestScoreProjection : public QObject {
    Q_OBJECT

private slots:
    // Freshness is measured from the last exposure, counted or not. The answer at 23 h is too
    // early to count but still restarts the window, so the one at 25 h comes 2 h after an exposure
    // and does not count either.
    void exposureWindowFollowsTheLastExposure()
    {
        VocabularyProjectionAccumulator acc;
        observe(acc, 0, Answer());
        observe(acc, 23 * kHour, Answer());
        // Not fresh: the exposure two hours ago counts, although the last counted answer is 25 h old.
        observe(acc, 25 * kHour, Answer());
        const auto p = frozen(acc).field(BiblicalLanguage::hebrew, LanguageSkill::vocabulary);
        QCOMPARE(p.observations, 1);
        QCOMPARE(p.assessment, ScoreAssessment::provisional);
        // A single correct four-choice answer at band 3 lifts the field from its starting 500 to
        // 524.
        QCOMPARE(p.label(), QStringLiteral("Provisional 524"));
    }

    void unansweredPromptsLeaveTheExposure_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::newRow("invalid_prompt") << "invalid_prompt";
        QTest::newRow("unavailable") << "unavailable";
    }

    // The same times as in the previous test, but the middle prompt was never answered. It leaves
    // no exposure, so the gap runs from 0 to 25 h, the last answer is fresh and two observations
    // count.
    void unansweredPromptsLeaveTheExposure()
    {
        QFETCH(QString, reason);
        VocabularyProjectionAccumulator acc;
        observe(acc, 0, Answer());
        Answer skipped;
        skipped.reason = reason;
        observe(acc, 23 * kHour, skipped, 3, false);
        observe(acc, 25 * kHour, Answer());
        QCOMPARE(frozen(acc).field(BiblicalLanguage::hebrew, LanguageSkill::vocabulary).observations, 2);
    }

    // A repeated exposure is not evidence of its own. The field then exists with the starting
    // mastery of 500, but score() stays empty and the label says so, so the 500 must not be shown
    // as a result.
    void unfreshOnlyFieldIsUnassessed()
    {
        VocabularyProjectionAccumulator acc;
        Answer repeat;
        repeat.repeat = true;
        observe(acc, 0, repeat);
        const auto p = frozen(acc).field(BiblicalLanguage::hebrew, LanguageSkill::vocabulary);
        QCOMPARE(p.assessment, ScoreAssessment::unassessed);
        QCOMPARE(p.masteryScore, std::optional<double>(500.0));
        QCOMPARE(p.label(), QStringLiteral("Unassessed"));
        QVERIFY(!p.score());
    }

    // The unit id names band 4 while the call says band 3, so the attempt is dropped entirely and
    // the field has no mastery value at all, not even the starting 500.
    void bandMismatchIsIgnoredWithItsExposure()
    {
        VocabularyProjectionAccumulator acc;
        observe(acc, 0, readingAnswer(4), 3);
        QCOMPARE(frozen(acc).field(BiblicalLanguage::hebrew, LanguageSkill::reading).masteryScore, std::nullopt);
        // The ignored attempt left no exposure behind: the same unit an hour later is fresh.
        observe(acc, kHour, readingAnswer(4), 4);
        const auto p = frozen(acc).field(BiblicalLanguage::hebrew, LanguageSkill::reading);
        QCOMPARE(p.observations, 1);
        QCOMPARE(p.policyVersion, QStringLiteral("simple-pointed-decoding-v1"));
    }

    // The rows take both ends of the rating scale and its middle. At the same rating fewer choices
    // give a higher demand: 999 yields 4.74 with four choices and 5.0 with two.
    void demandBands_data()
    {
        QTest::addColumn<double>("rating");
        QTest::addColumn<int>("choices");
        QTest::addColumn<double>("demand");
        QTest::newRow("vocabulary 500") << 500.0 << 4 << 2.24;
        QTest::newRow("vocabulary 999") << 999.0 << 4 << 4.74;
        QTest::newRow("vocabulary 0") << 0.0 << 4 << 1.0;
        QTest::newRow("reading 999") << 999.0 << 2 << 5.0;
    }

    void demandBands()
    {
        QFETCH(double, rating);
        QFETCH(int, choices);
        QFETCH(double, demand);
        // The expected values have two decimals, so the result is rounded to hundredths first;
        // comparing doubles allows only a tiny relative difference.
        QCOMPARE(std::round(VocabularyProjectionAccumulator::demandBand(rating, choices) * 100.0) / 100.0, demand);
    }

    // Freezing merges two sources: targets rebuilt from practice history and ratings from the
    // accumulator. A rating replaces just the demand of its field's target, and the rest of the
    // target is carried over.
    void freezeKeepsReconstructedState()
    {
        VocabularyProjectionAccumulator acc;
        observe(acc, 0, Answer());
        ScoreFieldMap<FieldPracticeTarget> reconstructed;
        const ScoreFieldKey greek{BiblicalLanguage::greek, LanguageSkill::vocabulary};
        const ScoreFieldKey hebrew{BiblicalLanguage::hebrew, LanguageSkill::vocabulary};
        // Greek goes in before Hebrew on purpose: the order check below then shows that the
        // projection keeps insertion order, with the fields that had no target following after.
        reconstructed.insert(greek, FieldPracticeTarget(3.5, PracticeAdjustment::probe, {true}));
        reconstructed.insert(hebrew, FieldPracticeTarget(1.5, PracticeAdjustment::ease, {false}, {QStringLiteral("q")}));
        const auto projection = acc.freeze(kContext, reconstructed, {3, 2, 1}, 7, 4096);

        std::vector<ScoreFieldKey> order;
        for (const auto& [key, target] : projection.practiceTargets())
            order.push_back(key);
        QCOMPARE(order.size(), size_t(10));
        QCOMPARE(order[0], greek);
        QCOMPARE(order[1], hebrew);
        QCOMPARE(order[2], (ScoreFieldKey{BiblicalLanguage::hebrew, LanguageSkill::reading}));
        // A field without a score keeps its reconstructed target; a scored one gets the rating's demand.
        QCOMPARE(projection.practiceTargets().find(greek)->demand(), 3.5);
        const FieldPracticeTarget& h = *projection.practiceTargets().find(hebrew);
        // The rebuilt demand of 1.5 is gone, replaced by the one for rating 524, which is the
        // score after the single correct answer above. The ease adjustment and the observed
        // question stay.
        QCOMPARE(h.demand(), VocabularyProjectionAccumulator::demandBand(524.0, 4));
        QCOMPARE(h.adjustment(), PracticeAdjustment::ease);
        QCOMPARE(h.observedQuestions(), QSet<QString>{QStringLiteral("q")});
        // With neither a rebuilt target nor a score, a field still gets a target, at demand 1.0.
        QCOMPARE(projection.practiceTargets().find({BiblicalLanguage::aramaic, LanguageSkill::reading})->demand(), 1.0);
        QCOMPARE(projection.reconstruction(), (PracticeTargetReconstruction{3, 2, 1}));
        QCOMPARE(projection.retainedAttempts(), 7);
        QCOMPARE(projection.retainedBytes(), 4096);
        QCOMPARE(projection.fieldProjections().size(), size_t(10));
    }

    void labels_data()
    {
        QTest::addColumn<double>("mastery");
        QTest::addColumn<QString>("label");
        QTest::newRow("823.5") << 823.5 << "Provisional 824";
        QTest::newRow("999.6") << 999.6 << "Provisional 999";
        QTest::newRow("0.4") << 0.4 << "Provisional 0";
    }

    // Halves round up, so 823.5 reads 824, but the label stops at 999: 999.6 would otherwise round
    // to 1000.
    void labels()
    {
        QFETCH(double, mastery);
        QFETCH(QString, label);
        ScoreFieldProjection p;
        p.assessment = ScoreAssessment::provisional;
        p.masteryScore = mastery;
        QCOMPARE(p.label(), label);
    }

    // Values outside the scale raise an error that names the offending argument, and the name
    // differs between convert and round. NaN has to be refused as well, though it is neither too
    // low nor too high.
    void conversionRefusesOutOfScale_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("rounding");
        QTest::addColumn<QString>("name");
        QTest::newRow("convert 1000.5") << 1000.5 << false << "masteryScore";
        QTest::newRow("convert -1") << -1.0 << false << "masteryScore";
        QTest::newRow("round NaN") << std::nan("") << true << "score";
    }

    void conversionRefusesOutOfScale()
    {
        QFETCH(double, value);
        QFETCH(bool, rounding);
        QFETCH(QString, name);
        try {
            // The cast to double lets one conditional expression make either call; the value
            // itself is discarded, as just the error matters.
            rounding ? double(ScoreConversionV2::round(value)) : ScoreConversionV2::convert(value);
            QFAIL("no error");
        } catch (const ScoringArgumentValueError& e) {
            QCOMPARE(e.name(), name);
        }
        // Exactly 1000 is still accepted and becomes 999, while 1000.5 in the rows above is
        // refused.
        QCOMPARE(ScoreConversionV2::convert(1000.0), 999.0);
    }

    // An empty accumulator still answers for every field asked: unassessed, which is distinct from
    // unavailable, and ten default targets.
    void missingFieldsAndSnapshots()
    {
        const auto projection = frozen(VocabularyProjectionAccumulator());
        QCOMPARE(projection.field(BiblicalLanguage::aramaic, LanguageSkill::comprehension).assessment,
                 ScoreAssessment::unassessed);
        QCOMPARE(ScoreFieldProjection::unavailable().label(), QStringLiteral("Unavailable"));
        QCOMPARE(projection.targets(ScoreSnapshot{kContext}).targets().size(), size_t(10));
        // The lease is the same and only the account differs, so that difference alone must make
        // the snapshot stale.
        const ScoreSnapshotContext other{std::nullopt, kContext.lease};
        QVERIFY_THROWS_EXCEPTION(StaleScoreSnapshot, projection.targets(ScoreSnapshot{other}));
    }

    // Going from 0 to -1 is both negative and backwards, and it ends in the same error as 10
    // followed by 5.
    void unorderedTime_data()
    {
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("second");
        QTest::newRow("backwards") << qint64(10) << qint64(5);
        QTest::newRow("negative") << qint64(0) << qint64(-1);
    }

    void unorderedTime()
    {
        QFETCH(qint64, first);
        QFETCH(qint64, second);
        VocabularyProjectionAccumulator acc;
        observe(acc, first, Answer());
        QCOMPARE(errorOf([&] { observe(acc, second, Answer()); }), QStringLiteral("Unordered local projection time"));
    }

    // The choice count is given as text. It must raise an error rather than be read as the number
    // 4; which error is left open.
    void malformedEvidenceFails()
    {
        VocabularyProjectionAccumulator acc;
        json e = Answer().evidence();
        e["content"]["choiceCount"] = "4";
        QVERIFY(!errorOf([&] { acc.observe(0, 3, true, e, BiblicalLanguage::hebrew, QStringLiteral("u")); }).isEmpty());
    }
};

ZYV_QTEST_GUILESS_MAIN(TestScoreProjection)
} // namespace tst_score_projection
#include "tst_score_projection.moc"
