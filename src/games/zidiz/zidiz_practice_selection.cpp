/*
 * Ties each question of a leg to the one practice draw it came from, and hands that record back
 * when the question is shown. capture walks the questions, drops those it can't match to a single
 * draw and a single pool item, and freezes a record for the rest beside a hash of the question as
 * built. forPresentation hashes the question again and compares, then checks the snapshot on
 * screen, before it gives the record out. Both maps are keyed by the question's address and filled
 * together.
 */
#include "games/zidiz/zidiz_practice_selection.h"

#include "core/progression/scoring_v2/scoring_json.h"
#include "core/progression/scoring_v2/vocabulary_practice_selector.h"
#include "features/play/game_flow/scoring_hooks.h"
#include "features/play/game_flow/scoring_selection_snapshot.h"
#include "features/play/services/study_scope_pool_result.h"
#include "platform/crypto/crypto.h"

namespace zyv {

namespace {

// Any step that is missing or of the wrong JSON type ends in none, so callers need not check the
// shape of the selection first.
std::optional<QString> poolFingerprintOf(const json& selection)
{
    if (!selection.is_object())
        return std::nullopt;
    const auto scope = selection.find("scopeDescriptor");
    if (scope == selection.end() || !scope->is_object())
        return std::nullopt;
    const auto fingerprint = scope->find("poolFingerprint");
    if (fingerprint == scope->end() || !fingerprint->is_string())
        return std::nullopt;
    return QString::fromStdString(fingerprint->get<std::string>());
}

// Malformed text gives a discarded value instead of an exception. Such a value is not an object,
// so the is_object checks of the callers turn it away.
json decoded(const QString& text)
{
    return json::parse(text.toStdString(), nullptr, false);
}

// Four choices, all different, with the answer among them. Choices a, b, b, c hold four entries
// but make a set of three, so they fail.
bool distinctWithAnswer(const ZidizRound& question)
{
    if (question.choices.size() != 4 || !question.choices.contains(question.answer))
        return false;
    return QSet<QString>(question.choices.begin(), question.choices.end()).size() == 4;
}

} // namespace

// The word counts as required when the prompt is exactly its original text; a round with no source
// word, or with another prompt, requires none.
QStringList ZidizPracticeSelection::wordIds(const ZidizRound& question)
{
    if (question.sourceWord && question.sourceWord->originalWord == question.prompt)
        return {QString::number(question.sourceWord->wordId)};
    return {};
}

// The values sit in an array by position, so their order is part of what gets hashed. Adding or
// moving one changes every prompt and leg fingerprint.
json ZidizPracticeSelection::descriptor(const ZidizRound& question)
{
    json choices = json::array();
    for (const QString& choice : question.choices)
        choices.push_back(jsonutil::fromQString(choice));
    json words = json::array();
    for (const QString& id : wordIds(question))
        words.push_back(jsonutil::fromQString(id));
    return json::array({jsonutil::fromQString(scoringLanguageLetter(question.language)), jsonutil::fromQString(question.id),
                        jsonutil::fromQString(question.strongKey), jsonutil::fromQString(question.prompt), jsonutil::fromQString(question.answer),
                        choices, words});
}

QString ZidizPracticeSelection::hash(const json& value)
{
    return crypto::sha256Hex(encodeScoringJsonUtf8(value));
}

ZidizPracticeSelection ZidizPracticeSelection::capture(const QString& tag, const QSet<QString>& excludedIds,
                                                       const StudyScopePoolResult& pool,
                                                       const std::vector<ZidizRound>& questions,
                                                       const ScoringSelectionSnapshot& legSnapshot)
{
    ZidizPracticeSelection out;
    const auto& selection = pool.upstreamPracticeSelection;
    // Without an upstream selection, or when it and the snapshot disagree on whether the
    // difficulty was set by hand, the result stays empty and no question of the leg gets a record.
    if (!selection || selection->manual() != legSnapshot.explicitDifficulty())
        return out;
    // Covers the whole leg, also the questions skipped below, so the fingerprint, round count and
    // round index all refer to the same full list.
    json descriptors = json::array();
    for (const ZidizRound& question : questions)
        descriptors.push_back(descriptor(question));
    const QString generated = hash(descriptors);
    const QString poolFingerprint = poolFingerprintOf(decoded(legSnapshot.selectionJson())).value_or(QString());

    for (size_t index = 0; index < questions.size(); ++index) {
        const ZidizRound& question = questions[index];
        const QString unit = question.unitId();
        // The loop keeps the last match, which is safe to use because anything but exactly one
        // match skips the question. A unit drawn at 2 and 5 counts two draws and gets no record,
        // since its answer could not be put down to either.
        int drawIndex = -1;
        int draws = 0;
        for (size_t d = 0; d < selection->draws().size(); ++d)
            if (selection->draws()[d].candidate.unitId() == unit) {
                drawIndex = int(d);
                ++draws;
            }
        if (draws != 1)
            continue;
        // The same rule for the pool: id and language together must name exactly one item.
        const StudyScopePoolItem* item = nullptr;
        int items = 0;
        for (const StudyScopePoolItem& candidate : pool.items)
            if (candidate.id == question.id && candidate.language == question.language) {
                item = &candidate;
                ++items;
            }
        if (items != 1)
            continue;
        // The question's Strong's key is kept in its padded form; the pool's keys are not.
        if (zidizNormalizedStrongKey(item->id) != question.strongKey)
            continue;
        // The word's own key is compared where it has one; a missing or blank key is no objection.
        if (item->sourceWord && item->sourceWord->strongsKey && !item->sourceWord->strongsKey->trimmed().isEmpty()
            && zidizNormalizedStrongKey(*item->sourceWord->strongsKey) != question.strongKey)
            continue;
        // The question must still read as its pool item does. The item's answer is trimmed before
        // comparing and its prompt is not; an absent value counts as empty text.
        if (item->prompt.value_or(QString()) != question.prompt
            || item->answer.value_or(QString()).trimmed() != question.answer)
            continue;
        if (excludedIds.contains(question.id) || !distinctWithAnswer(question))
            continue;
        const json own = descriptor(question);
        // The hash is stored under the same address as the record, as forPresentation looks up
        // both with the question it is given.
        out.m_promptHashes.insert(&question, hash(own));
        ScoringPracticeSelection::Prompt prompt;
        prompt.characterCount = scoringRequiredCharacterCount(question.prompt);
        prompt.choiceCount = int(question.choices.size());
        prompt.downstreamPolicy = tag;
        prompt.drawIndex = drawIndex;
        prompt.excludedTargetCount = int(excludedIds.size());
        prompt.generatedFingerprint = generated;
        prompt.generatedRoundCount = int(questions.size());
        prompt.generatedRoundIndex = int(index);
        prompt.poolFingerprint = poolFingerprint;
        prompt.poolItemCount = int(pool.items.size());
        prompt.promptFingerprint = hash(own);
        prompt.requiredWordIds = wordIds(question);
        prompt.tokenCount = scoringRequiredTokenCount(question.prompt);
        // Held by shared pointer, so a record already handed out stays valid after its entry is
        // dropped.
        out.m_selections.insert(&question, std::make_shared<const ScoringPracticeSelection>(
                                               ScoringPracticeSelection::freeze(*selection, prompt)));
    }
    return out;
}

std::shared_ptr<const ScoringPracticeSelection>
ZidizPracticeSelection::forPresentation(const ZidizRound& question, const ScoringSelectionSnapshot* snapshot)
{
    auto it = m_selections.find(&question);
    if (it == m_selections.end())
        return nullptr;
    // Compared before the snapshot is looked at, so a changed question loses its entry even when
    // no snapshot is given. The loss is final: changing the question back does not restore it.
    if (hash(descriptor(question)) != m_promptHashes.value(&question)) {
        m_selections.erase(it);
        m_promptHashes.remove(&question);
        return nullptr;
    }
    if (!snapshot)
        return nullptr;
    const json shown = decoded(snapshot->selectionJson());
    const auto probe = shown.is_object() ? shown.find("isProbe") : shown.end();
    // The snapshot must say outright that it is no probe; a missing or non-boolean flag gives
    // none. From here on a refusal leaves the entry in place, so a later call with a fitting
    // snapshot can still succeed.
    if (!shown.is_object() || probe == shown.end() || !probe->is_boolean() || probe->get<bool>())
        return nullptr;
    // Kept in a local because the iterator below points into it.
    const json record = (*it)->diagnostic();
    const auto frozen = record.is_object() ? record.find("poolFingerprint") : record.end();
    const auto current = poolFingerprintOf(shown);
    // Both sides need a fingerprint and the two must be equal; a snapshot that carries none is
    // refused.
    if (frozen == record.end() || !frozen->is_string() || !current
        || QString::fromStdString(frozen->get<std::string>()) != *current)
        return nullptr;
    return *it;
}

} // namespace zyv
