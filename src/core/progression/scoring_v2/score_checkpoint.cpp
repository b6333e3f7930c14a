/*
 * Keeps a stored replay of the oldest attempts trustworthy by pinning it to the rows it was built
 * from. Folding rows in (created_at, attempt_id) order moves the count, last key and digest
 * together, and write stores the result as JSON in scoring_checkpoints. On the way back,
 * readPayload and fromJson restore it, coversStoredAttempts compares count and last id with the
 * table, and rowKeysAfter, tailSize and rowsByKey reach the attempts that follow. digestMatches is
 * the costly check, rehashing each folded row. The SQL bounds compare time alone, so attempts
 * sharing one time must be folded together.
 */
#include "core/progression/scoring_v2/score_checkpoint.h"

#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "platform/crypto/crypto.h"
#include "platform/sqlite/database.h"

namespace zyv {

namespace {

// The same table also holds "owner:", "practice-selection:" and "server-receipt:" rows, so this
// prefix is what tells a replay checkpoint from them.
const char* const kPrefix = "score-replay:";

[[noreturn]] void invalidScoreCheckpoint()
{
    failScoringFormat("Invalid score checkpoint");
}

const json& requiredMember(const json& object, const char* key)
{
    // Tested before at(), so that a missing member fails as an invalid checkpoint and not with the
    // JSON library's own exception. The returned reference points into the object, which must
    // outlive it.
    if (!object.is_object() || !object.contains(key))
        invalidScoreCheckpoint();
    return object.at(key);
}

// The order of every reader of the attempt table; the index on (created_at, attempt_id) serves it.
const char* const kKeysAfter =
    "SELECT rowid AS row_key, created_at FROM scoring_attempts WHERE created_at > ? "
    "ORDER BY created_at, attempt_id";
const char* const kAllKeys =
    "SELECT rowid AS row_key, created_at FROM scoring_attempts ORDER BY created_at, attempt_id";

// Counts the rows of every owner and ignores the attempt id. With last key (100, "b") and a stored
// (100, "c"), the count is one more than was folded and the checkpoint is refused; otherwise "c"
// would be lost, since the tail query asks for times above 100.
const char* const kCountUpTo = "SELECT COUNT(*) AS n FROM scoring_attempts WHERE created_at <= ?";
const char* const kLastUpTo =
    "SELECT attempt_id FROM scoring_attempts WHERE created_at <= ? ORDER BY created_at DESC, attempt_id DESC LIMIT 1";

// The inner LIMIT applies before the joins and lengths, so a long tail costs no more than the
// probe allows. The casts to BLOB make length count bytes instead of characters. A missing
// checkpoint adds 0, and the outer COALESCE is needed because SUM over no rows is NULL.
const char* const kTailSize =
    "SELECT COUNT(*) AS n, COALESCE(SUM(bytes), 0) AS bytes FROM ("
    "SELECT length(CAST(a.payload AS BLOB)) + length(CAST(a.source_payload AS BLOB)) "
    "+ COALESCE(length(CAST(ow.payload AS BLOB)), 0) + COALESCE(length(CAST(ps.payload AS BLOB)), 0) "
    "+ COALESCE(length(CAST(sr.payload AS BLOB)), 0) AS bytes "
    "FROM (SELECT attempt_id, payload, source_payload FROM scoring_attempts WHERE created_at > ? LIMIT ?) a "
    "LEFT JOIN scoring_checkpoints ow ON ow.checkpoint_id = 'owner:' || a.attempt_id "
    "LEFT JOIN scoring_checkpoints ps ON ps.checkpoint_id = 'practice-selection:' || a.attempt_id "
    "LEFT JOIN scoring_checkpoints sr ON sr.checkpoint_id = 'server-receipt:' || a.attempt_id)";

// Left joins keep an attempt that has no outbox row or checkpoints; those columns then come back
// null.
const char* const kRowByKey =
    "SELECT a.attempt_id, a.question_id, a.session_id, a.payload, a.source_payload, a.created_at, "
    "o.status AS outbox_status, ow.payload AS owner_payload, sr.payload AS server_receipt, "
    "ps.payload AS diagnostic_payload FROM scoring_attempts a "
    "LEFT JOIN scoring_outbox o ON o.attempt_id = a.attempt_id "
    "LEFT JOIN scoring_checkpoints ow ON ow.checkpoint_id = 'owner:' || a.attempt_id "
    "LEFT JOIN scoring_checkpoints sr ON sr.checkpoint_id = 'server-receipt:' || a.attempt_id "
    "LEFT JOIN scoring_checkpoints ps ON ps.checkpoint_id = 'practice-selection:' || a.attempt_id "
    "WHERE a.rowid = ?";

const char* const kPayload = "SELECT payload FROM scoring_checkpoints WHERE checkpoint_id = ?";

// Before anything is folded every attempt comes after the key.
int64_t timeAfter(const std::optional<AttemptOrderKey>& after)
{
    return after ? after->createdAt : std::numeric_limits<int64_t>::min();
}

// Length-prefixes each text so that neighbouring fields cannot run together: "a", "bc" becomes
// "1:a;2:bc;" while "ab", "c" becomes "2:ab;1:c;". A missing text is "-;" and an empty one "0:;",
// so they hash differently. Changing this form invalidates every stored digest.
void appendField(QByteArray& out, const std::optional<QString>& text)
{
    if (!text) {
        out += "-;";
        return;
    }
    // The length counts UTF-8 bytes, the same bytes that are hashed, not UTF-16 units.
    const QByteArray utf8 = text->toUtf8();
    out += QByteArray::number(utf8.size());
    out += ':';
    out += utf8;
    out += ';';
}

} // namespace

QString ScoreCheckpoint::checkpointId(const std::optional<QString>& accountId)
{
    // The "account:" part keeps an account whose id is "guest" apart from the guest's own
    // checkpoint.
    return QString::fromLatin1(kPrefix) + (accountId ? QStringLiteral("account:") + *accountId : QStringLiteral("guest"));
}

bool ScoreCheckpoint::isCheckpointId(const QString& id)
{
    return id.startsWith(QLatin1String(kPrefix));
}

json ScoreCheckpoint::toJson() const
{
    json out{{"schema", kSchema},
             {"accountId", optionalText(accountId)},
             {"baseline", jsonText(baseline)},
             {"foldedAttempts", foldedAttempts},
             {"lastCreatedAt", last ? json(last->createdAt) : json(nullptr)},
             {"lastAttemptId", last ? jsonText(last->attemptId) : json(nullptr)},
             {"digest", jsonText(digest)}};
    // Only with an order, so that checkpoints of one device's history read as before.
    if (importOrder)
        out["importOrder"] = jsonText(*importOrder);
    out["replay"] = progress.toJson();
    return out;
}

ScoreCheckpoint ScoreCheckpoint::fromJson(const json& value)
{
    const json& schema = requiredMember(value, "schema");
    // The type is tested before get, which would otherwise convert a fraction or throw a different
    // exception. Any other schema number is refused, not migrated.
    if (!schema.is_number_integer() || schema.get<int64_t>() != kSchema)
        invalidScoreCheckpoint();
    ScoreCheckpoint c;
    const json& account = requiredMember(value, "accountId");
    if (account.is_string())
        c.accountId = textOf(account);
    else if (!account.is_null())
        invalidScoreCheckpoint();
    const json& baseline = requiredMember(value, "baseline");
    const json& folded = requiredMember(value, "foldedAttempts");
    const json& digest = requiredMember(value, "digest");
    const json& lastAt = requiredMember(value, "lastCreatedAt");
    const json& lastId = requiredMember(value, "lastAttemptId");
    if (!baseline.is_string() || !folded.is_number_integer() || folded.get<int64_t>() < 0 || !digest.is_string())
        invalidScoreCheckpoint();
    c.baseline = textOf(baseline);
    c.foldedAttempts = folded.get<int64_t>();
    c.digest = textOf(digest);
    // The two halves of the last key must both be present or both be null; half a key is refused.
    if (lastAt.is_number_integer() && lastId.is_string())
        c.last = AttemptOrderKey{lastAt.get<int64_t>(), textOf(lastId)};
    else if (!lastAt.is_null() || !lastId.is_null())
        invalidScoreCheckpoint();
    // Nothing folded and no last attempt go together, and so do a digest and something folded.
    if ((c.foldedAttempts == 0) != !c.last || (c.foldedAttempts == 0) != c.digest.isEmpty())
        invalidScoreCheckpoint();
    // The one optional member. An empty text is refused, so that a present order always names one.
    if (value.contains("importOrder")) {
        const json& order = value.at("importOrder");
        if (!order.is_string() || order.get<std::string>().empty())
            invalidScoreCheckpoint();
        c.importOrder = textOf(order);
    }
    c.progress = ReplayProgress::fromJson(requiredMember(value, "replay"));
    return c;
}

// Each digest feeds the next: the second row hashes the first row's digest with its own texts. A
// change to one row therefore alters every later digest, and so does a change of row order. The
// sequence of fields below is part of the stored format.
QString chainScoreDigest(const QString& digest, const RetainedAttemptRow& row)
{
    QByteArray text;
    // Only a size estimate; text outside ASCII can take more bytes, and the array then grows.
    text.reserve(row.payload.size() + row.sourcePayload.size() + 4096);
    appendField(text, digest);
    appendField(text, row.attemptId);
    appendField(text, row.questionId);
    appendField(text, row.sessionId);
    appendField(text, row.payload);
    appendField(text, row.sourcePayload);
    appendField(text, row.createdAt ? std::optional<QString>(QString::number(*row.createdAt)) : std::nullopt);
    appendField(text, row.outboxStatus);
    appendField(text, row.ownerPayload);
    appendField(text, row.diagnosticPayload);
    appendField(text, row.serverReceipt);
    return crypto::sha256Hex(text);
}

// Neither checks the order nor advances progress; the caller must do both. Rows of other owners
// have to be folded too, because the count is later compared with the whole table.
void ScoreCheckpoint::fold(const RetainedAttemptRow& row)
{
    ++foldedAttempts;
    last = AttemptOrderKey{row.createdAt.value_or(0), row.attemptId};
    digest = chainScoreDigest(digest, row);
}

namespace score_checkpoints {

void ensureOrderIndex(sql::Database& db)
{
    db.execScript(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_scoring_attempts_order ON scoring_attempts (created_at, attempt_id)"));
}

std::optional<QString> readPayload(sql::Database& db, const QString& checkpointId)
{
    auto statement = db.prepare(QString::fromLatin1(kPayload));
    statement.bind(1, checkpointId);
    if (const auto row = statement.next())
        return row->optText(QStringLiteral("payload"));
    return std::nullopt;
}

// Suppose 3 attempts were folded up to time 100. An older attempt brought in at time 90 makes the
// count 4, and a swapped last attempt changes the id found. A payload edited in place passes both
// tests; only digestMatches notices it.
bool coversStoredAttempts(sql::Database& db, const ScoreCheckpoint& checkpoint)
{
    if (!checkpoint.last)
        return true;
    auto count = db.prepare(QString::fromLatin1(kCountUpTo));
    count.bind(1, checkpoint.last->createdAt);
    const auto counted = count.next();
    if (!counted || counted->integer(QStringLiteral("n")) != checkpoint.foldedAttempts)
        return false;
    auto lastRow = db.prepare(QString::fromLatin1(kLastUpTo));
    lastRow.bind(1, checkpoint.last->createdAt);
    const auto found = lastRow.next();
    return found && found->text(QStringLiteral("attempt_id")) == checkpoint.last->attemptId;
}

std::vector<std::pair<int64_t, int64_t>> rowKeysAfter(sql::Database& db, const std::optional<AttemptOrderKey>& after)
{
    auto statement = db.prepare(QString::fromLatin1(after ? kKeysAfter : kAllKeys));
    // Only the time is bound, so an attempt at exactly the last key's time is not returned. Check
    // coversStoredAttempts first to know that none was left out.
    if (after)
        statement.bind(1, after->createdAt);
    std::vector<std::pair<int64_t, int64_t>> keys;
    while (const auto row = statement.next())
        keys.emplace_back(row->integer(QStringLiteral("row_key")), row->integer(QStringLiteral("created_at")));
    return keys;
}

// A count equal to the probe means "at least that many": with a probe of 101, a result of 101 says
// only that there are more than 100.
TailSize tailSize(sql::Database& db, const std::optional<AttemptOrderKey>& after, int64_t probe)
{
    auto statement = db.prepare(QString::fromLatin1(kTailSize));
    statement.bind(1, timeAfter(after));
    statement.bind(2, probe);
    TailSize size;
    if (const auto row = statement.next()) {
        size.attempts = row->integer(QStringLiteral("n"));
        size.bytes = row->integer(QStringLiteral("bytes"));
    }
    return size;
}

std::vector<RetainedAttemptRow> rowsByKey(sql::Database& db, const std::vector<int64_t>& keys)
{
    std::vector<RetainedAttemptRow> rows;
    rows.reserve(keys.size());
    auto byKey = db.prepare(QString::fromLatin1(kRowByKey));
    for (const int64_t key : keys) {
        byKey.bind(1, key);
        // A key whose row is gone is skipped, so the result can be shorter than the keys and must
        // not be matched to them by index.
        if (auto row = byKey.next())
            rows.push_back(RetainedAttemptRow::fromMap(*row));
        // SQLite refuses new bindings on a stepped statement until it is reset.
        byKey.reset();
    }
    return rows;
}

bool write(sql::Database& db, const ScoreCheckpoint& checkpoint)
{
    bool written = false;
    // An immediate transaction takes the write lock at the start, so no other connection can add
    // an attempt between the check and the insert.
    db.transaction(
        [&] {
            if (!coversStoredAttempts(db, checkpoint))
                return;
            db.exec(QStringLiteral("INSERT OR REPLACE INTO scoring_checkpoints (checkpoint_id, payload) VALUES (?, ?)"),
                    {ScoreCheckpoint::checkpointId(checkpoint.accountId), encodeScoringJson(checkpoint.toJson())});
            written = true;
        },
        sql::Database::TxKind::Immediate);
    return written;
}

bool digestMatches(sql::Database& db, const ScoreCheckpoint& checkpoint, int pageRows)
{
    if (!checkpoint.last)
        return true;
    bool matches = false;
    // One read transaction, so that the check, the keys and all pages see the same state of the
    // table.
    db.transaction(
        [&] {
            if (!coversStoredAttempts(db, checkpoint))
                return;
            std::vector<int64_t> keys;
            // Keys come in ascending time, so the first later one ends the folded part: with last
            // time 100, times 90, 100, 100, 130 give three keys.
            for (const auto& [key, createdAt] : rowKeysAfter(db, std::nullopt)) {
                if (createdAt > checkpoint.last->createdAt)
                    break;
                keys.push_back(key);
            }
            QString digest;
            // With 1200 keys and pages of 500, the pages hold 500, 500 and 200 rows. The digest
            // runs on across pages, so their size bounds memory without affecting the result.
            // pageRows must be positive, or start never advances.
            for (size_t start = 0; start < keys.size(); start += size_t(pageRows)) {
                const std::vector<int64_t> page(keys.begin() + qsizetype(start),
                                                keys.begin() + qsizetype(std::min(keys.size(), start + size_t(pageRows))));
                for (const RetainedAttemptRow& row : rowsByKey(db, page))
                    digest = chainScoreDigest(digest, row);
            }
            matches = digest == checkpoint.digest;
        },
        sql::Database::TxKind::Deferred);
    return matches;
}

void remove(sql::Database& db, const QString& checkpointId)
{
    db.exec(QStringLiteral("DELETE FROM scoring_checkpoints WHERE checkpoint_id = ?"), {checkpointId});
}

} // namespace score_checkpoints

} // namespace zyv
