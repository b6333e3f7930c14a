#include "data/bible_repository.h"

#include "data/search/search_sessions.h"
#include "models/search_types.h"

namespace zyv {

QCoro::Task<std::shared_ptr<SearchSnapshot>> BibleRepository::searchResults(SearchQuery query,
                                                                             std::shared_ptr<SearchSnapshot> within,
                                                                             std::shared_ptr<SearchTask> task)
{
    // Nothing is created, and the connection is not even awaited, for a request that fails its
    // checks.
    validateSearchRequest(query);
    CorpusConnection connection = co_await m_connection.get();
    co_return co_await createSearchSnapshot(std::move(connection), std::move(query), std::move(within),
                                            std::move(task));
}

} // namespace zyv
