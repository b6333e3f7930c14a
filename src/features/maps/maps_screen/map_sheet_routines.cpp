/*
 * Turns the text typed into the map sheets into suggestion records, and supplies the small
 * parsers, prefills and lookups those sheets need. A new entry runs from duplicateMatches through
 * buildNewEntryDocument to newEntrySuggestion, an edit from buildEditOperation through
 * buildEditDocument to editSuggestion. The simple forms build a lighter payload and wrap it in the
 * same kind of record. The functions keep no state between calls apart from fixed regular
 * expressions, and the time is passed in, so a caller wanting one timestamp on document and record
 * must hand the same value to both steps.
 */
#include "features/maps/maps_screen/map_sheet_routines.h"

#include "core/access/user_access_profile.h"
#include "core/suggestions/map_edit_apply_service.h"
#include "features/maps/maps_screen/map_links.h"
#include "platform/errors/invalid_argument_error.h"
#include "shared/widgets/action_failure.h"
#include "ui/app_frame.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QLocale>
#include <QRegularExpression>
#include <QWidget>

#include <type_traits>

namespace zyv::map_sheet_routines {

namespace {

json text(const QString& s)
{
    return jsonutil::fromQString(s);
}

// Starting from an explicit array makes an empty list come out as [] and not as null.
json textList(const QStringList& list)
{
    json out = json::array();
    for (const auto& s : list)
        out.push_back(text(s));
    return out;
}

// The shortest decimal that reads back to the value; a whole number keeps one decimal place.
QString decimal(double value)
{
    QString out = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // Text with an exponent, inf or nan is left alone, because a ".0" on the end would stop it
    // being a number. So 31 becomes "31.0", while 1e+20 stays "1e+20".
    if (!out.contains(QLatin1Char('.')) && !out.contains(QLatin1Char('e')) && !out.contains(QLatin1String("inf"))
        && !out.contains(QLatin1String("nan")))
        out += QStringLiteral(".0");
    return out;
}

} // namespace

// One entry per non-blank line, trimmed. A run of line breaks counts as one split, so "a\r\n\r\n b
// " gives "a" and "b"; blank input gives an empty list.
QStringList splitLines(const QString& input)
{
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    QStringList out;
    for (const QString& piece : input.split(breaks)) {
        const QString t = piece.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

// Reads one point per line, with commas, semicolons or spaces between the numbers. Lines that
// don't yield two finite numbers are skipped without notice, so the result can be shorter than the
// input or empty. Since a comma separates, decimals need a point.
std::vector<MapEditCoordinate> parseCoordinates(const QString& input)
{
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    std::vector<MapEditCoordinate> out;
    for (const QString& line : splitLines(input)) {
        QStringList pieces;
        // Splitting keeps empty pieces, for example before a leading comma, and they must go or
        // the first number would not be at index 0.
        for (const QString& p : line.split(separators)) {
            if (!p.trimmed().isEmpty())
                pieces << p;
        }
        // Anything after the second piece is ignored, so a trailing height or remark does no harm
        // as long as the pair comes first.
        if (pieces.size() < 2)
            continue;
        bool okA = false, okB = false;
        const double a = pieces[0].toDouble(&okA);
        const double b = pieces[1].toDouble(&okB);
        if (!okA || !okB || !std::isfinite(a) || !std::isfinite(b))
            continue;
        MapEditCoordinate c;
        // The range decides the coordinate system for the pair as a whole. "31.78, 35.23" fits
        // latitude and longitude; "420, 310" does not and becomes mapX 420, mapY 310. "45, 200" is
        // also a map position, because one value out of range is enough.
        if (a >= -90 && a <= 90 && b >= -180 && b <= 180) {
            c.lat = a;
            c.lng = b;
        } else {
            c.mapX = a;
            c.mapY = b;
        }
        out.push_back(c);
    }
    return out;
}

// Lower case, with each run of characters other than a-z and 0-9 turned into one underscore, then
// none left at either end. " Mount Nebo (Moab) " becomes "mount_nebo_moab_" and finally
// "mount_nebo_moab". Accented letters count as separators, and input without a plain letter or
// digit gives an empty string.
QString slug(const QString& input)
{
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    static const QRegularExpression ends(QStringLiteral("^_+|_+$"));
    QString out = input.trimmed().toLower();
    out.replace(others, QStringLiteral("_"));
    out.replace(ends, QString());
    return out;
}

// The id depends only on kind and name, so two drafts of the same kind whose names reduce to the
// same slug share an id. A blank name uses "untitled".
QString draftEntityId(MapEditEntityKind kind, const QString& name)
{
    const QString trimmed = name.trimmed();
    return QStringLiteral("suggested_") + toWireId(kind) + QLatin1Char('_')
           + (trimmed.isEmpty() ? QStringLiteral("untitled") : slug(trimmed));
}

// Chosen at compile time from the record type held in the variant. A type added to the variant
// without a branch here still compiles and is reported as other.
MapEditEntityKind entityKindOf(const HistoricalMapEntityRecord& entity)
{
    return std::visit(
        [](const auto& r) {
            using T = std::decay_t<decltype(r)>;
            // The visitor sees a const reference, so T has to be the decayed type for these
            // comparisons to match.
            if constexpr (std::is_same_v<T, HistoricalPlace>)
                return MapEditEntityKind::location;
            else if constexpr (std::is_same_v<T, HistoricalRoute>)
                return MapEditEntityKind::route;
            else if constexpr (std::is_same_v<T, HistoricalPerson>)
                return MapEditEntityKind::person;
            else if constexpr (std::is_same_v<T, HistoricalPeriod>)
                return MapEditEntityKind::period;
            else if constexpr (std::is_same_v<T, HistoricalEvent>)
                return MapEditEntityKind::event;
            else if constexpr (std::is_same_v<T, HistoricalRegion>)
                return MapEditEntityKind::region;
            else
                return MapEditEntityKind::other;
        },
        entity);
}

// Prefill text in the form parseCoordinates reads, such as "31.0, 35.5". Latitude and longitude
// win when a place has both systems; records other than places, and places with neither, give an
// empty string.
QString defaultCoordinateText(const HistoricalMapEntityRecord& entity)
{
    const auto* place = std::get_if<HistoricalPlace>(&entity);
    if (!place)
        return {};
    if (place->latLng)
        return decimal(place->latLng->lat) + QStringLiteral(", ") + decimal(place->latLng->lng);
    if (place->coordinates)
        return decimal(place->coordinates->x) + QStringLiteral(", ") + decimal(place->coordinates->y);
    return {};
}

// Both "description" and "summary" read the summary. Missing values and unknown paths give an
// empty string, which buildEditOperation treats as having no old value.
QString currentFieldValue(const HistoricalMapEntityRecord& entity, const QString& fieldPath)
{
    const HistoricalMapEntity& e = entityBase(entity);
    if (fieldPath == QLatin1String("label"))
        return e.label;
    if (fieldPath == QLatin1String("description") || fieldPath == QLatin1String("summary"))
        return e.summary.value_or(QString());
    if (fieldPath == QLatin1String("date"))
        return e.dateLabel.value_or(QString());
    // The test is for presence and not for value, so a stored year 0 is shown as "0".
    if (fieldPath == QLatin1String("startYear"))
        return e.startYear ? QString::number(*e.startYear) : QString();
    if (fieldPath == QLatin1String("endYear"))
        return e.endYear ? QString::number(*e.endYear) : QString();
    return {};
}

// Ids are told apart by the prefix and the microsecond alone, so suggestions made with the same
// prefix need different times.
QString suggestionId(const QString& prefix, UtcTime at)
{
    return prefix + QString::number(at.micros());
}

// Takes the first of user id and username that is not blank after trimming, then a fixed text, so
// the result is never empty.
QString reviewerId(const UserAccessProfile& profile)
{
    const QString id = profile.userId.value_or(QString()).trimmed();
    if (!id.isEmpty())
        return id;
    const QString name = profile.username.value_or(QString()).trimmed();
    if (!name.isEmpty())
        return name;
    return QStringLiteral("uvgni-yrksv");
}

// Accepts an optional sign and digits once trimmed: "-1446" gives -1446, while "30 AD", "12.5" and
// blank text give nothing.
std::optional<int64_t> wholeNumber(const QString& input)
{
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    const QString t = input.trimmed();
    if (!whole.match(t).hasMatch())
        return std::nullopt;
    // The pattern sets no length limit, so a number too large for 64 bits is caught here and also
    // gives nothing.
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<QString> trimmedOrNone(const QString& input)
{
    const QString t = input.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

// Can return null, for instance when the widget has no service container, so callers must test the
// result.
MapEditApplyService* maybeMapEditApplyService(const QWidget* context)
{
    auto* services = servicesOf(context);
    return services ? services->find<MapEditApplyService>() : nullptr;
}

// The pointer must hold an exception, since rethrowing a null one is undefined. Rethrowing is how
// its type is recovered: an invalid argument shows its own reason, anything else the general
// failure message.
QString failureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const InvalidArgumentError& e) {
        return e.reason();
    } catch (...) {
        return actionFailureMessage(std::current_exception());
    }
}

// Does nothing for a null or hidden sheet, such as one closed while work was still running. The
// pointer must be null or point to a living widget, as a destroyed one can't be detected here.
void showError(const QWidget* sheet, const QString& message)
{
    if (sheet && sheet->isVisible())
        SnackBarHost::show(sheet, message);
}

// ---- new entry ----

json DuplicateEntryMatch::toJson() const
{
    json out = json::object();
    out["label"] = text(label);
    out["appLink"] = text(appLink);
    out["kind"] = text(toWireId(kind));
    return out;
}

namespace {

// Appends to a list shared by the calls for each kind, so the limit of five covers all kinds
// together. T must be one of the types the entity variant holds, because the link is built from
// the wrapped record.
template <typename T>
void collectDuplicates(const std::vector<T>& records, MapEditEntityKind kind, const QString& q,
                       std::vector<DuplicateEntryMatch>& out)
{
    for (const auto& r : records) {
        if (out.size() >= 5)
            return;
        // A substring match with case ignored: typing "beth" finds "Bethel". The match keeps the
        // label as stored.
        if (r.label.trimmed().toLower().contains(q))
            out.push_back({r.label, map_links::appLinkForEntity(HistoricalMapEntityRecord(r)), kind});
    }
}

} // namespace

// The order of the calls is the priority: if five places match, no event or person is listed. A
// blank name returns early because an empty string is contained in every label.
std::vector<DuplicateEntryMatch> duplicateMatches(const HistoricalMapPack& pack, const QString& name)
{
    const QString q = name.trimmed().toLower();
    std::vector<DuplicateEntryMatch> out;
    if (q.isEmpty())
        return out;
    collectDuplicates(pack.places, MapEditEntityKind::location, q, out);
    collectDuplicates(pack.events, MapEditEntityKind::event, q, out);
    collectDuplicates(pack.people, MapEditEntityKind::person, q, out);
    collectDuplicates(pack.periods, MapEditEntityKind::period, q, out);
    collectDuplicates(pack.routes, MapEditEntityKind::route, q, out);
    collectDuplicates(pack.regions, MapEditEntityKind::region, q, out);
    return out;
}

// Only routes and regions get their own shape; other kinds become a point, even if several lines
// of coordinates were typed.
MapEditGeometryDraft newEntityGeometryDraft(const MapNewEntryFields& f)
{
    MapEditGeometryDraft draft;
    draft.geometryType = f.kind == MapEditEntityKind::route    ? MapEditGeometryType::route
                         : f.kind == MapEditEntityKind::region ? MapEditGeometryType::polygon
                                                               : MapEditGeometryType::point;
    draft.precision = f.precision;
    draft.coordinates = parseCoordinates(f.points);
    draft.note = trimmedOrNone(f.adminNote);
    return draft;
}

// The references go into the entity data, the operation and the document alike, and the admin note
// becomes both the operation's reason and the document's note.
MapEditPatchDocument buildNewEntryDocument(const MapNewEntryFields& f, const std::vector<DuplicateEntryMatch>& duplicates,
                                           UtcTime now)
{
    const QStringList refs = splitLines(f.references);
    // This looks at the typed text and not at the parsed points, so text without a readable pair
    // still adds a geometry, with an empty coordinate list.
    const bool hasGeometry = !f.points.trimmed().isEmpty();
    const MapEditGeometryDraft geometry = newEntityGeometryDraft(f);
    json data = json::object();
    data["id"] = text(draftEntityId(f.kind, f.name));
    data["label"] = text(f.name.trimmed());
    data["entityKind"] = text(toWireId(f.kind));
    if (const auto d = trimmedOrNone(f.description))
        data["description"] = text(*d);
    if (const auto d = trimmedOrNone(f.displayDate))
        data["dateLabel"] = text(*d);
    // Optional fields are left out of the data when blank, and a year is also left out when it is
    // not a whole number, such as "c. 30".
    if (const auto y = wholeNumber(f.startYear))
        data["startYear"] = *y;
    if (const auto y = wholeNumber(f.endYear))
        data["endYear"] = *y;
    if (const auto keys = splitLines(f.strongsKeys); !keys.isEmpty())
        data["strongsKeys"] = textList(keys);
    if (!refs.isEmpty())
        data["references"] = textList(refs);
    if (const auto links = splitLines(f.relatedLinks); !links.isEmpty())
        data["relatedLinks"] = textList(links);
    if (hasGeometry)
        data["geometry"] = geometry.toJson();

    MapEditPatchOperation op;
    op.kind = MapEditOperationKind::addEntity;
    // The data is moved away here, so every field has to be set before this line.
    op.newValue = std::move(data);
    op.reason = trimmedOrNone(f.adminNote);
    op.evidenceLinks = refs;
    if (hasGeometry)
        op.geometry = geometry;
    // Duplicates don't stop the entry; they travel with the operation as metadata, and the key is
    // absent when there are none.
    if (!duplicates.empty()) {
        json warnings = json::array();
        for (const auto& d : duplicates)
            warnings.push_back(d.toJson());
        op.metadata["duplicateWarnings"] = std::move(warnings);
    }

    MapEditPatchDocument doc;
    doc.schemaVersion = 1;
    doc.entityKind = f.kind;
    doc.operations.push_back(std::move(op));
    doc.userNote = trimmedOrNone(f.adminNote);
    doc.evidenceLinks = refs;
    doc.sourceContextLink = kMapsLink;
    doc.createdAt = now;
    return doc;
}

namespace {

// The document is serialised here, so later changes to it don't reach the suggestion. syncState is
// derived from the same status and has to agree with it.
UserSuggestion structuredSuggestion(QString id, SuggestionStatus status, const QString& link,
                                    const MapEditPatchDocument& document, const QString& note, UtcTime now)
{
    UserSuggestion s;
    s.id = std::move(id);
    s.type = SuggestionType::mapStructuredEdit;
    s.status = status;
    s.targetAppLink = link;
    s.sourceAppLink = link;
    s.payloadJson = document.toPayloadJson();
    s.userNote = trimmedOrNone(note);
    s.createdAt = now;
    s.updatedAt = now;
    s.syncState = toWireId(status);
    return s;
}

// Unlike the structured variant, this fixes the status at pendingLocal.
UserSuggestion simpleSuggestion(QString id, const QString& link, const MapSimpleSuggestionPayload& payload,
                                const QString& note, UtcTime now)
{
    UserSuggestion s;
    s.id = std::move(id);
    s.type = SuggestionType::mapSimpleSuggestion;
    s.status = SuggestionStatus::pendingLocal;
    s.targetAppLink = link;
    s.sourceAppLink = link;
    s.payloadJson = payload.toPayloadJson();
    s.userNote = trimmedOrNone(note);
    s.createdAt = now;
    s.updatedAt = now;
    s.syncState = toWireId(SuggestionStatus::pendingLocal);
    return s;
}

} // namespace

// The caller picks the status. A new entry has no link of its own yet, so it points to the general
// maps link.
UserSuggestion newEntrySuggestion(const MapEditPatchDocument& document, SuggestionStatus status,
                                  const QString& adminNote, UtcTime now)
{
    return structuredSuggestion(suggestionId(QStringLiteral("map-new-"), now), status, kMapsLink, document,
                                adminNote, now);
}

// ---- structured edit ----

MapEditPatchOperation buildEditOperation(const HistoricalMapEntityRecord& entity, const MapEditSheetFields& f)
{
    MapEditPatchOperation op;
    // Set before the switch because the geometry case copies the reason into its draft note.
    op.reason = trimmedOrNone(f.adminNote);
    op.evidenceLinks = splitLines(f.evidenceLinks);
    switch (f.action) {
    case MapEditUiOperation::editField: {
        op.kind = MapEditOperationKind::editField;
        op.fieldPath = f.fieldPath;
        if (const auto old = trimmedOrNone(f.currentValue))
            op.oldValue = text(*old);
        const QString value = f.newValue.trimmed();
        const bool yearPath = f.fieldPath == QLatin1String("startYear") || f.fieldPath == QLatin1String("endYear");
        // A whole number in a year field is stored as a JSON number, so "-1446" becomes -1446.
        // Other text, such as "c. 1446", is kept as a string, and so is a number typed into a
        // field that isn't a year.
        const auto year = yearPath ? wholeNumber(value) : std::nullopt;
        op.newValue = year ? json(*year) : text(value);
        break;
    }
    case MapEditUiOperation::addReference:
        op.kind = MapEditOperationKind::addReference;
        op.newValue = text(f.referenceLink.trimmed());
        break;
    case MapEditUiOperation::addStrongsLink: {
        op.kind = MapEditOperationKind::addStrongsLink;
        json value = json::object();
        value["strongsKey"] = text(f.strongsKey.trimmed());
        op.newValue = std::move(value);
        break;
    }
    case MapEditUiOperation::addRelationship: {
        op.kind = MapEditOperationKind::addRelationship;
        json value = json::object();
        value["relation"] = text(f.relation);
        value["relatedAppLink"] = text(f.relatedAppLink.trimmed());
        op.newValue = std::move(value);
        break;
    }
    case MapEditUiOperation::editGeometry: {
        MapEditGeometryDraft draft;
        // The shape follows from the entity and not from the form, and the operation kind then
        // follows from the shape: a region gives a polygon and editRegionPolygon.
        const MapEditEntityKind kind = entityKindOf(entity);
        draft.geometryType = kind == MapEditEntityKind::route    ? MapEditGeometryType::route
                             : kind == MapEditEntityKind::region ? MapEditGeometryType::polygon
                                                                 : MapEditGeometryType::point;
        draft.precision = f.precision;
        draft.coordinates = parseCoordinates(f.coordinates);
        draft.note = op.reason;
        op.kind = draft.geometryType == MapEditGeometryType::route     ? MapEditOperationKind::editRoutePoints
                  : draft.geometryType == MapEditGeometryType::polygon ? MapEditOperationKind::editRegionPolygon
                                                                       : MapEditOperationKind::editGeometry;
        op.fieldPath = QStringLiteral("geometry");
        op.geometry = std::move(draft);
        break;
    }
    // Deleting is recorded as a soft delete and carries no value, only the reason and evidence set
    // above.
    case MapEditUiOperation::deleteEntity:
        op.kind = MapEditOperationKind::softDeleteEntity;
        break;
    }
    return op;
}

// Holds exactly one operation. The note and evidence are repeated at document level, read from the
// same fields as in the operation.
MapEditPatchDocument buildEditDocument(const HistoricalMapEntityRecord& entity, const MapEditSheetFields& f, UtcTime now)
{
    MapEditPatchDocument doc;
    doc.schemaVersion = 1;
    doc.targetEntityId = entityBase(entity).id;
    doc.entityKind = entityKindOf(entity);
    doc.operations.push_back(buildEditOperation(entity, f));
    doc.userNote = trimmedOrNone(f.adminNote);
    doc.evidenceLinks = splitLines(f.evidenceLinks);
    doc.sourceContextLink = map_links::appLinkForEntity(entity);
    doc.createdAt = now;
    return doc;
}

UserSuggestion editSuggestion(const HistoricalMapEntityRecord& entity, const MapEditPatchDocument& document,
                              const QString& adminNote, UtcTime now)
{
    return structuredSuggestion(suggestionId(QStringLiteral("map-edit-"), now), SuggestionStatus::pendingLocal,
                                map_links::appLinkForEntity(entity), document, adminNote, now);
}

// ---- simple suggestions ----

MapSimpleSuggestionPayload missingItemPayload(const MapMissingItemFields& f)
{
    MapSimpleSuggestionPayload p;
    p.schemaVersion = 1;
    p.suggestionKind = QStringLiteral("missing_item");
    p.target.appLink = kMapsLink;
    p.target.label = QStringLiteral("Maps and Timeline");
    p.proposed.name = f.name.trimmed();
    p.proposed.when = f.when;
    p.proposed.where = f.where;
    p.proposed.relatedPeople = f.relatedPeople;
    p.proposed.relatedEvents = f.relatedEvents;
    p.proposed.referencesOrLinks = f.referencesOrLinks;
    p.proposed.description = f.description;
    p.capturedContext = json::object();
    p.capturedContext["sourceScreen"] = "maps";
    p.capturedContext["entryMode"] = "new_item";
    return p;
}

// The description serves twice: untouched in the payload, and trimmed as the suggestion's note, or
// no note if blank.
UserSuggestion missingItemSuggestion(const MapMissingItemFields& f, UtcTime now)
{
    return simpleSuggestion(suggestionId(QStringLiteral("map-simple-new-"), now), kMapsLink, missingItemPayload(f),
                            f.description, now);
}

// Ties the note to an existing entity by link, id, type and label. issueKind is stored unchanged
// as the suggestion kind, so the caller has to supply a valid one.
MapSimpleSuggestionPayload improvementPayload(const HistoricalMapEntityRecord& entity, const QString& issueKind,
                                              const QString& note, const QString& references)
{
    const HistoricalMapEntity& e = entityBase(entity);
    MapSimpleSuggestionPayload p;
    p.schemaVersion = 1;
    p.suggestionKind = issueKind;
    p.target.appLink = map_links::appLinkForEntity(entity);
    p.target.entityId = e.id;
    p.target.entityType = toWireId(entityKindOf(entity));
    p.target.label = e.label;
    p.proposed.referencesOrLinks = references.trimmed();
    p.proposed.note = note.trimmed();
    p.capturedContext = json::object();
    p.capturedContext["sourceScreen"] = "maps";
    p.capturedContext["entryMode"] = "existing_item";
    return p;
}

UserSuggestion improvementSuggestion(const HistoricalMapEntityRecord& entity, const QString& issueKind,
                                     const QString& note, const QString& references, UtcTime now)
{
    return simpleSuggestion(suggestionId(QStringLiteral("map-simple-edit-"), now), map_links::appLinkForEntity(entity),
                            improvementPayload(entity, issueKind, note, references), note, now);
}

} // namespace zyv::map_sheet_routines
