/*
 * Turns an answer into updated progress by one of two rules. recordResult validates the key and
 * then branches on the deck id: with a deck it hands applyDeckRule to the repository as a
 * callback, without one it reads the state, applies applyMasteryRule and saves. queueResult puts
 * the same call off by handing it to a ScoringSessionBuffer under that buffer's guard. The service
 * holds the repository by reference, so the repository must outlive it.
 */
#include "core/user_data/vocab_mastery_service.h"

#include "core/progression/scoring_v2/scoring_session_buffer.h"
#include "platform/errors/invalid_argument_error.h"
#include "core/user_data/vocab_deck_keys.h"
#include "core/user_data/vocab_mastery_repository.h"
#include "platform/crypto/crypto.h"

#include <algorithm>

namespace zyv {

namespace {
// Takes the answer by value so that the coroutine frame owns it; a lambda that was itself the
// coroutine would lose its captures once the lambda is destroyed.
QCoro::Task<> recordQueued(VocabMasteryService* service, VocabMasteryAnswer answer)
{
    service->recordResult(answer);
    co_return;
}
} // namespace

VocabMasteryService::VocabMasteryService(VocabMasteryRepository& repository, Clock clock)
    : m_repository(repository), m_clock(std::move(clock))
{
}

// From confidence 0, right answers in a row give 0.25, 0.51, 0.77 and then 1.03, clamped to 1.0.
// The third already meets the count and the streak, but 0.77 is below 0.85, so mastery comes with
// the fourth.
VocabItemMastery VocabMasteryService::applyMasteryRule(VocabItemMastery m, bool correct, const UtcTime& now)
{
    // Taken before the increment, because the larger first step of 0.25 depends on the word never
    // having been seen.
    const int64_t previousSeen = m.seenCount;
    m.seenCount += 1;
    if (correct)
        m.correctCount += 1;
    else
        m.missCount += 1;
    m.currentStreak = correct ? m.currentStreak + 1 : 0;
    m.bestStreak = std::max(m.bestStreak, m.currentStreak);
    double confidence = m.confidence;
    if (!correct) {
        confidence -= 0.35;
    } else {
        confidence += previousSeen == 0 ? 0.25 : 0.18;
        if (m.currentStreak >= 2)
            confidence += 0.08;
    }
    m.confidence = std::clamp(confidence, 0.0, 1.0);
    // Recomputed on each answer, so a miss always ends mastery. From 1.0 a miss leaves 0.65; the
    // next right answer gives 0.83 with a streak of 1, and the one after it restores mastery.
    m.mastered = correct && m.confidence >= 0.85 && m.correctCount >= 3 && m.currentStreak >= 2;
    m.lastSeenAt = now;
    m.updatedAt = now;
    return m;
}

VocabDeckItemProgress VocabMasteryService::applyDeckRule(const std::optional<VocabDeckItemProgress>& previous,
                                                         bool correct, bool assisted, const QString& deckId,
                                                         LanguageSkill skill, const QString& strongsKey,
                                                         const UtcTime& now)
{
    // An assisted answer is neither success nor miss, so it leaves the streak and the success
    // counts alone, whether right or wrong.
    const bool success = !assisted && correct;
    const bool miss = !assisted && !correct;
    const bool wasMastered = previous && previous->mastered;
    VocabDeckItemProgress p;
    // The id is created only for a first answer; later ones keep it along with the counters.
    if (previous)
        p = *previous;
    else
        p.progressId = crypto::uuidV4();
    // Only a miss on a mastered card wipes the qualifying successes. Right, miss, right, right
    // reaches three successes with a streak of 2 and masters the card, but a miss after that means
    // three new successes.
    if (miss && wasMastered)
        p.qualifyingSuccesses = 0;
    else if (success)
        p.qualifyingSuccesses += 1;
    if (success)
        p.currentStreak += 1;
    else if (miss)
        p.currentStreak = 0;
    p.mastered = !miss && (wasMastered || (p.qualifyingSuccesses >= 3 && p.currentStreak >= 2));
    p.status = p.mastered ? VocabDeckItemProgressStatus::mastered : VocabDeckItemProgressStatus::learning;
    p.exposureCount += 1;
    if (success)
        p.correctCount += 1;
    if (miss)
        p.missCount += 1;
    p.bestStreak = std::max(p.bestStreak, p.currentStreak);
    p.dueAt.reset();
    p.lastSeenAt = now;
    p.updatedAt = now;
    // The identity is set from the arguments on each call, so that the row is stored under the
    // values the repository looks it up by.
    p.promptMode = VocabPromptMode::lexical;
    p.deckId = deckId;
    p.strongsKey = strongsKey;
    p.skill = skill;
    return p;
}

VocabItemMastery VocabMasteryService::recordResult(const VocabMasteryAnswer& answer)
{
    const auto key = normalizeVocabStrongsKey(answer.strongsKey);
    if (!key)
        throw InvalidArgumentError(QStringLiteral("strongsKey"), QStringLiteral("Invalid Strong key."), answer.strongsKey);
    // Asked here because the path outside decks passes no guard to the repository; the deck path
    // asks it again around its writes.
    if (answer.writeGuard)
        answer.writeGuard();
    const QString deckId = answer.deckId.trimmed();
    if (!deckId.isEmpty()) {
        Clock clock = m_clock;
        // The rule runs inside the repository's transaction and is skipped for a question already
        // counted, in which case the clock is not read either.
        const auto progress = m_repository.updateDeckItemProgress(
            answer.questionKey, deckId, answer.writeGuard, answer.skill, *key,
            [&](const std::optional<VocabDeckItemProgress>& previous) {
                return applyDeckRule(previous, answer.correct, answer.assisted, deckId, answer.skill, *key, clock());
            });
        // Reshapes the deck progress into the type that both paths return. The confidence is
        // simply carried over, as applyDeckRule does not change it.
        VocabItemMastery view;
        view.masteryId = progress.progressId;
        view.strongsKey = *key;
        view.language = answer.language;
        view.skill = answer.skill;
        view.promptMode = VocabPromptMode::lexical;
        view.seenCount = progress.exposureCount;
        view.correctCount = progress.correctCount;
        view.missCount = progress.missCount;
        view.currentStreak = progress.currentStreak;
        view.bestStreak = progress.bestStreak;
        view.confidence = progress.confidence;
        view.mastered = progress.mastered;
        view.lastSeenAt = progress.lastSeenAt;
        view.updatedAt = progress.updatedAt;
        return view;
    }
    const UtcTime now = m_clock();
    // The question key plays no part on this path: recording the same prompt twice counts it
    // twice.
    auto previous = m_repository.masteryForStrong(*key, answer.skill, answer.promptMode);
    if (!previous) {
        previous = VocabItemMastery{};
        previous->masteryId = crypto::uuidV4();
        previous->strongsKey = *key;
        previous->language = answer.language;
        previous->skill = answer.skill;
        previous->promptMode = answer.promptMode;
        previous->updatedAt = now;
    }
    const auto updated = applyMasteryRule(*previous, answer.correct, now);
    m_repository.saveMastery(updated);
    return updated;
}

void VocabMasteryService::queueResult(ScoringSessionBuffer& buffer, VocabMasteryAnswer answer)
{
    // Replaces whatever guard the caller had set with the buffer's own.
    answer.writeGuard = buffer.writeGuard();
    const QString key = answer.questionKey;
    // The lambda copies the answer but holds only a pointer to the service, which must stay alive
    // until the queued work has run.
    buffer.queueLocalProgress(key, [this, answer] { return recordQueued(this, answer); });
}

} // namespace zyv
