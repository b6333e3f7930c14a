#pragma once

#include "core/user_data/user_data_enums.h"

#include <QString>

#include <chrono>
#include <deque>
#include <optional>

namespace zyv {

// The outcome of one placed field.
struct PlacementSegmentResult {
    LanguageSkill skill = LanguageSkill::reading;
    int score = 500;          // 80..950
    double confidence = 0.75;
    int sampleCount = 16;
    int correctCount = 0;
    int questionCount = 0;
    QString sessionId;        // "placement-" + epoch milliseconds

    int level() const;
};

// A small adaptive staircase on the 0..1000 scale: picks the level of the next question, moves a
// running score after each answer by a step that depends on speed, and says when it has seen enough.
class PlacementEstimator {
public:
    static constexpr int minimumQuestions = 8;

    explicit PlacementEstimator(std::optional<int> initialScore = std::nullopt, int maximumQuestions = 14);

    void answer(bool correct, std::optional<std::chrono::milliseconds> elapsed = std::nullopt);
    bool shouldStop() const;
    int score() const;
    PlacementSegmentResult finish(const QString& sessionId, LanguageSkill skill) const;

    int maximumQuestions() const { return m_maximumQuestions; }
    int currentLevel() const { return m_currentLevel; }
    int answeredCount() const { return m_answeredCount; }
    int correctCount() const { return m_correctCount; }
    int rawScore() const { return m_rawScore; }

    // Half away from zero, as every score step rounds.
    static int roundScore(double value);

private:
    int m_maximumQuestions = 14;
    int m_currentLevel = 2;
    int m_correctCount = 0;
    int m_answeredCount = 0;
    int m_rawScore = 500;
    std::deque<int> m_recentBands;   // oldest first, at most four
};

} // namespace zyv
