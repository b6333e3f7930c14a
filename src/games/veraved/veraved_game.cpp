/*
 * Turns a Hebrew word-form pool into root-recognition rounds. The pool's targets are grouped into
 * families by Strong's key, families with fewer than two consonantally different forms fall out,
 * and each remaining family gets its own root plus wrong roots drawn from the whole root map. All
 * draws use one generator in a fixed order, so moving or adding a shuffle changes what a seeded
 * run yields. The methods of a round only derive scoring facts from its finished fields.
 */
#include "games/veraved/veraved_game.h"
#include "platform/records/text_presence.h"

#include "features/play/rounds/reading_alike_keys.h"
#include "features/play/rounds/round_draw.h"
#include "features/play/rounds/round_set.h"

#include <algorithm>

namespace zyv {

namespace {

const QString kNoFamilies =
    QStringLiteral("VERAVED needs Strong families with roots and multiple forms. Broaden Study Scope and try again.");
const QString kNoRounds = QStringLiteral("VERAVED could not build root-identification rounds from this Study Scope.");

constexpr int kMaxForms = 3;
// With the right root this makes at most four choices.
constexpr int kMaxDistractors = 3;

// An empty result means the item belongs to no family, and the grouping skips it.
QString familyKey(const StudyScopePoolItem& item)
{
    return item.sourceWord && item.sourceWord->strongsKey ? item.sourceWord->strongsKey->trimmed() : QString();
}

// The items point into the target list held by fromPool, so a family must not outlive that call.
struct Family {
    QString key;
    std::vector<const StudyScopePoolItem*> items;
};

} // namespace

QString VeravedRound::contentId() const
{
    return QStringLiteral("root-family:") + strongKey;
}

QString VeravedRound::promptText() const
{
    QStringList texts;
    for (const auto& form : forms)
        texts << form.text;
    return texts.join(QLatin1Char(' '));
}

// A form without a source word adds nothing, so the list can be shorter than the forms, or empty.
QStringList VeravedRound::requiredWordIds() const
{
    QStringList out;
    for (const auto& form : forms) {
        if (!form.sourceWord)
            continue;
        const QString id = QString::number(form.sourceWord->wordId);
        if (!out.contains(id))
            out << id;
    }
    return out;
}

QString VeravedRoundSet::consonantalKey(const QString& text)
{
    const QString trimmed = text.trimmed();
    QString out;
    out.reserve(trimmed.size());
    for (const QChar c : trimmed)
        if (!isHebrewCombiningMark(c.unicode()))
            out.append(c);
    // Dropping a mark at either end can leave a space outermost, hence the second trim.
    return out.trimmed();
}

std::vector<const StudyScopePoolItem*> VeravedRoundSet::distinctConsonantalForms(
    const std::vector<const StudyScopePoolItem*>& items)
{
    std::vector<const StudyScopePoolItem*> out;
    QSet<QString> seen;
    for (const auto* item : items) {
        const QString key = consonantalKey(item->prompt.value_or(QString()));
        if (key.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        out.push_back(item);
    }
    return out;
}

VeravedRoundSet VeravedRoundSet::fromPool(const StudyScopePoolResult& result, const QSet<QString>& excludedIds,
                                          const QHash<QString, QString>& glosses, const QHash<QString, QString>& roots,
                                          int count, std::mt19937* random)
{
    if (const auto tooSmall = result.recoveryMessage())
        throw VeravedRoundBuildException(*tooSmall);
    std::mt19937 own;
    std::mt19937& draw = roundDraw(random, own);

    // Hebrew forms with a code whose family has a root, grouped by family in first-seen order.
    const std::vector<StudyScopePoolItem> targets = result.targets();
    std::vector<Family> families;
    QHash<QString, size_t> familyOf;
    for (const auto& item : targets) {
        if (item.language != BiblicalLanguage::hebrew || !hasText(item.prompt) || !hasText(item.answer))
            continue;
        const QString key = familyKey(item);
        if (key.isEmpty() || roots.value(key).trimmed().isEmpty())
            continue;
        // The map stores an index, not a pointer, because push_back may move the families. The
        // size read before the push is the index of the new entry.
        auto found = familyOf.constFind(key);
        if (found == familyOf.cend()) {
            found = familyOf.insert(key, families.size());
            families.push_back({key, {}});
        }
        families[*found].items.push_back(&item);
    }
    std::vector<Family> usable;
    // Forms that differ only in points or accents count as one here, so a family of three such
    // spellings is not usable.
    for (auto& family : families)
        if (distinctConsonantalForms(family.items).size() >= 2)
            usable.push_back(std::move(family));
    std::shuffle(usable.begin(), usable.end(), draw);

    // One spelling per root that reads alike; the map has no order of its own, so the spellings
    // are sorted first (a seeded draw repeats) and the first of each key is kept.
    QStringList spellings;
    for (const QString& root : roots)
        if (const QString trimmed = root.trimmed(); !trimmed.isEmpty())
            spellings << trimmed;
    std::sort(spellings.begin(), spellings.end());
    QStringList rootChoices;
    QSet<QString> rootKeys;
    // Since the list is sorted, the spelling kept for each key does not depend on the hash order.
    for (const QString& spelling : spellings) {
        const QString key = rootAnswerKey(spelling);
        if (!rootKeys.contains(key)) {
            rootKeys.insert(key);
            rootChoices << spelling;
        }
    }
    std::shuffle(rootChoices.begin(), rootChoices.end(), draw);

    if (usable.empty() || rootChoices.size() < 2)
        throw VeravedRoundBuildException(kNoFamilies);

    VeravedRoundSet set;
    // A skipped family does not use up the count; the loop goes on to the next one.
    for (const auto& family : usable) {
        if (int(set.rounds.size()) >= count)
            break;
        const QString root = roots.value(family.key).trimmed();
        if (root.isEmpty())
            continue;
        VeravedRound round;
        round.id = family.key + QLatin1Char(':') + root;
        if (excludedIds.contains(round.id))
            continue;
        QStringList distractors;
        // Compared by reading key and not by text, since the list may hold another spelling of
        // this same root, which would be a second right answer.
        const QString rootKey = rootAnswerKey(root);
        for (const QString& other : rootChoices)
            if (rootAnswerKey(other) != rootKey)
                distractors << other;
        std::shuffle(distractors.begin(), distractors.end(), draw);
        // The family's own spelling goes in, because isCorrect compares the text exactly. With six
        // distinct root keys there are five distractors, three are kept, and the learner sees four
        // choices.
        round.choices << root;
        for (qsizetype i = 0; i < distractors.size() && i < kMaxDistractors; ++i)
            round.choices << distractors[i];
        std::shuffle(round.choices.begin(), round.choices.end(), draw);
        if (round.choices.size() < 2)
            continue;
        const auto forms = distinctConsonantalForms(family.items);
        // The prompt can be dereferenced: items without one were dropped while grouping.
        for (size_t i = 0; i < forms.size() && i < size_t(kMaxForms); ++i)
            round.forms.push_back({forms[i]->prompt->trimmed(), forms[i]->sourceWord});
        round.strongKey = family.key;
        round.root = root;
        round.language = BiblicalLanguage::hebrew;
        if (const auto gloss = glosses.constFind(family.key); gloss != glosses.cend())
            round.gloss = gloss->trimmed();
        set.rounds.push_back(std::move(round));
    }

    // Rounds are matched to the pool's targets by Strong's key, so strongKey must stay as the
    // corpus words carry it.
    requireRoundsForTargets(set.rounds, VeravedRoundBuildException(kNoRounds), result, &VeravedRound::strongKey);
    return set;
}

} // namespace zyv
