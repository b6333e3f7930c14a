/*
 * Loads the stored scoring attempts with their companion payloads, provided that they fit limits
 * on count and bytes. It measures first and reads payloads only if the totals fit, all in one
 * transaction, so the measured data and the loaded data agree. The requested reader decides
 * whether server receipts count towards the size and whether rows come in replay order. An empty
 * result means that a limit was exceeded, whereas an empty store gives evidence without rows.
 */
#include "core/progression/scoring_v2/retained_evidence_reader.h"

#include "core/progression/scoring_v2/score_checkpoint.h"

#include "platform/sqlite/database.h"

namespace zyv {

namespace {

// SQLite's length() counts characters of a text; the byte length of its UTF-8 form needs the cast.
const char* const kSizeWithReceipts =
    "SELECT COUNT(*) AS n, COALESCE(SUM(bytes), 0) AS bytes FROM ("
    "SELECT length(CAST(a.payload AS BLOB)) + length(CAST(a.source_payload AS BLOB)) "
    "+ COALESCE(length(CAST(ow.payload AS BLOB)), 0) + COALESCE(length(CAST(ps.payload AS BLOB)), 0) "
    "+ COALESCE(length(CAST(sr.payload AS BLOB)), 0) AS bytes "
    "FROM (SELECT attempt_id, payload, source_payload FROM scoring_attempts LIMIT ?) a "
    "LEFT JOIN scoring_checkpoints ow ON ow.checkpoint_id = 'owner:' || a.attempt_id "
    "LEFT JOIN scoring_checkpoints ps ON ps.checkpoint_id = 'practice-selection:' || a.attempt_id "
    "LEFT JOIN scoring_checkpoints sr ON sr.checkpoint_id = 'server-receipt:' || a.attempt_id)";

// The same sum without the server receipts, for readers other than snapshotDiagnostics. The LIMIT
// sits inside the subquery, so it bounds the attempts before the joins, and a missing companion
// payload adds 0.
const char* const kSizeWithoutReceipts =
    "SELECT COUNT(*) AS n, COALESCE(SUM(bytes), 0) AS bytes FROM ("
    "SELECT length(CAST(a.payload AS BLOB)) + length(CAST(a.source_payload AS BLOB)) "
    "+ COALESCE(length(CAST(ow.payload AS BLOB)), 0) + COALESCE(length(CAST(ps.payload AS BLOB)), 0) AS bytes "
    "FROM (SELECT attempt_id, payload, source_payload FROM scoring_attempts LIMIT ?) a "
    "LEFT JOIN scoring_checkpoints ow ON ow.checkpoint_id = 'owner:' || a.attempt_id "
    "LEFT JOIN scoring_checkpoints ps ON ps.checkpoint_id = 'practice-selection:' || a.attempt_id)";

// The replay order's keys are sorted alone, and each row is then read by its key: sorting whole
// rows would copy every payload through a temporary b-tree. The rows come in the same order, read
// in the same transaction.
const char* const kOrderedKeys =
    "SELECT rowid AS row_key FROM scoring_attempts ORDER BY created_at, attempt_id LIMIT ?";

// There is no ORDER BY, so the caller must not rely on the order of these rows.
const char* const kRowsUnordered =
    "SELECT a.attempt_id, a.question_id, a.session_id, a.payload, a.source_payload, a.created_at, "
    "o.status AS outbox_status, ow.payload AS owner_payload, ps.payload AS diagnostic_payload "
    "FROM scoring_attempts a "
    "LEFT JOIN scoring_outbox o ON o.attempt_id = a.attempt_id "
    "LEFT JOIN scoring_checkpoints ow ON ow.checkpoint_id = 'owner:' || a.attempt_id "
    "LEFT JOIN scoring_checkpoints ps ON ps.checkpoint_id = 'practice-selection:' || a.attempt_id LIMIT ?";

// The size is asked for separately so that a large import order can be refused before its text is
// loaded.
const char* const kImportOrderSize =
    "SELECT length(CAST(payload AS BLOB)) AS bytes FROM scoring_checkpoints WHERE checkpoint_id = ?";
const char* const kImportOrder = "SELECT payload FROM scoring_checkpoints WHERE checkpoint_id = ?";

} // namespace

std::optional<RetainedEvidence> loadRetainedEvidence(sql::Database& db, const RetainedEvidenceLimits& limits,
                                                     RetainedEvidenceReader reader)
{
    const bool diagnostics = reader == RetainedEvidenceReader::snapshotDiagnostics;
    // One more than the limit is enough to notice an excess without measuring the whole table:
    // with a limit of 100, at most 101 attempts are examined, and a count of 101 means too many.
    // Widening before the addition keeps the largest int from overflowing.
    const auto probe = static_cast<int64_t>(limits.maxAttempts) + 1;
    const QString orderId = QString::fromLatin1(RetainedPracticeImportOrder::kCheckpointId);
    std::optional<RetainedEvidence> out;
    // A return inside the lambda ends only the transaction body; the function then returns the
    // still empty result.
    db.transaction(
        [&] {
            auto sizes = db.prepare(QString::fromLatin1(diagnostics ? kSizeWithReceipts : kSizeWithoutReceipts));
            sizes.bind(1, probe);
            const auto size = sizes.next();
            const int64_t count = size ? size->integer(QStringLiteral("n")) : 0;
            const int64_t rowBytes = size ? size->integer(QStringLiteral("bytes")) : 0;
            auto orderSizes = db.prepare(QString::fromLatin1(kImportOrderSize));
            orderSizes.bind(1, orderId);
            const auto orderSize = orderSizes.next();
            // A missing import order, or one whose payload is null, counts as 0 bytes.
            const int64_t orderBytes = orderSize ? orderSize->optInteger(QStringLiteral("bytes")).value_or(0) : 0;
            // Totals equal to the limits are accepted. When there are more attempts than the
            // probe, the byte sum covers only part of them, but the count alone already refuses
            // that case.
            if (count > limits.maxAttempts || rowBytes + orderBytes > limits.maxBytes)
                return;

            RetainedEvidence evidence;
            evidence.importOrderBytes = orderBytes;
            const int64_t rowLimit = diagnostics ? probe : static_cast<int64_t>(limits.maxAttempts);
            if (diagnostics) {
                // Only row ids are collected in this loop; the payloads are fetched afterwards
                // through rowsByKey, which receives the keys in replay order.
                std::vector<int64_t> keys;
                auto ordered = db.prepare(QString::fromLatin1(kOrderedKeys));
                ordered.bind(1, rowLimit);
                while (auto key = ordered.next())
                    keys.push_back(key->integer(QStringLiteral("row_key")));
                evidence.rows = score_checkpoints::rowsByKey(db, keys);
            } else {
                auto statement = db.prepare(QString::fromLatin1(kRowsUnordered));
                statement.bind(1, rowLimit);
                while (auto row = statement.next())
                    evidence.rows.push_back(RetainedAttemptRow::fromMap(*row));
            }
            // The unordered query is already capped at maxAttempts by its LIMIT, so this test can
            // only take effect for rows read by key.
            if (static_cast<int64_t>(evidence.rows.size()) > limits.maxAttempts)
                return;
            auto orders = db.prepare(QString::fromLatin1(kImportOrder));
            orders.bind(1, orderId);
            // Without an import order row the payload keeps its initial value, and the evidence is
            // still returned.
            if (const auto order = orders.next())
                evidence.importOrderPayload = order->optText(QStringLiteral("payload"));
            // Assigned as the last step, so no early return can hand out partly filled evidence.
            out = std::move(evidence);
        },
        sql::Database::TxKind::Deferred);
    return out;
}

} // namespace zyv
