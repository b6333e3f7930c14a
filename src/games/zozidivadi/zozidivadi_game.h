#pragma once

#include "core/user_data/user_data_enums.h"
#include "features/play/services/study_scope_pool_result.h"
#include "models/verse_word.h"
#include "platform/errors/user_facing_error.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <random>
#include <vector>

namespace zyv {

// One decoding question: a written word and two transliterations, its own and the most
// similar-looking one of another word of its language.
struct ZozidivadiRound {
    QString id;        // the pool item's key
    QString prompt;    // the word as written in the verse
    QString answer;    // its transliteration, trimmed
    QStringList choices;   // display order
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    std::optional<QString> reference;   // the verse reference label
    std::optional<VerseWord> sourceWord;

    bool isCorrect(const QString& text) const { return text == answer; }

    // The round's lexical key: the source word's Strong's key, else the round id.
    QString strongKey() const;
    // "word:" and the word id, else an opaque id of the round id.
    QString contentId() const;
    QString unitId() const;
};

class ZozidivadiRoundBuildException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// The reading level a focus study aims at, per language.
using ZozidivadiReadingTargets = std::map<BiblicalLanguage, double>;

struct ZozidivadiRoundSet {
    std::vector<ZozidivadiRound> rounds;

    // At most `count` rounds over a transliteration pool. At difficulty 1 without reading targets
    // only one-syllable words are asked; with reading targets, words near each language's target
    // band. Items whose key is excluded are not asked. `random` seeds every shuffle (tests);
    // absent, the call seeds its own. Throws ZozidivadiRoundBuildException, or the pool's
    // blocked-targets error when a scheduled deck card got no round.
    static ZozidivadiRoundSet fromPool(const StudyScopePoolResult& result, int difficulty,
                                       const QSet<QString>& excludedIds,
                                       const std::optional<ZozidivadiReadingTargets>& readingTargets, int count,
                                       std::mt19937* random = nullptr);

    // 2 for each position both texts share, less the length difference, 3 more for the same
    // first character.
    static int similarityScore(const QString& a, const QString& b);
    // The candidate most like the answer whose reading key differs from the answer's.
    static std::optional<QString> closestDistractor(const QString& answer, const QStringList& answers,
                                                    std::mt19937& random);
    // A transliteration as it sounds: trimmed, lower-cased, without the acute and grave accents
    // (Greek writes γάρ and γὰρ for one word) and without the hyphen of a maqaf.
    static QString readingKey(const QString& transliteration);
    // The easy filter: a Hebrew or Aramaic transliteration without a syllable divider, a Greek
    // word with one vowel run.
    static bool isOneSyllableItem(const StudyScopePoolItem& item);
    static bool hasOneGreekVowelGroup(const QString& text);
    static bool hasOneLatinVowelGroup(const QString& text);
    static bool containsSyllableDivider(const QString& text);
    // Combining marks removed, marked Latin and Greek vowels replaced by their base letters.
    static QString stripCombiningMarks(const QString& text);

    static inline const QString kTooFewAnswers = QStringLiteral(
        "ZOZIDIVADI needs at least two transliteration answers. Broaden Study Scope and try again.");
    static inline const QString kNoRounds =
        QStringLiteral("ZOZIDIVADI could not build rounds from this Study Scope.");
};

} // namespace zyv
