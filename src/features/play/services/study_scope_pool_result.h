#pragma once

#include "core/progression/scoring_v2/score_field_key.h"
#include "core/progression/scoring_v2/vocabulary_practice_selector.h"
#include "core/user_data/user_data_enums.h"
#include "features/play/study_scope/required_stimulus.h"
#include "models/lexicon_entry.h"
#include "models/verse_word.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zyv {

// The pool that made an item, in this order.
enum class StudyScopePoolType {
    transliteration,
    vocabularyStrong,
    contextForm,
    morphology,
    vedorarPattern,
    comprehensionVerse,
    properName,
    context,
};

// "StudyScopePoolType." followed by the value's name.
QString toText(StudyScopePoolType type);
// The value's name alone ("vocabularyStrong").
QString toWireId(StudyScopePoolType type);

// One thing a game asks about: a word, a form, a verse or a heading, made uniform by the pool
// builder. A value: nothing changes it once made.
struct StudyScopePoolItem {
    QString id;   // unique within its pool; its form depends on the pool
    StudyScopePoolType type = StudyScopePoolType::vocabularyStrong;
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    std::optional<QString> prompt;    // what the game shows
    std::optional<QString> answer;    // what the learner must find
    std::optional<QString> detail;    // a secondary label: the occurrence's reference, a book abbreviation
    std::optional<VerseWord> sourceWord;
    std::optional<LexiconEntry> lexiconEntry;   // kept only on morphology items made from entries
    std::optional<QString> morphology;
    std::optional<int> frequency;     // absent counts as 0 wherever items are ordered
    std::optional<int> complexity;

    // The measured text of a prompt made from this item, tied to its source word.
    RequiredStimulus requiredStimulus(const QString& text) const;
};

// A drawn pool and whether it is big enough to play. A value; its lists are read-only.
struct StudyScopePoolResult {
    StudyScopePoolType type = StudyScopePoolType::vocabularyStrong;
    std::vector<StudyScopePoolItem> items;
    int minimumItems = 10;
    ScoreFieldMap<double> fieldDemands;
    std::optional<QSet<QString>> targetIds;   // absent: every item is a target
    QStringList requiredTargetKeys;           // lexical identities, unique, in deck order
    std::optional<VocabularyPracticeSelection> upstreamPracticeSelection;
    // The wider list from which a four-choice gloss game draws its choices; absent: `items`.
    std::optional<std::vector<StudyScopePoolItem>> choiceItems;

    // `items`, or only those whose id is in `targetIds`, in item order.
    std::vector<StudyScopePoolItem> targets() const;
    bool isTooSmall() const;
    // "Only N matching items. Broaden Study Scope and try again." when too small.
    std::optional<QString> recoveryMessage() const;
    // Throws VocabDeckPlanBlocked with the required identities that none of the scheduled keys
    // carries, in the order they are required.
    void requireScheduledTargets(const QStringList& scheduledKeys) const;

    // The key form under which decks, the round scheduler and the pools compare lexemes
    // (h0430 → H430).
    static QString lexicalIdentity(const QString& key);
};

} // namespace zyv
