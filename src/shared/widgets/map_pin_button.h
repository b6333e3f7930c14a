#pragma once

#include "core/links/link_route_args.h"

#include <QCoroTask>
#include <QStringList>
#include <QToolButton>

#include <optional>
#include <vector>

namespace zyv {

class HistoricalMapRepository;

// "View on map" beside a word or lexicon entry: shown only once the historical map has an entity
// for one of the word's Strong's keys, and opens the maps page on it. While the lookup runs, when
// it finds nothing and while the app has no map data, the button is hidden and takes no space.
class MapPinButton : public QToolButton {
    Q_OBJECT
public:
    using Keys = std::vector<std::optional<QString>>;

    explicit MapPinButton(Keys strongsKeys, std::optional<QString> tooltip = std::nullopt, QWidget* parent = nullptr);

    // Starts the lookup again only when the keys (in order) differ from the current ones.
    void setStrongsKeys(Keys strongsKeys);
    void setTooltip(std::optional<QString> tooltip);

    const std::optional<HistoricalMapRouteArgs>& target() const { return m_target; }
    bool isLookupRunning() const { return m_running; }

    // Trimmed and upper-cased; none for a missing or blank key.
    static std::optional<QString> normalizeStrongsKey(const std::optional<QString>& key);
    // The key, and for a key ending in G after its digits ("H1234G") also the bare key.
    static QStringList strongsKeyCandidates(const std::optional<QString>& key);
    static std::optional<HistoricalMapTargetKind> targetKindForEntityType(const QString& type);
    // The entity for the candidates: the map database's best hit when its type has a route,
    // else the first place of the pack (in pack order, then key order) carrying a candidate.
    static QCoro::Task<std::optional<HistoricalMapRouteArgs>> loadTarget(HistoricalMapRepository* repository,
                                                                         QStringList candidates);

signals:
    // A lookup finished (with or without a target); stale lookups are dropped silently.
    void lookupFinished();

protected:
    bool event(QEvent* event) override;

private:
    void startLookupWhenReady();
    QCoro::Task<> runLookup(int generation, HistoricalMapRepository* repository, QStringList candidates);
    void refreshIcon();
    void open();
    QStringList allCandidates() const;

    Keys m_keys;
    std::optional<QString> m_tooltip;
    std::optional<HistoricalMapRouteArgs> m_target;
    int m_generation = 0;       // a newer lookup overtakes an older one
    bool m_started = false;
    bool m_running = false;
};

} // namespace zyv
