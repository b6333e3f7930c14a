/*
 * Decides which pairs of a puzzle leg have scoring support, by comparing them with a content
 * catalog pinned by its digest. fromCatalog() builds the canonical prompt and gloss of each unit
 * once and notes prompts with competing glosses. audit() then runs each pair through a chain of
 * checks, compares all pairs with each other for confusable texts, and collects those left without
 * a reason as supported. It expects the scope audit to be in the pool already if that should
 * count, because it reads the verified ids from there. The result goes into a new pool, while the
 * built state stays constant and is shared between copies.
 */
#include "games/bua_bua/bua_bua_scoring_semantics.h"

#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "features/play/rounds/answer_similarity.h"
#include "games/bua_bua/bua_bua_game.h"
#include "platform/assets/asset_bundle.h"
#include "platform/crypto/crypto.h"

#include <algorithm>

namespace zyv {

namespace {

const QString kBuaBuaLexicalPool = QStringLiteral("lexical_pool");

// Compares everything that is asked or shown except the id, which the caller already knows to be
// equal.
bool sameScheduledIdentity(const BuaBuaPair& a, const BuaBuaPair& b)
{
    return a.prompt == b.prompt && a.answer == b.answer && a.promptLanguage == b.promptLanguage
        && a.answerLanguage == b.answerLanguage && a.source == b.source;
}

// An audit reason per pair, each pair once, in the order first given.
class BuaBuaAuditReasons {
public:
    bool has(const QString& id) const { return m_reasons.contains(id); }
    // The first reason stays and later ones are ignored, so the order in which checks run decides
    // what is reported.
    void give(const QString& id, const QString& reason)
    {
        if (m_reasons.contains(id))
            return;
        m_reasons.insert(id, reason);
        m_order << id;
    }
    json toJson() const
    {
        json out = json::object();
        for (const QString& id : m_order)
            out[id.toStdString()] = jsonText(m_reasons.value(id));
        return out;
    }

private:
    QHash<QString, QString> m_reasons;
    QStringList m_order;
};

} // namespace

BuaBuaScoringSemantics BuaBuaScoringSemantics::fromCatalog(const QByteArray& text, BuaBuaLexicalInventory inventory,
                                                           BuaBuaScoringSources sources, const BuaBuaScoringPins& pins)
{
    // The digest is taken over the raw bytes before any parsing, so an altered catalog is refused
    // without being read.
    if (crypto::sha256Hex(text) != pins.catalog)
        throw ScoringFormatError(kUnpinned);
    const json doc = decodeScoringJsonUtf8(text);
    const json* schema = jsonutil::member(doc, "schema");
    // The catalog also names the baseline it was made from; a different one would mean units that
    // need not match this inventory.
    if (!doc.is_object() || !schema || !schema->is_number_integer() || schema->get<int64_t>() != 1
        || jsonutil::string(doc, "policy") != QLatin1String("pinned-lexical-probe-content-v1")
        || jsonutil::string(doc, "baselineChecksum") != pins.baseline)
        throw ScoringFormatError(kUnsupported);
    auto body = std::make_shared<Body>(Body{std::move(inventory), std::move(sources), pins, {}, {}});
    const json& entries = doc.at("entries");
    body->pairs.reserve(qsizetype(entries.size()));
    QHash<QString, QString> firstAnswers;   // per prompt key; a second, different answer makes it ambiguous
    firstAnswers.reserve(qsizetype(entries.size()));
    for (const auto& [key, value] : entries.items()) {
        // The unit is what follows the last colon, so "x:H430" gives H430. Without a colon rfind()
        // returns npos, and adding 1 wraps to 0, which takes the whole key.
        const QString unit = body->inventory.unitId(std::string_view(key).substr(key.rfind(':') + 1));   // all without a colon
        const QString language = body->inventory.languageOf(unit);
        // A unit without a language in the inventory fails the whole catalog instead of being
        // skipped.
        if (language.isEmpty())
            throw ScoringFormatError(kOutsideInventory);
        BuaBuaCanonicalPair pair{QString::fromStdString(value.at("prompt").get<std::string>()),
                                 QString::fromStdString(value.at("answer").get<std::string>())};
        QString promptKey = language + QLatin1Char(':') + pair.prompt;
        // Two units may share a prompt if their answers agree. If a prompt first comes with "word"
        // and later with "thing", its key becomes ambiguous; the comparison is always with the
        // first answer, which is enough to notice any difference.
        const auto first = firstAnswers.constFind(promptKey);
        if (first == firstAnswers.constEnd())
            firstAnswers.insert(std::move(promptKey), pair.answer);
        else if (*first != pair.answer)
            body->ambiguous.insert(std::move(promptKey));
        body->pairs.emplace(unit, std::move(pair));
    }
    return BuaBuaScoringSemantics(std::move(body));
}

BuaBuaScoringSemantics BuaBuaScoringSemantics::loadInstalled()
{
    const QByteArray baseline = AssetBundle::load(QStringLiteral("assets/scoring/v2_baseline.json"));
    // The inventory has to exist first, since both the source rules and the catalog are checked
    // against it. It is moved away only in the last call, after the sources have been built from
    // it.
    BuaBuaLexicalInventory inventory = BuaBuaLexicalInventory::fromBaseline(baseline);
    const QByteArray catalog = AssetBundle::load(QStringLiteral("assets/scoring/v2_content_catalog.json"));
    BuaBuaScoringSources sources =
        BuaBuaScoringSources::fromJson(AssetBundle::load(QStringLiteral("assets/scoring/v2_bua_bua_source_rules.json")),
                                       inventory);
    return fromCatalog(catalog, std::move(inventory), std::move(sources));
}

const BuaBuaCanonicalPair* BuaBuaScoringSemantics::canonicalPair(const QString& unitId) const
{
    // The pointer leads into the shared body, so it must not outlive the last copy of this object.
    const auto it = m_body->pairs.constFind(unitId);
    return it == m_body->pairs.constEnd() ? nullptr : &*it;
}

BuaBuaScoringSupport BuaBuaScoringSemantics::audit(const BuaBuaPuzzle& puzzle) const
{
    const Body& body = *m_body;
    const json record = puzzle.scoringPool().record();
    QSet<QString> duplicates;
    for (const json& id : record.at("duplicateSourceIds"))
        duplicates.insert(textOf(id));
    // Without a scope audit in the record the scope test below is skipped; with one, a pair has to
    // be in its verified ids.
    const json* scopeAudit = jsonutil::member(record, "scopeAudit");
    QSet<QString> verified;
    if (scopeAudit)
        for (const json& id : scopeAudit->at("verifiedIds"))
            verified.insert(textOf(id));

    BuaBuaAuditReasons reasons;
    QStringList order;
    QHash<QString, const BuaBuaPair*> indexed;
    for (const BuaBuaPair& pair : puzzle.pairs()) {
        // The same id may occur again if its texts, languages and source agree. Each occurrence is
        // compared with the one before it, so among A, A, B the third raises the conflict. The
        // lookup is used before the insert, which replaces the pointer it refers to.
        const auto known = indexed.constFind(pair.id);
        if (known == indexed.constEnd()) {
            order << pair.id;
        } else if (!sameScheduledIdentity(**known, pair)) {
            reasons.give(pair.id, QStringLiteral("conflicting_scheduled_identity"));
        }
        indexed.insert(pair.id, &pair);
    }

    // The checks go from scope over language and source to the exact texts, and each pair stops at
    // its first failure. Later checks rely on earlier ones: the texts can be compared only once a
    // canonical pair is known.
    for (const QString& id : order) {
        if (reasons.has(id))
            continue;
        const BuaBuaPair& pair = *indexed.value(id);
        const auto give = [&](const QString& reason) { reasons.give(id, reason); };
        if (scopeAudit && !verified.contains(id)) {
            // The scope audit's own reason is carried over, so the final record tells why the pair
            // fell out there. The general text serves only when that audit gave no readable
            // reason.
            const json* exclusion = jsonutil::member(scopeAudit->at("exclusions"), id.toUtf8().constData());
            give(exclusion && exclusion->is_string() ? textOf(*exclusion) : QStringLiteral("unverified_final_scope"));
            continue;
        }
        if (pair.answerLanguage || pair.source == QLatin1String("lxx")) {
            give(QStringLiteral("written_language_answer"));
            continue;
        }
        const QString language = toWireId(pair.promptLanguage);
        // The id must be placed under the language the pair was asked in; the right id under
        // another language fails too.
        if (!body.inventory.places(id, language)) {
            give(QStringLiteral("unclassified_or_wrong_language"));
            continue;
        }
        if (duplicates.contains(id)) {
            give(QStringLiteral("duplicate_source_identity"));
            continue;
        }
        if (pair.source != kBuaBuaLexicalPool) {
            give(QStringLiteral("unverified_context_or_caller_source"));
            continue;
        }
        const BuaBuaCanonicalPair* canonical = canonicalPair(id);
        if (!canonical) {
            give(QStringLiteral("canonical_text_unavailable"));
            continue;
        }
        // The comparison is exact, without trimming or case folding, so one differing character
        // excludes the pair.
        if (pair.prompt != canonical->prompt) {
            give(QStringLiteral("noncanonical_prompt"));
            continue;
        }
        if (pair.answer != canonical->answer) {
            give(QStringLiteral("noncanonical_gloss"));
            continue;
        }
        // The key has the same form as in fromCatalog(), language name, colon, prompt. Such a
        // prompt has more than one canonical gloss, so matching its own gloss is not enough.
        if (body.ambiguous.contains(language + QLatin1Char(':') + pair.prompt)) {
            give(QStringLiteral("competing_canonical_glosses"));
            continue;
        }
        const BuaBuaSourceBinding* binding = body.sources.binding(id);
        if (!binding) {
            give(QStringLiteral("source_definition_unavailable"));
            continue;
        }
        // A binding may list several exclusions; only the first is reported.
        if (!binding->exclusions.isEmpty())
            give(binding->exclusions.first());
    }

    // Every couple once, excluded pairs included as partners: a supported pair confusable with
    // any other pair of the leg loses its support.
    struct Prepared {
        const BuaBuaPair* pair;
        GameAnswerSimilarity::Text prompt;
        GameAnswerSimilarity::Text answer;
    };
    // Each text is prepared once here, because every pair takes part in many comparisons below.
    std::vector<Prepared> prepared;
    prepared.reserve(size_t(order.size()));
    for (const QString& id : order) {
        const BuaBuaPair* pair = indexed.value(id);
        prepared.push_back({pair, GameAnswerSimilarity::prepare(pair->prompt), GameAnswerSimilarity::prepare(pair->answer)});
    }
    QSet<QString> confusable;
    // Starting j at i + 1 visits each couple once and keeps a pair from being compared with
    // itself: 4 pairs give 6 comparisons.
    for (size_t i = 0; i < prepared.size(); ++i) {
        for (size_t j = i + 1; j < prepared.size(); ++j) {
            const Prepared& a = prepared[i];
            const Prepared& b = prepared[j];
            // Likeness of either the prompts or the answers is enough, and it marks both pairs.
            if (GameAnswerSimilarity::areConfusing(a.prompt, b.prompt, a.pair->promptLanguage, b.pair->promptLanguage)
                || GameAnswerSimilarity::areConfusing(a.answer, b.answer, a.pair->answerLanguage, b.pair->answerLanguage)) {
                confusable.insert(a.pair->id);
                confusable.insert(b.pair->id);
            }
        }
    }
    // Given only now, after all couples are known, and only to pairs that still have no reason.
    for (const QString& id : order)
        if (!reasons.has(id) && confusable.contains(id))
            reasons.give(id, QStringLiteral("confusable_final_pair"));

    QHash<QString, BuaBuaCanonicalPair> supported;
    QHash<QString, QSet<QString>> alternatives;
    QStringList targets;
    json reviews = json::object();
    json bindings = json::object();
    for (const QString& id : order) {
        // Bindings are recorded for excluded pairs as well, before the reason is tested; reviews
        // and targets are recorded for supported pairs only.
        if (const BuaBuaSourceBinding* binding = body.sources.binding(id))
            bindings[id.toStdString()] = binding->diagnostic();
        if (reasons.has(id))
            continue;
        // The pointer cannot be null here: a pair without canonical text was given a reason above
        // and has been skipped.
        supported.insert(id, *canonicalPair(id));
        // The form is that of a gloss target in the pool, for example "hebrew:H430:gloss".
        targets << body.inventory.languageOf(id) + QLatin1Char(':') + id + QStringLiteral(":gloss");
        if (const BuaBuaFinalAlternativeReview* review = body.sources.review(id)) {
            reviews[id.toStdString()] = review->diagnostic();
            alternatives.insert(id, QSet<QString>(review->alternatives.begin(), review->alternatives.end()));
        }
    }
    // Sorted, so the record does not depend on the order of the pairs on the board.
    std::sort(targets.begin(), targets.end());

    json audit = json::object();
    audit["policy"] = "bua-bua-pinned-strings-final-support-v4";
    audit["catalogChecksum"] = jsonText(body.pins.catalog);
    audit["sourceRulesChecksum"] = jsonText(body.pins.sourceRules);
    audit["sourceReviewChecksum"] = jsonText(body.sources.reviewDigest());
    audit["answerReviewChecksum"] = jsonText(body.sources.answerReviewDigest());
    audit["finalAlternativeReviews"] = std::move(reviews);
    audit["sourceBindings"] = std::move(bindings);
    audit["supportedTargets"] = jsonTextList(targets);
    audit["exclusions"] = reasons.toJson();
    // From here on the values are constant: support covers only the returned pool and says nothing
    // about reviewed equivalence or admission.
    audit["scopeSupport"] = "bounded_returned_fair_pool_only";
    audit["answerEquivalenceReviewed"] = false;
    audit["senseEquivalenceReviewed"] = false;
    audit["demandReviewed"] = false;
    audit["admitted"] = false;
    // The puzzle itself is not changed; the caller gets the extended pool together with the
    // supported pairs and their alternatives.
    return BuaBuaScoringSupport(puzzle.scoringPool().withSemanticAudit(audit), std::move(supported),
                                std::move(alternatives));
}

} // namespace zyv
