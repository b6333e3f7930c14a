/*
 * Records which card pool, band and study scope the rounds are drawn from, and describes a round
 * together with the reasons that speak against it. The constructor does the checks that concern
 * the whole pool once, and forRound combines their results with checks on the single card. The
 * reasons are text codes that add up, so an empty list means none of these checks objected. Two
 * static helpers turn a scope into JSON text and back into an independent copy.
 */
#include "games/abagada/abagada_scoring_selection.h"

#include "core/progression/scoring_v2/scoring_json.h"

#include <QSet>

#include <algorithm>

namespace zyv {

namespace {

QString abagadaLanguageLetter(const QString& language)
{
    const QString normalized = AbagadaCardLanguage::normalize(language);
    if (normalized == AbagadaCardLanguage::hebrew)
        return QStringLiteral("H");
    if (normalized == AbagadaCardLanguage::aramaic)
        return QStringLiteral("A");
    if (normalized == AbagadaCardLanguage::greek)
        return QStringLiteral("G");
    // Other languages give an empty string, which forRound treats as a mismatch when particular
    // languages were requested.
    return {};
}

} // namespace

AbagadaScoringSelection::AbagadaScoringSelection(QString bandManifestPath, int64_t band,
                                                 const std::vector<AbagadaCard>& cards,
                                                 const std::optional<AbagadaScoringInventory>& inventory,
                                                 const StudyScope& scope, QString language)
    : m_requestedLanguages(scope.effectiveLanguageCodes())
    , m_language(std::move(language))
    , m_band(band)
    , m_bandManifestPath(std::move(bandManifestPath))
    , m_unsupported(unsupportedFeatures(scope))
{
    QSet<int64_t> ids;
    for (const auto& card : cards) {
        // If an id repeats, the later card's text replaces the earlier one here, while
        // m_poolCardIds keeps both entries.
        m_descriptors.insert(card.id, AbagadaScoringInventory::cardText(card));
        m_poolCardIds.push_back(card.id);
        ids.insert(card.id);
    }
    m_poolFingerprint = AbagadaScoringInventory::poolFingerprint(cards);
    // The emptiness test is needed because all_of is true for an empty list. Repeats also rule the
    // pool out: ids 1, 2, 2 make a set of 2 against 3 cards.
    m_poolPinned = inventory && !cards.empty() && ids.size() == qsizetype(cards.size())
        && std::all_of(cards.begin(), cards.end(), [&](const AbagadaCard& c) { return inventory->matchesPinnedCard(c); });
    // Leaving here keeps the band checksum unset, so forRound reports both the pool and the band
    // as unverified.
    if (!m_poolPinned)
        return;
    m_manifestChecksum = AbagadaScoringInventory::manifestPin();
    const bool oneBand = std::all_of(cards.begin(), cards.end(), [&](const AbagadaCard& c) { return c.band() == band; });
    // The path must be the one derived from the band number: band 3 needs "cards/3.json" and cards
    // that all belong to band 3. A path without a compiled pin still leaves the checksum empty.
    if (oneBand && m_bandManifestPath == QStringLiteral("cards/%1.json").arg(band))
        m_bandResourceChecksum = AbagadaScoringInventory::bandPinOf(m_bandManifestPath);
}

AbagadaTaskMetadata AbagadaScoringSelection::forRound(const AbagadaChallengeRound& round) const
{
    // Checks do not stop at the first objection, so one round can carry several reasons, in this
    // fixed order.
    QStringList reasons;
    if (!m_poolPinned)
        reasons << QStringLiteral("unverified_generator_pool");
    if (!m_bandResourceChecksum)
        reasons << QStringLiteral("unverified_generator_band");
    const auto descriptor = m_descriptors.constFind(round.card.id);
    // The card must equal its pool entry in full text; a known id with changed content counts as
    // outside the pool.
    if (descriptor == m_descriptors.cend() || *descriptor != AbagadaScoringInventory::cardText(round.card))
        reasons << QStringLiteral("prompt_outside_generator_pool");
    const QString cardLanguage = AbagadaCardLanguage::normalize(round.card.language);
    if (cardLanguage != AbagadaCardLanguage::normalize(m_language))
        reasons << QStringLiteral("selected_language_mismatch");
    const QString letter = abagadaLanguageLetter(cardLanguage);
    // An empty request list places no limit on language. With a list of only H, a Greek card has
    // the letter G and is reported.
    if (!m_requestedLanguages.isEmpty() && (letter.isEmpty() || !m_requestedLanguages.contains(letter)))
        reasons << QStringLiteral("requested_language_mismatch");
    for (const auto& feature : m_unsupported)
        reasons << QStringLiteral("unsupported_") + feature;
    // The identifier uses the normalised language, as in "abagada:hebrew:104", so different
    // spellings of one language give the same identifier.
    return {round.choices, QStringLiteral("abagada:%1:%2").arg(cardLanguage).arg(round.card.id),
            RequiredStimulus::measure(round.card.displayText), reasons};
}

QString AbagadaScoringSelection::scopePayload(const StudyScope& scope)
{
    json payload = scope.toJson();
    json keys = json::array();
    for (const auto& key : scope.deckStrongKeys)
        keys.push_back(key.toStdString());
    // Sets the deck keys explicitly, replacing an entry of that name if toJson wrote one, so the
    // text holds the full list, or an empty array when there are no keys.
    payload["deckStrongKeys"] = std::move(keys);
    return encodeScoringJson(payload);
}

StudyScope AbagadaScoringSelection::freezeScope(const StudyScope& scope)
{
    // Going through text yields a scope built from parsed values. The deck keys are read back
    // separately and applied over the result of fromJson, so keeping them does not depend on it.
    const json payload = jsonutil::parse(scopePayload(scope));
    QStringList keys;
    // Indexing a const JSON object requires the key to exist, which scopePayload ensures by
    // writing it each time.
    for (const auto& key : payload["deckStrongKeys"])
        keys.append(jsonutil::toQString(key));
    StudyScopeChanges changes;
    changes.deckStrongKeys = keys;
    return StudyScope::fromJson(payload).copyWith(changes);
}

QStringList AbagadaScoringSelection::unsupportedFeatures(const StudyScope& scope)
{
    // Each group of settings adds its name at most once, and forRound puts "unsupported_" in
    // front, as in "unsupported_corpus".
    QStringList out;
    const auto corpora = scope.effectiveCorpora();
    if (std::any_of(corpora.begin(), corpora.end(), [](StudyCorpus c) { return c != StudyCorpus::all; }))
        out << QStringLiteral("corpus");
    // One bound is enough: a start book without an end already narrows the range.
    if (scope.customStartBook || scope.customStartChapter || scope.customEndBook || scope.customEndChapter)
        out << QStringLiteral("chapter_range");
    // Deck keys or a deck id count even when the source is not set to deck.
    if (scope.source == StudyScopeSource::deck || scope.deckId || !scope.deckStrongKeys.isEmpty())
        out << QStringLiteral("vocabulary_deck");
    if (scope.formSource == StudyFormSource::context)
        out << QStringLiteral("context_forms");
    if (scope.minFrequency || scope.maxFrequency || !scope.frequencyRanges.empty())
        out << QStringLiteral("frequency");
    if (scope.excludeProperNouns)
        out << QStringLiteral("exclude_proper_nouns");
    // A pattern of "*" alone matches every code: it narrows nothing.
    const bool pattern = scope.morphologyPattern && !scope.morphologyPattern->trimmed().isEmpty()
        && scope.morphologyPattern->trimmed() != QLatin1String("*");
    // Many separate settings share this one name, so the reason tells that the word form was
    // narrowed but not by which setting.
    if (pattern || !scope.effectivePartOfSpeechCodes().isEmpty() || scope.stemCode
        || scope.tenseFormCode || scope.voiceCode || scope.moodCode || scope.personCode || scope.genderCode
        || scope.numberCode || scope.caseCode || scope.stateCode || scope.properTypeCode)
        out << QStringLiteral("morphology");
    return out;
}

} // namespace zyv
