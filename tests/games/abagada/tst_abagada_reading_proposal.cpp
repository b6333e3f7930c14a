// The shipped reading proposal and compound roles, and the reading diagnostics built over them.
#include "games/abagada/abagada_reading_proposal.h"
#include "platform/assets/asset_bundle.h"
#include "support/test_home.h"

#include <QTest>

using namespace zyv;

namespace {

// Hands out the raw bytes, because the shipped editions are checked byte for byte and a test needs
// to add one.
QByteArray proposalAsset(const char* name)
{
    return AssetBundle::load(QStringLiteral("assets/scoring/") + QLatin1String(name));
}

// Takes a path relative to the card pack, the form in which the inventory asks for its files.
QByteArray proposalPackFile(const QString& relative)
{
    return AssetBundle::load(QStringLiteral("assets/play/abagada/card_pack/") + relative);
}

// Reads the sixteen band files, 100 to 1600, into one table by card id. An id used in two bands
// would overwrite its first card and leave the table smaller than the proposal's entries.
QHash<int64_t, AbagadaCard> shippedCards()
{
    QHash<int64_t, AbagadaCard> out;
    for (int band = 100; band <= 1600; band += 100) {
        const json doc = jsonutil::parse(proposalPackFile(QStringLiteral("cards/%1.json").arg(band)));
        for (const auto& card : AbagadaDeck::fromJsonCards(doc["cards"]).cards)
            out.insert(card.id, card);
    }
    return out;
}

// Turns acceptance and refusal into one string, so a data row can expect either. An exception of
// another type is not caught and fails the test.
QString roleFailure(const json& doc)
{
    try {
        AbagadaCompoundRoleAudit::fromDocument(doc);
    } catch (const AbagadaFormatError& e) {
        return e.message();
    }
    return QStringLiteral("(accepted)");
}

} // namespace

class TestAbagadaReadingProposal : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void shippedAssetsLoad();
    void compoundRoleRules_data();
    void compoundRoleRules();
    void diagnostics_data();
    void diagnostics();
    void poolWithoutProposalEntry();

private:
    // Loaded once and then only read by the tests; those that need a changed asset edit a freshly
    // parsed copy.
    std::optional<AbagadaScoringInventory> m_inventory;
    std::optional<AbagadaReadingProposal> m_proposal;
    QHash<int64_t, AbagadaCard> m_cards;
};

// When a check fails here Qt Test runs none of the test functions, which is why they use the
// optionals without testing them again.
void TestAbagadaReadingProposal::initTestCase()
{
    m_inventory = AbagadaScoringInventory::load([] { return proposalAsset("v2_baseline.json"); }, proposalPackFile);
    QVERIFY(m_inventory);
    m_proposal = AbagadaReadingProposal::load([] { return proposalAsset("v2_abagada_reading_proposal.json"); },
                                              [] { return proposalAsset("v2_abagada_compound_roles.json"); });
    QVERIFY(m_proposal);
    m_cards = shippedCards();
}

void TestAbagadaReadingProposal::shippedAssetsLoad()
{
    // Equal sizes, together with the lookup of each entry's card below, pair entries and cards one
    // to one.
    QCOMPARE(m_proposal->entries().size(), m_cards.size());
    QVERIFY(m_proposal->compoundRoles());
    QCOMPARE(m_proposal->compoundRoles()->roles().size(), 9);
    for (auto it = m_proposal->entries().cbegin(); it != m_proposal->entries().cend(); ++it) {
        const json& entry = *it;
        // An id missing from the pack gives a default card here, not an error; the comparisons
        // that follow have to expose it.
        const AbagadaCard& card = m_cards.value(it.key());
        QCOMPARE(QString::fromStdString(entry["language"].get<std::string>()), card.language);
        // The entry stores composed text (NFC), so the card's text is composed before comparing;
        // otherwise the same letter with a combining mark could differ.
        QCOMPARE(QString::fromStdString(entry["required_span"]["nfc_text"].get<std::string>()),
                 card.displayText.normalized(QString::NormalizationForm_C));
        // An entry has exactly one membership when the inventory knows a lexical source for the
        // card, and none otherwise.
        QCOMPARE(entry["memberships"].size(), size_t(m_inventory->lexicalSourceFor(card) ? 1 : 0));
        // A compound role belongs to the Greek cards with a slash in the transliteration, such as
        // "ou/u", and to no others.
        QCOMPARE(m_proposal->compoundRoles()->forCard(card).has_value(),
                 card.language == AbagadaCardLanguage::greek && card.transliteration.contains('/'));
    }
    // One byte more and neither is the pinned edition.
    QVERIFY_THROWS_EXCEPTION(AbagadaFormatError,
                             AbagadaReadingProposal::fromBytes(proposalAsset("v2_abagada_reading_proposal.json") + ' '));
    // The two report a changed file differently: fromBytes() throws, while load() returns nothing.
    QVERIFY(!AbagadaCompoundRoleAudit::load([] { return proposalAsset("v2_abagada_compound_roles.json") + ' '; }));
}

void TestAbagadaReadingProposal::compoundRoleRules_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");
    // The unchanged document must pass, or the refusals below would prove nothing about their
    // changes.
    QTest::newRow("shipped") << "" << "(accepted)";
    QTest::newRow("eight roles") << "drop" << "Incomplete ABAGADA compound task roles";
    QTest::newRow("ten roles") << "add" << "Incomplete ABAGADA compound task roles";
    QTest::newRow("hebrew role") << "hebrew" << "Invalid ABAGADA compound task role";
    QTest::newRow("alternatives") << "alternatives" << "Invalid ABAGADA compound task role";
    // Nine entries remain, so the count is right and the refusal comes from the id that two of
    // them share.
    QTest::newRow("repeated id") << "repeat" << "Invalid ABAGADA compound task role";
    QTest::newRow("open admission") << "open" << "Unsupported ABAGADA compound-role audit";
}

void TestAbagadaReadingProposal::compoundRoleRules()
{
    QFETCH(QString, change);
    QFETCH(QString, message);
    // Parsed afresh for each row, so no change leaks into the next. fromDocument() takes the
    // parsed document, and an edited one therefore gets as far as the rules instead of failing on
    // its bytes.
    json doc = jsonutil::parse(proposalAsset("v2_abagada_compound_roles.json"));
    // A reference into doc: edits through it change the document that is checked.
    json& roles = doc["cards"];
    // Dropping and adding alter the number of entries. The changes to entry 3 keep it at nine, so
    // they reach the rules for a single role, and "open" touches only the head of the document.
    if (change == QLatin1String("drop"))
        roles.erase(roles.begin());
    else if (change == QLatin1String("add")) {
        json extra = roles[0];
        // An id of its own, so that the number of roles is what is wrong and not a repetition.
        extra["card_id"] = 9999;
        roles.push_back(extra);
    } else if (change == QLatin1String("hebrew"))
        roles[3]["language"] = "hebrew";
    else if (change == QLatin1String("alternatives"))
        roles[3]["accepted_answer_alternatives"] = json::array({"u"});
    else if (change == QLatin1String("repeat"))
        roles[3]["card_id"] = roles[2]["card_id"];
    else if (change == QLatin1String("open"))
        doc["admission"] = "open";
    QCOMPARE(roleFailure(doc), message);
}

void TestAbagadaReadingProposal::diagnostics_data()
{
    QTest::addColumn<int>("cardId");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("choices");
    QTest::addColumn<QList<int>>("pool");
    QTest::addColumn<QStringList>("reasons");   // "(none)" alone: no diagnostic
    const QString without = AbagadaPromptMode::originalWithoutTransliteration;
    // Only the mode without transliteration is diagnosed; this row and the next use the same card
    // and pool in the other two modes.
    QTest::newRow("shown with transliteration") << 602 << QString(AbagadaPromptMode::originalToSound)
                                                << QStringList{"e", "a", "ē"} << QList<int>{601, 602, 603}
                                                << QStringList{"(none)"};
    QTest::newRow("by sound") << 602 << QString(AbagadaPromptMode::audioToOriginal) << QStringList{"ε", "α", "η"}
                              << QList<int>{601, 602, 603} << QStringList{"(none)"};
    // An empty list still expects a diagnostic, one without reasons. That differs from "(none)",
    // where forRound() returns nothing.
    QTest::newRow("clean") << 602 << without << QStringList{"e", "a", "ē"} << QList<int>{601, 602, 603} << QStringList{};
    QTest::newRow("compound answer") << 608 << without << QStringList{"ou/u", "a", "e"} << QList<int>{601, 602, 608}
                                     << QStringList{"compound_answer_pending_task_review",
                                                    "compound_final_answer_requires_task_review"};
    // The answer "ai/e" contains "e", which is also offered as a choice of its own, so the overlap
    // is added to the two reasons a compound answer has anyway.
    QTest::newRow("overlapping notation") << 610 << without << QStringList{"ai/e", "e", "a"} << QList<int>{601, 602, 610}
                                          << QStringList{"compound_answer_pending_task_review",
                                                         "compound_final_answer_requires_task_review",
                                                         "overlapping_final_answer_notation"};
    // The pool holds two cards with the same written form but different answers, "a" and "alpha",
    // so the sign alone does not settle which is right.
    QTest::newRow("same written form") << 601 << without << QStringList{"a", "alpha", "e"} << QList<int>{601, 602, 701}
                                       << QStringList{"same_written_stimulus_alternative_answer"};
    QTest::newRow("mixed languages") << 602 << without << QStringList{"e", "a", "ē"} << QList<int>{101, 601, 602, 603}
                                     << QStringList{"mixed_language_final_choice_pool"};
    // "ō" is a known answer, just not one from this pool, and gives one reason; the unknown "zz"
    // in the next row gives two.
    QTest::newRow("answer outside pool") << 602 << without << QStringList{"e", "a", "ō"} << QList<int>{601, 602, 603}
                                         << QStringList{"final_answer_outside_pool"};
    QTest::newRow("unknown answer") << 602 << without << QStringList{"e", "a", "zz"} << QList<int>{601, 602, 603}
                                    << QStringList{"unknown_final_answer_string", "final_answer_outside_pool"};
    // An empty list stands for no pool at all: the test then passes an empty optional, not a pool
    // without cards.
    QTest::newRow("no pool") << 602 << without << QStringList{"e", "a", "ē"} << QList<int>{}
                             << QStringList{"missing_final_choice_pool"};
    // "e" and "E" count as the same choice, and a round whose choices are not distinct gets no
    // diagnostic.
    QTest::newRow("choices alike") << 602 << without << QStringList{"e", "E", "a"} << QList<int>{601, 602}
                                   << QStringList{"(none)"};
}

void TestAbagadaReadingProposal::diagnostics()
{
    QFETCH(int, cardId);
    QFETCH(QString, mode);
    QFETCH(QStringList, choices);
    QFETCH(QList<int>, pool);
    QFETCH(QStringList, reasons);
    std::optional<AbagadaReadingChoicePool> choicePool;
    if (!pool.isEmpty()) {
        std::vector<AbagadaCard> deck;
        for (int id : pool)
            deck.push_back(m_cards.value(id));
        choicePool = m_proposal->auditChoicePool(deck, *m_inventory);
        // Every pool in the table must consist of different cards that have proposal entries;
        // otherwise the reasons would be tested on an unpinned pool.
        QVERIFY(!choicePool->unpinned);
    }
    const AbagadaChallengeRound round{m_cards.value(cardId), choices, mode};
    const auto diagnostic = m_proposal->forRound(round, m_inventory, choicePool);
    // These rows end here, so the checks below run only where a diagnostic is expected.
    if (reasons == QStringList{"(none)"}) {
        QVERIFY(!diagnostic);
        return;
    }
    QVERIFY(diagnostic);
    // Compared as a list, so the order of the reasons is part of what is expected.
    QCOMPARE(diagnostic->reasons, reasons);
    // The gate is set even when there are no reasons, as in the "clean" row.
    QCOMPARE(diagnostic->reviewGates, QStringList{"reading_task_review"});
    QCOMPARE(int(diagnostic->finalChoices.size()), choices.size());
    // Without the inventory nothing is diagnosed.
    QVERIFY(!m_proposal->forRound(round, std::nullopt, choicePool));
}

void TestAbagadaReadingProposal::poolWithoutProposalEntry()
{
    json doc = jsonutil::parse(proposalAsset("v2_abagada_reading_proposal.json"));
    auto& entries = doc["cards"];
    // Removes the entry of card 603 while the card itself stays in the deck below.
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const json& e) { return e["card_id"] == 603; }),
                  entries.end());
    const auto proposal = AbagadaReadingProposal::fromDocument(doc);
    const auto pool = proposal.auditChoicePool({m_cards.value(601), m_cards.value(602), m_cards.value(603)}, *m_inventory);
    // One card without an entry unpins the whole pool, but the others are still listed by language
    // with their sources.
    QVERIFY(pool.unpinned);
    QCOMPARE(pool.idsByLanguage.value("greek"), (std::vector<int64_t>{601, 602}));
    QVERIFY(pool.sourcesByLanguage.value("greek").contains("a"));
    // The fingerprint is made for an unpinned pool too, so its presence says nothing about
    // pinning.
    QCOMPARE(pool.fingerprint.size(), 64);
    // A repeated card also leaves the pool unpinned.
    QVERIFY(m_proposal->auditChoicePool({m_cards.value(601), m_cards.value(601)}, *m_inventory).unpinned);
}

ZYV_TEST_MAIN(TestAbagadaReadingProposal)
#include "tst_abagada_reading_proposal.moc"
