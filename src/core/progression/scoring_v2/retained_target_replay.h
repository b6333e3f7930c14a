#pragma once

#include "core/progression/scoring_v2/practice_target_model.h"
#include "core/progression/scoring_v2/replay_progress.h"
#include "core/progression/scoring_v2/score_projection.h"
#include "core/progression/scoring_v2/scoring_baseline.h"
#include "platform/json/json.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zyv::sql {
class Row;
}

namespace zyv {

// One stored attempt with the checkpoints that belong to it, as the score readers load it.
struct RetainedAttemptRow {
    QString attemptId;
    QString questionId;
    QString sessionId;
    QString payload;                            // evidence as stored
    QString sourcePayload;                      // evidence as first captured
    std::optional<int64_t> createdAt;           // none when the column is not an integer
    std::optional<QString> outboxStatus;
    std::optional<QString> ownerPayload;        // checkpoint "owner:" + attempt id
    std::optional<QString> diagnosticPayload;   // checkpoint "practice-selection:" + attempt id
    std::optional<QString> serverReceipt;       // checkpoint "server-receipt:" + attempt id

    // Columns attempt_id, question_id, session_id, payload, source_payload, created_at,
    // outbox_status, owner_payload, diagnostic_payload and server_receipt.
    static RetainedAttemptRow fromMap(const sql::Row& row);
};

// A row whose stored payload has been decoded, so that one replay decodes each payload once.
struct DecodedAttemptRow {
    const RetainedAttemptRow* row = nullptr;
    const json* payload = nullptr;
};

// The stored payloads of one set of rows, each decoded at most once, and which of them an earlier
// pass has already checked against the baseline's rules: a read that checks the rows before it
// replays them hands this on, so that the replay neither decodes nor checks a payload again.
class RetainedPayloads {
public:
    explicit RetainedPayloads(const std::vector<RetainedAttemptRow>& rows);

    // The decoded payload of rows[i]; its address stays the same while this lives. Writable for
    // comparisons that change a member in place and put it back.
    json& at(size_t i);
    void markValidated(size_t i) { m_validated[i] = true; }
    bool validated(size_t i) const { return m_validated[i]; }

private:
    const std::vector<RetainedAttemptRow>* m_rows;
    std::vector<json> m_payloads;
    std::vector<bool> m_decoded;
    std::vector<bool> m_validated;
};

// The order of imported attempts, and the one device whose attempts may follow them. It only
// arrives with imported user data; nothing on this device writes it.
class RetainedPracticeImportOrder {
public:
    static constexpr const char* kCheckpointId = "retained-practice-import-order";

    // "Invalid retained practice import order" unless the payload has schema 1, texts for the
    // account and the continuation device, and a prefix of [attempt id, fingerprint] pairs.
    static RetainedPracticeImportOrder fromMap(const json& payload);

    const QString& accountId() const { return m_accountId; }
    const QString& continuationDeviceId() const { return m_continuationDeviceId; }
    const std::vector<std::pair<QString, QString>>& prefix() const { return m_prefix; }

    // The rows in replay order, as indices into `rows`.
    std::vector<size_t> order(const std::vector<DecodedAttemptRow>& rows) const;
    // Rows of one device sorted by device sequence; "Unordered native namespace" for several.
    static std::vector<size_t> deviceOrder(const std::vector<DecodedAttemptRow>& rows, std::vector<size_t> indices);
    // The device id and sequence of a decoded payload.
    static std::pair<QString, int64_t> identity(const json& payload);
    // SHA-256 of the JSON array of the row's attempt columns.
    static QString fingerprint(const RetainedAttemptRow& row);
    static void validateSequences(const std::vector<DecodedAttemptRow>& rows, const std::vector<size_t>& indices);

private:
    QString m_accountId;
    QString m_continuationDeviceId;
    std::vector<std::pair<QString, QString>> m_prefix;
};

// A replay that cannot go on from the progress it was given (an earlier device sequence, an
// import order): the caller replays the whole history instead.
class ReplayDiscontinuity : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Rebuilds practice targets, and with `project` the field projection, from an owner's retained
// evidence, strictly: any doubtful attempt fails the whole replay with a ScoringFormatError.
class RetainedVocabularyTargetReplay {
public:
    explicit RetainedVocabularyTargetReplay(ScoringBaseline baseline);

    PracticeTargetVector reconstruct(const ScoreSnapshot& snapshot, const std::vector<RetainedAttemptRow>& rows,
                                     const std::optional<RetainedPracticeImportOrder>& importOrder) const;
    // `payloads`, when given, holds the rows' payloads as an earlier pass over them decoded and checked them.
    VocabularyScoreProjection project(const ScoreSnapshotContext& context, const std::vector<RetainedAttemptRow>& rows,
                                      const std::optional<RetainedPracticeImportOrder>& importOrder,
                                      int64_t importOrderBytes, RetainedPayloads* payloads = nullptr) const;
    // Replays the rows, which follow the progress in replay order, into it (projecting). Throws
    // ReplayDiscontinuity when they do not follow it, and what the replay throws.
    void advance(const ScoreSnapshotContext& context, const std::vector<RetainedAttemptRow>& rows,
                 ReplayProgress& progress, RetainedPayloads* payloads = nullptr) const;
    // Replays, from the start and projecting, rows that hold every attempt the import order names
    // (and maybe some of its continuation device's) into the progress, which then goes on with the
    // continuation device alone: its later attempts `advance` it as one device's history.
    void beginOrdered(const ScoreSnapshotContext& context, const std::vector<RetainedAttemptRow>& rows,
                      const RetainedPracticeImportOrder& importOrder, ReplayProgress& progress,
                      RetainedPayloads* payloads = nullptr) const;
    // The UTF-8 bytes of the rows' payloads and checkpoints, as a projection counts them.
    static int64_t retainedBytes(const std::vector<RetainedAttemptRow>& rows);

private:
    struct ReplayResult {
        ScoreFieldMap<FieldPracticeTarget> targets;
        PracticeTargetReconstruction reconstruction;
    };

    ReplayResult replay(const ScoreSnapshotContext& context, const std::vector<RetainedAttemptRow>& rows,
                        const std::optional<RetainedPracticeImportOrder>& importOrder, bool projecting,
                        RetainedPayloads* payloads, ReplayProgress& progress, bool continuing) const;

    ScoringBaseline m_baseline;
};

} // namespace zyv
