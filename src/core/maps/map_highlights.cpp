/*
 * Keeps one user's highlighted ids in memory and mirrors them in a preferences store. A load has
 * to finish before toggles take effect; each toggle changes memory first, then adds a write to the
 * chain held in m_pendingWrite, which loads also wait for. The user may change or the object may
 * go during a wait, so both check again afterwards.
 */
#include "core/maps/map_highlights.h"

#include "platform/preferences/preferences.h"

#include <QDebug>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace zyv {

namespace {

QCoro::Task<Preferences*> openSharedPreferences()
{
    co_return &Preferences::shared();
}

// Waits for a step of the write chain; its failure belongs to its own caller.
QCoro::Task<> settledHighlightWrite(SharedTask<void> step)
{
    // No write has been made yet, so there is nothing to wait for.
    if (!step.isValid())
        co_return;
    try {
        co_await step.get();
    } catch (...) {
    }
}

// Takes everything by value, because the write may outlast the MapHighlights that began it.
QCoro::Task<> writeHighlights(SharedTask<void> previous, MapHighlights::StoreOpener openStore, QString key,
                              QStringList list)
{
    co_await settledHighlightWrite(std::move(previous));
    try {
        Preferences* store = co_await openStore();
        store->setStringList(key, list);
    } catch (...) {
        throw MapHighlightsSaveError();
    }
}

} // namespace

MapHighlights::MapHighlights(StoreOpener openStore, QObject* parent)
    : ChangeNotifier(parent), m_openStore(openStore ? std::move(openStore) : StoreOpener(openSharedPreferences))
{
}

QString MapHighlights::preferenceKey(const QString& ownerKey)
{
    return QStringLiteral("map_highlights.v1.") + QString::fromLatin1(QUrl::toPercentEncoding(ownerKey, "!*'()"));
}

QCoro::Task<> MapHighlights::loadUser(QString ownerKey)
{
    const QString key = preferenceKey(ownerKey);
    if (m_key == key)
        co_return;
    // Set before the first wait, so an older load still under way sees a different key and drops
    // its result.
    m_key = key;
    m_ids.clear();
    m_loaded = false;
    QPointer<MapHighlights> self(this);
    try {
        co_await settledHighlightWrite(m_pendingWrite);
        if (!self)
            co_return;
        StoreOpener open = m_openStore;
        Preferences* store = co_await open();
        if (!self || m_disposed || m_key != key)
            co_return;
        QStringList ids;
        for (const auto& id : store->getStringList(key).value_or(QStringList{})) {
            if (!ids.contains(id))
                ids << id;
        }
        m_ids = ids;
        m_loaded = true;
        notifyListeners();
    } catch (...) {
        qDebug().noquote() << "Could not load map highlights: " + currentExceptionText(std::current_exception());
    }
}

QCoro::Task<> MapHighlights::toggle(QString entityId)
{
    // Without a loaded set, storing would replace the user's saved list with just this id.
    if (!m_loaded || !m_key)
        co_return;
    const QString key = *m_key;
    const QStringList before = m_ids;
    QStringList next = m_ids;
    if (!next.removeOne(entityId))
        next << entityId;
    m_ids = next;
    QStringList stored = next;
    std::sort(stored.begin(), stored.end());
    notifyListeners();

    auto write = SharedTask<void>(writeHighlights(m_pendingWrite, m_openStore, key, stored));
    m_pendingWrite = write;
    QPointer<MapHighlights> self(this);
    try {
        co_await write.get();
    } catch (...) {
        const auto error = std::current_exception();
        // Reverts only if the set still equals what this write stored. After toggling A and then
        // B, a failure of A's write finds {A, B} instead of {A} and leaves it.
        if (self && !m_disposed && m_key == key
            && QSet<QString>(m_ids.begin(), m_ids.end()) == QSet<QString>(stored.begin(), stored.end())) {
            m_ids = before;
            notifyListeners();
        }
        std::rethrow_exception(error);
    }
}

void MapHighlights::dispose()
{
    m_disposed = true;
    disconnect(this, &ChangeNotifier::changed, nullptr, nullptr);
}

} // namespace zyv

#include "moc_map_highlights.cpp"
