#pragma once

#include "core/maps/map_query_records.h"
#include "features/maps/maps_screen/map_surface.h"
#include "features/maps/maps_screen/maps_screen_state.h"

#include <QCoroTask>
#include <QToolButton>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;

namespace zyv {

class FlowLayout;

// Results with the same kind and label, shown as one chip; the first is the one a plain pick means.
struct MapSearchResultGroup {
    MapSearchResult primary;
    std::vector<MapSearchResult> results;
    bool isAmbiguous() const { return results.size() > 1; }
};

namespace map_search {

inline constexpr int kQueryLimit = 40;
inline constexpr int kMaxChips = 10;

// A database hit as a result; an entity type none of the six kinds name is an explorer result.
MapSearchResult resultFromSearchHit(const HistoricalMapSearchHit& hit);
// Pack mode: records whose id, label, dates, summary, related links (and a place's other names)
// contain the text, then the targets of matching links not found already.
std::vector<MapSearchResult> searchResults(const HistoricalMapPack& pack, const QString& text);
// By kind and label (trimmed, any case), in the order of each group's first result.
std::vector<MapSearchResultGroup> groupSearchResults(const std::vector<MapSearchResult>& results);
// "Bethel", or "Bethel +2" for a group of three.
QString searchChipLabel(const MapSearchResultGroup& group);
QString kindIconName(HistoricalMapTargetKind kind);

} // namespace map_search

// The round floating button of the map: a circle of the surface colour holding an icon.
class MapIconButton : public QToolButton {
    Q_OBJECT
public:
    MapIconButton(const QString& icon, const QString& tooltip, QWidget* parent = nullptr);
    void setIconName(const QString& icon);
    static constexpr int kSize = 44;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
};

// The open search: the field with its close button and, under it, a chip per group of matches.
class FloatingSearchPanel final : public MapFloatingCard {
    Q_OBJECT
public:
    explicit FloatingSearchPanel(QWidget* parent = nullptr);

    // The state's field text and what to show for it; `answered` false keeps a "No map matches" away.
    void setInputs(const QString& text, const std::vector<MapSearchResult>& results, bool answered);
    std::function<void(const QString& text)> onChanged;
    std::function<void()> onClose;
    std::function<void(const MapSearchResult& result)> onSelect;

    QLineEdit* field() const { return m_field; }
    QToolButton* closeButton() const { return m_close; }
    QList<QAbstractButton*> chips() const;
    bool noMatchesShown() const;
    const std::vector<MapSearchResultGroup>& groups() const { return m_groups; }
    // The chip of a group was pressed: the group's one result, or the one chosen in the sheet.
    QCoro::Task<> pickGroup(MapSearchResultGroup group);
    // The panel's height for its content, within the window's share.
    int preferredHeight(int windowHeight) const;

signals:
    void contentResized();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildChips();
    void refreshIcons();

    QLineEdit* m_field;
    QToolButton* m_close;
    QLabel* m_searchIcon;
    QScrollArea* m_scroll;
    QWidget* m_chipBox;
    FlowLayout* m_flow;
    QLabel* m_none;
    std::vector<MapSearchResultGroup> m_groups;
    bool m_answered = false;
    QString m_chipKey;
};

// The list of a group's namesakes in a bottom sheet; none when the sheet is dismissed.
QCoro::Task<std::optional<MapSearchResult>> showSearchDisambiguation(QWidget* context, MapSearchResultGroup group);

inline const QString kSearchDisambiguationRoute = QStringLiteral("map-search-disambiguation");

} // namespace zyv

Q_DECLARE_METATYPE(zyv::MapSearchResult)
