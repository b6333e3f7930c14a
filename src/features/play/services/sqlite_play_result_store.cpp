/*
 * Turns a finished game into one row of play_result_operations, keyed by account, game and
 * session, and uses that row to recognise repeats. The commit transaction looks the row up first;
 * if there is none, it writes the score, focus practice, progression and context reward, freezes
 * the awards from the resulting state and inserts the row last. Awards are unlocked later, either
 * by completeAwards for a known result or by a paged walk over the log, and both paths end in
 * finishAwards. A stored row is compared with the result, or in recovery with its own id and score
 * row, before it is used.
 */
#include "features/play/services/sqlite_play_result_store.h"

#include "core/progression/completed_focus_practice.h"
#include "core/progression/progression_score_service.h"
#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "core/progression/scoring_v2/scoring_session_buffer.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/user_data/sqlite_progress_repositories.h"
#include "core/user_data/user_data_enums.h"
#include "core/user_data/user_database.h"
#include "features/play/models/game_result.h"
#include "platform/log/log_categories.h"
#include "platform/records/row_fields.h"
#include "platform/sqlite/database.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QDebug>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <set>

namespace zyv {

namespace {

// The window is 24 hours in milliseconds. At 5 XP a verse, the daily limit of 50 is reached after
// ten rewarded verses.
constexpr int64_t kRewardWindowMillis = 86'400'000;
constexpr int64_t kDailyContextXpLimit = 50;
constexpr int64_t kContextXpPerVerse = 5;
constexpr int64_t kXpPerContextLevel = 500;

[[noreturn]] void stateError(const char* message)
{
    throw ScoringStateError(QString::fromLatin1(message));
}

[[noreturn]] void formatError(const char* message)
{
    throw ScoringFormatError(QString::fromLatin1(message));
}

// These words go into the fingerprint, so changing one makes stored rows of that category fail the
// comparison in readRow. A value outside the enum gives a null string.
QString categoryName(GameCategory category)
{
    switch (category) {
    case GameCategory::reading:
        return QStringLiteral("reading");
    case GameCategory::vocabulary:
        return QStringLiteral("vocabulary");
    case GameCategory::morphology:
        return QStringLiteral("morphology");
    case GameCategory::comprehension:
        return QStringLiteral("comprehension");
    case GameCategory::context:
        return QStringLiteral("context");
    }
    return {};
}

// A result without a score context is treated like one whose context has no account: both give an
// id with no owner.
std::optional<QString> accountOf(const GameResult& result)
{
    return result.scoreContext ? result.scoreContext->accountId : std::nullopt;
}

std::optional<sql::Row> operationRow(sql::Database& db, const QString& operationId)
{
    return db.queryOne(
        QStringLiteral("SELECT operation_id, fingerprint, payload FROM play_result_operations WHERE operation_id = ? LIMIT 1"),
        {operationId});
}

// A stored record of the result's own operation, or a failure that says what does not match.
void requireOriginalOwner(const PlayResultCommit& record, const std::optional<QString>& accountId)
{
    // A record that froze no awards carries no owner to compare, so it passes.
    if (!record.awards)
        return;
    if (record.awards->accountId() != accountId
        || (record.scoringVersion == ScoreVersion::vocabularyV2Fixture && record.awards->allowProficiencyAwards()))
        stateError("Conflicting originating award owner");
}

// None means either no row or a payload that is not a JSON object; callers treat both as a
// checkpoint never written.
std::optional<json> readCheckpoint(sql::Database& db, const QString& id, const SqlitePlayResultStore::Guard& guard)
{
    const auto row =
        db.queryOne(QStringLiteral("SELECT payload FROM scoring_checkpoints WHERE checkpoint_id = ? LIMIT 1"), {id});
    guard();
    if (!row)
        return std::nullopt;
    json payload = decodeScoringJson(row->text(QStringLiteral("payload")));
    if (!payload.is_object())
        return std::nullopt;
    return payload;
}

// Replaces an earlier checkpoint of the same id whole, so members not in the new payload are lost.
void writeCheckpoint(sql::Database& db, const QString& id, const json& payload, const SqlitePlayResultStore::Guard& guard)
{
    guard();
    db.exec(QStringLiteral("INSERT OR REPLACE INTO scoring_checkpoints (checkpoint_id, payload) VALUES (?, ?)"),
            {id, encodeScoringJson(payload)});
}

// A payload read as bytes is taken as it is only when it is ASCII, the text every stored record
// is: the text of any other bytes is what QString makes of them, bad sequences replaced, as always.
json payloadOf(const sql::Value& cell)
{
    if (cell.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = cell.toByteArray();
        // OR-ing the bytes leaves the top bit set if one of them has it. The two bytes C3 A9 give
        // EB, which is not below 80 hex, so that payload takes the slower way through QString.
        unsigned char any = 0;
        for (const char c : bytes)
            any |= static_cast<unsigned char>(c);
        if (any < 0x80)
            return playresultrows::payload(bytes);
    }
    return playresultrows::payload(cell.toString());
}

// The fallback covers a missing object, a missing member and a member that is not an integer; a
// number stored as 5.0 counts as not an integer.
int64_t integerMember(const std::optional<json>& object, const char* key, int64_t fallback)
{
    if (!object)
        return fallback;
    const json* v = jsonutil::member(*object, key);
    return v && v->is_number_integer() ? v->get<int64_t>() : fallback;
}

} // namespace

// An empty clock is replaced by the system clock, so later code can call it unchecked. The state
// is shared so a running recovery can keep it, but it holds the database by plain pointer: the
// database must outlive both the store and its tasks.
SqlitePlayResultStore::SqlitePlayResultStore(UserDatabase& database, Clock clock)
    : m_state(std::make_shared<const State>(State{&database, clock ? std::move(clock) : systemClock()}))
{
}

// Recovery parses this text back to learn the owner, game and session, so the order of the three
// members is part of the stored format.
QString SqlitePlayResultStore::operationId(const GameResult& result)
{
    return encodeScoringJson(json::array({optionalText(accountOf(result)), jsonText(result.gameId), jsonText(result.sessionId)}));
}

// The list is hashed and compared with stored digests, so adding, dropping or reordering an item
// makes results already saved look like conflicts. Items that are appended only under a condition
// leave the list unchanged for results without them.
json SqlitePlayResultStore::fingerprintInput(const GameResult& result)
{
    json items = json::array();
    if (result.origin.source == PracticeSource::deck)
        items.push_back(json::array({"deck", optionalText(result.origin.deckId)}));
    if (result.scoring && !result.scoring->focusResponses().summaries().empty())
        items.push_back(result.scoring->focusResponses().fingerprint());
    items.push_back(jsonText(result.gameId));
    items.push_back(jsonText(result.sessionId));
    items.push_back(jsonText(categoryName(result.category)));
    std::vector<QString> languages;
    for (const BiblicalLanguage language : result.activeLanguages)
        languages.push_back(toWireId(language));
    // Sorted, so the same languages listed in another order give the same digest.
    std::sort(languages.begin(), languages.end());
    json languageIds = json::array();
    for (const QString& id : languages)
        languageIds.push_back(jsonText(id));
    items.push_back(std::move(languageIds));
    items.push_back(result.score);
    items.push_back(result.correctCount);
    items.push_back(result.totalCount);
    items.push_back(result.elapsedSeconds);
    items.push_back(jsonText(result.startedAt.toIso()));
    items.push_back(jsonText(result.playedAt.toIso()));
    items.push_back(result.maxStreak);
    items.push_back(result.reservedA);
    items.push_back(result.reservedB);
    items.push_back(result.difficulty);
    items.push_back(result.contextXpBase);
    // The answers stay in the order they were given, so the same answers in another order make a
    // different digest. A result with none adds nothing, not an empty list.
    if (!result.contextResponses.empty()) {
        json responses = json::array();
        for (const ContextKnowledgeResponse& r : result.contextResponses)
            responses.push_back(r.toList());
        items.push_back(std::move(responses));
    }
    // Null keeps a result without credit apart from one whose credit is 0.
    items.push_back(result.progressionCredit ? json(static_cast<double>(*result.progressionCredit)) : json(nullptr));
    const ProgressionContributionProfile profile = result.activeContributionProfile();
    items.push_back(static_cast<double>(profile.contextWeight));
    // Sorted as a copy, by language id, which leaves the profile itself as it was.
    auto byId = profile.languageSkills;
    std::sort(byId.begin(), byId.end(),
              [](const auto& a, const auto& b) { return toWireId(a.first) < toWireId(b.first); });
    for (const auto& [language, weights] : byId) {
        json entry = json::array({toWireId(language).toStdString()});
        // Skills are written in this fixed order whatever the order of the weights. A skill
        // without a weight adds nothing, and if one is listed twice the first weight counts.
        for (const LanguageSkill skill : {LanguageSkill::reading, LanguageSkill::vocabulary, LanguageSkill::morphology,
                                          LanguageSkill::comprehension}) {
            for (const auto& [s, weight] : weights) {
                if (s == skill) {
                    entry.push_back(json::array({toWireId(skill).toStdString(), static_cast<double>(weight)}));
                    break;
                }
            }
        }
        items.push_back(std::move(entry));
    }
    // Without scoring the key list is still appended, empty, unlike the conditional items above.
    QStringList keys;
    if (result.scoring)
        keys = result.scoring->capturedEvidence().keys();
    keys.sort();
    json questionKeys = json::array();
    for (const QString& key : keys)
        questionKeys.push_back(jsonText(key));
    items.push_back(std::move(questionKeys));
    return items;
}

QString SqlitePlayResultStore::fingerprint(const GameResult& result)
{
    return scoringFingerprint(fingerprintInput(result));
}

// The gate for a row that is matched with a result at hand: findCommitted, commit and
// completeAwards all go through it. If the same account, game and session come back with a score
// of 90 instead of 80, the id is equal but the digest is not, and this throws instead of returning
// or replacing the first outcome.
PlayResultCommit SqlitePlayResultStore::readRow(const GameResult& result, const sql::Row& row)
{
    if (row.text(QStringLiteral("fingerprint")) != fingerprint(result))
        stateError("Conflicting immutable result operation");
    PlayResultCommit record = PlayResultCommit::fromMap(decodeScoringJson(row.text(QStringLiteral("payload"))));
    // A record that stores a policy identity needs the same one from the result; a result without
    // a score operation yields none and is refused. A record without an identity skips the check.
    if (record.policyIdentity) {
        const std::optional<ScoreOperationIdentity> identity =
            result.scoreOperation ? std::optional(result.scoreOperation->identity()) : std::nullopt;
        if (!(identity == record.policyIdentity))
            stateError("Conflicting originating result policy");
    }
    requireOriginalOwner(record, accountOf(result));
    return record;
}

// Nothing is awaited between the lookup and the return, so no other work of the event loop runs
// between reading the row and checking it.
QCoro::Task<std::optional<PlayResultCommit>> SqlitePlayResultStore::findCommitted(Result result, Guard guard) const
{
    guard();
    const QString id = operationId(*result);
    const auto row = operationRow(m_state->database->database(), id);
    guard();
    if (!row)
        co_return std::nullopt;
    PlayResultCommit record = readRow(*result, *row);
    guard();
    co_return record;
}

// The order of the steps matters: the reward builds on the applied progression, the awards are
// judged on the state after both, and the operation row holds the outcome of them all. When a
// snapshot is captured, awards must not be null.
QCoro::Task<PlayResultCommit> SqlitePlayResultStore::commit(Result result, PreparedGameProgression prepared, Guard guard,
                                                           std::shared_ptr<const AchievementAwardService> awards,
                                                           std::optional<AchievementSignalSnapshot> captured) const
{
    guard();
    const GameResult& r = *result;
    // The session is part of the operation id. With an empty one, two games of the same kind by
    // the same account would share a row, and the second would be taken for a repeat or a
    // conflict.
    if (r.sessionId.isEmpty())
        stateError("Missing result session identity");
    const QString id = operationId(r);
    const QString digest = fingerprint(r);
    UserDatabase& userDb = *m_state->database;
    sql::Database& db = userDb.database();
    PlayResultCommit out;
    db.transaction([&] {
        guard();
        const auto stored = operationRow(db, id);
        guard();
        // This return leaves only the lambda: the transaction ends with nothing written, and the
        // stored record is handed back after it.
        if (stored) {
            out = readRow(r, *stored);
            guard();
            return;
        }

        std::optional<ScoreOperationIdentity> identity;
        if (r.scoreOperation) {
            identity = r.scoreOperation->identity();
            // Checked before the first write and once more after the last, so an operation that is
            // no longer current at either point does not get its result committed.
            r.scoreOperation->requireCurrent();
        }
        // A result with an operation needs a preparation made under the same identity. One without
        // an operation accepts a preparation with no identity, or with an identity that carries no
        // policy checksum.
        const auto& preparedIdentity = prepared.policyIdentity();
        if ((identity && !(identity == preparedIdentity))
            || (!identity && preparedIdentity && preparedIdentity->policyChecksum()))
            stateError("Result preparation changed its originating policy");

        UserGameScore score{std::nullopt, r.gameId, r.score, r.correctCount, r.totalCount, r.elapsedSeconds, r.playedAt};
        // The id from the insert is kept in the score, which goes into the operation record;
        // recoverRow later finds the score row by it.
        score.scoreId = rowfields::insertRow(db, QStringLiteral("game_scores"), score.toMap(), false);

        if (r.origin.source == PracticeSource::focus && r.scoring)
            CompletedFocusPractice::save(db, r.playedAt, accountOf(r), r.scoring->focusResponses(), r.sessionId);

        guard();
        ProgressionApplicationResult progression = prepared.apply(userDb, db);
        // Runs after apply because it reads the context progress and adds to it. Deck practice and
        // preparations without a policy identity earn no context reward.
        if (r.origin.source != PracticeSource::deck && preparedIdentity)
            progression = rewardContext(*m_state, db, r, std::move(progression), guard);

        // The skills, scores and context are read back inside the transaction, so they already
        // include this game. Without a captured snapshot nothing is frozen, and completeAwards
        // later returns none.
        std::optional<FrozenAchievementAwards> frozen;
        if (captured) {
            auto skills = detail::readAll<UserLanguageSkill>(
                db, QStringLiteral("SELECT * FROM language_skills ORDER BY language ASC, skill ASC"));
            auto scores =
                detail::readAll<UserGameScore>(db, QStringLiteral("SELECT * FROM game_scores ORDER BY played_at DESC"));
            std::optional<UserContextProgress> context;
            if (const auto row = db.queryOne(QStringLiteral("SELECT * FROM context_progress LIMIT 1")))
                context = UserContextProgress::fromMap(*row);
            guard();
            frozen = awards->freezeResultAwards(*captured, std::move(context), std::move(scores), std::move(skills));
            // Checked before the row is written, because readRow would refuse a record with
            // another owner on each later read.
            if (frozen->accountId() != accountOf(r))
                stateError("Result awards require their originating owner");
        }

        out.score = score;
        out.progression = std::move(progression);
        out.committedNow = true;
        out.scoringVersion = preparedIdentity ? preparedIdentity->version() : ScoreVersion::legacyV1;
        // This is the result's own identity, not the preparation's. A result without an operation
        // therefore stores none, even if its preparation had one, and readRow then skips the
        // policy comparison.
        out.policyIdentity = identity;
        out.awards = std::move(frozen);
        out.awardsComplete = false;

        // Written last and in the same transaction as the effects, so a row that exists means that
        // its score, progression and frozen awards were stored with it.
        db.exec(QStringLiteral("INSERT INTO play_result_operations (operation_id, fingerprint, payload) VALUES (?, ?, ?)"),
                {id, digest, encodeScoringJson(out.toMap())});
        guard();
        if (r.scoreOperation)
            r.scoreOperation->requireCurrent();
    });
    co_return out;
}

// Must run inside commit's transaction. It gives XP for correct context answers, limited per verse
// and per day, and returns the progression unchanged when nothing was earned.
ProgressionApplicationResult SqlitePlayResultStore::rewardContext(const State& state, sql::Database& db,
                                                                  const GameResult& result,
                                                                  ProgressionApplicationResult progression,
                                                                  const Guard& guard)
{
    if (result.gameId != QLatin1String("ruzod") || result.contextResponses.empty())
        return progression;
    // Three positive numbers without leading zeros: "43:3:16" passes, "043:3:16" and "43:3" do
    // not.
    static const QRegularExpression reference(QStringLiteral("^[1-9][0-9]*:[1-9][0-9]*:[1-9][0-9]*$"));
    // The clock is read once, so the day and the verse windows agree within one save. The daily
    // limit starts afresh with the UTC date, while a verse's window runs 24 hours from its own
    // last opening.
    const UtcTime nowTime = state.clock();
    const int64_t now = nowTime.millis();
    const QString day = nowTime.toIso().left(10);
    const json account = optionalText(accountOf(result));
    // The account in the id keeps one user's limits from counting against another's, and the kind
    // keeps a day and a reference apart.
    const auto checkpointId = [&](const char* kind, const QString& value) {
        return QString::fromLatin1(kContextCheckpointPrefix)
               + encodeScoringJson(json::array({account, kind, jsonText(value)}));
    };

    SqliteContextProgressRepository repository(*state.database, &db);
    // Read after the prepared progression was applied, so the reward is added on top of it and
    // does not overwrite it.
    const std::optional<UserContextProgress> before = repository.contextProgress();

    const QString dailyId = checkpointId("day", day);
    // Checkpoints come from the database (or a restored backup): bound them before any arithmetic.
    const int64_t today = std::clamp<int64_t>(integerMember(readCheckpoint(db, dailyId, guard), "xp", 0), 0,
                                              kDailyContextXpLimit);
    int64_t gain = 0;
    std::set<QString> seen;
    for (const ContextKnowledgeResponse& response : result.contextResponses) {
        // The first response to a reference decides: a wrong answer followed by a right one for
        // the same verse in the same game earns nothing.
        if (!reference.match(response.reference).hasMatch() || !seen.insert(response.reference).second)
            continue;
        const QString verseId = checkpointId("reference", response.reference);
        const std::optional<json> verse = readCheckpoint(db, verseId, guard);
        // A checkpoint without "at" counts as never opened. One whose "at" is not an integer reads
        // as 0, which is long past, so the verse is open again.
        const std::optional<int64_t> openedAt =
            verse && jsonutil::member(*verse, "at") ? std::optional(integerMember(verse, "at", 0)) : std::nullopt;
        // Compared without a difference: an opening time far in the past must not overflow it.
        if (openedAt && *openedAt > now - kRewardWindowMillis)
            continue;
        // Written before the answer is judged, so a wrong or unscorable answer, or one given after
        // the daily limit is reached, also closes the verse for the window.
        writeCheckpoint(db, verseId, json{{"at", now}}, guard);
        // The limit counts what earlier saves stored today plus this game's gain. With 40 stored,
        // the first two verses pass at 40 and 45, and the third finds 50 and adds nothing.
        if (response.correct && !response.unscorable && today + gain < kDailyContextXpLimit)
            gain += kContextXpPerVerse;
    }
    // The verse checkpoints written above stay in the transaction; the daily total and the
    // progress row are left alone.
    if (gain == 0)
        return progression;

    writeCheckpoint(db, dailyId, json{{"xp", today + gain}}, guard);
    const int64_t earlier = before ? before->xpTotal : 0;
    // The room left is compared before adding, since signed overflow is undefined in C++; a total
    // that would pass the maximum stays at it.
    const int64_t total = earlier > std::numeric_limits<int64_t>::max() - gain ? std::numeric_limits<int64_t>::max()
                                                                                : earlier + gain;
    // Levels start at 1: a total of 495 is level 1, and 5 more XP make 500, which is level 2.
    const int64_t level = total / kXpPerContextLevel + 1;
    UserContextProgress after;
    if (before)
        after = before->copyWith(level, nowTime, total);
    else {
        after.xpTotal = total;
        after.level = level;
        after.updatedAt = nowTime;
    }
    repository.saveContextProgressGuarded(after, guard);
    guard();

    // Merges the reward into a context change the progression may already report, keeping its
    // starting point. A change from 100 to 120 followed by a reward of 10 becomes 100 to 130 with
    // 30 gained, of which 10 is context-knowledge XP.
    const std::optional<ContextProgressionChange>& existing = progression.contextChange;
    ContextProgressionChange change;
    change.previousXp = existing ? existing->previousXp : (before ? before->xpTotal : 0);
    change.newXp = total;
    change.previousLevel = existing ? existing->previousLevel : (before ? before->level : 1);
    change.newLevel = level;
    change.xpGained = (existing ? existing->xpGained : 0) + gain;
    change.contextKnowledgeXp = gain;
    progression.contextChange = change;
    return progression;
}

// Must be called inside a transaction. The record is taken by value because the completed flag is
// set on it before it is stored. An empty result object means done, now or earlier; none means
// there was nothing to award.
std::optional<AchievementAwardResult> SqlitePlayResultStore::finishAwards(sql::Database& db, PlayResultCommit record,
                                                                          const QString& operationId,
                                                                          const Guard& guard)
{
    if (!record.awards)
        return std::nullopt;
    if (record.awardsComplete)
        return AchievementAwardResult{};
    for (const UserAchievement& candidate : record.awards->candidates()) {
        const auto row = db.queryOne(
            QStringLiteral("SELECT unlocked_at FROM achievements WHERE achievement_id = ? LIMIT 1"), {candidate.achievementId});
        guard();
        // An achievement that is already unlocked is left alone and so keeps its first unlock
        // time.
        if (!row || row->isNull(QStringLiteral("unlocked_at"))) {
            rowfields::insertRow(db, QStringLiteral("achievements"), candidate.toMap(), true);
            guard();
        }
    }
    // The flag is stored in the same transaction as the achievements. If a guard throws, both are
    // undone and the operation stays pending for another attempt.
    record.awardsComplete = true;
    db.exec(QStringLiteral("UPDATE play_result_operations SET payload = ? WHERE operation_id = ?"),
            {encodeScoringJson(record.toMap()), operationId});
    guard();
    return AchievementAwardResult{};
}

// Needs a committed operation: a missing row is an error here, where findCommitted returns none.
// The row is read and checked again inside the transaction, so the awards come from what is stored
// now.
QCoro::Task<std::optional<AchievementAwardResult>> SqlitePlayResultStore::completeAwards(Result result, Guard guard) const
{
    guard();
    sql::Database& db = m_state->database->database();
    const QString id = operationId(*result);
    std::optional<AchievementAwardResult> out;
    db.transaction([&] {
        guard();
        const auto row = operationRow(db, id);
        guard();
        if (!row)
            stateError("Missing committed result awards");
        out = finishAwards(db, readRow(*result, *row), id, guard);
    });
    co_return out;
}

QCoro::Task<std::vector<AchievementAwardResult>> SqlitePlayResultStore::resumePendingAwards(std::optional<QString> accountId,
                                                                                           Guard guard) const
{
    // The static coroutine gets its own share of the state and never uses this object, so a
    // recovery in progress does not depend on the store staying alive.
    return resumeFor(m_state, std::move(accountId), std::move(guard));
}

// Walks the log in order of operation_id, each page starting after the last id of the one before.
// Completing awards changes payloads but not ids, so no row is skipped or seen twice because of
// it. An operation saved meanwhile under an id behind the cursor waits for the next run.
QCoro::Task<std::vector<AchievementAwardResult>> SqlitePlayResultStore::resumeFor(std::shared_ptr<const State> state,
                                                                                 std::optional<QString> accountId,
                                                                                 Guard guard)
{
    guard();
    std::vector<AchievementAwardResult> out;
    std::optional<QString> cursor;
    std::optional<bool> textAsBytes;
    // Other work runs between pages, and within a page once a slice has used its time: a long log
    // (each pending row commits with a sync) must not hold the window past a frame.
    QElapsedTimer slice;
    slice.start();
    for (;;) {
        // The first page is read without waiting. With 250 rows the pages hold 100, 100 and 50,
        // and a fourth, empty query ends the loop.
        if (cursor) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            slice.restart();
        }
        // Other work may have run during the wait, so the guard is asked again before the database
        // is touched.
        guard();
        sql::Database& db = state->database->database();
        // Asked once per run. SQLite casts text to a blob in the file's own encoding, so in a
        // UTF-16 file the bytes would not be UTF-8, and the column is read as text instead.
        if (!textAsBytes)
            textAsBytes = db.queryOne(QStringLiteral("PRAGMA encoding"))->text(QStringLiteral("encoding"))
                          == QLatin1String("UTF-8");
        // A payload of text comes as its UTF-8 bytes where the file holds UTF-8 (see payloadOf).
        const QString payload = *textAsBytes
                                    ? QStringLiteral("CASE WHEN typeof(payload) = 'text' THEN CAST(payload AS BLOB) "
                                                     "ELSE payload END AS payload")
                                    : QStringLiteral("payload");
        // Only the payload expression, one of two fixed texts, is placed into the statement; the
        // cursor and the page size are bound.
        const std::vector<sql::Row> page =
            cursor ? db.query(QStringLiteral("SELECT operation_id, %1 FROM play_result_operations "
                                             "WHERE operation_id > ? ORDER BY operation_id ASC LIMIT ?")
                                  .arg(payload),
                              {*cursor, kRecoveryPageSize})
                   : db.query(QStringLiteral("SELECT operation_id, %1 FROM play_result_operations "
                                             "ORDER BY operation_id ASC LIMIT ?")
                                  .arg(payload),
                              {kRecoveryPageSize});
        guard();
        if (page.empty())
            break;
        for (const sql::Row& row : page) {
            if (slice.elapsed() >= kRecoverySliceMs) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                slice.restart();
                guard();
            }
            // Fetched again for each row, because the loop may have yielded since the page was
            // read.
            sql::Database& db = state->database->database();
            const QString id = row.text(QStringLiteral("operation_id"));
            // A record whose owner cannot be read belongs to no one recovery could serve: it must
            // not stop the awards of every owner whose records sort after it.
            json identity;
            try {
                identity = playresultrows::identity(id);
            } catch (const std::exception&) {
                qCWarning(lcServices).noquote() << "result recovery: skipped the record" << id
                                                << "whose identity cannot be read";
                continue;
            }
            // A null owner matches only a recovery without an account, and a text owner only the
            // same account; an owner of another type matches neither.
            const json& owner = identity.at(0);
            if (!(owner.is_null() ? !accountId : (owner.is_string() && accountId && textOf(owner) == *accountId)))
                continue;
            // One damaged record of this owner stops this owner's recovery, and says which it is.
            try {
                const json payload = payloadOf(row.value(QStringLiteral("payload")));
                // Records of another schema are passed over, not treated as damaged.
                const json* schema = jsonutil::member(payload, "schema");
                if (!schema || !schema->is_number_integer() || schema->get<int64_t>() != 3)
                    continue;
                // Spares finished records a transaction. The page may be out of date after a
                // yield, so recoverRow reads the row again before it acts.
                if (PlayResultCommit::fromMap(payload).awardsComplete)
                    continue;
                std::optional<AchievementAwardResult> finished;
                db.transaction([&] { finished = recoverRow(db, id, accountId, guard); });
                if (finished)
                    out.push_back(*finished);
            } catch (const StaleScoreSnapshot&) {
                // Passed on without the warning below, since a moved owner or score context says
                // nothing about the record being damaged.
                throw;
            } catch (const std::exception& error) {
                qCWarning(lcServices).noquote() << "result recovery: the record" << id << "cannot be recovered:"
                                                << error.what();
                // Rows finished earlier in this run were committed one by one and stay finished,
                // although their results are not returned; the next run passes over them.
                throw;
            }
        }
        // Moves on even if every row of the page was skipped, so the walk always advances.
        cursor = page.back().text(QStringLiteral("operation_id"));
    }
    guard();
    co_return out;
}

// There is no game result to recompute the fingerprint from, so the record is checked against its
// own operation id, the requested owner, the form of its digest and the score row it claims to
// have written.
std::optional<AchievementAwardResult> SqlitePlayResultStore::recoverRow(sql::Database& db, const QString& operationId,
                                                                        const std::optional<QString>& accountId,
                                                                        const Guard& guard)
{
    guard();
    const auto row = operationRow(db, operationId);
    if (!row)
        formatError("Conflicting result recovery inputs");
    const json identity = decodeScoringJson(operationId);
    const PlayResultCommit record = PlayResultCommit::fromMap(decodeScoringJson(row->text(QStringLiteral("payload"))));
    // Sixty-four lowercase hex digits. This tests the form only, not whether the digest fits the
    // payload.
    static const QRegularExpression digest(QStringLiteral("^[a-f0-9]{64}$"));
    const sql::Value fingerprintValue = row->value(QStringLiteral("fingerprint"));
    // Members 1 and 2 of the id are the game and the session, and must name the same ones as the
    // stored progression. Member 0, the owner, was already matched by resumeFor; here the owner
    // inside the frozen awards is compared as well.
    if (!identity.at(1).is_string() || textOf(identity.at(1)) != record.progression.gameId
        || !identity.at(2).is_string() || textOf(identity.at(2)) != record.progression.sessionId || !record.awards
        || record.awards->accountId() != accountId
        || (record.scoringVersion == ScoreVersion::vocabularyV2Fixture && record.awards->allowProficiencyAwards())
        || fingerprintValue.typeId() != QMetaType::QString
        || !digest.match(fingerprintValue.toString()).hasMatch())
        formatError("Conflicting result recovery inputs");

    // A limit of 2 is enough to tell exactly one row from several; both none and two are refused.
    const std::vector<sql::Row> scores = db.query(
        QStringLiteral("SELECT * FROM game_scores WHERE score_id = ? LIMIT 2"), {rowfields::integerValue(record.score.scoreId)});
    if (scores.size() != 1)
        formatError("Missing result recovery effects");
    ColumnValues stored;
    for (int i = 0; i < scores.front().size(); ++i)
        stored.emplace_back(scores.front().columns().at(static_cast<size_t>(i)), scores.front().at(i));
    // Both sides go through the same conversion, so the values are compared in one form.
    const json storedMap = rowfields::columnsToJson(stored);
    const json expected = rowfields::columnsToJson(record.score.toMap());
    // Only the columns the record knows must agree; further columns in the stored row are ignored.
    for (const auto& [key, value] : expected.items()) {
        if (!storedMap.contains(key) || storedMap.at(key) != value)
            formatError("Missing result recovery effects");
    }
    guard();
    return finishAwards(db, record, operationId, guard);
}

} // namespace zyv
