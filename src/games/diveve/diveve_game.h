#pragma once

#include "data/bible_repository.h"
#include "features/play/cantillation/taam_cat_game.h"
#include "models/book.h"
#include "models/verse_word.h"
#include "platform/errors/user_facing_error.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zyv {

struct StudyScopePoolResult;

// One word of a Diveve verse: the accent it carries up to the round's highest level, and the
// phrase that accent closes (from phraseStart to the word itself).
struct DiveveWordTarget {
    QString id;     // the unanchored round key, ":" and the word's number in the verse
    QString text;   // as stored, with points and accents
    int index = 0;
    std::optional<DizoVizMark> mark;
    std::optional<int> phraseStart;
    std::optional<int> phraseEnd;

    // Whether a tap on this word in a phase of `level` is right: its accent has that level.
    bool answersLevel(int level) const { return mark && mark->level == level; }
};

// No verse of the pool could be played. The message says what the Study Scope must hold, since a
// Greek or poetry-only scope can never give a round.
class DiveveRoundBuildException : public UserFacingError {
public:
    DiveveRoundBuildException();
    static inline const QString kMessage = QStringLiteral(
        "No playable prose cantillation verse was found among the selected source candidates. DIVEVE needs "
        "Hebrew prose verses with cantillation: choose Hebrew and a prose book (not Psalms, Proverbs or Job) "
        "in Study Scope.");
};

// One prose verse of the Hebrew Bible: every word a target, one phase per accent level present.
// Immutable; anchoring makes a copy that shares the target and level lists.
class DiveveRound {
public:
    std::optional<VerseWord> anchor;
    QString key;         // "book:chapter:verse", and ":origin-" with the anchor's word id once anchored
    QString reference;   // "Gen 1:3"
    int bookId = 0;
    int chapter = 0;
    int verse = 0;

    const std::vector<DiveveWordTarget>& targets() const { return *m_targets; }
    const std::vector<int>& levels() const { return *m_levels; }

    // The words of one verse (any order); none for fewer than 4 words or no accent up to
    // `highestLevel`.
    static std::optional<DiveveRound> fromVerseWords(std::vector<VerseWord> words,
                                                     const QHash<int, QString>& bookAbbreviations, int highestLevel);

    // The accent a word of verse text carries among those of `highestLevel` or lower: the
    // two-mark accent first, then registry order.
    static std::optional<DizoVizMark> markForWord(const QString& text, int highestLevel);
    // The rank of the phrase an accent closes: its level, but 2 for the zakefs and tifcha.
    static int phraseRank(const DizoVizMark& mark);
    // The phrase of the accent on word `index`: back to the word after the nearest earlier accent
    // of equal or stronger rank, widened to the words joined to it by maqaf. `ranks` holds the
    // phrase rank of each word's accent; `maqafs` whether each word holds a maqaf.
    static std::pair<int, int> phraseSpan(const std::vector<std::optional<int>>& ranks,
                                          const std::vector<bool>& maqafs, int index, int rank);

    QStringList expectedIdsForLevel(int level) const;
    std::chrono::milliseconds phaseDurationForLevel(int level) const;
    bool isCompleteSelection(int level, const QSet<QString>& selected) const;
    DiveveRound withAnchor(const VerseWord& word) const;

    // "book:chapter:verse", anchored or not.
    QString verseKey() const;
    // The anchor's own target, or none for an unanchored round.
    std::optional<QString> anchorTargetId() const;
    const DiveveWordTarget* target(const QString& id) const;

private:
    std::shared_ptr<const std::vector<DiveveWordTarget>> m_targets = std::make_shared<std::vector<DiveveWordTarget>>();
    std::shared_ptr<const std::vector<int>> m_levels = std::make_shared<std::vector<int>>();
};

// The poetic books keep another accent system: their verses never become rounds.
bool diveveIsEmetBook(const Book& book);

// The verses a leg may read: the pool's Hebrew Bible source words outside the poetic books, each
// verse once, in pool order.
std::vector<VerseCoordinates> diveveLegVerses(const StudyScopePoolResult& pool, const std::vector<Book>& books);

// The candidate rounds of a leg, one per pool source word whose verse plays, anchored to it, in
// pool order; verses whose key is in `skippedVerseKeys` are left out.
std::vector<DiveveRound> diveveLegCandidates(const StudyScopePoolResult& pool, const std::vector<Book>& books,
                                             const VerseWordsByReference& verses, int highestLevel,
                                             const QSet<QString>& skippedVerseKeys);

} // namespace zyv
