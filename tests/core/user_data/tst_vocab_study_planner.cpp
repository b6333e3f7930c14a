#include "core/user_data/vocab_deck_study_planner.h"
#include "vocab_deck_fixture.h"

#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

constexpr uint32_t kSeed = 20240301;

// Fresh cards are H keys at sort orders 10, 20, ...; mastered (review) cards are G keys at 5, 15, ...
// The deck's whole exposure sits on the first review card (or on the first fresh card).
struct PlannerFixture : DeckFixture {
    VocabDeckStudyPlanner planner{decks, mastery};

    void build(int fresh, int review, int exposure, bool curriculum)
    {
        deck(QStringLiteral("d"), curriculum ? VocabDeckStudyOrderMode::curriculum : VocabDeckStudyOrderMode::randomMastery);
        for (int i = 0; i < fresh; ++i)
            item(QStringLiteral("d"), QStringLiteral("H%1").arg(100 + i), 10 * (i + 1));
        for (int i = 0; i < review; ++i) {
            const QString key = QStringLiteral("G%1").arg(100 + i);
            item(QStringLiteral("d"), key, 10 * (i + 1) - 5);
            progress(QStringLiteral("d"), key, true, i == 0 ? exposure : 0);
        }
        if (review == 0 && fresh > 0)
            progress(QStringLiteral("d"), QStringLiteral("H100"), false, exposure);
    }
};

QStringList keysOf(const std::vector<VocabDeckItem>& items)
{
    QStringList keys;
    for (const auto& i : items)
        keys << i.strongsKey;
    return keys;
}

} // namespace

class TestVocabStudyPlanner : public QObject {
    Q_OBJECT
private slots:
    void emptyPlans();
    void mix_data();
    void mix();
    void curriculumKeepsOrder();
    void eligibleKeysFilterRandomDecks();
    void curriculumBlockedByIneligibleCard();
    void repeatsByIdentityArePlannedOnce();
    void sessionSupportWithinFrontier();
};

void TestVocabStudyPlanner::emptyPlans()
{
    PlannerFixture f;
    f.build(3, 1, 0, false);
    QVERIFY(f.planner.planItems(QStringLiteral("d"), 0, LanguageSkill::vocabulary).empty());
    QVERIFY(f.planner.planItems(QStringLiteral("missing"), 5, LanguageSkill::vocabulary).empty());
    f.decks.softDeleteDeck(QStringLiteral("d"));
    QVERIFY(f.planner.planItems(QStringLiteral("d"), 5, LanguageSkill::vocabulary).empty());
    QVERIFY(f.planner.planSession(QStringLiteral("d"), 5, LanguageSkill::vocabulary, kSeed).targets.empty());
}

void TestVocabStudyPlanner::mix_data()
{
    QTest::addColumn<int>("fresh");
    QTest::addColumn<int>("review");
    QTest::addColumn<int>("exposure");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<bool>("curriculum");
    QTest::addColumn<int>("plannedFresh");
    QTest::addColumn<int>("plannedReview");
    QTest::newRow("about one in ten") << 20 << 5 << 37 << 10 << 0 << false << 9 << 1;
    QTest::newRow("phase 30 gives none") << 20 << 5 << 30 << 5 << 0 << false << 5 << 0;
    QTest::newRow("phase 35 gives one") << 20 << 5 << 35 << 5 << 0 << false << 4 << 1;
    QTest::newRow("top-up to the minimum") << 3 << 5 << 35 << 5 << 5 << false << 3 << 2;
    QTest::newRow("curriculum top-up") << 3 << 5 << 35 << 5 << 5 << true << 3 << 2;
    QTest::newRow("curriculum top-up stops at frontier") << 1 << 5 << 0 << 5 << 5 << true << 1 << 1;
    QTest::newRow("minimum above limit") << 2 << 5 << 0 << 3 << 9 << false << 2 << 1;
    QTest::newRow("all mastered") << 0 << 5 << 0 << 3 << 0 << false << 0 << 3;
}

void TestVocabStudyPlanner::mix()
{
    QFETCH(int, fresh);
    QFETCH(int, review);
    QFETCH(int, exposure);
    QFETCH(int, limit);
    QFETCH(int, minimum);
    QFETCH(bool, curriculum);
    PlannerFixture f;
    f.build(fresh, review, exposure, curriculum);
    VocabDeckPlanOptions options;
    options.minimumTargetCount = minimum;
    options.seed = kSeed;
    const auto plan = f.planner.planItems(QStringLiteral("d"), limit, LanguageSkill::vocabulary, options);
    const QStringList keys = keysOf(plan);
    QTEST(int(keys.filter(QRegularExpression(QStringLiteral("^H"))).size()), "plannedFresh");
    QTEST(int(keys.filter(QRegularExpression(QStringLiteral("^G"))).size()), "plannedReview");
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
    int64_t frontier = -1;
    for (const auto& card : plan) {
        if (card.strongsKey.startsWith(QLatin1Char('H')))
            frontier = std::max(frontier, card.sortOrder);
    }
    if (curriculum && frontier >= 0) {
        for (const auto& card : plan)
            QVERIFY(card.sortOrder <= frontier);
    }
    // A fixed seed gives the same plan again.
    QCOMPARE(keysOf(f.planner.planItems(QStringLiteral("d"), limit, LanguageSkill::vocabulary, options)), keys);
    // Progress of another skill does not count: every card is fresh then.
    const auto reading = f.planner.planItems(QStringLiteral("d"), limit, LanguageSkill::reading, options);
    QCOMPARE(int(reading.size()), std::min(limit, fresh + review));
}

void TestVocabStudyPlanner::curriculumKeepsOrder()
{
    PlannerFixture f;
    f.deck(QStringLiteral("d"), VocabDeckStudyOrderMode::curriculum);
    for (int i = 9; i >= 0; --i)
        f.item(QStringLiteral("d"), QStringLiteral("H%1").arg(i + 1), i);
    f.progress(QStringLiteral("d"), QStringLiteral("H1"), false, 3);
    VocabDeckPlanOptions options;
    options.seed = kSeed;
    QCOMPARE(keysOf(f.planner.planItems(QStringLiteral("d"), 5, LanguageSkill::vocabulary, options)),
             (QStringList{"H1", "H2", "H3", "H4", "H5"}));
}

void TestVocabStudyPlanner::eligibleKeysFilterRandomDecks()
{
    PlannerFixture f;
    f.build(6, 3, 0, false);
    VocabDeckPlanOptions options;
    options.seed = kSeed;
    options.eligibleKeys = QStringList{QStringLiteral("h0101"), QStringLiteral("H103"), QStringLiteral("G0100")};
    const QStringList keys = keysOf(f.planner.planItems(QStringLiteral("d"), 9, LanguageSkill::vocabulary, options));
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()), (QSet<QString>{"H101", "H103"}));
    options.minimumTargetCount = 3;
    const QStringList topped = keysOf(f.planner.planItems(QStringLiteral("d"), 9, LanguageSkill::vocabulary, options));
    QCOMPARE(QSet<QString>(topped.begin(), topped.end()), (QSet<QString>{"H101", "H103", "G100"}));
}

void TestVocabStudyPlanner::curriculumBlockedByIneligibleCard()
{
    PlannerFixture f;
    f.build(3, 0, 0, true);
    VocabDeckPlanOptions options;
    options.seed = kSeed;
    options.eligibleKeys = QStringList{QStringLiteral("H101"), QStringLiteral("H102")};
    try {
        f.planner.planItems(QStringLiteral("d"), 2, LanguageSkill::vocabulary, options);
        QFAIL("the plan was not blocked");
    } catch (const VocabDeckPlanBlocked& e) {
        QCOMPARE(e.blockedKeys(), QStringList{QStringLiteral("H100")});
        QCOMPARE(e.message(), QStringLiteral("Cannot build this game with the next curriculum cards (H100). Try another "
                                             "game or check these cards; later cards have not been unlocked."));
    }
}

void TestVocabStudyPlanner::repeatsByIdentityArePlannedOnce()
{
    PlannerFixture f;
    f.deck(QStringLiteral("d"));
    f.item(QStringLiteral("d"), QStringLiteral("H0042"), 0, QStringLiteral("b"));
    f.item(QStringLiteral("d"), QStringLiteral("H42"), 1, QStringLiteral("a"));
    VocabDeckPlanOptions options;
    options.seed = kSeed;
    QCOMPARE(keysOf(f.planner.planItems(QStringLiteral("d"), 5, LanguageSkill::vocabulary, options)),
             QStringList{QStringLiteral("H0042")});
}

void TestVocabStudyPlanner::sessionSupportWithinFrontier()
{
    PlannerFixture f;
    f.deck(QStringLiteral("d"), VocabDeckStudyOrderMode::curriculum);
    for (int order : {3, 5, 7, 9})
        f.item(QStringLiteral("d"), QStringLiteral("H%1").arg(order), order);
    for (int order : {1, 2, 6, 7, 8, 12}) {
        const QString key = QStringLiteral("G%1").arg(order);
        f.item(QStringLiteral("d"), key, order);
        f.progress(QStringLiteral("d"), key, true, 0);
    }
    f.item(QStringLiteral("d"), QStringLiteral("G4"), 4);   // not mastered: a target, never support
    const auto session = f.planner.planSession(QStringLiteral("d"), 4, LanguageSkill::vocabulary, kSeed);
    QCOMPARE(keysOf(session.targets), (QStringList{"H3", "G4", "H5", "H7"}));
    // Mastered cards up to the targets' largest sort order (7), targets left out.
    const QStringList support = keysOf(session.support);
    QCOMPARE(QSet<QString>(support.begin(), support.end()), (QSet<QString>{"G1", "G2", "G6", "G7"}));
}

ZYV_TEST_MAIN(TestVocabStudyPlanner)
#include "tst_vocab_study_planner.moc"
