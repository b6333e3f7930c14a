/*
 * Decides whether two answers are so alike that a player could mix them up. Each text is first
 * reduced to a plain lower-case form, a sorted set of stemmed words, a bit mask of confusable
 * groups and a skeleton of its Hebrew or Greek letters. The comparison then runs its tests in turn
 * and stops at the first that matches. Nothing is remembered between calls, so a caller comparing
 * one text with many can prepare it once and use the overload that takes prepared texts.
 */
#include "features/play/rounds/answer_similarity.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <string_view>

namespace zyv {

namespace {

// Matched against normalised text, so entries must be lower case.
constexpr std::array<std::u16string_view, 21> kInsignificantWords = {
    u"a",    u"an",    u"and",  u"as",     u"be",   u"by", u"concept", u"for", u"from", u"in",  u"gloss",
    u"image", u"into", u"object", u"of",   u"on",   u"or", u"the",     u"to",  u"with", u"word",
};

// Tested in this order; "near" stands in two groups. Members are compared with stemmed tokens
// unchanged, so a member that no token can equal ("on", "go", "across") simply never matches.
const std::array<std::vector<std::u16string_view>, 18> kConfusableGroups = {{
    {u"inside", u"within", u"among", u"between"},
    {u"outside", u"out", u"without"},
    {u"on", u"onto", u"upon", u"above", u"over"},
    {u"under", u"beneath", u"below"},
    {u"before", u"front", u"opposite"},
    {u"behind", u"after"},
    {u"near", u"beside", u"alongside"},
    {u"toward", u"into"},
    {u"through", u"across", u"along"},
    {u"keep", u"guard", u"watch", u"observe"},
    {u"make", u"do", u"create", u"form"},
    {u"love", u"compassion", u"mercy"},
    {u"say", u"speak", u"tell"},
    {u"go", u"walk", u"come"},
    {u"see", u"look", u"behold"},
    {u"give", u"put", u"place", u"set"},
    {u"far", u"distant", u"remove"},
    {u"near", u"approach", u"draw"},
}};

// Borrows the string's buffer: the view is valid only while the QString lives unchanged.
std::u16string_view view(const QString& text)
{
    return {reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())};
}

bool isInsignificant(const QString& word)
{
    const auto w = view(word);
    return std::find(kInsignificantWords.begin(), kInsignificantWords.end(), w) != kInsignificantWords.end();
}

uint32_t groupsOf(const QString& token)
{
    const auto t = view(token);
    // One bit per group, so a token in two groups sets two bits: "near" sets bits 6 and 17. The
    // mask has room for 32 groups.
    uint32_t mask = 0;
    for (size_t g = 0; g < kConfusableGroups.size(); ++g)
        if (std::find(kConfusableGroups[g].begin(), kConfusableGroups[g].end(), t) != kConfusableGroups[g].end())
            mask |= 1u << g;
    return mask;
}

// Hebrew points and accents, and the combining diacritical marks.
bool isMark(char16_t c)
{
    return (c >= 0x0591 && c <= 0x05C7) || (c >= 0x0300 && c <= 0x036F);
}

// Capital Latin letters are not in these ranges, so the text must be lowered before this test.
bool isKept(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || (c >= 0x0590 && c <= 0x05FF)
        || (c >= 0x0370 && c <= 0x03FF);
}

// A crude English stemmer: -ing, -ed, then -s.
QString normalizedToken(const QString& piece)
{
    // At most one ending is removed, and the length limits protect short words: "watching" becomes
    // "watch" and "gives" becomes "give", but "king" stays. The result need not be a real word
    // ("making" gives "mak"), since both sides are cut the same way.
    QString token = piece.trimmed();
    if (token.size() > 4 && token.endsWith(u"ing"))
        token.chop(3);
    else if (token.size() > 4 && token.endsWith(u"ed"))
        token.chop(2);
    else if (token.size() > 3 && token.endsWith(u's'))
        token.chop(1);
    return token;
}

std::vector<QString> significantTokens(const QString& normalized)
{
    std::vector<QString> tokens;
    for (const auto& piece : normalized.split(u' ', Qt::SkipEmptyParts)) {
        // Checked before stemming as well as after, because stemming can hide a listed word or
        // reveal one: "gloss" would become "glos" and slip through, while "words" is caught only
        // once it is "word".
        if (isInsignificant(piece.trimmed()))
            continue;
        QString token = normalizedToken(piece);
        if (token.size() >= 3 && !isInsignificant(token))
            tokens.push_back(std::move(token));
    }
    // sharesToken() needs the order. Removing repeats means that a size of 1 stands for one
    // distinct word, so "holy holy holy" counts as a single word in areConfusing().
    std::sort(tokens.begin(), tokens.end());
    tokens.erase(std::unique(tokens.begin(), tokens.end()), tokens.end());
    return tokens;
}

bool sharesToken(const std::vector<QString>& left, const std::vector<QString>& right)
{
    // Walks both lists once, always advancing the side with the smaller token. This finds a common
    // token only if both lists are sorted.
    auto l = left.begin();
    auto r = right.begin();
    while (l != left.end() && r != right.end()) {
        if (*l == *r)
            return true;
        if (*l < *r)
            ++l;
        else
            ++r;
    }
    return false;
}

bool hasContainedPhrase(const QString& left, const QString& right)
{
    const bool leftShorter = left.size() <= right.size();
    const QString& shorter = leftShorter ? left : right;
    const QString& longer = leftShorter ? right : left;
    // The shorter text needs 4 characters and 45% of the longer one's length. "holy" against "holy
    // one" is 4 / 8 and goes on; against "holy mountain" it is 4 / 13 and stops here.
    if (shorter.size() < 4 || double(shorter.size()) / double(longer.size()) < 0.45)
        return false;
    for (qsizetype at = longer.indexOf(shorter); at >= 0; at = longer.indexOf(shorter, at + 1)) {
        const qsizetype end = at + shorter.size();
        // The match must begin and end at a word boundary. "rest" occurs in "forest" at position
        // 2, but the letter before it is not a space, so it does not count. The search then goes
        // on, as a later occurrence may stand alone.
        if ((at == 0 || longer.at(at - 1) == u' ') && (end == longer.size() || longer.at(end) == u' '))
            return true;
    }
    return false;
}

bool sameStem(const QString& left, const QString& right)
{
    if (left.size() < 3 || right.size() < 3)
        return false;
    return QStringView(left).left(3) == QStringView(right).left(3);
}

bool originalFormsAreClose(const QString& left, const QString& right)
{
    // An empty skeleton is close only to another empty one.
    if (left.isEmpty() || right.isEmpty() || left == right)
        return left == right;
    const qsizetype shorterLength = std::min(left.size(), right.size());
    const qsizetype longerLength = std::max(left.size(), right.size());
    // With one or two letters a single edit would change half the word or more, so the shorter
    // must begin the longer instead.
    if (shorterLength <= 2) {
        const QString& shorter = left.size() <= right.size() ? left : right;
        const QString& longer = left.size() <= right.size() ? right : left;
        return longer.startsWith(shorter);
    }
    const int distance = GameAnswerSimilarity::levenshtein(left, right);
    // With 3 or 4 letters in the shorter word, one edit is allowed. Beyond that the limit is
    // relative to the longer: 5 letters allow 1 edit, 6 allow 2 and 9 allow 3.
    const bool close = shorterLength <= 4 ? distance <= 1 : double(distance) / double(longerLength) <= 0.34;
    // The same first three letters are enough by themselves, however far apart the endings are.
    return close || sameStem(left, right);
}

bool hasDigit(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool singleWordsAreClose(const QString& left, const QString& right)
{
    // Numbers are kept out because one digit makes a different answer: "1000" and "2000" are one
    // edit in four apart, which would pass the limit below.
    if (left.size() < 4 || right.size() < 4 || hasDigit(left) || hasDigit(right))
        return false;
    const double longer = double(std::max(left.size(), right.size()));
    // Stricter than the test for skeletons: 4 to 7 letters allow 1 edit and 8 allow 2.
    return double(GameAnswerSimilarity::levenshtein(left, right)) / longer <= 0.25;
}

} // namespace

QString GameAnswerSimilarity::normalizedText(const QString& text)
{
    const QString lower = text.toLower();
    QString unmarked;
    unmarked.reserve(lower.size());
    // Marks are dropped without leaving a space, so a pointed word stays in one piece.
    for (QChar c : lower)
        if (!isMark(c.unicode()))
            unmarked.append(c);
    // A markup tag is "<", at least one character other than ">", then ">".
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    // Done before the loop below, which would turn the angle brackets into spaces and leave the
    // tag's name behind as a word. The space keeps the words on either side apart.
    unmarked.replace(tag, QStringLiteral(" "));
    QString out;
    out.reserve(unmarked.size());
    // Brackets and every other character outside the kept ranges become one space per run.
    for (QChar c : unmarked) {
        // The output has no leading space and no double ones, which the boundary checks in
        // hasContainedPhrase() rely on. "Love, <i>mercy</i>!" becomes "love mercy". Text with no
        // kept character gives an empty string.
        if (isKept(c.unicode()))
            out.append(c);
        else if (!out.isEmpty() && !out.endsWith(u' '))
            out.append(u' ');
    }
    if (out.endsWith(u' '))
        out.chop(1);
    return out;
}

QString GameAnswerSimilarity::originalLanguageSkeleton(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar ch : text) {
        char16_t c = ch.unicode();
        if (isMark(c))
            continue;
        // Folds the five Hebrew final letter forms into their ordinary letters, so that a letter's
        // place at the end of a word does not count as a difference.
        switch (c) {
        case 0x05DA: c = 0x05DB; break;
        case 0x05DD: c = 0x05DE; break;
        case 0x05DF: c = 0x05E0; break;
        case 0x05E3: c = 0x05E4; break;
        case 0x05E5: c = 0x05E6; break;
        default: break;
        }
        // Spaces are dropped too, so a phrase becomes one run of letters. English text leaves an
        // empty skeleton, which switches off the skeleton test.
        if ((c >= 0x05D0 && c <= 0x05EA) || (c >= 0x0370 && c <= 0x03FF))
            out.append(QChar(c));
    }
    return out.toLower();
}

int GameAnswerSimilarity::levenshtein(const QString& left, const QString& right)
{
    if (left == right)
        return 0;
    if (left.isEmpty())
        return int(right.size());
    if (right.isEmpty())
        return int(left.size());
    // Two rows replace the full table. Before each pass previous[j] is the cost of turning the
    // letters of left read so far into the first j letters of right; for none read that is j
    // insertions.
    std::vector<int> previous(size_t(right.size()) + 1);
    std::vector<int> current(previous.size());
    for (size_t j = 0; j < previous.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 0; i < left.size(); ++i) {
        current[0] = int(i) + 1;
        for (qsizetype j = 0; j < right.size(); ++j) {
            const int substitution = previous[size_t(j)] + (left.at(i) == right.at(j) ? 0 : 1);
            current[size_t(j) + 1] = std::min({previous[size_t(j) + 1] + 1, current[size_t(j)] + 1, substitution});
        }
        // The finished row becomes the previous one, also after the last pass, which is why the
        // result is read from previous.
        std::swap(previous, current);
    }
    return previous.back();
}

GameAnswerSimilarity::Text GameAnswerSimilarity::prepare(const QString& text)
{
    Text prepared;
    prepared.normalized = normalizedText(text);
    prepared.tokens = significantTokens(prepared.normalized);
    // The groups are looked up from the stemmed tokens, so "watching" joins the group of "watch".
    for (const auto& token : prepared.tokens)
        prepared.groups |= groupsOf(token);
    prepared.skeleton = originalLanguageSkeleton(text);
    return prepared;
}

bool GameAnswerSimilarity::areConfusing(const QString& left, const QString& right,
                                        std::optional<BiblicalLanguage> leftLanguage,
                                        std::optional<BiblicalLanguage> rightLanguage)
{
    return areConfusing(prepare(left), prepare(right), leftLanguage, rightLanguage);
}

bool GameAnswerSimilarity::areConfusing(const Text& left, const Text& right,
                                        std::optional<BiblicalLanguage> leftLanguage,
                                        std::optional<BiblicalLanguage> rightLanguage)
{
    // A text with nothing left after normalising is never confusing, not even with an identical
    // one.
    if (left.normalized.isEmpty() || right.normalized.isEmpty())
        return false;
    if (left.normalized == right.normalized)
        return true;
    // One common significant word is enough: "king of Israel" and "king of Judah" share "king".
    if (sharesToken(left.tokens, right.tokens))
        return true;
    // Works on the whole normalised text, including words the tokens leave out: "from" matches
    // "from him" here although it is not a token.
    if (hasContainedPhrase(left.normalized, right.normalized))
        return true;
    // Catches different words of related meaning: "love" and "mercy" both set bit 11.
    if ((left.groups & right.groups) != 0)
        return true;
    // Runs only when both languages are known, equal and not Greek.
    if (leftLanguage && rightLanguage && *leftLanguage == *rightLanguage && *leftLanguage != BiblicalLanguage::greek
        && !left.skeleton.isEmpty() && !right.skeleton.isEmpty()
        && originalFormsAreClose(left.skeleton, right.skeleton))
        return true;
    // The last resort, for slightly different spellings: "stone" and "store" are 1 edit in 5
    // apart, 0.2, and count as confusing. Longer answers are left out, having failed the tests
    // above.
    return left.tokens.size() == 1 && right.tokens.size() == 1
        && singleWordsAreClose(left.tokens.front(), right.tokens.front());
}

} // namespace zyv
