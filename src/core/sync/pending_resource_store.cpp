/*
 * Stores staged updates as one JSON list in a text preference. Nothing is cached between calls:
 * each change reads the list, edits the copy in memory and writes it back. A list that cannot be
 * read therefore fails a change before anything is written. The task-returning methods only wrap
 * the synchronous ones.
 */
#include "core/sync/pending_resource_store.h"

#include "platform/preferences/preferences.h"

#include <algorithm>

namespace zyv {

namespace {

void removeId(std::vector<PendingResourceUpdate>& list, const QString& id)
{
    // `id` is held by reference while remove_if moves elements, so it must not refer into `list`
    // itself. The remaining updates keep their order.
    list.erase(std::remove_if(list.begin(), list.end(), [&id](const auto& u) { return u.remote.id == id; }), list.end());
}

} // namespace

PendingResourceStore::PendingResourceStore(Preferences* preferences)
    : m_preferences(preferences ? preferences : &Preferences::shared())
{
}

std::vector<PendingResourceUpdate> PendingResourceStore::loadNow() const
{
    const auto text = m_preferences->getString(QLatin1String(kPreferenceKey));
    if (!text)
        return {};
    const json doc = jsonutil::parse(*text);
    if (!doc.is_array())
        throw ResourceManifestFormatError("The staged resource list is not an array.");
    std::vector<PendingResourceUpdate> out;
    for (const auto& item : doc)
        out.push_back(PendingResourceUpdate::fromJson(item));
    return out;
}

void PendingResourceStore::write(const std::vector<PendingResourceUpdate>& updates)
{
    json doc = json::array();
    for (const auto& update : updates)
        doc.push_back(update.toJson());
    try {
        // Serialising and storing share one handler, so callers see a ResourceStateError whichever
        // of them failed.
        m_preferences->setString(QLatin1String(kPreferenceKey), QString::fromUtf8(jsonutil::compact(doc)));
    } catch (const std::exception&) {
        throw ResourceStateError(QStringLiteral("Could not record the staged resource update."));
    }
}

void PendingResourceStore::putNow(const PendingResourceUpdate& update)
{
    auto list = loadNow();
    removeId(list, update.remote.id);
    list.push_back(update);
    write(list);
}

void PendingResourceStore::putAllNow(const std::vector<PendingResourceUpdate>& updates)
{
    // Each update is compared with the list as already changed, so a second one of the same id
    // competes with the first. A comparison of 0 replaces the staged update, taking over the new
    // `error` too, and moves it to the end.
    auto list = loadNow();
    for (const auto& update : updates) {
        const auto staged = std::find_if(list.begin(), list.end(),
                                         [&update](const auto& u) { return u.remote.id == update.remote.id; });
        if (staged != list.end() && compareResourceUpdates(staged->remote, update.remote) > 0)
            continue;   // the staged one is newer
        removeId(list, update.remote.id);
        list.push_back(update);
    }
    // One write for the whole batch: an exception in the loop leaves the stored list as it was.
    write(list);
}

void PendingResourceStore::removeNow(const QString& resourceId)
{
    auto list = loadNow();
    removeId(list, resourceId);
    write(list);
}

QCoro::Task<std::vector<PendingResourceUpdate>> PendingResourceStore::load() { co_return loadNow(); }
QCoro::Task<> PendingResourceStore::put(PendingResourceUpdate update)
{
    putNow(update);
    co_return;
}
QCoro::Task<> PendingResourceStore::putAll(std::vector<PendingResourceUpdate> updates)
{
    putAllNow(updates);
    co_return;
}
QCoro::Task<> PendingResourceStore::remove(QString resourceId)
{
    removeNow(resourceId);
    co_return;
}

} // namespace zyv
