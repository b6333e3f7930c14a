#pragma once

#include "features/maps/maps_screen/map_detail_widgets.h"

#include <QWidget>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace zyv {

class SidecarExpansionSection;

// The chips of some references: unique, in canonical order, runs of verses folded.
QWidget* referenceWrap(const std::vector<HistoricalEntityReference>& references);

// An event group's tile: the event's chip, its role and date, and its first eight references.
QWidget* eventReferenceTile(const HistoricalEventReferenceGroup& group, const MapOpenLink& openLink);

// "Events" with the references that come through events (not for a person: its event tiles show
// them) and "Bible References" with the entity's own first 32.
class GroupedReferencesSection final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOwnReferencesShown = 32;
    static constexpr int kGroupsShown = 8;
    static constexpr int kGroupReferencesShown = 8;

    explicit GroupedReferencesSection(QWidget* parent = nullptr);
    void setInputs(const MapDetailInputs& inputs);
    SidecarExpansionSection* eventsSection() const { return m_events; }
    SidecarExpansionSection* referencesSection() const { return m_references; }

private:
    void present(const std::optional<HistoricalGroupedEntityReferences>& answer);

    MapDetailInputs m_inputs;
    QVBoxLayout* m_column;
    QWidget* m_eventsBox = nullptr;
    QWidget* m_referencesBox = nullptr;
    SidecarExpansionSection* m_events = nullptr;
    SidecarExpansionSection* m_references = nullptr;
    SupersedingRequests m_reads;
};

} // namespace zyv
