#pragma once

#include "data/app_database.h"
#include "data/search/search_worker.h"
#include "models/search_types.h"
#include "platform/sqlite/database.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

namespace zyv {

// A search's storage on the corpus connection: a temporary results table per snapshot (id and
// score of every match), a scope table while a search runs within earlier results, and the pages
// read back from them. The SQL helpers run inside corpus worker jobs; the coroutines on the
// caller's thread.

// A root-register query: "root-exact: term" or "root-alias: term" in any letter case.
struct RootRegisterQuery {
    bool alias = false;
    QString term;   // trimmed, one pair of enclosing double quotes removed
};
std::optional<RootRegisterQuery> parseRootRegisterQuery(const QString& text);

QString rootRegisterNotEnabledMessage();   // "Root register review is not enabled."

// Fails with SearchFormatError "Field x is not available in <mode> search." for the first
// qualified term whose field the mode does not search.
void validateQualifiedFields(const QString& text, SearchMode mode);

// The checks made before anything touches the connection: a root-register query outside Lexicon
// mode and the qualified fields.
void validateSearchRequest(const SearchQuery& query);

// The process-wide number of the next search's tables; never the same twice in a run.
uint64_t nextSearchTableNumber();

// A job's view of its search task: the worker thread reads only the stop token.
struct SearchStop {
    std::stop_token token;
    bool requested() const { return token.stop_requested(); }
    // Fails with SearchStateError "Search cancelled" once requested.
    void check() const;
};
SearchStop searchStopOf(const SearchTask* task);

// Runs `fn()` on `db` so that a long statement ends soon after the search is cancelled, failing
// with "Search cancelled".
void runStoppable(sql::Database& db, const SearchStop& stop, const std::function<void()>& fn);

// Stores one batch of matches: `scores` has one entry per id; ids without a score are skipped and
// an id already stored keeps its first score. One transaction.
void saveSearchMatches(sql::Database& db, const QString& resultsTable, const std::vector<int64_t>& ids,
                       const std::vector<std::optional<int>>& scores, const SearchStop& stop);

// Fills the scope table with the ids in `mode` that the earlier results admit.
void createSearchScope(sql::Database& db, const QString& scopeTable, SearchMode mode, SearchMode earlierMode,
                       const QString& earlierTable);

// The tables a search makes before anything else: its results table and, within earlier results,
// its scope table. The first corpus job of the search makes them, whichever job that is, so they
// cost no hand-off of their own. Used on the corpus thread only.
class SearchTables {
public:
    SearchTables(QString results, std::optional<QString> scope, SearchMode mode,
                 std::optional<std::pair<SearchMode, QString>> earlier, SearchStop stop);
    // Makes them unless made: once, even when making them failed.
    void ensure(sql::Database& db);

private:
    QString m_results;
    std::optional<QString> m_scope;
    SearchMode m_mode;
    std::optional<std::pair<SearchMode, QString>> m_earlier;
    SearchStop m_stop;
    bool m_made = false;
};

// The number of stored matches, or of distinct Strong's families among matched words.
int countSearchMatches(sql::Database& db, const QString& resultsTable, bool distinctStrongs);

// One page of 100 rows from `offset` in the mode's fixed order.
SearchPage readSearchPage(sql::Database& db, const QString& resultsTable, SearchMode mode, bool distinctStrongs,
                          int offset);

// A search made: its total and, unless reading it failed, its first page.
struct MadeSearch {
    int total = 0;
    std::optional<SearchPage> firstPage;
};

// Matches a collector found and left for its caller's counting job to store, batch by batch in
// order: stored there, they cost the corpus thread no hand-off of their own. A collector whose
// last job could end the search itself (see finishSearch) hands back what it made instead.
struct UnsavedMatches {
    std::vector<std::vector<int64_t>> ids;
    std::vector<std::vector<std::optional<int>>> scores;
    std::optional<MadeSearch> made;
};

// The end of making a search, in one corpus job: the matches left unsaved stored, the total
// counted, the working tables dropped and the first page read (a failed page read leaves it to
// page(0), which fails as a page read fails).
MadeSearch finishSearch(sql::Database& db, SearchTables& tables, const UnsavedMatches& unsaved, const QString& results,
                        const std::optional<QString>& scope, SearchMode mode, bool distinctStrongs,
                        const SearchStop& stop);

// The snapshot of one search on the corpus worker's connection.
class SqliteSearchSnapshot : public SearchSnapshot {
public:
    // `firstPage`, read by the job that counted the matches, answers the first page(0) without
    // another job: every search shows that page at once.
    SqliteSearchSnapshot(const CorpusConnection& connection, QString resultsTable, SearchMode mode, QString query,
                         int total, bool distinctStrongs, std::optional<SearchPage> firstPage = std::nullopt);
    // A snapshot dropped while open drops its table by a job nobody waits for.
    ~SqliteSearchSnapshot() override;

    QCoro::Task<SearchPage> page(int offset = 0) override;
    QCoro::Task<> dispose() override;

    uint64_t connectionId() const { return m_connectionId; }
    const QString& resultsTable() const { return m_table; }
    bool isClosed() const { return m_closed; }

private:
    std::weak_ptr<DbWorker> m_worker;
    uint64_t m_connectionId = 0;
    QString m_table;
    bool m_closed = false;
    std::optional<SearchPage> m_firstPage;
};

// The whole search: checks, tables, the mode's collector, the count; every table of a failed
// search is dropped and `within` is left as it was.
QCoro::Task<std::shared_ptr<SearchSnapshot>> createSearchSnapshot(CorpusConnection connection, SearchQuery query,
                                                                  std::shared_ptr<SearchSnapshot> within,
                                                                  std::shared_ptr<SearchTask> task);

} // namespace zyv
