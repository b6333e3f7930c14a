#pragma once

#include "core/progression/scoring_v2/practice_target_model.h"
#include "core/progression/scoring_v2/scoring_baseline.h"
#include "platform/json/json.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <vector>

namespace zyv {

// The plain random source of practice draws. Reals have 53 bits of precision.
class PracticeRandomSource {
public:
    virtual ~PracticeRandomSource() = default;
    // Uniform in [0, 1).
    virtual double nextUniform() = 0;
    // Uniform integer from 0 to n - 1; n is at least 1.
    virtual uint64_t nextIndex(uint64_t n) = 0;
};

// std::mt19937_64 underneath; unseeded, it takes its seed from the global generator.
class MersennePracticeRandom final : public PracticeRandomSource {
public:
    explicit MersennePracticeRandom(std::optional<uint64_t> seed = std::nullopt);
    double nextUniform() override;
    uint64_t nextIndex(uint64_t n) override;

private:
    std::mt19937_64 m_engine;
};

// The demand a probe asks for: a quarter band above the target, within 1..5. Selection and the
// verification of a stored selection share this one expression, so equal inputs compare equal.
double practiceProbeDemand(double target);

struct VocabularyPracticeCandidate {
    QString contentId;
    BiblicalLanguage language = BiblicalLanguage::hebrew;

    QString unitId() const;
};

struct VocabularyPracticeSupport {
    double target = 1.0;
    std::set<int> bands;
    int candidateCount = 0;
    bool hasSavedTarget = false;
    bool hasRetainedEvidence = false;

    bool targetUnavailable() const;
    bool noHarderCandidates() const;
    // Whether the floor band of a demand, and its ceiling band when it is fractional, are missing.
    static bool isTargetUnavailable(double target, const std::set<int>& bands);
};

struct VocabularyPracticeDraw {
    VocabularyPracticeCandidate candidate;
    double requestedDemand = 1.0;
    int actualBand = 1;
    bool probe = false;
    double conditionalPoolDrawProbability = 0.0;
    int remainingCandidates = 0;

    json toJson() const;
};

// The words drawn for one pool, with how and why each was drawn.
class VocabularyPracticeSelection {
public:
    VocabularyPracticeSelection(QString baselineChecksum, std::optional<QString> answerableSupportFingerprint,
                                std::vector<VocabularyPracticeDraw> draws,
                                std::map<BiblicalLanguage, VocabularyPracticeSupport> support, bool manual,
                                PracticeTargetReconstruction reconstruction, int unmappedCandidates);

    const std::vector<VocabularyPracticeDraw>& draws() const { return m_draws; }
    // In the order Hebrew, Aramaic, Greek.
    const std::map<BiblicalLanguage, VocabularyPracticeSupport>& support() const { return m_support; }
    bool manual() const { return m_manual; }
    const PracticeTargetReconstruction& reconstruction() const { return m_reconstruction; }
    int unmappedCandidates() const { return m_unmappedCandidates; }
    const std::optional<QString>& answerableSupportFingerprint() const { return m_answerableSupportFingerprint; }
    const QString& baselineChecksum() const { return m_baselineChecksum; }

    json toJson() const;
    QString fingerprint() const;
    // The support object of one language as toJson writes it.
    json supportJson(BiblicalLanguage language) const;

private:
    QString m_baselineChecksum;
    std::optional<QString> m_answerableSupportFingerprint;
    std::vector<VocabularyPracticeDraw> m_draws;
    std::map<BiblicalLanguage, VocabularyPracticeSupport> m_support;
    bool m_manual;
    PracticeTargetReconstruction m_reconstruction;
    int m_unmappedCandidates;
};

// Draws the vocabulary of a pool around each language's practice demand.
class VocabularyPracticeSelector {
public:
    explicit VocabularyPracticeSelector(const ScoringBaseline& baseline);

    // The frequency band of a corpus weight: 1 for the most frequent words, 5 for the rarest.
    static int bandOfWeight(int64_t weight);
    std::optional<int> band(const VocabularyPracticeCandidate& candidate) const;
    std::optional<int> bandOfUnit(const QString& unitId) const;

    // "Invalid practice pool request" for a count below 1 or a manual demand outside 1..5.
    VocabularyPracticeSelection select(const std::optional<QString>& answerableSupportFingerprint,
                                       const std::vector<VocabularyPracticeCandidate>& candidates, int count,
                                       std::optional<int> manualDemand, PracticeRandomSource& random,
                                       const PracticeTargetVector& targets) const;

    // The share of draws each band gets for a demand: the bands nearest to its floor and ceiling,
    // weighted by the fractional part; the floor's entry comes first.
    static std::vector<std::pair<int, double>> bandMass(const std::set<int>& bands, double demand);

private:
    ScoringBaseline m_baseline;
};

} // namespace zyv
