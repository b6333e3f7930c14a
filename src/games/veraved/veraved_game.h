#pragma once

#include "core/user_data/user_data_enums.h"
#include "features/play/services/study_scope_pool_result.h"
#include "models/verse_word.h"
#include "platform/errors/user_facing_error.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <random>
#include <vector>

namespace zyv {

// One form of the family as the corpus spells it, with its points and accents.
struct VeravedForm {
    QString text;
    std::optional<VerseWord> sourceWord;
};

// Two or three consonantally different forms of one Strong's family; the learner picks its root.
struct VeravedRound {
    QString id;          // the Strong's key, ":" and the root
    QString strongKey;   // trimmed, as the corpus words carry it (not normalised)
    QString root;        // the right answer
    QStringList choices; // display order, two to four roots
    std::vector<VeravedForm> forms;
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    std::optional<QString> gloss;

    bool isCorrect(const QString& choice) const { return choice == root; }

    // The scoring facts of the first answer: "root-family:" and the key (content and unit), the
    // forms joined by a space, and the distinct word ids of their source words in form order.
    QString contentId() const;
    QString promptText() const;
    QStringList requiredWordIds() const;
};

class VeravedRoundBuildException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

struct VeravedRoundSet {
    std::vector<VeravedRound> rounds;

    // At most `count` rounds over a Hebrew word-form pool, the family glosses and the family roots
    // (both keyed by trimmed Strong's key); rounds whose id is excluded are left out. `random`
    // seeds every shuffle (tests); absent, the call seeds its own. Throws
    // VeravedRoundBuildException, or the pool's blocked-targets error when a scheduled deck card
    // got no round.
    static VeravedRoundSet fromPool(const StudyScopePoolResult& result, const QSet<QString>& excludedIds,
                                    const QHash<QString, QString>& glosses, const QHash<QString, QString>& roots,
                                    int count, std::mt19937* random = nullptr);

    // The form without cantillation, vowel points, dagesh, meteg, rafe and the shin/sin and upper
    // and lower dots; letters, maqaf, paseq, sof pasuq and nun hafukha stay. Trimmed.
    static QString consonantalKey(const QString& text);
    // The first item of each non-empty consonantal key of the prompts, in input order.
    static std::vector<const StudyScopePoolItem*> distinctConsonantalForms(
        const std::vector<const StudyScopePoolItem*>& items);
};

} // namespace zyv
