/*
 * Chooses what a study leg asks, and closes a leg so that the next can start. For a deck scope the
 * planner returns cards, and lexical identities lead from those cards back to the caller's rounds
 * or board items; other scopes bypass the planner. The pair-game functions narrow a scope to a
 * frequency band and draw entries for it. At a leg's end the session runs the save through the
 * play-result service, and a failure becomes a snack bar with a Retry. State that outlives a call
 * belongs to the session, the services or the page's GamePoolRetry.
 */
#include "features/play/game_flow/study_legs.h"

#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/user_data/vocab_deck_repository.h"
#include "core/user_data/vocab_deck_study_planner.h"
#include "data/bible_repository.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_start_error.h"
#include "features/play/models/game_session.h"
#include "features/play/services/play_result_service.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "platform/errors/user_facing_error.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QHash>
#include <QTimer>

#include <algorithm>
#include <random>

namespace zyv {

namespace {

constexpr auto kContinuationFailureMs = std::chrono::milliseconds(15000);

// Needs scope.deckId to be set, since it is dereferenced unchecked; the caller has already
// returned for a scope without one. A page with no GamePoolRetry has nowhere to remember the
// notice, so none is shown.
void noteUnplayableCards(const GameHookContext& context, const StudyScope& scope, int unplayable)
{
    auto* retry = GamePoolRetry::of(context.widget.data());
    if (!retry)
        return;
    // Deck "d1" in game "viri" gives "d1:viri:unplayable", so the same deck can still give its
    // notice in another game.
    const QString key = *scope.deckId + QLatin1Char(':') + scope.sessionGame.value_or(QString()) +
                        QStringLiteral(":unplayable");
    if (retry->deckNoticeKeys().contains(key))
        return;
    // Recorded before the message is shown, so later batches stay quiet even if the widget is
    // unmounted when the timer fires.
    retry->deckNoticeKeys().insert(key);
    const QString text = QString::number(unplayable) +
                         QStringLiteral(" deck cards did not yield a playable task in this batch. Their progress is unchanged.");
    // After the frame that shows the game; the game may have left its page by then.
    QTimer::singleShot(0, context.widget.data(), [widget = context.widget, text] {
        if (!isGameWidgetMounted(widget.data()))
            return;
        if (auto* host = SnackBarHost::of(widget.data()))
            host->showMessage(text);
    });
}

// Gives the unplayed branch the same task type as saveLeg; the co_return is what makes this body a
// coroutine.
QCoro::Task<> savedNothing()
{
    co_return;
}

// Takes both pointers by value so that the coroutine frame shares ownership of service and result
// while the save is suspended.
QCoro::Task<> saveLeg(std::shared_ptr<PlayResultService> results, std::shared_ptr<const GameResult> result)
{
    co_await results->saveResult(std::move(result));
}

} // namespace

// Groups the rounds by lexical identity, offers the planner only the deck cards that have a group,
// then turns each planned card into one round index. With keys A, B, A and a deck of A and C, the
// groups are A: 0, 2 and B: 1; only A is eligible, the result is 0 or 2, and C counts as
// unplayable. The result follows the plan's order and can be shorter than count.
std::vector<size_t> scheduleAnswerableRoundIndices(const GameHookContext& context, const StudyScope& scope,
                                                   const std::vector<std::optional<QString>>& roundKeys, int count,
                                                   LanguageSkill skill, int minimumTargetCount)
{
    std::vector<size_t> all(roundKeys.size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    // Outside a deck every index is returned in order, and count is not applied.
    if (scope.source != StudyScopeSource::deck || !scope.deckId)
        return all;

    auto* pools = context.services.find<StudyScopePoolBuilder>();
    const std::shared_ptr<VocabDeckStudyPlanner> planner = pools ? pools->dependencies().deckPlanner : nullptr;
    const std::shared_ptr<VocabDeckRepository> decks = pools ? pools->dependencies().deckRepository : nullptr;
    // Without a planner or repository the first count rounds are played: ten rounds and a count of
    // 4 give 0 to 3. The max with 0 keeps a negative count from wrapping to a huge size_t.
    if (!planner || !decks) {
        all.resize(std::min(all.size(), size_t(std::max(count, 0))));
        return all;
    }
    const std::vector<VocabDeckItem> items = decks->items(*scope.deckId);

    QHash<QString, std::vector<size_t>> groups;
    for (size_t i = 0; i < roundKeys.size(); ++i) {
        // A round without a key cannot be matched to a card, so a deck study leaves it out.
        if (!roundKeys[i] || roundKeys[i]->trimmed().isEmpty())
            continue;
        groups[StudyScopePoolResult::lexicalIdentity(*roundKeys[i])].push_back(i);
    }
    QStringList eligible;
    // Matching goes by identity, but the planner receives the key as the deck spells it.
    for (const VocabDeckItem& item : items) {
        if (groups.contains(StudyScopePoolResult::lexicalIdentity(item.strongsKey)))
            eligible << item.strongsKey;
    }

    VocabDeckPlanOptions options;
    options.eligibleKeys = eligible;
    options.minimumTargetCount = minimumTargetCount;
    const std::vector<VocabDeckItem> plan = planner->planItems(*scope.deckId, count, skill, options);

    const std::optional<VocabDeck> deck = decks->deck(*scope.deckId);
    const int unplayable = int(items.size()) - int(eligible.size());
    if (unplayable > 0 && deck && deck->studyOrderMode == VocabDeckStudyOrderMode::randomMastery && context.mounted())
        noteUnplayableCards(context, scope, unplayable);

    std::mt19937 random{std::random_device{}()};
    std::vector<size_t> out;
    for (const VocabDeckItem& item : plan) {
        // A planned card without a group is skipped. Groups come into being only through
        // push_back, so one that is found has at least one index and front() below is valid.
        const auto group = groups.constFind(StudyScopePoolResult::lexicalIdentity(item.strongsKey));
        if (group == groups.constEnd())
            continue;
        std::vector<size_t> shuffled = *group;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        out.push_back(shuffled.front());
    }
    return out;
}

QString boardPoolItemKey(const StudyScopePoolItem& item)
{
    if (item.sourceWord && item.sourceWord->strongsKey)
        return *item.sourceWord->strongsKey;
    return item.id;
}

// Filters the pool to answerable items, schedules those, and marks the scheduled ones as targets.
// boardPoolItemKey serves the filter, the scheduling and the required keys alike, so all three
// must keep using it to agree on an item.
StudyScopePoolResult scheduleBoardPool(const GameHookContext& context, const StudyScope& scope,
                                       const StudyScopePoolResult& pool, int count,
                                       const QSet<QString>& answerableIdentities, int minimumTargets)
{
    std::vector<StudyScopePoolItem> candidates;
    for (const StudyScopePoolItem& item : pool.items) {
        if (answerableIdentities.contains(StudyScopePoolResult::lexicalIdentity(boardPoolItemKey(item))))
            candidates.push_back(item);
    }
    const std::vector<StudyScopePoolItem> scheduled = scheduleAnswerableRounds<StudyScopePoolItem>(
        context, scope, candidates, count,
        [](const StudyScopePoolItem& item) -> std::optional<QString> { return boardPoolItemKey(item); },
        LanguageSkill::vocabulary, minimumTargets);

    StudyScopePoolResult out;
    out.type = pool.type;
    out.items = pool.items;
    out.fieldDemands = pool.fieldDemands;
    // A deck may have just one card to ask, so its minimum drops to 1; other scopes keep the
    // pool's own.
    out.minimumItems = scope.source == StudyScopeSource::deck ? 1 : pool.minimumItems;
    QSet<QString> targets;
    QStringList keys;
    for (const StudyScopePoolItem& item : scheduled) {
        targets.insert(item.id);
        keys << boardPoolItemKey(item);
    }
    out.targetIds = targets;
    // Keys are narrowed only where the pool already required some; otherwise the list stays empty.
    if (!pool.requiredTargetKeys.isEmpty())
        out.requiredTargetKeys = keys;
    return out;
}

QCoro::Task<std::vector<LexiconEntry>> lxxEntriesForPairGame(StudyScopePoolBuilder pools, int count,
                                                             StudyScope scope)
{
    if (scope.source == StudyScopeSource::deck || scope.languageCode)
        co_return std::vector<LexiconEntry>{};
    std::shared_ptr<BibleRepository> corpus = pools.dependencies().repository;
    // Asks for more than count because the frequency filter below drops entries: 50 requests 400,
    // 150 requests 600. The result can still fall short of count.
    const std::vector<LexiconEntry> entries = co_await corpus->lxxLexiconEntries(std::max(400, 4 * count));
    std::vector<LexiconEntry> out;
    for (const LexiconEntry& entry : entries) {
        if (int(out.size()) >= count)
            break;
        if (entryMatchesFrequencyScope(entry, scope))
            out.push_back(entry);
    }
    co_return out;
}

// With a given draw, limit is not passed on, so that draw settles its own size.
QCoro::Task<StudyScopePoolResult> drawPairGamePool(ServiceContainer& services, const PairGamePoolDraw& given,
                                                   int limit, StudyScope scope)
{
    if (given)
        return given(std::move(scope));
    return services.getShared<StudyScopePoolBuilder>()->vocabularyStrongPool(std::move(scope), limit);
}

QCoro::Task<std::vector<LexiconEntry>> drawPairGameLxx(ServiceContainer& services, const PairGameLxxDraw& given,
                                                       int limit, StudyScope scope)
{
    if (given)
        return given(std::move(scope));
    // The builder is copied into the coroutine's parameter, so the running task does not depend on
    // a reference to the service.
    return lxxEntriesForPairGame(*services.getShared<StudyScopePoolBuilder>(), limit, std::move(scope));
}

// Ranges, when present, replace the single minimum and maximum. Bounds are inclusive, and a
// missing frequency counts as 0: it fails a minimum of 8 but passes a scope with only a maximum of
// 8.
bool entryMatchesFrequencyScope(const LexiconEntry& entry, const StudyScope& scope)
{
    const int64_t frequency = entry.dstrFreq.value_or(0);
    if (!scope.frequencyRanges.empty()) {
        return std::any_of(scope.frequencyRanges.begin(), scope.frequencyRanges.end(), [&](const FrequencyRange& r) {
            return (!r.min || frequency >= *r.min) && (!r.max || frequency <= *r.max);
        });
    }
    return (!scope.minFrequency || frequency >= *scope.minFrequency) &&
           (!scope.maxFrequency || frequency <= *scope.maxFrequency);
}

StudyScope pairGameDifficultyScope(const StudyScope& scope, int difficulty)
{
    if (scope.source == StudyScopeSource::deck || scope.difficulty == StudyDifficulty::adaptive ||
        !scope.frequencyRanges.empty() || scope.minFrequency || scope.maxFrequency)
        return scope;
    StudyScopeChanges changes;
    // Neighbouring bands overlap: a frequency of 22 fits difficulties 2, 3 and 4. The clamp turns
    // 0 into 1 and 9 into 5, so the default branch is difficulty 5 alone.
    switch (std::clamp(difficulty, 1, 5)) {
    case 1:
        changes.minFrequency = 50;
        break;
    case 2:
        changes.minFrequency = 20;
        break;
    case 3:
        changes.minFrequency = 8;
        changes.maxFrequency = 100;
        break;
    case 4:
        changes.maxFrequency = 25;
        break;
    default:
        changes.maxFrequency = 8;
        break;
    }
    return scope.copyWith(changes);
}

QCoro::Task<> completeStudySession(const GameHookContext& context, GameSession& session)
{
    std::shared_ptr<PlayResultService> results = context.services.getShared<PlayResultService>();
    // A leg left before any answer or point (a new focus, a new scope) was no play: it stores no
    // result, so that the plays and scores on the game home count only legs that were played.
    const bool played = session.answeredCount() > 0 || session.score() > 0;
    // Captures by value because this function only returns the task, and its locals may be gone
    // when the session calls back.
    return session.completeStudySession([results, played](std::shared_ptr<const GameResult> result) {
        return played ? saveLeg(results, std::move(result)) : savedNothing();
    });
}

void showStudyContinuationFailure(const GameHookContext& context, const GameSession& session,
                                  std::exception_ptr error, std::function<void()> retry)
{
    if (isFailureOf<StaleScoreSnapshot>(error))
        return;
    const QString text = currentExceptionText(error);
    // Once the session is committed, the failure concerns the next leg; before that, it concerns
    // the save itself.
    const QString message = session.studySessionCommitted()
                                ? QStringLiteral("The previous session was saved. Unable to prepare the next session: ") + text
                                : QStringLiteral("Unable to save this session. Your pending answers are retained: ") + text;
    auto* host = SnackBarHost::of(context.widget.data());
    if (!host)
        return;
    // Clears what the host still shows, such as the message of an earlier failed retry.
    host->hide();
    // A message with an action waits for the learner, whatever its duration.
    host->showMessage(message, kContinuationFailureMs, SnackBarAction{QStringLiteral("Retry"), std::move(retry)});
}

} // namespace zyv
