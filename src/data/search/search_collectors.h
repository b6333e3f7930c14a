#pragma once

#include "data/app_database.h"
#include "data/search/search_sessions.h"
#include "data/search/search_sql.h"
#include "models/search_types.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

namespace zyv {

// What a collector needs of its search.
struct CollectorContext {
    CorpusConnection connection;
    QString resultsTable;
    std::optional<QString> scopeTable;
    SearchQuery query;
    QPointer<SearchTask> task;
    SearchStop stop;
    SearchPlan plan = SearchPlan::narrowed;
};

// Each finds every match of its mode and stores it in the results table: candidates are read in
// id order in batches (1,000 verses or words, 500 lexicon entries), matched and scored in the
// search worker, and saved. The SQL only narrows; the in-memory tests decide.
QCoro::Task<> collectVerseMatches(CollectorContext ctx);
QCoro::Task<> collectWordMatches(CollectorContext ctx);
QCoro::Task<> collectLexiconMatches(CollectorContext ctx);

} // namespace zyv
