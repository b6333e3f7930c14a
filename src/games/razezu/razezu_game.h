#pragma once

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

// The numeric values of the Hebrew letters, final forms as their base letters.
class HebrewGematria {
public:
    // The text's Hebrew letters in order; points, accents, punctuation, spaces, other scripts and
    // precomposed presentation forms are dropped.
    static QString normalize(const QString& text);
    // The sum of the letters' values; 0 without a Hebrew letter.
    static int valueOf(const QString& text);
};

// One side of a comparison: a word of the study scope, a letter numeral, a number word or a sum.
struct RazezuExpression {
    QString text;    // what the card shows
    QString key;     // "letter:12", "word:שנים", "sum:3+4", or a scoped word's letters
    int value = 0;
    std::optional<QString> reference;      // scoped words only
    std::optional<VerseWord> sourceWord;   // scoped words only
};

// How the left expression stands to the right one.
enum class RazezuComparison { greater, equal, less };

QString symbol(RazezuComparison comparison);   // ">", "=", "<"
QString label(RazezuComparison comparison);    // "Greater than", "Equal", "Less than"
QString toWireId(RazezuComparison comparison); // "greater", "equal", "less"
RazezuComparison razezuComparisonOf(int left, int right);

struct RazezuRound {
    QString id;   // both keys in code-unit order, joined by ":"
    RazezuExpression left;
    RazezuExpression right;
    RazezuComparison comparison = RazezuComparison::equal;

    // The Strong's key of the left side's word; none for generated expressions.
    std::optional<QString> lexicalKey() const;
    // "12 > 8".
    QString valueLine() const;
};

// How an expression got its value, for the reveal: "letters י 10 + ב 2 = 12", "the number word
// for 2", "3 + 4 = 7".
QString razezuValueRule(const RazezuExpression& expression);

class RazezuRoundBuildException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

class RazezuExpressionGenerator {
public:
    // The generated expressions of a level (clamped to 1..5): letter numerals, number words, then
    // sums, each key once.
    static std::vector<RazezuExpression> forDifficulty(int level);
    // 12 → י״ב, 15 → ט״ו, 7 → ז׳. Throws std::out_of_range outside 1..999.
    static QString letterNumeral(int value);
};

struct RazezuRoundSet {
    std::vector<RazezuRound> rounds;

    // At most `count` rounds: far-apart values first, then differences near a third of the left
    // value, then the closest values, equal ones included. A deck scope asks its targets' words
    // against generated expressions; other scopes mix in scoped words from level 4 on. `random`
    // seeds every shuffle (tests); absent, the call seeds its own. Throws RazezuRoundBuildException.
    static RazezuRoundSet fromPool(const StudyScopePoolResult& result, bool deckScope, int level,
                                   const QSet<QString>& excludedIds, int count, std::mt19937* random = nullptr);
};

} // namespace zyv
