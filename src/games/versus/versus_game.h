#pragma once

#include "features/play/game_flow/round_game_policy.h"
#include "features/play/services/study_scope_pool_result.h"
#include "models/book.h"
#include "models/verse_word.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <random>
#include <vector>

namespace zyv {

// Chapter and verse numbers in Hebrew letters, as references write them: plain letters without
// geresh or gershayim and without final forms, 15 and 16 as tet-vav and tet-zayin, thousands as
// repeated tav. Numbers below 1 stay in digits.
class HebrewReferenceFormatter {
public:
    static QString number(int n);
};

struct VersusVerseRef {
    int bookId = 0;
    int chapter = 0;
    int verse = 0;
    QString bookAbbrev;
    QString bookName;   // the original-language name, else the abbreviation

    QString id() const;      // "book:chapter:verse"
    QString label() const;   // the ordinary reference: "Gen 1:1"
    QString hebrew() const;  // the book's name, chapter and verse in letters: "בְּרֵאשִׁית א:א"
};

// One question: a reference written the Hebrew way and two ordinary references of its book.
struct VersusRound {
    VerseWord word;
    QString id;
    QString prompt;
    QString answer;
    QStringList choices;   // exactly two, display order
    VersusVerseRef reference;
    QString verseText;     // the verse's English text

    bool isCorrect(const QString& choice) const { return choice == answer; }
    QString contentId() const;   // "reference:" and the verse id
    // Chapter and verse only: the same numerals in different books are one unit of knowledge.
    QString unitId() const;
    std::optional<QString> lexicalKey() const;
};

class VersusRoundBuildException : public RoundGameBuildError {
public:
    using RoundGameBuildError::RoundGameBuildError;
};

// Two choices, open until the right one; the first tap's evidence is stored before it counts.
RoundGamePolicy versusRoundPolicy();

struct VersusRoundSet {
    std::vector<VersusRound> rounds;

    // Up to `count` questions, one per target word's verse, each against another verse of the same
    // book. `random` seeds every shuffle (tests); absent, the call seeds its own. Throws
    // VersusRoundBuildException, or the pool's blocked-targets error when a scheduled deck card got
    // no question.
    static VersusRoundSet fromPool(const StudyScopePoolResult& pool, const std::vector<Book>& books,
                                   const QSet<QString>& excludedIds, const QHash<QString, QString>& verseTextById,
                                   int count, std::mt19937* random = nullptr);
};

} // namespace zyv
