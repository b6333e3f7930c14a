#pragma once

#include "core/progression/scoring_v2/replay_progress.h"
#include "core/progression/scoring_v2/retained_target_replay.h"
#include "platform/json/json.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace zyv::sql {
class Database;
}

namespace zyv {

// Where an attempt stands in the order the readers take the attempt table: its time, then its id.
// The replay itself orders by device sequence, which one device's clock keeps in step with time.
struct AttemptOrderKey {
    int64_t createdAt = 0;
    QString attemptId;
};

// The replay of an owner's oldest attempts, stored so that a read replays only the attempts after
// it (checkpoint "score-replay:" + owner). It names how many stored attempts it folded (of every
// owner: all rows up to its last order key), the last of them, and a digest of their stored texts,
// so that a history changed under it (a restored backup, older attempts brought in, a damaged row)
// is noticed and the checkpoint rebuilt. The scoring baseline it was replayed with is named too.
struct ScoreCheckpoint {
    static constexpr int kSchema = 1;

    std::optional<QString> accountId;   // none for a guest
    QString baseline;                   // the scoring baseline's checksum
    int64_t foldedAttempts = 0;
    std::optional<AttemptOrderKey> last;   // none before anything is folded
    QString digest;                        // empty before anything is folded
    // The SHA-256 of the imported multi-device order the replay followed, none without one: a
    // checkpoint replayed under another order (or none) no longer describes the history.
    std::optional<QString> importOrder;
    ReplayProgress progress;

    // "score-replay:guest" or "score-replay:account:" + account id.
    static QString checkpointId(const std::optional<QString>& accountId);
    static bool isCheckpointId(const QString& id);

    json toJson() const;
    // ScoringFormatError "Invalid score checkpoint" for anything doubtful.
    static ScoreCheckpoint fromJson(const json& value);

    // Takes one stored attempt, the next in order, into the count, the last key and the digest.
    void fold(const RetainedAttemptRow& row);
};

// The chained digest of attempts in order: each step hashes the digest before it with every stored
// text of the next attempt (its row, outbox status and checkpoints).
QString chainScoreDigest(const QString& digest, const RetainedAttemptRow& row);

namespace score_checkpoints {

// The index of the readers' order, made for a database from before it existed: a read after a
// checkpoint finds its tail by the index alone instead of walking every stored payload.
void ensureOrderIndex(sql::Database& db);

// The stored checkpoint's text, or none.
std::optional<QString> readPayload(sql::Database& db, const QString& checkpointId);

// Whether the attempts stored up to the checkpoint's last key are as many as it folded and end
// with the attempt it names: a cheap check, by the order index alone.
bool coversStoredAttempts(sql::Database& db, const ScoreCheckpoint& checkpoint);

// The row keys of the attempts after the key (all without one), in order, each with its time.
std::vector<std::pair<int64_t, int64_t>> rowKeysAfter(sql::Database& db, const std::optional<AttemptOrderKey>& after);

// The attempts after the key, counted and measured (UTF-8 bytes of the payloads and the owner,
// practice-selection and receipt checkpoints) by SQL before any payload is read; `probe` bounds the count.
struct TailSize {
    int64_t attempts = 0;
    int64_t bytes = 0;
};
TailSize tailSize(sql::Database& db, const std::optional<AttemptOrderKey>& after, int64_t probe);

// The rows of the keys, in that order, with their outbox status and checkpoints.
std::vector<RetainedAttemptRow> rowsByKey(sql::Database& db, const std::vector<int64_t>& keys);

// Writes the checkpoint in one transaction, after checking again that the stored attempts up to
// its last key are the ones it folded; false (nothing written) when they are not.
bool write(sql::Database& db, const ScoreCheckpoint& checkpoint);

// Walks the folded attempts in pages and compares their digest with the checkpoint's.
bool digestMatches(sql::Database& db, const ScoreCheckpoint& checkpoint, int pageRows = 500);

void remove(sql::Database& db, const QString& checkpointId);

} // namespace score_checkpoints

} // namespace zyv
