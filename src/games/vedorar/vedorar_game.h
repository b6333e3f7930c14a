#pragma once

#include "core/user_data/user_data_enums.h"
#include "features/play/services/study_scope_pool_result.h"
#include "features/play/study_scope/study_scope.h"
#include "models/verse_word.h"
#include "platform/errors/user_facing_error.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <random>
#include <vector>

namespace zyv {

// One word, a form in its verse or a lexicon lemma, and the pattern answers ("dia > syn") offered.
struct VedorarRound {
    QString id;          // the pool item's key, ":" and the answer
    QString prompt;      // the word as spelt in its verse, or the lemma; trimmed
    QString answer;      // the right pattern answer; trimmed
    QStringList choices; // display order, two to four answers of the round's language
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    bool contextual = false;   // a form in a verse rather than a lexicon entry
    QString strongKey;         // the source word's key, else the item's key; trimmed
    std::optional<QString> morphology;
    std::optional<QString> reference;   // the verse label of a contextual form
    std::optional<QString> gloss;       // the source word's gloss
    std::optional<VerseWord> sourceWord;

    bool isCorrect(const QString& choice) const { return choice == answer; }

    // "pattern-item" of the id and "pattern" of the answer, as opaque scoring ids.
    QString contentId() const;
    QString unitId() const;
};

class VedorarRoundBuildException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

struct VedorarRoundSet {
    std::vector<VedorarRound> rounds;

    // At most `count` rounds over a pattern pool; rounds whose id is excluded are left out, and a
    // language, prompt and answer is asked once. `random` seeds every shuffle (tests); absent, the
    // call seeds its own. Throws VedorarRoundBuildException, or the pool's blocked-targets error
    // when a scheduled deck card got no round.
    static VedorarRoundSet fromPool(const StudyScopePoolResult& result, const QSet<QString>& excludedIds, int count,
                                    std::mt19937* random = nullptr);
};

// The scope with the form source its difficulty asks for: lexicon lemmas at the two easiest
// levels, verse forms from the middle level up; adaptive keeps the scope's own.
StudyScope vedorarEffectiveScope(const StudyScope& scope);

} // namespace zyv
