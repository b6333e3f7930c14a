/*
 * Builds odd-one-out rounds from a pool of word forms and scores how alike two written forms look.
 * fromPool keeps the usable items, groups them into families by language and Strong's key, and
 * makes at most one round per family: three of its forms plus a similar-looking form of another
 * family in the same language. Pool items, forms and families are linked by plain pointers, so
 * each list is finished before the next one points into it, while the rounds take copies. The
 * shuffles share one generator, so an equal starting state with equal arguments repeats the same
 * rounds.
 */
#include "games/vivevi/vivevi_game.h"

#include "features/play/game_flow/scoring_hooks.h"
#include "features/play/rounds/choice_content_id.h"
#include "features/play/rounds/round_draw.h"
#include "features/play/rounds/round_set.h"
#include "shared/widgets/lexicon_copy_texts.h"

#include <QHash>

#include <algorithm>

namespace zyv {

namespace {

// Both the number of family forms shown and the least number of distinct consonantal keys that
// makes a family eligible. With the odd form a round has four choices; the screen states that
// number and the word "Three" on its own, so a change here must reach it too.
constexpr int kShownForms = 3;

// A usable pool item with the texts every step compares, worked out once per build.
struct Form {
    const StudyScopePoolItem* item = nullptr;
    QString prompt;         // trimmed
    QString consonantal;    // consonantalKey of the prompt
};

using Forms = std::vector<const Form*>;

// Holds forms of one language only, because familyKey puts the language in the key; fromPool
// relies on this when it reads the language from a single form.
struct Family {
    QString key;
    Forms forms;   // pool order
};

// Dereferences sourceWord and strongsKey unchecked, so call it only on items that passed the
// filter in fromPool. The language prefix keeps equal keys of two languages apart.
QString familyKey(const StudyScopePoolItem& item)
{
    return toWireId(item.language) + QLatin1Char(':') + item.sourceWord->strongsKey->trimmed();
}

// The first form of each trimmed text.
Forms distinctPromptForms(const Forms& forms)
{
    Forms out;
    QSet<QString> seen;
    for (const Form* form : forms) {
        if (seen.contains(form->prompt))
            continue;
        seen.insert(form->prompt);
        out.push_back(form);
    }
    return out;
}

// Of the distinct texts, the first form of each non-empty consonantal key.
Forms distinctConsonantalForms(const Forms& forms)
{
    Forms out;
    QSet<QString> seen;
    for (const Form* form : distinctPromptForms(forms)) {
        if (form->consonantal.isEmpty() || seen.contains(form->consonantal))
            continue;
        seen.insert(form->consonantal);
        out.push_back(form);
    }
    return out;
}

Forms ofLanguage(const Forms& forms, BiblicalLanguage language)
{
    Forms out;
    for (const Form* form : forms)
        if (form->item->language == language)
            out.push_back(form);
    return out;
}

// Counts distinct letters, not occurrences: "aab" and "aac" share one letter, however often it
// repeats.
int sharedLetterCount(const QString& a, const QString& b)
{
    QSet<QChar> inA(a.begin(), a.end());
    QSet<QChar> counted;
    for (const QChar c : b)
        if (inA.contains(c))
            counted.insert(c);
    return int(counted.size());
}

// "abc" gives "ab" and "bc"; a text shorter than two characters gives an empty set, which
// intersects nothing.
QSet<QString> pairs(const QString& text)
{
    QSet<QString> out;
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        out.insert(text.mid(i, 2));
    return out;
}

bool sharesConsecutivePair(const QString& a, const QString& b)
{
    return pairs(a).intersects(pairs(b));
}

// The other families' forms of the language, most alike first; equal scores in random order.
Forms rankedOddCandidates(const Forms& shown, BiblicalLanguage language, const std::vector<const Family*>& others,
                          std::mt19937& random)
{
    // Only the three shown forms are compared against, not the whole family, since the player sees
    // no others.
    QSet<QString> familyKeys;
    for (const Form* form : shown)
        familyKeys.insert(form->consonantal);
    Forms candidates;
    for (const Family* other : others)
        for (const Form* form : distinctConsonantalForms(ofLanguage(other->forms, language)))
            candidates.push_back(form);
    // Shuffling has to come before the stable sort, which keeps equal scores in the order it finds
    // them.
    std::shuffle(candidates.begin(), candidates.end(), random);
    std::vector<std::pair<int, const Form*>> scored;
    scored.reserve(candidates.size());
    for (const Form* form : candidates)
        scored.emplace_back(ViveviRoundSet::distractorSimilarityScore(form->consonantal, familyKeys), form);
    // Compares the score alone; comparing whole pairs would order equal scores by pointer and undo
    // the shuffle.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Forms out;
    out.reserve(scored.size());
    for (const auto& [score, form] : scored)
        out.push_back(form);
    return out;
}

// Labels by item key: the trimmed text, and where two forms read alike, the text with its verse
// reference. None when two labels would still be equal.
std::optional<QHash<QString, QString>> labelsFor(const Forms& forms)
{
    // Counted before any label is made, so that both forms of a pair get the suffix. For the texts
    // A, B, C, A the two A forms are extended by their detail, or by their item id when there is
    // none, while B and C stay bare.
    QHash<QString, int> uses;
    for (const Form* form : forms)
        ++uses[form->prompt];
    QHash<QString, QString> out;
    QSet<QString> seen;
    for (const Form* form : forms) {
        QString label = form->prompt;
        if (uses.value(form->prompt) > 1)
            label += QStringLiteral(" \u00B7 ") + (hasText(form->item->detail) ? *form->item->detail : form->item->id);
        // An answer is judged by its label text, so two equal labels would make two buttons
        // correct; the caller skips the family instead.
        if (seen.contains(label))
            return std::nullopt;
        seen.insert(label);
        out.insert(form->item->id, label);
    }
    return out;
}

bool inRange(char32_t c, char32_t first, char32_t last)
{
    return c >= first && c <= last;
}

} // namespace

QString ViveviRoundSet::consonantalKey(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        // Dropped by code point because the switch below lists no mark categories. Hebrew letters
        // start at U+05D0, just past the first range, so a pointed word keeps its letters and
        // loses its points.
        if (inRange(c, 0x0591, 0x05C7) || inRange(c, 0x0300, 0x036F))
            continue;
        if (QChar::isSpace(c))
            continue;
        switch (QChar::category(c)) {
        case QChar::Punctuation_Connector:
        case QChar::Punctuation_Dash:
        case QChar::Punctuation_Open:
        case QChar::Punctuation_Close:
        case QChar::Punctuation_InitialQuote:
        case QChar::Punctuation_FinalQuote:
        case QChar::Punctuation_Other:
        case QChar::Symbol_Math:
        case QChar::Symbol_Currency:
        case QChar::Symbol_Modifier:
        case QChar::Symbol_Other:
            continue;
        default:
            break;
        }
        out.append(QString::fromUcs4(&c, 1));
    }
    return out.toLower();
}

// Each test passes if any one family key meets it, and the first test passed decides; letters
// shared with different keys are not added up. Against the key "bca", "bxy" scores 0 by its first
// letter, "cbd" scores 1 through "b" and "c", and "xyz" scores 10. An empty candidate key also
// gives 10.
int ViveviRoundSet::distractorSimilarityScore(const QString& candidateKey, const QSet<QString>& familyKeys)
{
    const bool anyFirstLetter = std::any_of(familyKeys.begin(), familyKeys.end(), [&](const QString& key) {
        return !key.isEmpty() && !candidateKey.isEmpty() && key.front() == candidateKey.front();
    });
    if (anyFirstLetter)
        return 0;
    if (std::any_of(familyKeys.begin(), familyKeys.end(),
                    [&](const QString& key) { return sharedLetterCount(candidateKey, key) >= 2; }))
        return 1;
    if (std::any_of(familyKeys.begin(), familyKeys.end(),
                    [&](const QString& key) { return sharesConsecutivePair(candidateKey, key); }))
        return 2;
    return 10;
}

QStringList ViveviRound::labels() const
{
    QStringList out;
    for (const auto& choice : choices)
        out << choice.label;
    return out;
}

QString ViveviRound::promptText() const
{
    return labels().join(QLatin1Char(' '));
}

// Unlike promptText, this does not change with the shuffled display order.
QString ViveviRound::contentId() const
{
    return sortedChoiceContentId(QStringLiteral("form-comparison"), choices);
}

// Takes in only the two Strong's keys, family first, so rounds that contrast the same families
// through different forms feed it the same input.
QString ViveviRound::unitId() const
{
    return scoringOpaqueId(QStringLiteral("family-contrast"),
                           json::array({familyStrongKey.toStdString(), oddStrongKey.toStdString()}));
}

QStringList ViveviRound::requiredWordIds() const
{
    QStringList out;
    for (const auto& choice : choices) {
        const QString id = QString::number(choice.sourceWord.wordId);
        if (!out.contains(id))
            out << id;
    }
    return out;
}

ViveviRoundSet ViveviRoundSet::fromPool(const StudyScopePoolResult& result, const QSet<QString>& excludedIds,
                                        int count, std::mt19937* random)
{
    if (const auto tooSmall = result.recoveryMessage())
        throw ViveviRoundBuildException(*tooSmall);
    std::mt19937 own;
    std::mt19937& draw = roundDraw(random, own);

    // Usable forms, grouped by family in order of first appearance.
    std::vector<Form> forms;
    forms.reserve(result.items.size());
    for (const auto& item : result.items) {
        // The prompt becomes the label, and familyKey needs the source word and its key. An item
        // without an answer is dropped too, though no round shows that text.
        if (!hasText(item.prompt) || !hasText(item.answer) || !item.sourceWord || !hasText(item.sourceWord->strongsKey))
            continue;
        const QString prompt = item.prompt->trimmed();
        forms.push_back({&item, prompt, consonantalKey(prompt)});
    }
    // Families keep pointers into the finished list of forms; adding a form after this point could
    // move the list and leave them dangling.
    std::vector<Family> families;
    QHash<QString, size_t> familyOf;
    for (const Form& form : forms) {
        const QString key = familyKey(*form.item);
        auto found = familyOf.constFind(key);
        if (found == familyOf.cend()) {
            // An index is stored rather than a pointer because the vector of families still grows
            // in this loop.
            found = familyOf.insert(key, families.size());
            families.push_back({key, {}});
        }
        families[*found].forms.push_back(&form);
    }

    std::vector<const Family*> eligible;
    for (const Family& family : families)
        if (int(distinctConsonantalForms(family.forms).size()) >= kShownForms)
            eligible.push_back(&family);
    // Decides which families are used when there are more than count asks for; without it the
    // earliest in the pool would always win.
    std::shuffle(eligible.begin(), eligible.end(), draw);
    // Two families overall are enough to pass here, even in different languages; whether a family
    // has a partner in its own language is settled inside the loop.
    if (eligible.empty() || families.size() < 2)
        throw ViveviRoundBuildException(kNoFamilies);

    const auto& targets = result.targetIds;
    ViveviRoundSet set;
    for (const Family* family : eligible) {
        Forms own = distinctConsonantalForms(family->forms);
        std::shuffle(own.begin(), own.end(), draw);
        const BiblicalLanguage language = own.front()->item->language;

        std::vector<const Family*> others;
        for (const Family& other : families) {
            if (other.key == family->key)
                continue;
            if (std::any_of(other.forms.begin(), other.forms.end(),
                            [&](const Form* f) { return f->item->language == language; }))
                others.push_back(&other);
        }
        std::shuffle(others.begin(), others.end(), draw);
        if (others.empty())
            continue;

        // Eligibility guarantees at least this many forms, and the shuffle above makes it a random
        // three of them.
        Forms shown(own.begin(), own.begin() + kShownForms);
        const Form* odd = nullptr;
        // Takes the most similar candidate allowed. With target ids set, only a target may be the
        // odd form, so a less similar one can win; if none qualifies, the family gives no round.
        for (const Form* candidate : rankedOddCandidates(shown, language, others, draw)) {
            if (!targets || targets->contains(candidate->item->id)) {
                odd = candidate;
                break;
            }
        }
        if (!odd)
            continue;

        Forms asked = shown;
        asked.push_back(odd);
        const auto labels = labelsFor(asked);
        if (!labels || !labels->contains(odd->item->id))
            continue;

        ViveviRound round;
        for (const Form* form : asked)
            round.choices.push_back({form->item->id, labels->value(form->item->id), form->item->language,
                                     *form->item->sourceWord});
        std::shuffle(round.choices.begin(), round.choices.end(), draw);
        round.id = family->key + QStringLiteral("|odd:") + odd->item->id;
        // An excluded id drops the family for this call; the next-best odd form is not tried.
        if (excludedIds.contains(round.id))
            continue;
        round.familyStrongKey = own.front()->item->sourceWord->strongsKey->trimmed();
        round.oddStrongKey = odd->item->sourceWord->strongsKey->trimmed();
        round.answer = labels->value(odd->item->id);
        round.language = language;
        set.rounds.push_back(std::move(round));
        if (int(set.rounds.size()) >= count)
            break;
    }

    requireRoundsForTargets(set.rounds, ViveviRoundBuildException(kNoRounds), result, &ViveviRound::oddStrongKey);
    return set;
}

} // namespace zyv
