/*
 * Checks which cards the planner picks for a study round and in what order, using decks stored in
 * a user database. PlannerFixture fills small decks for rules that can be worked out by hand,
 * while buildLargeDeck fills 2,000 cards for plans pinned by item id. A test stores deck, cards
 * and progress first, because the planner gets them through the two repositories, then compares
 * keys, ids or the exception thrown. Wherever cards are expected, a fixed seed goes in, as the
 * lists hold for that seed.
 */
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

    // Cards of the two groups interleave: with fresh = 3 and review = 2 the deck runs G100 at 5,
    // H100 at 10, G101 at 15, H101 at 20, H102 at 30.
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
        // H100 gets a learning row here, not a mastered one, so it still counts as fresh. With
        // exposure 0 the row is written all the same.
        if (review == 0 && fresh > 0)
            progress(QStringLiteral("d"), QStringLiteral("H100"), false, exposure);
    }
};

// 2,000 cards shaped for every branch of a plan: pairs of cards on one sort order (the item id
// decides), a repeat by identity every 50 cards (G02 after G2), removed cards, mastered and learning
// progress, progress of another skill, and values in every field of a card.
void buildLargeDeck(DeckFixture& f, const QString& deckId, VocabDeckStudyOrderMode mode)
{
    f.deck(deckId, mode);
    std::vector<VocabDeckItem> items;
    for (int i = 0; i < 2000; ++i) {
        VocabDeckItem item;
        item.itemId = QStringLiteral("c%1").arg(i);
        item.deckId = deckId;
        const QChar letter = i % 2 ? QLatin1Char('G') : QLatin1Char('H');
        // For i = 99 the key is G followed by 052, and card 51 already has G52. The two numbers
        // are 48 apart, so both are odd and the letter matches as well.
        item.strongsKey = i % 50 == 49 ? letter + QStringLiteral("0%1").arg(i - 47) : letter + QString::number(i + 1);
        item.lemma = QStringLiteral("lemma %1").arg(i);
        item.gloss = QStringLiteral("gloss %1").arg(i);
        item.morphology = QStringLiteral("N-M");
        item.transliteration = QStringLiteral("t%1").arg(i);
        item.sampleWordId = i;
        item.sampleReference = QStringLiteral("Gen 1:%1").arg(i % 31 + 1);
        item.notes = QStringLiteral("note %1").arg(i);
        // Integer division puts cards 0 and 1 on order 0, cards 2 and 3 on order 1, and so on.
        item.sortOrder = i / 2;
        item.addedFrom = QStringLiteral("csv_import");
        item.createdAt = f.now.addSeconds(i % 7);
        item.updatedAt = f.now;
        items.push_back(item);
    }
    f.decks.saveItems(items);
    // One transaction covers about 1,500 small writes, which SQLite would otherwise commit one by
    // one. The cards are saved before it, as removeItem needs a stored card to remove.
    f.db().transaction([&] {
        for (int i = 0; i < 2000; ++i) {
            const QString key = items[size_t(i)].strongsKey;
            if (i % 97 == 0)
                f.decks.removeItem(deckId, key);
            // The remainder by 3 sets the state: 0 is mastered, 1 is learning, 2 has no vocabulary
            // row. Expected plans can be read this way: c684 is mastered since 684 = 3 * 228, c16
            // is learning, c17 is untouched.
            if (i % 3 != 2)
                f.progress(deckId, key, i % 3 == 0, i % 7);
            // If these rows counted for vocabulary, card 11 would be mastered and drop out of the
            // fresh cards, yet the expected curriculum plans list c11.
            if (i % 11 == 0)
                f.progress(deckId, key, true, 5, QStringLiteral("reading"));
        }
    });
}

QString idsOf(const std::vector<VocabDeckItem>& items)
{
    QStringList ids;
    for (const auto& i : items)
        ids << i.itemId;
    return ids.join(QLatin1Char(' '));
}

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
    void largeDeckPlans_data();
    void largeDeckPlans();
};

// The deck holds four live cards, so an empty plan comes from the zero limit, the unknown id or
// the deletion. The deletion follows the zero-limit check, or it would hide that case.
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

// The counts fit one mastered card for each multiple of ten that the exposure reaches during the
// round: 37 with limit 10 runs to 47 and reaches 40 once, giving nine fresh cards and one
// mastered. Twenty fresh cards exceed the limit, so shortage plays no part in the first three
// rows.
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
    // 30 plus 5 stops at 35 and reaches no new multiple of ten; in the next row 35 plus 5 just
    // reaches 40.
    QTest::newRow("phase 30 gives none") << 20 << 5 << 30 << 5 << 0 << false << 5 << 0;
    QTest::newRow("phase 35 gives one") << 20 << 5 << 35 << 5 << 0 << false << 4 << 1;
    // Three fresh cards and the one mastered card due at this phase make 4; the minimum of 5 draws
    // one more mastered card.
    QTest::newRow("top-up to the minimum") << 3 << 5 << 35 << 5 << 5 << false << 3 << 2;
    QTest::newRow("curriculum top-up") << 3 << 5 << 35 << 5 << 5 << true << 3 << 2;
    // The sole fresh card sits at 10. G100 at 5 may top up the plan but G101 at 15 may not, so 2
    // cards are planned despite the minimum of 5.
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
    // Largest sort order among the planned fresh cards. It stays at -1 when the plan has none, and
    // the check below is then skipped.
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
    // In the row that stops at the frontier, vocabulary yields 2 cards but reading yields min(5, 1
    // + 5) = 5, because no card is held back as mastered.
    QCOMPARE(int(reading.size()), std::min(limit, fresh + review));
}

// Cards are saved from last to first, so insertion order cannot produce the expected list by
// accident. H1 has been seen three times but is not mastered, and must keep its place at the
// front.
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
    // These spellings differ from the stored keys in case and padding: h0101 has to match H101,
    // and G0100 has to match G100.
    options.eligibleKeys = QStringList{QStringLiteral("h0101"), QStringLiteral("H103"), QStringLiteral("G0100")};
    const QStringList keys = keysOf(f.planner.planItems(QStringLiteral("d"), 9, LanguageSkill::vocabulary, options));
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()), (QSet<QString>{"H101", "H103"}));
    // Without a minimum the eligible mastered card stayed out. Asking for 3 brings in G100, and
    // still no ineligible card, although the limit of 9 has room for the whole deck.
    options.minimumTargetCount = 3;
    const QStringList topped = keysOf(f.planner.planItems(QStringLiteral("d"), 9, LanguageSkill::vocabulary, options));
    QCOMPARE(QSet<QString>(topped.begin(), topped.end()), (QSet<QString>{"H101", "H103", "G100"}));
}

// H100 comes first in the curriculum but is not eligible. Planning must end in an exception,
// because going on to H101 and H102 would unlock later cards out of turn.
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

// Item ids run against the sort orders: b is at 0, a at 1. Expecting H0042 shows that the lower
// sort order decides which spelling is kept, not the id.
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

// The cards still to be mastered run H3, G4, H5, H7, H9; the limit of 4 cuts off H9 and sets the
// frontier at 7. G7 lies exactly on it and still counts as support, while G8 and G12 lie beyond.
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

// Plans of a large deck with fixed seeds, card for card: the planner chooses from a light card list
// and reads only the planned cards in full, and must plan exactly as from the full cards.
void TestVocabStudyPlanner::largeDeckPlans_data()
{
    QTest::addColumn<bool>("curriculum");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("eligibleEvery");   // every n-th card's key, padded with zeros (0: none)
    QTest::addColumn<int>("minimum");
    QTest::addColumn<uint>("seed");
    QTest::addColumn<QString>("targets");
    QTest::addColumn<QString>("support");   // planSession with the same seed, when no eligible set
    QTest::newRow("random") << false << 12 << 0 << 0 << 7u
        << "c1403 c1958 c1415 c1292 c905 c1262 c1870 c964 c37 c1405 c68 c927"
        << "c1983 c912 c21 c1434 c1257 c1170 c1851 c1509 c1446 c765 c39 c1755";
    QTest::newRow("random, other seed") << false << 30 << 0 << 0 << 11u
        << "c902 c277 c122 c1936 c1451 c1982 c484 c839 c1013 c575 c1021 c587 c359 c341 c1264 c1228 c607 c793 c1574 "
           "c818 c1987 c958 c1444 c487 c400 c121 c47 c138 c1854 c1758"
        << "c168 c165 c1839 c1584 c1659 c462 c1530 c1443 c279 c1998 c1662 c909 c66 c1785 c75 c192 c837 c1254 c1605 c594 "
           "c1095 c996 c1383 c1983 c876 c978 c201 c1230 c444 c1344";
    // Every third card is eligible, and those are the ones buildLargeDeck marks as mastered, so no
    // fresh card is left and the whole plan is drawn from mastered ones.
    QTest::newRow("random, eligible, minimum") << false << 12 << 3 << 12 << 7u
        << "c684 c603 c1494 c1341 c1812 c204 c1983 c1929 c75 c1521 c138 c903" << "";
    // The mastered target c684 sits at order 342, far past c16 at order 8. Support may therefore
    // reach up to 342, which lets in c654 at order 327.
    QTest::newRow("curriculum") << true << 12 << 0 << 0 << 7u
        << "c1 c2 c4 c5 c7 c8 c10 c11 c13 c14 c16 c684"
        << "c588 c522 c69 c570 c558 c57 c54 c612 c654 c492 c153 c447";
    QTest::newRow("curriculum, all eligible, minimum") << true << 20 << 1 << 20 << 5u
        << "c1 c2 c4 c5 c7 c8 c10 c11 c13 c14 c16 c17 c19 c20 c22 c23 c25 c26 c546 c1725" << "";
    // Only even card numbers are eligible. The eleven fresh cards of the "curriculum" row are next
    // in line here too, and the odd ones among them, c1, c5, c7, c11 and c13, carry the keys G2,
    // G6, G8, G12 and G14.
    QTest::newRow("curriculum, blocked") << true << 12 << 2 << 0 << 7u
        << "blocked: G2 G6 G8 G12 G14" << "";
}

void TestVocabStudyPlanner::largeDeckPlans()
{
    QFETCH(bool, curriculum);
    QFETCH(int, limit);
    QFETCH(int, eligibleEvery);
    QFETCH(int, minimum);
    QFETCH(uint, seed);
    DeckFixture f;
    const QString deckId = QStringLiteral("big");
    buildLargeDeck(f, deckId, curriculum ? VocabDeckStudyOrderMode::curriculum : VocabDeckStudyOrderMode::randomMastery);
    VocabDeckStudyPlanner planner{f.decks, f.mastery};
    VocabDeckPlanOptions options;
    options.minimumTargetCount = minimum;
    options.seed = seed;
    if (eligibleEvery > 0) {
        // The optional must hold a list before keys can be appended through it. For i = 3 the loop
        // adds g00004, which has to match the stored G4.
        options.eligibleKeys.emplace();
        for (int i = 0; i < 2000; i += eligibleEvery)
            *options.eligibleKeys << (i % 2 ? QStringLiteral("g") : QStringLiteral("h")) +
                                         QStringLiteral("%1").arg(i + 1, 5, 10, QLatin1Char('0'));
    }
    QString planned;
    try {
        const auto plan = planner.planItems(deckId, limit, LanguageSkill::vocabulary, options);
        // Comparing whole cards with a fresh lookup by key reveals a field that was left out or
        // taken from another card.
        for (const auto& card : plan)
            QCOMPARE(std::optional(card), f.decks.itemByStrong(deckId, card.strongsKey));   // every field
        planned = idsOf(plan);
    } catch (const VocabDeckPlanBlocked& e) {
        planned = QStringLiteral("blocked: ") + e.blockedKeys().join(QLatin1Char(' '));
    }
    QTEST(planned, "targets");
    if (eligibleEvery > 0)
        return;
    const auto session = planner.planSession(deckId, limit, LanguageSkill::vocabulary, seed);
    // Rows that get this far have a minimum of 0 and no eligible keys, so planItems and
    // planSession are asked the same question and must agree on the targets.
    QTEST(idsOf(session.targets), "targets");
    for (const auto& card : session.support)
        QCOMPARE(std::optional(card), f.decks.itemByStrong(deckId, card.strongsKey));
    QTEST(idsOf(session.support), "support");
}

ZYV_TEST_MAIN(TestVocabStudyPlanner)
#include "tst_vocab_study_planner.moc"
