/*
 * Turns a pool of study words into multiple-choice questions, each asking for the gloss of one
 * word among four. The helpers at the top reduce an item to a normalised Strong's key and a part
 * of speech. These facts group the targets, so that a word is asked once, and fill gloss tables
 * per language and part of speech, from which the wrong choices are drawn. The random draws share
 * one generator and a fixed order, so moving a draw changes what a seed replays.
 */
#include "games/zidiz/zidiz_game.h"
#include "platform/records/text_presence.h"

#include "core/progression/scoring_v2/score_field_key.h"
#include "features/play/rounds/answer_similarity.h"
#include "features/play/rounds/round_draw.h"
#include "features/play/rounds/round_set.h"

#include <QHash>

#include <algorithm>
#include <map>
#include <unordered_map>

namespace zyv {

namespace {

constexpr int kChoiceCount = 4;
constexpr int kDistractorCount = kChoiceCount - 1;

// One offered gloss and the normalised keys that carry it; no two choices of a table share a gloss.
struct GlossChoice {
    QString gloss;
    std::vector<QString> strongKeys;   // insertion order, unique
    const GameAnswerSimilarity::Text* prepared = nullptr;
};

// Keeps glosses in the order first added, with an index from gloss to position. The prepared texts
// are borrowed, so a table must not outlive the map that owns them.
struct GlossTable {
    std::vector<GlossChoice> choices;
    QHash<QString, size_t> index;

    void add(const QString& gloss, const QString& key, const GameAnswerSimilarity::Text* prepared)
    {
        // A gloss met again adds only its key: "god" under H0410 and then H0430 stays one choice
        // with both keys, and so is barred for either word.
        if (auto found = index.constFind(gloss); found != index.cend()) {
            auto& keys = choices[*found].strongKeys;
            if (std::find(keys.begin(), keys.end(), key) == keys.end())
                keys.push_back(key);
            return;
        }
        index.insert(gloss, choices.size());
        choices.push_back({gloss, {key}, prepared});
    }
    int size() const { return int(choices.size()); }
};

// An empty key matches nothing, or words without a key would bar each other's glosses.
bool sharesStrong(const std::vector<QString>& keys, const QString& key)
{
    return !key.isEmpty() && std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Prefers the source word's key; a missing or blank one falls back to the item's id, put through
// the same normalisation so that both forms can compare equal.
QString strongKeyOf(const StudyScopePoolItem& item)
{
    if (item.sourceWord && hasText(item.sourceWord->strongsKey))
        return zidizNormalizedStrongKey(item.sourceWord->strongsKey->trimmed());
    return zidizNormalizedStrongKey(item.id);
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Cuts prefixes off the front in this order: number and "=", a colon in second place, a leading A,
// G or H. "HVqp3ms" loses its H, the letter run "Vqp" is not all capitals, and the first letter
// "V" is the result; a run of capitals such as "CONJ" is taken whole. An empty remainder gives
// none.
std::optional<QString> partOfSpeechFromSegment(const QString& piece)
{
    QString text = piece.trimmed();
    // A lexicon-style "H1234=N..." piece names its part of speech after the "=".
    if (text.size() >= 4 && (text.at(0) == u'A' || text.at(0) == u'G' || text.at(0) == u'H')
        && isAsciiDigit(text.at(1))) {
        qsizetype at = 2;
        while (at < text.size() && isAsciiDigit(text.at(at)))
            ++at;
        if (at + 1 < text.size() && text.at(at) == u'=')
            text = text.mid(at + 1).trimmed();
    }
    if (text.size() > 1 && text.at(1) == u':')
        text.remove(1, 1);
    if (text.isEmpty())
        return std::nullopt;
    if (text.at(0) == u'A' || text.at(0) == u'G' || text.at(0) == u'H') {
        text.remove(0, 1);
        if (text.isEmpty())
            return std::nullopt;
    }
    qsizetype run = 0;
    while (run < text.size() && isAsciiLetter(text.at(run)))
        ++run;
    const QString letters = text.left(run);
    if (run >= 2 && letters == letters.toUpper())
        return letters;
    return text.left(1);
}

bool isListedPartOfSpeech(const QString& value)
{
    static const QStringList listed = {QStringLiteral("N"),    QStringLiteral("V"),   QStringLiteral("A"),
                                       QStringLiteral("ADV"),  QStringLiteral("CONJ"), QStringLiteral("PREP"),
                                       QStringLiteral("PRT"),  QStringLiteral("P"),   QStringLiteral("T")};
    return listed.contains(value.toUpper());
}

} // namespace

QString zidizVocabularyUnitId(BiblicalLanguage language, const QString& key)
{
    return scoringLanguageLetter(language) + QStringLiteral(":vocabulary:") + key;
}

std::optional<QString> zidizMorphologyOf(const StudyScopePoolItem& item)
{
    if (item.morphology)
        return item.morphology;
    if (item.sourceWord)
        return item.sourceWord->morphology;
    return std::nullopt;
}

QString ZidizRound::unitId() const
{
    return zidizVocabularyUnitId(language, id);
}

// Splits the code at slashes, backslashes and plus signs and reads the pieces from the back. For
// "HNcmsc/Sp3ms" the last piece gives "S", which is not listed and is only remembered; the piece
// before it gives "N", which is returned.
std::optional<QString> zidizPartOfSpeechFromMorphology(const std::optional<QString>& code)
{
    if (!hasText(code))
        return std::nullopt;
    QStringList pieces;
    const QString trimmed = code->trimmed();
    qsizetype from = 0;
    // Runs one step past the end, so that the last piece is closed as if a separator followed.
    // Empty pieces, as between two separators, are dropped.
    for (qsizetype at = 0; at <= trimmed.size(); ++at) {
        if (at < trimmed.size() && trimmed.at(at) != u'/' && trimmed.at(at) != u'\\' && trimmed.at(at) != u'+')
            continue;
        const QString piece = trimmed.mid(from, at - from).trimmed();
        if (!piece.isEmpty())
            pieces << piece;
        from = at + 1;
    }
    std::optional<QString> firstMet;
    for (auto it = pieces.crbegin(); it != pieces.crend(); ++it) {
        const auto value = partOfSpeechFromSegment(*it);
        if (!value)
            continue;
        if (isListedPartOfSpeech(*value))
            return value;
        if (!firstMet)
            firstMet = value;
    }
    return firstMet;
}

// Makes the spellings of one number compare equal: "H430", "h0430" and "H00430" all become
// "H0430". What follows the letter suffix is dropped; text that does not start as the pattern asks
// comes back trimmed and in upper case.
QString zidizNormalizedStrongKey(const QString& key)
{
    // "^([HG])0*([0-9]+)([A-Z]*)", anchored at the start only; written out, as it runs per item.
    const QString upper = key.trimmed().toUpper();
    if (upper.size() < 2 || (upper.at(0) != u'H' && upper.at(0) != u'G') || !isAsciiDigit(upper.at(1)))
        return upper;
    qsizetype end = 1;
    while (end < upper.size() && isAsciiDigit(upper.at(end)))
        ++end;
    qsizetype start = 1;
    // Stops one short of the end, so that a number made of zeros keeps a digit and "H000" becomes
    // "H0000".
    while (start < end - 1 && upper.at(start) == u'0')
        ++start;
    qsizetype letters = end;
    while (letters < upper.size() && upper.at(letters) >= u'A' && upper.at(letters) <= u'Z')
        ++letters;
    // Padding only lengthens: "H7" becomes "H0007", while five digits such as "H12345" stay as
    // they are.
    return upper.left(1) + upper.mid(start, end - start).rightJustified(4, u'0') + upper.mid(end, letters - end);
}

// The excluded and target ids limit what is asked, not what may serve as a distractor. The draws
// run in this order: one item per group, the order of the targets, then for a target that gets
// that far its distractors and the order of its choices.
ZidizRoundSet ZidizRoundSet::fromPool(const StudyScopePoolResult& result, const QSet<QString>& excludedIds, int count,
                                      ZidizBuildOptions options)
{
    std::mt19937 own;
    std::mt19937& random = roundDraw(options.random, own);

    // R1: the distractor source.
    const auto& source = result.choiceItems ? *result.choiceItems : result.items;
    std::vector<const StudyScopePoolItem*> distractorSource;
    for (const auto& item : source)
        if (hasText(item.prompt) && hasText(item.answer))
            distractorSource.push_back(&item);

    // The normalised key and part of speech of an item, worked out once per build.
    struct ItemFacts {
        QString key;
        std::optional<QString> partOfSpeech;
    };
    // Keyed by address: when the choices are the pool's own items, an item used as both target and
    // distractor is parsed once.
    std::unordered_map<const StudyScopePoolItem*, ItemFacts> facts;
    facts.reserve(source.size() + result.items.size());
    auto factsOf = [&facts](const StudyScopePoolItem& item) -> const ItemFacts& {
        auto found = facts.find(&item);
        if (found == facts.end())
            found = facts.emplace(&item, ItemFacts{strongKeyOf(item), zidizPartOfSpeechFromMorphology(zidizMorphologyOf(item))})
                        .first;
        return found->second;
    };

    // R2: targets grouped by language and normalised key, groups in first-seen order.
    std::vector<std::vector<const StudyScopePoolItem*>> groups;
    QHash<QString, size_t> groupIndex;
    for (const auto& item : result.items) {
        if (result.targetIds && !result.targetIds->contains(item.id))
            continue;
        if (!hasText(item.prompt) || !hasText(item.answer) || excludedIds.contains(item.id))
            continue;
        const QString& key = factsOf(item).key;
        // An item whose key is empty is grouped by its raw id, so that keyless items do not all
        // fall into one group.
        const QString groupKey = toWireId(item.language) + u':' + (key.isEmpty() ? item.id : key);
        auto found = groupIndex.constFind(groupKey);
        if (found == groupIndex.cend()) {
            found = groupIndex.insert(groupKey, groups.size());
            groups.emplace_back();
        }
        groups[*found].push_back(&item);
    }

    // R3: one item per group, then the targets shuffled.
    std::vector<const StudyScopePoolItem*> targets;
    targets.reserve(groups.size());
    for (const auto& group : groups)
        targets.push_back(group[std::uniform_int_distribution<size_t>(0, group.size() - 1)(random)]);
    std::shuffle(targets.begin(), targets.end(), random);

    // R4: gloss tables per language and per language and part of speech; each gloss prepared once.
    // Node-based, so the pointers the tables keep survive later insertions.
    std::unordered_map<QString, GameAnswerSimilarity::Text> prepared;
    auto preparedFor = [&prepared](const QString& gloss) -> const GameAnswerSimilarity::Text* {
        auto found = prepared.find(gloss);
        if (found == prepared.end())
            found = prepared.emplace(gloss, GameAnswerSimilarity::prepare(gloss)).first;
        return &found->second;
    };
    std::map<BiblicalLanguage, GlossTable> byLanguage;
    QHash<QString, GlossTable> byPartOfSpeech;
    auto partKey = [](BiblicalLanguage language, const QString& part) {
        return toWireId(language) + u':' + part;
    };
    for (const auto* item : distractorSource) {
        const QString& gloss = *item->answer;
        const ItemFacts& known = factsOf(*item);
        const auto* text = preparedFor(gloss);
        byLanguage[item->language].add(gloss, known.key, text);
        if (known.partOfSpeech)
            byPartOfSpeech[partKey(item->language, *known.partOfSpeech)].add(gloss, known.key, text);
    }

    // R5.
    const bool anyLanguage = std::any_of(byLanguage.begin(), byLanguage.end(),
                                         [](const auto& entry) { return entry.second.size() >= kChoiceCount; });
    // Counted per language, as the choices of a question share one: three Hebrew and three Greek
    // glosses make six, yet this still throws.
    if (!anyLanguage)
        throw ZidizRoundBuildException(
            QStringLiteral("ZIDIZ needs at least four distinct glosses. Broaden Study Scope and try again."));

    ZidizRoundSet set;
    // A target without enough distractors is passed over and the next one tried, so fewer than
    // count questions come out only when the targets run out.
    for (const auto* target : targets) {
        if (int(set.rounds.size()) >= count)
            break;
        // R6: the candidate list and the admissible distractors.
        const auto language = byLanguage.find(target->language);
        if (language == byLanguage.end() || language->second.size() < kChoiceCount)
            continue;
        const ItemFacts& known = factsOf(*target);
        const GlossTable* candidates = &language->second;
        // The narrower list needs four glosses, since the target's own may be one of them. The
        // choice is final: if confusable glosses then leave fewer than three, the target is
        // skipped, not tried again on the whole language.
        if (known.partOfSpeech) {
            const auto found = byPartOfSpeech.constFind(partKey(target->language, *known.partOfSpeech));
            if (found != byPartOfSpeech.cend() && found->size() >= kChoiceCount)
                candidates = &*found;
        }
        const QString& gloss = *target->answer;
        const QString& key = known.key;
        const auto* targetText = preparedFor(gloss);
        QStringList admissible;
        for (const auto& choice : candidates->choices) {
            // Another gloss under the target's key would be a second right answer, so it is barred
            // along with the same text and anything too similar.
            if (choice.gloss == gloss || sharesStrong(choice.strongKeys, key)
                || GameAnswerSimilarity::areConfusing(*choice.prepared, *targetText))
                continue;
            admissible << choice.gloss;
            if (options.answerabilityOnly && admissible.size() == kDistractorCount)
                break;
        }
        // R7, R8.
        if (!options.answerabilityOnly)
            std::shuffle(admissible.begin(), admissible.end(), random);
        if (admissible.size() < kDistractorCount)
            continue;
        QStringList choices{gloss};
        // The list was shuffled above, so its first three are a random pick, except in the
        // answerability test, where they keep list order.
        choices << admissible.mid(0, kDistractorCount);
        std::shuffle(choices.begin(), choices.end(), random);

        // R9.
        ZidizRound round;
        round.id = target->id;
        round.prompt = *target->prompt;
        round.answer = gloss;
        round.choices = choices;
        round.language = target->language;
        round.reference = target->detail;
        round.sourceWord = target->sourceWord;
        round.strongKey = key;
        round.morphology = zidizMorphologyOf(*target);
        round.assessable = true;
        set.rounds.push_back(std::move(round));
    }

    // R10, R11.
    requireRoundsForTargets(set.rounds,
                            ZidizRoundBuildException(
                                QStringLiteral("ZIDIZ could not build rounds from this Study Scope.")),
                            result, &ZidizRound::strongKey);
    return set;
}

} // namespace zyv
