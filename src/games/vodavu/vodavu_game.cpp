/*
 * Turns a pack of image entries into quiz rounds, each with one target and three distractors that
 * should not be mistaken for it. fromPack keeps the entries that fit the scope and have text,
 * prepares each of them once, compares each target with others of its language and drops a target
 * with fewer than three fair rivals. Fairness rests on the word, the gloss, the image concept and
 * a set of meaning tokens, so the helpers treat both sides of a comparison alike. One generator
 * drives the shuffles in a fixed order, so the same seed and input give the same rounds.
 */
#include "games/vodavu/vodavu_game.h"

#include "features/play/rounds/answer_similarity.h"
#include "features/play/rounds/round_draw.h"
#include "features/play/services/study_scope_pool_result.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace zyv {

namespace {

const QSet<QString>& stopWords()
{
    static const QSet<QString> words{
        QStringLiteral("and"),     QStringLiteral("concept"), QStringLiteral("for"),     QStringLiteral("from"),
        QStringLiteral("holding"), QStringLiteral("image"),   QStringLiteral("into"),    QStringLiteral("object"),
        QStringLiteral("person"),  QStringLiteral("picture"), QStringLiteral("showing"), QStringLiteral("the"),
        QStringLiteral("that"),    QStringLiteral("this"),    QStringLiteral("with")};
    return words;
}

// Tokens that name the same thing: a scroll must not stand beside a book, a palm beside a hand.
const std::map<QString, QStringList>& relatedMeanings()
{
    static const std::map<QString, QStringList> rows{
        {QStringLiteral("book"), {QStringLiteral("codex"), QStringLiteral("scroll"), QStringLiteral("volume")}},
        {QStringLiteral("codex"), {QStringLiteral("book"), QStringLiteral("scroll"), QStringLiteral("volume")}},
        {QStringLiteral("scroll"), {QStringLiteral("book"), QStringLiteral("codex"), QStringLiteral("volume")}},
        {QStringLiteral("volume"), {QStringLiteral("book"), QStringLiteral("codex"), QStringLiteral("scroll")}},
        {QStringLiteral("hand"), {QStringLiteral("palm")}},
        {QStringLiteral("leaf"), {QStringLiteral("palm")}},
        {QStringLiteral("palm"), {QStringLiteral("hand"), QStringLiteral("leaf"), QStringLiteral("tree")}},
        {QStringLiteral("tree"), {QStringLiteral("palm")}},
    };
    return rows;
}

// Folds a simple plural by dropping one final s: "scrolls" becomes "scroll", while "gas" is too
// short to be cut. An odd stem such as "glas" still matches, since both sides of a comparison are
// cut the same way.
QString normalizedToken(const QString& piece)
{
    const QString trimmed = piece.trimmed();
    if (trimmed.size() <= 3 || !trimmed.endsWith(QLatin1Char('s')))
        return trimmed;
    return trimmed.chopped(1);
}

// An empty code sets no limit and matches every language; a code other than H, A or G matches
// none. Case and outer blanks are ignored, so " h " means Hebrew.
bool languageMatchesScope(BiblicalLanguage language, const QString& code)
{
    const QString c = code.trimmed().toUpper();
    if (c.isEmpty())
        return true;
    if (c == QLatin1String("H"))
        return language == BiblicalLanguage::hebrew;
    if (c == QLatin1String("A"))
        return language == BiblicalLanguage::aramaic;
    if (c == QLatin1String("G"))
        return language == BiblicalLanguage::greek;
    return false;
}

bool hasPlayableText(const VodavuImageEntry& entry)
{
    return !entry.lexiconKey.trimmed().isEmpty() && !entry.lemma.trimmed().isEmpty()
        && !entry.gloss.trimmed().isEmpty() && !entry.imagePath.trimmed().isEmpty();
}

// Keys are reduced to their lexical identity here and again at the lookup, so two spellings with
// one identity count as the same word.
QSet<QString> identitiesOf(const QStringList& keys)
{
    QSet<QString> out;
    for (const QString& key : keys)
        out.insert(StudyScopePoolResult::lexicalIdentity(key));
    return out;
}

} // namespace

// "Two scrolls of the king" gives two, scroll and king: "of" is under three characters and "the"
// is a stop word. The split keeps ASCII letters and digits only, so a gloss in another script
// yields no tokens. The plural is cut before the stop words are checked, which is why "images" is
// dropped as well.
QSet<QString> VodavuRoundSet::textTokens(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[^a-z0-9]+"));
    QSet<QString> out;
    for (const QString& piece : text.toLower().split(separators, Qt::SkipEmptyParts)) {
        const QString token = normalizedToken(piece);
        if (token.size() >= 3 && !stopWords().contains(token))
            out.insert(token);
    }
    return out;
}

// Adds related words one step deep: palm brings hand, leaf and tree, but hand brings palm alone.
// The loop runs over the unexpanded set, so an added word is not expanded in turn. As both entries
// of a pair are expanded, hand and tree also meet, in palm, and are kept apart.
QSet<QString> VodavuRoundSet::semanticTokens(const VodavuImageEntry& entry)
{
    const QSet<QString> own = textTokens(entry.gloss) | textTokens(entry.imageConcept);
    QSet<QString> out = own;
    for (const QString& token : own) {
        const auto row = relatedMeanings().find(token);
        if (row != relatedMeanings().end())
            for (const QString& related : row->second)
                out.insert(related);
    }
    return out;
}

// Reduces a lemma to its letters for the equality test in strongDistractor. Hebrew points and
// accents, combining marks and spaces are dropped, so two words that differ only in vowel points
// count as the same.
QString VodavuRoundSet::normalizedLemma(const QString& lemma)
{
    QString out;
    out.reserve(lemma.size());
    for (const QChar c : lemma) {
        const char16_t u = c.unicode();
        if ((u >= 0x0591 && u <= 0x05C7) || (u >= 0x0300 && u <= 0x036F) || c.isSpace())
            continue;
        out.append(c);
    }
    return out.toLower();
}

namespace {

// What the fairness test compares of one entry, prepared once per build rather than per pair.
struct PreparedEntry {
    // Not owned: the entry must outlive this record. In fromPack it lies in the caller's pack.
    const VodavuImageEntry* entry = nullptr;
    QString lemma;
    GameAnswerSimilarity::Text lemmaText;
    GameAnswerSimilarity::Text glossText;
    GameAnswerSimilarity::Text conceptText;
    QSet<QString> tokens;

    explicit PreparedEntry(const VodavuImageEntry& e)
        : entry(&e), lemma(VodavuRoundSet::normalizedLemma(e.lemma)), lemmaText(GameAnswerSimilarity::prepare(e.lemma)),
          glossText(GameAnswerSimilarity::prepare(e.gloss)), conceptText(GameAnswerSimilarity::prepare(e.imageConcept)),
          tokens(VodavuRoundSet::semanticTokens(e))
    {
    }
};

// The pool fromPack offers includes the target itself, and the key test is what removes it. After
// that one confusing field is enough to refuse a candidate, and so is one shared meaning token, as
// with scroll and book.
bool strongDistractor(const PreparedEntry& target, const PreparedEntry& candidate)
{
    if (candidate.entry->lexiconKey == target.entry->lexiconKey || candidate.lemma == target.lemma)
        return false;
    if (GameAnswerSimilarity::areConfusing(candidate.lemmaText, target.lemmaText, candidate.entry->language,
                                           target.entry->language))
        return false;
    if (GameAnswerSimilarity::areConfusing(candidate.glossText, target.glossText))
        return false;
    if (GameAnswerSimilarity::areConfusing(candidate.conceptText, target.conceptText))
        return false;
    return !candidate.tokens.intersects(target.tokens);
}

} // namespace

bool VodavuRoundSet::isStrongDistractor(const VodavuImageEntry& target, const VodavuImageEntry& candidate)
{
    return strongDistractor(PreparedEntry(target), PreparedEntry(candidate));
}

// A deck is judged by its keys alone; language and frequency limits are not read for it. Elsewhere
// the language must fit first, then the frequency. When ranges are given, one fitting range is
// enough and minFrequency and maxFrequency are ignored: with the ranges 1 to 50 and 200 upwards, a
// frequency of 100 fails whatever those two say.
bool VodavuRoundSet::entryMatchesScope(const VodavuImageEntry& entry, const StudyScope& scope)
{
    if (scope.source == StudyScopeSource::deck)
        return identitiesOf(scope.deckStrongKeys).contains(StudyScopePoolResult::lexicalIdentity(entry.lexiconKey));
    const QStringList codes = scope.effectiveLanguageCodes();
    if (!codes.isEmpty()
        && std::none_of(codes.begin(), codes.end(),
                        [&entry](const QString& code) { return languageMatchesScope(entry.language, code); }))
        return false;
    if (!scope.frequencyRanges.empty())
        return std::any_of(scope.frequencyRanges.begin(), scope.frequencyRanges.end(), [&entry](const FrequencyRange& r) {
            return (!r.min || entry.frequency >= *r.min) && (!r.max || entry.frequency <= *r.max);
        });
    if (scope.minFrequency && entry.frequency < *scope.minFrequency)
        return false;
    if (scope.maxFrequency && entry.frequency > *scope.maxFrequency)
        return false;
    return true;
}

VodavuRoundSet VodavuRoundSet::fromPack(const VodavuImagePack& pack, std::mt19937* random, const QSet<QString>& dueKeys,
                                        int maxRounds, const StudyScope& scope)
{
    std::mt19937 own;
    // The local generator must live as long as the call, since draw may refer to it.
    std::mt19937& draw = roundDraw(random, own);

    std::vector<PreparedEntry> playable;
    for (const VodavuImageEntry& entry : pack.entries)
        if (entryMatchesScope(entry, scope) && hasPlayableText(entry))
            playable.emplace_back(entry);
    if (playable.size() < 4)
        throw VodavuRoundBuildException(kTooFewText);

    // These maps and the lists below hold pointers into playable, so nothing may be added to it
    // from here on: growth could move the records.
    std::map<BiblicalLanguage, std::vector<const PreparedEntry*>> byLanguage;
    std::map<std::pair<BiblicalLanguage, QString>, std::vector<const PreparedEntry*>> byCategory;
    for (const PreparedEntry& prepared : playable) {
        byLanguage[prepared.entry->language].push_back(&prepared);
        byCategory[{prepared.entry->language, prepared.entry->visualCategory}].push_back(&prepared);
    }

    std::vector<const PreparedEntry*> due;
    std::vector<const PreparedEntry*> others;
    for (const PreparedEntry& prepared : playable)
        (dueKeys.contains(prepared.entry->lexiconKey) ? due : others).push_back(&prepared);
    // Shuffled as two groups and then joined, so due words come first but in no fixed order among
    // themselves.
    std::shuffle(due.begin(), due.end(), draw);
    std::shuffle(others.begin(), others.end(), draw);
    std::vector<const PreparedEntry*> targets = std::move(due);
    targets.insert(targets.end(), others.begin(), others.end());
    // Narrows the targets only. The other words in scope stay in the maps and can still serve as
    // distractors.
    if (scope.deckTargetKeys) {
        const QSet<QString> wanted = identitiesOf(*scope.deckTargetKeys);
        std::erase_if(targets, [&wanted](const PreparedEntry* prepared) {
            return !wanted.contains(StudyScopePoolResult::lexicalIdentity(prepared->entry->lexiconKey));
        });
    }

    VodavuRoundSet set;
    for (const PreparedEntry* prepared : targets) {
        const VodavuImageEntry* target = prepared->entry;
        const auto& language = byLanguage[target->language];
        if (language.size() < 4)
            continue;
        const auto& category = byCategory[{target->language, target->visualCategory}];
        // A category is the pool only when it has four entries, enough for the target and three
        // others; with three, the whole language is used. Size decides before fairness is tested,
        // so the target can still be dropped below.
        const auto& source = category.size() >= 4 ? category : language;
        std::vector<const VodavuImageEntry*> candidates;
        for (const PreparedEntry* candidate : source)
            if (strongDistractor(*prepared, *candidate))
                candidates.push_back(candidate->entry);
        std::shuffle(candidates.begin(), candidates.end(), draw);
        if (candidates.size() < 3)
            continue;
        VodavuRound round;
        // Counts the rounds built, not the targets tried, so a skipped target does not disturb the
        // alternation: the first and third rounds are imageToWord, the second and fourth
        // wordToImage.
        round.mode = set.rounds.size() % 2 == 0 ? VodavuPromptMode::imageToWord : VodavuPromptMode::wordToImage;
        round.target = *target;
        round.choices = {*target, *candidates[0], *candidates[1], *candidates[2]};
        std::shuffle(round.choices.begin(), round.choices.end(), draw);
        round.id = QStringLiteral("vodavu.") + target->lexiconKey + QLatin1Char('.') + toText(round.mode);
        set.rounds.push_back(std::move(round));
        if (int(set.rounds.size()) >= maxRounds)
            break;
    }
    // Also reached when deckTargetKeys leaves no target at all.
    if (set.rounds.empty())
        throw VodavuRoundBuildException(kNoFairRoundsText);
    return set;
}

} // namespace zyv
