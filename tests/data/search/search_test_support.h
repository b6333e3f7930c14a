/*
 * Runs searches synchronously against one corpus file and lets a test look at the rows they leave
 * behind. The bench opens the file read-only on a worker and gives the repository that same
 * connection, because SQLite temp tables are visible only to the connection that created them. A
 * test calls search(), reads the snapshot's table through stored() and can list leftover tables
 * with searchTables(). PlanScope switches the search plan around such calls; the plan is global
 * state, not part of the bench.
 */
#pragma once

#include "data/bible_repository.h"
#include "data/search/search_sessions.h"
#include "data/search/search_sql.h"
#include "models/search_types.h"
#include "support/task_runner.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace zyv::test {

// The search engine over one corpus file, for the search tests.
struct SearchBench {
    // Declared before repo, so the repository is destroyed first while this handle still holds the
    // connection.
    CorpusConnection worker;
    std::unique_ptr<BibleRepository> repo;

    explicit SearchBench(const QString& path)
        : worker(std::make_shared<DbWorker>(sql::Database::open(path, {sql::OpenMode::ReadOnly})))
    {
        // Has to run before any search: SQLite drops the existing temp tables when temp_store
        // changes.
        runTask(worker->run([](sql::Database& db) { db.exec(QStringLiteral("PRAGMA temp_store=MEMORY")); }));
        // The worker is passed as a coroutine parameter, not captured: parameters are copied into
        // the coroutine frame, while captures live in the lambda object, which is gone after this
        // statement.
        repo = std::make_unique<BibleRepository>(PendingCorpusConnection(
            [](CorpusConnection w) -> QCoro::Task<CorpusConnection> { co_return w; }(worker)));
    }

    std::shared_ptr<SearchSnapshot> search(const SearchQuery& q, std::shared_ptr<SearchSnapshot> within = nullptr,
                                           std::shared_ptr<SearchTask> task = nullptr)
    {
        return runTask(repo->searchResults(q, std::move(within), std::move(task)));
    }

    // Every stored (id, score) of a snapshot, by id.
    std::vector<std::pair<int64_t, int>> stored(const SearchSnapshot& s)
    {
        // Casting to a reference throws std::bad_cast if the snapshot is of another kind, so a
        // wrong type can't pass as an empty result.
        const auto& own = dynamic_cast<const SqliteSearchSnapshot&>(s);
        return runTask(worker->run([table = own.resultsTable()](sql::Database& db) {
            std::vector<std::pair<int64_t, int>> out;
            // Ordering by id gives two runs the same sequence, so their vectors can be compared
            // directly. Rank order is not visible here.
            for (const auto& row : db.query(QStringLiteral("SELECT id, score FROM ") + table + " ORDER BY id"))
                out.emplace_back(row.at(0).toLongLong(), row.at(1).toInt());
            return out;
        }));
    }

    // The search tables left on the connection.
    QStringList searchTables()
    {
        return runTask(worker->run([](sql::Database& db) {
            QStringList names;
            // An underscore matches any single character in LIKE, so it is escaped to match
            // literally.
            for (const auto& row : db.query(QStringLiteral(
                     "SELECT name FROM sqlite_temp_master WHERE type='table' AND (name LIKE 'search\\_results\\_%' "
                     "ESCAPE '\\' OR name LIKE 'search\\_scope\\_%' ESCAPE '\\' OR name LIKE 'search\\_candidates\\_%' ESCAPE '\\')")))
                names << row.at(0).toString();
            return names;
        }));
    }
};

inline SearchQuery searchQuery(const QString& text, SearchMode mode, BibleSearchOptions options = {})
{
    SearchQuery q;
    q.query = text;
    q.mode = mode;
    q.options = options;
    return q;
}

// Sets the plan for one scope and restores the default after.
struct PlanScope {
    explicit PlanScope(SearchPlan plan) { setSearchPlan(plan); }
    // Sets narrowed whatever plan was active before, so an inner scope would also end the plan of
    // an outer one. As a destructor it also runs when a failed check returns early.
    ~PlanScope() { setSearchPlan(SearchPlan::narrowed); }
};

} // namespace zyv::test
