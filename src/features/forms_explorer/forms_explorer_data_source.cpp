/*
 * Loads the form details for a study filter together with the resolver for their morphology codes,
 * trying the local repository before the remote one. load() chooses the repository, loadFrom()
 * reads the details and then the resolver from that same repository, and dictionary() keeps one
 * shared read per repository so that overlapping loads wait on the same task.
 */
#include "features/forms_explorer/forms_explorer_data_source.h"

#include "platform/http/network_errors.h"
#include "data/bible_repository.h"

namespace zyv {

FormsExplorerDataSource::FormsExplorerDataSource(std::shared_ptr<BibleRepository> localRepository,
                                                 std::shared_ptr<BibleRepository> remoteRepository,
                                                 FailureStatus failureStatus)
    : m_local(std::move(localRepository)),
      m_remote(std::move(remoteRepository)),
      m_failureStatus(std::move(failureStatus))
{
}

// Without a FailureStatus only a missing connection sends the load on. With one, a status of 503
// gives true, while 404 or no status gives false and load() rethrows the local failure.
bool FormsExplorerDataSource::shouldAskRemote(std::exception_ptr error) const
{
    if (!m_remote || !error)
        return false;
    if (isNoInternetAccessError(error))
        return true;
    if (m_failureStatus) {
        if (auto status = m_failureStatus(error))
            return *status >= 500;
    }
    return false;
}

QCoro::Task<std::optional<FormsExplorerData>> FormsExplorerDataSource::load(StudyScopeFilter filter)
{
    std::exception_ptr localFailure;
    std::optional<FormsExplorerData> local;
    try {
        local = co_await loadFrom(m_local, filter);
    } catch (...) {
        // Only stored here, because a handler cannot contain co_await; the remote read has to
        // start after the handler has ended.
        localFailure = std::current_exception();
    }
    if (localFailure) {
        if (!shouldAskRemote(localFailure))
            std::rethrow_exception(localFailure);
        co_return co_await loadFrom(m_remote, std::move(filter));
    }
    if (local || !m_remote)
        co_return local;
    co_return co_await loadFrom(m_remote, std::move(filter));
}

QCoro::Task<std::optional<FormsExplorerData>> FormsExplorerDataSource::loadFrom(
    std::shared_ptr<BibleRepository> repository, StudyScopeFilter filter)
{
    auto details = co_await repository->formsExplorerDetails(std::move(filter));
    if (!details)
        co_return std::nullopt;
    // Read only once details exist, so an empty answer costs no interpretation read.
    auto resolver = co_await dictionary(repository);
    co_return FormsExplorerData{std::move(*details), std::move(resolver)};
}

namespace {

QCoro::Task<std::shared_ptr<const MorphLabelResolver>> resolverOf(QCoro::Task<std::vector<MorphCodeInterpretation>> read)
{
    co_return MorphLabelResolver::create(co_await std::move(read));
}

} // namespace

QCoro::Task<std::shared_ptr<const MorphLabelResolver>> FormsExplorerDataSource::dictionary(
    std::shared_ptr<BibleRepository> repository)
{
    // The address is a stable key because load() passes only m_local or m_remote, which this
    // object keeps alive.
    const BibleRepository* key = repository.get();
    auto it = m_interpretationsByRepository.find(key);
    if (it == m_interpretationsByRepository.end()) {
        PendingInterpretations pending{++m_nextSerial, SharedTask<std::shared_ptr<const MorphLabelResolver>>(
                                                           resolverOf(repository->morphInterpretations()))};
        it = m_interpretationsByRepository.emplace(key, std::move(pending)).first;
    }
    // Serial and task are copied before suspending, since another waiter may erase the entry
    // meanwhile. If two loads wait on serial 1 and it fails, the first erases it; should serial 2
    // be stored by then, the second leaves that alone.
    const int serial = it->second.serial;
    auto task = it->second.task;
    std::exception_ptr failure;
    std::shared_ptr<const MorphLabelResolver> out;
    try {
        out = co_await task.get();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Only the read that failed is forgotten; a newer one started meanwhile stays.
        auto now = m_interpretationsByRepository.find(key);
        if (now != m_interpretationsByRepository.end() && now->second.serial == serial)
            m_interpretationsByRepository.erase(now);
        std::rethrow_exception(failure);
    }
    co_return out;
}

} // namespace zyv
