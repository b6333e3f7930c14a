/*
 * Checks how deck, card and progress records are read from rows, and how the deck repository
 * orders, removes, revives and counts them. The record tests feed rows to fromMap and look at the
 * fields, at toMap or at copyWith. The repository tests each set up their own DeckFixture, so no
 * data passes from one test to the next. In those, the fixture's now acts as the clock: moving it
 * between calls gives later writes another time stamp, which the ordering and removal checks
 * depend on. Removal marks a row instead of deleting it, so listings skip it while lookups by key
 * still find it.
 */
#include "core/user_data/vocab_deck_records.h"
#include "core/user_data/vocab_deck_repository.h"
#include "vocab_deck_fixture.h"

#include <QTest>

using namespace zyv;
using namespace zyv::test;
using rowfields::rowFrom;

class TestVocabDeckStore : public QObject {
    Q_OBJECT
private slots:
    void deckRowsReadLeniently_data();
    void deckRowsReadLeniently();
    void wrongKindsFailTheRecord();
    void progressSkillAndFlags();
    void itemWithoutCreationTimeIsEpoch();
    void copyWithClears();
    void masteryRatio();
    void decksOrderAndSkipDeleted();
    void itemsOrderAndLookup();
    void lightListAndCardsById();
    void removeAndRevive();
    void reorderItems();
    void deckProgress();
};

namespace {
// Builds a full deck row in which the caller picks the three columns under test. The column order
// matters: a later test reaches the name by its position, index 2. The unreadable updated_at is
// there for the check that such a time falls back to the epoch.
ColumnValues deckRow(const sql::Value& language, const sql::Value& order, const sql::Value& visibility)
{
    return {{"deck_id", QStringLiteral("d1")},           {"owner_user_id", QVariant()},
            {"name", QStringLiteral("Psalms")},          {"description", QVariant()},
            {"language", language},                      {"default_form_source", QStringLiteral("context")},
            {"study_order_mode", order},                 {"visibility", visibility},
            {"share_slug", QVariant()},                  {"source_deck_id", QVariant()},
            {"created_at", QStringLiteral("2024-01-01T00:00:00.000Z")},
            {"updated_at", QStringLiteral("not a time")}, {"deleted_at", QVariant()}};
}
} // namespace

void TestVocabDeckStore::deckRowsReadLeniently_data()
{
    QTest::addColumn<QVariant>("language");
    QTest::addColumn<QVariant>("order");
    QTest::addColumn<QVariant>("visibility");
    QTest::addColumn<QString>("languageId");
    QTest::addColumn<int>("orderMode");
    QTest::addColumn<int>("visible");
    QTest::newRow("empty language, known ids") << QVariant(QString()) << QVariant(QStringLiteral("curriculum"))
                                               << QVariant(QStringLiteral("unlisted")) << "" << int(VocabDeckStudyOrderMode::curriculum)
                                               << int(VocabDeckVisibility::unlisted);
    // Neither text matches a known id, the second because matching is case-sensitive. Each falls
    // back to its default instead of failing the row, so a misspelt visibility leaves the deck
    // private.
    QTest::newRow("unknown order, upper-case visibility")
        << QVariant(QStringLiteral("greek")) << QVariant(QStringLiteral("random")) << QVariant(QStringLiteral("PUBLIC"))
        << "greek" << int(VocabDeckStudyOrderMode::randomMastery) << int(VocabDeckVisibility::privateDeck);
    QTest::newRow("missing order and visibility") << QVariant() << QVariant() << QVariant() << ""
                                                  << int(VocabDeckStudyOrderMode::randomMastery)
                                                  << int(VocabDeckVisibility::privateDeck);
}

void TestVocabDeckStore::deckRowsReadLeniently()
{
    QFETCH(QVariant, language);
    QFETCH(QVariant, order);
    QFETCH(QVariant, visibility);
    QFETCH(QString, languageId);
    QFETCH(int, orderMode);
    QFETCH(int, visible);
    const auto deck = VocabDeck::fromMap(rowFrom(deckRow(language, order, visibility)));
    // A missing language shows as an empty string, which is how both the empty text and the null
    // column of the table are expected to read.
    QCOMPARE(deck.language ? toWireId(*deck.language) : QString(), languageId);
    QCOMPARE(int(deck.studyOrderMode), orderMode);
    QCOMPARE(int(deck.visibility), visible);
    QCOMPARE(deck.defaultPromptMode, VocabPromptMode::context);
    QCOMPARE(deck.updatedAt, UtcTime::fromMicros(0));   // unreadable required time
    // Written back in the table's column order.
    const auto map = deck.toMap();
    QCOMPARE(map.size(), size_t(13));
    QCOMPARE(map.front().first, QStringLiteral("deck_id"));
    QCOMPARE(map.back().first, QStringLiteral("deleted_at"));
}

void TestVocabDeckStore::wrongKindsFailTheRecord()
{
    // Language is stricter than order and visibility: empty or null means none, but a non-empty
    // unknown id throws instead of falling back.
    QVERIFY_THROWS_EXCEPTION(NoElementError, VocabDeck::fromMap(rowFrom(deckRow(QStringLiteral("latin"), {}, {}))));
    auto numericName = deckRow({}, {}, {});
    // Index 2 is the name column. A number in a text column is a wrong kind of value, not a
    // readable one to be converted, so the whole record fails.
    numericName[2].second = qlonglong(7);
    QVERIFY_THROWS_EXCEPTION(RecordError, VocabDeck::fromMap(rowFrom(numericName)));
}

void TestVocabDeckStore::progressSkillAndFlags()
{
    DeckFixture f;
    // Plain SQL puts in values the reader has to cope with: an unknown skill, a flag of 2 and an
    // integer in the confidence column.
    f.db().exec(QStringLiteral("INSERT INTO vocab_deck_item_progress (progress_id, deck_id, strongs_key, prompt_mode, status, "
                               "mastered, updated_at, skill, confidence) VALUES ('p1','d','H1','lexical','mastered',2,"
                               "'2024-01-01T00:00:00.000Z','legacy',1)"));
    const auto p = VocabDeckItemProgress::fromMap(*f.db().queryOne(QStringLiteral("SELECT * FROM vocab_deck_item_progress")));
    // An unknown skill reads as no skill, but its text is kept beside it. Writing the record back
    // therefore returns 'legacy' below instead of wiping the column.
    QVERIFY(!p.skill);
    QVERIFY(!p.mastered);                    // only exactly 1 is true
    QCOMPARE(p.confidence, 1.0);             // an integer widens
    QCOMPARE(p.status, VocabDeckItemProgressStatus::mastered);
    const auto map = p.toMap();
    QCOMPARE(map.front().first, QStringLiteral("skill"));
    QCOMPARE(map.front().second.toString(), QStringLiteral("legacy"));
    QCOMPARE(map.back().first, QStringLiteral("updated_at"));
    QCOMPARE(map.size(), size_t(17));
}

void TestVocabDeckStore::itemWithoutCreationTimeIsEpoch()
{
    // created_at is absent from this row altogether, while sort_order is present but null. Both
    // end in a default, the epoch and 0, without throwing.
    const auto item = VocabDeckItem::fromMap(rowFrom({{"item_id", QStringLiteral("i")},
                                                      {"deck_id", QStringLiteral("d")},
                                                      {"strongs_key", QStringLiteral("H1")},
                                                      {"sort_order", QVariant()},
                                                      {"updated_at", QStringLiteral("2024-01-01T00:00:00.000Z")}}));
    QCOMPARE(item.createdAt, UtcTime::fromMicros(0));
    QCOMPARE(item.sortOrder, int64_t(0));
    QCOMPARE(item.updatedAt, at("2024-01-01T00:00:00.000Z"));
}

void TestVocabDeckStore::copyWithClears()
{
    VocabDeck d;
    d.deckId = QStringLiteral("d");
    d.name = QStringLiteral("A");
    d.description = QStringLiteral("old");
    d.shareSlug = QStringLiteral("slug");
    d.sourceDeckId = QStringLiteral("src");
    VocabDeck::Changes changes;
    changes.updatedAt = at("2024-02-02T00:00:00.000Z");
    changes.visibility = VocabDeckVisibility::unlisted;
    // A new value and the clear flag are both set; the flag wins, and the copy has no description.
    // A plain empty optional could not ask for this, since it means leave the field as it is, as
    // shareSlug shows below.
    changes.description = QStringLiteral("ignored");
    changes.clearDescription = true;
    changes.name = QStringLiteral("B");
    const auto copy = d.copyWith(changes);
    QCOMPARE(copy.name, QStringLiteral("B"));
    QVERIFY(!copy.description);
    QCOMPARE(copy.shareSlug, std::optional<QString>(QStringLiteral("slug")));
    QCOMPARE(copy.sourceDeckId, d.sourceDeckId);
    QCOMPARE(copy.visibility, VocabDeckVisibility::unlisted);
}

void TestVocabDeckStore::masteryRatio()
{
    // The ratio is the second count over the first. A first count of zero gives 0.0 instead of a
    // division by zero, 5 of 4 is capped at 1.0, and 1 of 4 gives 0.25.
    QCOMPARE((VocabDeckProgressSummary{0, 3, 0, 0}.masteryRatio()), 0.0);
    QCOMPARE((VocabDeckProgressSummary{4, 5, 0, 0}.masteryRatio()), 1.0);
    QCOMPARE((VocabDeckProgressSummary{4, 1, 0, 0}.masteryRatio()), 0.25);
}

void TestVocabDeckStore::decksOrderAndSkipDeleted()
{
    DeckFixture f;
    f.deck(QStringLiteral("b"));
    f.deck(QStringLiteral("a"));
    f.now = at("2024-03-02T10:00:00.000Z");
    f.deck(QStringLiteral("c"));
    f.deck(QStringLiteral("gone"));
    f.item(QStringLiteral("gone"), QStringLiteral("H1"));
    f.decks.softDeleteDeck(QStringLiteral("gone"));
    QStringList ids;
    for (const auto& d : f.decks.decks())
        ids << d.deckId;
    // The deck stamped later comes first. The other two share a time and fall into id order, a
    // before b, although b was saved first.
    QCOMPARE(ids, (QStringList{"c", "a", "b"}));
    QVERIFY(f.decks.deck(QStringLiteral("gone"))->isDeleted());   // still readable by id
    // The card itself was not removed; the deletion mark on its deck is enough to empty the
    // listing.
    QVERIFY(f.decks.items(QStringLiteral("gone")).empty());

    // A deck row in a language the app does not know is left out; the good decks still show.
    f.database->database().exec(QStringLiteral("UPDATE vocab_decks SET language = 'heb' WHERE deck_id = 'a'"));
    ids.clear();
    for (const auto& d : f.decks.decks())
        ids << d.deckId;
    // The row of deck a can no longer be read as a record, and the listing drops that one row
    // instead of throwing for the whole call.
    QCOMPARE(ids, (QStringList{"c", "b"}));
}

// Cards sort by sort order, then creation time, then key. H7225 leads with order 0. The other
// three share order 1: H30 was created an hour or more after the rest and goes last, and H10
// precedes H20 at an equal time although H20 was saved first.
void TestVocabDeckStore::itemsOrderAndLookup()
{
    DeckFixture f;
    f.deck(QStringLiteral("d"));
    f.item(QStringLiteral("d"), QStringLiteral("H30"), 1);
    f.now = at("2024-03-01T09:00:00.000Z");   // created earlier
    f.item(QStringLiteral("d"), QStringLiteral("H20"), 1);
    f.item(QStringLiteral("d"), QStringLiteral("H10"), 1);
    f.item(QStringLiteral("d"), QStringLiteral("h7225"), 0);
    QStringList keys;
    for (const auto& i : f.decks.items(QStringLiteral("d")))
        keys << i.strongsKey;
    QCOMPARE(keys, (QStringList{"H7225", "H10", "H20", "H30"}));   // stored upper-cased
    const auto found = f.decks.itemByStrong(QStringLiteral("d"), QStringLiteral("  h7225 "));
    QVERIFY(found);
    QCOMPARE(found->strongsKey, QStringLiteral("H7225"));
}

// The planner's reads: the light list in the order of items(), and full cards by id in the order
// asked, over more ids than one query binds.
void TestVocabDeckStore::lightListAndCardsById()
{
    DeckFixture f;
    f.deck(QStringLiteral("d"));
    f.deck(QStringLiteral("other"));
    std::vector<VocabDeckItem> cards;
    for (int i = 0; i < 300; ++i) {
        VocabDeckItem card;
        card.itemId = QStringLiteral("c%1").arg(i);
        card.deckId = QStringLiteral("d");
        card.strongsKey = QStringLiteral("H%1").arg(i + 1);
        card.gloss = QStringLiteral("gloss %1").arg(i);
        // Makes ties at both levels. Six cards share each sort order, and i % 3 splits them by
        // creation time into pairs: c0 and c150 both get order 0 and offset 0, so the last
        // tie-break has to decide between them.
        card.sortOrder = (i * 7) % 50;
        card.createdAt = f.now.addSeconds(i % 3);
        card.updatedAt = f.now;
        cards.push_back(card);
    }
    f.decks.saveItems(cards);
    f.item(QStringLiteral("other"), QStringLiteral("G1"), 0, QStringLiteral("elsewhere"));
    // H5 is card c4, as keys run one ahead of ids. Its row stays in the table with a deletion
    // mark.
    f.decks.removeItem(QStringLiteral("d"), QStringLiteral("H5"));

    QStringList listed;
    for (const auto& card : f.decks.items(QStringLiteral("d")))
        listed << card.itemId + QLatin1Char('/') + card.strongsKey + QLatin1Char('/') + QString::number(card.sortOrder);
    QStringList light;
    for (const auto& ref : f.decks.itemRefs(QStringLiteral("d")))
        light << ref.itemId + QLatin1Char('/') + ref.strongsKey + QLatin1Char('/') + QString::number(ref.sortOrder);
    // Comparing the joined lists checks both order and content, so the light list must also leave
    // out the removed card.
    QCOMPARE(light, listed);

    // c4 is asked for here and again in the loop below, so the list holds a repeat as well as ids
    // that cannot be found.
    QStringList ids{QStringLiteral("c4"), QStringLiteral("missing"), QStringLiteral("elsewhere")};   // removed, unknown, other deck
    for (int i = 299; i >= 0; --i)
        ids << QStringLiteral("c%1").arg(i);
    const auto byId = f.decks.itemsWithIds(QStringLiteral("d"), ids);
    // 303 ids are asked for; the unknown one and the one from the other deck drop out without
    // leaving a gap, and the repeated c4 comes back twice, which leaves 301.
    QCOMPARE(byId.size(), size_t(301));
    QVERIFY(byId.front().isDeleted());
    // From position 1 on, the result holds c299 down to c0, so position i is card c(300 - i) with
    // key H(301 - i). Position 296 is the removed c4 again, which matches because itemByStrong
    // returns removed cards too.
    for (size_t i = 1; i < byId.size(); ++i)
        QCOMPARE(std::optional(byId[i]), f.decks.itemByStrong(QStringLiteral("d"), QStringLiteral("H%1").arg(301 - i)));
}

void TestVocabDeckStore::removeAndRevive()
{
    DeckFixture f;
    f.deck(QStringLiteral("d"));
    auto card = f.item(QStringLiteral("d"), QStringLiteral("H1"));
    // Moving the clock keeps the removal stamp apart from the creation stamp, so the checks below
    // can tell which one was written.
    f.now = at("2024-03-05T00:00:00.000Z");
    f.decks.removeItem(QStringLiteral("d"), QStringLiteral(" h1"));
    const auto removed = f.decks.itemByStrong(QStringLiteral("d"), QStringLiteral("H1"));
    QCOMPARE(removed->deletedAt, std::optional<UtcTime>(f.now));
    QCOMPARE(removed->updatedAt, f.now);
    QVERIFY(f.decks.items(QStringLiteral("d")).empty());
    QCOMPARE(f.decks.deckProgress(QStringLiteral("d")), VocabDeckProgressSummary{});
    // The same key saved again without a mark, under a new item id: one row, live again.
    card.itemId = QStringLiteral("other");
    f.decks.saveItem(card);
    QCOMPARE(f.decks.items(QStringLiteral("d")).size(), size_t(1));
    // Counts the whole table, marked rows included. A leftover second row would be hidden from
    // items() but would show here.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM vocab_deck_items")), int64_t(1));
}

// Each listed key gets its position in the list as its sort order, after the usual key clean-up:
// g2 finds G2 and gets 0, G1 gets 1. The unknown G404 is passed over without an error, and G3,
// which is not listed, keeps its 9.
void TestVocabDeckStore::reorderItems()
{
    DeckFixture f;
    f.deck(QStringLiteral("d"));
    f.item(QStringLiteral("d"), QStringLiteral("G1"), 5);
    f.item(QStringLiteral("d"), QStringLiteral("G2"), 6);
    f.item(QStringLiteral("d"), QStringLiteral("G3"), 9);
    f.decks.reorderItems(QStringLiteral("d"), {QStringLiteral("g2"), QStringLiteral("G1"), QStringLiteral("G404")});
    QCOMPARE(f.decks.itemByStrong(QStringLiteral("d"), QStringLiteral("G2"))->sortOrder, int64_t(0));
    QCOMPARE(f.decks.itemByStrong(QStringLiteral("d"), QStringLiteral("G1"))->sortOrder, int64_t(1));
    QCOMPARE(f.decks.itemByStrong(QStringLiteral("d"), QStringLiteral("G3"))->sortOrder, int64_t(9));
}

void TestVocabDeckStore::deckProgress()
{
    DeckFixture f;
    f.deck(QStringLiteral("d"));
    for (const char* key : {"H1", "H2", "H3", "H4", "H5"})
        f.item(QStringLiteral("d"), QString::fromLatin1(key));
    QCOMPARE(f.decks.deckProgress(QStringLiteral("d")), (VocabDeckProgressSummary{5, 0, 0, 0}));
    f.progress(QStringLiteral("d"), QStringLiteral("H1"), true);
    // Mastery under another skill, or under an unknown one as with H3, must not count as mastery
    // of the deck.
    f.progress(QStringLiteral("d"), QStringLiteral("H2"), true, 1, QStringLiteral("reading"));
    f.progress(QStringLiteral("d"), QStringLiteral("H3"), true, 1, QStringLiteral("legacy"));
    f.progress(QStringLiteral("d"), QStringLiteral("H4"), false);
    f.db().exec(QStringLiteral("UPDATE vocab_deck_item_progress SET status='lapsed', due_at=? WHERE strongs_key='H4'"),
                {f.now.addSeconds(-60).toIso()});
    // H4 is a minute overdue and H5 a minute short of due, so the two stand on either side of the
    // fixture's now.
    f.progress(QStringLiteral("d"), QStringLiteral("H5"), false);
    f.db().exec(QStringLiteral("UPDATE vocab_deck_item_progress SET due_at=? WHERE strongs_key='H5'"),
                {f.now.addSeconds(60).toIso()});
    // A row of a removed card is not counted either.
    f.item(QStringLiteral("d"), QStringLiteral("H6"));
    f.progress(QStringLiteral("d"), QStringLiteral("H6"), true);
    f.decks.removeItem(QStringLiteral("d"), QStringLiteral("H6"));
    // Five live cards, of which H1 is the one that counts as mastered. Letting in H2, H3 and the
    // removed H6 would raise that second number to 4.
    QCOMPARE(f.decks.deckProgress(QStringLiteral("d")), (VocabDeckProgressSummary{5, 1, 1, 1}));
}

ZYV_TEST_MAIN(TestVocabDeckStore)
#include "tst_vocab_deck_store.moc"
