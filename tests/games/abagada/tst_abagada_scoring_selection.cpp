// One loop's scoring selection over the shipped, pinned pack.
#include "games/abagada/abagada_scoring_selection.h"
#include "platform/assets/asset_bundle.h"
#include "support/test_home.h"

#include <QTest>

using namespace zyv;

namespace {

// Takes the same relative names that the inventory uses for its files, so it can serve directly as
// the reader for load.
QByteArray selectionPackFile(const QString& relative)
{
    return AssetBundle::load(QStringLiteral("assets/play/abagada/card_pack/") + relative);
}

// The band number becomes the file name: 100 reads cards/100.json. The cards keep the order the
// deck gives them, and the tests below pick them by index.
std::vector<AbagadaCard> shippedBand(int band)
{
    const json doc = jsonutil::parse(selectionPackFile(QStringLiteral("cards/%1.json").arg(band)));
    return AbagadaDeck::fromJsonCards(doc["cards"]).cards;
}

// Proper nouns are excluded by default, and that alone is a reason against scoring. Switching it
// off here keeps that reason out of the rows that test something else.
StudyScope scopeWithLanguages(const QStringList& codes)
{
    StudyScope scope;
    scope.excludeProperNouns = false;
    scope.languageCodes = codes;
    return scope;
}

} // namespace

class TestAbagadaScoringSelection : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pinning_data();
    void pinning();
    void roundReasons_data();
    void roundReasons();
    void frozenScopeKeepsDeckKeys();

private:
    // Shared by the tests and loaded once. A test that wants to go without it has to clear a copy.
    std::optional<AbagadaScoringInventory> m_inventory;
};

// QTest runs this before the other slots and skips them if it fails, so they may rely on the
// inventory being there.
void TestAbagadaScoringSelection::initTestCase()
{
    m_inventory = AbagadaScoringInventory::load([] { return AssetBundle::load("assets/scoring/v2_baseline.json"); },
                                                [](const QString& path) { return selectionPackFile(path); });
    QVERIFY2(m_inventory, "the shipped pack is not the pinned edition");
}

// The two flags are separate: a pool can consist of pinned cards and still not belong to the named
// band file.
void TestAbagadaScoringSelection::pinning_data()
{
    QTest::addColumn<QString>("cards");
    QTest::addColumn<bool>("pinned");
    QTest::addColumn<bool>("bandPinned");
    QTest::newRow("band 100") << "band" << true << true;
    QTest::newRow("empty") << "empty" << false << false;
    QTest::newRow("same id twice") << "twice" << false << false;
    // Each card here is genuine, so the pool is pinned, but one belongs to another band, and band
    // 100's checksum can't vouch for it.
    QTest::newRow("card of band 200") << "other band" << true << false;
    QTest::newRow("changed card") << "changed" << false << false;
    QTest::newRow("no inventory") << "no inventory" << false << false;
    // The path leads to the same file but is spelled differently. It is compared as text, so the
    // band checksum is withheld.
    QTest::newRow("other path") << "path" << true << false;
}

// Builds a pool of five cards, bends it as the row says, and checks which checksums the selection
// is willing to state.
void TestAbagadaScoringSelection::pinning()
{
    QFETCH(QString, cards);
    QFETCH(bool, pinned);
    QFETCH(bool, bandPinned);
    std::vector<AbagadaCard> pool = shippedBand(100);
    // Part of a band is enough to be pinned; the pool need not hold the whole file.
    pool.resize(5);
    QString path = QStringLiteral("cards/100.json");
    // A copy, so that the row without an inventory does not take it from the rows after it.
    std::optional<AbagadaScoringInventory> inventory = m_inventory;
    if (cards == QLatin1String("empty"))
        pool.clear();
    else if (cards == QLatin1String("twice"))
        pool.push_back(pool.front());
    else if (cards == QLatin1String("other band"))
        pool.push_back(shippedBand(200).front());   // id 201: band 200 by its stored band
    else if (cards == QLatin1String("changed"))
        pool[2].transliteration += QLatin1Char('h');
    else if (cards == QLatin1String("no inventory"))
        inventory.reset();
    else if (cards == QLatin1String("path"))
        path = QStringLiteral("./cards/100.json");
    const AbagadaScoringSelection selection(path, 100, pool, inventory, scopeWithLanguages({}), "hebrew");
    QCOMPARE(selection.poolPinned(), pinned);
    // The manifest checksum is given exactly when the pool is pinned, so a result can't name an
    // edition its cards don't come from.
    QCOMPARE(selection.manifestChecksum().has_value(), pinned);
    QCOMPARE(selection.bandResourceChecksum().has_value(), bandPinned);
    if (bandPinned)
        QCOMPARE(*selection.bandResourceChecksum(), AbagadaScoringInventory::bandPinOf("cards/100.json").value());
    // The ids are not reduced to distinct ones: five cards plus a repeat of the first give six
    // ids.
    QCOMPARE(selection.poolCardIds().size(), pool.size());
    // The fingerprint exists for each pool, pinned or not, and has the same length even when the
    // pool is empty.
    QCOMPARE(selection.poolFingerprint().size(), 64);
}

// The reasons are compared as a list, so their order is part of what is fixed here.
void TestAbagadaScoringSelection::roundReasons_data()
{
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QString>("selectedLanguage");
    QTest::addColumn<QStringList>("reasons");
    QTest::newRow("clean") << "H G" << "hebrew" << QStringList{};
    QTest::newRow("greek only") << "G" << "hebrew" << QStringList{"requested_language_mismatch"};
    // No language codes means no limit, so the scope adds no reason; only the loop's Greek
    // disagrees with the Hebrew card.
    QTest::newRow("loop in greek") << "" << "grc" << QStringList{"selected_language_mismatch"};
    // The loop's "heb" counts as the card's "hebrew", so no language reason joins the two expected
    // ones.
    QTest::newRow("deck and frequency") << "deck" << "heb"
                                        << QStringList{"unsupported_vocabulary_deck", "unsupported_frequency"};
    QTest::newRow("default scope") << "default" << "hebrew" << QStringList{"unsupported_exclude_proper_nouns"};
    QTest::newRow("corpus, range, morphology") << "narrow" << "hebrew"
                                               << QStringList{"unsupported_corpus", "unsupported_chapter_range",
                                                              "unsupported_context_forms", "unsupported_morphology"};
}

// Sets up one scope per row and asks for the metadata of a real round made from band 100.
void TestAbagadaScoringSelection::roundReasons()
{
    QFETCH(QString, scope);
    QFETCH(QString, selectedLanguage);
    QFETCH(QStringList, reasons);
    StudyScope s = scopeWithLanguages({});
    if (scope == QLatin1String("H G"))
        s = scopeWithLanguages({"H", "G"});
    else if (scope == QLatin1String("G"))
        s = scopeWithLanguages({"G"});
    else if (scope == QLatin1String("deck")) {
        // Each line brings one reason: the source gives the deck reason, and a single range, even
        // a default one, gives the frequency reason.
        s.source = StudyScopeSource::deck;
        s.frequencyRanges.push_back(FrequencyRange{});
    } else if (scope == QLatin1String("default"))
        s = StudyScope{};
    else if (scope == QLatin1String("narrow")) {
        // Four fields for four reasons, in the expected order: corpus, chapter range, context
        // forms and morphology.
        s.corpus = StudyCorpus::torah;
        s.customStartChapter = 2;
        s.formSource = StudyFormSource::context;
        s.stemCode = QStringLiteral("q");
    }
    const auto cards = shippedBand(100);
    const AbagadaScoringSelection selection("cards/100.json", 100, cards, m_inventory, s, selectedLanguage);
    const AbagadaDeck deck{cards};
    // A fixed seed makes the drawn choices repeatable, so a failure can be reproduced.
    std::mt19937 random(5);
    const auto round = AbagadaChallengeEngine{}.createRoundForPrompt(deck, cards[3], AbagadaPromptMode::originalToSound, &random);
    const auto metadata = selection.forRound(round);
    QCOMPARE(metadata.exclusionReasons, reasons);
    // The content id takes its language from the card. It stays hebrew even in the row where the
    // loop is set to Greek.
    QCOMPARE(metadata.contentId, QStringLiteral("abagada:hebrew:104"));
    QCOMPARE(metadata.choices, round.choices);
    QCOMPARE(metadata.stimulus, RequiredStimulus::measure(cards[3].displayText));

    // A card the pool does not hold is outside it.
    AbagadaCard stranger = cards[3];
    // The id stays the same and one mark is added, so the pool has to be searched by content, not
    // by id.
    stranger.displayText += QStringLiteral("ּ");
    const auto outside = selection.forRound({stranger, round.choices, round.promptMode});
    // Asks only whether the reason is present, because the row's own reasons are in the list as
    // well.
    QVERIFY(outside.exclusionReasons.contains("prompt_outside_generator_pool"));
}

// Freezing a scope must not lose what decides the selection. The payload is the same before and
// after, while dropping H1 from the deck keys has to change it.
void TestAbagadaScoringSelection::frozenScopeKeepsDeckKeys()
{
    StudyScope scope;
    scope.deckStrongKeys = {"H430", "H1"};
    scope.minFrequency = 5;
    const StudyScope frozen = AbagadaScoringSelection::freezeScope(scope);
    QCOMPARE(frozen.deckStrongKeys, scope.deckStrongKeys);
    QCOMPARE(frozen.minFrequency, std::optional<int>(5));
    QCOMPARE(AbagadaScoringSelection::scopePayload(frozen), AbagadaScoringSelection::scopePayload(scope));
    StudyScope other = scope;
    other.deckStrongKeys = {"H430"};
    QVERIFY(AbagadaScoringSelection::scopePayload(other) != AbagadaScoringSelection::scopePayload(scope));
}

ZYV_TEST_MAIN(TestAbagadaScoringSelection)
#include "tst_abagada_scoring_selection.moc"
