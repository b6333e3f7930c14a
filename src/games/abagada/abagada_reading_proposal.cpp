/*
 * Reads a pinned JSON proposal of card entries and uses it to explain what stands in the way of a
 * round's answer choices. Loading checks the bytes, then the document, and fills two lookups:
 * entries by card id and answer hashes by language. A set of cards is audited into a choice pool
 * first, and that pool is then passed in with a round. The round check either returns nothing,
 * when the round does not qualify, or a diagnostic that gathers reasons from the entry, the
 * hashes, the pool and the choices themselves.
 */
#include "games/abagada/abagada_reading_proposal.h"

#include "platform/crypto/crypto.h"

#include "scoring_asset_digests.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace zyv {

namespace {

AbagadaFormatError abagadaUnsupportedProposal()
{
    return AbagadaFormatError(QStringLiteral("Unsupported ABAGADA Reading proposal"));
}

// Without an expected value this is only a type check, which lets fromDocument() read the field
// afterwards without an exception. With one, the text must match exactly, including case.
bool abagadaProposalText(const json& object, const char* key, const std::optional<QString>& expected = std::nullopt)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return false;
    return !expected || QString::fromStdString(it->get<std::string>()) == *expected;
}

// Throws when the key is missing or its value is not a string, rather than returning an empty
// text.
QString abagadaEntryText(const json& entry, const char* key)
{
    return QString::fromStdString(entry.at(key).get<std::string>());
}

QStringList abagadaEntryTexts(const json& entry, const char* key)
{
    QStringList out;
    for (const auto& item : entry.at(key))
        out.append(QString::fromStdString(item.get<std::string>()));
    return out;
}

QStringList abagadaNotationParts(const QString& choice)
{
    // Empty parts are kept: "a, b/c" gives "a", "b", "c", while "a/" gives "a" and an empty part,
    // and so counts as two. A choice with no separator gives one part.
    QStringList parts = choice.split(QRegularExpression(QStringLiteral("[,;/]")));
    for (auto& part : parts)
        part = part.trimmed();
    return parts;
}

} // namespace

QString AbagadaReadingProposal::pin()
{
    return QString::fromLatin1(kAbagadaReadingProposalSha256);
}

std::optional<AbagadaReadingProposal> AbagadaReadingProposal::load(const Reader& proposal, const Reader& compoundRoles)
{
    try {
        AbagadaReadingProposal out = fromBytes(proposal());
        // fromBytes() fills only the entries and hashes, so a proposal built without load() has no
        // audit until setCompoundRoles() is called.
        out.m_audit = AbagadaCompoundRoleAudit::load(compoundRoles);
        return out;
    } catch (...) {
        // The reader, the parser and the JSON accessors can throw unrelated types, so everything
        // is caught and the caller sees just an absent proposal.
        return std::nullopt;
    }
}

AbagadaReadingProposal AbagadaReadingProposal::fromBytes(const QByteArray& bytes)
{
    // The digest covers the raw bytes before decoding, so even a change of whitespace is refused.
    // A new proposal document needs a new pin.
    if (crypto::sha256Hex(bytes) != pin())
        throw AbagadaFormatError(QStringLiteral("Unpinned ABAGADA Reading proposal"));
    QStringDecoder strict(QStringDecoder::Utf8);
    const QString text = strict(bytes);
    // The decoder replaces invalid sequences instead of stopping, so the error flag has to be read
    // after decoding and before the text is parsed.
    if (strict.hasError())
        throw abagadaUnsupportedProposal();
    return fromDocument(jsonutil::parse(text));
}

AbagadaReadingProposal AbagadaReadingProposal::fromDocument(const json& doc)
{
    // The contains() tests must come before the indexing, because operator[] on a const JSON
    // object requires the key to exist.
    if (!doc.is_object() || !doc.contains("input_pins") || !doc["input_pins"].is_object())
        throw abagadaUnsupportedProposal();
    const json& pins = doc["input_pins"];
    // A missing schema falls back to null, which is unequal to 1 and is refused. The two pins tie
    // the proposal to the same manifest and baseline that the scoring inventory uses.
    if (doc.value("schema", json()) != json(1) || !abagadaProposalText(doc, "status", QStringLiteral("proposal_only"))
        || !abagadaProposalText(doc, "admission", QStringLiteral("closed"))
        || !abagadaProposalText(pins, "manifest_sha256", AbagadaScoringInventory::manifestPin())
        || !abagadaProposalText(pins, "baseline_sha256", AbagadaScoringInventory::baselinePin())
        || !doc.contains("cards") || !doc["cards"].is_array())
        throw abagadaUnsupportedProposal();
    AbagadaReadingProposal proposal;
    for (const auto& entry : doc["cards"]) {
        if (!entry.is_object() || !entry.contains("card_id") || !entry["card_id"].is_number_integer()
            || !abagadaProposalText(entry, "language") || !abagadaProposalText(entry, "answer_string_sha256"))
            throw abagadaUnsupportedProposal();
        const int64_t id = entry["card_id"].get<int64_t>();
        // A repeated card_id replaces the earlier entry, but the answer hashes of both stay in the
        // language's set.
        proposal.m_entries.insert(id, entry);
        proposal.m_answerHashes[abagadaEntryText(entry, "language")].insert(abagadaEntryText(entry, "answer_string_sha256"));
    }
    return proposal;
}

AbagadaReadingChoicePool AbagadaReadingProposal::auditChoicePool(const std::vector<AbagadaCard>& cards,
                                                                 const AbagadaScoringInventory& inventory) const
{
    AbagadaReadingChoicePool pool;
    QSet<int64_t> seen;
    for (const auto& card : cards) {
        // Recorded before any check, so a card that is left out below still counts towards a
        // mixed-language pool.
        pool.languages.insert(card.language);
        // A repeated id marks the whole pool, yet the card itself goes on. Cards 5 and 5 in one
        // language give unpinned = true and the id list [5], as the later find() skips the second.
        if (seen.contains(card.id))
            pool.unpinned = true;
        seen.insert(card.id);
        const auto entry = m_entries.constFind(card.id);
        // A card must match the inventory and have an entry here; otherwise it adds neither an id
        // nor a source, and the pool stays marked.
        if (!inventory.matchesPinnedCard(card) || entry == m_entries.cend()) {
            pool.unpinned = true;
            continue;
        }
        auto& ids = pool.idsByLanguage[card.language];
        if (std::find(ids.begin(), ids.end(), card.id) != ids.end())
            continue;
        ids.push_back(card.id);
        std::optional<AbagadaCompoundTaskRole> role;
        if (m_audit)
            role = m_audit->forCard(card);
        const json& stimulus = entry->value("written_stimulus_id", json());
        // Sources are grouped by transliteration because forRound() looks them up by choice text.
        // Cards sharing a transliteration land in one list, and a stimulus id that is not a string
        // becomes an empty one.
        pool.sourcesByLanguage[card.language][card.transliteration].push_back(
            {card.id, stimulus.is_string() ? QString::fromStdString(stimulus.get<std::string>()) : QString(), role});
    }
    // Sorting by card id makes the lists independent of the order in which the cards were passed.
    for (auto& answers : pool.sourcesByLanguage)
        for (auto& sources : answers)
            std::sort(sources.begin(), sources.end(), [](const auto& a, const auto& b) { return a.cardId < b.cardId; });
    for (auto& ids : pool.idsByLanguage)
        std::sort(ids.begin(), ids.end());
    // Taken over all the cards passed in, including those left out above.
    pool.fingerprint = AbagadaScoringInventory::poolFingerprint(cards);
    return pool;
}

std::optional<AbagadaReadingDiagnostic> AbagadaReadingProposal::forRound(
    const AbagadaChallengeRound& round, const std::optional<AbagadaScoringInventory>& inventory,
    const std::optional<AbagadaReadingChoicePool>& pool) const
{
    // An empty result means the round is not eligible for a diagnostic, which differs from a
    // diagnostic with no reasons.
    if (round.promptMode != AbagadaPromptMode::originalWithoutTransliteration || !inventory
        || !inventory->matchesPinnedCard(round.card) || round.choices.size() < 2)
        return std::nullopt;
    QSet<QString> lowered;
    for (const auto& choice : round.choices) {
        // Choices must be non-empty, already trimmed and distinct without regard to case, so "Ba"
        // beside "ba" ends the check.
        if (choice.isEmpty() || choice.trimmed() != choice || lowered.contains(choice.toLower()))
            return std::nullopt;
        lowered.insert(choice.toLower());
    }
    if (!round.choices.contains(round.correctAnswer()))
        return std::nullopt;
    const auto entryIt = m_entries.constFind(round.card.id);
    if (entryIt == m_entries.cend())
        return std::nullopt;
    const json& entry = *entryIt;
    const QString language = round.card.language;
    const QString stimulus = abagadaEntryText(entry, "written_stimulus_id");

    QStringList reasons;
    // An unknown language yields an empty set, so every choice then counts as unknown.
    const auto hashes = m_answerHashes.value(language);
    if (std::any_of(round.choices.begin(), round.choices.end(),
                    [&](const QString& c) { return !hashes.contains(crypto::sha256Hex(c.toUtf8())); }))
        reasons << QStringLiteral("unknown_final_answer_string");
    // Without a pool this is an empty map, so the loop below finds no sources and
    // sameStimulusCardIds stays empty.
    const auto sources = pool ? pool->sourcesByLanguage.value(language) : QMap<QString, std::vector<AbagadaChoiceSource>>();
    if (!pool) {
        reasons << QStringLiteral("missing_final_choice_pool");
    } else {
        if (pool->unpinned)
            reasons << QStringLiteral("unpinned_final_choice_pool");
        if (std::any_of(pool->languages.begin(), pool->languages.end(), [&](const QString& l) { return l != language; }))
            reasons << QStringLiteral("mixed_language_final_choice_pool");
        const auto ids = pool->idsByLanguage.value(language);
        if (std::find(ids.begin(), ids.end(), round.card.id) == ids.end())
            reasons << QStringLiteral("prompt_outside_final_choice_pool");
        if (std::any_of(round.choices.begin(), round.choices.end(), [&](const QString& c) { return !sources.contains(c); }))
            reasons << QStringLiteral("final_answer_outside_pool");
    }
    std::vector<AbagadaFinalChoiceDiagnostic> finals;
    for (const auto& choice : round.choices) {
        AbagadaFinalChoiceDiagnostic d;
        d.correct = choice.trimmed() == round.correctAnswer();
        d.notationParts = abagadaNotationParts(choice);
        // Collects the pool cards that have this choice as their answer and share the prompt's
        // written stimulus. For a wrong choice, a hit means the same writing also has that answer,
        // which becomes a reason below.
        for (const auto& source : sources.value(choice))
            if (source.writtenStimulusId == stimulus)
                d.sameStimulusCardIds.push_back(source.cardId);
        finals.push_back(d);
    }
    // Compares every ordered pair, so an overlap is noted on both sides: with "a/b", "b" and "c",
    // "a/b" lists "b" and "b" lists "a/b". Skipping i == j keeps a choice from overlapping itself,
    // and empty parts are ignored so that two trailing separators do not match.
    for (int i = 0; i < round.choices.size(); ++i)
        for (int j = 0; j < round.choices.size(); ++j)
            if (i != j && std::any_of(finals[size_t(i)].notationParts.begin(), finals[size_t(i)].notationParts.end(),
                                      [&](const QString& part) {
                                          return !part.isEmpty() && finals[size_t(j)].notationParts.contains(part);
                                      }))
                finals[size_t(i)].overlappingChoices.append(round.choices[j]);
    if (std::any_of(finals.begin(), finals.end(), [](const auto& d) { return !d.correct && !d.sameStimulusCardIds.empty(); }))
        reasons << QStringLiteral("same_written_stimulus_alternative_answer");
    // Unlike the stimulus check, this one also counts the correct choice.
    if (std::any_of(finals.begin(), finals.end(), [](const auto& d) { return d.notationParts.size() >= 2; }))
        reasons << QStringLiteral("compound_final_answer_requires_task_review");
    if (std::any_of(finals.begin(), finals.end(), [](const auto& d) { return !d.overlappingChoices.isEmpty(); }))
        reasons << QStringLiteral("overlapping_final_answer_notation");

    AbagadaReadingDiagnostic diagnostic;
    diagnostic.choices = round.choices;
    diagnostic.reasons = abagadaEntryTexts(entry, "exclusions") + reasons;
    diagnostic.reviewGates = abagadaEntryTexts(entry, "review_gates");
    for (const auto& m : entry.at("memberships"))
        diagnostic.memberships.push_back({QString::fromStdString(m.at("unit_id").get<std::string>()),
                                          m.at("numerator").get<int64_t>(), m.at("denominator").get<int64_t>()});
    // The move empties finals, so it must stay after the checks above that read it.
    diagnostic.finalChoices = std::move(finals);
    if (pool)
        diagnostic.poolCardIds = pool->idsByLanguage.value(language);
    return diagnostic;
}

} // namespace zyv
