// How one replayed response moves a field's practice target.
#include "core/progression/scoring_v2/practice_target_model.h"
#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "support/error_text.h"
#include "support/test_main.h"

#include <QTest>

#include <cmath>
#include <functional>
#include <limits>

using namespace zyv;

// Lets the enum travel through the data columns and QFETCH, which store their values as QVariant.
// The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(zyv::PracticeAdjustment)

namespace {

using test::errorOf;

// Builds a response that counts: the flags keep their defaults, and the tests below show that such
// a response enters the window.
PracticeResponse answer(const QString& question, bool correct, int band = 3)
{
    PracticeResponse r;
    r.questionInstanceId = question;
    r.correct = correct;
    r.band = band;
    return r;
}

} // namespace

// observe() returns a new target and leaves the old one as it was, so the tests assign the result
// back to follow a series of answers.
class TestPracticeTargetModel : public QObject {
    Q_OBJECT

private slots:
    void fullWindowDecidesTheAdjustment_data()
    {
        using A = PracticeAdjustment;
        QTest::addColumn<int>("correct");
        QTest::addColumn<PracticeAdjustment>("previous");
        QTest::addColumn<PracticeAdjustment>("expected");
        // The same count can lead to different adjustments, so the counts are run from each of the
        // four earlier states, which makes 24 rows.
        const std::vector<std::pair<A, const char*>> states = {
            {A::ease, "ease"}, {A::consolidate, "consolidate"}, {A::probe, "probe"}, {A::strongProbe, "strongProbe"}};
        for (const auto& [previous, name] : states) {
            auto row = [&](int correct, A expected) {
                QTest::addRow("%d of 20 after %s", correct, name) << correct << previous << expected;
            };
            // 13 of 20 is 65 percent and eases from whatever state came before.
            row(13, A::ease);
            // 14 is a holding zone: a field that is easing goes on easing, but the others do not
            // start to.
            row(14, previous == A::ease ? A::ease : A::consolidate);
            row(15, A::consolidate);
            // At 16 a field that was probing goes on at the normal step, even after a strong
            // probe, while the others stay at consolidate.
            row(16, previous == A::probe || previous == A::strongProbe ? A::probe : A::consolidate);
            // 17 is enough to keep a strong probe but not to start one; that takes 18, or 90
            // percent.
            row(17, previous == A::strongProbe ? A::strongProbe : A::probe);
            row(18, A::strongProbe);
        }
    }

    void fullWindowDecidesTheAdjustment()
    {
        QFETCH(int, correct);
        QFETCH(PracticeAdjustment, previous);
        QFETCH(PracticeAdjustment, expected);
        // 19 earlier entries, the last response correct: `correct` of 20.
        std::vector<bool> window(19, false);
        // The final answer adds one correct entry, so one fewer is set here. For 13 of 20, 12 of
        // the 19 entries are true.
        std::fill(window.begin(), window.begin() + (correct - 1), true);
        const FieldPracticeTarget target(3.0, previous, window);
        const FieldPracticeTarget next = target.observe(answer(QStringLiteral("q"), true, 3));
        QCOMPARE(next.recent().size(), size_t(20));
        QCOMPARE(next.adjustment(), expected);
    }

    void fiveCorrectAnswersStartTheClimb()
    {
        FieldPracticeTarget target;
        // Four correct answers are too few to act on: demand and adjustment both stay at their
        // starting values.
        for (int i = 0; i < 4; ++i) {
            target = target.observe(answer(QStringLiteral("q%1").arg(i), true));
            QCOMPARE(target.demand(), 1.0);
            QCOMPARE(target.adjustment(), PracticeAdjustment::consolidate);
        }
        target = target.observe(answer(QStringLiteral("q4"), true));
        // Five of five is a full score on a short window, so the first move is already a strong
        // probe, which adds 0.1.
        QCOMPARE(target.adjustment(), PracticeAdjustment::strongProbe);
        QVERIFY(qFuzzyCompare(target.demand(), 1.1));
        // Band-3 material lifts the demand to 3.0 and no further.
        for (int i = 5; i < 40; ++i)
            target = target.observe(answer(QStringLiteral("q%1").arg(i), true));
        // From 1.1, 19 steps of 0.1 reach 3.0; the other 16 of these 35 answers leave it there.
        QCOMPARE(target.demand(), 3.0);
        // Harder material lets it rise again.
        target = target.observe(answer(QStringLiteral("hard"), true, 5));
        QVERIFY(qFuzzyCompare(target.demand(), 3.1));
    }

    void easeLowersDemandToOne()
    {
        // Five wrong answers bring the first step, from 1.2 to 1.1. Of the next three, the first
        // reaches 1.0 and the others must not go below it.
        FieldPracticeTarget target(1.2);
        for (int i = 0; i < 5; ++i)
            target = target.observe(answer(QStringLiteral("q%1").arg(i), false));
        QCOMPARE(target.adjustment(), PracticeAdjustment::ease);
        QVERIFY(qFuzzyCompare(target.demand(), 1.1));
        for (int i = 5; i < 8; ++i)
            target = target.observe(answer(QStringLiteral("q%1").arg(i), false));
        QCOMPARE(target.demand(), 1.0);
    }

    void sameQuestionCountsOnce()
    {
        FieldPracticeTarget target;
        target = target.observe(answer(QStringLiteral("q"), true));
        // The second answer is wrong on purpose: had it been counted or replaced the first, the
        // window would show a false entry.
        target = target.observe(answer(QStringLiteral("q"), false));
        QCOMPARE(target.recent(), std::vector<bool>{true});
        QCOMPARE(target.observedQuestions(), QSet<QString>{QStringLiteral("q")});
    }

    void responsesThatDoNotMove_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("manual") << "manual";
        QTest::newRow("assisted") << "assisted";
        QTest::newRow("repeat") << "repeat";
        QTest::newRow("not eligible") << "ineligible";
        QTest::newRow("retried") << "retried";
    }

    void responsesThatDoNotMove()
    {
        QFETCH(QString, kind);
        PracticeResponse r = answer(QStringLiteral("q"), true);
        // Each row moves one flag away from the value that counts, and the other four keep it.
        r.manual = kind == u"manual";
        r.assisted = kind == u"assisted";
        r.repeatExposure = kind == u"repeat";
        r.eligible = kind != u"ineligible";
        r.firstAttempt = kind != u"retried";
        const FieldPracticeTarget target = FieldPracticeTarget(2.0).observe(r);
        QVERIFY(target.recent().empty());
        QCOMPARE(target.demand(), 2.0);
        // The question is remembered as seen although its answer left the window and the demand
        // alone.
        QVERIFY(target.observedQuestions().contains(QStringLiteral("q")));
    }

    void twentyFirstResponseDropsTheOldest()
    {
        std::vector<bool> window(20, true);
        // The single wrong entry is the oldest one. If another entry were dropped instead, it
        // would still stand at the front of the result.
        window.front() = false;
        const FieldPracticeTarget target = FieldPracticeTarget(2.0, PracticeAdjustment::probe, window)
                                               .observe(answer(QStringLiteral("q"), false));
        std::vector<bool> expected(19, true);
        expected.push_back(false);
        QCOMPARE(target.recent(), expected);
    }

    void invalidValues_data()
    {
        // Each row breaks one limit, while its other values stay valid, so the error belongs to
        // that limit.
        QTest::addColumn<double>("demand");
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("band");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("error");
        QTest::newRow("demand 0.99") << 0.99 << 0 << 3 << "q" << "Invalid practice target";
        QTest::newRow("demand 5.01") << 5.01 << 0 << 3 << "q" << "Invalid practice target";
        // NaN compares false with both ends of the range, so a test for too small or too large
        // would not catch it by itself.
        QTest::newRow("demand NaN") << std::numeric_limits<double>::quiet_NaN() << 0 << 3 << "q" << "Invalid practice target";
        QTest::newRow("window of 21") << 2.0 << 21 << 3 << "q" << "Invalid practice target";
        QTest::newRow("band 0") << 2.0 << 0 << 0 << "q" << "Invalid practice observation";
        QTest::newRow("band 6") << 2.0 << 0 << 6 << "q" << "Invalid practice observation";
        QTest::newRow("empty question") << 2.0 << 0 << 3 << "" << "Invalid practice observation";
    }

    void invalidValues()
    {
        QFETCH(double, demand);
        QFETCH(int, window);
        QFETCH(int, band);
        QFETCH(QString, question);
        QFETCH(QString, error);
        // The target errors come from the constructor and the observation errors from observe(),
        // so both calls run inside errorOf().
        QCOMPARE(errorOf([&] {
                     FieldPracticeTarget(demand, PracticeAdjustment::consolidate, std::vector<bool>(size_t(window), true))
                         .observe(answer(question, true, band));
                 }),
                 error);
    }

    void vectorBelongsToItsSnapshot()
    {
        const ScoreSnapshotContext context{QStringLiteral("u-1"), QStringLiteral("score-reader-1:1")};
        ScoreFieldMap<FieldPracticeTarget> targets;
        targets.insert({BiblicalLanguage::greek, LanguageSkill::vocabulary}, FieldPracticeTarget(2.5));
        const PracticeTargetVector vector(context, targets, ScoreSnapshot{context}, {});
        QCOMPARE(vector.field(BiblicalLanguage::greek, LanguageSkill::vocabulary)->demand(), 2.5);
        // A field without a target gives an empty result, not a default target at 1.0.
        QVERIFY(!vector.field(BiblicalLanguage::hebrew, LanguageSkill::vocabulary));
        // The user is the same and just the last number of the revision differs. That is enough to
        // refuse the targets as stale.
        const ScoreSnapshotContext other{QStringLiteral("u-1"), QStringLiteral("score-reader-1:2")};
        QVERIFY_THROWS_EXCEPTION(StaleScoreSnapshot, PracticeTargetVector(context, targets, ScoreSnapshot{other}, {}));
    }
};

ZYV_QTEST_GUILESS_MAIN(TestPracticeTargetModel)
#include "tst_practice_target_model.moc"
