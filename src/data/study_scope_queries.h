#pragma once

#include "data/study_scope_filter.h"
#include "models/morph_code_interpretation.h"
#include "platform/sqlite/database.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace zyv {

struct VerseWord;
struct LexiconEntry;

// Conditions of one statement and their values, appended in step so that positions line up.
struct SqlConditions {
    QStringList conditions;
    std::vector<sql::Value> params;

    void add(const QString& condition) { conditions << condition; }
    QString joined() const { return conditions.join(QStringLiteral(" AND ")); }
};

// A statement ready to prepare: its text and the values of its `?` in order.
struct SqlStatementText {
    QString sql;
    std::vector<sql::Value> params;
};

// Tells a long statement that a newer request has made it pointless. Checked before each
// statement and, while one runs, from SQLite's progress callback.
using StaleCheck = std::function<bool()>;

// A statement was stopped because a newer request overtook it; the caller drops the result.
class QueryOvertaken : public std::runtime_error {
public:
    QueryOvertaken() : std::runtime_error("query overtaken by a newer request") {}
};

// A group of requests where the newest wins: a caller that only wants its latest answer (the
// pool count of the study-scope screen) holds one and passes it with each request; each `begin`
// makes every earlier request of the group stale. Copies share the group. Thread-safe: begun on
// the UI thread, checked on the corpus worker.
class SupersedingRequests {
public:
    StaleCheck begin();

private:
    std::shared_ptr<std::atomic<uint64_t>> m_latest = std::make_shared<std::atomic<uint64_t>>(0);
};

// The SQL of the study-scope pools. Every builder appends to `out`; identifiers come from the
// closed switch of `morphColumn` or from constants here, values always go through `?`.
namespace study_scope_sql {

// "m.stem_code", or with `label` "m.stem_label".
QString morphColumn(MorphDimension dimension, bool label = false);

void addMorphFilterWhere(SqlConditions& out, const StudyScopeFilter& filter,
                         std::optional<MorphDimension> skip = std::nullopt);
void addPartOfSpeechWhere(SqlConditions& out, const StudyScopeFilter& filter,
                          std::optional<MorphDimension> skip = std::nullopt);
void addIncludeProperNounsWhere(SqlConditions& out);
// Adds the exclusion only when the filter asks for it.
void addExcludeProperNounsWhere(SqlConditions& out, const StudyScopeFilter& filter);
void addMorphologyPatternWhere(SqlConditions& out, const StudyScopeFilter& filter);
void addCorpusWhere(SqlConditions& out, const StudyScopeFilter& filter, const QString& alias);
void addCorpusRangesWhere(SqlConditions& out, const StudyScopeFilter& filter, const QString& alias);
void addReferenceRangeWhere(SqlConditions& out, const StudyScopeFilter& filter, const QString& alias);
void addLexicalReferenceScopeWhere(SqlConditions& out, const StudyScopeFilter& filter);
// `column IN (SELECT value FROM json_each(?))` with the keys as one JSON array: a deck of any
// size binds one value.
void addStrongsKeysWhere(SqlConditions& out, const StudyScopeFilter& filter, const QString& column);
void addFrequencyWhere(SqlConditions& out, const StudyScopeFilter& filter, const QString& expression);
// The frequency conditions over `ss.total_frequency` (strongs_summary joined as ss); a bound
// leaves out words whose key has no summary. True when it added any, that is when the statement
// needs the join.
bool addSummaryFrequencyWhere(SqlConditions& out, const StudyScopeFilter& filter);

// The shared FROM part of the verse-word pool and count.
QString verseWordFrom();
SqlConditions verseWordConditions(const StudyScopeFilter& filter);
SqlConditions lexicalConditions(const StudyScopeFilter& filter);

SqlStatementText scopedVerseWordsStatement(const StudyScopeFilter& filter, int64_t fetchLimit, bool randomize);
// COUNT(DISTINCT …) when no proper-name test runs in memory, else the distinct keys with their codes.
SqlStatementText verseWordCountStatement(const StudyScopeFilter& filter);
// A count whose words are decided by their morphology code alone (no book range) runs in three
// steps: every (code, corpus) pair of the text, the pairs whose interpretation meets the filter,
// and then the distinct items over the codes that passed, read through the form index.
SqlStatementText codePairsStatement();
SqlStatementText passingCodePairsStatement(const StudyScopeFilter& filter);
// `codes` are the codes that passed (`passing`) or the ones that failed; either list gives the same
// count, the shorter one is cheaper.
SqlStatementText codeCountStatement(const StudyScopeFilter& filter, const QStringList& codes, bool passing);
SqlStatementText lexicalEntriesStatement(const StudyScopeFilter& filter, int64_t rowLimit, bool randomize,
                                         bool requireComplete);
SqlStatementText lexicalCountStatement(const StudyScopeFilter& filter);
SqlStatementText morphFilterOptionsStatement(MorphDimension dimension, const StudyScopeFilter& filter);

// Trimmed, without empty texts and "*", first occurrence kept.
QStringList partOfSpeechFilterCodes(const StudyScopeFilter& filter);
// Trimmed, without empty texts, first occurrence kept ("*" stays).
QStringList strongsKeyList(const StudyScopeFilter& filter);

} // namespace study_scope_sql

// In-memory tests that run after the SQL.
bool isProperNameMorphology(const std::optional<QString>& code);
bool isProperNameMorphologyMarker(const QString& part);
QString lexicalPartOfSpeechCode(const QString& rest);
bool lexicalPartOfSpeechMatches(const QString& filterCode, const QString& entryCode);
bool matchesLexicalMorphology(const StudyScopeFilter& filter, const QString& morphology);
bool shouldKeepZeroLexicalCount(const StudyScopeFilter& filter);

// The five pool operations over the corpus connection. Each runs as one job on the corpus worker;
// failures of the connection, a statement or a row conversion propagate unchanged.
std::vector<VerseWord> scopedVerseWords(sql::Database& db, const StudyScopeFilter& filter, int limit,
                                        bool randomize);
std::vector<LexiconEntry> lexicalEntriesForStudyScope(sql::Database& db, const StudyScopeFilter& filter,
                                                      int limit, bool randomize);
std::optional<std::vector<LexiconEntry>> completeLexicalEntriesForStudyScope(sql::Database& db,
                                                                             const StudyScopeFilter& filter);
// With `isStale`, a count overtaken by a newer request stops and throws QueryOvertaken.
int64_t scopedWordPoolCount(sql::Database& db, const StudyScopeFilter& filter, const StaleCheck& isStale = {});
std::vector<MorphFilterOption> morphFilterOptions(sql::Database& db, MorphDimension dimension,
                                                  const StudyScopeFilter& filter);

} // namespace zyv
