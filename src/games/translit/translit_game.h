#pragma once

#include "core/user_data/user_data_enums.h"
#include "data/bible_repository.h"
#include "features/play/services/study_scope_pool_result.h"
#include "models/verse_word.h"
#include "platform/errors/user_facing_error.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace zyv {

// A few words of a verse with one left blank, its sound as the hint, and four written forms.
struct TranslitRound {
    QString id;               // the pool item's key: form, code and verse key
    QString blankedPhrase;    // the phrase with the target's word number shown as "____"
    QString phrase;           // the phrase whole
    QString answer;           // the target's form as the corpus writes it
    QStringList choices;      // the answer and three other forms of its language, shuffled
    QString transliteration;  // the target's hint
    QHash<QString, QString> cues;   // choice → its transliteration, where the pool knows one
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    std::optional<QString> gloss;
    std::optional<QString> reference;
    VerseWord sourceWord;
    std::vector<int64_t> phraseWordIds;   // word order, the target's included

    bool isCorrect(const QString& choice) const { return choice == answer; }
    // What a wrong pick turns its button into: the form's sound, else the form itself.
    QString cueFor(const QString& choice) const { return cues.value(choice, choice); }

    // The scoring facts of the first pick: the word, its decoding unit, the words read around it
    // and the deck card it exercises.
    QString contentId() const;
    QString unitId() const;
    QStringList additionalContentIds() const;
    std::optional<QString> lexicalKey() const;
};

class TranslitRoundBuildException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

struct TranslitRoundSet {
    std::vector<TranslitRound> rounds;

    // At most `count` rounds over an in-context form pool and the words of its verses (one round
    // when `count` is 0 and a round can be made); targets whose key is excluded are left out.
    // `random` seeds every shuffle (tests); absent, the call seeds its own. Throws
    // TranslitRoundBuildException, or the pool's blocked-targets error when a scheduled deck card
    // got no round.
    static TranslitRoundSet fromPool(const StudyScopePoolResult& result, const QSet<QString>& excludedIds, int count,
                                     const VerseWordsByReference& verses, std::mt19937* random = nullptr);

    // The verses to read for a pool: one per verse key of the items' source words, first seen first.
    static std::vector<VerseCoordinates> versesOf(const StudyScopePoolResult& result);

    // The target with at most three words on either side, in word order; empty when the target is
    // not in the verse.
    static std::vector<VerseWord> phraseAround(const std::vector<VerseWord>& verse, const VerseWord& target);
    // The forms joined by one space, every word of `blankWordNum` shown as "____".
    static QString phraseText(const std::vector<VerseWord>& phrase, std::optional<int> blankWordNum = std::nullopt);
    // Greek: the transliteration; Hebrew and Aramaic: the written (ketiv) one when the word has it.
    static std::optional<QString> transliteration(const VerseWord& word);
    // The morphology code's language letter, else Greek in corpus 2 and Hebrew elsewhere.
    static BiblicalLanguage languageFromWord(const VerseWord& word);
};

} // namespace zyv
