#pragma once

#include "data/study_scope_filter.h"
#include "models/morph_code_interpretation.h"
#include "platform/sqlite/database.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace zyv {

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
// The same choice as word ids only: the order is decided over the index, and only the rows kept
// are read whole (`verseWordsByIdStatement`, `count` ids bound).
SqlStatementText scopedVerseWordIdsStatement(const StudyScopeFilter& filter, int64_t fetchLimit, bool randomize);
QString verseWordsByIdStatement(qsizetype count);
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
// The candidates of the lexical pool as their ids and codes alone, in key order up to `rowLimit`, or
// all of them unordered when `randomize` (the caller draws `rowLimit` of them: ordering thousands
// of rows by RANDOM() costs more than reading them all); the entries kept are then read whole by
// their ids (`lexicalEntriesByIdStatement`, `count` ids bound, the HTML text when asked).
SqlStatementText lexicalCandidatesStatement(const StudyScopeFilter& filter, int64_t rowLimit, bool randomize);
QString lexicalEntriesByIdStatement(qsizetype count, bool withHtml);
SqlStatementText lexicalCountStatement(const StudyScopeFilter& filter);
SqlStatementText morphFilterOptionsStatement(MorphDimension dimension, const StudyScopeFilter& filter);

// Trimmed, without empty texts and "*", first occurrence kept.
QStringList partOfSpeechFilterCodes(const StudyScopeFilter& filter);
// Trimmed, without empty texts, first occurrence kept ("*" stays).
QStringList strongsKeyList(const StudyScopeFilter& filter);

} // namespace study_scope_sql

} // namespace zyv
