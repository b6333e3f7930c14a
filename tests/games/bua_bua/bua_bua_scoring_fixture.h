/*
 * Builds the scoring assets and boards that scoring tests read, in memory and without any file. A
 * list of lexical units becomes three JSON documents, and sealing writes them as texts in
 * dependency order, since the catalog holds the baseline's digest and the rules hold the digests
 * of both. The readers at the end of the struct parse those texts against the pins, so an edit to
 * a document counts only after another seal. The free functions make the other half: pairs, a
 * puzzle with its captured pool, and the bubbles a board would report, all sharing the same pair
 * ids.
 */
#pragma once

// Small BUA-BUA scoring assets made to measure: a baseline, catalog and source rules over a few
// units, pinned by the digests of the texts they end as, and boards laid out bubble by bubble.
#include "core/progression/scoring_v2/scoring_json.h"
#include "games/bua_bua/bua_bua_game.h"
#include "games/bua_bua/bua_bua_scoring_semantics.h"
#include "platform/crypto/crypto.h"

#include <QStringList>

#include <functional>
#include <vector>

namespace zyv::test {

// JSON compared as the one writer's text: key order counts.
inline QString scoringText(const json& value)
{
    return QString::fromUtf8(encodeScoringJsonUtf8(value));
}
// Reaches the helper by its full name, so it works from any namespace, and a failed comparison
// prints both JSON texts.
#define QCOMPARE_JSON(actual, expected) QCOMPARE(::zyv::test::scoringText(actual), ::zyv::test::scoringText(expected))

// One lexical unit. A unit with no prompt still gets its weight and its source binding, so a test
// can have a word that the baseline knows and the catalog lacks.
struct BuaBuaFixtureUnit {
    QString code;     // H, A, G
    QString id;
    QString prompt;   // empty: no catalog entry
    QString answer;
};

// H4428 and H4430 have the same prompt and answer under different language codes, so a lookup that
// ignores the language would mix them up. Ids must differ across languages too, because the
// bindings are keyed by id alone.
inline std::vector<BuaBuaFixtureUnit> buaBuaFixtureUnits()
{
    return {{"H", "H1004", "בַּיִת", "house"}, {"H", "H4325", "מַיִם", "water"}, {"H", "H3899", "לֶחֶם", "bread"},
            {"H", "H4428", "מֶלֶךְ", "king"},  {"H", "H68", "אֶבֶן", "stone"},   {"H", "H2719", "חֶרֶב", "sword"},
            {"A", "H4430", "מֶלֶךְ", "king"},  {"G", "G3056", "λόγος", "word"},  {"G", "G2316", "θεός", "God"}};
}

// The digest is the same 64 characters whatever the arguments, so two witnesses differ only in
// their alternatives, gloss and cue.
inline json buaBuaWitness(const QStringList& alternatives, const QString& gloss, const QString& cue)
{
    return json{{"alternatives", jsonTextList(alternatives)},
                {"conflictingGloss", jsonText(gloss)},
                {"missingCue", jsonText(cue)},
                {"witnessSha256", std::string(64, 'a')},
                {"decision", BuaBuaFinalAlternativeWitness::kDecision}};
}

// The result belongs to no document yet: the constructor leaves `finalAlternativeReviews` empty,
// and a test that adds a review there must seal again.
inline json buaBuaReview(const QStringList& alternatives, json witnesses)
{
    return json{{"alternatives", jsonTextList(alternatives)}, {"witnesses", std::move(witnesses)}};
}

// The three documents, editable before `seal` turns them into texts and pins.
struct BuaBuaFixtureAssets {
    json baseline;
    json catalog;
    json rules;
    QByteArray baselineText;
    QByteArray catalogText;
    QByteArray rulesText;
    BuaBuaScoringPins pins;

    // Fills the documents from the units and seals them, so a new object can be read at once.
    explicit BuaBuaFixtureAssets(const std::vector<BuaBuaFixtureUnit>& units = buaBuaFixtureUnits())
    {
        json weights = json::object();
        json entries = json::object();
        json bindings = json::object();
        int index = 0;
        for (const BuaBuaFixtureUnit& unit : units) {
            // For the first default unit the key is "H:vocabulary:H1004"; every unit weighs 1.
            weights[(unit.code + QStringLiteral(":vocabulary:") + unit.id).toStdString()] = 1;
            const QString name = buaBuaLanguageName(unit.code);
            if (!unit.prompt.isEmpty())
                entries[(name + QLatin1Char(':') + unit.id).toStdString()] = {{"prompt", jsonText(unit.prompt)},
                                                                              {"answer", jsonText(unit.answer)}};
            // The position in the list makes two of the numbers: H1004 comes first and gets 100
            // and 0, G2316 comes ninth and gets 108 and 8. Aramaic units share OT_LEXICON with the
            // Hebrew ones.
            bindings[unit.id.toStdString()] =
                json::array({jsonText(unit.code), 100 + index, index, 0, unit.code == "G" ? "NT_LEXICON" : "OT_LEXICON",
                             std::string(64, 'b'), std::string(64, 'c'), nullptr, nullptr, json::array()});
            // Moves on for units without a catalog entry as well, so leaving out a prompt does not
            // renumber the units after it.
            ++index;
        }
        baseline = {{"schema", 1}, {"kernel", "balanced-posterior-v1"}, {"id", "baseline-phase1-identity-v2"},
                    {"weights", weights}, {"denominators", json::object()}};
        catalog = {{"schema", 1}, {"policy", "pinned-lexical-probe-content-v1"}, {"baselineChecksum", ""},
                   {"entries", entries}};
        rules = {{"schema", 3},
                 {"policy", "bua-bua-source-and-final-alternative-review-v3"},
                 {"admission", "closed"},
                 {"baselineChecksum", ""},
                 {"catalogChecksum", ""},
                 {"resourceSha256", ""},
                 {"entries", bindings},
                 {"finalAlternativeReviews", json::object()},
                 {"reviewSha256", "review"},
                 {"answerReviewSha256", "answer-review"}};
        seal();
    }

    // Texts from the documents, each pin from its text, the checksums inside from the pins; a catalog
    // baseline checksum already set is kept.
    void seal()
    {
        // The closing newline is part of the hashed bytes; a text without it would not match its
        // pin.
        baselineText = encodeScoringJsonUtf8(baseline) + '\n';
        pins.baseline = crypto::sha256Hex(baselineText);
        // The constructor's own seal fills this field, so a baseline edited later leaves the first
        // checksum in the catalog unless the test resets the field before sealing again.
        if (catalog["baselineChecksum"] == "")   // a test may have set another
            catalog["baselineChecksum"] = jsonText(pins.baseline);
        catalogText = encodeScoringJsonUtf8(catalog) + '\n';
        pins.catalog = crypto::sha256Hex(catalogText);
        pins.corpus = QString(64, QLatin1Char('d'));
        // Written afresh at each seal, unlike the catalog's checksum, and only now because the
        // catalog's pin did not exist before its text.
        rules["baselineChecksum"] = jsonText(pins.baseline);
        rules["catalogChecksum"] = jsonText(pins.catalog);
        rules["resourceSha256"] = jsonText(pins.corpus);
        rulesText = encodeScoringJsonUtf8(rules) + '\n';
        // Comes last: no document contains this digest, so nothing has to be written again after
        // it.
        pins.sourceRules = crypto::sha256Hex(rulesText);
    }

    // Parses the sealed text anew at each call, so an object returned earlier does not change when
    // the documents do.
    BuaBuaLexicalInventory inventory() const { return BuaBuaLexicalInventory::fromBaseline(baselineText, pins); }
    BuaBuaScoringSources sources() const { return BuaBuaScoringSources::fromJson(rulesText, inventory(), pins); }
    BuaBuaScoringSemantics semantics() const
    {
        // The inventory is built twice here, once directly and once inside `sources()`, both from
        // the same text and pins.
        return BuaBuaScoringSemantics::fromCatalog(catalogText, inventory(), sources(), pins);
    }
};

inline QString buaBuaSelectionPayload()
{
    // The scope is the Old Testament corpus alone, with no books, ranges or words picked out. The
    // fingerprint is fixed and is not computed from any pool.
    const json descriptor = {{"corpusIds", json::array({"OT"})}, {"bookIds", json::array()},
                             {"rangeBoundaryIds", json::array()}, {"lexicalIds", json::array()},
                             {"morphologyCodes", json::array()}, {"includeProperNames", false},
                             {"poolFingerprint", std::string(64, 'e')}};
    return encodeScoringJson(json{{"scopeDescriptor", descriptor},
                                  {"probePolicyVersion", "scoped-vocabulary-v1"},
                                  {"isProbe", false},
                                  {"samplingProbability", nullptr},
                                  {"repeatExposure", false}});
}

// Leaves the answer language as the type sets it, so a test that needs a Greek or Hebrew answer
// must set that itself.
inline BuaBuaPair buaBuaPair(const QString& id, const QString& prompt, const QString& answer,
                             BiblicalLanguage language = BiblicalLanguage::hebrew)
{
    BuaBuaPair pair;
    pair.id = id;
    pair.prompt = prompt;
    pair.answer = answer;
    pair.promptLanguage = language;
    pair.source = QStringLiteral("lexical_pool");
    return pair;
}

// A puzzle of exactly these pairs, one copy each, bubbles in pair order, with a captured pool.
inline BuaBuaPuzzle buaBuaScheduledPuzzle(const std::vector<BuaBuaPair>& pairs,
                                          std::optional<QString> selection = buaBuaSelectionPayload(),
                                          const QStringList& duplicateIds = {})
{
    std::vector<BuaBuaBubble> bubbles;
    std::vector<BuaBuaPoolTarget> targets;
    int slot = 0;
    QSet<QString> seen;
    for (const BuaBuaPair& pair : pairs) {
        // A pair id may come twice, and its second copy is named like "H1004#2" while the pair id
        // stays the same. Pass an id no more than twice, since the suffix does not count further.
        const QString copy = seen.contains(pair.id) ? pair.id + QStringLiteral("#2") : pair.id;
        seen.insert(pair.id);
        // Slots run without gaps: the first pair takes 0 and 1, the third takes 4 and 5.
        bubbles.push_back({copy + ":prompt", pair.id, BuaBuaBubbleSide::prompt, pair.prompt, pair.promptLanguage, 0, slot++});
        bubbles.push_back({copy + ":answer", pair.id, BuaBuaBubbleSide::answer, pair.answer, pair.answerLanguage, 0, slot++});
        BuaBuaPoolTarget target{pair.id, toWireId(pair.promptLanguage), std::nullopt};
        // With no answer language the target stays a gloss target.
        if (pair.answerLanguage)
            target.answerLanguageName = toWireId(*pair.answerLanguage);
        targets.push_back(target);
    }
    const int count = int(pairs.size());
    // All three counts are the number of pairs given, so the record tells of a selection that
    // dropped nothing.
    BuaBuaScoringPool pool =
        BuaBuaScoringPool::capture(duplicateIds, {}, json::array(), count, count, selection, targets, count);
    return BuaBuaPuzzle::fromSchedule(pairs, std::move(bubbles), std::move(pool));
}

// The rendered bubble of one side of a pair, as the board reports it.
inline BuaBuaRenderedBubble buaBuaBubble(const QString& pairId, const QString& text, bool prompt,
                                         const QString& language = QStringLiteral("hebrew"),
                                         const QString& copy = QString())
{
    // Only the bubble id takes the copy's name. The pair id stays that of the word, so
    // "H1004#2:prompt" still belongs to H1004.
    const QString key = copy.isEmpty() ? pairId : copy;
    return {key + (prompt ? ":prompt" : ":answer"), pairId, text, prompt, language, std::nullopt};
}

} // namespace zyv::test
