#pragma once

#include "features/maps/maps_screen/map_detail_widgets.h"

#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace zyv {

class SidecarExpansionSection;

// A person's summary (unless a description already says it) and life facts.
QWidget* personPrimaryDetails(const HistoricalPersonProfile& profile, const QStringList& descriptionTexts,
                              const MapOpenLink& openLink);

// One event of a person: its chip, the person's role and the date, the note and the references.
QWidget* linkedEventTile(const HistoricalEventParticipant& participation,
                         const std::optional<HistoricalEventReferenceGroup>& group, const MapOpenLink& openLink);

// A person's "Family" and "Events", or an event's "Participants".
class RelationshipDetailSection final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFamilyShown = 12;
    static constexpr int kEventsShown = 8;
    static constexpr int kParticipantsShown = 10;

    explicit RelationshipDetailSection(QWidget* parent = nullptr);
    void setInputs(const MapDetailInputs& inputs);
    SidecarExpansionSection* familySection() const { return m_family; }
    SidecarExpansionSection* eventsSection() const { return m_events; }
    QWidget* participants() const { return m_participants; }

private:
    void presentProfile(const std::optional<HistoricalPersonProfile>& profile);
    void presentParticipants(const std::optional<std::vector<HistoricalEventParticipant>>& participants);

    MapDetailInputs m_inputs;
    QVBoxLayout* m_column;
    QWidget* m_familyBox = nullptr;
    QWidget* m_eventsBox = nullptr;
    SidecarExpansionSection* m_family = nullptr;
    SidecarExpansionSection* m_events = nullptr;
    QWidget* m_participants = nullptr;
    SupersedingRequests m_reads;
};

struct RelatedEntityGroups {
    std::vector<HistoricalRelatedEntity> events;
    std::vector<HistoricalRelatedEntity> people;
    std::vector<HistoricalRelatedEntity> locations;
    bool empty() const { return events.empty() && people.empty() && locations.empty(); }
};

// The three related-entity reads at once (events; people; places, regions and routes), 16 each.
QCoro::Task<RelatedEntityGroups> loadRelatedEntityGroups(std::shared_ptr<HistoricalMapQueryRepository> queries,
                                                         QString entityId);

// "Events", "People" and "Locations" joined to the entity in the relationship table.
class RelatedEntityGraphSection final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLimit = 16;

    explicit RelatedEntityGraphSection(QWidget* parent = nullptr);
    void setInputs(const MapDetailInputs& inputs);
    SidecarExpansionSection* group(const QString& title) const;

private:
    void present(const std::optional<RelatedEntityGroups>& groups);

    MapDetailInputs m_inputs;
    QVBoxLayout* m_column;
    SidecarExpansionSection* m_groups[3] = {nullptr, nullptr, nullptr};
    SupersedingRequests m_reads;
};

} // namespace zyv
