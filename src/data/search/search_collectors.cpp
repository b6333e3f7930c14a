/*
 * Turns a search into candidate rows read in id order and scores them batch by batch, for verses,
 * words and lexicon entries. Each of the three collectors builds a CandidateQuery (the SQL) and a
 * BatchScoring (how to match), and runBatches drives both. Reading and saving happen in jobs on
 * the corpus connection, while the matching mostly happens on search workers. Near-word and
 * near-verse queries skip the batches: one statement finds and scores them, and the same job saves
 * them. What a collector returns is either a finished search or the batches the caller still has
 * to save; an empty result means nothing is left over. Connection facts are shared between
 * searches through a map guarded by a mutex.
 */
#include "data/search/search_collectors.h"

#include "data/bible_repository.h"
#include "data/search/proximity_sql.h"
#include "data/search/search_narrowing.h"
#include "data/search/search_scoring.h"
#include "data/search/term_matching.h"
#include "utils/strongs_keys.h"
#include "utils/boolean_query.h"
#include "utils/search_terms.h"

#include <QRegularExpression>

#include <map>
#include <mutex>

namespace zyv {

namespace {

// A batch shorter than its size is taken as the last one, so this number also decides when reading
// ends: 1000 rows lead to another read, 999 do not.
constexpr int kRowBatch = 1000;
constexpr int kLexiconBatch = 500;
// The largest signed 32-bit value, so the proximity statement returns its matches in full instead
// of stopping at the default limit of 100.
constexpr int64_t kCompleteLimit = 2147483647;

// What a search reads of its connection once: table and column names and, for the narrowed plan,
// the full-text vocabularies (kept per connection for its life).
struct ConnectionFacts {
    // Looked up before a statement names a table: a verse search without `bible_verses` ends with
    // no matches instead of an SQL error.
    QSet<QString> tables;
    QSet<QString> wordColumns;
    // Filled under the narrowed plan, and there only for the full-text tables that exist. The
    // vocabularies are held by shared pointers, so copying the facts does not copy the word lists.
    NarrowingSources sources;
};

// The corpus connection is read-only: once read in full (with the vocabularies), its facts are
// kept by connection id and later searches skip the job that reads them.
std::mutex g_factsMutex;
// Entries are found by id alone and are not erased here, so an id has to go on meaning the same
// database.
std::map<uint64_t, ConnectionFacts> g_facts;

// Returns a copy made under the lock, so the caller can keep it across a suspension without
// holding the mutex.
std::optional<ConnectionFacts> keptFacts(uint64_t connectionId)
{
    std::lock_guard lock(g_factsMutex);
    const auto it = g_facts.find(connectionId);
    return it == g_facts.end() ? std::nullopt : std::optional<ConnectionFacts>(it->second);
}

// Runs inside a corpus job. Facts read for the as-written plan are returned but not stored, so
// they are read again by the next search.
ConnectionFacts readFacts(sql::Database& db, uint64_t connectionId, SearchPlan plan)
{
    // Looks a second time because this job may have waited behind another search's job that has
    // stored the same facts meanwhile.
    if (auto kept = keptFacts(connectionId))
        return *kept;
    ConnectionFacts facts;
    const QStringList tableNames = db.tableNames();
    facts.tables = QSet<QString>(tableNames.begin(), tableNames.end());
    facts.wordColumns = BibleRepository::tableColumns(db, QStringLiteral("verse_words"));
    // Leaves before the store below: facts without vocabularies, once kept, would be handed to
    // later narrowed searches, which would then find no full-text sources.
    if (plan != SearchPlan::narrowed)
        return facts;
    if (facts.tables.contains(QStringLiteral("bible_verse_fts")))
        facts.sources.verses = std::make_shared<FtsVocabulary>(
            readFtsVocabulary(db, QStringLiteral("bible_verse_fts"), QStringLiteral("bible_verses")));
    if (facts.tables.contains(QStringLiteral("verse_word_fts")))
        facts.sources.words = std::make_shared<FtsVocabulary>(
            readFtsVocabulary(db, QStringLiteral("verse_word_fts"), QStringLiteral("verse_words")));
    // The lock covers the insert, not the slow vocabulary reads above. If an entry already exists,
    // emplace leaves it as it is.
    std::lock_guard lock(g_factsMutex);
    g_facts.emplace(connectionId, facts);
    return facts;
}

// The context is taken by value, as in the other coroutines here: a coroutine keeps its own copy
// of a value parameter across suspensions, while a reference could outlive the caller's object.
QCoro::Task<ConnectionFacts> connectionFacts(CollectorContext ctx)
{
    if (auto kept = keptFacts(ctx.connection->id()))
        co_return *kept;
    co_return co_await ctx.connection->run([id = ctx.connection->id(), plan = ctx.plan](sql::Database& db) {
        return readFacts(db, id, plan);
    });
}

void appendBindings(std::vector<sql::Value>& to, const std::vector<sql::Value>& from)
{
    to.insert(to.end(), from.begin(), from.end());
}

// The candidate query of one mode, given the keyset bound.
struct CandidateQuery {
    // The final statement is head, `?`, tail, so the values are bound in the order before, last
    // id, after. A condition placed in head needs its values in `before`, one placed in tail needs
    // them in `after`.
    QString head;                        // up to and including the keyset clause's text before `?`
    std::vector<sql::Value> before;      // parameters before the last id
    QString tail;                        // after the last id
    std::vector<sql::Value> after;       // parameters after the last id
    // The narrowed plan stores the ids a narrowing admits once (`fill`, then batches read them
    // back by `batch` with the last id as its one parameter) instead of evaluating the narrowing
    // and sorting every admitted row again for each batch.
    std::optional<SqlWhere> fill;
    // Has a single placeholder, the last id; conditions tested while filling are not repeated
    // here.
    QString batch;
    // Must equal the LIMIT written into the SQL. If it were larger, a full batch would look like
    // the last one and the remaining rows would be dropped.
    int limit = kRowBatch;               // the batch size both forms read
};

// The table of a search's candidate ids, named after its results table.
QString candidatesTableOf(const QString& resultsTable)
{
    // `search_results_7` becomes `search_candidates_7`. A name without that part comes back
    // unchanged, and the ids would then go into the results table itself, so results tables must
    // carry it.
    QString name = resultsTable;
    return name.replace(QStringLiteral("search_results_"), QStringLiteral("search_candidates_"));
}

// Reads the rows whose id is strictly above lastId, so passing the last id of one batch continues
// right after it without reading that row twice.
std::vector<sql::Row> readCandidates(sql::Database& db, const CandidateQuery& q, int64_t lastId)
{
    if (q.fill)
        return db.query(q.batch, {static_cast<qlonglong>(lastId)});
    std::vector<sql::Value> params = q.before;
    params.emplace_back(static_cast<qlonglong>(lastId));
    appendBindings(params, q.after);
    return db.query(q.head + QStringLiteral("?") + q.tail, params);
}

// How one batch is scored on the search worker.
struct BatchScoring {
    // Either this or `lexicon` must be set: scoreBatch tests `lexicon` first and otherwise
    // dereferences this one without a test.
    std::optional<MatchRowsInput> rows;           // words and verses
    std::optional<LexiconScoreInput> lexicon;     // lexicon entries
    std::optional<QString> strongTerm;            // replaces scores by the Strong's preference
    // Read only while strongTerm is set: `strongs_keys` (the joined keys of a verse) for verses,
    // `strongs_key` for single words.
    QString keysColumn;                           // the row column holding the stored keys
};

// The stored keys of the rows, where the Strong's preference replaces their scores.
std::vector<std::optional<QString>> preferenceKeys(const BatchScoring& scoring, const std::vector<sql::Row>& rows)
{
    // Entry i belongs to row i, and so to score i. The keys must be copied out before the rows are
    // moved into the matcher.
    std::vector<std::optional<QString>> keys;
    if (scoring.strongTerm)
        for (const auto& row : rows)
            keys.push_back(row.optText(scoring.keysColumn));
    return keys;
}

void applyStrongPreference(const BatchScoring& scoring, const std::vector<std::optional<QString>>& keys,
                           RowScores& scores)
{
    // Rescores just the rows the matcher accepted. A row without a score stays without one, so a
    // preferred key cannot turn a miss into a match.
    if (scoring.strongTerm)
        for (size_t i = 0; i < scores.size(); ++i)
            if (scores[i])
                scores[i] = strongPreferenceScore(keys[i], scoring.strongTerm);
}

QCoro::Task<RowScores> scoreBatch(QPointer<SearchTask> task, BatchScoring scoring, std::vector<sql::Row> rows)
{
    // Lexicon rows go to one worker call as a whole and return here, so the Strong's preference
    // below applies to verses and words.
    if (scoring.lexicon) {
        LexiconScoreInput in = *scoring.lexicon;
        in.rows = std::move(rows);
        co_return co_await runSearchWorker(task, &scoreCompleteLexicon, std::move(in));
    }
    // Has to come before the rows are moved away two lines further down.
    const auto keys = preferenceKeys(scoring, rows);
    MatchRowsInput in = *scoring.rows;
    in.rows = std::move(rows);
    RowScores scores = co_await matchRows(task, std::move(in));
    applyStrongPreference(scoring, keys, scores);
    co_return scores;
}

// A job on the corpus thread that first makes the search's tables when no earlier job has.
template <typename F>
auto runOnCorpus(const CollectorContext& ctx, F fn)
{
    // The job takes copies of the tables handle and the function, not the ctx reference, so it
    // does not depend on the caller's context while it waits in the queue.
    return ctx.connection->run([tables = ctx.tables, fn = std::move(fn)](sql::Database& db) mutable {
        if (tables)
            tables->ensure(db);
        return fn(db);
    });
}

QCoro::Task<std::vector<sql::Row>> saveAndRead(CollectorContext ctx, CandidateQuery query, int64_t lastId,
                                               std::vector<int64_t> ids, RowScores scores)
{
    co_return co_await runOnCorpus(ctx, [query = std::move(query), lastId, ids = std::move(ids),
                                         scores = std::move(scores), table = ctx.resultsTable,
                                         stop = ctx.stop](sql::Database& db) {
        // Empty in the first round of the loop, when no earlier batch has been matched yet.
        if (!ids.empty())
            saveSearchMatches(db, table, ids, scores, stop);
        std::vector<sql::Row> out;
        // The read is wrapped so that a stop request can reach it while the statement runs; the
        // save above gets the stop itself.
        runStoppable(db, stop, [&] { out = readCandidates(db, query, lastId); });
        return out;
    });
}

// The scores of a first batch that is also the last, computed in the job that read it (verse and
// word rows only): one batch is matched in one piece wherever it runs, and the round trip to the
// search workers and back cost more than the matching on a busy machine.
std::optional<RowScores> scoreOnlyBatchNow(const BatchScoring& scoring, std::vector<sql::Row>& rows, int limit,
                                           const SearchStop& stop)
{
    // A full batch is refused because more rows may follow. An empty one passes, so a search
    // without candidates also ends in the first job.
    if (!scoring.rows || scoring.lexicon || static_cast<int>(rows.size()) >= limit)
        return std::nullopt;
    const auto keys = preferenceKeys(scoring, rows);
    MatchRowsInput in = *scoring.rows;
    in.rows = std::move(rows);
    RowScores scores = matchSearchRows(in, stop.token);
    // Hands the rows back: the caller still needs them for their ids, or for the workers when the
    // matching was cut short.
    rows = std::move(in.rows);
    if (stop.requested())   // cut short: the batch goes to the workers, which report the cancel
        return std::nullopt;
    applyStrongPreference(scoring, keys, scores);
    return scores;
}

// The first batch's rows; when it is the only one, the same job has scored it and ended the
// search instead.
struct FirstBatch {
    // Emptied when `made` is set, so the caller gets either rows to go on with or a finished
    // search.
    std::vector<sql::Row> rows;
    std::optional<MadeSearch> made;
};

// The first batch, in the job that stores the narrowed plan's candidate ids.
QCoro::Task<FirstBatch> fillAndRead(CollectorContext ctx, CandidateQuery query, BatchScoring scoring, QString idColumn)
{
    // Stays empty without a fill, and is then not used in the job.
    const QString table = query.fill ? candidatesTableOf(ctx.resultsTable) : QString();
    const SearchMode mode = ctx.query.mode;
    // Counting by distinct Strong's key applies to word searches; the option is ignored for the
    // other modes.
    const bool distinct = mode == SearchMode::words && ctx.query.options.distinctStrongs;
    co_return co_await runOnCorpus(ctx, [query = std::move(query), scoring = std::move(scoring), table,
                                         idColumn = std::move(idColumn), tables = ctx.tables,
                                         results = ctx.resultsTable, scope = ctx.scopeTable, mode, distinct,
                                         stop = ctx.stop](sql::Database& db) {
        FirstBatch out;
        runStoppable(db, stop, [&] {
            if (query.fill) {
                // An integer primary key is the row id in SQLite, so the batches' `c.id>? ORDER BY
                // c.id` walks the table in order and needs no sort.
                db.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS ") + table
                        + QStringLiteral(" (id INTEGER PRIMARY KEY)"));
                // OR IGNORE lets a fill yield the same id twice, or find it already stored,
                // without failing on the primary key.
                db.exec(QStringLiteral("INSERT OR IGNORE INTO ") + table + QLatin1Char(' ') + query.fill->sql,
                        query.fill->params);
                // A stop that arrives during the insert is noticed here, before the first batch is
                // read.
                stop.check();
            }
            // Starting from 0 works because the comparison is strict and row ids count from 1.
            out.rows = readCandidates(db, query, 0);
        });
        // The only batch: scored, stored and counted here, the search ends in this job.
        std::optional<RowScores> scores;
        // finishSearch needs the tables handle, so without one the rows go back to the batch loop,
        // as they do after a stop request.
        if (tables && !stop.requested())
            scores = scoreOnlyBatchNow(scoring, out.rows, query.limit, stop);
        if (scores) {
            // Ids and scores are parallel lists, one pair per batch; here there is exactly one
            // batch.
            UnsavedMatches unsaved;
            std::vector<int64_t> ids;
            ids.reserve(out.rows.size());
            for (const auto& row : out.rows)
                ids.push_back(row.integer(idColumn));
            unsaved.ids.push_back(std::move(ids));
            unsaved.scores.push_back(std::move(*scores));
            out.made = finishSearch(db, *tables, unsaved, results, scope, mode, distinct, stop);
            out.rows.clear();
        }
        return out;
    });
}

// The batch loop. Matching batch N on the search worker overlaps one corpus job that saves batch
// N-1 and reads batch N+1; a batch short of the limit is the last, and what is left unsaved goes to
// the caller's counting job.
QCoro::Task<UnsavedMatches> runBatches(CollectorContext ctx, CandidateQuery query, QString idColumn,
                                       BatchScoring scoring)
{
    checkSearchTask(ctx.task.data());
    // Query and scoring are copied, not moved, because the loop below uses them again for later
    // batches.
    FirstBatch first = co_await fillAndRead(ctx, query, scoring, idColumn);
    if (first.made)
        co_return UnsavedMatches{{}, {}, std::move(first.made)};
    std::vector<sql::Row> rows = std::move(first.rows);
    std::vector<int64_t> pendingIds;
    RowScores pendingScores;
    UnsavedMatches unsaved;
    // On entry `rows` is the next batch to match, and the pending lists hold the batch matched
    // before it, not yet saved. With 2500 rows, round one matches 1-1000 and reads on; round two
    // saves those, matches 1001-2000 and reads the last 500; round three matches these with no
    // further read. The second and third batches are returned unsaved.
    while (!rows.empty()) {
        std::vector<int64_t> ids;
        ids.reserve(rows.size());
        for (const auto& row : rows)
            ids.push_back(row.integer(idColumn));
        // The statements order by id, so the last row has the highest one and serves as the bound
        // for the next read.
        const int64_t lastId = ids.back();
        // Exactly 2000 rows make the second batch look full as well; the extra read then returns
        // nothing and ends the loop.
        const bool more = static_cast<int>(rows.size()) >= query.limit;
        checkSearchTask(ctx.task.data());
        // Both start at once: the read runs on the corpus thread while the batch is matched.
        std::optional<QCoro::Task<std::vector<sql::Row>>> next;
        // A QCoro task starts running when it is created, so this already queues the corpus job;
        // its result is awaited further down. The moved-from pending lists are assigned again
        // before the next use.
        if (more)
            next.emplace(saveAndRead(ctx, query, lastId, std::move(pendingIds), std::move(pendingScores)));
        RowScores scores;
        // C++ forbids co_await inside a catch handler, so the exception is kept, the running read
        // is awaited, and only then is it thrown again.
        std::exception_ptr failure;
        try {
            scores = co_await scoreBatch(ctx.task, scoring, std::move(rows));
        } catch (...) {
            failure = std::current_exception();
        }
        // The rows were moved from. Clearing them gives a defined empty list, which ends the loop
        // when no further read was started.
        rows.clear();
        if (next)
            rows = co_await std::move(*next);   // never left running past a failure
        if (failure)
            std::rethrow_exception(failure);
        // In the last round no saveAndRead ran, so the batch before this one is still unsaved and
        // joins the caller's share.
        if (!more && !pendingIds.empty()) {
            unsaved.ids.push_back(std::move(pendingIds));
            unsaved.scores.push_back(std::move(pendingScores));
        }
        pendingIds = std::move(ids);
        pendingScores = std::move(scores);
    }
    // The batch matched last. It is empty only when the first read gave no rows.
    if (!pendingIds.empty()) {
        unsaved.ids.push_back(std::move(pendingIds));
        unsaved.scores.push_back(std::move(pendingScores));
    }
    co_return unsaved;
}

// The text is lowered but the pattern is not, so patterns must be written in lower case:
// `\bstrongs:` also finds `Strongs:`.
bool matchesLower(const QString& text, const char* pattern)
{
    return QRegularExpression(QString::fromLatin1(pattern)).match(text.toLower()).hasMatch();
}

// ---- verses ---------------------------------------------------------------------------------

QString verseSelect(bool keyColumn, bool originalColumns, SearchPlan plan)
{
    // Words are tied to their verse by book, chapter and verse number; each extra column below is
    // a subquery run per verse, so it is added only on request.
    const QString same = QStringLiteral("vw.book_id=bv.book_id AND vw.chapter=bv.chapter AND vw.verse=bv.verse");
    QString sql = plan == SearchPlan::narrowed
                    ? QStringLiteral("SELECT bv.verse_id, bv.corpus_id, bv.normalized_web, bv.normalized_kjv, "
                                     "bv.normalized_original, CASE WHEN bv.normalized_web IS NULL THEN bv.web_text END "
                                     "AS web_text, CASE WHEN bv.normalized_kjv IS NULL THEN bv.kjv_text END AS kjv_text, "
                                     "CASE WHEN bv.normalized_original IS NULL THEN bv.original_text END AS "
                                     "original_text ")
                    : QStringLiteral("SELECT bv.* ");
    // Joins the verse's distinct keys with commas into one text. UPPER comes before DISTINCT, so
    // `h430` and `H430` count once; a verse without keys gives NULL.
    if (keyColumn)
        sql += QStringLiteral(", (SELECT GROUP_CONCAT(DISTINCT UPPER(vw.strongs_key)) FROM verse_words vw WHERE ") + same
             + QStringLiteral(") AS strongs_keys");
    sql += QLatin1Char(' ');
    // A CASE without ELSE gives NULL for other words, and GROUP_CONCAT skips NULLs, so each column
    // holds just the words whose morphology starts with its letter.
    if (originalColumns)
        sql += QStringLiteral(", (SELECT GROUP_CONCAT(CASE WHEN vw.morphology LIKE 'A%' THEN vw.original_word END, ' ') "
                              "FROM verse_words vw WHERE ")
             + same
             + QStringLiteral(") AS aramaic_words, (SELECT GROUP_CONCAT(CASE WHEN vw.morphology LIKE 'H%' THEN "
                              "vw.original_word END, ' ') FROM verse_words vw WHERE ")
             + same + QStringLiteral(") AS hebrew_words, (SELECT GROUP_CONCAT(DISTINCT vw.morphology) FROM verse_words vw WHERE ")
             + same + QStringLiteral(") AS morphology_keys");
    return sql;
}

// Builds the verse-order table when this connection has none yet (or only an empty one, left by
// a cancelled build); a filled one is kept: numbering every verse again costs more than a search.
void ensureVerseOrderTable(sql::Database& db)
{
    // The order matters: the second query would fail on a missing table, and && runs it only once
    // the first has found one.
    if (db.queryOne(QStringLiteral("SELECT 1 FROM temp.sqlite_master WHERE type='table' AND name='search_verse_order'"))
        && db.queryOne(QStringLiteral("SELECT 1 FROM temp.search_verse_order LIMIT 1")))
        return;
    db.execScript(verseOrderTableSql());
}

// Returns nothing because the matches are already saved by the time it ends; ending early leaves
// the search with no matches.
QCoro::Task<> collectProximity(CollectorContext ctx, ProximitySearchQuery prox, ConnectionFacts facts)
{
    // Refers into this coroutine's own copy of the context, so it stays valid after each co_await.
    const SearchQuery& q = ctx.query;
    if (!facts.tables.contains(QStringLiteral("verse_words")) || q.options.patternMode == BibleSearchPatternMode::regex)
        co_return;
    ProximityStatementOptions how;
    how.scopeTable = ctx.scopeTable;
    how.limit = kCompleteLimit;
    how.plan = ctx.plan;
    if (ctx.plan == SearchPlan::narrowed) {
        how.left = proximitySideFilter(prox.left, q.verseField, q.options, facts.sources);
        how.right = proximitySideFilter(prox.right, q.verseField, q.options, facts.sources);
        // One flag drives both sides: the statement is built to read the verse-order table, and
        // the job below makes sure that table exists first.
        how.verseOrderTable = prox.kind == ProximityKind::verse;
    }
    // None means a side has no SQL, for instance when term and field contradict; no row could
    // match then.
    const auto statement = proximityStatement(prox, q.verseField, q.options, how);
    if (!statement)
        co_return;
    co_await runOnCorpus(ctx, [statement = *statement, table = ctx.resultsTable, stop = ctx.stop,
                               order = how.verseOrderTable](sql::Database& db) {
        std::vector<int64_t> ids;
        RowScores scores;
        runStoppable(db, stop, [&] {
            // Inside the stoppable part, so a cancel can also cut short the numbering of the
            // verses.
            if (order)
                ensureVerseOrderTable(db);
            for (const auto& row : db.query(statement.sql, statement.params)) {
                ids.push_back(row.integer(QStringLiteral("verse_id")));
                // Each returned row is a match already, so a missing score counts as 0 and does
                // not drop the verse.
                scores.emplace_back(static_cast<int>(row.optInteger(QStringLiteral("proximity_score")).value_or(0)));
            }
        });
        saveSearchMatches(db, table, ids, scores, stop);
    });
}

} // namespace

// Tries the proximity form first, then parses the text as a boolean query, and builds SQL that
// limits which verses are read. The SQL preselects; the matcher given to runBatches decides and
// scores.
QCoro::Task<UnsavedMatches> collectVerseMatches(CollectorContext ctx)
{
    const SearchQuery& q = ctx.query;
    const BibleSearchOptions& options = q.options;
    const QString text = fieldSearchText(q.query.trimmed());
    const ConnectionFacts facts = co_await connectionFacts(ctx);
    if (!facts.tables.contains(QStringLiteral("bible_verses")))
        co_return {};
    const bool regex = options.patternMode == BibleSearchPatternMode::regex;
    // Exact and regex searches take the text literally: no proximity parsing, and no boolean
    // parsing unless the text has qualified terms.
    const bool exactOrRegex = regex || options.matchMode == BibleSearchMatchMode::exact;
    if (!exactOrRegex) {
        if (const auto prox = ProximitySearchQuery::tryParse(text)) {
            co_await collectProximity(ctx, *prox, facts);
            co_return {};
        }
    }
    const bool qualified = hasQualifiedTerms(text);
    std::optional<BooleanSearchQuery> boolean;
    if (!exactOrRegex || qualified)
        boolean = BooleanSearchQuery::tryParse(text, true);
    const auto phrase = quotedPhrase(text);
    // A regex with qualified terms stays in one piece, since splitting it could cut a pattern
    // apart. A quoted phrase is split without its quotes.
    const QStringList terms = qualified && regex ? QStringList{text} : bibleSearchTerms(phrase ? *phrase : text, options);
    if (terms.isEmpty())
        co_return {};
    // Qualified terms name their own fields, so the whole text is not read as a key then.
    const bool strongField = !qualified
                          && (q.verseField == VerseSearchField::strongs
                              || (q.verseField == VerseSearchField::all && looksLikeStrongKeyQuery(text)));
    // Must be true for the grouped `strongs_keys` column to be selected; the preference scoring
    // further down reads it by that name.
    const bool keyColumn = strongField || (qualified && matchesLower(text, "\\bstrongs:"));
    const bool originalColumns = qualified && matchesLower(text, "\\b(hebrew|aramaic|morphology):");

    SearchFields fields{q.verseField, std::nullopt};
    // With a key column but no boolean query, the whole text becomes a single-term query, so the
    // matcher follows one path for both.
    if (boolean || keyColumn) {
        fields.field = strongField ? VerseSearchField::strongs : q.verseField;
        fields.query = boolean ? boolean : BooleanSearchQuery::singleTerm(text);
    }
    // A Strong's term inside a qualified query wins; otherwise the whole text is the key when the
    // search is on the key field.
    std::optional<QString> strongTerm = positiveQualifiedStrongTerm(text);
    if (!strongTerm && strongField)
        strongTerm = text;
    std::optional<SqlWhere> keyCondition;
    if (strongTerm)
        keyCondition = strongKeySqlWhere(QStringLiteral("sw.strongs_key"), *strongTerm, options, ctx.plan);

    const SqlWhere passage = verseSearchWhere(options);
    CandidateQuery cq;
    // The passage clause stands before the keyset bound, so its values go into `before`.
    cq.head = verseSelect(keyColumn, originalColumns, ctx.plan) + QStringLiteral(" FROM bible_verses bv WHERE ")
            + passage.sql + QStringLiteral(" AND bv.verse_id>");
    cq.before = passage.params;
    std::optional<SqlWhere> narrowing;
    if (ctx.plan == SearchPlan::narrowed && boolean)
        narrowing = verseQueryNarrowing(*boolean, fields.query ? std::get<VerseSearchField>(fields.field) : q.verseField,
                                        options, facts.sources);
    else if (ctx.plan == SearchPlan::narrowed && regex && !keyColumn && terms.size() == 1)
        // Only the verses holding the pattern's required letters can match it.
        narrowing = verseRegexNarrowing(terms.first(), q.verseField, facts.sources);
    cq.tail = QStringLiteral(" ");
    if (keyCondition) {
        // Both forms admit the same verses. The narrowed one starts from the key's words; the
        // other checks the words of each verse it passes.
        if (ctx.plan == SearchPlan::narrowed) {
            // The verses of the key's words, found through the key index, not a probe per verse.
            SqlWhere verses{QStringLiteral("bv.verse_id IN (SELECT v2.verse_id FROM verse_words sw JOIN bible_verses v2 ON "
                                           "v2.book_id=sw.book_id AND v2.chapter=sw.chapter AND v2.verse=sw.verse WHERE (")
                                + keyCondition->sql + QStringLiteral("))"),
                            keyCondition->params};
            // The parentheses keep an OR inside the narrowing from mixing with the AND. The values
            // follow the text: narrowing first, then key.
            narrowing = narrowing ? std::optional<SqlWhere>(SqlWhere{
                                        QLatin1Char('(') + narrowing->sql + QStringLiteral(") AND ") + verses.sql,
                                        [&] {
                                            auto p = narrowing->params;
                                            appendBindings(p, verses.params);
                                            return p;
                                        }()})
                                  : std::optional<SqlWhere>(verses);
        } else {
            // The clause follows the id bound, so its values belong in `after`.
            cq.tail = QStringLiteral(" AND EXISTS (SELECT 1 FROM verse_words sw WHERE sw.book_id=bv.book_id AND "
                                     "sw.chapter=bv.chapter AND sw.verse=bv.verse AND (")
                    + keyCondition->sql + QStringLiteral(")) ");
            cq.after = keyCondition->params;
        }
    }
    if (narrowing) {
        // Appended after the clauses above, with its values appended in the same order.
        cq.tail += QStringLiteral("AND (") + narrowing->sql + QStringLiteral(") ");
        appendBindings(cq.after, narrowing->params);
    }
    if (ctx.scopeTable)
        cq.tail += QStringLiteral("AND bv.verse_id IN (SELECT id FROM ") + *ctx.scopeTable + QStringLiteral(")");
    // The order is part of the method: without it the last id of a batch would not be the highest,
    // and the next read could skip verses.
    cq.tail += QStringLiteral(" ORDER BY bv.verse_id LIMIT %1").arg(kRowBatch);
    if (narrowing) {
        // Holds the same conditions as the batch form except the id bound, since the whole set is
        // stored at once. Passage values come before narrowing values, as in the text.
        SqlWhere fill{QStringLiteral("SELECT bv.verse_id FROM bible_verses bv WHERE ") + passage.sql + QStringLiteral(" AND (")
                          + narrowing->sql + QStringLiteral(")"),
                      passage.params};
        appendBindings(fill.params, narrowing->params);
        if (ctx.scopeTable)
            fill.sql += QStringLiteral(" AND bv.verse_id IN (SELECT id FROM ") + *ctx.scopeTable + QStringLiteral(")");
        // With no other condition the index gives the ids itself; the batches' join to the verses
        // keeps only ids that are verses.
        if (!ctx.scopeTable && passage.params.empty() && passage.sql == SqlWhere::always().sql)
            if (auto rowids = fullTextRowids(*narrowing, QStringLiteral("bible_verse_fts"), QStringLiteral("bv.verse_id")))
                fill = std::move(*rowids);
        // From here on readCandidates uses `batch`, which must return the same columns as the
        // plain form because the matcher reads them by name.
        cq.fill = std::move(fill);
        // SQLite does not reorder a CROSS JOIN, so the stored ids form the outer loop in id order
        // and each verse is fetched by its id.
        cq.batch = verseSelect(keyColumn, originalColumns, ctx.plan) + QStringLiteral(" FROM ")
                 + candidatesTableOf(ctx.resultsTable)
                 + QStringLiteral(" c CROSS JOIN bible_verses bv ON bv.verse_id=c.id WHERE c.id>? ORDER BY c.id LIMIT %1")
                       .arg(kRowBatch);
    }

    BatchScoring scoring;
    // The empty first member is the place for the rows; it is filled anew for each batch from a
    // copy of this input.
    scoring.rows = MatchRowsInput{{}, fields, phrase, terms, options};
    if (strongTerm) {
        scoring.strongTerm = strongTerm;
        scoring.keysColumn = QStringLiteral("strongs_keys");
    }
    co_return co_await runBatches(ctx, cq, QStringLiteral("verse_id"), scoring);
}

// Differs from the verse search in having no proximity form and in testing the key on the word row
// itself. The strategy chosen below limits which words are read; the matcher then scores them.
QCoro::Task<UnsavedMatches> collectWordMatches(CollectorContext ctx)
{
    const SearchQuery& q = ctx.query;
    const BibleSearchOptions& options = q.options;
    const QString text = fieldSearchText(q.query.trimmed());
    const bool regex = options.patternMode == BibleSearchPatternMode::regex;
    const bool qualified = hasQualifiedTerms(text);
    const auto phrase = quotedPhrase(text);
    const QStringList terms = qualified && regex ? QStringList{text} : bibleSearchTerms(phrase ? *phrase : text, options);
    std::optional<BooleanSearchQuery> boolean;
    // Unqualified text is parsed as boolean only outside regex and exact modes; qualified text is
    // parsed in each mode.
    if (qualified || (!regex && options.matchMode != BibleSearchMatchMode::exact))
        boolean = BooleanSearchQuery::tryParse(text, qualified);
    if (terms.isEmpty())
        co_return {};
    // A single plain term on the key field that gives no key candidate cannot match, so the search
    // ends before it asks the connection for anything.
    if (!boolean && terms.size() == 1 && q.bibleField == BibleSearchField::strongs && !regex && !hasWildcard(text)
        && strongKeyCandidates(text).isEmpty())
        co_return {};
    std::optional<QString> strongTerm = positiveQualifiedStrongTerm(text);
    // Unlike in the verse search, a boolean query keeps the whole text from being taken as one
    // key.
    if (!strongTerm && !boolean
        && (q.bibleField == BibleSearchField::strongs
            || (q.bibleField == BibleSearchField::all && looksLikeStrongKeyQuery(text))))
        strongTerm = text;
    const ConnectionFacts facts = co_await connectionFacts(ctx);

    std::optional<SqlWhere> keyCondition;
    // The alias is `vw`, the row being searched, so the condition can go straight into the WHERE
    // clause without a subquery.
    if (strongTerm)
        keyCondition = strongKeySqlWhere(QStringLiteral("vw.strongs_key"), *strongTerm, options, ctx.plan);
    const bool narrowed = ctx.plan == SearchPlan::narrowed;
    LikeTermExpander expander;
    if (narrowed && facts.sources.words) {
        // Offers an index condition for one term, or none. `options` is captured by reference into
        // this coroutine's context, and the vocabulary by shared pointer.
        expander = [&options, vocab = facts.sources.words](const QString& bare,
                                                           const QStringList& columns) -> std::optional<SqlWhere> {
            // One column outside the folded set declines the whole term: a condition on the others
            // alone would lose words that match in this one.
            for (const QString& c : columns)
                if (!c.startsWith(QLatin1String("normalized_")))
                    return std::nullopt;
            const bool wildcard = options.patternMode == BibleSearchPatternMode::wildcard && hasWildcard(bare);
            // Patterns with `*` are passed on to the expansion; one with `?` is declined here.
            if (wildcard && bare.contains(QLatin1Char('?')))
                return std::nullopt;
            return expandedTermCondition(bare.toLower(), wildcard, *vocab, QStringLiteral("verse_word_fts"),
                                         QStringLiteral("vw.word_id"), QStringLiteral("vw"), columns);
        };
    }
    // The first case that fits wins: key, boolean query, several terms on the key field, regex,
    // then the general strategy. Where `search` stays empty, as for several key terms, the words
    // in scope are all read and the matcher alone decides.
    BibleWordSearchStrategy strategy;
    if (keyCondition)
        strategy.search = keyCondition;
    else if (boolean) {
        // Under the as-written plan a boolean query adds no SQL condition.
        if (narrowed)
            strategy.search = wordQueryNarrowing(*boolean, q.bibleField, options, facts.sources);
    } else if (q.bibleField == BibleSearchField::strongs && terms.size() >= 2) {
    } else if (narrowed && regex && terms.size() == 1) {
        strategy.search = wordRegexNarrowing(terms.first(), q.bibleField, facts.sources);
    } else {
        strategy = bibleWordSearchStrategy(text, q.bibleField, phrase, terms, options, facts.tables, facts.wordColumns,
                                           ctx.plan, narrowed ? &expander : nullptr);
    }

    // With the keyset bound left out, the clauses before and after it.
    const SqlWhere rest = bibleSearchWhere(options, std::nullopt, strategy.search, strategy.inferredCorpusId);
    CandidateQuery cq;
    // The narrowed plan reads only what the matchers use; a raw column only where its folded copy
    // is missing, since the matcher then folds the raw one.
    const QString columns = narrowed && facts.wordColumns.contains(QStringLiteral("normalized_original"))
                              ? QStringLiteral(
                                    "SELECT vw.word_id, vw.corpus_id, vw.morphology, vw.strongs_key, "
                                    "vw.normalized_original, vw.normalized_ketiv, vw.normalized_gloss, "
                                    "vw.normalized_morphology, CASE WHEN vw.normalized_original IS NULL THEN "
                                    "vw.original_word END AS original_word, CASE WHEN vw.normalized_ketiv IS NULL THEN "
                                    "vw.ketiv END AS ketiv, CASE WHEN vw.normalized_gloss IS NULL THEN vw.gloss END AS "
                                    "gloss")
                              : QStringLiteral("SELECT vw.*");
    // The id bound comes first here, so every other value belongs in `after` and `before` stays
    // empty.
    cq.head = columns + QStringLiteral(" FROM verse_words vw WHERE vw.word_id > ");
    cq.tail = rest.sql == QLatin1String("1 = 1") ? QStringLiteral(" ") : QStringLiteral(" AND ") + rest.sql + QLatin1Char(' ');
    // The values are added only together with their clause; otherwise the count would not fit the
    // placeholders.
    if (rest.sql != QLatin1String("1 = 1"))
        cq.after = rest.params;
    if (ctx.scopeTable)
        cq.tail += QStringLiteral("AND vw.word_id IN (SELECT id FROM ") + *ctx.scopeTable + QStringLiteral(") ");
    // Words without a key, or with a blank one, cannot be counted by distinct key. The leading AND
    // works because the id bound always precedes it.
    if (options.distinctStrongs)
        cq.tail += QStringLiteral("AND vw.strongs_key IS NOT NULL AND TRIM(vw.strongs_key)<>''");
    // A narrowing condition drives the query through its index; sorting the few rows it admits
    // beats walking the primary key and testing every row.
    cq.tail += QStringLiteral(" ORDER BY vw.word_id LIMIT %1").arg(kRowBatch);
    // Without a search condition nothing is stored: copying the ids of a whole corpus or passage
    // would save no work.
    if (narrowed && strategy.search) {
        // The narrowing drives one statement through its index; its ids are read back in batches.
        SqlWhere fill{QStringLiteral("SELECT vw.word_id FROM verse_words vw WHERE ") + rest.sql, rest.params};
        // Scope and key conditions are repeated here because the batch form tests nothing but the
        // id.
        if (ctx.scopeTable)
            fill.sql += QStringLiteral(" AND vw.word_id IN (SELECT id FROM ") + *ctx.scopeTable + QStringLiteral(")");
        if (options.distinctStrongs)
            fill.sql += QStringLiteral(" AND vw.strongs_key IS NOT NULL AND TRIM(vw.strongs_key)<>''");
        cq.fill = std::move(fill);
        cq.batch = columns + QStringLiteral(" FROM ") + candidatesTableOf(ctx.resultsTable)
                 + QStringLiteral(" c CROSS JOIN verse_words vw ON vw.word_id=c.id WHERE c.id>? ORDER BY c.id LIMIT %1")
                       .arg(kRowBatch);
    }

    SearchFields fields{q.bibleField, std::nullopt};
    // The parsed query takes precedence; a lone key switches the field to Strong's, even when the
    // search was on all fields.
    if (boolean)
        fields.query = boolean;
    else if (strongTerm)
        fields.field = BibleSearchField::strongs;
    BatchScoring scoring;
    scoring.rows = MatchRowsInput{{}, fields, phrase, terms, options};
    scoring.strongTerm = strongTerm;
    scoring.keysColumn = QStringLiteral("strongs_key");
    if (!strongTerm)
        scoring.strongTerm.reset();
    co_return co_await runBatches(ctx, cq, QStringLiteral("word_id"), scoring);
}

// Preselects entries by key, corpus and passage, each optional, and leaves the decision to the
// scorer. `conditions` and `params` grow in step, since the placeholders are bound by position.
QCoro::Task<UnsavedMatches> collectLexiconMatches(CollectorContext ctx)
{
    const SearchQuery& q = ctx.query;
    const BibleSearchOptions& options = q.options;
    if (parseRootRegisterQuery(q.query))
        throw SearchFormatError(rootRegisterNotEnabledMessage());   // no register is ever attached
    const QString text = fieldSearchText(q.query.trimmed());
    std::optional<QString> strongTerm = positiveQualifiedStrongTerm(text);
    // Text that is not a key gives none, and then no key condition limits the entries.
    if (!strongTerm && (q.lexiconField == LexiconSearchField::strongs || q.lexiconField == LexiconSearchField::all))
        strongTerm = normalizeStrongKeyQuery(text);
    QStringList conditions;
    std::vector<sql::Value> params;
    if (strongTerm) {
        // A query for one exact suffixed key tests `dstr` alone with the user's options. Other
        // keys test both columns with default options, and the scorer applies the user's own.
        const bool exactSuffixed =
            exactSuffixedStrongQuery(*strongTerm, options) && options.patternMode != BibleSearchPatternMode::regex;
        const auto first = strongKeySqlWhere(QStringLiteral("le.dstr"), *strongTerm,
                                             exactSuffixed ? options : BibleSearchOptions{});
        const auto second = strongKeySqlWhere(QStringLiteral("le.e_strong"), *strongTerm, BibleSearchOptions{});
        // Needs both conditions; if one is missing the entries are not limited by key, which costs
        // time but loses no match.
        if (first && second) {
            // The values of `dstr` come before those of `e_strong`, as in the text; the exact form
            // carries its own alone.
            SqlWhere key = exactSuffixed ? *first
                                         : SqlWhere{QLatin1Char('(') + first->sql + QStringLiteral(" OR ") + second->sql
                                                        + QLatin1Char(')'),
                                                    [&] {
                                                        auto p = first->params;
                                                        appendBindings(p, second->params);
                                                        return p;
                                                    }()};
            if (ctx.plan == SearchPlan::narrowed)
                // The key's entries through the expression indexes, not a test of every entry.
                key.sql = QStringLiteral("le.lexicon_id IN (SELECT le.lexicon_id FROM lexicon_entries le WHERE ")
                        + key.sql + QLatin1Char(')');
            conditions << key.sql;
            appendBindings(params, key.params);
        }
    }
    if (options.corpusId) {
        conditions << QStringLiteral("le.corpus_id=?");
        params.emplace_back(*options.corpusId);
    }
    // Entries have no passage of their own, so a passage limit keeps those whose key occurs among
    // the words of that passage.
    if (options.hasStartBound() || options.hasEndBound()) {
        const SqlWhere w = bibleSearchWhere(options);
        const QString s = QStringLiteral("SELECT DISTINCT ") + searchStrongSql(QStringLiteral("vw.strongs_key"))
                        + QStringLiteral(" FROM verse_words vw WHERE ") + w.sql;
        // The same subquery text appears twice, once per key column, which is why its values are
        // appended twice below. The outer parentheses keep the OR apart from the ANDs that join
        // the conditions.
        conditions << QLatin1Char('(') + searchStrongSql(QStringLiteral("le.dstr")) + QStringLiteral(" IN (") + s
                          + QStringLiteral(") OR ") + searchStrongSql(QStringLiteral("le.e_strong"))
                          + QStringLiteral(" IN (") + s + QStringLiteral("))");
        appendBindings(params, w.params);
        appendBindings(params, w.params);
    }
    CandidateQuery cq;
    cq.head = QStringLiteral("SELECT le.* FROM lexicon_entries le WHERE le.lexicon_id>");
    cq.tail = QStringLiteral(" ");
    if (!conditions.isEmpty())
        cq.tail += QStringLiteral("AND ") + conditions.join(QStringLiteral(" AND "));
    cq.after = params;
    cq.tail += QLatin1Char(' ');
    if (ctx.scopeTable)
        cq.tail += QStringLiteral("AND le.lexicon_id IN (SELECT id FROM ") + *ctx.scopeTable + QStringLiteral(")");
    cq.tail += QStringLiteral(" ORDER BY le.lexicon_id LIMIT %1").arg(kLexiconBatch);
    // Set along with the LIMIT above; with the default of 1000, a full batch of 500 would pass for
    // the last one.
    cq.limit = kLexiconBatch;
    BatchScoring scoring;
    // The scorer gets the query as typed, not the rewritten text. Since `rows` stays unset, the
    // first batch goes to a worker even when it is the only one.
    scoring.lexicon = LexiconScoreInput{{}, q.query, q.lexiconField, options};
    co_return co_await runBatches(ctx, cq, QStringLiteral("lexicon_id"), scoring);
}

} // namespace zyv
