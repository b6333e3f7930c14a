/*
 * Turns a pool of study words into the rounds of one drive, each a prompt with three answers dealt
 * over the lanes, and sets how far apart the gates stand. buildDivavRoundSet chooses the pool and
 * narrows the scope by difficulty, waits for the pool, builds rounds through fromPool and
 * fromItems, then has them scheduled. One key per word runs through it all: duplicates, exclusions
 * and deck targets are matched by it. A pool that cannot fill three lanes ends in a
 * DivavRoundBuildException, which a study leg with exclusions answers by building once more
 * without them.
 */
#include "games/divav/divav_game.h"

#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "features/play/rounds/round_draw.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "ui/service_container.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace zyv {

namespace {

// The word's trimmed Strong's key, or the item's id when that key is absent or blank. Pool items
// and deck targets both go through here, so their keys can be compared in fromItems.
QString poolItemKey(const StudyScopePoolItem& item)
{
    if (item.sourceWord && item.sourceWord->strongsKey) {
        const QString key = item.sourceWord->strongsKey->trimmed();
        if (!key.isEmpty())
            return key;
    }
    return item.id.trimmed();
}

// The reading pool answers a Hebrew word with its written (ketiv) form's transliteration where it
// has one, yet the drive shows the pointed read form: the answer is the reading of what is shown.
QString renderingOf(const StudyScopePoolItem& item)
{
    // Applies only when the prompt equals the word's original text after trimming; a prompt that
    // shows another form keeps the pool's own answer.
    if (item.type == StudyScopePoolType::transliteration && item.sourceWord && item.sourceWord->transliteration
        && item.prompt && item.prompt->trimmed() == item.sourceWord->originalWord.trimmed()) {
        const QString reading = item.sourceWord->transliteration->trimmed();
        if (!reading.isEmpty())
            return reading;
    }
    return item.answer.value_or(QString()).trimmed();
}

} // namespace

QString toText(DivavLane lane)
{
    switch (lane) {
    case DivavLane::left:
        return QStringLiteral("DivavLane.left");
    case DivavLane::center:
        return QStringLiteral("DivavLane.center");
    case DivavLane::right:
        return QStringLiteral("DivavLane.right");
    }
    return {};
}

// Relies on the enum running left, center, right from 0: -1 gives left and 5 gives right.
DivavLane divavLaneAt(int index)
{
    return DivavLane(std::clamp(index, 0, 2));
}

// The reference points into choices, so it holds only while the round lives and its choices are
// unchanged.
const DivavChoice& DivavRound::correctChoice() const
{
    for (const DivavChoice& choice : choices)
        if (choice.isCorrect)
            return choice;
    throw std::logic_error("a DIVAV round without its answer");
}

QString DivavRound::lexicalKey() const
{
    if (word && word->strongsKey && !word->strongsKey->trimmed().isEmpty())
        return word->strongsKey->trimmed();
    return key;
}

// Reduces the pool to one item per key before any round is dealt. An item with a blank key, term
// or rendering is dropped before its key is marked as seen, so a later complete item with the same
// key can still be taken.
DivavRoundSet DivavRoundSet::fromPool(const StudyScopePoolResult& pool, int count, const QSet<QString>& excludedRoundIds,
                                      std::mt19937* random)
{
    std::vector<DivavVocabularyItem> items;
    QSet<QString> seen;
    for (const StudyScopePoolItem& item : pool.items) {
        const QString key = poolItemKey(item);
        const QString term = item.prompt.value_or(QString()).trimmed();
        const QString rendering = renderingOf(item);
        if (key.isEmpty() || term.isEmpty() || rendering.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        items.push_back({key, term, rendering, item.language, item.sourceWord});
    }
    // No set means that any item may become a round, while an empty set would let none through and
    // end in kNoRoundText.
    std::optional<QSet<QString>> targetKeys;
    if (pool.targetIds) {
        targetKeys.emplace();
        for (const StudyScopePoolItem& target : pool.targets())
            targetKeys->insert(poolItemKey(target));
    }
    DivavRoundSet set = fromItems(items, excludedRoundIds, count, targetKeys, random);
    QStringList keys;
    for (const DivavRound& round : set.rounds)
        keys << round.lexicalKey();
    pool.requireScheduledTargets(keys);
    return set;
}

DivavRoundSet DivavRoundSet::fromItems(const std::vector<DivavVocabularyItem>& items, const QSet<QString>& excludedKeys,
                                       int count, const std::optional<QSet<QString>>& targetKeys, std::mt19937* random)
{
    // Declared here because the reference below may refer to it and is used to the end of the
    // method.
    std::mt19937 own;
    std::mt19937& draw = roundDraw(random, own);
    std::vector<DivavVocabularyItem> usable;
    for (const DivavVocabularyItem& item : items) {
        DivavVocabularyItem trimmed = item;
        trimmed.key = item.key.trimmed();
        trimmed.term = item.term.trimmed();
        trimmed.rendering = item.rendering.trimmed();
        if (trimmed.key.isEmpty() || trimmed.term.isEmpty() || trimmed.rendering.isEmpty()
            || excludedKeys.contains(trimmed.key))
            continue;
        usable.push_back(std::move(trimmed));
    }
    // Shuffled before the rounds are cut off at count, so a large pool gives a different selection
    // each time, not its first words.
    std::shuffle(usable.begin(), usable.end(), draw);

    // Answer-side texts of each language, distinct, in first-seen order.
    std::map<BiblicalLanguage, QStringList> terms, renderings;
    // Built after the exclusions but before the target filter: an excluded word supplies no wrong
    // answers, while a word that is not a target still does. Keeping the lists by language keeps
    // the three answers of a gate in one language.
    for (const DivavVocabularyItem& item : usable) {
        QStringList& t = terms[item.language];
        if (!t.contains(item.term))
            t << item.term;
        QStringList& r = renderings[item.language];
        if (!r.contains(item.rendering))
            r << item.rendering;
    }
    // One language with three distinct renderings is enough to go on. Terms are not counted here;
    // a word whose drawn direction lacks answers is passed over in the loop below.
    const bool qualifies = std::any_of(renderings.begin(), renderings.end(),
                                       [](const auto& entry) { return entry.second.size() >= 3; });
    if (usable.size() < 3 || !qualifies)
        throw DivavRoundBuildException(kTooFewAnswersText);

    DivavRoundSet set;
    std::uniform_int_distribution<int> direction(0, 1);
    for (const DivavVocabularyItem& item : usable) {
        if (targetKeys && !targetKeys->contains(item.key))
            continue;
        // Counts the rounds made, not the items tried, so skipped words are made up for by later
        // ones. A count of 0 stops at once and ends in kNoRoundText.
        if (int(set.rounds.size()) >= count)
            break;
        // 0: the gloss (or sound) above the road, the terms in the lanes; 1: the other way round.
        const bool termPrompt = direction(draw) == 1;
        const QString answer = termPrompt ? item.rendering : item.term;
        // Leaves out every text equal to the answer; as the lists hold distinct texts, the three
        // lanes then differ from one another.
        std::vector<QString> distractors;
        for (const QString& text : termPrompt ? renderings[item.language] : terms[item.language])
            if (text != answer)
                distractors.push_back(text);
        if (distractors.size() < 2)
            continue;
        std::shuffle(distractors.begin(), distractors.end(), draw);
        std::vector<QString> answers{answer, distractors[0], distractors[1]};
        // Without this second shuffle the answer would stand in the left lane at every gate.
        std::shuffle(answers.begin(), answers.end(), draw);

        DivavRound round;
        round.key = item.key;
        round.prompt = termPrompt ? item.term : item.rendering;
        round.answer = answer;
        round.language = item.language;
        // Only the side that shows the original-language term gets a language; the gloss or
        // transliteration side stays without one.
        if (termPrompt)
            round.promptLanguage = item.language;
        else
            round.choiceLanguage = item.language;
        round.word = item.word;
        // Answers shuffled to b, a, c with the answer a put b left, a center and c right, and flag
        // only the center choice.
        for (int lane = 0; lane < 3; ++lane)
            round.choices.push_back({DivavLane(lane), answers[size_t(lane)], answers[size_t(lane)] == answer,
                                     round.choiceLanguage});
        set.rounds.push_back(std::move(round));
    }
    if (set.rounds.empty())
        throw DivavRoundBuildException(kNoRoundText);
    return set;
}

StudyScope DivavRoundSet::lexicalScopeForDifficulty(const StudyScope& scope, int difficulty)
{
    StudyScopeChanges changes;
    changes.formSource = StudyFormSource::lexical;
    if (scope.source == StudyScopeSource::deck || scope.difficulty == StudyDifficulty::adaptive)
        return scope.copyWith(changes);
    struct Window {
        std::optional<int> min, max;
    };
    // Indexed by difficulty minus 1: level 1 asks for a frequency of at least 120, level 3 for 25
    // to 160, level 5 for at most 35. A scope with its own minimum of 50 at level 3 keeps 50 and
    // takes 160 as its maximum.
    static const Window kWindows[] = {{120, {}}, {80, {}}, {25, 160}, {{}, 85}, {{}, 35}};
    const Window& window = kWindows[std::clamp(difficulty, 1, 5) - 1];
    changes.minFrequency = scope.minFrequency ? scope.minFrequency : window.min;
    changes.maxFrequency = scope.maxFrequency ? scope.maxFrequency : window.max;
    return scope.copyWith(changes);
}

std::vector<double> DivavRoundSet::gateDistances(int difficulty, int count, std::mt19937* random)
{
    std::mt19937 own;
    std::mt19937& draw = roundDraw(random, own);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int d = std::clamp(difficulty, 1, 5);
    std::vector<double> out;
    double at = 400;
    for (int i = 0; i < count; ++i) {
        // At level 3 a draw of 0.5 gives 650 + 144 - 16 = 778, so the second gate stands at 1178.
        // At level 5 the gaps run from 690 up to 834.
        if (i > 0)
            at += 650 + 72 * (1 + 2 * unit(draw)) - 8 * (d - 1);
        out.push_back(at);
    }
    return out;
}

QCoro::Task<DivavRoundSet> buildDivavRoundSet(
    DivavDriveRequest request, std::function<QCoro::Task<StudyScopePoolResult>(StudyScope scope, bool reading)> pool)
{
    const bool reading = DivavRoundSet::isReadingVariant(request.difficulty);
    // A copy, so clearing the shared set in the retry below leaves this one as it was. Outside a
    // study leg in a focus scope it is empty and the retry cannot happen.
    const QSet<QString> excluded = request.study && request.excluded && request.scope.source == StudyScopeSource::focus
                                       ? *request.excluded
                                       : QSet<QString>();
    StudyScopeChanges game;
    game.sessionGame = reading ? QStringLiteral("divav-reading") : QStringLiteral("divav");
    const StudyScope scope =
        DivavRoundSet::lexicalScopeForDifficulty(request.scope, request.difficulty).copyWith(game);
    // The builder is copied into the closure, and the closure is kept in this coroutine's own
    // parameter, so both last through the wait on the pool.
    if (!pool) {
        const StudyScopePoolBuilder builder = request.context.services.get<StudyScopePoolBuilder>();
        pool = [builder](StudyScope s, bool r) {
            return r ? builder.transliterationPool(std::move(s), DivavRoundSet::kPoolLimit)
                     : builder.vocabularyStrongPool(std::move(s), DivavRoundSet::kPoolLimit);
        };
    }
    const StudyScopePoolResult items = co_await pool(scope, reading);
    if (items.isTooSmall())
        throw DivavRoundBuildException(items.recoveryMessage().value_or(DivavRoundSet::kTooFewAnswersText));
    // A deck asks for as many rounds as it has targets, because fromPool checks the targets
    // against the rounds built; the cut to kRoundCount comes with the scheduling below.
    const int count = request.scope.source == StudyScopeSource::deck ? int(items.targets().size())
                                                                      : DivavRoundSet::kRoundCount;
    DivavRoundSet built;
    try {
        built = DivavRoundSet::fromPool(items, count, excluded);
    } catch (const DivavRoundBuildException&) {
        // With nothing excluded a second build would draw on the same words, so the error goes on
        // to the caller. Otherwise the set is cleared through the pointer, which the screen that
        // passed it sees too, and the new rounds are returned without the scheduling step.
        if (!request.study || excluded.isEmpty())
            throw;
        // Too little left after the words already answered: this leg plays the whole pool again.
        request.excluded->clear();
        co_return DivavRoundSet::fromPool(items, DivavRoundSet::kRoundCount);
    }
    // The screen may have closed during the wait for the pool, and the scheduling below works with
    // its context.
    if (!request.context.mounted())
        throw StaleScoreSnapshot();
    DivavRoundSet scheduled;
    // A word without a Strong's key is handed over with no key. The result may be empty even
    // though built was not, so the caller has to check it.
    scheduled.rounds = scheduleAnswerableRounds<DivavRound>(
        request.context, request.scope, built.rounds, DivavRoundSet::kRoundCount,
        [](const DivavRound& round) -> std::optional<QString> {
            if (round.word && round.word->strongsKey)
                return round.word->strongsKey;
            return std::nullopt;
        },
        reading ? LanguageSkill::reading : LanguageSkill::vocabulary);
    co_return scheduled;
}

} // namespace zyv
