/*
 * Finds colour words in a study pool and deals rounds that show such a word in an ink, to be
 * answered with whether ink and meaning agree. wordsFromPool reads a colour out of each gloss and
 * drops the items without one; fromWords then narrows the words by difficulty and exclusion and
 * picks an ink per round. Dealing and judging both go through colorNamesMatch, so close colours
 * such as red and scarlet count as equal on both sides. The colour names tie the tables together:
 * a family name needs an entry in rizuzInks to have an ink.
 */
#include "games/rizuz/rizuz_game.h"

#include "features/play/rounds/round_draw.h"
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace zyv {

namespace {

const QString kTooFewWords = QStringLiteral("RIZUZ needs at least two color words. Broaden Study Scope and try again.");

struct ColorFamily {
    const char* name;
    std::initializer_list<const char*> phrases;
};

// Tried in this order: the first family with a matching phrase names the colour, so "reddish
// brown" is brown and "pale gold" amber.
const std::array<ColorFamily, 12>& glossFamilies()
{
    // Phrases are compared with cleaned text, so they must be in lower case, with plain letters
    // and single blanks. Within a family their order is free, since each gives the same name.
    static const std::array<ColorFamily, 12> families = {{
        {"scarlet", {"scarlet", "crimson", "vermilion", "carmine", "red colour", "to clothe in scarlet"}},
        {"purple", {"purple", "purple cloth", "amethyst", "bright purple colour"}},
        {"blue", {"blue", "dark blue", "hyacinth", "light blue"}},
        {"green",
         {"green", "greenish", "be greenish", "moist green", "emerald", "emerald green", "leek colored", "greenness"}},
        {"white", {"white", "to whiten", "white cloth", "very white", "be white", "white mixed"}},
        {"brown", {"brown", "dark brown", "darkened", "sorrel", "tawny"}},
        {"bronze", {"bronze", "copper bronze", "molten bronze", "of brass"}},
        {"amber", {"amber", "pale gold"}},
        {"black", {"black", "blackish", "be black", "lamp black", "dark colored"}},
        {"yellow", {"yellow", "yellowish", "pale", "to pale", "paleness"}},
        {"gray",
         {"gray", "grey", "be gray", "gray hair", "grayness of hair", "dapple gray", "dappled gray", "greyheaded"}},
        {"red", {"red", "red stuff", "to redden", "be red", "ruddy", "reddish", "red dye", "to dye red", "fiery red"}},
    }};
    return families;
}

// A name without an ink gives 0, which is fully transparent.
QRgb colorForName(const QString& name)
{
    return rizuzInks().value(name, 0);
}

// The family a colour shares with another name; none for a colour of its own.
std::optional<QString> equivalentColorFamily(const QString& name)
{
    static const QHash<QString, QString> families = {
        {QStringLiteral("red"), QStringLiteral("red")},       {QStringLiteral("scarlet"), QStringLiteral("red")},
        {QStringLiteral("yellow"), QStringLiteral("yellow")}, {QStringLiteral("amber"), QStringLiteral("yellow")},
        {QStringLiteral("brown"), QStringLiteral("brown")},   {QStringLiteral("bronze"), QStringLiteral("brown")},
    };
    const auto it = families.constFind(name);
    if (it == families.constEnd())
        return std::nullopt;
    return *it;
}

// Whole words only: the phrase is the text, or stands at its start, its end or between blanks.
bool phraseMatches(const QString& text, const QString& phrase)
{
    // So "red" is found in "dark red" but not in "covered".
    return text == phrase || text.startsWith(phrase + QLatin1Char(' ')) || text.endsWith(QLatin1Char(' ') + phrase)
        || text.contains(QLatin1Char(' ') + phrase + QLatin1Char(' '));
}

// Reduces the gloss to lower-case words before the search. "Blue-green" becomes "blue green" and
// counts as blue, because that family is tried before green.
std::optional<QString> colorNameForGloss(const std::optional<QString>& gloss)
{
    if (!gloss)
        return std::nullopt;
    QString text = gloss->toLower();
    // Has to come before the brackets are removed: "red (sea)" would shrink to "red" and pass for
    // a colour.
    if (text.contains(QStringLiteral("red (sea)")))
        return std::nullopt;
    static const QRegularExpression parenthesised(QStringLiteral("\\([^)]*\\)"));
    static const QRegularExpression other(QStringLiteral("[^a-z ]+"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Bracketed remarks go first, with their content; the next step would strip just the brackets
    // and leave the words inside. "Purple (cloth), dyed" ends as "purple dyed".
    text.replace(parenthesised, QStringLiteral(" "));
    text.replace(other, QStringLiteral(" "));
    text.replace(blanks, QStringLiteral(" "));
    text = text.trimmed();
    if (text.isEmpty() || text == QLatin1String("red sea"))
        return std::nullopt;
    for (const auto& family : glossFamilies())
        for (const char* phrase : family.phrases)
            if (phraseMatches(text, QLatin1String(phrase)))
                return QString::fromLatin1(family.name);
    return std::nullopt;
}

// A missing or blank Strong's key falls back to the item's id. The result can still be empty, and
// wordsFromPool skips such items.
QString strongKeyOf(const StudyScopePoolItem& item)
{
    if (item.sourceWord && item.sourceWord->strongsKey && !item.sourceWord->strongsKey->trimmed().isEmpty())
        return item.sourceWord->strongsKey->trimmed();
    return item.id.trimmed();
}

} // namespace

const QHash<QString, QRgb>& rizuzInks()
{
    static const QHash<QString, QRgb> table = {
        {QStringLiteral("red"), 0xFFDC2626u},    {QStringLiteral("blue"), 0xFF2563EBu},
        {QStringLiteral("green"), 0xFF16A34Au},  {QStringLiteral("white"), 0xFFF8FAFCu},
        {QStringLiteral("black"), 0xFF111827u},  {QStringLiteral("yellow"), 0xFFEAB308u},
        {QStringLiteral("purple"), 0xFF7C3AEDu}, {QStringLiteral("scarlet"), 0xFF9F1239u},
        {QStringLiteral("gray"), 0xFF6B7280u},   {QStringLiteral("brown"), 0xFF92400Eu},
        {QStringLiteral("bronze"), 0xFFB45309u}, {QStringLiteral("amber"), 0xFFF59E0Bu},
    };
    return table;
}

bool RizuzRound::isMatch() const
{
    return RizuzRoundSet::colorNamesMatch(expectedColorName, renderedColorName);
}

// An answer that is neither kYes nor kNo is wrong in both cases.
bool RizuzRound::isCorrect(const QString& answer) const
{
    return (answer == kYes && isMatch()) || (answer == kNo && !isMatch());
}

bool RizuzRoundSet::colorNamesMatch(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    const auto family = equivalentColorFamily(a);
    // The first test is needed because two empty optionals compare equal: without it blue and
    // green, which have no family, would match.
    return family && family == equivalentColorFamily(b);
}

// Rarer words need a higher level: 10 uses or more are level 1, 4 to 9 level 2, 2 or 3 level 3, a
// single one level 4. The rest, including the 0 that wordsFromPool stores for an unknown
// frequency, is level 5.
int RizuzRoundSet::requiredLevel(int frequency)
{
    if (frequency >= 10)
        return 1;
    if (frequency >= 4)
        return 2;
    if (frequency >= 2)
        return 3;
    if (frequency == 1)
        return 4;
    return 5;
}

std::vector<RizuzColorWord> RizuzRoundSet::wordsFromPool(const StudyScopePoolResult& result)
{
    std::vector<RizuzColorWord> out;
    QSet<QString> seen;
    for (const auto& item : result.items) {
        const auto colorName = colorNameForGloss(item.answer);
        const QString key = strongKeyOf(item);
        if (key.isEmpty())
            continue;
        const QString text = item.prompt ? item.prompt->trimmed() : QString();
        if (text.isEmpty() || !colorName)
            continue;
        RizuzColorWord word;
        word.id = QStringLiteral("lexicon-") + key;
        const QString pair = toWireId(item.language) + QLatin1Char(':') + word.id;
        // The first usable item wins. Items without text or colour were skipped before this point,
        // so they do not block a later item with the same key. The language is part of the pair,
        // which keeps equal keys of two languages apart.
        if (seen.contains(pair))
            continue;
        seen.insert(pair);
        word.text = text;
        word.gloss = item.answer ? item.answer->trimmed() : QString();
        word.language = item.language;
        word.colorName = *colorName;
        word.color = colorForName(*colorName);
        word.frequency = item.frequency.value_or(0);
        out.push_back(std::move(word));
    }
    return out;
}

// Throws RizuzRoundBuildException when the words left cannot supply both matching and differing
// inks.
RizuzRoundSet RizuzRoundSet::fromWords(const std::vector<RizuzColorWord>& words, int difficulty,
                                       const QSet<QString>& excludedIds, std::mt19937* random)
{
    // Declared in this scope because draw is a reference and may point to it until the last round
    // is dealt.
    std::mt19937 own;
    std::mt19937& draw = roundDraw(random, own);

    const int level = std::clamp(difficulty, 1, 5);
    // These lists hold pointers into words, which must stay unchanged during the call; the
    // finished set gets copies.
    std::vector<const RizuzColorWord*> leveled;
    for (const auto& word : words)
        if (requiredLevel(word.frequency) <= level)
            leveled.push_back(&word);
    std::vector<const RizuzColorWord*> eligible = leveled;
    // With fewer than two words at the level, the level is dropped altogether and all words are
    // taken. This is decided before the exclusion, so excluded words do not trigger it.
    if (eligible.size() < 2) {
        eligible.clear();
        for (const auto& word : words)
            eligible.push_back(&word);
    }

    std::vector<const RizuzColorWord*> playable;
    for (const auto* word : eligible)
        if (!excludedIds.contains(word->id))
            playable.push_back(word);
    // The shuffles and the coin share one generator: adding, removing or moving a draw changes the
    // rounds that a given seed yields.
    std::shuffle(playable.begin(), playable.end(), draw);

    // Excluded words keep their colours in the table: they can still be drawn as inks.
    QStringList names;
    QHash<QString, QRgb> table;
    for (const auto* word : eligible) {
        if (table.contains(word->colorName))
            continue;
        table.insert(word->colorName, word->color);
        names << word->colorName;
    }
    // True if some playable word matches each colour on hand, which leaves no differing ink for
    // it. With just red and scarlet a red word is such a case; adding blue resolves it.
    const bool oneColourFor = std::any_of(playable.begin(), playable.end(), [&names](const RizuzColorWord* word) {
        return std::all_of(names.begin(), names.end(),
                           [word](const QString& name) { return colorNamesMatch(word->colorName, name); });
    });
    if (playable.size() < 2 || names.size() < 2 || oneColourFor)
        throw RizuzRoundBuildException(kTooFewWords);

    RizuzRoundSet set;
    set.colorNames = names;
    std::shuffle(playable.begin(), playable.end(), draw);
    std::uniform_int_distribution<int> coin(0, 1);
    set.rounds.reserve(kRoundsPerLeg);
    for (int i = 0; i < kRoundsPerLeg; ++i) {
        // Goes round the shuffled words, so a word comes back only after the others have had their
        // turn: three words are dealt 0, 1, 2, 0 and so on.
        const RizuzColorWord& word = *playable[size_t(i) % playable.size()];
        QString rendered = word.colorName;
        // A 1 calls for a differing ink and a 0 keeps the word's own, so both answers are equally
        // likely. Inks of the same family are left out below: a red word shown in scarlet would be
        // judged a match.
        if (coin(draw) == 1) {
            QStringList others;
            for (const auto& name : names)
                if (!colorNamesMatch(word.colorName, name))
                    others << name;
            // Never empty: the check above refused any word that matches every colour.
            Q_ASSERT(!others.isEmpty());
            std::shuffle(others.begin(), others.end(), draw);
            rendered = others.front();
        }
        RizuzRound round;
        round.id = word.id;
        round.text = word.text;
        round.gloss = word.gloss;
        round.language = word.language;
        round.expectedColorName = word.colorName;
        round.renderedColorName = rendered;
        // The name was taken from the same table, so the lookup finds it.
        round.renderedColor = table.value(rendered);
        set.rounds.push_back(std::move(round));
    }
    // Keeps the playable words in their shuffled order, including those that got no round when
    // there are more words than rounds.
    for (const auto* word : playable)
        set.words.push_back(*word);
    return set;
}

} // namespace zyv
