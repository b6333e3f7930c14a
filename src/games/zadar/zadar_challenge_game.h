#pragma once

#include "games/zadar/zadar_song.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <random>
#include <vector>

namespace zyv {

// One blanked word of a challenge run and its three choices.
struct ZadarChallengeBlank {
    static constexpr int64_t kCueLeadMs = 2800;

    QString id;   // song id, "-blank-", word index
    ZadarWord word;
    QStringList choices;   // the word's text and two others, shuffled
    int64_t cuePositionMs = 0;   // from here the choices are offered
    bool answered = false;
    bool revealed = false;
    int64_t wrongGuessCount = 0;

    bool open() const { return !answered && !revealed; }
};

// Which words of a song become blanks, and their choices; fresh random choices on every call.
struct ZadarChallengePlan {
    static constexpr double kShare = 0.4;
    static constexpr int kMaxBlanks = 40;

    ZadarSong song;
    std::vector<ZadarChallengeBlank> blanks;   // by word index

    static ZadarChallengePlan forSong(const ZadarSong& song);
    // The same with a given generator, so that a test can repeat a draw.
    static ZadarChallengePlan forSong(const ZadarSong& song, std::mt19937& random);
    // How many blanks a song with `eligible` eligible words aims at.
    static int targetCount(int eligible);
};

enum class ZadarChallengeAnswerPhase { beforePause, afterPause };
enum class ZadarChallengeAnswerOutcome { correctBeforePause, correctAfterPause, incorrect, timeout, alreadyAnswered, complete };

// One run through a song: the blanks as they are answered or revealed, and the score.
class ZadarChallengeSession {
public:
    static constexpr int64_t kBeforePausePoints = 100;
    static constexpr int64_t kAfterPausePoints = 60;
    static constexpr int64_t kWrongPenalty = 10;
    static constexpr int64_t kTimeoutPenalty = 25;
    static constexpr int64_t kCompletionBonus = 150;

    explicit ZadarChallengeSession(ZadarChallengePlan plan);

    ZadarChallengeAnswerOutcome answer(const QString& text, ZadarChallengeAnswerPhase phase);
    ZadarChallengeAnswerOutcome timeout();

    const ZadarChallengePlan& plan() const { return m_plan; }
    const std::vector<ZadarChallengeBlank>& blanks() const { return m_blanks; }
    std::optional<ZadarChallengeBlank> currentBlank() const;
    bool isComplete() const;

    int64_t score() const { return m_score; }
    int64_t correctAnswers() const { return m_correct; }
    int64_t wrongAnswers() const { return m_wrong; }
    int64_t timeouts() const { return m_timeouts; }
    int64_t currentStreak() const { return m_streak; }
    int64_t bestStreak() const { return m_bestStreak; }
    bool completionBonusAwarded() const { return m_bonusAwarded; }

private:
    void awardCompletionBonusIfNeeded();
    void replaceBlank(const ZadarChallengeBlank& blank);
    void subtract(int64_t points);

    ZadarChallengePlan m_plan;
    std::vector<ZadarChallengeBlank> m_blanks;
    int64_t m_score = 0;
    int64_t m_correct = 0;
    int64_t m_wrong = 0;
    int64_t m_timeouts = 0;
    int64_t m_streak = 0;
    int64_t m_bestStreak = 0;
    bool m_bonusAwarded = false;
};

} // namespace zyv
