/*
 * Converts decks, cards, mastery and progress between database rows and structs, and their enums
 * to ids and labels. Each fromMap reads a row by column name, and toMap, where a type has one,
 * gives the same columns back, so the two must change together. Ids missing or unknown fall back
 * to a default for the deck and study enums, while required texts go through requireText. The
 * mastery ratio and the error for a blocked study plan are also built here.
 */
#include "core/user_data/vocab_deck_records.h"

#include "core/user_data/enum_ids.h"

#include <algorithm>
#include <array>

namespace zyv {

using namespace rowfields;

namespace {

using enumids::idOf;
using enumids::labelOf;
using enumids::Names;

// Each pair is the stored id and the label shown to the user. The pairs carry no enumerator, so
// their order has to follow the enum's. The ids are kept in database rows and CSV files: if one is
// renamed, values already stored under the old id read as the fallback.
constexpr std::array<Names, 3> kVisibilities = {{{"private", "Private"}, {"unlisted", "Unlisted"}, {"public", "Public"}}};
constexpr std::array<Names, 2> kOrderModes = {{{"curriculum", "Curriculum"}, {"random_mastery", "Random Mastery"}}};
constexpr std::array<Names, 2> kPromptModes = {{{"lexical", "Lexical"}, {"context", "Context"}}};
constexpr std::array<Names, 5> kStatuses = {
    {{"new", "New"}, {"learning", "Learning"}, {"review", "Review"}, {"mastered", "Mastered"}, {"lapsed", "Lapsed"}}};

// Both a missing id and one not in the table give the fallback, so a row with an unfamiliar value
// still loads.
template <typename E, size_t N>
E fromIdOr(const std::array<Names, N>& names, const std::optional<QString>& id, E fallback)
{
    return id ? enumids::find<E>(names, *id).value_or(fallback) : fallback;
}

// The text in the skill column of a progress row that belongs to no single skill. It is read as
// none and none is written as it, so it must not become the id of a real skill.
const QString kLegacySkill = QStringLiteral("legacy");

// No language is stored as an empty value and not as an id, which optionalLanguageFromId reads
// back as none.
sql::Value languageValue(const std::optional<BiblicalLanguage>& language)
{
    return language ? sql::Value(toWireId(*language)) : sql::Value();
}

} // namespace

QString toWireId(VocabDeckVisibility value) { return idOf(kVisibilities, value); }
QString toWireId(VocabDeckStudyOrderMode value) { return idOf(kOrderModes, value); }
QString toWireId(VocabPromptMode value) { return idOf(kPromptModes, value); }
QString toWireId(VocabDeckItemProgressStatus value) { return idOf(kStatuses, value); }
QString label(VocabDeckVisibility value) { return labelOf(kVisibilities, value); }
QString label(VocabDeckStudyOrderMode value) { return labelOf(kOrderModes, value); }
QString label(VocabPromptMode value) { return labelOf(kPromptModes, value); }
QString label(VocabDeckItemProgressStatus value) { return labelOf(kStatuses, value); }

// The fallback is the private setting, so a damaged or unknown id does not open a deck to others.
VocabDeckVisibility vocabDeckVisibilityFromId(const std::optional<QString>& id)
{
    return fromIdOr(kVisibilities, id, VocabDeckVisibility::privateDeck);
}
VocabDeckStudyOrderMode vocabDeckStudyOrderModeFromId(const std::optional<QString>& id)
{
    return fromIdOr(kOrderModes, id, VocabDeckStudyOrderMode::randomMastery);
}
VocabPromptMode vocabPromptModeFromId(const std::optional<QString>& id)
{
    return fromIdOr(kPromptModes, id, VocabPromptMode::lexical);
}
VocabDeckItemProgressStatus vocabDeckItemProgressStatusFromId(const std::optional<QString>& id)
{
    return fromIdOr(kStatuses, id, VocabDeckItemProgressStatus::newItem);
}

// Only a missing or blank id means no language. Any other text goes to biblicalLanguageFromId,
// which decides what an unknown one gives.
std::optional<BiblicalLanguage> optionalLanguageFromId(const std::optional<QString>& id)
{
    if (!id || id->trimmed().isEmpty())
        return std::nullopt;
    return biblicalLanguageFromId(*id);
}

// VocabDeck

VocabDeck VocabDeck::copyWith(const Changes& c) const
{
    // Starts from a full copy, so what Changes does not name, such as the id, owner, source deck
    // and creation and deletion times, stays as it is. The update time and visibility are taken
    // every time: a caller that wants to keep the visibility must pass the present one.
    VocabDeck d = *this;
    d.updatedAt = c.updatedAt;
    d.visibility = c.visibility;
    if (c.name)
        d.name = *c.name;
    // A none in Changes means "keep", so emptying a field needs its own clear flag. The flag is
    // tested after the value and wins when both are set. Language and share slug follow the same
    // rule.
    if (c.description)
        d.description = c.description;
    if (c.clearDescription)
        d.description.reset();
    if (c.language)
        d.language = c.language;
    if (c.clearLanguage)
        d.language.reset();
    if (c.defaultPromptMode)
        d.defaultPromptMode = *c.defaultPromptMode;
    if (c.studyOrderMode)
        d.studyOrderMode = *c.studyOrderMode;
    if (c.shareSlug)
        d.shareSlug = c.shareSlug;
    if (c.clearShareSlug)
        d.shareSlug.reset();
    return d;
}

// Only the id and the name are required; the other columns may be empty and become none or a
// default.
VocabDeck VocabDeck::fromMap(const sql::Row& row)
{
    VocabDeck d;
    d.deckId = requireText(row, "deck_id");
    d.ownerUserId = optionalText(row, "owner_user_id");
    d.name = requireText(row, "name");
    d.description = optionalText(row, "description");
    d.language = optionalLanguageFromId(optionalText(row, "language"));
    // The prompt mode lives in a column with another name, default_form_source; toMap writes it
    // there too.
    d.defaultPromptMode = vocabPromptModeFromId(optionalText(row, "default_form_source"));
    d.studyOrderMode = vocabDeckStudyOrderModeFromId(optionalText(row, "study_order_mode"));
    d.visibility = vocabDeckVisibilityFromId(optionalText(row, "visibility"));
    d.shareSlug = optionalText(row, "share_slug");
    d.sourceDeckId = optionalText(row, "source_deck_id");
    d.createdAt = timeOrEpoch(row, "created_at");
    d.updatedAt = timeOrEpoch(row, "updated_at");
    d.deletedAt = optionalTime(row, "deleted_at", Reading::lenient);
    return d;
}

ColumnValues VocabDeck::toMap() const
{
    return {{QStringLiteral("deck_id"), deckId},
            {QStringLiteral("owner_user_id"), textValue(ownerUserId)},
            {QStringLiteral("name"), name},
            {QStringLiteral("description"), textValue(description)},
            {QStringLiteral("language"), languageValue(language)},
            {QStringLiteral("default_form_source"), toWireId(defaultPromptMode)},
            {QStringLiteral("study_order_mode"), toWireId(studyOrderMode)},
            {QStringLiteral("visibility"), toWireId(visibility)},
            {QStringLiteral("share_slug"), textValue(shareSlug)},
            {QStringLiteral("source_deck_id"), textValue(sourceDeckId)},
            {QStringLiteral("created_at"), timeValue(createdAt)},
            {QStringLiteral("updated_at"), timeValue(updatedAt)},
            {QStringLiteral("deleted_at"), timeValue(deletedAt)}};
}

// VocabDeckItem

VocabDeckItem VocabDeckItem::fromMap(const sql::Row& row)
{
    // A card needs its own id, its deck's id and its key. The lexicon details, sample and notes
    // may be none, as the lexicon or the user may not have given them.
    VocabDeckItem i;
    i.itemId = requireText(row, "item_id");
    i.deckId = requireText(row, "deck_id");
    i.strongsKey = requireText(row, "strongs_key");
    i.lemma = optionalText(row, "lemma");
    i.gloss = optionalText(row, "gloss");
    i.morphology = optionalText(row, "morphology");
    i.transliteration = optionalText(row, "transliteration");
    i.sampleWordId = optionalInteger(row, "sample_word_id");
    i.sampleReference = optionalText(row, "sample_reference");
    i.notes = optionalText(row, "notes");
    i.sortOrder = counterOrZero(row, "sort_order");
    i.addedFrom = optionalText(row, "added_from");
    i.createdAt = timeOrEpoch(row, "created_at");
    i.updatedAt = timeOrEpoch(row, "updated_at");
    i.deletedAt = optionalTime(row, "deleted_at", Reading::lenient);
    return i;
}

ColumnValues VocabDeckItem::toMap() const
{
    return {{QStringLiteral("item_id"), itemId},
            {QStringLiteral("deck_id"), deckId},
            {QStringLiteral("strongs_key"), strongsKey},
            {QStringLiteral("lemma"), textValue(lemma)},
            {QStringLiteral("gloss"), textValue(gloss)},
            {QStringLiteral("morphology"), textValue(morphology)},
            {QStringLiteral("transliteration"), textValue(transliteration)},
            {QStringLiteral("sample_word_id"), integerValue(sampleWordId)},
            {QStringLiteral("sample_reference"), textValue(sampleReference)},
            {QStringLiteral("notes"), textValue(notes)},
            {QStringLiteral("sort_order"), integerValue(sortOrder)},
            {QStringLiteral("added_from"), textValue(addedFrom)},
            {QStringLiteral("created_at"), timeValue(createdAt)},
            {QStringLiteral("updated_at"), timeValue(updatedAt)},
            {QStringLiteral("deleted_at"), timeValue(deletedAt)}};
}

// A light form of a card that reads three columns, so a query for it need not select the others.
VocabDeckItemRef VocabDeckItemRef::fromMap(const sql::Row& row)
{
    // The same rules as the card's own reader for these columns.
    VocabDeckItemRef r;
    r.itemId = requireText(row, "item_id");
    r.strongsKey = requireText(row, "strongs_key");
    r.sortOrder = counterOrZero(row, "sort_order");
    return r;
}

// VocabItemMastery

VocabItemMastery VocabItemMastery::fromMap(const sql::Row& row)
{
    VocabItemMastery m;
    m.masteryId = requireText(row, "mastery_id");
    m.strongsKey = requireText(row, "strongs_key");
    // Language and skill are required here, as a mastery record always belongs to one of each. The
    // prompt mode may be missing and then reads as lexical.
    m.language = biblicalLanguageFromId(requireText(row, "language"));
    m.skill = languageSkillFromId(requireText(row, "skill"));
    m.promptMode = vocabPromptModeFromId(optionalText(row, "prompt_mode"));
    m.seenCount = counterOrZero(row, "seen_count");
    m.correctCount = counterOrZero(row, "correct_count");
    m.missCount = counterOrZero(row, "miss_count");
    m.currentStreak = counterOrZero(row, "current_streak");
    m.bestStreak = counterOrZero(row, "best_streak");
    m.confidence = realOrZero(row, "confidence");
    m.mastered = flagExactlyOne(row, "mastered");
    m.lastSeenAt = optionalTime(row, "last_seen_at", Reading::lenient);
    m.updatedAt = timeOrEpoch(row, "updated_at");
    return m;
}

ColumnValues VocabItemMastery::toMap() const
{
    return {{QStringLiteral("mastery_id"), masteryId},
            {QStringLiteral("strongs_key"), strongsKey},
            {QStringLiteral("language"), toWireId(language)},
            {QStringLiteral("skill"), toWireId(skill)},
            {QStringLiteral("prompt_mode"), toWireId(promptMode)},
            {QStringLiteral("seen_count"), integerValue(seenCount)},
            {QStringLiteral("correct_count"), integerValue(correctCount)},
            {QStringLiteral("miss_count"), integerValue(missCount)},
            {QStringLiteral("current_streak"), integerValue(currentStreak)},
            {QStringLiteral("best_streak"), integerValue(bestStreak)},
            {QStringLiteral("confidence"), confidence},
            {QStringLiteral("mastered"), integerValue(mastered ? 1 : 0)},
            {QStringLiteral("last_seen_at"), timeValue(lastSeenAt)},
            {QStringLiteral("updated_at"), timeValue(updatedAt)}};
}

// VocabDeckItemProgress

VocabDeckItemProgress VocabDeckItemProgress::fromMap(const sql::Row& row)
{
    VocabDeckItemProgress p;
    const auto skill = optionalText(row, "skill");
    // A missing skill and the legacy mark both leave skill as none; only a real id is passed to
    // languageSkillFromId.
    if (skill && *skill != kLegacySkill)
        p.skill = languageSkillFromId(*skill);
    p.qualifyingSuccesses = counterOrZero(row, "qualifying_successes");
    p.progressId = requireText(row, "progress_id");
    p.deckId = requireText(row, "deck_id");
    p.strongsKey = requireText(row, "strongs_key");
    p.promptMode = vocabPromptModeFromId(optionalText(row, "prompt_mode"));
    p.status = vocabDeckItemProgressStatusFromId(optionalText(row, "status"));
    p.exposureCount = counterOrZero(row, "exposure_count");
    p.correctCount = counterOrZero(row, "correct_count");
    p.missCount = counterOrZero(row, "miss_count");
    p.currentStreak = counterOrZero(row, "current_streak");
    p.bestStreak = counterOrZero(row, "best_streak");
    p.confidence = realOrZero(row, "confidence");
    p.mastered = flagExactlyOne(row, "mastered");
    p.dueAt = optionalTime(row, "due_at", Reading::lenient);
    p.lastSeenAt = optionalTime(row, "last_seen_at", Reading::lenient);
    p.updatedAt = timeOrEpoch(row, "updated_at");
    return p;
}

ColumnValues VocabDeckItemProgress::toMap() const
{
    // Since none is written as the legacy mark, a row that had no skill at all comes back with the
    // mark after one read and write.
    return {{QStringLiteral("skill"), skill ? toWireId(*skill) : kLegacySkill},
            {QStringLiteral("qualifying_successes"), integerValue(qualifyingSuccesses)},
            {QStringLiteral("progress_id"), progressId},
            {QStringLiteral("deck_id"), deckId},
            {QStringLiteral("strongs_key"), strongsKey},
            {QStringLiteral("prompt_mode"), toWireId(promptMode)},
            {QStringLiteral("status"), toWireId(status)},
            {QStringLiteral("exposure_count"), integerValue(exposureCount)},
            {QStringLiteral("correct_count"), integerValue(correctCount)},
            {QStringLiteral("miss_count"), integerValue(missCount)},
            {QStringLiteral("current_streak"), integerValue(currentStreak)},
            {QStringLiteral("best_streak"), integerValue(bestStreak)},
            {QStringLiteral("confidence"), confidence},
            {QStringLiteral("mastered"), integerValue(mastered ? 1 : 0)},
            {QStringLiteral("due_at"), timeValue(dueAt)},
            {QStringLiteral("last_seen_at"), timeValue(lastSeenAt)},
            {QStringLiteral("updated_at"), timeValue(updatedAt)}};
}

// The share of mastered cards, from 0 to 1. An empty deck gives 0 and avoids a division by zero.
// The cast keeps the fraction, so 3 of 4 gives 0.75, and the clamp holds 5 of 4 at 1 when the two
// counts disagree.
double VocabDeckProgressSummary::masteryRatio() const
{
    if (totalItems < 1)
        return 0.0;
    return std::clamp(static_cast<double>(masteredItems) / totalItems, 0.0, 1.0);
}

// The base class is initialised before the member, so the message joins the keys before the list
// is moved away. For H1 and G2 it names "(H1, G2)", and the same keys stay in the exception for
// code that needs them one by one.
VocabDeckPlanBlocked::VocabDeckPlanBlocked(QStringList blockedKeys)
    : UserFacingError(QStringLiteral("Cannot build this game with the next curriculum cards (") +
                      blockedKeys.join(QStringLiteral(", ")) +
                      QStringLiteral("). Try another game or check these cards; later cards have not been unlocked.")),
      m_blockedKeys(std::move(blockedKeys))
{
}

} // namespace zyv
