/*
 * Looks up whether any of a word's keys belongs to a map entity, and shows a button that opens the
 * map there if one does. Keys are expanded into candidate spellings, which go to a coroutine that
 * asks the map database first and the loaded pack second. The lookup starts only when an AppFrame
 * can be reached from the button, so several events try to start it and m_started lets one
 * through. Since the answer arrives later, a generation number ties it to the keys it was asked
 * for.
 */
#include "shared/widgets/map_pin_button.h"

#include "ui/app_frame.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "core/links/app_link_resolver.h"
#include "core/maps/historical_map_repository.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_icon.h"
#include "utils/strongs_keys.h"

#include <QEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

namespace zyv {

namespace {

// Flattens the keys for comparison. A missing key becomes an empty part, so it compares equal to
// an empty one: both {"H1", none} and {"H1", ""} give "H1|".
QString joinedKeys(const MapPinButton::Keys& keys)
{
    QStringList parts;
    for (const auto& key : keys)
        parts << key.value_or(QString());
    return parts.join(QLatin1Char('|'));
}

} // namespace

MapPinButton::MapPinButton(Keys strongsKeys, std::optional<QString> tooltip, QWidget* parent)
    : QToolButton(parent), m_keys(std::move(strongsKeys))
{
    setObjectName(QStringLiteral("mapPinButton"));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(20, 20));
    setTooltip(std::move(tooltip));
    refreshIcon();
    hide();
    connect(this, &QToolButton::clicked, this, &MapPinButton::open);
    // The container is reachable once the button sits in a window: try at the next turn and on
    // every later re-parenting until it is.
    QTimer::singleShot(0, this, &MapPinButton::startLookupWhenReady);
}

void MapPinButton::setStrongsKeys(Keys strongsKeys)
{
    if (joinedKeys(strongsKeys) == joinedKeys(m_keys))
        return;
    m_keys = std::move(strongsKeys);
    m_target.reset();
    hide();
    // Must be cleared before the call below, which returns at once while m_started is set.
    m_started = false;
    ++m_generation;   // an answer of the old keys is dropped
    // The overtaken lookup no longer touches this flag once the generation has moved on, so it is
    // cleared here.
    m_running = false;
    startLookupWhenReady();
}

void MapPinButton::setTooltip(std::optional<QString> tooltip)
{
    m_tooltip = std::move(tooltip);
    setToolTip(m_tooltip.value_or(QString()));
    setAccessibleName(m_tooltip.value_or(QStringLiteral("View on map")));
}

bool MapPinButton::event(QEvent* event)
{
    // Posted to the next event loop turn, when the re-parenting is complete. Extra calls do no
    // harm, as m_started stops them.
    if (event->type() == QEvent::ParentChange)
        QTimer::singleShot(0, this, &MapPinButton::startLookupWhenReady);
    // The icon is drawn in a fixed palette colour, so it has to be rebuilt when the palette or the
    // enabled state changes.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        refreshIcon();
    return QToolButton::event(event);
}

std::optional<QString> MapPinButton::normalizeStrongsKey(const std::optional<QString>& key)
{
    if (!key)
        return std::nullopt;
    const QString trimmed = key->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed.toUpper();
}

QStringList MapPinButton::strongsKeyCandidates(const std::optional<QString>& key)
{
    const auto normalized = normalizeStrongsKey(key);
    if (!normalized)
        return {};
    QStringList out{*normalized};
    // Only a G directly after the digits is dropped: "H1234G" also yields "H1234", while "H1234A"
    // stays a single candidate here.
    static const QRegularExpression finalG(QStringLiteral("^([HG][0-9]+)G$"));
    const auto match = finalG.match(*normalized);
    if (match.hasMatch())
        out << match.captured(1);
    // The corpus writes H59; the maps database stores keys padded to four digits (H0059).
    const QStringList bases = out;
    // Iterates over a copy because out grows inside the loop. Padded forms therefore come after
    // the spellings they are made from, and one that is already listed is not repeated.
    for (const auto& base : bases) {
        const auto padded = paddedStrongsKey(base);
        if (padded && !out.contains(*padded))
            out << *padded;
    }
    return out;
}

std::optional<HistoricalMapTargetKind> MapPinButton::targetKindForEntityType(const QString& type)
{
    using K = HistoricalMapTargetKind;
    if (type == QLatin1String("place"))
        return K::place;
    if (type == QLatin1String("event"))
        return K::event;
    if (type == QLatin1String("person"))
        return K::person;
    if (type == QLatin1String("period"))
        return K::period;
    if (type == QLatin1String("route"))
        return K::route;
    if (type == QLatin1String("region"))
        return K::region;
    return std::nullopt;
}

// Merges the candidates of all keys in key order and drops repeats; missing and blank keys add
// nothing. An empty result means there is nothing to look up.
QStringList MapPinButton::allCandidates() const
{
    QStringList out;
    for (const auto& key : m_keys) {
        for (const auto& candidate : strongsKeyCandidates(key)) {
            if (!out.contains(candidate))
                out << candidate;
        }
    }
    return out;
}

// Static, with the candidates taken by value: the coroutine frame owns its copy and does not touch
// the button, which may be destroyed while this is suspended.
QCoro::Task<std::optional<HistoricalMapRouteArgs>> MapPinButton::loadTarget(HistoricalMapRepository* repository,
                                                                            QStringList candidates)
{
    if (!repository || candidates.isEmpty())
        co_return std::nullopt;
    const HistoricalMapContent content = co_await repository->load();
    const auto arrive = [](HistoricalMapTargetKind kind, const QString& id) {
        HistoricalMapRouteArgs args;
        args.kind = kind;
        args.entityId = id;
        args.openDetails = true;
        return args;
    };
    if (content.queries) {
        const auto hit = co_await content.queries->targetForStrongsKeys(candidates);
        if (hit) {
            // A hit whose type has no target kind is not final; control falls through to the
            // pack's places.
            if (const auto kind = targetKindForEntityType(hit->entityType))
                co_return arrive(*kind, hit->entityId);
        }
    }
    for (const auto& place : content.pack.places) {
        for (const auto& key : place.strongsKeys) {
            // Normalised in the same way as the candidates, otherwise a pack key such as " h0059 "
            // would miss "H0059". Blank keys never match.
            const QString k = key.trimmed().toUpper();
            if (!k.isEmpty() && candidates.contains(k))
                co_return arrive(HistoricalMapTargetKind::place, place.id);
        }
    }
    co_return std::nullopt;
}

void MapPinButton::startLookupWhenReady()
{
    if (m_started)
        return;
    const QStringList candidates = allCandidates();
    if (candidates.isEmpty()) {
        m_started = true;   // nothing to look up: no pin, no map load
        return;
    }
    auto* component = AppFrame::of(this);
    // m_started stays false here, so a later re-parenting can try again.
    if (!component)
        return;
    // Set before the repository check: without a repository the button stays hidden and does not
    // ask again until setStrongsKeys brings different keys.
    m_started = true;
    auto* repository = component->services().find<HistoricalMapRepository>();
    if (!repository)
        return;
    m_running = true;
    spawn(runLookup(m_generation, repository, candidates), "map pin lookup");
}

QCoro::Task<> MapPinButton::runLookup(int generation, HistoricalMapRepository* repository, QStringList candidates)
{
    // The button may be deleted while the lookup is suspended, so after the await its members are
    // reached only through this guarded pointer.
    QPointer<MapPinButton> self(this);
    std::optional<HistoricalMapRouteArgs> found;
    try {
        found = co_await loadTarget(repository, candidates);
    } catch (...) {
        // Only the current lookup may clear the flag; an older one failing late must not mark its
        // successor as finished. lookupFinished is not emitted on failure.
        if (self && self->m_generation == generation)
            self->m_running = false;
        throw;   // logged by spawn; the pin stays hidden
    }
    // If the lookup began as generation 0 and the keys have changed since, m_generation is 1 and
    // this answer is discarded.
    if (!self || self->m_generation != generation)
        co_return;
    self->m_running = false;
    self->m_target = found;
    self->setVisible(found.has_value());
    // Emitted last, so that listeners see the final target, visibility and running state.
    emit self->lookupFinished();
}

void MapPinButton::refreshIcon()
{
    const auto group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    setIcon(AppIcon::icon(QStringLiteral("location_on"), palette().color(group, QPalette::ButtonText), 20));
}

void MapPinButton::open()
{
    if (!m_target)
        return;
    // Without a navigator above the button, a press does nothing.
    if (auto* navigator = Navigator::of(this))
        spawn(navigator->pushNamed(routes::maps, QVariant::fromValue(*m_target)), "map pin");
}

} // namespace zyv

#include "moc_map_pin_button.cpp"
