#pragma once

#include "features/play/parse_steps/dik_duk_game.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "features/play/study_scope/study_scope.h"
#include "models/book.h"
#include "models/morph_code_interpretation.h"
#include "models/verse_word.h"
#include "platform/errors/user_facing_error.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace zyv {

// The meaning step of one word: its own gloss among glosses of the same verse.
struct VovAdedGlossRound {
    int64_t wordId = 0;
    QString gloss;                       // trimmed, never empty
    std::vector<DikDukChoice> choices;   // code and label are both the gloss text
};

// One verse ready to play: its words, a parse round for each word that can be parsed and a gloss
// round for each word with a gloss, in word order.
struct VovAdedVerse {
    int64_t targetWordId = 0;   // the pool word whose verse this is
    int bookId = 0;
    int chapter = 0;
    int verse = 0;
    QString reference;
    QString englishText;
    std::vector<VerseWord> words;   // the words played, in canonical order
    std::vector<DikDukRound> parseRounds;
    std::vector<VovAdedGlossRound> glossRounds;

    // The distinct languages of the parse rounds, first seen first.
    std::vector<BiblicalLanguage> languages() const;
};

class VovAdedBuildException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// "zyv.vovAded.customCursor.<language or all>.<start book>.<start chapter>.<end book>.<end chapter>"
// for a focus scope over a custom range; none for every other scope, which keeps no cursor.
std::optional<QString> vovAdedCustomCursorKey(const StudyScope& scope);
// "<bookId>:<chapter>:<verse>", the form the cursor stores.
QString vovAdedReferenceId(const VerseWord& word);

// Chooses the verse of one VOV-ADED game from the scope's morphology pool and builds its rounds.
// A custom range walks its verses in canonical order after the saved cursor; a deck scope lets the
// deck's planner choose among the verses of its cards; any other scope takes the pool's order.
// Keeps no state between calls.
class VovAdedVerseBuilder {
public:
    static constexpr int kPoolSize = 300;
    static constexpr int kCustomRangePoolSize = 2000;

    explicit VovAdedVerseBuilder(StudyScopePoolBuilder pools);

    // `interpretations` are the in-context rows ("OT_WORD", "NT_WORD"). Throws
    // VovAdedBuildException, or passes a service's failure on.
    QCoro::Task<VovAdedVerse> build(std::optional<QString> cursor, std::vector<MorphCodeInterpretation> interpretations,
                                    StudyScope scope) const;
    // The same from the scope's morphology pool, already drawn in context forms.
    QCoro::Task<VovAdedVerse> buildFromPool(StudyScopePoolResult pool, std::optional<QString> cursor,
                                            std::vector<MorphCodeInterpretation> interpretations,
                                            StudyScope scope) const;

    // The gloss rounds of the played words: none unless the verse has two distinct glosses.
    static std::vector<VovAdedGlossRound> glossRounds(const std::vector<VerseWord>& played);
    // "<abbrev> <chapter>:<verse>", else the English name, else the book id.
    static QString referenceLabel(const std::vector<Book>& books, const VerseWord& word);

private:
    StudyScopePoolBuilder m_pools;
};

} // namespace zyv
