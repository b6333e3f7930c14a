#pragma once

#include "platform/async/shared_task.h"
#include "platform/errors/user_facing_error.h"
#include "platform/notify/change_notifier.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zyv {

class Preferences;

// A highlight list that could not be stored.
class MapHighlightsSaveError : public UserFacingError {
public:
    MapHighlightsSaveError() : UserFacingError(QStringLiteral("Could not save map highlights")) {}
};

// The map entities the current user highlighted, stored per user in the preferences. Writes run
// one after another, each under the key of the user it was made for; a load waits for them.
class MapHighlights final : public ChangeNotifier {
    Q_OBJECT
public:
    // Opens the preferences store; a failure leaves the set unloaded.
    using StoreOpener = std::function<QCoro::Task<Preferences*>()>;

    explicit MapHighlights(StoreOpener openStore = {}, QObject* parent = nullptr);

    // "map_highlights.v1." and the owner key as a URI component ("id:42" → "id%3A42").
    static QString preferenceKey(const QString& ownerKey);

    QStringList ids() const { return m_ids; }
    bool contains(const QString& id) const { return m_ids.contains(id); }
    bool isLoaded() const { return m_loaded; }
    std::optional<QString> currentKey() const { return m_key; }

    // Reads the owner's set unless it is the current one; never fails.
    QCoro::Task<> loadUser(QString ownerKey);
    // Adds or removes the id at once and stores the new set; a failed write is reverted (when
    // nothing changed since) and rethrown.
    QCoro::Task<> toggle(QString entityId);
    void dispose();

private:
    StoreOpener m_openStore;
    QStringList m_ids;
    std::optional<QString> m_key;
    bool m_disposed = false;
    bool m_loaded = false;
    SharedTask<void> m_pendingWrite;
};

} // namespace zyv
