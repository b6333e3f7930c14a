/*
 * Draws vocabulary for practice at a fractional demand between 1 and 5. Baseline weights sort
 * candidates into five bands, and the demand is split between the two bands around it, or the
 * nearest ones the pool still holds. select() groups the candidates by language, records what each
 * pool supports, then takes one word per language in turn without replacement, sometimes probing
 * slightly above the target. The resulting selection keeps the draws with their probabilities and
 * serialises them to JSON, from which its fingerprint is computed.
 */
#include "core/progression/scoring_v2/vocabulary_practice_selector.h"

#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"

#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zyv {

namespace {

// The chance that one draw asks for the raised demand instead of the target. Ease rules probing
// out; consolidate leaves the switch and gets the 0.1 at the end.
double probeProbability(PracticeAdjustment adjustment)
{
    switch (adjustment) {
    case PracticeAdjustment::ease:
        return 0.0;
    case PracticeAdjustment::probe:
        return 0.2;
    case PracticeAdjustment::strongProbe:
        return 0.35;
    case PracticeAdjustment::consolidate:
        break;
    }
    return 0.1;
}

// A band absent from the list has no mass, so select() can ask for the chosen band in both
// distributions even if only one contains it.
double massOf(const std::vector<std::pair<int, double>>& mass, int band)
{
    for (const auto& [b, m] : mass) {
        if (b == band)
            return m;
    }
    return 0.0;
}

// The order of the checks matters: a manual demand replaces the target in select(), so it is named
// first even when a target exists.
QString targetSource(const VocabularyPracticeSupport& support, bool manual)
{
    if (manual)
        return QStringLiteral("manual");
    if (support.hasSavedTarget && support.hasRetainedEvidence)
        return QStringLiteral("retained-evidence-practice-target");
    if (support.hasSavedTarget)
        return QStringLiteral("saved-practice-target");
    return QStringLiteral("unassessed-practice-prior");
}

} // namespace

// A given seed repeats the same sequence of draws; without one the engine starts from Qt's global
// generator.
MersennePracticeRandom::MersennePracticeRandom(std::optional<uint64_t> seed)
    : m_engine(seed ? *seed : QRandomGenerator::global()->generate64())
{
}

double MersennePracticeRandom::nextUniform()
{
    // Dropping 11 of 64 bits leaves 53, which a double holds exactly. The result lies in [0, 1)
    // and never rounds up to 1.
    return double(m_engine() >> 11) * 0x1.0p-53;
}

// Requires n above zero, because the limit is computed with a remainder by n. Taking the remainder
// of an unrestricted draw would favour small indexes.
uint64_t MersennePracticeRandom::nextIndex(uint64_t n)
{
    // Rejection keeps every index equally likely.
    const uint64_t limit = std::numeric_limits<uint64_t>::max() - std::numeric_limits<uint64_t>::max() % n;
    uint64_t x = m_engine();
    // The limit is a multiple of n, so each remainder has equally many accepted values. For n = 3
    // only the largest 64-bit value is rejected.
    while (x >= limit)
        x = m_engine();
    return x % n;
}

double practiceProbeDemand(double target)
{
    return std::clamp(target + 0.25, 1.0, 5.0);
}

// This text is the key into the baseline weights and also the identity by which select() removes
// duplicates and sorts.
QString VocabularyPracticeCandidate::unitId() const
{
    return scoringLanguageLetter(language) + QStringLiteral(":vocabulary:") + contentId;
}

// A whole target needs only its own band, a fractional one needs both neighbours. Target 2.5 with
// bands 2 and 4 is unavailable because band 3 is missing, whereas target 2 is available.
bool VocabularyPracticeSupport::isTargetUnavailable(double target, const std::set<int>& bands)
{
    const double floorBand = std::floor(target);
    if (!bands.contains(int(floorBand)))
        return true;
    return target != floorBand && !bands.contains(int(std::ceil(target)));
}

bool VocabularyPracticeSupport::targetUnavailable() const
{
    return isTargetUnavailable(target, bands);
}

bool VocabularyPracticeSupport::noHarderCandidates() const
{
    // A band equal to the target does not count as harder. With target 2.5 a word in band 3 makes
    // this false; an empty set of bands makes it true.
    return std::all_of(bands.begin(), bands.end(), [this](int b) { return b <= target; });
}

json VocabularyPracticeDraw::toJson() const
{
    return json{{"unitId", jsonText(candidate.unitId())},
                {"requestedDemand", requestedDemand},
                {"actualBand", actualBand},
                {"probe", probe},
                {"conditionalPoolDrawProbability", conditionalPoolDrawProbability},
                {"remainingCandidates", remainingCandidates}};
}

VocabularyPracticeSelection::VocabularyPracticeSelection(QString baselineChecksum,
                                                         std::optional<QString> answerableSupportFingerprint,
                                                         std::vector<VocabularyPracticeDraw> draws,
                                                         std::map<BiblicalLanguage, VocabularyPracticeSupport> support,
                                                         bool manual, PracticeTargetReconstruction reconstruction,
                                                         int unmappedCandidates)
    : m_baselineChecksum(std::move(baselineChecksum)),
      m_answerableSupportFingerprint(std::move(answerableSupportFingerprint)), m_draws(std::move(draws)),
      m_support(std::move(support)), m_manual(manual), m_reconstruction(reconstruction),
      m_unmappedCandidates(unmappedCandidates)
{
}

json VocabularyPracticeSelection::supportJson(BiblicalLanguage language) const
{
    const auto it = m_support.find(language);
    // Languages without a mapped candidate have no support entry and yield JSON null.
    if (it == m_support.end())
        return nullptr;
    const VocabularyPracticeSupport& s = it->second;
    json bands = json::array();
    for (int b : s.bands)
        bands.push_back(b);
    return json{{"target", s.target},
                {"targetSource", jsonText(targetSource(s, m_manual))},
                {"bands", std::move(bands)},
                {"candidateCount", s.candidateCount},
                {"targetUnavailable", s.targetUnavailable()},
                {"noHarderCandidates", s.noHarderCandidates()}};
}

json VocabularyPracticeSelection::toJson() const
{
    json out = {{"policy", "fractional-practice-targets-v1"},
                {"bandPolicy", "vocabulary-frequency-prior-bands-v1"},
                {"baseline", jsonText(m_baselineChecksum)},
                {"manual", m_manual},
                {"completeScope", false},
                {"unmappedCandidates", m_unmappedCandidates}};
    // The key is left out, not set to null, when there is no fingerprint, so the two cases also
    // differ in the selection's own fingerprint.
    if (m_answerableSupportFingerprint) {
        out["answerableSupport"] = {{"policy", "zidiz-scoped-answerable-targets-v1"},
                                    {"fingerprint", jsonText(*m_answerableSupportFingerprint)},
                                    {"source", "bounded-scoped-candidate-window"}};
    }
    out["targetReconstruction"] = {
        {"policy", "owned-retained-vocabulary-target-replay-v2"},
        {"initialSource", "unassessed-practice-prior"},
        {"ceilingSource", m_reconstruction.verifiedCeilingResponses != 0
                              ? "validated-answerable-support-or-observed-prompt"
                              : "observed-prompt-frequency-prior-band"},
        {"verifiedCeilingResponses", m_reconstruction.verifiedCeilingResponses},
        {"retainedAttempts", m_reconstruction.retainedAttempts},
        {"eligibleResponses", m_reconstruction.eligibleResponses}};
    json support = json::object();
    for (const auto& [language, s] : m_support)
        support[scoringLanguageLetter(language).toStdString()] = supportJson(language);
    out["support"] = std::move(support);
    json draws = json::array();
    for (const VocabularyPracticeDraw& d : m_draws)
        draws.push_back(d.toJson());
    out["draws"] = std::move(draws);
    return out;
}

// Computed from the complete JSON form, so a change to any key, policy text or draw there changes
// the fingerprint as well.
QString VocabularyPracticeSelection::fingerprint() const
{
    return scoringFingerprint(toJson());
}

VocabularyPracticeSelector::VocabularyPracticeSelector(const ScoringBaseline& baseline) : m_baseline(baseline) {}

// Higher weights mean easier bands, and each threshold belongs to the easier side: 100 is band 2,
// 99 is band 3. Everything below 3, including zero, falls into band 5.
int VocabularyPracticeSelector::bandOfWeight(int64_t weight)
{
    if (weight >= 1000)
        return 1;
    if (weight >= 100)
        return 2;
    if (weight >= 10)
        return 3;
    if (weight >= 3)
        return 4;
    return 5;
}

// A unit without a baseline weight has no band. select() counts such units as unmapped and does
// not draw them.
std::optional<int> VocabularyPracticeSelector::bandOfUnit(const QString& unitId) const
{
    const auto it = m_baseline.weights().constFind(unitId);
    if (it == m_baseline.weights().constEnd())
        return std::nullopt;
    return bandOfWeight(*it);
}

std::optional<int> VocabularyPracticeSelector::band(const VocabularyPracticeCandidate& candidate) const
{
    return bandOfUnit(candidate.unitId());
}

// Splits a demand over the available bands so that the masses add up to 1. Demand 2.25 with bands
// 2 and 3 gives 0.75 and 0.25. The set must not be empty, since the search starts from its first
// element.
std::vector<std::pair<int, double>> VocabularyPracticeSelector::bandMass(const std::set<int>& bands, double demand)
{
    auto nearest = [&bands](double value) {
        int best = *bands.begin();
        double distance = std::abs(best - value);
        for (int b : bands) {
            // Strictly smaller only: a tie stays with the lower band.
            if (std::abs(b - value) < distance) {
                best = b;
                distance = std::abs(b - value);
            }
        }
        return best;
    };
    std::vector<std::pair<int, double>> mass;
    const double f = demand - std::floor(demand);
    if (1.0 - f > 0.0)
        mass.emplace_back(nearest(std::floor(demand)), 1.0 - f);
    if (f > 0.0) {
        const int band = nearest(std::ceil(demand));
        // Both sides can land on the same band when others are missing: with only band 2 left,
        // demand 2.25 puts the whole mass there. Merging keeps one entry per band, which massOf()
        // relies on because it returns the first match.
        if (!mass.empty() && mass.front().first == band)
            mass.front().second += f;
        else
            mass.emplace_back(band, f);
    }
    return mass;
}

// Returns at most count draws, and fewer when the mapped pool runs out first. Each draw uses the
// random source in a fixed order, probe decision, band, then word, so changing that order changes
// the outcome for a given seed.
VocabularyPracticeSelection VocabularyPracticeSelector::select(
    const std::optional<QString>& answerableSupportFingerprint,
    const std::vector<VocabularyPracticeCandidate>& candidates, int count, std::optional<int> manualDemand,
    PracticeRandomSource& random, const PracticeTargetVector& targets) const
{
    // Rejected before the random source is touched. A manual demand is a whole band from 1 to 5.
    if (count < 1 || (manualDemand && (*manualDemand < 1 || *manualDemand > 5)))
        throw ScoringArgumentError(QStringLiteral("Invalid practice pool request"));

    struct Entry {
        VocabularyPracticeCandidate candidate;
        QString unitId;
        int band;
    };
    QSet<QString> seen;
    int unmapped = 0;
    std::map<BiblicalLanguage, std::vector<Entry>> lists;
    for (const VocabularyPracticeCandidate& c : candidates) {
        const QString unitId = c.unitId();
        if (seen.contains(unitId))
            continue;
        // Marked as seen before the band lookup, so a repeated unmapped unit is counted once.
        // Among duplicates the first candidate is kept.
        seen.insert(unitId);
        const auto b = bandOfUnit(unitId);
        if (!b) {
            ++unmapped;
            continue;
        }
        lists[c.language].push_back({c, unitId, *b});
    }

    std::map<BiblicalLanguage, VocabularyPracticeSupport> support;
    std::map<BiblicalLanguage, FieldPracticeTarget> languageTargets;
    for (auto& [language, list] : lists) {
        const auto target = targets.field(language, LanguageSkill::vocabulary);
        // A language without a vocabulary target uses a default-constructed one, and its support
        // records that no target was saved.
        const FieldPracticeTarget t = target.value_or(FieldPracticeTarget());
        VocabularyPracticeSupport s;
        s.target = manualDemand ? double(*manualDemand) : t.demand();
        // The support is gathered before any draw and therefore describes the full pool, not what
        // remains afterwards.
        for (const Entry& e : list)
            s.bands.insert(e.band);
        s.candidateCount = int(list.size());
        s.hasSavedTarget = target.has_value();
        s.hasRetainedEvidence = target.has_value();
        support.emplace(language, s);
        languageTargets.emplace(language, t);
        // Sorting by the unique unit id makes a seeded draw independent of the order in which the
        // candidates were supplied.
        std::sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) { return a.unitId < b.unitId; });
    }

    std::vector<VocabularyPracticeDraw> draws;
    auto anyLeft = [&lists] {
        return std::any_of(lists.begin(), lists.end(), [](const auto& l) { return !l.second.empty(); });
    };
    while (int(draws.size()) < count && anyLeft()) {
        // One word per language and pass keeps the draw balanced: five words from two sufficiently
        // large pools split 3 and 2, the extra one going to the language that comes first in the
        // map.
        for (auto& [language, list] : lists) {
            if (list.empty() || int(draws.size()) >= count)
                continue;
            const FieldPracticeTarget& target = languageTargets.at(language);
            const double v = manualDemand ? double(*manualDemand) : target.demand();
            // A manual demand is never probed. With probability 0 the next uniform number is not
            // consumed either, so manual and targeted draws use the random source differently.
            const double d = manualDemand ? 0.0 : probeProbability(target.adjustment());
            const double e = practiceProbeDemand(v);
            const bool probe = d > 0.0 && random.nextUniform() < d;
            // The bands are collected again for every draw because earlier draws may have emptied
            // one, and its mass must then move to the nearest band left.
            std::set<int> bands;
            for (const Entry& entry : list)
                bands.insert(entry.band);
            const auto baseMass = bandMass(bands, v);
            const auto probeMass = bandMass(bands, e);
            const auto& mass = probe ? probeMass : baseMass;
            // Subtracts the masses in turn until the number falls below zero. With 0.75 on band 2
            // and 0.25 on band 3, a value of 0.8 leaves 0.05 and then -0.2, so band 3 is chosen.
            double r = random.nextUniform();
            // The last band is the fallback in case rounding leaves the remainder at or above zero
            // after all masses.
            int band = mass.back().first;
            for (const auto& [b, m] : mass) {
                r -= m;
                if (r < 0.0) {
                    band = b;
                    break;
                }
            }
            std::vector<size_t> inBand;
            for (size_t i = 0; i < list.size(); ++i) {
                if (list[i].band == band)
                    inBand.push_back(i);
            }
            // At least one word is in the band, because the masses were built only from bands
            // present in this list; nextIndex() depends on that.
            const size_t chosen = inBand[size_t(random.nextIndex(inBand.size()))];
            VocabularyPracticeDraw draw;
            draw.candidate = list[chosen].candidate;
            draw.requestedDemand = probe ? e : v;
            draw.actualBand = band;
            draw.probe = probe;
            // The chance of this word over both outcomes of the probe decision, given the current
            // pool. With target 2, probe chance 0.2 and bands 2 and 3, band 3 gets 0.2 × 0.25 =
            // 0.05, so each of two words there has 0.025.
            draw.conditionalPoolDrawProbability =
                ((1.0 - d) * massOf(baseMass, band) + d * massOf(probeMass, band)) / double(inBand.size());
            // Taken before the erase below, so the count includes the drawn word and matches the
            // pool the probability refers to.
            draw.remainingCandidates = int(list.size());
            draws.push_back(draw);
            // Removing the word prevents a second draw of it, and erasing in place keeps the list
            // sorted for the next pass.
            list.erase(list.begin() + std::ptrdiff_t(chosen));
        }
    }
    return VocabularyPracticeSelection(m_baseline.checksum(), answerableSupportFingerprint, std::move(draws),
                                       std::move(support), manualDemand.has_value(), targets.reconstruction(),
                                       unmapped);
}

} // namespace zyv
