/*
 * Writes the state of a partly finished replay as JSON and rebuilds it, so that a replay can
 * resume from a checkpoint. Small typed readers check each value's presence, kind and range, and
 * every refusal ends in the same format error; the field, target and score helpers build on them
 * in matching write and read pairs. Hash-based sets and tables are sorted on writing because their
 * iteration order is not stable. The same state also yields a projection directly, through freeze.
 */
#include "core/progression/scoring_v2/replay_progress.h"

#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace zyv {

namespace {

[[noreturn]] void invalidCheckpoint()
{
    failScoringFormat("Invalid score checkpoint");
}

// The result refers into the given object, so it is valid only as long as that object lives. A
// value that is not an object is refused just like a missing key.
const json& memberOf(const json& object, const char* key)
{
    if (!object.is_object() || !object.contains(key))
        invalidCheckpoint();
    return object.at(key);
}

// A number written with a fraction or exponent, such as 3.0, is a float to the JSON library and is
// refused.
int64_t integerOf(const json& value)
{
    if (!value.is_number_integer())
        invalidCheckpoint();
    return value.get<int64_t>();
}

// The range is tested on the 64-bit value, before the narrowing that could otherwise turn a large
// number into a plausible small count.
int countOf(const json& object, const char* key)
{
    const int64_t n = integerOf(memberOf(object, key));
    if (n < 0 || n > std::numeric_limits<int>::max())
        invalidCheckpoint();
    return int(n);
}

double realOf(const json& value)
{
    if (!value.is_number() || !std::isfinite(value.get<double>()))
        invalidCheckpoint();
    return value.get<double>();
}

QString textAt(const json& value)
{
    if (!value.is_string())
        invalidCheckpoint();
    return textOf(value);
}

// Sets are written sorted, so that one state always has one text.
json sortedTexts(const QSet<QString>& texts)
{
    QStringList list(texts.begin(), texts.end());
    list.sort();
    return jsonTextList(list);
}

// Order and repeats in the array do not matter: repeated texts collapse into one entry.
QSet<QString> textSet(const json& value)
{
    if (!value.is_array())
        invalidCheckpoint();
    QSet<QString> out;
    out.reserve(qsizetype(value.size()));
    for (const json& item : value)
        out.insert(textAt(item));
    return out;
}

// Written as an array of key and time pairs, ordered by key, which timeTable reads back.
json sortedTimes(const QHash<QString, int64_t>& times)
{
    QStringList keys = times.keys();
    keys.sort();
    json out = json::array();
    for (const QString& key : keys)
        out.push_back(json::array({jsonText(key), times.value(key)}));
    return out;
}

// Each entry must be exactly a pair; if a key occurs twice, the later time wins.
QHash<QString, int64_t> timeTable(const json& value)
{
    if (!value.is_array())
        invalidCheckpoint();
    QHash<QString, int64_t> out;
    out.reserve(qsizetype(value.size()));
    for (const json& entry : value) {
        if (!entry.is_array() || entry.size() != 2)
            invalidCheckpoint();
        out.insert(textAt(entry[0]), integerOf(entry[1]));
    }
    return out;
}

json fieldKeyJson(const ScoreFieldKey& key)
{
    return json::array({jsonText(toWireId(key.language)), jsonText(toWireId(key.skill))});
}

// Expects the language id first and the skill id second, as fieldKeyJson writes them.
ScoreFieldKey fieldKeyOf(const json& value)
{
    if (!value.is_array() || value.size() != 2)
        invalidCheckpoint();
    try {
        return {biblicalLanguageFromId(textAt(value[0])), languageSkillFromId(textAt(value[1]))};
    } catch (const ScoringFormatError&) {
        // Format errors from textAt already have the right type and pass through; other standard
        // exceptions from the id lookups are turned into the checkpoint error below.
        throw;
    } catch (const std::exception&) {
        invalidCheckpoint();
    }
}

// The position in this array is the number stored for an adjustment: ease is 0 and strongProbe is
// 3. Reordering it would change the meaning of checkpoints already written.
constexpr std::array<PracticeAdjustment, 4> kAdjustments{PracticeAdjustment::ease, PracticeAdjustment::consolidate,
                                                         PracticeAdjustment::probe, PracticeAdjustment::strongProbe};

json targetJson(const FieldPracticeTarget& target)
{
    json recent = json::array();
    for (const bool correct : target.recent())
        recent.push_back(correct);
    return json{{"demand", target.demand()},
                {"adjustment", int(std::find(kAdjustments.begin(), kAdjustments.end(), target.adjustment()) -
                                   kAdjustments.begin())},
                {"recent", std::move(recent)},
                {"observedQuestions", sortedTexts(target.observedQuestions())}};
}

FieldPracticeTarget targetOf(const json& value)
{
    const int64_t adjustment = integerOf(memberOf(value, "adjustment"));
    // Checked before the number is used as an index into kAdjustments.
    if (adjustment < 0 || adjustment >= int64_t(kAdjustments.size()))
        invalidCheckpoint();
    const json& recentList = memberOf(value, "recent");
    if (!recentList.is_array())
        invalidCheckpoint();
    std::vector<bool> recent;
    // The order of the answers is kept, since the oldest one is the first to leave the window
    // later.
    for (const json& item : recentList) {
        if (!item.is_boolean())
            invalidCheckpoint();
        recent.push_back(item.get<bool>());
    }
    // The constructor itself refuses a demand outside 1..5 or a window of more than 20 answers;
    // its exception is converted here so that the caller sees one kind of failure.
    try {
        return FieldPracticeTarget(realOf(memberOf(value, "demand")), kAdjustments[size_t(adjustment)],
                                   std::move(recent), textSet(memberOf(value, "observedQuestions")));
    } catch (const ScoringFormatError&) {
        throw;
    } catch (const std::exception&) {
        invalidCheckpoint();
    }
}

json scoreJson(const SimpleFieldScore& score)
{
    // The bands are copied into a list to be sorted, for the same reason as the texts: equal
    // states must give equal output.
    QList<int> bands(score.bands().begin(), score.bands().end());
    std::sort(bands.begin(), bands.end());
    json bandList = json::array();
    for (const int band : bands)
        bandList.push_back(band);
    return json{{"rating", score.rating()},
                {"observations", score.observationCount()},
                {"units", sortedTexts(score.units())},
                {"bands", std::move(bandList)},
                {"lastCountedAt", sortedTimes(score.lastCountedAt())}};
}

// The field key is needed because the difficulty profile is not stored with the score; it is
// derived again from the skill.
SimpleFieldScore scoreOf(const ScoreFieldKey& key, const json& value)
{
    const json& bandList = memberOf(value, "bands");
    if (!bandList.is_array())
        invalidCheckpoint();
    QSet<int> bands;
    for (const json& band : bandList) {
        const int64_t b = integerOf(band);
        // Bands outside 1..5 are refused while still 64 bits wide, so the cast to int cannot alter
        // them.
        if (b < 1 || b > 5)
            invalidCheckpoint();
        bands.insert(int(b));
    }
    return SimpleFieldScore::restore(SimpleDifficultyProfile::forSkill(key.skill), realOf(memberOf(value, "rating")),
                                     countOf(value, "observations"), textSet(memberOf(value, "units")),
                                     std::move(bands), timeTable(memberOf(value, "lastCountedAt")));
}

} // namespace

ScoreFieldMap<FieldPracticeTarget> ReplayProgress::keptTargets() const
{
    ScoreFieldMap<FieldPracticeTarget> kept;
    for (const auto& [key, target] : targets) {
        // An empty window means that no response has counted for the field yet, for example when
        // all its answers were assisted. Such targets still hold observed question ids, so they
        // stay in the replay state and are left out only here.
        if (!target.recent().empty())
            kept.insert(key, target);
    }
    return kept;
}

VocabularyScoreProjection ReplayProgress::freeze(const ScoreSnapshotContext& context, int retainedAttemptsRead,
                                                 int64_t retainedBytesRead) const
{
    // The two read totals come from the caller, while the reconstruction counts come from this
    // state; the retainedAttempts member is thus separate from retainedAttemptsRead.
    return accumulator.freeze(context, keptTargets(), reconstruction(), retainedAttemptsRead, retainedBytesRead);
}

json ReplayProgress::toJson() const
{
    json targetList = json::array();
    // Writes all targets rather than keptTargets, because a resumed replay must still recognise
    // questions observed in fields with empty windows.
    for (const auto& [key, target] : targets)
        targetList.push_back(json::array({fieldKeyJson(key), targetJson(target)}));
    json scoreList = json::array();
    for (const auto& [key, score] : accumulator.scores())
        scoreList.push_back(json::array({fieldKeyJson(key), scoreJson(score)}));
    return json{{"retainedAttempts", retainedAttempts},
                {"eligibleResponses", eligibleResponses},
                {"verifiedCeilingResponses", verifiedCeilingResponses},
                {"deviceId", optionalText(deviceId)},
                {"lastSequence", lastSequence},
                {"seenUnits", sortedTexts(seenUnits)},
                {"targets", std::move(targetList)},
                {"scores", std::move(scoreList)},
                {"lastExposureAt", sortedTimes(accumulator.lastExposureAt())},
                {"lastObservedAt", accumulator.lastObservedAt()}};
}

// Every member is required, so a checkpoint lacking one is refused instead of being filled with
// defaults. Nothing reaches the caller until the whole value has been read, as any failure throws.
ReplayProgress ReplayProgress::fromJson(const json& value)
{
    ReplayProgress p;
    p.retainedAttempts = countOf(value, "retainedAttempts");
    p.eligibleResponses = countOf(value, "eligibleResponses");
    p.verifiedCeilingResponses = countOf(value, "verifiedCeilingResponses");
    // The key must be present, but null is accepted and means that no device is known yet.
    const json& device = memberOf(value, "deviceId");
    if (!device.is_null())
        p.deviceId = textAt(device);
    p.lastSequence = integerOf(memberOf(value, "lastSequence"));
    p.seenUnits = textSet(memberOf(value, "seenUnits"));
    const json& targetList = memberOf(value, "targets");
    const json& scoreList = memberOf(value, "scores");
    if (!targetList.is_array() || !scoreList.is_array())
        invalidCheckpoint();
    for (const json& entry : targetList) {
        if (!entry.is_array() || entry.size() != 2)
            invalidCheckpoint();
        p.targets.insert(fieldKeyOf(entry[0]), targetOf(entry[1]));
    }
    ScoreFieldMap<SimpleFieldScore> scores;
    for (const json& entry : scoreList) {
        if (!entry.is_array() || entry.size() != 2)
            invalidCheckpoint();
        // The key is decoded first because scoreOf needs its skill to choose the difficulty
        // profile.
        const ScoreFieldKey key = fieldKeyOf(entry[0]);
        scores.insert(key, scoreOf(key, entry[1]));
    }
    const int64_t lastObservedAt = integerOf(memberOf(value, "lastObservedAt"));
    // integerOf accepts any sign, so negative times and sequences are refused here.
    if (lastObservedAt < 0 || p.lastSequence < 0)
        invalidCheckpoint();
    // The accumulator is restored last, from the scores and exposure times together, and takes
    // over the scores map.
    p.accumulator = VocabularyProjectionAccumulator::restore(std::move(scores), timeTable(memberOf(value, "lastExposureAt")),
                                                             lastObservedAt);
    return p;
}

} // namespace zyv
