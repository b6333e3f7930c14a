/*
 * Keeps suggestions as rows of one SQLite table, keyed by id, and decides which copy wins when the
 * server's versions come in. Creating fills the gaps of a suggestion and then goes through
 * saveSuggestionGuarded, which validates and writes; merging does its own validation and writes
 * many rows in one transaction. The guard runs before and after the database steps and stops the
 * work by throwing. Reads build their filter in SQL but are sorted in memory.
 */
#include "core/suggestions/sqlite_suggestion_repository.h"

#include "core/suggestions/map_edit_patch.h"
#include "platform/crypto/crypto.h"
#include "platform/log/log_categories.h"
#include "platform/sqlite/database.h"

#include <QDebug>
#include <QStringList>

#include <algorithm>

namespace zyv {

namespace {

// The two SELECT texts spell the table name out, so a rename has to reach them as well.
const QString kSuggestionsTable = QStringLiteral("user_suggestions");

void unguarded() {}

std::optional<UserSuggestion> storedSuggestion(sql::Database& db, const QString& id)
{
    if (auto row = db.queryOne(QStringLiteral("SELECT * FROM user_suggestions WHERE id = ? LIMIT 1"), {id}))
        return UserSuggestion::fromMap(*row);
    return std::nullopt;
}

// Adds one placeholder and one parameter for each value, in the same order: two statuses give
// "status IN (?,?)". Callers leave the condition out for an empty list, which here means no filter
// and not "match nothing".
template <typename Enum>
QString inClause(const char* column, const std::vector<Enum>& values, std::vector<sql::Value>& params)
{
    QStringList marks;
    for (const auto value : values) {
        marks << QStringLiteral("?");
        params.emplace_back(toWireId(value));
    }
    return QStringLiteral("%1 IN (%2)").arg(QLatin1String(column), marks.join(QLatin1Char(',')));
}

// Stored times drop trailing zero microseconds, so their text does not sort as their instants do.
void sortNewestFirst(std::vector<UserSuggestion>& list)
{
    // Entries equal in both times keep the order in which the query returned them.
    std::stable_sort(list.begin(), list.end(), [](const UserSuggestion& a, const UserSuggestion& b) {
        if (a.updatedAt != b.updatedAt)
            return a.updatedAt > b.updatedAt;
        return a.createdAt > b.createdAt;
    });
}

std::optional<QString> keptOr(const std::optional<QString>& original, const std::optional<QString>& current)
{
    // An original that is set wins even when it is an empty text; only an absent one is replaced.
    return original ? original : current;
}

// Why the store would refuse a suggestion, or none when it accepts it.
std::optional<QString> storeRefusal(const UserSuggestion& suggestion, const AppLinkResolver& resolver)
{
    // Just these two kinds of error count as a refusal. Any other exception passes through and
    // ends the merge.
    try {
        validateSuggestionForStore(suggestion, resolver);
        return std::nullopt;
    } catch (const UserFacingError& e) {   // a refused link or patch, or a payload of the wrong shape
        return e.message();
    } catch (const json::exception& e) {   // a payload that is not JSON
        return QString::fromUtf8(e.what());
    }
}

} // namespace

// The database and the resolver are held by reference and must outlive the repository.
SqliteSuggestionRepository::SqliteSuggestionRepository(UserDatabase& db, const AppLinkResolver& resolver, Clock clock)
    : m_db(db), m_resolver(resolver), m_clock(std::move(clock))
{
}

QCoro::Task<UserSuggestion> SqliteSuggestionRepository::createSuggestion(UserSuggestion suggestion)
{
    co_return createNow(suggestion, unguarded);
}

QCoro::Task<UserSuggestion> SqliteSuggestionRepository::createSuggestionGuarded(UserSuggestion suggestion,
                                                                                UserDataGuard guard)
{
    co_return createNow(suggestion, guard);
}

QCoro::Task<void> SqliteSuggestionRepository::saveSuggestion(UserSuggestion suggestion)
{
    saveSuggestionGuarded(suggestion, unguarded);
    // Without this bare co_return the function would be no coroutine and would have no task to
    // return.
    co_return;
}

UserSuggestion SqliteSuggestionRepository::createNow(const UserSuggestion& suggestion, const UserDataGuard& guard)
{
    guard();
    const UtcTime now = m_clock();
    UserSuggestion s = suggestion;
    const QString id = s.id.trimmed();
    s.id = id.isEmpty() ? crypto::uuidV4() : id;
    // Records what was first proposed, so that later edits can be compared with it. Originals
    // already present stay: a payload "B" with the original "A" keeps "A".
    s.originalTargetAppLink = keptOr(s.originalTargetAppLink, s.targetAppLink);
    s.originalSourceAppLink = keptOr(s.originalSourceAppLink, s.sourceAppLink);
    s.originalProposedAppLink = keptOr(s.originalProposedAppLink, s.proposedAppLink);
    s.originalPayloadJson = keptOr(s.originalPayloadJson, s.payloadJson);
    s.originalUserNote = keptOr(s.originalUserNote, s.userNote);
    // A default-constructed time is the epoch: the caller left it to the store.
    if (s.createdAt == UtcTime())
        s.createdAt = now;
    if (s.updatedAt == UtcTime())
        s.updatedAt = now;
    const QString syncState = s.syncState.trimmed();
    // A blank sync state takes the wire id of the status; any other text is kept, trimmed.
    s.syncState = syncState.isEmpty() ? toWireId(s.status) : syncState;
    // Validation happens in this call, after the gaps are filled, so a refused suggestion throws
    // before anything is written.
    saveSuggestionGuarded(s, guard);
    return s;
}

void SqliteSuggestionRepository::saveSuggestionGuarded(const UserSuggestion& suggestion, const UserDataGuard& guard)
{
    guard();
    // Done before the transaction is opened, so a refused suggestion never touches the database.
    validateSuggestionForStore(suggestion, m_resolver);
    sql::Database& conn = m_db.database();
    conn.transaction([&] {
        guard();
        rowfields::insertRow(conn, kSuggestionsTable, suggestion.toMap(), true);
        // Still within the transaction body, so a guard that objects after the write throws before
        // the body has finished.
        guard();
    });
}

std::vector<UserSuggestion> SqliteSuggestionRepository::suggestions(const std::vector<SuggestionStatus>& statuses,
                                                                    const std::vector<SuggestionType>& types)
{
    QStringList conditions;
    std::vector<sql::Value> params;
    // Conditions and parameters must be added in the same order, as the placeholders are bound by
    // position. Two statuses and one type give "status IN (?,?) AND type IN (?)" with three
    // parameters.
    if (!statuses.empty())
        conditions << inClause("status", statuses, params);
    if (!types.empty())
        conditions << inClause("type", types, params);
    QString sql = QStringLiteral("SELECT * FROM user_suggestions");
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    std::vector<UserSuggestion> out;
    for (const auto& row : m_db.database().query(sql, params))
        out.push_back(UserSuggestion::fromMap(row));
    sortNewestFirst(out);
    return out;
}

SuggestionMergeCounts SqliteSuggestionRepository::mergeSuggestionsGuarded(
    const std::vector<UserSuggestion>& acknowledgements, const std::vector<UserSuggestion>& remoteSuggestions,
    const UserDataGuard& guard)
{
    guard();
    sql::Database& conn = m_db.database();
    SuggestionMergeCounts counts;
    conn.transaction([&] {
        guard();
        for (const auto& ack : acknowledgements) {
            // Unlike a remote copy below, an acknowledgement that fails validation throws and ends
            // the whole merge.
            validateSuggestionForStore(ack, m_resolver);
            const auto stored = storedSuggestion(conn, ack.id);
            guard();
            // A local copy changed since the suggestion was sent stays. On equal times the
            // acknowledgement is written, and it does not add to the written count.
            if (stored && stored->updatedAt > ack.updatedAt)
                continue;
            rowfields::insertRow(conn, kSuggestionsTable, ack.toMap(), true);
            guard();
        }
        for (const auto& remote : remoteSuggestions) {
            // One copy this version cannot accept must not keep the learner's other reviews away.
            if (const auto refusal = storeRefusal(remote, m_resolver)) {
                qCWarning(lcServices).noquote() << "suggestions: skipped remote" << remote.remoteId.value_or(remote.id) << *refusal;
                ++counts.skippedInvalid;
                continue;
            }
            const auto stored = storedSuggestion(conn, remote.id);
            guard();
            // Here the remote copy has to be strictly newer. With a stored time of 10:00, an
            // acknowledgement of 10:00 replaces the row, while a remote copy of 10:00 is passed
            // over. As acknowledgements go first, a remote copy with the same id is compared with
            // the row they left.
            if (stored && !(remote.updatedAt > stored->updatedAt))
                continue;
            rowfields::insertRow(conn, kSuggestionsTable, remote.toMap(), true);
            guard();
            ++counts.written;
        }
        // Also covers the case where the last copies were skipped, after which no other guard
        // would have run.
        guard();
    });
    return counts;
}

} // namespace zyv
