#include "games/ruror/ruror_game.h"
#include "platform/records/text_presence.h"

#include "features/play/game_flow/scoring_hooks.h"
#include "features/play/rounds/choice_content_id.h"
#include "features/play/rounds/round_draw.h"
#include "features/play/rounds/round_set.h"
#include "utils/morph_label_resolver.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <variant>

namespace zyv {

namespace {

const QString kBuildFailure = QStringLiteral(
    "ZOZ'OR needs at least three different roots with one morphology value and another root differing in "
    "exactly one parsed dimension. Broaden Study Scope and try again.");

constexpr int kMatchingCount = 3;

// The dimensions whose codes are compared when a single-segment code has no token difference.
constexpr std::array<MorphLabelDimension, 11> kAggregateDimensions = {
    MorphLabelDimension::language, MorphLabelDimension::partOfSpeech, MorphLabelDimension::stem,
    MorphLabelDimension::tenseForm, MorphLabelDimension::voice, MorphLabelDimension::mood,
    MorphLabelDimension::person, MorphLabelDimension::gender, MorphLabelDimension::number,
    MorphLabelDimension::grammaticalCase, MorphLabelDimension::state,
};

QString trimmedPrompt(const StudyScopePoolItem& item)
{
    return item.prompt ? item.prompt->trimmed() : QString();
}

QString trimmedStrongKey(const StudyScopePoolItem& item)
{
    return item.sourceWord && item.sourceWord->strongsKey ? item.sourceWord->strongsKey->trimmed() : QString();
}

struct Difference {
    MorphLabelDimension dimension = MorphLabelDimension::partOfSpeech;
    std::optional<int> segmentIndex;
};

// A segment comparison: equal, one differing dimension, or not comparable.
struct NoDifference {};
struct TooMany {};
using SegmentDifference = std::variant<NoDifference, TooMany, MorphLabelDimension>;

SegmentDifference differenceInSegment(const std::vector<MorphLabelToken>& a, const std::vector<MorphLabelToken>& b)
{
    if (a.size() != b.size())
        return TooMany{};
    std::optional<MorphLabelDimension> found;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].dimension != b[i].dimension)
            return TooMany{};
        if (a[i].code == b[i].code)
            continue;
        if (found)
            return TooMany{};
        found = a[i].dimension;
    }
    if (found)
        return *found;
    return NoDifference{};
}

using Items = std::vector<const StudyScopePoolItem*>;

Items distinctRootItems(const Items& items)
{
    Items out;
    QSet<QString> seen;
    for (const auto* item : items) {
        const QString key = trimmedStrongKey(*item);
        if (key.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        out.push_back(item);
    }
    return out;
}

Items distinctPromptItems(const Items& items)
{
    Items out;
    QSet<QString> seen;
    for (const auto* item : items) {
        const QString prompt = trimmedPrompt(*item);
        if (prompt.isEmpty() || seen.contains(prompt))
            continue;
        seen.insert(prompt);
        out.push_back(item);
    }
    return out;
}

int distinctRootCount(const Items& items)
{
    QSet<QString> roots;
    for (const auto* item : items)
        if (const QString key = trimmedStrongKey(*item); !key.isEmpty())
            roots.insert(key);
    return int(roots.size());
}

// Labels by item key; none when a form is blank or repeats another.
std::optional<QHash<QString, QString>> labelsFor(const Items& items)
{
    QHash<QString, QString> out;
    QSet<QString> seen;
    for (const auto* item : items) {
        const QString label = trimmedPrompt(*item);
        if (label.isEmpty() || seen.contains(label))
            return std::nullopt;
        seen.insert(label);
        out.insert(item->id, label);
    }
    return out;
}

// The codes of one build, each resolved once, with the interpretations they are read against.
class CodeBook {
public:
    explicit CodeBook(const std::vector<MorphCodeInterpretation>& interpretations)
        : m_resolver(interpretations)
    {
        const auto& held = m_resolver.interpretations();
        for (size_t i = 0; i < held.size(); ++i)
            m_byCode.insert(held[i].rawCode.trimmed(), &held[i]);   // a later row replaces an earlier one
    }

    const MorphCodeInterpretation* interpretation(const QString& code) const { return m_byCode.value(code); }

    const MorphCodeResolution& resolve(const QString& code) { return m_resolver.resolveOnce(code); }

    MorphLabelDimensionValue valueFor(const MorphCodeInterpretation& interpretation, MorphLabelDimension dimension) const
    {
        for (const auto& value : m_resolver.dimensionsFor(interpretation))
            if (value.dimension == dimension)
                return value;
        return {dimension, QString(), QString(), false};
    }

    std::optional<Difference> singleDifferingDimension(const QString& a, const MorphCodeInterpretation& ia,
                                                       const QString& b, const MorphCodeInterpretation& ib)
    {
        const auto& ra = resolve(a);
        const auto& rb = resolve(b);
        if (ra.segments.size() != rb.segments.size())
            return std::nullopt;
        std::optional<Difference> found;
        for (size_t i = 0; i < ra.segments.size(); ++i) {
            const auto d = differenceInSegment(ra.segments[i].tokens, rb.segments[i].tokens);
            if (std::holds_alternative<TooMany>(d))
                return std::nullopt;
            if (std::holds_alternative<NoDifference>(d))
                continue;
            if (found)
                return std::nullopt;
            found = Difference{std::get<MorphLabelDimension>(d), int(i)};
        }
        if (found)
            return found;
        if (ra.segments.size() != 1)
            return std::nullopt;
        return aggregateDifference(ia, ib);
    }

    QString labelForDimension(const QString& code, const MorphCodeInterpretation& interpretation,
                              const Difference& difference)
    {
        const auto& resolution = resolve(code);
        std::vector<MorphLabelToken> tokens;
        if (difference.segmentIndex && *difference.segmentIndex < int(resolution.segments.size()))
            tokens = resolution.segments[size_t(*difference.segmentIndex)].tokens;
        else
            tokens = resolution.tokens();
        QStringList labels;
        for (const auto& token : tokens) {
            const QString label = token.label.trimmed();
            if (token.dimension == difference.dimension && !label.isEmpty() && !labels.contains(label))
                labels << label;
        }
        if (!labels.isEmpty())
            return labels.join(QStringLiteral(" / "));
        const auto value = valueFor(interpretation, difference.dimension);
        if (value.code.isEmpty() && value.label.trimmed().isEmpty())
            return QString();
        return MorphLabelResolver::labelFor(value.code, value.label, difference.dimension, &interpretation);
    }

    QString meaningFor(const QString& code)
    {
        QStringList parts;
        for (const auto& segment : resolve(code).segments) {
            QStringList labels;
            for (const auto& token : segment.tokens) {
                const QString label = token.label.trimmed();
                if (!label.isEmpty() && !labels.contains(label))
                    labels << label;
            }
            if (!labels.isEmpty())
                parts << labels.join(QStringLiteral(" - "));
        }
        return parts.isEmpty() ? code : parts.join(QStringLiteral(" / "));
    }

private:
    using CodeMap = std::vector<std::pair<MorphLabelDimension, QString>>;

    CodeMap dimensionCodeMap(const MorphCodeInterpretation& interpretation) const
    {
        CodeMap out;
        for (const auto dimension : kAggregateDimensions) {
            const QString code = valueFor(interpretation, dimension).code.trimmed();
            if (!code.isEmpty())
                out.emplace_back(dimension, code);
        }
        return out;
    }

    std::optional<Difference> aggregateDifference(const MorphCodeInterpretation& ia,
                                                  const MorphCodeInterpretation& ib) const
    {
        const CodeMap a = dimensionCodeMap(ia);
        const CodeMap b = dimensionCodeMap(ib);
        if (a.size() != b.size())
            return std::nullopt;
        auto codeIn = [](const CodeMap& map, MorphLabelDimension dimension) -> const QString* {
            for (const auto& [d, code] : map)
                if (d == dimension)
                    return &code;
            return nullptr;
        };
        for (const auto& [dimension, code] : b)
            if (!codeIn(a, dimension))
                return std::nullopt;
        std::optional<Difference> found;
        for (const auto& [dimension, code] : a) {
            if (*codeIn(b, dimension) == code)
                continue;
            if (found)
                return std::nullopt;
            found = Difference{dimension, std::nullopt};
        }
        return found;
    }

    MorphLabelResolver m_resolver;
    QHash<QString, const MorphCodeInterpretation*> m_byCode;
};

struct CodeGroup {
    QString code;
    const MorphCodeInterpretation* interpretation = nullptr;
    Items items;
    int roots = 0;
    std::array<Items, 3> rootItems;   // the first item of each root, by language
};

struct Candidate {
    QString key;
    Difference difference;
    const CodeGroup* matchingGroup = nullptr;
    const CodeGroup* oddGroup = nullptr;
    Items matching;
    const StudyScopePoolItem* odd = nullptr;
};

constexpr std::array<BiblicalLanguage, 3> kLanguages = {BiblicalLanguage::hebrew, BiblicalLanguage::aramaic,
                                                        BiblicalLanguage::greek};

Items ofLanguage(const Items& items, BiblicalLanguage language)
{
    Items out;
    for (const auto* item : items)
        if (item->language == language)
            out.push_back(item);
    return out;
}

} // namespace

const RurorChoice& RurorRound::oddChoice() const
{
    for (const auto& choice : choices)
        if (choice.label == answer)
            return choice;
    return choices.front();
}

const RurorChoice& RurorRound::matchingChoice() const
{
    for (const auto& choice : choices)
        if (choice.label != answer)
            return choice;
    return choices.front();
}

QString RurorRound::hintText() const
{
    return QStringLiteral("All but one match by ") + dimensionLabel + QLatin1Char('.');
}

std::vector<RurorDifferenceBadge> RurorRound::badges() const
{
    std::vector<RurorDifferenceBadge> out;
    for (const auto& choice : choices)
        out.push_back({choice.differenceLabel, choice.label == answer});
    return out;
}

RurorExplanation RurorRound::explanation() const
{
    const auto& matching = matchingChoice();
    const auto& odd = oddChoice();
    return {QStringLiteral("Odd dimension: ") + dimensionLabel,
            {QStringLiteral("Matching code"), matching.code, matching.meaning},
            {QStringLiteral("Odd code"), odd.code, odd.meaning}};
}

QString RurorRound::promptText() const
{
    QStringList labels;
    for (const auto& choice : choices)
        labels << choice.label;
    return labels.join(QLatin1Char(' '));
}

QString RurorRound::contentId() const
{
    return sortedChoiceContentId(QStringLiteral("morph-comparison"), choices);
}

QString RurorRound::unitId() const
{
    return scoringOpaqueId(QStringLiteral("morph-contrast"),
                           json::array({matchingChoice().code.toStdString(), oddChoice().code.toStdString()}));
}

std::optional<QString> RurorRound::lexicalKey() const
{
    const auto& odd = oddChoice();
    if (!odd.word || !odd.word->strongsKey)
        return std::nullopt;
    return odd.word->strongsKey->trimmed();
}

QStringList RurorRound::requiredWordIds() const
{
    QStringList out;
    for (const auto& choice : choices) {
        if (!choice.word)
            continue;
        const QString id = QString::number(choice.word->wordId);
        if (!out.contains(id))
            out << id;
    }
    return out;
}

RurorRoundSet RurorRoundSet::fromPool(const StudyScopePoolResult& result, const QSet<QString>& excludedIds,
                                      const std::vector<MorphCodeInterpretation>& interpretations, int count,
                                      std::mt19937* random)
{
    if (const auto tooSmall = result.recoveryMessage())
        throw RurorRoundBuildException(*tooSmall);
    std::mt19937 own;
    std::mt19937& draw = roundDraw(random, own);

    CodeBook book(interpretations);

    // Usable items grouped by code in order of first appearance, most roots first.
    std::vector<CodeGroup> groups;
    QHash<QString, size_t> groupOf;
    for (const auto& item : result.items) {
        if (!hasText(item.prompt) || !hasText(item.answer) || trimmedStrongKey(item).isEmpty())
            continue;
        const QString code = item.answer->trimmed();
        const auto* interpretation = book.interpretation(code);
        if (!interpretation)
            continue;
        auto found = groupOf.constFind(code);
        if (found == groupOf.cend()) {
            found = groupOf.insert(code, groups.size());
            groups.push_back({code, interpretation, {}, 0, {}});
        }
        groups[*found].items.push_back(&item);
    }
    for (auto& group : groups) {
        group.roots = distinctRootCount(group.items);
        for (size_t l = 0; l < kLanguages.size(); ++l)
            group.rootItems[l] = distinctRootItems(ofLanguage(group.items, kLanguages[l]));
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const CodeGroup& a, const CodeGroup& b) { return a.roots > b.roots; });

    const auto& targets = result.targetIds;
    std::vector<Candidate> candidates;
    for (const auto& group : groups) {
        std::vector<const CodeGroup*> others;
        for (const auto& other : groups)
            if (&other != &group)
                others.push_back(&other);
        std::shuffle(others.begin(), others.end(), draw);

        // The difference to each other code, worked out on first need.
        std::vector<std::optional<std::optional<Difference>>> differences(others.size());
        std::vector<std::optional<bool>> labelsDiffer(others.size());
        for (size_t l = 0; l < kLanguages.size(); ++l) {
            const Items& roots = group.rootItems[l];
            if (int(roots.size()) < kMatchingCount)
                continue;
            for (size_t o = 0; o < others.size(); ++o) {
                const CodeGroup& other = *others[o];
                if (!differences[o])
                    differences[o] = book.singleDifferingDimension(group.code, *group.interpretation, other.code,
                                                                   *other.interpretation);
                const auto& difference = *differences[o];
                if (!difference)
                    continue;
                // Two codes apart in one dimension can still read alike there (two kinds of
                // conjunction are both "Conjunction"): the learner could not tell the odd one.
                if (!labelsDiffer[o]) {
                    const QString mine = book.labelForDimension(group.code, *group.interpretation, *difference);
                    const QString theirs = book.labelForDimension(other.code, *other.interpretation, *difference);
                    labelsDiffer[o] = !mine.isEmpty() && !theirs.isEmpty() && mine != theirs;
                }
                if (!*labelsDiffer[o])
                    continue;
                Items shuffled = roots;
                std::shuffle(shuffled.begin(), shuffled.end(), draw);
                const Items prompts = distinctPromptItems(shuffled);
                if (int(prompts.size()) < kMatchingCount)
                    continue;
                Items matching(prompts.begin(), prompts.begin() + kMatchingCount);
                QSet<QString> taken;
                for (const auto* item : matching)
                    taken.insert(trimmedPrompt(*item));
                Items odds;
                for (const auto* item : other.rootItems[l]) {
                    if (taken.contains(trimmedPrompt(*item)))
                        continue;
                    if (targets && !targets->contains(item->id))
                        continue;
                    odds.push_back(item);
                }
                std::shuffle(odds.begin(), odds.end(), draw);
                if (odds.empty())
                    continue;
                const auto* odd = odds.front();
                const QString key = label(difference->dimension) + QStringLiteral("|match:") + group.code
                    + QStringLiteral("|odd:") + other.code + QStringLiteral("|oddItem:") + odd->id;
                if (!excludedIds.contains(key))
                    candidates.push_back({key, *difference, &group, &other, std::move(matching), odd});
            }
        }
    }

    std::shuffle(candidates.begin(), candidates.end(), draw);
    RurorRoundSet set;
    QSet<QString> seen;
    for (const auto& candidate : candidates) {
        if (seen.contains(candidate.key))
            continue;
        seen.insert(candidate.key);
        Items items = candidate.matching;
        items.push_back(candidate.odd);
        const auto labels = labelsFor(items);
        if (!labels)
            continue;
        RurorRound round;
        round.id = candidate.key;
        round.dimensionLabel = label(candidate.difference.dimension);
        round.answer = labels->value(candidate.odd->id);
        round.language = candidate.matching.front()->language;
        for (const auto* item : items) {
            const bool odd = item == candidate.odd;
            const CodeGroup& group = odd ? *candidate.oddGroup : *candidate.matchingGroup;
            RurorChoice choice;
            choice.id = item->id;
            choice.label = labels->value(item->id);
            choice.code = group.code;
            choice.meaning = book.meaningFor(group.code);
            choice.differenceLabel = book.labelForDimension(group.code, *group.interpretation, candidate.difference);
            choice.language = item->language;
            choice.word = item->sourceWord;
            round.choices.push_back(std::move(choice));
        }
        std::shuffle(round.choices.begin(), round.choices.end(), draw);
        set.rounds.push_back(std::move(round));
        if (int(set.rounds.size()) >= count)
            break;
    }

    requireRoundsForTargets(set.rounds, RurorRoundBuildException(kBuildFailure), result, &RurorRound::lexicalKey);
    return set;
}

} // namespace zyv
