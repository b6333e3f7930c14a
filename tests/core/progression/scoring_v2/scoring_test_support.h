/*
 * Supplies scoring tests with ids, times and random draws that are fixed in advance, so that
 * results can be compared as exact text. captureFor fills a capture from a template's profile.
 * practicePrompt makes a seeded selection over the candidates, freezes it into a record, and then
 * overwrites the capture fields that the draw decides. The scripted sources return closures that
 * share state with the object they came from, so a test still controls the time after handing the
 * clock over. The row helpers at the end read a database back for checking.
 */
#pragma once

// Shared pieces of the scoring tests: scripted identifiers and clocks, a user database under a
// test home, and captures that make a valid record for any template.
#include "core/progression/scoring_v2/scoring_evidence_service.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "core/progression/scoring_v2/retained_target_replay.h"
#include "core/progression/scoring_v2/scoring_practice_selection.h"
#include "core/progression/scoring_v2/vocabulary_practice_selector.h"
#include "core/progression/scoring_v2/scoring_task_profiles.h"
#include "core/user_data/user_database.h"
#include "platform/sqlite/database.h"
#include "platform/crypto/crypto.h"
#include "support/test_home.h"

#include <QDir>

#include <memory>

// JSON values compared by their scoring text, which also shows well in a failure.
#define QCOMPARE_JSON(actual, expected) QCOMPARE(zyv::encodeScoringJson(actual), zyv::encodeScoringJson(expected))

namespace zyv::test {

// UUIDs 00000000-0000-4000-8000-000000000001, ...002, ... in order; a copy replays the sequence.
struct ScriptedUuids {
    // The counter sits behind a shared pointer, so copies of the struct and closures from source()
    // all draw on one count. After one of them has returned ...001, the next call on another
    // returns ...002. A sequence that starts over needs a newly built object.
    std::shared_ptr<int> next = std::make_shared<int>(0);
    // These 24 characters plus a 12-digit number make the 36 characters of a UUID, with 4 in the
    // version place and 8 in the variant place.
    QString prefix = QStringLiteral("00000000-0000-4000-8000-");
    ScoringUuidSource source() const
    {
        // The increment comes before the use, so a count of 0 yields ...001 first, and setting the
        // counter to 100 makes the next id ...101. The number is decimal and zero-padded, so the
        // tenth id ends in 10, not 0a.
        return [n = next, p = prefix] { return p + QStringLiteral("%1").arg(++*n, 12, 10, QLatin1Char('0')); };
    }
};

// Time stands still until a test moves it, so events captured between two moves carry the same
// timestamp.
struct ScriptedClock {
    std::shared_ptr<int64_t> millis = std::make_shared<int64_t>(1767225600000);   // 2026-01-01T00:00:00Z
    Clock clock() const
    {
        // The value is read at each call, not when the clock is made, so advance() and set() also
        // reach clocks that were handed out earlier.
        return [m = millis] { return UtcTime::fromMillis(*m); };
    }
    // Being const is no obstacle here: the pointer stays the same and only the number behind it
    // changes.
    void advance(int64_t ms) const { *millis += ms; }
    void set(int64_t ms) const { *millis = ms; }
};

// A scored prompt of the template, valid for its profile: the profile's game, field, first
// language and fewest choices, a timing sample of 1.5 s.

inline ScoringCapture captureFor(const QString& templateId, const QString& questionKey,
                                 const QString& contentId = QStringLiteral("H430"))
{
    // The profile must hold every key read below, because at() throws on a missing one, and its
    // language list must not be empty, because front() does not check.
    const json profile = ScoringTaskProfiles::profile(templateId);
    ScoringCapture c;
    c.templateId = templateId;
    c.gameId = QString::fromStdString(profile.at("game").get<std::string>());
    c.field = QString::fromStdString(profile.at("field").get<std::string>());
    c.language = QString::fromStdString(profile.at("languages").front().get<std::string>());
    c.choiceCount = profile.at("minChoices").get<int>();
    c.candidateCount = 12;
    c.requiredCharacterCount = 5;
    c.contentId = contentId;
    c.correct = true;
    c.difficulty = 3;
    c.questionKey = questionKey;
    // With G, vocabulary and G2316 this gives "G:vocabulary:G2316". The language comes from the
    // profile and not from contentId, so a caller who wants another language must replace both
    // language and unitId, as practicePrompt does.
    c.unitId = c.language + QLatin1Char(':') + c.field + QLatin1Char(':') + contentId;
    ScoringTimingSample sample;
    sample.activeDurationMs = 1500;
    sample.inputClass = QStringLiteral("unknown");
    sample.deviceClass = QStringLiteral("unknown");
    c.timing = sample;
    return c;
}

// A zidiz prompt drawn by a vocabulary practice selection over the candidates, with the record
// frozen for the selection's first draw and a capture that the record describes.
struct PracticePrompt {
    ScoringCapture capture;
    std::shared_ptr<const ScoringPracticeSelection> record;
    VocabularyPracticeDraw draw;
};

// The snapshot and the frozen record both take their pool fingerprint from here, which keeps the
// two in agreement about the pool.
inline const QString& practicePoolFingerprint()
{
    static const QString fingerprint = crypto::sha256Hex("pool");
    return fingerprint;
}

// The selection snapshot a game stores with an answer drawn from the whole corpus of one language.
inline json selectionSnapshot(const char* corpusId, const char* probePolicyVersion)
{
    // The empty lists are written as json::array() because an empty brace pair would not produce
    // an array.
    return json{{"scopeDescriptor",
                 {{"corpusIds", json::array({corpusId})},
                  {"bookIds", json::array()},
                  {"rangeBoundaryIds", json::array()},
                  {"lexicalIds", json::array()},
                  {"morphologyCodes", json::array()},
                  {"includeProperNames", true},
                  {"poolFingerprint", jsonText(practicePoolFingerprint())}}},
                {"probePolicyVersion", probePolicyVersion},
                {"isProbe", false},
                {"samplingProbability", nullptr},
                {"repeatExposure", false}};
}

inline PracticePrompt practicePrompt(const ScoringBaseline& baseline, const QString& questionKey,
                                     const std::vector<VocabularyPracticeCandidate>& candidates,
                                     std::optional<QString> answerableFingerprint = std::nullopt,
                                     std::optional<int> manualDemand = std::nullopt, uint64_t seed = 1)
{
    // The targets and their empty score snapshot are built from this one context, so the selection
    // runs as for a user without any scores.
    const ScoreSnapshotContext context{std::nullopt, QStringLiteral("score-reader-1:1")};
    const PracticeTargetVector targets(context, {}, ScoreSnapshot{context}, {});
    MersennePracticeRandom random(seed);
    // Exactly one draw is requested. The candidates must be able to yield it, since draws().at(0)
    // below relies on it.
    const VocabularyPracticeSelection selection = VocabularyPracticeSelector(baseline).select(
        answerableFingerprint, candidates, 1, manualDemand, random, targets);
    // These figures have partners in the capture below and must change together with them: 5
    // characters, 4 choices, 12 pool items and 1 token.
    ScoringPracticeSelection::Prompt prompt;
    prompt.characterCount = 5;
    prompt.choiceCount = 4;
    prompt.downstreamPolicy = QStringLiteral("zidiz-answerability-shuffle-limit-v1");
    prompt.generatedFingerprint = crypto::sha256Hex("generated");
    prompt.generatedRoundCount = 10;
    prompt.poolFingerprint = practicePoolFingerprint();
    prompt.poolItemCount = 12;
    // Hashing the question key gives prompts with different keys different fingerprints, while the
    // same key repeats its fingerprint.
    prompt.promptFingerprint = crypto::sha256Hex(questionKey.toUtf8());
    prompt.tokenCount = 1;

    PracticePrompt out;
    out.draw = selection.draws().at(0);
    out.record = std::make_shared<const ScoringPracticeSelection>(ScoringPracticeSelection::freeze(selection, prompt));
    ScoringCapture& c = out.capture;
    // This assigns the whole capture, so it has to come before the single fields below. What they
    // leave alone keeps captureFor's value, such as difficulty 3 whatever the draw was.
    c = captureFor(QStringLiteral("zidiz.gloss-recognition"), questionKey, out.draw.candidate.contentId);
    // Language and unit follow the drawn candidate, because captureFor used the first language of
    // the profile.
    c.language = scoringLanguageLetter(out.draw.candidate.language);
    c.unitId = out.draw.candidate.unitId();
    c.choiceCount = 4;
    c.candidateCount = 12;
    c.requiredCharacterCount = 5;
    c.requiredTokenCount = 1;
    // Only the presence of a demand counts here, not its value.
    c.manual = manualDemand.has_value();
    c.practiceSelection = out.record;
    // Only G maps to NT; every other language letter maps to OT.
    c.selection = selectionSnapshot(c.language == QLatin1String("G") ? "NT" : "OT", "legacy-pool-snapshot-unmeasured-v1");
    return out;
}

// The result is dereferenced at once, so the statement must return a row. A COUNT does so even on
// an empty table, where it gives 0.
inline int64_t countRows(sql::Database& db, const QString& sqlText, const std::vector<sql::Value>& params = {})
{
    return db.queryOne(sqlText, params)->at(0).toLongLong();
}

// Every stored attempt with its outbox status and checkpoints, in storing order, as the score
// readers load them.
inline std::vector<RetainedAttemptRow> readRetainedRows(sql::Database& db)
{
    std::vector<RetainedAttemptRow> rows;
    // Left joins keep attempts that have no outbox row or checkpoint; their columns are then null.
    // A checkpoint is found by its kind and the attempt id, as in "owner:" plus the id. Ordering
    // by rowid settles ties, which arise easily when a scripted clock stands still.
    const auto found = db.query(QStringLiteral(
        "SELECT a.attempt_id, a.question_id, a.session_id, a.payload, a.source_payload, a.created_at, "
        "o.status AS outbox_status, ow.payload AS owner_payload, ps.payload AS diagnostic_payload, "
        "sr.payload AS server_receipt FROM scoring_attempts a "
        "LEFT JOIN scoring_outbox o ON o.attempt_id = a.attempt_id "
        "LEFT JOIN scoring_checkpoints ow ON ow.checkpoint_id = 'owner:' || a.attempt_id "
        "LEFT JOIN scoring_checkpoints ps ON ps.checkpoint_id = 'practice-selection:' || a.attempt_id "
        "LEFT JOIN scoring_checkpoints sr ON sr.checkpoint_id = 'server-receipt:' || a.attempt_id "
        "ORDER BY a.created_at, a.rowid"));
    for (const auto& row : found)
        rows.push_back(RetainedAttemptRow::fromMap(row));
    return rows;
}

// SQL cannot bind a table name as a parameter, so the name is quoted as an identifier and put into
// the text.
inline int64_t tableRows(sql::Database& db, const char* table)
{
    // Table names come from the tests' own fixed lists.
    return countRows(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(sql::quoteIdentifier(QString::fromLatin1(table))));
}

// The stored text of a Greek zidiz answer captured at 2026-01-01T00:00:00Z by a buffer whose ids
// start at ...101 and a service whose ids start at ...001 (question, attempt, device).
inline const char* const kGoldenStoredRecord =

            R"({"identity":{"attemptId":"00000000-0000-4000-8000-000000000002","sessionId":"00000000-0000-4000-8000-000000000101",)"
            R"("questionInstanceId":"00000000-0000-4000-8000-000000000001","deviceInstanceId":"00000000-0000-4000-8000-000000000003",)"
            R"("deviceSequence":1,"attemptIndex":0},"versions":{"evidenceSchema":1,"appBuild":"0.9.1+2","kernel":"balanced-posterior-v1",)"
            R"("schedule":"baseline-phase1-identity-v2","corpusRevision":"verse-occurrences-classified-lexicon-v1",)"
            R"("contentRevision":"2026.09.27-morphology-choice-contract","templateVersion":"zidiz-gloss-recognition-v2",)"
            R"("contributionProfileVersion":"audited-task-profiles-v10"},"content":{"gameId":"zidiz","templateId":"zidiz.gloss-recognition",)"
            R"("contentIds":["G2316"],"languages":["G"],"knowledgeUnits":[{"unitId":"G:vocabulary:G2316","language":"G","field":"vocabulary",)"
            R"("membership":1}],"requiredWordIds":["40001001"],"requiredVerseIds":[],"requiredTokenCount":1,"requiredCharacterCount":5,)"
            R"("candidateCount":12,"choiceCount":4,"mode":"adaptive","selectedTargets":[{"language":"G","field":"vocabulary","difficulty":3}],)"
            R"("actualDemand":[{"language":"G","field":"vocabulary","demand":0.5}]},"outcome":{"firstAttemptCorrect":true,"components":[],)"
            R"("hintUsed":false,"retried":false,"answerRevealed":false,"reason":"answered"},"timing":{"activeDurationMs":1500,"valid":true,)"
            R"("invalidationReasons":[],"inputClass":"unknown","deviceClass":"unknown","occurredAt":"2026-01-01T00:00:00.000Z"},)"
            R"("selection":{"scopeDescriptor":{"corpusIds":["NT"],"bookIds":[],"rangeBoundaryIds":[],"lexicalIds":[],"morphologyCodes":[],)"
            R"("includeProperNames":true,"poolFingerprint":"0000000000000000000000000000000000000000000000000000000000000000"},)"
            R"("probePolicyVersion":"legacy-selection-unmeasured","isProbe":false,"samplingProbability":null,"repeatExposure":false}})";

} // namespace zyv::test
