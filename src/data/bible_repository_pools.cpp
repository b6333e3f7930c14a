/*
 * Sends study-scope lookups to the free query functions of the same names, running them through
 * runOnCorpus against the corpus database. The coroutines take the filter by value and move it
 * into the lambda, so a query does not depend on the caller keeping its own filter alive. No SQL
 * and no result handling sits here: what the query function returns is passed on as it is. Only
 * the word count can be superseded, through the stale check it carries into the query.
 */
#include "data/bible_repository.h"

#include "data/forms_explorer_queries.h"
#include "data/study_scope_queries.h"

namespace zyv {

QCoro::Task<std::vector<VerseWord>> BibleRepository::scopedVerseWords(StudyScopeFilter filter, int limit, bool randomize)
{
    co_return co_await runOnCorpus([filter = std::move(filter), limit, randomize](sql::Database& db) {
        // The zyv:: prefix is needed: inside a member function the bare name would find the member
        // itself, not the free query function.
        return zyv::scopedVerseWords(db, filter, limit, randomize);
    });
}

QCoro::Task<std::vector<LexiconEntry>> BibleRepository::lexicalEntriesForStudyScope(StudyScopeFilter filter, int limit,
                                                                                    bool randomize)
{
    co_return co_await runOnCorpus([filter = std::move(filter), limit, randomize](sql::Database& db) {
        return zyv::lexicalEntriesForStudyScope(db, filter, limit, randomize);
    });
}

QCoro::Task<std::optional<std::vector<LexiconEntry>>> BibleRepository::completeLexicalEntriesForStudyScope(
    StudyScopeFilter filter)
{
    co_return co_await runOnCorpus([filter = std::move(filter)](sql::Database& db) {
        return zyv::completeLexicalEntriesForStudyScope(db, filter);
    });
}

QCoro::Task<int64_t> BibleRepository::scopedWordPoolCount(StudyScopeFilter filter,
                                                          std::optional<SupersedingRequests> group)
{
    // Begun here, on the UI thread, so that a newer count of the group makes this one stale at once.
    StaleCheck stale = group ? group->begin() : StaleCheck();
    // Without a group a default StaleCheck goes along, so the query is called the same way in both
    // cases.
    co_return co_await runOnCorpus([filter = std::move(filter), stale = std::move(stale)](sql::Database& db) {
        return zyv::scopedWordPoolCount(db, filter, stale);
    });
}

QCoro::Task<std::vector<MorphFilterOption>> BibleRepository::morphFilterOptions(MorphDimension dimension,
                                                                               StudyScopeFilter filter)
{
    co_return co_await runOnCorpus([dimension, filter = std::move(filter)](sql::Database& db) {
        return zyv::morphFilterOptions(db, dimension, filter);
    });
}

QCoro::Task<std::optional<FormsExplorerDetails>> BibleRepository::formsExplorerDetails(StudyScopeFilter filter)
{
    co_return co_await runOnCorpus([filter = std::move(filter)](sql::Database& db) {
        return zyv::formsExplorerDetails(db, filter);
    });
}

} // namespace zyv
