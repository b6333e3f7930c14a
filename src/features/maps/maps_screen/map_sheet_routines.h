#pragma once

#include "core/maps/map_query_records.h"
#include "core/suggestions/map_edit_patch.h"
#include "core/suggestions/user_suggestion.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <vector>

class QWidget;

namespace zyv {

class MapEditApplyService;
struct UserAccessProfile;

namespace map_sheet_routines {

inline const QString kMapsLink = QStringLiteral("zyv://maps");

// Lines cut at every run of CR and LF, trimmed, blanks dropped.
QStringList splitLines(const QString& text);
// One coordinate per line from its first two numbers: latitude and longitude when they fit the
// degree ranges, else a point on the map image. Lines without two leading numbers are skipped.
std::vector<MapEditCoordinate> parseCoordinates(const QString& text);
// Lower case, runs of anything but a-z and 0-9 made one "_", none at either end.
QString slug(const QString& text);
// "suggested_<kind>_<slug>", "untitled" for a blank name.
QString draftEntityId(MapEditEntityKind kind, const QString& name);
// The record's class: a place is a location.
MapEditEntityKind entityKindOf(const HistoricalMapEntityRecord& entity);
// A place's latitude and longitude ("31.78, 35.22"), else its image point, else "".
QString defaultCoordinateText(const HistoricalMapEntityRecord& entity);
// The entity's present value of an editable field as text.
QString currentFieldValue(const HistoricalMapEntityRecord& entity, const QString& fieldPath);
// "<prefix><microseconds since the epoch>".
QString suggestionId(const QString& prefix, UtcTime at);
// The administrator as the apply service records them: user id, else user name, else the default.
QString reviewerId(const UserAccessProfile& profile);
// A whole number with an optional sign, or none.
std::optional<int64_t> wholeNumber(const QString& text);
std::optional<QString> trimmedOrNone(const QString& text);

// The apply service of the widget's window, or null when none is registered.
MapEditApplyService* maybeMapEditApplyService(const QWidget* context);
// What follows "Could not save …: ": a refused value's reason without the payload it names, else
// the failure's own message for the learner.
QString failureText(std::exception_ptr error);
// The sheets' error snack bar: 4 seconds, only while the sheet is still shown.
void showError(const QWidget* sheet, const QString& message);

// ---- new entry ----

struct DuplicateEntryMatch {
    QString label;
    QString appLink;
    MapEditEntityKind kind = MapEditEntityKind::other;
    json toJson() const;
};

// Pack entities whose label contains the name (trimmed, any case), in list order, at most five.
std::vector<DuplicateEntryMatch> duplicateMatches(const HistoricalMapPack& pack, const QString& name);

// What the new entry sheet holds, as typed.
struct MapNewEntryFields {
    MapEditEntityKind kind = MapEditEntityKind::location;
    MapEditPrecision precision = MapEditPrecision::approximate;
    QString name;
    QString description;
    QString displayDate;
    QString startYear;
    QString endYear;
    QString points;
    QString strongsKeys;
    QString references;
    QString relatedLinks;
    QString adminNote;
};

MapEditGeometryDraft newEntityGeometryDraft(const MapNewEntryFields& fields);
MapEditPatchDocument buildNewEntryDocument(const MapNewEntryFields& fields,
                                           const std::vector<DuplicateEntryMatch>& duplicates, UtcTime now);
// The structured edit the sheet stores or applies; the status decides which.
UserSuggestion newEntrySuggestion(const MapEditPatchDocument& document, SuggestionStatus status,
                                  const QString& adminNote, UtcTime now);

// ---- structured edit ----

enum class MapEditUiOperation { editField, addReference, addStrongsLink, addRelationship, editGeometry, deleteEntity };

struct MapEditSheetFields {
    MapEditUiOperation action = MapEditUiOperation::editField;
    QString fieldPath = QStringLiteral("description");
    QString relation = QStringLiteral("mentions");
    MapEditPrecision precision = MapEditPrecision::approximate;
    QString currentValue;
    QString newValue;
    QString referenceLink;
    QString strongsKey;
    QString relatedAppLink;
    QString adminNote;
    QString evidenceLinks;
    QString coordinates;
};

// Only the chosen action's inputs enter the operation.
MapEditPatchOperation buildEditOperation(const HistoricalMapEntityRecord& entity, const MapEditSheetFields& fields);
MapEditPatchDocument buildEditDocument(const HistoricalMapEntityRecord& entity, const MapEditSheetFields& fields,
                                       UtcTime now);
UserSuggestion editSuggestion(const HistoricalMapEntityRecord& entity, const MapEditPatchDocument& document,
                              const QString& adminNote, UtcTime now);

// ---- simple suggestions ----

struct MapMissingItemFields {
    QString name;
    QString when;
    QString where;
    QString relatedPeople;
    QString relatedEvents;
    QString referencesOrLinks;
    QString description;
};

MapSimpleSuggestionPayload missingItemPayload(const MapMissingItemFields& fields);
UserSuggestion missingItemSuggestion(const MapMissingItemFields& fields, UtcTime now);
MapSimpleSuggestionPayload improvementPayload(const HistoricalMapEntityRecord& entity, const QString& issueKind,
                                              const QString& note, const QString& references);
UserSuggestion improvementSuggestion(const HistoricalMapEntityRecord& entity, const QString& issueKind,
                                     const QString& note, const QString& references, UtcTime now);

} // namespace map_sheet_routines
} // namespace zyv
