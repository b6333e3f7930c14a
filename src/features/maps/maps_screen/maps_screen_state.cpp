/*
 * Holds what the maps page shows and turns picks, taps, links, range changes and typed searches
 * into new state and queries. The rules at the top work from their arguments alone, and the state
 * class calls them. After a load fills m_content, stateChanged notifies listeners and queues one
 * pass of follow-up work. In query mode, coroutines fetch entities, markers and search hits
 * through m_content->queries; otherwise the pack is filtered in memory. Since the page can change
 * or go away during a wait, answers are checked against a QPointer and the current ids or request
 * numbers before use.
 */
#include "features/maps/maps_screen/maps_screen_state.h"

#include "core/access/user_access_profile.h"
#include "features/maps/maps_screen/map_links.h"
#include "features/maps/maps_screen/map_search_panel.h"
#include "features/maps/maps_screen/map_year_labels.h"
#include "platform/async/spawn.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace zyv {

namespace rules = maps_screen_rules;

MapSearchResult MapSearchResult::fromEntity(const HistoricalMapEntityRecord& entity, HistoricalMapTargetKind kind)
{
    const HistoricalMapEntity& e = entityBase(entity);
    MapSearchResult r;
    r.entityId = e.id;
    r.label = e.label;
    r.kind = kind;
    // An entity with neither a label nor years leaves dateLine unset, so no empty text is stored.
    const QString line = map_year_labels::dateLine(e);
    if (!line.isEmpty())
        r.dateLine = line;
    r.descriptor = rules::oneLineDescriptor(e.summary);
    return r;
}

namespace maps_screen_rules {

int roundYear(double value)
{
    // Both guards come before the cast, because converting NaN or a double outside the int range
    // is undefined. Halves round away from zero: -989.5 becomes -990.
    if (!std::isfinite(value))
        return 0;
    return static_cast<int>(std::clamp(std::round(value), double(INT32_MIN), double(INT32_MAX)));
}

// Makes a window twice as long as the given years, centred on them and at least 4 years wide, then
// slides it inside the limits without shortening it. Years -1010 and -970 within -4004 to 200 give
// span 80, centre -990 and the window -1030 to -950. The year 200 alone gives 198 to 202, which
// slides to 196 to 200. The years may come in either order, but maxYear must be at least 4 above
// minYear, because std::clamp needs ordered bounds.
MapYearRange timelineFocusRangeForYears(int a, int b, int minYear, int maxYear)
{
    const int lo = std::clamp(std::min(a, b), minYear, maxYear);
    const int hi = std::clamp(std::max(a, b), minYear, maxYear);
    const int span = std::clamp(2 * (hi - lo), 4, maxYear - minYear);
    const int centre = roundYear((lo + hi) / 2.0);
    int start = centre - span / 2;
    int end = start + span;
    if (start < minYear) {
        start = minYear;
        end = minYear + span;
    }
    if (end > maxYear) {
        start = maxYear - span;
        end = maxYear;
    }
    return {start, end};
}

std::optional<MapYearRange> timelineFocusRangeForItem(const HistoricalTimelineItem& item)
{
    // Each end falls back to the representative year before the opposite end. With start -1010,
    // representative -1000 and no end, the years are -1010 and -1000. There is no range only when
    // all three are missing.
    const auto first = item.rangeStartYear ? item.rangeStartYear
                                           : (item.representativeYear ? item.representativeYear : item.rangeEndYear);
    const auto last = item.rangeEndYear ? item.rangeEndYear
                                        : (item.representativeYear ? item.representativeYear : item.rangeStartYear);
    if (!first || !last)
        return std::nullopt;
    return timelineFocusRangeForYears(*last, *first);
}

std::optional<MapYearRange> timelineFocusRangeForPackEntity(const HistoricalMapPack& pack, const QString& id)
{
    const auto record = packEntityById(pack, id);
    if (!record)
        return std::nullopt;
    const HistoricalMapEntity& e = entityBase(*record);
    HistoricalTimelineItem item;
    item.rangeStartYear = e.startYear;
    item.representativeYear = e.representativeYear;
    item.rangeEndYear = e.endYear;
    return timelineFocusRangeForItem(item);
}

// Both ranges include their end years, so an entity of -1010 to -970 still shows in a window that
// starts at -970. The selected entity and undated ones pass at once, and a single known year
// serves as both start and end.
bool visibleInRange(const HistoricalMapEntity& entity, MapYearRange range, const std::optional<QString>& selectedId)
{
    if (selectedId && entity.id == *selectedId)
        return true;
    if (!entity.startYear && !entity.endYear)
        return true;
    const int start = entity.startYear.value_or(entity.endYear.value_or(0));
    const int end = entity.endYear.value_or(entity.startYear.value_or(0));
    return !(range.end < start || end < range.start);
}

namespace {

template <typename T>
std::vector<T> filteredRecords(const std::vector<T>& records, bool enabled, MapYearRange range,
                        const std::optional<QString>& selectedId)
{
    std::vector<T> out;
    // This test comes before the one for the selected id, so a disabled layer hides the selected
    // entity too.
    if (!enabled)
        return out;
    for (const auto& r : records) {
        if (visibleInRange(r, range, selectedId))
            out.push_back(r);
    }
    return out;
}

template <typename T>
std::optional<HistoricalMapEntityRecord> packRecordById(const std::vector<T>& records, const QString& id)
{
    for (const auto& r : records) {
        if (r.id == id)
            return HistoricalMapEntityRecord(r);
    }
    return std::nullopt;
}

} // namespace

// Copies the pack with places, regions, events and routes cut down by layer and years. Periods
// depend on their layer alone, while people, links and sources are kept whole, so they can refer
// to entities that were filtered out.
HistoricalMapPack filteredPack(const HistoricalMapPack& pack, MapYearRange range, const QSet<QString>& layers,
                               const std::optional<QString>& selectedId)
{
    HistoricalMapPack out;
    out.schemaVersion = pack.schemaVersion;
    out.packKind = pack.packKind;
    out.version = pack.version;
    out.mapSvgResourceId = pack.mapSvgResourceId;
    out.places = filteredRecords(pack.places, layers.contains(QStringLiteral("place")), range, selectedId);
    out.regions = filteredRecords(pack.regions, layers.contains(QStringLiteral("region")), range, selectedId);
    out.people = pack.people;
    out.events = filteredRecords(pack.events, layers.contains(QStringLiteral("event")), range, selectedId);
    if (layers.contains(QStringLiteral("period")))
        out.periods = pack.periods;
    out.routes = filteredRecords(pack.routes, layers.contains(QStringLiteral("route")), range, selectedId);
    out.links = pack.links;
    out.sources = pack.sources;
    out.provenance = pack.provenance;
    return out;
}

// The order decides if an id occurs in more than one list: a place wins over an event, and people
// come last.
std::optional<HistoricalMapEntityRecord> packEntityById(const HistoricalMapPack& pack, const QString& id)
{
    if (auto r = packRecordById(pack.places, id))
        return r;
    if (auto r = packRecordById(pack.events, id))
        return r;
    if (auto r = packRecordById(pack.periods, id))
        return r;
    if (auto r = packRecordById(pack.routes, id))
        return r;
    if (auto r = packRecordById(pack.regions, id))
        return r;
    return packRecordById(pack.people, id);
}

std::optional<MapSearchResult> targetFromAppLink(const HistoricalMapPack& pack, const QString& link)
{
    const auto parts = map_links::targetPartsFromAppLink(link);
    if (!parts)
        return std::nullopt;
    const auto record = packEntityById(pack, parts->first);
    if (!record)
        return std::nullopt;
    return MapSearchResult::fromEntity(*record, parts->second);
}

// Picks the place to centre on in falling order of certainty. A matching label with the listed key
// returns at once, even after weaker matches; otherwise the first matching label wins, then the
// first matching alternate label. The loop therefore runs through all places before it settles for
// a weaker match.
std::optional<QString> defaultCenterId(const HistoricalMapPack& pack, const std::vector<HistoricalMapOverlay>* overlays)
{
    const QString jerusalem = QStringLiteral("jerusalem");
    std::optional<QString> byLabel, byAlternate;
    for (const auto& place : pack.places) {
        if (place.label.toLower() == jerusalem) {
            for (const auto& key : place.strongsKeys) {
                if (key.toUpper() == QLatin1String("H3389"))
                    return place.id;
            }
            if (!byLabel)
                byLabel = place.id;
        }
        if (!byAlternate) {
            for (const auto& alt : place.alternateLabels) {
                if (alt.toLower() == jerusalem) {
                    byAlternate = place.id;
                    break;
                }
            }
        }
    }
    if (byLabel)
        return byLabel;
    if (byAlternate)
        return byAlternate;
    if (!overlays)
        return std::nullopt;
    // Reached only when the pack gave no match. The fixed id with the exact label wins at once,
    // then the first exact label, then the first label that contains the name.
    std::optional<QString> exact, containing;
    for (const auto& o : *overlays) {
        if (o.entityType != QLatin1String("place"))
            continue;
        const QString label = o.label.toLower();
        if (label == jerusalem && o.entityId == QLatin1String("openbible_a15257a"))
            return o.entityId;
        if (!exact && label == jerusalem)
            exact = o.entityId;
        if (!containing && label.contains(jerusalem))
            containing = o.entityId;
    }
    return exact ? exact : containing;
}

// The prefix keeps the kinds of key apart: the id "ab1" and the username "AB1" give "id:ab1" and
// "username:ab1". Email and username are lowercased so that case does not split one owner's
// highlights, but the id keeps its case. Blank values count as missing.
QString highlightOwnerKey(const UserAccessProfile& profile)
{
    const QString id = profile.userId.value_or(QString()).trimmed();
    if (!id.isEmpty())
        return QStringLiteral("id:") + id;
    const QString email = profile.email.value_or(QString()).trimmed().toLower();
    if (!email.isEmpty())
        return QStringLiteral("email:") + email;
    const QString username = profile.username.value_or(QString()).trimmed().toLower();
    if (!username.isEmpty())
        return QStringLiteral("username:") + username;
    return QStringLiteral("guest");
}

// Only paths ending in one of the two known file names change, so "maps/Ancientworld.png" becomes
// "maps/Ancientworld_dark.png". The leading slash is part of the match: a bare file name comes
// back as it is.
QString themedMapImageAssetPath(const QString& path, bool dark)
{
    if (!dark)
        return path;
    QString out = path;
    const QString web = QStringLiteral("/Ancientworld_web.png");
    const QString plain = QStringLiteral("/Ancientworld.png");
    if (path.endsWith(web))
        return out.replace(out.indexOf(web), web.size(), QStringLiteral("/Ancientworld_dark_web.png"));
    if (path.endsWith(plain))
        return out.replace(out.lastIndexOf(plain), plain.size(), QStringLiteral("/Ancientworld_dark.png"));
    return path;
}

std::optional<QString> oneLineDescriptor(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Line breaks and runs of blanks become single spaces, and text made only of blanks yields no
    // descriptor.
    QString out = text->trimmed();
    out.replace(blanks, QStringLiteral(" "));
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

} // namespace maps_screen_rules

namespace {

bool sameLayerSet(const QSet<QString>& a, const QSet<QString>& b)
{
    // With equal sizes, one set containing the other means that they are equal.
    return a.size() == b.size() && a.contains(b);
}

// The layer that draws an entity of this kind as an outline: a picked route or region shows it.
std::optional<QString> outlineLayerFor(HistoricalMapTargetKind kind)
{
    if (kind == HistoricalMapTargetKind::route)
        return QStringLiteral("route");
    if (kind == HistoricalMapTargetKind::region)
        return QStringLiteral("region");
    return std::nullopt;
}

// These kinds open a collapsed timeline when they are picked; for the others the timeline moves
// only if it is already open.
bool kindForcesTimeline(HistoricalMapTargetKind kind)
{
    return kind == HistoricalMapTargetKind::event || kind == HistoricalMapTargetKind::period
           || kind == HistoricalMapTargetKind::person;
}

} // namespace

MapsScreenState::MapsScreenState(HistoricalMapRouteArgs args, ContentLoader loader, QObject* parent)
    : ChangeNotifier(parent), m_args(std::move(args)), m_loader(std::move(loader)), m_rangeDebounce(new QTimer(this))
{
    m_rangeDebounce->setSingleShot(true);
    m_rangeDebounce->setInterval(rules::kRangeDebounceMs);
    connect(m_rangeDebounce, &QTimer::timeout, this, &MapsScreenState::fireRangeDebounce);
    m_selectedEntityId = m_args.entityId;
    if (m_args.openDetails)
        m_detailEntityId = m_args.entityId;
    // An explorer route can select an entity, but it asks for no flight and gets no timeline focus
    // in runBuildSteps.
    if (m_args.kind != HistoricalMapTargetKind::explorer && m_args.entityId)
        m_flyRequestKey = toName(m_args.kind) + QLatin1Char(':') + *m_args.entityId;
    m_enabledLayers = {QStringLiteral("place"), QStringLiteral("event")};
    if (const auto layer = outlineLayerFor(m_args.kind))
        m_enabledLayers.insert(*layer);
}

MapsScreenState::~MapsScreenState()
{
    m_rangeDebounce->stop();
}

void MapsScreenState::load()
{
    // The number marks the newest load: a slower, older one finds a different m_loadSeq and leaves
    // status and content alone. The earlier content stays in m_content until a new load succeeds.
    const int seq = ++m_loadSeq;
    m_status = ContentStatus::loading;
    notifyListeners();
    spawn([](QPointer<MapsScreenState> self, int seq, ContentLoader loader) -> QCoro::Task<> {
        std::optional<HistoricalMapContent> content;
        try {
            content = co_await loader();
        } catch (...) {
            if (self && self->m_loadSeq == seq) {
                self->m_status = ContentStatus::failed;
                self->notifyListeners();
            }
            throw;   // logged: the page shows the failure state with Retry
        }
        if (!self || self->m_loadSeq != seq)
            co_return;
        self->m_content = std::move(content);
        self->m_status = ContentStatus::ready;
        self->stateChanged();
    }(QPointer<MapsScreenState>(this), seq, m_loader),
          "map content");
}

// Listeners hear of the change at once, while the follow-up work waits for the event loop, so a
// caller can finish its own updates first.
void MapsScreenState::stateChanged()
{
    notifyListeners();
    scheduleBuildSteps();
}

void MapsScreenState::scheduleBuildSteps()
{
    // Several changes in one turn share a single pass. The flag is cleared before the pass runs,
    // so changes made by the steps can queue the next one.
    if (m_buildQueued)
        return;
    m_buildQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_buildQueued = false;
        runBuildSteps();
    });
}

// The work that follows a build of the page with content: the first markers, the route target's
// timeline focus, and the detail record.
void MapsScreenState::runBuildSteps()
{
    if (m_status != ContentStatus::ready || !m_content)
        return;
    if (queryMode() && !m_overlays && !m_overlaysLoading)
        spawn(loadOverlayPack(m_enabledLayers), "map markers");
    if (!m_initialTargetHandled && m_args.kind != HistoricalMapTargetKind::explorer && m_args.entityId) {
        // Set before the task starts, so later passes, and content loaded again, do not pull the
        // timeline back to the route's target.
        m_initialTargetHandled = true;
        spawn(focusTimelineForEntity(*m_args.entityId, kindForcesTimeline(m_args.kind), m_args.fallbackYear),
              "map target timeline");
    }
    // The pending id stops a second fetch for the same entity, because loadDetailEntity sets it
    // before it waits and each change of state queues another pass.
    if (queryMode() && m_detailEntityId && !m_loadedDetailEntity && m_pendingDetailEntityId != m_detailEntityId)
        spawn(loadDetailEntity(*m_detailEntityId), "map detail");
}

HistoricalMapPack MapsScreenState::displayedPack() const
{
    if (!m_content)
        return {};
    // In query mode the pack goes out unfiltered, since layers and years are applied by the
    // overlay queries.
    if (queryMode())
        return m_content->pack;
    return rules::filteredPack(m_content->pack, timelineRange(), m_enabledLayers, m_selectedEntityId);
}

std::optional<HistoricalMapEntityRecord> MapsScreenState::detailEntity() const
{
    if (!m_content)
        return std::nullopt;
    if (queryMode())
        return m_loadedDetailEntity;
    if (!m_detailEntityId)
        return std::nullopt;
    return rules::packEntityById(m_content->pack, *m_detailEntityId);
}

std::optional<QString> MapsScreenState::centerEntityId() const
{
    if (m_selectedEntityId)
        return m_selectedEntityId;
    // closeDetail turns the default centre off, so closing a card does not send the map back to
    // the default place.
    if (!m_useDefaultCenter || !m_content)
        return std::nullopt;
    return rules::defaultCenterId(m_content->pack, m_overlays ? &*m_overlays : nullptr);
}

bool MapsScreenState::detailEntityOnMap() const
{
    const auto entity = detailEntity();
    if (!entity || !m_content)
        return false;
    // Uses the record's own id, which can differ from the requested one after a redirect.
    const QString id = entityBase(*entity).id;
    if (!queryMode())
        return historicalMapHasEntity(m_content->pack, id, m_content->calibration);
    // Rows that have not been loaded count as not containing the entity.
    const auto has = [&](const auto& rows) {
        return rows && std::any_of(rows->begin(), rows->end(), [&](const auto& r) { return r.entityId == id; });
    };
    return has(m_overlays) || has(m_shapes);
}

// The outer optional is filled on both paths, which is why callers dereference it without a test.
// Narrowing just one end of the scale sends both years.
std::optional<std::pair<std::optional<int>, std::optional<int>>> MapsScreenState::requestedYears() const
{
    // The whole span asks for no year filter.
    if (m_timelineStartYear <= rules::kTimelineMinYear && m_timelineEndYear >= rules::kTimelineMaxYear)
        return std::pair<std::optional<int>, std::optional<int>>{};
    return std::pair<std::optional<int>, std::optional<int>>{m_timelineStartYear, m_timelineEndYear};
}

// Loads markers and outlines for the given layers and the current selection and years. The layers
// take effect before the query, so the buttons follow at once. Outside query mode that is all it
// does, because displayedPack filters by them. The selection and years are copied up front to
// compare with the page when the answer comes.
QCoro::Task<> MapsScreenState::loadOverlayPack(QSet<QString> layers)
{
    QPointer<MapsScreenState> self(this);
    const int seq = ++m_overlayRequestSeq;
    const std::optional<QString> selected = m_selectedEntityId;
    const auto years = *requestedYears();
    m_enabledLayers = layers;
    m_overlaysLoading = queryMode();
    stateChanged();
    if (!queryMode())
        co_return;
    const auto queries = m_content->queries;
    HistoricalMapLayerQuery query;
    query.layers = layers;
    query.focusEntityId = selected;
    query.startYear = years.first;
    query.endYear = years.second;
    query.includeUndated = true;
    ++m_overlayQueriesStarted;
    std::vector<HistoricalMapOverlay> overlays;
    std::vector<HistoricalMapShape> shapes;
    try {
        overlays = co_await queries->visibleOverlays(query);
        shapes = co_await queries->visibleShapes(query);
    } catch (...) {
        if (self) {
            self->m_overlaysLoading = false;
            self->stateChanged();
        }
        throw;   // logged; the previous markers and outlines stay
    }
    if (!self)
        co_return;
    // If request 3 answers after request 4 has started, it is dropped and request 4 clears the
    // busy flag. The newest request can also be out of date, since closeDetail changes the
    // selection, and setTimelineRange the years, without starting a query at once.
    const bool latest = seq == self->m_overlayRequestSeq;
    if (!latest || self->m_selectedEntityId != selected || !sameLayerSet(self->m_enabledLayers, layers)
        || *self->requestedYears() != years) {
        // An answer for a state the page has left is dropped. When no newer request is running to
        // clear the busy flag, this one reloads once for what the page shows now.
        if (latest) {
            self->m_overlaysLoading = false;
            co_await self->loadOverlayPack(self->m_enabledLayers);
        }
        co_return;
    }
    // Both lists are replaced together once both queries have succeeded, so markers and outlines
    // belong to the same selection, layers and years.
    self->m_overlays = std::move(overlays);
    self->m_shapes = std::move(shapes);
    self->m_overlaysLoading = false;
    self->stateChanged();
}

void MapsScreenState::cancelDebounce()
{
    m_rangeDebounce->stop();
}

// The years are read when the timer fires, so a drag that keeps restarting it ends in one query
// for the final range.
void MapsScreenState::fireRangeDebounce()
{
    m_rangeDebounce->stop();
    if (m_content)
        spawn(loadOverlayPack(m_enabledLayers), "map markers after a range change");
}

void MapsScreenState::toggleOverlayType(const QString& layer)
{
    if (m_overlaysLoading)
        return;
    QSet<QString> layers = m_enabledLayers;
    // Removing tells whether the layer was on; if it was not, it is added. This works on a copy
    // because loadOverlayPack sets m_enabledLayers itself. Clicks during a marker load are
    // ignored.
    if (!layers.remove(layer))
        layers.insert(layer);
    spawn(loadOverlayPack(layers), "map layer");
}

void MapsScreenState::setTimelineRange(double start, double end)
{
    const int s = rules::roundYear(start), e = rules::roundYear(end);
    // Compared after rounding: a move from -990.2 to -989.8 stays at -990, so it neither notifies
    // nor restarts the timer.
    if (s == m_timelineStartYear && e == m_timelineEndYear)
        return;
    m_timelineStartYear = s;
    m_timelineEndYear = e;
    stateChanged();
    if (queryMode())
        m_rangeDebounce->start();
}

void MapsScreenState::setTimelineExpanded(bool expanded)
{
    if (m_timelineExpanded == expanded)
        return;
    m_timelineExpanded = expanded;
    stateChanged();
}

// Makes the result the selection, asks for a flight to it and closes the search with its label as
// the text. With openDetail but no record, query mode leaves the fetch to the next build pass.
void MapsScreenState::selectSearchResult(const MapSearchResult& result, bool openDetail,
                                         std::optional<HistoricalMapEntityRecord> detailEntity)
{
    m_selectedEntityId = result.entityId;
    m_flyRequestKey = toName(result.kind) + QLatin1Char(':') + result.entityId;
    // Picking the same entity again gives the same flight key, but the serial still changes.
    ++m_pickSerial;
    m_detailEntityId = openDetail ? std::optional<QString>(result.entityId) : std::nullopt;
    m_loadedDetailEntity = openDetail ? std::move(detailEntity) : std::nullopt;
    m_pendingDetailEntityId.reset();
    m_searchText = result.label;
    m_searchOpen = false;
    stateChanged();
    if (queryMode()) {
        // The query below already uses the current years, so a waiting range timer would only
        // repeat it.
        cancelDebounce();
        spawn(loadOverlayPack(m_enabledLayers), "map markers for a selection");
    }
}

QCoro::Task<> MapsScreenState::selectResult(MapSearchResult result)
{
    if (!m_content)
        co_return;
    QPointer<MapsScreenState> self(this);
    // Every pick opens its card, whatever its kind: the learner asked for that entity by name.
    std::optional<HistoricalMapEntityRecord> record;
    if (queryMode()) {
        // Taken into a local because load can replace m_content during the wait. Nothing on the
        // page changes until the record has arrived.
        const auto queries = m_content->queries;
        record = co_await queries->entityById(result.entityId);
        if (!self)
            co_return;
    } else {
        record = rules::packEntityById(m_content->pack, result.entityId);
    }
    // A route or region is drawn as its outline: its layer comes on with the selection's reload.
    if (const auto layer = outlineLayerFor(result.kind); layer && !self->m_enabledLayers.contains(*layer))
        self->m_enabledLayers.insert(*layer);
    self->selectSearchResult(result, true, std::move(record));
    co_await self->focusTimelineForEntity(result.entityId, kindForcesTimeline(result.kind));
}

// Handles a tap on the map. Selection and card id change at once, and in query mode the record
// follows later. Layers stay as they are and no marker query starts here, unlike
// selectSearchResult.
QCoro::Task<> MapsScreenState::selectOverlay(HistoricalMapSelectableEntity selectable)
{
    QPointer<MapsScreenState> self(this);
    const QString id = selectable.entityId;
    m_selectedEntityId = id;
    m_detailEntityId = id;
    m_flyRequestKey.reset();   // a tap centres the entity where it is, without a flight
    m_pendingDetailEntityId.reset();
    if (!queryMode()) {
        stateChanged();
        co_return;
    }
    m_loadedDetailEntity.reset();
    // The fetch below is this selection's; the build must not start a second one meanwhile.
    m_pendingDetailEntityId = id;
    stateChanged();
    const auto queries = m_content->queries;
    auto record = co_await queries->entityById(id);
    // If another entity was tapped or the card was closed meanwhile, this record is no longer
    // wanted.
    if (!self || self->m_detailEntityId != id)
        co_return;
    self->m_loadedDetailEntity = std::move(record);
    // Not found: the next build tries the id once more, as the page's own detail load.
    self->m_pendingDetailEntityId.reset();
    self->stateChanged();
    // A tap moves an open timeline to the entity but does not open a collapsed one.
    if (self->m_timelineExpanded)
        co_await self->focusTimelineForEntity(id, false);
}

// Returns whether the link named a date range, so selectMapLink knows that it is done. The window
// shown is wider than the link's years: -1010 to -970 opens -1030 to -950.
bool MapsScreenState::selectTimelineDateRangeLink(const QString& link)
{
    const auto years = map_links::timelineDateRangeFromLink(link);
    if (!years)
        return false;
    const MapYearRange range = rules::timelineFocusRangeForYears(years->first, years->second);
    m_timelineExpanded = true;
    m_timelineStartYear = range.start;
    m_timelineEndYear = range.end;
    stateChanged();
    if (queryMode()) {
        cancelDebounce();
        spawn(loadOverlayPack(m_enabledLayers), "map markers for a date range");
    }
    return true;
}

QCoro::Task<> MapsScreenState::showOutlineLayerIfNeeded(HistoricalMapTargetKind kind, bool withContent)
{
    const auto layer = outlineLayerFor(kind);
    if (!layer)
        co_return;
    QSet<QString> layers = m_enabledLayers;
    const bool wasOn = layers.contains(*layer);
    layers.insert(*layer);
    // In query mode the outlines must be fetched, so this reloads even if the layer was already
    // on. Otherwise switching the layer on is enough, and listeners are told only if it was off.
    if (withContent && queryMode()) {
        co_await loadOverlayPack(layers);
        co_return;
    }
    if (!wasOn) {
        m_enabledLayers = layers;
        stateChanged();
    }
}

// Tries the link as a date range first and then as an entity. Links that match neither, or whose
// entity is not found, change nothing.
QCoro::Task<> MapsScreenState::selectMapLink(QString link)
{
    if (!m_content)
        co_return;
    QPointer<MapsScreenState> self(this);
    const bool fromTimeline = map_links::mapLinkSourceIsTimeline(link);
    if (selectTimelineDateRangeLink(link))
        co_return;
    QString id;
    HistoricalMapTargetKind kind;
    if (!queryMode()) {
        const auto result = rules::targetFromAppLink(m_content->pack, link);
        if (!result)
            co_return;
        co_await showOutlineLayerIfNeeded(result->kind, false);
        if (!self)
            co_return;
        self->selectSearchResult(*result, true);
        id = result->entityId;
        kind = result->kind;
    } else {
        const auto parts = map_links::targetPartsFromAppLink(link);
        if (!parts)
            co_return;
        const auto queries = m_content->queries;
        auto record = co_await queries->entityById(parts->first);
        if (!self || !record)
            co_return;
        self->selectSearchResult(MapSearchResult::fromEntity(*record, parts->second), true, record);
        // The selection has just started a marker query without the outline layer being switched
        // on. For a route or region this newer request replaces it, and the older answer is
        // dropped by its number.
        co_await self->showOutlineLayerIfNeeded(parts->second, true);
        if (!self)
            co_return;
        id = parts->first;
        kind = parts->second;
    }
    // A link from the timeline opens it for any kind of entity, but keeps the visible window if
    // the entity's years already fit.
    co_await self->focusTimelineForEntity(id, fromTimeline || kindForcesTimeline(kind), std::nullopt, fromTimeline);
}

// Clears selection, card and flight together but keeps the layers and years. No query starts here;
// a marker load still running notices the changed selection and reloads.
void MapsScreenState::closeDetail()
{
    m_detailEntityId.reset();
    m_loadedDetailEntity.reset();
    m_pendingDetailEntityId.reset();
    m_selectedEntityId.reset();
    m_flyRequestKey.reset();
    m_useDefaultCenter = false;
    stateChanged();
}

// Fetches the card's record when only its id is known, as for a route that opens with details.
QCoro::Task<> MapsScreenState::loadDetailEntity(QString id)
{
    QPointer<MapsScreenState> self(this);
    m_pendingDetailEntityId = id;
    stateChanged();
    const auto queries = m_content->queries;
    auto record = co_await queries->entityById(id);
    if (!self || self->m_detailEntityId != id)
        co_return;
    self->m_loadedDetailEntity = record;
    // Without a record the pending id stays set, which keeps runBuildSteps from asking for the
    // same id over and over.
    if (record) {
        self->m_pendingDetailEntityId.reset();
        const QString current = entityBase(*record).id;
        if (current != id) {
            // A redirect: the page follows the entity to its current id.
            self->m_detailEntityId = current;
            // The selection follows only if it still points at the old id.
            if (self->m_selectedEntityId == id)
                self->m_selectedEntityId = current;
        }
    }
    self->stateChanged();
}

// The second value tells whether the list belongs to the current text. While a query runs, the
// previous results stay with false; after a failure the list is empty with true.
MapsScreenState::SearchDisplay MapsScreenState::searchDisplay() const
{
    if (!m_content)
        return {};
    if (!queryMode())
        return {map_search::searchResults(m_content->pack, m_searchText), true};
    if (m_lastSearchQuery == m_searchText)
        return {m_queryResults, true};
    if (m_failedSearchText == m_searchText)
        return {{}, true};
    return {m_queryResults, false};
}

void MapsScreenState::openSearch()
{
    m_searchOpen = true;
    notifyListeners();
    // A pick leaves its label as the search text while the stored results belong to what was
    // typed, so reopening searches again.
    if (queryMode() && !m_searchText.trimmed().isEmpty())
        spawn(refreshSearchResults(m_searchText), "map search");
}

void MapsScreenState::setSearchText(const QString& text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    // Search changes notify without queueing build steps, since those do not depend on the text.
    // Each new text starts its own query.
    notifyListeners();
    if (queryMode())
        spawn(refreshSearchResults(text), "map search");
}

// The emptied text also makes a running search drop its answer, because its text no longer
// matches.
void MapsScreenState::closeSearch()
{
    m_searchOpen = false;
    m_searchText.clear();
    m_lastSearchQuery.clear();
    m_queryResults.clear();
    m_failedSearchText.reset();
    notifyListeners();
}

QCoro::Task<> MapsScreenState::refreshSearchResults(QString text)
{
    QPointer<MapsScreenState> self(this);
    // Raised even for blank text, so that a query still running cannot fill the list again after
    // it was cleared.
    const int seq = ++m_searchRequestSeq;
    if (text.trimmed().isEmpty()) {
        // Storing the blank text as the last query makes searchDisplay report the empty list as
        // final.
        m_lastSearchQuery = text;
        m_queryResults.clear();
        notifyListeners();
        co_return;
    }
    if (!queryMode())
        co_return;
    const auto queries = m_content->queries;
    std::vector<HistoricalMapSearchHit> hits;
    try {
        hits = co_await queries->search(text, map_search::kQueryLimit);
    } catch (...) {
        // The previous results stay with their query; the panel says there is no match for this text.
        if (self && seq == self->m_searchRequestSeq && self->m_searchText == text) {
            self->m_failedSearchText = text;
            self->notifyListeners();
        }
        throw;
    }
    // When "je" and then "jer" are typed, a late answer for "je" fails this test and cannot
    // replace the newer results.
    if (!self || seq != self->m_searchRequestSeq || self->m_searchText != text)
        co_return;
    std::vector<MapSearchResult> results;
    results.reserve(hits.size());
    for (const auto& hit : hits)
        results.push_back(map_search::resultFromSearchHit(hit));
    self->m_lastSearchQuery = text;
    self->m_queryResults = std::move(results);
    self->m_failedSearchText.reset();
    self->notifyListeners();
}

// Moves the timeline to an entity's years, which come from its timeline item in query mode and
// from the pack otherwise, with fallbackYear as the last resort. The entity must already be
// selected. Without force a collapsed timeline stays closed.
QCoro::Task<> MapsScreenState::focusTimelineForEntity(QString id, bool force, std::optional<int> fallbackYear,
                                                      bool preserveVisibleRange)
{
    if (!m_content)
        co_return;
    QPointer<MapsScreenState> self(this);
    std::optional<HistoricalTimelineItem> item;
    if (queryMode()) {
        const auto queries = m_content->queries;
        item = co_await queries->timelineItemForEntity(id);
        if (!self)
            co_return;
    }
    // The selection may have changed during the wait, and the timeline must not jump to an entity
    // that was left.
    if (self->m_selectedEntityId != id)
        co_return;
    std::optional<MapYearRange> range;
    if (item)
        range = rules::timelineFocusRangeForItem(*item);
    else if (!queryMode())
        range = rules::timelineFocusRangeForPackEntity(m_content->pack, id);
    if (!range && fallbackYear)
        range = rules::timelineFocusRangeForYears(*fallbackYear, *fallbackYear);
    if (!range)
        co_return;
    if (!m_timelineExpanded && !force)
        co_return;
    // These are the entity's own years, without the margin that the focus range adds. For -1010 to
    // -970 the focus range is -1030 to -950, yet a visible window of -1020 to -960 already holds
    // the entity and can stay.
    int lo = range->start, hi = range->end;
    if (item) {
        const auto a = item->rangeStartYear, b = item->rangeEndYear, r = item->representativeYear;
        if (a && b) {
            lo = std::min(*a, *b);
            hi = std::max(*a, *b);
        } else {
            lo = a ? *a : (r ? *r : (b ? *b : 0));
            hi = b ? *b : (r ? *r : (a ? *a : 0));
        }
    }
    const bool keep = preserveVisibleRange && m_timelineExpanded && lo >= m_timelineStartYear && hi <= m_timelineEndYear;
    m_timelineExpanded = true;
    if (!keep) {
        m_timelineStartYear = range->start;
        m_timelineEndYear = range->end;
    }
    stateChanged();
    if (queryMode()) {
        // The reload covers any range change still waiting on the timer, so that one is cancelled.
        cancelDebounce();
        co_await loadOverlayPack(m_enabledLayers);
    }
}

} // namespace zyv

#include "moc_maps_screen_state.cpp"
