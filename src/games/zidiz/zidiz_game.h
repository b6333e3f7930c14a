#pragma once

#include "core/user_data/user_data_enums.h"
#include "features/play/services/study_scope_pool_result.h"
#include "models/verse_word.h"
#include "platform/errors/user_facing_error.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <random>
#include <vector>

namespace zyv {

// One Zidiz question: the gloss of an original-language word among four choices.
struct ZidizRound {
    QString id;        // vocabulary mode: the pool item's key
    QString prompt;    // the original-language word
    QString answer;    // the right gloss, exactly as the pool gives it
    QStringList choices;   // display order; the right one is found by exact text
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    std::optional<QString> reference;
    std::optional<QString> verseText;
    std::optional<VerseWord> sourceWord;
    QString strongKey;     // padded form (H0430), for the scheduled-target check and deck assessments
    std::optional<QString> morphology;
    bool assessable = true;

    // "H:vocabulary:H430": the scoring engine's vocabulary unit of this question.
    QString unitId() const;
};

class ZidizRoundBuildException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

struct ZidizBuildOptions {
    // The answerability test: the first three admissible distractors in list order, unshuffled.
    bool answerabilityOnly = false;
    // Tests seed it; absent, the call seeds its own from the global generator. Draws come in a
    // fixed order, so one seed replays a build.
    std::mt19937* random = nullptr;
};

struct ZidizRoundSet {
    std::vector<ZidizRound> rounds;

    // At most `count` questions, one per lexeme, each with three distractors of its language
    // (of its part of speech where that has four glosses) that are neither its gloss, nor a gloss
    // of its Strong's number, nor confusable with it. Throws ZidizRoundBuildException, or the
    // pool's blocked-targets error when a scheduled deck card got no question.
    static ZidizRoundSet fromPool(const StudyScopePoolResult& result, const QSet<QString>& excludedIds, int count,
                                  ZidizBuildOptions options = {});
};

// The unit id of a vocabulary target: language letter, ":vocabulary:", key.
QString zidizVocabularyUnitId(BiblicalLanguage language, const QString& key);

// Morphology code to part of speech: the last piece that names a listed part of speech
// (N, V, A, ADV, CONJ, PREP, PRT, P, T), else the last piece's value, else none.
std::optional<QString> zidizPartOfSpeechFromMorphology(const std::optional<QString>& code);
// The item's morphology code, else its source word's.
std::optional<QString> zidizMorphologyOf(const StudyScopePoolItem& item);
// Trimmed, upper case, the number padded to four digits (h430 → H0430, H1234a → H1234A).
QString zidizNormalizedStrongKey(const QString& key);

} // namespace zyv
