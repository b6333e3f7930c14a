#pragma once

#include "core/user_data/user_data_enums.h"
#include "platform/json/json.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

namespace zyv {

struct MorphCodeResolution;

// The constant difficulty profile of one field family: its policy version, the skill it serves
// and the choice count of the family's usual question.
struct SimpleDifficultyProfile {
    const char* policyVersion;
    LanguageSkill skill;
    int referenceChoices;

    // The rating at which a learner meets a question of the band halfway above chance.
    static double anchor(int band);

    static const SimpleDifficultyProfile& vocabulary();
    static const SimpleDifficultyProfile& reading();
    static const SimpleDifficultyProfile& morphology();
    static const SimpleDifficultyProfile& comprehension();
    // The profile that the evidence template selects; vocabulary for every template not named.
    static const SimpleDifficultyProfile& forTemplate(const QString& templateId);
    // The default profile of a skill.
    static const SimpleDifficultyProfile& forSkill(LanguageSkill skill);
};

// The rating of one field while retained evidence is replayed; it lives for one replay only.
class SimpleFieldScore {
public:
    static constexpr int64_t kRecountWindowMs = 86400000;

    explicit SimpleFieldScore(const SimpleDifficultyProfile& profile);
    // A score as a replay left it, for a replay that goes on from a checkpoint.
    static SimpleFieldScore restore(const SimpleDifficultyProfile& profile, double rating, int observationCount,
                                    QSet<QString> units, QSet<int> bands, QHash<QString, int64_t> lastCountedAt);

    // The expected first-attempt success; "Invalid recognition difficulty" for a rating that is
    // not finite, a band outside 1..5 or fewer than 2 choices.
    static double expectedSuccess(int band, int choiceCount, double rating);
    // Counts one answer, or ignores it when it is not fresh or its unit was counted within 24 h.
    void observe(int64_t atMs, int band, int choiceCount, bool firstAttemptCorrect, bool fresh, const QString& unitKey);
    double confidence() const;

    const SimpleDifficultyProfile& difficultyProfile() const { return *m_profile; }
    double rating() const { return m_rating; }
    int observationCount() const { return m_observationCount; }
    const QSet<QString>& units() const { return m_units; }
    const QSet<int>& bands() const { return m_bands; }
    const QHash<QString, int64_t>& lastCountedAt() const { return m_lastCountedAt; }

private:
    const SimpleDifficultyProfile* m_profile;
    double m_rating = 500.0;
    int m_observationCount = 0;
    QSet<QString> m_units;
    QSet<int> m_bands;
    QHash<QString, int64_t> m_lastCountedAt;
};

// Reading: the decoding band of a written word and its knowledge unit.
struct SimpleReadingScore {
    static QString normalize(const QString& text);
    static std::optional<int> band(const QString& text, BiblicalLanguage language);
    static std::optional<QString> unit(const QString& text, BiblicalLanguage language);
    static std::optional<int> retainedBand(const json& evidence);
};

// Morphology: the band of a resolved code and the unit of one parse question.
struct SimpleMorphologyScore {
    // The fixed band of a dimension; none for "whole" and for names outside the table.
    static std::optional<int> dimensionBand(const QString& dimension);
    static std::optional<int> parseBand(const MorphCodeResolution& resolution);
    // "Invalid morphology question" for an empty word, a band outside 1..5 or a dimension whose
    // fixed band is another.
    static QString unit(const QString& word, const QString& dimension, int band);
    static std::optional<int> retainedBand(const json& evidence);
};

// Comprehension: sentences with fixed bands.
struct SimpleComprehensionScore {
    static std::optional<int> sentenceBand(const QString& sentenceId);
    static std::optional<int> retainedBand(const json& evidence);
};

} // namespace zyv
