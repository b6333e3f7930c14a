#pragma once

#include "core/links/link_route_args.h"
#include "core/maps/historical_map_repository.h"
#include "features/maps/widgets/map_markers.h"
#include "platform/notify/change_notifier.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QTimer;

namespace zyv {

struct UserAccessProfile;

// One thing that search, links and selection point at.
struct MapSearchResult {
    QString entityId;
    QString label;
    HistoricalMapTargetKind kind = HistoricalMapTargetKind::explorer;
    std::optional<QString> dateLine;
    std::optional<QString> descriptor;

    static MapSearchResult fromEntity(const HistoricalMapEntityRecord& entity, HistoricalMapTargetKind kind);
};

struct MapYearRange {
    int start = 0;
    int end = 0;
    bool operator==(const MapYearRange&) const = default;
};

namespace maps_screen_rules {

inline constexpr int kTimelineMinYear = -4004;
inline constexpr int kTimelineMaxYear = 200;
inline constexpr int kRangeDebounceMs = 180;
inline constexpr int kWideFrom = 840;

// Halves away from zero.
int roundYear(double value);
// The years that put a span in view: twice its length, at least 4, centred, inside the bounds.
MapYearRange timelineFocusRangeForYears(int a, int b, int minYear = kTimelineMinYear, int maxYear = kTimelineMaxYear);
std::optional<MapYearRange> timelineFocusRangeForItem(const HistoricalTimelineItem& item);
std::optional<MapYearRange> timelineFocusRangeForPackEntity(const HistoricalMapPack& pack, const QString& id);
bool visibleInRange(const HistoricalMapEntity& entity, MapYearRange range, const std::optional<QString>& selectedId);
HistoricalMapPack filteredPack(const HistoricalMapPack& pack, MapYearRange range, const QSet<QString>& layers,
                               const std::optional<QString>& selectedId);
// The first record with the id: places, events, periods, routes, regions, people.
std::optional<HistoricalMapEntityRecord> packEntityById(const HistoricalMapPack& pack, const QString& id);
std::optional<MapSearchResult> targetFromAppLink(const HistoricalMapPack& pack, const QString& link);
// Jerusalem: the pack's place with H3389, else by label or alternate label, else the marker rows'.
std::optional<QString> defaultCenterId(const HistoricalMapPack& pack, const std::vector<HistoricalMapOverlay>* overlays);
// "id:42", "email:a@b", "username:x" or "guest".
QString highlightOwnerKey(const UserAccessProfile& profile);
// The dark variant of the base image for a dark theme.
QString themedMapImageAssetPath(const QString& assetPath, bool dark);
std::optional<QString> oneLineDescriptor(const std::optional<QString>& text);

} // namespace maps_screen_rules

// The maps page's state: content, mode, selection, layers, years and the marker requests. No
// widget in it; the page redraws on changed().
class MapsScreenState final : public ChangeNotifier {
    Q_OBJECT
public:
    enum class ContentStatus { loading, failed, ready };
    using ContentLoader = std::function<QCoro::Task<HistoricalMapContent>()>;

    MapsScreenState(HistoricalMapRouteArgs args, ContentLoader loader, QObject* parent = nullptr);
    ~MapsScreenState() override;

    // Loads the content (again, for Retry).
    void load();

    const HistoricalMapRouteArgs& args() const { return m_args; }
    ContentStatus contentStatus() const { return m_status; }
    const std::optional<HistoricalMapContent>& content() const { return m_content; }
    bool queryMode() const { return m_content && m_content->queries; }
    const std::optional<QString>& selectedEntityId() const { return m_selectedEntityId; }
    const std::optional<QString>& detailEntityId() const { return m_detailEntityId; }
    const std::optional<QString>& flyRequestKey() const { return m_flyRequestKey; }
    // Counts the picks and links that select: the same entity picked again is a new request.
    int pickSerial() const { return m_pickSerial; }
    const std::optional<QString>& pendingDetailEntityId() const { return m_pendingDetailEntityId; }
    MapYearRange timelineRange() const { return {m_timelineStartYear, m_timelineEndYear}; }
    const QSet<QString>& enabledLayers() const { return m_enabledLayers; }
    bool overlaysLoading() const { return m_overlaysLoading; }
    bool timelineExpanded() const { return m_timelineExpanded; }
    bool useDefaultCenter() const { return m_useDefaultCenter; }
    const std::optional<std::vector<HistoricalMapOverlay>>& overlays() const { return m_overlays; }
    const std::optional<std::vector<HistoricalMapShape>>& shapes() const { return m_shapes; }
    int overlayRequestSeq() const { return m_overlayRequestSeq; }
    int overlayQueriesStarted() const { return m_overlayQueriesStarted; }
    QTimer* rangeDebounce() const { return m_rangeDebounce; }

    // The search: whether the panel is open, the field's text and, in query mode, the last answer.
    bool searchOpen() const { return m_searchOpen; }
    const QString& searchText() const { return m_searchText; }
    const QString& lastSearchQuery() const { return m_lastSearchQuery; }
    const std::vector<MapSearchResult>& queryResults() const { return m_queryResults; }
    int searchRequestSeq() const { return m_searchRequestSeq; }
    // What the panel shows for the field's text. While the answer for the text just typed is
    // outstanding the previous chips stay and `answered` is false: "No map matches" is only said
    // of an answer.
    struct SearchDisplay {
        std::vector<MapSearchResult> results;
        bool answered = false;
    };
    SearchDisplay searchDisplay() const;
    void openSearch();
    // Every edit of the field.
    void setSearchText(const QString& text);
    void closeSearch();
    QCoro::Task<> refreshSearchResults(QString text);

    // What the page draws.
    HistoricalMapPack displayedPack() const;
    std::optional<HistoricalMapEntityRecord> detailEntity() const;
    std::optional<QString> centerEntityId() const;
    // Whether the detail entity is on the map now.
    bool detailEntityOnMap() const;

    void toggleOverlayType(const QString& layer);
    void setTimelineRange(double start, double end);
    void setTimelineExpanded(bool expanded);
    QCoro::Task<> selectResult(MapSearchResult result);
    QCoro::Task<> selectOverlay(HistoricalMapSelectableEntity selectable);
    QCoro::Task<> selectMapLink(QString link);
    void closeDetail();
    QCoro::Task<> loadOverlayPack(QSet<QString> layers);
    QCoro::Task<> focusTimelineForEntity(QString id, bool force, std::optional<int> fallbackYear = std::nullopt,
                                         bool preserveVisibleRange = false);
    // The range debounce's end, as the timer calls it.
    void fireRangeDebounce();

private:
    void stateChanged();
    void scheduleBuildSteps();
    void runBuildSteps();
    void selectSearchResult(const MapSearchResult& result, bool openDetail,
                            std::optional<HistoricalMapEntityRecord> detailEntity = std::nullopt);
    bool selectTimelineDateRangeLink(const QString& link);
    QCoro::Task<> showOutlineLayerIfNeeded(HistoricalMapTargetKind kind, bool withContent);
    QCoro::Task<> loadDetailEntity(QString id);
    std::optional<std::pair<std::optional<int>, std::optional<int>>> requestedYears() const;
    void cancelDebounce();

    HistoricalMapRouteArgs m_args;
    ContentLoader m_loader;
    ContentStatus m_status = ContentStatus::loading;
    int m_loadSeq = 0;
    std::optional<HistoricalMapContent> m_content;
    std::optional<QString> m_selectedEntityId;
    std::optional<QString> m_detailEntityId;
    std::optional<QString> m_flyRequestKey;
    int m_timelineStartYear = maps_screen_rules::kTimelineMinYear;
    int m_timelineEndYear = maps_screen_rules::kTimelineMaxYear;
    std::optional<std::vector<HistoricalMapOverlay>> m_overlays;
    std::optional<std::vector<HistoricalMapShape>> m_shapes;
    std::optional<HistoricalMapEntityRecord> m_loadedDetailEntity;
    std::optional<QString> m_pendingDetailEntityId;
    bool m_overlaysLoading = false;
    QSet<QString> m_enabledLayers;
    bool m_timelineExpanded = false;
    bool m_initialTargetHandled = false;
    bool m_useDefaultCenter = true;
    QTimer* m_rangeDebounce;
    int m_overlayRequestSeq = 0;
    int m_overlayQueriesStarted = 0;
    bool m_buildQueued = false;
    bool m_searchOpen = false;
    QString m_searchText;
    QString m_lastSearchQuery;
    std::vector<MapSearchResult> m_queryResults;
    // The text whose search failed: the panel says "No map matches" for it.
    std::optional<QString> m_failedSearchText;
    int m_searchRequestSeq = 0;
    int m_pickSerial = 0;
};

} // namespace zyv
