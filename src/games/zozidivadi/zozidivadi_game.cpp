/*
 * Builds two-choice reading rounds from a pool of study items, setting each prompt's own answer
 * beside a similar answer that reads differently. The pool is first filtered into a source, which
 * supplies the wrong choices, and then narrowed to the targets that may be asked. An item barred
 * as a target can therefore still lend its answer as a distractor. The targets, the candidates and
 * the two choices are all shuffled with one generator, so the order of these steps shapes the
 * outcome. A pool that cannot yield a choice ends in a ZozidivadiRoundBuildException.
 */
#include "games/zozidivadi/zozidivadi_game.h"

#include "core/progression/scoring_v2/field_scores.h"
#include "features/play/game_flow/scoring_hooks.h"
#include "features/play/rounds/round_draw.h"
#include "features/play/rounds/round_set.h"
#include "shared/widgets/lexicon_copy_texts.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace zyv {

namespace {

using Fold = std::pair<char16_t, char16_t>;

// Latin vowels with a mark, as transliterations write them.
constexpr std::array<Fold, 42> kLatinVowels = {{
    {u'\u0101', u'a'}, {u'\u00E1', u'a'}, {u'\u00E0', u'a'}, {u'\u00E2', u'a'}, {u'\u00E4', u'a'},
    {u'\u01CE', u'a'}, {u'\u0103', u'a'}, {u'\u0105', u'a'},
    {u'\u0113', u'e'}, {u'\u00E9', u'e'}, {u'\u00E8', u'e'}, {u'\u00EA', u'e'}, {u'\u00EB', u'e'},
    {u'\u011B', u'e'}, {u'\u0115', u'e'}, {u'\u0119', u'e'},
    {u'\u012B', u'i'}, {u'\u00ED', u'i'}, {u'\u00EC', u'i'}, {u'\u00EE', u'i'}, {u'\u00EF', u'i'},
    {u'\u01D0', u'i'}, {u'\u012D', u'i'},
    {u'\u014D', u'o'}, {u'\u00F3', u'o'}, {u'\u00F2', u'o'}, {u'\u00F4', u'o'}, {u'\u00F6', u'o'},
    {u'\u01D2', u'o'}, {u'\u014F', u'o'},
    {u'\u016B', u'u'}, {u'\u00FA', u'u'}, {u'\u00F9', u'u'}, {u'\u00FB', u'u'}, {u'\u00FC', u'u'},
    {u'\u01D4', u'u'}, {u'\u016D', u'u'},
    {u'\u0233', u'y'}, {u'\u00FD', u'y'}, {u'\u1EF3', u'y'}, {u'\u0177', u'y'}, {u'\u00FF', u'y'},
}};

// The 42 precomposed Greek vowels folded to their base vowel; every other precomposed form (the
// oxia forms among them) stays as it is.
constexpr std::array<Fold, 42> kGreekVowels = {{
    {u'\u03AC', u'\u03B1'}, {u'\u1F70', u'\u03B1'}, {u'\u1FB6', u'\u03B1'}, {u'\u1F00', u'\u03B1'},
    {u'\u1F01', u'\u03B1'}, {u'\u1F04', u'\u03B1'}, {u'\u1F05', u'\u03B1'}, {u'\u1F02', u'\u03B1'},
    {u'\u1F03', u'\u03B1'}, {u'\u1FB3', u'\u03B1'},
    {u'\u03AD', u'\u03B5'}, {u'\u1F72', u'\u03B5'}, {u'\u1F10', u'\u03B5'}, {u'\u1F11', u'\u03B5'},
    {u'\u1F14', u'\u03B5'}, {u'\u1F15', u'\u03B5'},
    {u'\u03AE', u'\u03B7'}, {u'\u1F74', u'\u03B7'}, {u'\u1FC6', u'\u03B7'}, {u'\u1F20', u'\u03B7'},
    {u'\u1F21', u'\u03B7'}, {u'\u1FC3', u'\u03B7'},
    {u'\u03AF', u'\u03B9'}, {u'\u1F76', u'\u03B9'}, {u'\u1FD6', u'\u03B9'}, {u'\u03CA', u'\u03B9'},
    {u'\u0390', u'\u03B9'},
    {u'\u03CC', u'\u03BF'}, {u'\u1F78', u'\u03BF'}, {u'\u1F40', u'\u03BF'}, {u'\u1F41', u'\u03BF'},
    {u'\u03CD', u'\u03C5'}, {u'\u1F7A', u'\u03C5'}, {u'\u1FE6', u'\u03C5'}, {u'\u03CB', u'\u03C5'},
    {u'\u03B0', u'\u03C5'},
    {u'\u03CE', u'\u03C9'}, {u'\u1F7C', u'\u03C9'}, {u'\u1FF6', u'\u03C9'}, {u'\u1F60', u'\u03C9'},
    {u'\u1F61', u'\u03C9'}, {u'\u1FF3', u'\u03C9'},
}};

// An empty result means the character is not in this table, which lets the caller try the next
// table or keep the character.
template <size_t N>
std::optional<char16_t> folded(const std::array<Fold, N>& table, char16_t c)
{
    for (const auto& [from, to] : table)
        if (from == c)
            return to;
    return std::nullopt;
}

// The number of maximal runs of the vowels in the text.
int vowelRuns(const QString& text, QStringView vowels)
{
    int runs = 0;
    bool inRun = false;
    for (const QChar c : text) {
        const bool vowel = vowels.contains(c);
        if (vowel && !inRun)
            ++runs;
        // Whatever is not in the vowel list, a space or a mark included, ends the run: "baita"
        // over "aeiouy" gives 2, for "ai" and "a".
        inRun = vowel;
    }
    return runs;
}

// A missing answer and a blank one both come out empty. Grouping, the answer lists and the rounds
// all use this form, so their strings can be compared directly.
QString trimmedAnswer(const StudyScopePoolItem& item)
{
    return item.answer ? item.answer->trimmed() : QString();
}

} // namespace

// Rounds whose source words carry the same key count as one here; without a key the item id keeps
// the round apart.
QString ZozidivadiRound::strongKey() const
{
    if (sourceWord && hasText(sourceWord->strongsKey))
        return sourceWord->strongsKey->trimmed();
    return id;
}

// Items built on the same source word share a content id, such as "word:12", even when their item
// ids differ.
QString ZozidivadiRound::contentId() const
{
    if (sourceWord)
        return QStringLiteral("word:") + QString::number(sourceWord->wordId);
    return scoringOpaqueId(QStringLiteral("decoding-item"), json(id.toStdString()));
}

// Keyed by the item id even when there is a source word, unlike contentId.
QString ZozidivadiRound::unitId() const
{
    return scoringOpaqueId(QStringLiteral("decoding"), json(id.toStdString()));
}

// The fold tables hold lower-case letters only, so callers lower the text first; a marked capital
// would pass through unchanged.
QString ZozidivadiRoundSet::stripCombiningMarks(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Decomposed text carries its marks as separate characters. Left in, a mark between two
        // vowels would split one run into two.
        if (u >= 0x0300 && u <= 0x036F)
            continue;
        if (const auto base = folded(kLatinVowels, u))
            out.append(QChar(*base));
        else if (const auto greek = folded(kGreekVowels, u))
            out.append(QChar(*greek));
        else
            out.append(c);
    }
    return out;
}

bool ZozidivadiRoundSet::containsSyllableDivider(const QString& text)
{
    return text.contains(QChar(0x00B7)) || text.contains(QChar(0x2022)) || text.contains(QChar(0x2219));
}

// Neighbouring vowels form one group: "καί" folds to "και" and passes with one run, while "λόγος"
// has two and fails.
bool ZozidivadiRoundSet::hasOneGreekVowelGroup(const QString& text)
{
    if (text.trimmed().isEmpty())
        return false;
    return vowelRuns(stripCombiningMarks(text.toLower()), u"\u03B1\u03B5\u03B7\u03B9\u03BF\u03C5\u03C9") == 1;
}

bool ZozidivadiRoundSet::hasOneLatinVowelGroup(const QString& text)
{
    return vowelRuns(stripCombiningMarks(text.toLower()), u"aeiouy") == 1;
}

// Outside Greek the only evidence is a divider in the transliteration, so an item without one
// counts as one syllable. For Greek, either the written form or the transliteration is enough.
bool ZozidivadiRoundSet::isOneSyllableItem(const StudyScopePoolItem& item)
{
    const QString transliteration = item.answer.value_or(QString());
    if (item.language != BiblicalLanguage::greek)
        return !containsSyllableDivider(transliteration);
    return hasOneGreekVowelGroup(item.prompt.value_or(QString())) || hasOneLatinVowelGroup(transliteration);
}

// Two transliterations with the same key sound alike for this game. Decomposing first splits off
// acute and grave so they can be dropped with hyphens, while other marks survive and are
// recomposed: "Bá-ra" becomes "bara", but "ē" stays distinct from "e".
QString ZozidivadiRoundSet::readingKey(const QString& transliteration)
{
    QString out;
    for (const QChar c : transliteration.trimmed().toLower().normalized(QString::NormalizationForm_D)) {
        const char16_t u = c.unicode();
        if (u == 0x0300 || u == 0x0301 || u == 0x0340 || u == 0x0341 || u == u'-' || u == 0x05BE)
            continue;
        out.append(c);
    }
    return out.normalized(QString::NormalizationForm_C);
}

// Compares position by position; higher is closer, and the score can be negative. "logos" against
// "lego" matches l, g and o for 6, loses 1 for length and gains 3 for the shared first letter,
// giving 8.
int ZozidivadiRoundSet::similarityScore(const QString& a, const QString& b)
{
    const qsizetype shorter = std::min(a.size(), b.size());
    int score = 0;
    for (qsizetype i = 0; i < shorter; ++i)
        if (a[i] == b[i])
            score += 2;
    score -= int(std::abs(a.size() - b.size()));
    if (!a.isEmpty() && !b.isEmpty() && a.front() == b.front())
        score += 3;
    return score;
}

std::optional<QString> ZozidivadiRoundSet::closestDistractor(const QString& answer, const QStringList& answers,
                                                             std::mt19937& random)
{
    // Comparing keys instead of strings removes the answer itself and also its variants in stress
    // or hyphenation, which would otherwise be a second right choice.
    const QString reads = readingKey(answer);
    QStringList candidates;
    for (const QString& candidate : answers)
        if (readingKey(candidate) != reads)
            candidates << candidate;
    if (candidates.isEmpty())
        return std::nullopt;
    // max_element returns the first of equal scores, so shuffling beforehand is what makes ties
    // fall at random.
    std::shuffle(candidates.begin(), candidates.end(), random);
    std::vector<std::pair<int, qsizetype>> scored;
    scored.reserve(size_t(candidates.size()));
    for (qsizetype i = 0; i < candidates.size(); ++i)
        scored.emplace_back(similarityScore(answer, candidates[i]), i);
    const auto best = std::max_element(scored.begin(), scored.end(),
                                       [](const auto& x, const auto& y) { return x.first < y.first; });
    return candidates[best->second];
}

ZozidivadiRoundSet ZozidivadiRoundSet::fromPool(const StudyScopePoolResult& result, int difficulty,
                                                const QSet<QString>& excludedIds,
                                                const std::optional<ZozidivadiReadingTargets>& readingTargets,
                                                int count, std::mt19937* random)
{
    if (const auto tooSmall = result.recoveryMessage())
        throw ZozidivadiRoundBuildException(*tooSmall);
    std::mt19937 own;
    std::mt19937& draw = roundDraw(random, own);

    const bool easy = difficulty <= 1;
    using Items = std::vector<const StudyScopePoolItem*>;
    // Keyed by the item's address inside result.items, as are the lists below, so the pool must
    // stay unchanged during the build.
    QHash<const StudyScopePoolItem*, int> bands;

    // The answer source: usable items at the learner's level.
    Items source;
    for (const auto& item : result.items) {
        if (!hasText(item.prompt) || !hasText(item.answer))
            continue;
        // Reading targets replace the one-syllable filter: difficulty then has no effect, and an
        // item without a band is dropped.
        if (readingTargets) {
            const auto band = SimpleReadingScore::band(*item.prompt, item.language);
            if (!band)
                continue;
            bands.insert(&item, *band);
        } else if (easy && !isOneSyllableItem(item)) {
            continue;
        }
        source.push_back(&item);
    }

    // A written form that is read in two ways is neither asked nor offered.
    if (readingTargets) {
        // The language is part of the key, so equal forms in two languages don't count as one form
        // with two readings.
        auto groupOf = [](const StudyScopePoolItem& item) {
            return toWireId(item.language) + QLatin1Char(':') + SimpleReadingScore::normalize(*item.prompt);
        };
        QHash<QString, QSet<QString>> readings;
        for (const auto* item : source)
            readings[groupOf(*item)].insert(trimmedAnswer(*item).toLower());
        // The readings are complete before anything is erased, so every item of an ambiguous form
        // goes. "Bara" and "bara" are one reading; "bara" and "bera" are two.
        std::erase_if(source, [&](const StudyScopePoolItem* item) { return readings.value(groupOf(*item)).size() > 1; });
    }

    Items targets;
    for (const auto* item : source) {
        if (result.targetIds && !result.targetIds->contains(item->id))
            continue;
        if (excludedIds.contains(item->id))
            continue;
        targets.push_back(item);
    }
    // The later filter keeps this order and rounds are taken from the front, so this shuffle
    // decides which targets are asked.
    std::shuffle(targets.begin(), targets.end(), draw);

    // Only the words nearest each language's target band.
    if (readingTargets) {
        // A language without a target of its own aims at band 1.
        auto distance = [&](const StudyScopePoolItem* item) {
            const auto target = readingTargets->find(item->language);
            return std::abs(bands.value(item) - (target == readingTargets->end() ? 1.0 : target->second));
        };
        std::map<BiblicalLanguage, double> nearest;
        for (const auto* item : targets) {
            const double d = distance(item);
            const auto found = nearest.find(item->language);
            if (found == nearest.end() || d < found->second)
                nearest[item->language] = d;
        }
        // The margin is measured from the best distance, not from the target. With target 2.4,
        // bands 2 and 3 lie 0.4 and 0.6 away and stay under the limit of 0.9; band 4, at 1.6,
        // goes.
        std::erase_if(targets, [&](const StudyScopePoolItem* item) {
            return distance(item) > nearest.at(item->language) + 0.5;
        });
    }

    std::map<BiblicalLanguage, QStringList> answers;
    for (const auto* item : source) {
        const QString answer = trimmedAnswer(*item);
        QStringList& list = answers[item->language];
        if (!answer.isEmpty() && !list.contains(answer))
            list << answer;
    }
    // One language with two answers is enough to go on; targets in languages with fewer are
    // skipped below. An empty source also ends here.
    if (std::none_of(answers.begin(), answers.end(), [](const auto& entry) { return entry.second.size() >= 2; }))
        throw ZozidivadiRoundBuildException(kTooFewAnswers);

    ZozidivadiRoundSet set;
    for (const auto* item : targets) {
        const QString answer = trimmedAnswer(*item);
        const QStringList& list = answers[item->language];
        if (list.size() < 2)
            continue;
        // Two different strings can still share a reading key, so a list of two or more may offer
        // no distractor.
        const auto distractor = closestDistractor(answer, list, draw);
        if (!distractor)
            continue;
        ZozidivadiRound round;
        round.id = item->id;
        round.prompt = *item->prompt;
        round.answer = answer;
        round.choices = {answer, *distractor};
        std::shuffle(round.choices.begin(), round.choices.end(), draw);
        round.language = item->language;
        round.reference = item->detail;
        round.sourceWord = item->sourceWord;
        set.rounds.push_back(std::move(round));
        if (int(set.rounds.size()) >= count)
            break;
    }

    // Targets may have been empty or all skipped, so the set can still be without rounds at this
    // point.
    requireRoundsForTargets(set.rounds, ZozidivadiRoundBuildException(kNoRounds), result, &ZozidivadiRound::strongKey);
    return set;
}

} // namespace zyv
