/*
 * Runs a search into temporary SQLite tables and serves its pages from them. createSearchSnapshot
 * checks the query, picks table names under one fresh number, lets the mode's collector find the
 * matches and ends with finishSearch, unless the collector's last job already did that work. One
 * SearchTables object travels with the collector and the last job, and ensure must run before a
 * job touches the tables. The resulting SqliteSearchSnapshot owns the results table: it hands out
 * the page read in advance once, reads others through readSearchPage, and drops the table on
 * dispose or destruction. Cancellation reaches the corpus thread through SearchStop.
 */
#include "data/search/search_sessions.h"

#include "data/search/search_collectors.h"
#include "platform/records/record_error.h"
#include "data/search/search_sql.h"
#include "data/search/term_matching.h"
#include "platform/async/spawn.h"
#include "platform/sqlite/stale_stop.h"
#include "utils/boolean_query.h"
#include "utils/search_terms.h"

#include <QRegularExpression>

#include <atomic>
#include <utility>

namespace zyv {

namespace {

QString previousResultsGoneMessage()
{
    return QStringLiteral("The previous results are no longer available. Turn off Within results and search again.");
}

QString closedMessage()
{
    return QStringLiteral("These results have been closed.");
}

// The name is joined into the statement because SQLite cannot bind identifiers. The temp. prefix
// keeps a table of the same name in the main database out of reach, and IF EXISTS lets cleanup
// name tables that a failed search had not made yet.
void dropTable(sql::Database& db, const QString& table)
{
    db.exec(QStringLiteral("DROP TABLE IF EXISTS temp.") + table);
}

// The aliases bv, vw and lk are those createSearchScope gives its joined tables, so a change there
// must be made here too.
QString idColumnOf(SearchMode mode)
{
    switch (mode) {
    case SearchMode::verses:
        return QStringLiteral("bv.verse_id");
    case SearchMode::words:
        return QStringLiteral("vw.word_id");
    case SearchMode::lexicon:
        return QStringLiteral("lk.lexicon_id");
    }
    return {};
}

// Builds the lookup from a Strong's key to lexicon ids that createSearchScope joins on. Keys take
// the form of searchStrongSql: first letter in capitals, zeros after it removed, so "h0430" is
// stored as "H430". The table stays on the connection for later searches; running this again adds
// just the pairs that are not there yet.
void ensureLexiconKeys(sql::Database& db)
{
    db.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS search_lexicon_keys (key TEXT NOT NULL, lexicon_id INTEGER "
                           "NOT NULL, PRIMARY KEY(key,lexicon_id)) WITHOUT ROWID"));
    db.exec(QStringLiteral("INSERT OR IGNORE INTO search_lexicon_keys SELECT UPPER(SUBSTR(dstr,1,1))||LTRIM(SUBSTR(dstr,"
                           "2),'0'), lexicon_id FROM lexicon_entries WHERE dstr IS NOT NULL AND TRIM(dstr)<>''"));
    // An entry can be reached by either column. When both give the same key, the primary key over
    // key and id makes the second insert a no-op.
    db.exec(QStringLiteral("INSERT OR IGNORE INTO search_lexicon_keys SELECT UPPER(SUBSTR(e_strong,1,1))||LTRIM(SUBSTR("
                           "e_strong,2),'0'), lexicon_id FROM lexicon_entries WHERE e_strong IS NOT NULL AND "
                           "TRIM(e_strong)<>''"));
}

// The scope and candidate tables of the search that stores its matches in `results`.
void dropWorkingTables(sql::Database& db, const QString& results, const std::optional<QString>& scope)
{
    if (scope)
        dropTable(db, *scope);
    // The number is carried over by swapping the prefix, so "search_results_7" leads to
    // "search_candidates_7". The results name must contain that prefix: without it the replace
    // changes nothing and the results table itself would be dropped. The work is done on a copy
    // because replace alters its string.
    QString candidates = results;
    dropTable(db, candidates.replace(QStringLiteral("search_results_"), QStringLiteral("search_candidates_")));
}

// Takes both arguments by value: the destructor that starts it does not wait, so the coroutine has
// to own the table name and keep the worker alive until the job is done.
QCoro::Task<> dropLater(CorpusConnection connection, QString table)
{
    co_await connection->run([table](sql::Database& db) { dropTable(db, table); });
}

} // namespace

// Returns nothing for text of another shape, which is then treated as an ordinary query. For
// example, Root-Alias: "abc" gives alias = true and the term abc, while "root-exact:" with nothing
// after the colon does not match.
std::optional<RootRegisterQuery> parseRootRegisterQuery(const QString& text)
{
    // The dot also matches line breaks, so a pasted term that spans lines is captured whole.
    static const QRegularExpression shape(QStringLiteral("^root-(exact|alias):\\s*(.+)$"),
                                          QRegularExpression::CaseInsensitiveOption
                                              | QRegularExpression::DotMatchesEverythingOption);
    const auto match = shape.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    QString term = match.captured(2).trimmed();
    // The size test keeps a lone quote mark from counting as both the opening and the closing one.
    // A term of two quote marks becomes empty.
    if (term.size() >= 2 && term.startsWith(QLatin1Char('"')) && term.endsWith(QLatin1Char('"')))
        term = term.mid(1, term.size() - 2);
    return RootRegisterQuery{match.captured(1).toLower() == QLatin1String("alias"), term};
}

QString rootRegisterNotEnabledMessage()
{
    return QStringLiteral("Root register review is not enabled.");
}

void validateQualifiedFields(const QString& text, SearchMode mode)
{
    for (const BooleanToken& token : booleanTokens(fieldSearchText(text))) {
        if (token.isOperator)
            continue;
        // Terms without a field prefix give no value here and pass; the first field the mode does
        // not accept ends the check.
        const auto qualified = qualifiedTerm(token.text);
        if (qualified && !isQualifiedFieldAccepted(qualified->field, mode))
            throw SearchFormatError(QStringLiteral("Field ") + qualified->field + QStringLiteral(" is not available in ")
                                    + toName(mode) + QStringLiteral(" search."));
    }
}

void validateSearchRequest(const SearchQuery& query)
{
    if (parseRootRegisterQuery(query.query)) {
        if (query.mode != SearchMode::lexicon)
            throw SearchFormatError(QStringLiteral("Root register searches are available in Lexicon mode."));
        // A root register query in Lexicon mode is accepted as it stands, without looking for
        // qualified fields in its term.
        return;
    }
    validateQualifiedFields(query.query, query.mode);
}

// Tables are created without IF NOT EXISTS and several snapshots can be open on one connection, so
// a repeated number would make the later search fail. The atomic increment gives concurrent
// callers different numbers, starting at 1.
uint64_t nextSearchTableNumber()
{
    static std::atomic<uint64_t> counter{0};
    return ++counter;
}

void SearchStop::check() const
{
    if (requested())
        throw SearchStateError(searchCancelledMessage());
}

// Without a task the token is a default one that can never be stopped, which runStoppable takes as
// the sign to run without a guard.
SearchStop searchStopOf(const SearchTask* task)
{
    return SearchStop{task ? task->stopToken() : std::stop_token{}};
}

void runStoppable(sql::Database& db, const SearchStop& stop, const std::function<void()>& fn)
{
    // A token with no stop source behind it cannot change, so watching it during the statement
    // would be wasted work.
    if (!stop.token.stop_possible()) {
        fn();
        return;
    }
    // The guard gets its own copy of the token to poll, and the second function turns a stopped
    // statement into the same error that SearchStop::check raises.
    const sql::StaleStop guard(
        db, [token = stop.token] { return token.stop_requested(); },
        [] { throw SearchStateError(searchCancelledMessage()); });
    guard.run(fn);
}

void saveSearchMatches(sql::Database& db, const QString& resultsTable, const std::vector<int64_t>& ids,
                       const std::vector<std::optional<int>>& scores, const SearchStop& stop)
{
    // Cancellation is looked at once per batch, before anything is written; the loop below does
    // not look again.
    stop.check();
    // A batch in which no id has a score returns before a transaction is opened.
    bool any = false;
    for (const auto& s : scores)
        any = any || s.has_value();
    if (!any)
        return;
    db.transaction([&] {
        auto insert = db.prepare(QStringLiteral("INSERT OR IGNORE INTO ") + resultsTable
                                 + QStringLiteral("(id,score) VALUES (?,?)"));
        // Stops at the shorter of the two lists, so an id with no matching score entry is not
        // stored.
        for (size_t i = 0; i < ids.size() && i < scores.size(); ++i) {
            if (!scores[i])
                continue;
            insert.bind(1, ids[i]).bind(2, *scores[i]);
            insert.exec();
            // The prepared statement is reused for each row and has to be reset before new values
            // can be bound to it.
            insert.reset();
        }
    });
}

// Translates earlier results into ids of the new mode. Between different modes the path runs
// through verse_words, the table that can be tied to verses, words and lexicon entries alike. With
// earlier verses and a words search, the words are joined to their verses, the verses to the
// earlier table, and the word ids are selected.
void createSearchScope(sql::Database& db, const QString& scopeTable, SearchMode mode, SearchMode earlierMode,
                       const QString& earlierTable)
{
    db.exec(QStringLiteral("CREATE TEMP TABLE ") + scopeTable + QStringLiteral(" (id INTEGER PRIMARY KEY)"));
    // Within one mode the ids mean the same thing, so a plain copy is enough and no word has to be
    // read.
    if (earlierMode == mode) {
        db.exec(QStringLiteral("INSERT INTO ") + scopeTable + QStringLiteral(" SELECT id FROM ") + earlierTable);
        return;
    }
    // Each extra table is joined just when one of the two modes needs its id, which keeps a search
    // between verses and words free of the lexicon join.
    const bool lexicon = earlierMode == SearchMode::lexicon || mode == SearchMode::lexicon;
    const bool verses = earlierMode == SearchMode::verses || mode == SearchMode::verses;
    if (lexicon)
        ensureLexiconKeys(db);
    QStringList source{QStringLiteral("FROM verse_words vw")};
    if (verses)
        source << QStringLiteral("JOIN bible_verses bv ON bv.book_id=vw.book_id AND bv.chapter=vw.chapter AND "
                                 "bv.verse=vw.verse");
    if (lexicon) {
        // Prefers the lexicon entry with the word's full key and falls back to the key without its
        // trailing letters when no entry has the full one. A word keyed "H430A" joins the entry
        // "H430A" if there is one and otherwise "H430". RTRIM stops at the digits, so the leading
        // letter stays.
        const QString key = QLatin1Char('(') + searchStrongSql(QStringLiteral("vw.strongs_key")) + QLatin1Char(')');
        source << QStringLiteral("JOIN search_lexicon_keys lk ON lk.key=") + key + QStringLiteral(" OR (lk.key=RTRIM(")
                      + key
                      + QStringLiteral(",'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz') AND NOT EXISTS (SELECT 1 "
                                       "FROM search_lexicon_keys exact WHERE exact.key=")
                      + key + QStringLiteral("))");
    }
    // This join does the restricting: rows whose id in the earlier mode is not among the earlier
    // results fall away.
    source << QStringLiteral("JOIN ") + earlierTable + QStringLiteral(" prior ON prior.id=") + idColumnOf(earlierMode);
    // Many words lead to the same verse or lexicon entry, so repeated ids are expected and
    // ignored.
    db.exec(QStringLiteral("INSERT OR IGNORE INTO ") + scopeTable + QStringLiteral(" SELECT ") + idColumnOf(mode)
            + QLatin1Char(' ') + source.join(QLatin1Char(' ')));
}

SearchTables::SearchTables(QString results, std::optional<QString> scope, SearchMode mode,
                           std::optional<std::pair<SearchMode, QString>> earlier, SearchStop stop)
    : m_results(std::move(results)),
      m_scope(std::move(scope)),
      m_mode(mode),
      m_earlier(std::move(earlier)),
      m_stop(std::move(stop))
{
}

void SearchTables::ensure(sql::Database& db)
{
    if (m_made)
        return;
    // Set before the statements run. If filling the scope fails, the results table already exists,
    // and a second attempt would fail on creating it rather than show the first error.
    m_made = true;
    db.exec(QStringLiteral("CREATE TEMP TABLE ") + m_results
            + QStringLiteral(" (id INTEGER PRIMARY KEY, score INTEGER NOT NULL)"));
    // Just the scope is filled under the stop guard, since its join may read the whole word table
    // while creating an empty table is quick.
    if (m_scope && m_earlier)
        runStoppable(db, m_stop, [&] { createSearchScope(db, *m_scope, m_mode, m_earlier->first, m_earlier->second); });
}

// With distinctStrongs, matched words are grouped by normalised key, so words keyed "H0430" and
// "H430" count once. In the narrowed plan CROSS JOIN makes SQLite walk the results first and look
// up each word by its id.
int countSearchMatches(sql::Database& db, const QString& resultsTable, bool distinctStrongs)
{
    const QString sql = distinctStrongs ? QStringLiteral("SELECT COUNT(DISTINCT ")
                                              + searchStrongSql(QStringLiteral("vw.strongs_key"))
                                              + QStringLiteral(") AS n FROM ") + resultsTable
                                              + (searchPlan() == SearchPlan::narrowed
                                                     ? QStringLiteral(" r CROSS JOIN verse_words vw ON vw.word_id=r.id")
                                                     : QStringLiteral(" r JOIN verse_words vw ON vw.word_id=r.id"))
                                        : QStringLiteral("SELECT COUNT(*) AS n FROM ") + resultsTable;
    const auto row = db.queryOne(sql);
    return row ? static_cast<int>(row->integer(QStringLiteral("n"))) : 0;
}

SearchPage readSearchPage(sql::Database& db, const QString& table, SearchMode mode, bool distinctStrongs, int offset)
{
    // Bound as LIMIT and then OFFSET. Each statement below must hold exactly one such pair, in the
    // inner or the outer query depending on the plan. The offset counts rows, not pages, so the
    // second page starts at 100.
    const std::vector<sql::Value> params{SearchSnapshot::kPageSize, offset};
    const bool narrowed = searchPlan() == SearchPlan::narrowed;
    SearchPage page;
    switch (mode) {
    case SearchMode::lexicon:
        // Equal scores are ordered by frequency, with a missing frequency counted as 0. The unique
        // id at the end fixes the order of full ties, without which a row could show up on two
        // pages or on none.
        for (const auto& row :
             db.query(QStringLiteral("SELECT le.* FROM ") + table
                          + QStringLiteral(" r JOIN lexicon_entries le ON le.lexicon_id=r.id ORDER BY r.score, "
                                           "COALESCE(le.dstr_freq,0) DESC, le.dstr, le.lexicon_id LIMIT ? OFFSET ?"),
                      params))
            page.lexicon.push_back(LexiconEntry::fromMap(row));
        break;
    case SearchMode::verses: {
        // The narrowed plan orders and limits the ids first and reads the 100 rows after.
        const QString from =
            narrowed ? QStringLiteral("(SELECT r.id, r.score FROM ") + table
                           // CROSS JOIN keeps the results outside: without statistics on them the
                           // planner would walk every verse instead.
                           + QStringLiteral(" r CROSS JOIN bible_verses o ON o.verse_id=r.id ORDER BY r.score, o.book_id, "
                                            "o.chapter, o.verse, o.verse_id LIMIT ? OFFSET ?) r")
                     : table + QStringLiteral(" r");
        // The narrowed plan reads only what a verse result keeps, not the folded copies of its texts.
        const QString columns = narrowed ? QStringLiteral("bv.verse_id, bv.corpus_id, bv.book_id, bv.chapter, bv.verse, "
                                                          "bv.web_text, bv.kjv_text, bv.original_text")
                                         : QStringLiteral("bv.*");
        // The order is repeated outside because a join need not keep the order of its subquery.
        // The limit must not be repeated: a second OFFSET would skip rows of the page already cut
        // out.
        const QString sql = QStringLiteral("SELECT ") + columns
                          + QStringLiteral(", r.score, b.name_en AS book_name, b.abbrev AS book_abbrev FROM ") + from
                          + QStringLiteral(" JOIN bible_verses bv ON bv.verse_id=r.id JOIN books b ON "
                                           "b.book_id=bv.book_id ORDER BY r.score, bv.book_id,bv.chapter,bv.verse,"
                                           "bv.verse_id")
                          + (narrowed ? QString() : QStringLiteral(" LIMIT ? OFFSET ?"));
        for (const auto& row : db.query(sql, params))
            page.verses.push_back(VerseSearchResult::fromMap(row, static_cast<int>(row.integer(QStringLiteral("score")))));
        break;
    }
    case SearchMode::words: {
        // Keeps one word per Strong's key: the one with the lowest score and, among equals, the
        // lowest word id. If words 12, 40 and 55 share a key with scores 20, 10 and 10, word 40
        // stands for them. The partition uses the same key expression as countSearchMatches.
        const QString inner =
            distinctStrongs
                ? QStringLiteral("SELECT id, score FROM (SELECT r.id, r.score, ROW_NUMBER() OVER (PARTITION BY ")
                      + searchStrongSql(QStringLiteral("v.strongs_key"))
                      + QStringLiteral(" ORDER BY r.score, v.word_id) AS rank FROM ") + table
                      + (narrowed ? QStringLiteral(" r CROSS JOIN verse_words v ON v.word_id=r.id) WHERE rank=1")
                                  : QStringLiteral(" r JOIN verse_words v ON v.word_id=r.id) WHERE rank=1"))
                : QStringLiteral("SELECT id, score FROM ") + table;
        // The id here is the word id, so ordering by score and id inside picks the same rows as
        // the outer order by score and word_id. Full word and book rows are then read just for the
        // chosen page.
        const QString from = narrowed ? QStringLiteral("(SELECT id, score FROM (") + inner
                                            + QStringLiteral(") ORDER BY score, id LIMIT ? OFFSET ?) r")
                                      : QStringLiteral("(") + inner + QStringLiteral(") r");
        const QString sql = QStringLiteral("SELECT vw.*, b.name_en AS book_name, b.abbrev AS book_abbrev FROM ") + from
                          + QStringLiteral(" JOIN verse_words vw ON vw.word_id=r.id JOIN books b ON "
                                           "b.book_id=vw.book_id ORDER BY r.score, vw.word_id")
                          + (narrowed ? QString() : QStringLiteral(" LIMIT ? OFFSET ?"));
        for (const auto& row : db.query(sql, params)) {
            // A book name that is null or not text fails the whole page instead of passing on a
            // damaged result.
            if (row.value(QStringLiteral("book_name")).typeId() != QMetaType::QString)
                throw RecordError(QStringLiteral("search result"), QStringLiteral("book_name"), QStringLiteral("must be text"));
            page.words.push_back(BibleSearchResult{VerseWord::fromMap(row), row.text(QStringLiteral("book_abbrev"))});
        }
        break;
    }
    }
    return page;
}

// The worker is held weakly, so an open snapshot does not keep the connection alive. Its id is
// stored apart so that it can still be compared once the worker is gone.
SqliteSearchSnapshot::SqliteSearchSnapshot(const CorpusConnection& connection, QString resultsTable, SearchMode mode,
                                           QString query, int total, bool distinctStrongs,
                                           std::optional<SearchPage> firstPage)
    : SearchSnapshot(mode, std::move(query), total, distinctStrongs),
      m_worker(connection),
      m_connectionId(connection->id()),
      m_table(std::move(resultsTable)),
      m_firstPage(std::move(firstPage))
{
}

// A destructor cannot await, so the drop is started and left to run. After dispose, or once the
// worker is gone, there is nothing to start.
SqliteSearchSnapshot::~SqliteSearchSnapshot()
{
    if (m_closed)
        return;
    if (auto worker = m_worker.lock())
        spawn(dropLater(std::move(worker), m_table), "dropping search results");
}

QCoro::Task<SearchPage> SqliteSearchSnapshot::page(int offset)
{
    if (m_closed)
        throw SearchStateError(closedMessage());
    if (offset < 0)
        throw SearchArgumentError(QStringLiteral("Invalid results page"));
    // The local shared pointer keeps the worker alive while the read below is awaited.
    auto worker = m_worker.lock();
    if (!worker)
        throw SearchStateError(closedMessage());
    // Only the page the search itself read, and only once: later reads go to the table.
    if (offset == 0 && m_firstPage)
        co_return *std::exchange(m_firstPage, std::nullopt);
    // The job gets copies of what it needs, so the worker thread does not touch the snapshot. An
    // offset past the last match gives an empty page.
    co_return co_await worker->run(
        [table = m_table, mode = this->mode(), distinct = distinctStrongs(), offset](sql::Database& db) {
            return readSearchPage(db, table, mode, distinct, offset);
        });
}

QCoro::Task<> SqliteSearchSnapshot::dispose()
{
    if (m_closed)
        co_return;
    // Set before the first suspension, so that a second dispose, the destructor or a page call
    // made while the drop is running sees the snapshot as closed. It stays closed even if the drop
    // fails.
    m_closed = true;
    if (auto worker = m_worker.lock())
        co_await worker->run([table = m_table](sql::Database& db) { dropTable(db, table); });
}

MadeSearch finishSearch(sql::Database& db, SearchTables& tables, const UnsavedMatches& unsaved, const QString& results,
                        const std::optional<QString>& scope, SearchMode mode, bool distinctStrongs,
                        const SearchStop& stop)
{
    // Needed for a blank query, where no collector has run and this is the first job. The call
    // does nothing when an earlier job made the tables.
    tables.ensure(db);
    // The two lists run in parallel, so scores must hold a batch for each batch of ids.
    for (size_t i = 0; i < unsaved.ids.size(); ++i)
        saveSearchMatches(db, results, unsaved.ids[i], unsaved.scores[i], stop);
    MadeSearch made;
    // A cancellation during the count throws from here, and createSearchSnapshot then drops the
    // tables.
    runStoppable(db, stop, [&] { made.total = countSearchMatches(db, results, distinctStrongs); });
    dropWorkingTables(db, results, scope);
    // From here on a cancellation no longer fails the search; it just saves reading a page, which
    // page(0) can still read from the table.
    if (!stop.requested()) {
        try {
            made.firstPage = readSearchPage(db, results, mode, distinctStrongs, 0);
        } catch (...) {
            // page(0) reads it again and fails as a page read fails
        }
    }
    return made;
}

// The parameters are taken by value so that they outlive each suspension. Holding `within` also
// keeps the earlier snapshot from being destroyed, and its table from being dropped that way,
// while the scope is filled from it.
QCoro::Task<std::shared_ptr<SearchSnapshot>> createSearchSnapshot(CorpusConnection connection, SearchQuery query,
                                                                  std::shared_ptr<SearchSnapshot> within,
                                                                  std::shared_ptr<SearchTask> task)
{
    validateSearchRequest(query);
    std::optional<std::pair<SearchMode, QString>> earlier;
    if (within) {
        const auto* own = dynamic_cast<const SqliteSearchSnapshot*>(within.get());
        // Temporary tables are visible just to the connection that made them, so earlier results
        // from another connection are as unusable as closed ones.
        if (!own || own->isClosed() || own->connectionId() != connection->id())
            throw SearchStateError(previousResultsGoneMessage());
        earlier = std::make_pair(own->mode(), own->resultsTable());
    }
    // One number names all tables of the search; dropWorkingTables relies on this to find the
    // candidates table from the results name.
    const uint64_t n = nextSearchTableNumber();
    const QString results = QStringLiteral("search_results_%1").arg(n);
    const std::optional<QString> scope =
        earlier ? std::optional<QString>(QStringLiteral("search_scope_%1").arg(n)) : std::nullopt;
    const SearchStop stop = searchStopOf(task.get());
    const SearchMode mode = query.mode;
    // The option counts in words mode alone; elsewhere it is ignored, so the count and the pages
    // agree.
    const bool distinct = mode == SearchMode::words && query.options.distinctStrongs;

    auto tables = std::make_shared<SearchTables>(results, scope, mode, earlier, stop);
    // C++ does not allow co_await inside a catch handler, so the failure is kept here and the
    // tables are dropped after the handler has ended.
    std::exception_ptr failure;
    int total = 0;
    std::optional<SearchPage> firstPage;
    try {
        UnsavedMatches unsaved;
        // A blank query runs no collector and ends as a snapshot with an empty results table and a
        // total of 0.
        if (!query.query.trimmed().isEmpty()) {
            CollectorContext ctx{connection, results, scope, query, QPointer<SearchTask>(task.get()), stop,
                                 searchPlan(), tables};
            switch (mode) {
            case SearchMode::verses:
                unsaved = co_await collectVerseMatches(std::move(ctx));
                break;
            case SearchMode::words:
                unsaved = co_await collectWordMatches(std::move(ctx));
                break;
            case SearchMode::lexicon:
                unsaved = co_await collectLexiconMatches(std::move(ctx));
                break;
            }
        }
        // Catches a cancellation that came while the collector was finishing, before another job
        // is queued.
        checkSearchTask(task.get());
        // The last matches stored and counted, the search is made: the same job drops its working
        // tables and reads the first page (unless the collector's last job did all that).
        MadeSearch made;
        if (unsaved.made) {
            made = std::move(*unsaved.made);
        } else {
            // The matches are moved into the job rather than copied, while `tables` is shared
            // because the collector's jobs may already have made them.
            made = co_await connection->run([tables, unsaved = std::move(unsaved), results, scope, mode, distinct,
                                             stop](sql::Database& db) {
                return finishSearch(db, *tables, unsaved, results, scope, mode, distinct, stop);
            });
        }
        total = made.total;
        firstPage = std::move(made.firstPage);
    } catch (...) {
        failure = std::current_exception();
    }
    // The scope lives only while the search is made; a failed search leaves no table behind.
    if (failure) {
        // An error in the cleanup is swallowed so that the caller gets the failure that ended the
        // search.
        try {
            co_await connection->run([results, scope](sql::Database& db) {
                dropWorkingTables(db, results, scope);
                dropTable(db, results);
            });
        } catch (...) {
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    // From here the snapshot is responsible for dropping the results table.
    co_return std::make_shared<SqliteSearchSnapshot>(connection, results, mode, query.query, total, distinct,
                                                     std::move(firstPage));
}

} // namespace zyv
