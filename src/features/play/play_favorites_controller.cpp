/*
 * Keeps the favourite game ids in memory and writes the whole list to the preferences on every
 * toggle.
 */
#include "features/play/play_favorites_controller.h"

#include "platform/preferences/preferences.h"

namespace zyv {

PlayFavoritesController::PlayFavoritesController(Preferences& prefs, QObject* parent)
    : ChangeNotifier(parent), m_prefs(prefs)
{
}

QCoro::Task<> PlayFavoritesController::load()
{
    m_ids.clear();
    // Repeated ids in the stored list are dropped, keeping the first.
    for (const auto& id : m_prefs.getStringList(kPreferenceKey).value_or(QStringList()))
        if (!m_ids.contains(id))
            m_ids << id;
    notifyListeners();
    co_return;
}

QCoro::Task<> PlayFavoritesController::toggle(QString id)
{
    if (!m_ids.removeOne(id))
        m_ids << id;
    notifyListeners();
    // Sorting a copy leaves the order in memory unchanged.
    QStringList sorted = m_ids;
    sorted.sort();
    m_prefs.setStringList(kPreferenceKey, sorted);
    co_return;
}

} // namespace zyv

#include "moc_play_favorites_controller.cpp"
