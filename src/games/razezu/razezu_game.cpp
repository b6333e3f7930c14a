/*
 * Builds rounds that ask which of two Hebrew expressions has the greater numeric value. Pool items
 * become scoped expressions valued by the sum of their letters, while letter numerals, number
 * words and sums are generated from tables whose reach grows with the level.
 * RazezuRoundSet::fromPool mixes both kinds, shuffles them, walks the list once and asks pairFor
 * for a partner that suits the point reached in the leg. An expression's key carries its identity
 * along this path: it removes duplicates, forms the round id and tells razezuValueRule how to
 * explain the value.
 */
#include "games/razezu/razezu_game.h"

#include "features/play/rounds/round_draw.h"
#include "features/play/rounds/round_set.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>

namespace zyv {

namespace {

const QString kTooFewExpressions = QStringLiteral(
    "RAZEZU needs at least two Hebrew expressions with gematria values. Broaden Study Scope and try again.");
const QString kNoRound = QStringLiteral("RAZEZU could not build comparison rounds from this Study Scope.");

const QChar kGeresh(0x05F3);
const QChar kGershayim(0x05F4);

struct Letter {
    char16_t letter;
    int value;
};

// The 27 letters U+05D0..U+05EA, final forms included.
constexpr std::array<Letter, 27> kGematria = {{
    {u'א', 1},  {u'ב', 2},  {u'ג', 3},  {u'ד', 4},  {u'ה', 5},   {u'ו', 6},   {u'ז', 7},
    {u'ח', 8},  {u'ט', 9},  {u'י', 10}, {u'כ', 20}, {u'ך', 20},  {u'ל', 30},  {u'מ', 40},
    {u'ם', 40}, {u'נ', 50}, {u'ן', 50}, {u'ס', 60}, {u'ע', 70},  {u'פ', 80},  {u'ף', 80},
    {u'צ', 90}, {u'ץ', 90}, {u'ק', 100}, {u'ר', 200}, {u'ש', 300}, {u'ת', 400},
}};

// Largest first: the letters a numeral is written with.
constexpr std::array<Letter, 22> kNumeralLetters = {{
    {u'ת', 400}, {u'ש', 300}, {u'ר', 200}, {u'ק', 100}, {u'צ', 90}, {u'פ', 80}, {u'ע', 70}, {u'ס', 60},
    {u'נ', 50},  {u'מ', 40},  {u'ל', 30},  {u'כ', 20},  {u'י', 10}, {u'ט', 9},  {u'ח', 8},  {u'ז', 7},
    {u'ו', 6},   {u'ה', 5},   {u'ד', 4},   {u'ג', 3},   {u'ב', 2},  {u'א', 1},
}};

struct NumberWord {
    const char16_t* word;
    int value;
};

// Order matters where spellings share a value: operandText takes the first match, so 2 inside a
// sum reads שנים although שתים and שתי follow. numberWords offers them as separate expressions of
// equal value.
constexpr std::array<NumberWord, 51> kNumberWords = {{
    {u"אחד", 1},         {u"אחת", 1},          {u"שנים", 2},        {u"שתים", 2},         {u"שתי", 2},
    {u"שלוש", 3},        {u"שלושה", 3},        {u"ארבע", 4},        {u"ארבעה", 4},        {u"חמש", 5},
    {u"חמשה", 5},        {u"שש", 6},           {u"ששה", 6},         {u"שבע", 7},          {u"שבעה", 7},
    {u"שמונה", 8},       {u"תשע", 9},          {u"תשעה", 9},        {u"עשר", 10},         {u"עשרה", 10},
    {u"אחד עשר", 11},    {u"אחת עשרה", 11},    {u"שנים עשר", 12},   {u"שתים עשרה", 12},   {u"שלושה עשר", 13},
    {u"שלוש עשרה", 13},  {u"ארבעה עשר", 14},   {u"ארבע עשרה", 14},  {u"חמשה עשר", 15},    {u"חמש עשרה", 15},
    {u"ששה עשר", 16},    {u"שש עשרה", 16},     {u"שבעה עשר", 17},   {u"שבע עשרה", 17},    {u"שמונה עשר", 18},
    {u"שמונה עשרה", 18}, {u"תשעה עשר", 19},    {u"תשע עשרה", 19},   {u"עשרים", 20},       {u"שלושים", 30},
    {u"ארבעים", 40},     {u"חמישים", 50},      {u"ששים", 60},       {u"שבעים", 70},       {u"שמונים", 80},
    {u"תשעים", 90},      {u"מאה", 100},        {u"מאתים", 200},     {u"שלוש מאות", 300},  {u"ארבע מאות", 400},
    {u"חמש מאות", 500},
}};

constexpr std::array<int, 31> kSumOperands = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                              17, 18, 19, 20, 21, 22, 30, 40, 50, 60, 70, 80, 90, 100, 116};

struct SumBounds {
    int largestOperand;
    int largestSum;
};

struct Level {
    int letterNumerals;
    int numberWordsUpTo;
    std::vector<SumBounds> sums;
};

// Levels are clamped before indexing, so 0 gives the first row and 9 the fifth. The two sum
// entries of level 5 overlap, since operands up to 80 also meet the limit of 150; forDifficulty
// drops the repeats by key.
const Level& levelTable(int level)
{
    static const std::array<Level, 5> levels = {{
        {10, 10, {}},
        {60, 30, {}},
        {150, 120, {{30, 120}}},
        {300, 300, {{80, 300}}},
        {500, 500, {{80, 300}, {150, 500}}},
    }};
    return levels[size_t(std::clamp(level, 1, 5) - 1)];
}

// Returns 0 for a character outside the table. No letter has that value, so normalize uses it as
// the test for a Hebrew letter and valueOf can add it without effect.
int letterValue(char32_t c)
{
    for (const Letter& l : kGematria)
        if (l.letter == c)
            return l.value;
    return 0;
}

QString wordText(const NumberWord& w)
{
    return QString::fromUtf16(w.word);
}

// Splits a number greedily, largest letter first, repeating a letter where needed: 999 gives 400 +
// 400 + 100 + 90 + 9. The tests for 15 and 16 run before the letter for 10 is reached, so they
// also catch a remainder: 115 takes ק first and then ends in ט ו.
QStringList lettersFor(int value)
{
    QStringList out;
    int r = value;
    for (const Letter& l : kNumeralLetters) {
        // 15 and 16 are written 9 + 6 and 9 + 7, never as letters of the divine name.
        if (r == 15) {
            out << QStringLiteral("ט") << QStringLiteral("ו");
            return out;
        }
        if (r == 16) {
            out << QStringLiteral("ט") << QStringLiteral("ז");
            return out;
        }
        while (r >= l.value) {
            out << QString(QChar(l.letter));
            r -= l.value;
        }
    }
    return out;
}

std::vector<RazezuExpression> letterNumerals(int count)
{
    std::vector<RazezuExpression> out;
    for (int n = 1; n <= count; ++n)
        out.push_back({RazezuExpressionGenerator::letterNumeral(n), QStringLiteral("letter:") + QString::number(n), n,
                       std::nullopt, std::nullopt});
    return out;
}

std::vector<RazezuExpression> numberWords(int largest)
{
    std::vector<RazezuExpression> out;
    for (const NumberWord& w : kNumberWords)
        if (w.value <= largest)
            out.push_back({wordText(w), QStringLiteral("word:") + wordText(w), w.value, std::nullopt, std::nullopt});
    return out;
}

// Small operands are written as words, larger ones as numerals, both sides alike.
QString operandText(int value, bool asWord)
{
    if (asWord)
        for (const NumberWord& w : kNumberWords)
            if (w.value == value)
                return wordText(w);
    return RazezuExpressionGenerator::letterNumeral(value);
}

// Runs over ordered pairs, so 3 + 4 and 4 + 3 become two expressions with different keys and the
// same value, and the two can meet as an equal pair.
std::vector<RazezuExpression> arithmeticExpressions(const SumBounds& bounds)
{
    std::vector<int> operands;
    for (const int n : kSumOperands)
        if (n <= bounds.largestOperand)
            operands.push_back(n);
    std::vector<RazezuExpression> out;
    for (const int a : operands) {
        for (const int b : operands) {
            if (a + b > bounds.largestSum)
                continue;
            // One operand above 10 turns both into numerals: 3 + 4 reads שלוש + ארבע, while 3 + 12
            // reads ג׳ + י״ב.
            const bool words = a <= 10 && b <= 10;
            out.push_back({operandText(a, words) + QStringLiteral(" + ") + operandText(b, words),
                           QStringLiteral("sum:%1+%2").arg(a).arg(b), a + b, std::nullopt, std::nullopt});
        }
    }
    return out;
}

// Gives nothing for an item that isn't Hebrew or has no Hebrew letter. The key is the bare letters
// without a prefix, so it can't match a generated key, and two words that differ just in their
// points share it.
std::optional<RazezuExpression> expressionFrom(const StudyScopePoolItem& item)
{
    if (item.language != BiblicalLanguage::hebrew)
        return std::nullopt;
    const QString prompt = item.prompt.value_or(QString());
    const QString key = HebrewGematria::normalize(prompt);
    const int value = HebrewGematria::valueOf(prompt);
    if (key.isEmpty() || value <= 0)
        return std::nullopt;
    return RazezuExpression{prompt.trimmed(), key, value, item.detail, item.sourceWord};
}

using Expressions = std::vector<RazezuExpression>;

// Levels 1 to 3 play generated expressions alone and drop the scoped words. Level 4 adds up to 40
// of them, level 5 the whole list; shuffling first makes the 40 a random choice, not the head of
// the pool.
Expressions expressionsForDifficulty(int level, Expressions scoped, std::mt19937& draw)
{
    level = std::clamp(level, 1, 5);
    Expressions out = RazezuExpressionGenerator::forDifficulty(level);
    if (level <= 3)
        return out;
    std::shuffle(scoped.begin(), scoped.end(), draw);
    const size_t take = level == 4 ? std::min<size_t>(40, scoped.size()) : scoped.size();
    out.insert(out.end(), scoped.begin(), scoped.begin() + std::ptrdiff_t(take));
    return out;
}

// The partner of `e`: clear differences early in the leg, close ones (equal values last of all)
// towards its end.
const RazezuExpression* pairFor(const RazezuExpression& e, const Expressions& all, std::mt19937& draw, int count,
                                int built)
{
    // p runs from 0 for the first round to 1 for the last. With count 10, c is 9: rounds 1 to 4 (p
    // up to 3/9) take the largest differences, rounds 5 to 7 (up to 6/9) the middle ones and
    // rounds 8 to 10 the closest. A count of 1 goes straight to the closest, and the lower clamp
    // keeps the divisor above zero.
    const int c = std::clamp(count - 1, 1, 999);
    const double p = count <= 1 ? 1.0 : double(built) / double(c);
    struct Candidate {
        const RazezuExpression* expression;
        int d;
    };
    std::vector<Candidate> candidates;
    for (const RazezuExpression& other : all) {
        if (other.key == e.key)
            continue;
        const int d = std::abs(other.value - e.value);
        // With count 10, a difference of 1 is held back for the first four rounds and an equal
        // value for the first seven, so "=" can't be the right answer before round eight.
        if ((d == 0 && p < 0.72) || (d <= 1 && p < 0.42))
            continue;
        candidates.push_back({&other, d});
    }
    if (candidates.empty())
        return nullptr;
    if (p < 0.34) {
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.d > b.d; });
    } else if (p < 0.68) {
        // The aim is a difference of a third of the value, but at least 3: a value of 30 looks for
        // partners near 20 or 40, a value of 6 near 3 or 9.
        const int m = std::max(e.value / 3, 3);
        std::stable_sort(candidates.begin(), candidates.end(), [m](const Candidate& a, const Candidate& b) {
            return std::abs(a.d - m) < std::abs(b.d - m);
        });
    } else {
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.d < b.d; });
    }
    // Drawing among the six best fits keeps the sort from fixing the pairing. The returned pointer
    // leads into `all`, so that list must not change while the pointer is in use.
    candidates.resize(std::min<size_t>(6, candidates.size()));
    std::shuffle(candidates.begin(), candidates.end(), draw);
    return candidates.front().expression;
}

} // namespace

QString HebrewGematria::normalize(const QString& text)
{
    QString out;
    for (const char32_t c : text.toUcs4())
        if (letterValue(c) > 0)
            out.append(QChar(char16_t(c)));
    return out;
}

int HebrewGematria::valueOf(const QString& text)
{
    int sum = 0;
    for (const char32_t c : text.toUcs4())
        sum += letterValue(c);
    return sum;
}

QString symbol(RazezuComparison comparison)
{
    switch (comparison) {
    case RazezuComparison::greater: return QStringLiteral(">");
    case RazezuComparison::equal: return QStringLiteral("=");
    case RazezuComparison::less: return QStringLiteral("<");
    }
    return QString();
}

QString label(RazezuComparison comparison)
{
    switch (comparison) {
    case RazezuComparison::greater: return QStringLiteral("Greater than");
    case RazezuComparison::equal: return QStringLiteral("Equal");
    case RazezuComparison::less: return QStringLiteral("Less than");
    }
    return QString();
}

QString toWireId(RazezuComparison comparison)
{
    switch (comparison) {
    case RazezuComparison::greater: return QStringLiteral("greater");
    case RazezuComparison::equal: return QStringLiteral("equal");
    case RazezuComparison::less: return QStringLiteral("less");
    }
    return QString();
}

RazezuComparison razezuComparisonOf(int left, int right)
{
    if (left > right)
        return RazezuComparison::greater;
    if (left < right)
        return RazezuComparison::less;
    return RazezuComparison::equal;
}

// Looks at the left side alone, which in a deck scope is the word being asked. A blank key counts
// as none.
std::optional<QString> RazezuRound::lexicalKey() const
{
    if (!left.sourceWord || !left.sourceWord->strongsKey || left.sourceWord->strongsKey->trimmed().isEmpty())
        return std::nullopt;
    return left.sourceWord->strongsKey->trimmed();
}

QString RazezuRound::valueLine() const
{
    return QStringLiteral("%1 %2 %3").arg(left.value).arg(symbol(comparison)).arg(right.value);
}

// Chooses the explanation by the key's prefix. "sum:3+4" loses its first four characters and
// splits into 3 and 4; a key without "word:" or "sum:" is explained letter by letter. normalize
// removes the marks of a numeral, so י״ב lists just י 10 and ב 2.
QString razezuValueRule(const RazezuExpression& expression)
{
    const QString& key = expression.key;
    if (key.startsWith(QLatin1String("word:")))
        return QStringLiteral("the number word for %1").arg(expression.value);
    if (key.startsWith(QLatin1String("sum:"))) {
        const QStringList operands = key.mid(4).split(QLatin1Char('+'));
        if (operands.size() == 2)
            return QStringLiteral("%1 + %2 = %3").arg(operands[0], operands[1]).arg(expression.value);
    }
    // A letter numeral or a scoped word: the sum of its letters.
    QStringList parts;
    for (const char32_t c : HebrewGematria::normalize(expression.text).toUcs4())
        parts << QString(QChar(char16_t(c))) + QChar(0x200E) + QLatin1Char(' ') + QString::number(letterValue(c));
    if (parts.isEmpty())
        return QString::number(expression.value);
    // Each letter before its value, in the order the word is read; the left-to-right mark keeps a
    // value on its letter's right however the line is laid out.
    return QStringLiteral("letters ") + parts.join(QStringLiteral(" + ")) + QStringLiteral(" = ")
         + QString::number(expression.value);
}

QString RazezuExpressionGenerator::letterNumeral(int value)
{
    // The lower limit also protects the code below: lettersFor(0) is an empty list, and back()
    // needs at least one letter.
    if (value < 1 || value > 999)
        throw std::out_of_range("value: not in the range 1 to 999: " + std::to_string(value));
    const QStringList letters = lettersFor(value);
    if (letters.size() == 1)
        return letters.front() + kGeresh;
    return QStringList(letters.mid(0, letters.size() - 1)).join(QString()) + kGershayim + letters.back();
}

std::vector<RazezuExpression> RazezuExpressionGenerator::forDifficulty(int level)
{
    const Level& bounds = levelTable(level);
    Expressions all = letterNumerals(bounds.letterNumerals);
    const Expressions words = numberWords(bounds.numberWordsUpTo);
    all.insert(all.end(), words.begin(), words.end());
    for (const SumBounds& sum : bounds.sums) {
        const Expressions sums = arithmeticExpressions(sum);
        all.insert(all.end(), sums.begin(), sums.end());
    }
    Expressions out;
    QSet<QString> seen;
    for (auto& e : all) {
        if (seen.contains(e.key))
            continue;
        seen.insert(e.key);
        out.push_back(std::move(e));
    }
    return out;
}

RazezuRoundSet RazezuRoundSet::fromPool(const StudyScopePoolResult& result, bool deckScope, int level,
                                        const QSet<QString>& excludedIds, int count, std::mt19937* random)
{
    std::mt19937 own;
    std::mt19937& draw = roundDraw(random, own);

    Expressions scoped;
    for (const auto& item : result.items)
        if (auto e = expressionFrom(item))
            scoped.push_back(std::move(*e));

    // A deck plays its own words at any level, so there the level just selects the generated
    // expressions; other scopes leave the mix to expressionsForDifficulty.
    Expressions expressions;
    if (deckScope) {
        expressions = std::move(scoped);
        const Expressions generated = RazezuExpressionGenerator::forDifficulty(level);
        expressions.insert(expressions.end(), generated.begin(), generated.end());
    } else {
        expressions = expressionsForDifficulty(level, std::move(scoped), draw);
    }
    std::shuffle(expressions.begin(), expressions.end(), draw);
    if (expressions.size() < 2)
        throw RazezuRoundBuildException(kTooFewExpressions);

    QSet<int64_t> targetWords;
    if (deckScope)
        for (const auto& item : result.targets())
            if (item.sourceWord)
                targetWords.insert(item.sourceWord->wordId);

    RazezuRoundSet set;
    QSet<QString> built;
    // Each entry gets one try as the left side; if its round is refused, no second partner is
    // drawn. In a deck scope only the left side has to be a target: the partner may be another
    // pool word or a generated expression.
    for (const RazezuExpression& e : expressions) {
        if (deckScope && (!e.sourceWord || !targetWords.contains(e.sourceWord->wordId)))
            continue;
        // Passing the number of rounds built, not the position in the list, keeps the difficulty
        // curve in step with the leg when entries are skipped.
        const RazezuExpression* partner = pairFor(e, expressions, draw, count, int(set.rounds.size()));
        if (!partner)
            continue;
        // Sorting makes the id independent of the sides, so a pair already built or excluded can't
        // come back mirrored.
        QStringList keys{e.key, partner->key};
        std::sort(keys.begin(), keys.end());   // code-unit order
        const QString id = keys.join(QLatin1Char(':'));
        if (excludedIds.contains(id) || built.contains(id))
            continue;
        built.insert(id);
        set.rounds.push_back({id, e, *partner, razezuComparisonOf(e.value, partner->value)});
        if (int(set.rounds.size()) >= count)
            break;
    }
    // A scheduled deck card every round missed blocks the leg, as in every other game.
    requireRoundsForTargets(set.rounds, RazezuRoundBuildException(kNoRound), result, &RazezuRound::lexicalKey);
    return set;
}

} // namespace zyv
