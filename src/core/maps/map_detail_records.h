#pragma once

#include "core/maps/historical_map_pack.h"
#include "platform/sqlite/database.h"

#include <QString>

#include <optional>
#include <vector>

namespace zyv {

struct HistoricalEntityClaim;

// Where a "location" claim puts its entity, read from the claim's structured JSON value.
struct HistoricalLocationClaim {
    std::optional<QString> placeEntityId;
    std::optional<QString> regionEntityId;
    std::optional<QString> precision;
    std::optional<QString> locationScope;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<double> radiusMeters;
    std::optional<QString> displayLabel;

    // A value that is absent, blank, not JSON or not an object gives only the display label.
    static HistoricalLocationClaim fromClaim(const HistoricalEntityClaim& claim);
};

// What one source says about an entity: a description, a date, a place and so on.
struct HistoricalEntityClaim {
    QString claimId;
    QString entityId;
    QString claimType;
    std::optional<QString> viewpointId;
    std::optional<QString> viewpointLabel;
    std::optional<QString> displayLabel;
    std::optional<QString> structuredValue;
    std::optional<QString> textValue;
    std::optional<QString> confidence;
    bool isDefault = false;
    std::optional<int> sortOrder;
    std::optional<QString> sourceId;
    std::optional<QString> provenanceId;
    std::optional<QString> note;

    // Required texts that are null or not text fail the row with RecordError.
    static HistoricalEntityClaim fromMap(const sql::Row& row);
    // The claim's location when its type is "location".
    std::optional<HistoricalLocationClaim> locationClaim() const;
};

struct HistoricalPersonLifeFacts {
    std::optional<QString> gender;
    std::optional<int> birthYearStart;
    std::optional<int> birthYearEnd;
    std::optional<QString> birthDateLabel;
    bool birthApproximate = false;
    std::optional<int> deathYearStart;
    std::optional<int> deathYearEnd;
    std::optional<QString> deathDateLabel;
    bool deathApproximate = false;
    std::optional<QString> profileSummary;
    std::optional<QString> notes;

    static HistoricalPersonLifeFacts fromMap(const sql::Row& row);
};

// A place a birth or death place claim ties to a person.
struct HistoricalPersonPlaceFact {
    QString kind;   // "birth_place" or "death_place"
    QString placeEntityId;
    QString placeLabel;
};

struct HistoricalEntityReference {
    QString referenceId;
    QString entityId;
    QString bookCode;
    int chapter = 0;
    int verse = 0;
    std::optional<QString> displayReference;
    QString appLink;
    std::optional<QString> referenceKind;
    std::optional<int> sortOrder;

    static HistoricalEntityReference fromMap(const sql::Row& row);
};

// The references that reach a person through one of its events.
struct HistoricalEventReferenceGroup {
    QString eventId;
    QString eventLabel;
    std::optional<QString> role;
    std::optional<QString> dateLabel;
    std::vector<HistoricalEntityReference> references;
};

struct HistoricalGroupedEntityReferences {
    std::vector<HistoricalEventReferenceGroup> eventGroups;
    // The entity's own references that no group lists (compared by app link).
    std::vector<HistoricalEntityReference> references;
};

// (subject, type, object): the object is the subject's relative of that type.
struct HistoricalPersonRelationship {
    QString subjectPersonId;
    QString relationshipType;
    QString objectPersonId;
    int sortOrder = 0;
    std::optional<QString> subjectLabel;
    std::optional<QString> objectLabel;
    std::optional<QString> confidence;
    std::optional<QString> sourceId;
    std::optional<QString> note;

    static HistoricalPersonRelationship fromMap(const sql::Row& row);
};

struct HistoricalEventParticipant {
    QString eventId;
    QString personEntityId;
    std::optional<QString> role;
    std::optional<int> sortOrder;
    std::optional<QString> eventLabel;
    std::optional<QString> personLabel;
    std::optional<QString> eventDateLabel;
    std::optional<int> eventStartYear;
    std::optional<int> eventEndYear;
    std::optional<QString> confidence;
    std::optional<QString> sourceId;
    std::optional<QString> note;

    static HistoricalEventParticipant fromMap(const sql::Row& row);
};

// An entity joined to the asked one in either direction of the relationship table.
struct HistoricalRelatedEntity {
    QString entityId;
    QString relatedEntityType;
    QString label;
    QString relationshipType;
    bool outbound = false;   // the row starts at the asked entity
    std::optional<int> sortOrder;
    std::optional<QString> summary;
    std::optional<QString> dateLabel;
    std::optional<int> startYear;
    std::optional<int> endYear;
    std::optional<int> representativeYear;

    static HistoricalRelatedEntity fromMap(const sql::Row& row);
};

// Everything the detail card shows of a person.
struct HistoricalPersonProfile {
    HistoricalPerson person;
    std::optional<HistoricalPersonLifeFacts> lifeFacts;
    std::vector<HistoricalPersonPlaceFact> placeFacts;
    std::vector<HistoricalEventParticipant> events;
    std::vector<HistoricalPersonRelationship> relationships;
    HistoricalGroupedEntityReferences references;
};

} // namespace zyv
