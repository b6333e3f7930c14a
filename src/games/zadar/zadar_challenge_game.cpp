/*
 * Picks the blanks of a song challenge and keeps the score of one run through them. A plan filters
 * the song's words, draws a share of them at random with no two neighbours, and gives each three
 * choices. A session then works on its own copy of those blanks in word order: the first open one
 * is current, and a right answer or a timeout closes it. Once none is open, the completion bonus
 * is paid a single time.
 */
#include "games/zadar/zadar_challenge_game.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zyv {

namespace {

// Goes once through a random order, so the result can fall short of the target: with indexes 2, 3
// and 4 and a target of 2, drawing 3 first rules out both others.
std::vector<ZadarWord> selectNonAdjacentWords(const std::vector<ZadarWord>& eligible, int target, std::mt19937& random)
{
    std::vector<ZadarWord> shuffled = eligible;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    std::vector<ZadarWord> taken;
    for (const auto& word : shuffled) {
        if (int(taken.size()) >= target)
            break;
        const bool beside = std::any_of(taken.begin(), taken.end(), [&word](const ZadarWord& other) {
            return std::llabs(other.index - word.index) <= 1;
        });
        if (!beside)
            taken.push_back(word);
    }
    std::sort(taken.begin(), taken.end(), [](const ZadarWord& a, const ZadarWord& b) { return a.index < b.index; });
    return taken;
}

// Compares normalized forms, so two spellings of one word are not offered together. With fewer
// than two other distinct words the list is shorter than three, which forSong() checks.
QStringList choicesForWord(const ZadarWord& word, const std::vector<ZadarWord>& eligible, std::mt19937& random)
{
    QStringList seen;
    QStringList others;
    for (const auto& candidate : eligible) {
        if (candidate.normalized == word.normalized || seen.contains(candidate.normalized))
            continue;
        seen << candidate.normalized;
        others << candidate.text;
    }
    std::shuffle(others.begin(), others.end(), random);
    QStringList choices{word.text};
    choices << others.mid(0, 2);
    std::shuffle(choices.begin(), choices.end(), random);
    return choices;
}

} // namespace

// 10 words give 4, and 200 give the maximum of 40. Zero words still give 1, which draws nothing
// from an empty list.
int ZadarChallengePlan::targetCount(int eligible)
{
    const int rounded = int(std::lround(eligible * kShare));
    return std::clamp(rounded, 1, kMaxBlanks);
}

ZadarChallengePlan ZadarChallengePlan::forSong(const ZadarSong& song)
{
    std::mt19937 random{std::random_device{}()};
    return forSong(song, random);
}

ZadarChallengePlan ZadarChallengePlan::forSong(const ZadarSong& song, std::mt19937& random)
{
    const std::vector<ZadarWord> words = song.words();
    // This is the highest index only if words() comes in index order. The filter below drops this
    // word and those with index 0 or 1.
    const int64_t lastIndex = words.empty() ? 0 : words.back().index;
    std::vector<ZadarWord> eligible;
    for (const auto& word : words)
        if (word.index > 1 && word.index < lastIndex && word.challengeEligible && !word.normalized.trimmed().isEmpty())
            eligible.push_back(word);
    ZadarChallengePlan plan;
    plan.song = song;
    for (const auto& word : selectNonAdjacentWords(eligible, targetCount(int(eligible.size())), random)) {
        QStringList choices = choicesForWord(word, eligible, random);
        if (choices.size() < 3)
            continue;   // too few distinct words to offer: no blank, and no other word instead
        ZadarChallengeBlank blank;
        blank.id = song.songId + QStringLiteral("-blank-") + QString::number(word.index);
        blank.word = word;
        blank.choices = std::move(choices);
        // A word at 5000 ms is offered from 2200 ms, one at 1000 ms from 0.
        blank.cuePositionMs = std::max<int64_t>(0, word.startMs - ZadarChallengeBlank::kCueLeadMs);
        plan.blanks.push_back(std::move(blank));
    }
    std::stable_sort(plan.blanks.begin(), plan.blanks.end(),
                     [](const ZadarChallengeBlank& a, const ZadarChallengeBlank& b) { return a.word.index < b.word.index; });
    return plan;
}

// m_blanks is copied from the member m_plan, which is declared first and so already holds the
// moved plan. plan() keeps the blanks as dealt.
ZadarChallengeSession::ZadarChallengeSession(ZadarChallengePlan plan) : m_plan(std::move(plan)), m_blanks(m_plan.blanks)
{
}

// The result is a copy: a change to it counts only after replaceBlank() has written it back by id.
std::optional<ZadarChallengeBlank> ZadarChallengeSession::currentBlank() const
{
    for (const auto& blank : m_blanks)
        if (blank.open())
            return blank;
    return std::nullopt;
}

bool ZadarChallengeSession::isComplete() const
{
    return std::none_of(m_blanks.begin(), m_blanks.end(), [](const ZadarChallengeBlank& b) { return b.open(); });
}

void ZadarChallengeSession::awardCompletionBonusIfNeeded()
{
    if (m_bonusAwarded || !isComplete())
        return;
    m_score += kCompletionBonus;
    m_bonusAwarded = true;
}

void ZadarChallengeSession::replaceBlank(const ZadarChallengeBlank& blank)
{
    for (auto& existing : m_blanks)
        if (existing.id == blank.id) {
            existing = blank;
            return;
        }
}

void ZadarChallengeSession::subtract(int64_t points)
{
    m_score = std::max<int64_t>(0, m_score - points);
}

ZadarChallengeAnswerOutcome ZadarChallengeSession::answer(const QString& text, ZadarChallengeAnswerPhase phase)
{
    std::optional<ZadarChallengeBlank> blank = currentBlank();
    if (!blank) {
        awardCompletionBonusIfNeeded();
        return ZadarChallengeAnswerOutcome::complete;
    }
    if (ZadarSong::normalizeText(text) == blank->word.normalized) {
        blank->answered = true;
        replaceBlank(*blank);
        ++m_correct;
        ++m_streak;
        m_bestStreak = std::max(m_bestStreak, m_streak);
        const bool before = phase == ZadarChallengeAnswerPhase::beforePause;
        m_score += before ? kBeforePausePoints : kAfterPausePoints;
        awardCompletionBonusIfNeeded();
        return before ? ZadarChallengeAnswerOutcome::correctBeforePause : ZadarChallengeAnswerOutcome::correctAfterPause;
    }
    // The blank stays open, so the same word can be tried again.
    ++m_wrong;
    m_streak = 0;
    ++blank->wrongGuessCount;
    replaceBlank(*blank);
    subtract(kWrongPenalty);
    return ZadarChallengeAnswerOutcome::incorrect;
}

ZadarChallengeAnswerOutcome ZadarChallengeSession::timeout()
{
    std::optional<ZadarChallengeBlank> blank = currentBlank();
    if (!blank) {
        awardCompletionBonusIfNeeded();
        return ZadarChallengeAnswerOutcome::complete;
    }
    blank->revealed = true;
    replaceBlank(*blank);
    ++m_timeouts;
    m_streak = 0;
    // The penalty comes before the bonus because the score stops at 0: from 10 points a last
    // timeout gives 0, then 150, where the other order would give 135.
    subtract(kTimeoutPenalty);
    awardCompletionBonusIfNeeded();
    return ZadarChallengeAnswerOutcome::timeout;
}

} // namespace zyv
