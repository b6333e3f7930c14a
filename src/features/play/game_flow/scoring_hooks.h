#pragma once

#include "core/user_data/user_data_enums.h"
#include "core/user_data/vocab_deck_records.h"
#include "core/progression/scoring_v2/score_field_key.h"
#include "models/verse_word.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

namespace zyv {

class GameSession;
class ScoringPracticeSelection;
class ScoringPromptTiming;
class ScoringSelectionSnapshot;
class ServiceContainer;

// What a game's hooks work from: the game screen's services, and the game widget itself, for the
// mounted checks and the snack bars of its window.
struct GameHookContext {
    ServiceContainer& services;
    QPointer<QWidget> widget;

    bool mounted() const;
};

// One scored prompt as the game's answer handler reports it.
struct ScoringPromptReport {
    int choiceCount = 2;
    QString contentId;                 // a Strong's key, "word:" and a word id, or an opaque id
    std::optional<bool> correct;       // first-attempt correctness; none for a skipped prompt
    QString skillId;                   // "reading", "vocabulary", "morphology" or "comprehension"
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    QString promptText;                // the original-language text the learner had to read
    QString questionKey;               // the buffer's key of the prompt
    const ScoringSelectionSnapshot* selectionSnapshot = nullptr;   // read during the call only
    QString taskKind;                  // the task profile's template id
    QString unitId;                    // the prompt's knowledge unit
};

struct ScoringPromptOptions {
    QStringList additionalContentIds{};
    std::optional<QString> deckTarget{};            // the deck card the prompt exercises
    std::optional<int> difficulty{};                // default: the session's
    std::shared_ptr<const ScoringPracticeSelection> practiceSelection{};
    QString reason = QStringLiteral("answered");    // or "skip"
    std::optional<QStringList> requiredWordIds{};
    std::optional<QString> simpleMorphologyUnit{};
    std::optional<VerseWord> word{};                // the word the prompt shows
};

// Records the focus-practice response and the deck assessment of the answer, then captures its
// evidence. The task completes when the evidence is stored; none when nothing is to be awaited
// (no evidence service, or a deck session). Input errors of the evidence service are thrown here.
std::optional<QCoro::Task<>> captureScoringV2(const GameHookContext& context, GameSession& session,
                                              const ScoringPromptReport& prompt, ScoringPromptOptions options = {});

// prefix ":" and the SHA-256 of the value's scoring JSON text: an id that names content without
// carrying it.
QString scoringOpaqueId(const QString& prefix, const json& value);

// The timing of the prompt the game shows for `presentation`; null without an evidence service.
ScoringPromptTiming* scoringPromptTiming(const GameHookContext& context, GameSession& session,
                                         const QString& presentation, int step = 0);

// The focus and deck outcome of a prompt that produces no evidence.
void recordScopedTask(const GameHookContext& context, GameSession& session, bool correct, BiblicalLanguage language,
                      const QString& questionSource, LanguageSkill skill, const QString& strongsKey,
                      bool assisted = false, const ScoreFieldMap<double>& practiceDemands = {});

struct DeckAssessmentOptions {
    bool assisted = false;
    VocabPromptMode promptMode = VocabPromptMode::lexical;
    std::optional<QString> questionKey{};   // default: the buffer's key of the source
};

// Queues the deck card's progress for a deck session (nothing otherwise); the first assessment
// per question key stays.
void recordDeckAssessment(const GameHookContext& context, bool correct, BiblicalLanguage language,
                          const QString& questionSource, GameSession& session, LanguageSkill skill,
                          const QString& strongsKey, DeckAssessmentOptions options = {});

// Required tokens of a prompt text: the non-empty pieces between runs of blanks and maqafs.
int scoringRequiredTokenCount(const QString& text);
// Required characters: code points.
int scoringRequiredCharacterCount(const QString& text);

} // namespace zyv
