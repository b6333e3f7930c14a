#pragma once

#include "platform/notify/change_notifier.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace zyv {

class Preferences;

// The learner's favourite games: a set of game ids in the order they were added, stored sorted
// under "play.favoriteGameIds". Ids that name no game are kept as they are.
class PlayFavoritesController final : public ChangeNotifier {
    Q_OBJECT
public:
    static inline const QString kPreferenceKey = QStringLiteral("play.favoriteGameIds");

    explicit PlayFavoritesController(Preferences& prefs, QObject* parent = nullptr);

    // Replaces the set with the stored list (none stored: empty) and tells listeners. Called at
    // start and again whenever another owner's data becomes the current one.
    QCoro::Task<> load();

    QStringList favoriteIds() const { return m_ids; }
    bool isFavorite(const QString& id) const { return m_ids.contains(id); }
    // Adds or removes the id, tells listeners at once, then stores the whole set sorted.
    QCoro::Task<> toggle(QString id);

private:
    Preferences& m_prefs;
    QStringList m_ids;
};

} // namespace zyv
