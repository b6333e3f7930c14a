// The routines the map sheets share: lines, coordinates, slugs and draft ids, the edit sheet's first
// texts, the reviewer id, and the patches and payloads the sheets store, as golden compact JSON.
#include "core/access/user_access_profile.h"
#include "features/maps/maps_screen/map_sheet_routines.h"
#include "support/test_main.h"

// QCOMPARE of two json values weighs Qt Test's qfloat16 overload, which needs the whole type.
#include <QFloat16>
#include <QTest>

using namespace zyv;
namespace routines = zyv::map_sheet_routines;
using routines::MapEditUiOperation;

namespace {

// The goldens hold this moment as createdAt, and the suggestion ids hold it in microseconds:
// 1740830400000 becomes 1740830400000000. Changing it means changing both.
const UtcTime kAt = UtcTime::fromMillis(1740830400000);   // 2025-03-01T12:00:00.000Z

// Comparing as JSON shows which pair was filled, lat and lng or mapX and mapY, so a point read as
// the wrong kind fails even when its numbers are right.
QString coordinatesJson(const std::vector<MapEditCoordinate>& coordinates)
{
    json out = json::array();
    for (const auto& c : coordinates)
        out.push_back(c.toJson());
    return QString::fromUtf8(jsonutil::compact(out));
}

// Has both a latitude and longitude and an image point, and a start year but no end year. Several
// tests lean on exactly this mix, and its values are repeated in the goldens.
HistoricalPlace jerusalem()
{
    HistoricalPlace p;
    p.id = QStringLiteral("jerusalem");
    p.label = QStringLiteral("Jerusalem");
    p.summary = QStringLiteral("City of David");
    p.dateLabel = QStringLiteral("c. 1000 BC");
    p.startYear = -1000;
    p.latLng = HistoricalLatLng{31.78, 35.22};
    p.coordinates = HistoricalMapPoint{640, 410};
    return p;
}

// The id doubles as the label. The result is the variant, so a caller that needs the concrete type
// takes it out with std::get.
template <typename T>
HistoricalMapEntityRecord named(const char* id)
{
    T r;
    r.id = QString::fromLatin1(id);
    r.label = QString::fromLatin1(id);
    return r;
}

// Golden texts, outside the class: moc misreads raw strings holding quotes and "//".
const char* const kGolden0 = R"x([{"lat":31.78,"lng":35.22}])x";
// Whole numbers are written as decimals, 640.0 and not 640, because the coordinates are stored as
// floating point.
const char* const kGolden1 = R"x([{"mapX":640.0,"mapY":410.0}])x";
const char* const kGolden2 = R"x([{"lat":31.78,"lng":35.22}])x";
const char* const kGolden3 = R"x([{"lat":50.0,"lng":60.0}])x";
const char* const kGolden4 = R"x([{"mapX":-91.0,"mapY":10.0}])x";
const char* const kGolden5 = R"x([{"lat":1.0,"lng":2.0},{"lat":3.0,"lng":4.0}])x";
const char* const kGolden6 = R"x([{"lat":50.0,"lng":60.0}])x";
// The reference appears three times, in the new value, the operation and the document. The note
// appears as reason, as geometry note and as userNote. There is no startYear, because "c. 1000" is
// not a number, while the plain "-1000" is kept as a number.
const char* const kNewLocationPatch = R"x({"schemaVersion":1,"entityKind":"location","operations":[{"kind":"add_entity","newValue":{"id":"suggested_location_tel_arad_site","label":"Tel Arad (site)","entityKind":"location","description":"A mound","dateLabel":"c. 900 BC","endYear":-1000,"references":["zyv://verse/JOS/12/14"],"geometry":{"geometryType":"point","precision":"approximate","coordinates":[{"lat":31.25,"lng":35.12}],"note":"From survey"}},"reason":"From survey","evidenceLinks":["zyv://verse/JOS/12/14"],"geometry":{"geometryType":"point","precision":"approximate","coordinates":[{"lat":31.25,"lng":35.12}],"note":"From survey"},"metadata":{"duplicateWarnings":[{"label":"Arad","appLink":"zyv://maps/place/arad","kind":"location"}]}}],"userNote":"From survey","evidenceLinks":["zyv://verse/JOS/12/14"],"sourceContextLink":"zyv://maps","createdAt":"2025-03-01T12:00:00.000Z"})x";
// newValue stays a text because "c. 1200 BC" is no number. With the other inputs left blank,
// oldValue, reason and evidenceLinks are absent, not empty.
const char* const kEditFieldDocument = R"x({"schemaVersion":1,"targetEntityId":"jerusalem","entityKind":"location","operations":[{"kind":"edit_field","fieldPath":"startYear","newValue":"c. 1200 BC"}],"sourceContextLink":"zyv://maps/place/jerusalem","createdAt":"2025-03-01T12:00:00.000Z"})x";
// "where" was only blanks and is left out. A missing item has no entity to point to, so the target
// is the maps screen itself.
const char* const kMissingItemPayload = R"x({"schemaVersion":1,"suggestionKind":"missing_item","target":{"appLink":"zyv://maps","label":"Maps and Timeline"},"proposed":{"name":"Gilgal","when":"Joshua's time"},"capturedContext":{"sourceScreen":"maps","entryMode":"new_item"}})x";
// An existing item adds its id and type to the target. The blank comment leaves no key, and the
// link lands in referencesOrLinks.
const char* const kDuplicatePayload = R"x({"schemaVersion":1,"suggestionKind":"duplicate_item","target":{"appLink":"zyv://maps/place/jerusalem","entityId":"jerusalem","entityType":"location","label":"Jerusalem"},"proposed":{"referencesOrLinks":"zyv://maps/place/salem"},"capturedContext":{"sourceScreen":"maps","entryMode":"existing_item"}})x";
// Only a fragment, looked for inside the payload: a missing name gives "untitled" in the id but
// leaves the label empty.
const char* const kGolden17 = R"x("id":"suggested_person_untitled","label":"")x";
// The part that every edit operation shares. It is put between a head such as kGolden19 and the
// closing brace, so the order of the keys matters.
const char* const kGolden18 = R"x("reason":"Checked","evidenceLinks":["zyv://verse/GEN/1/1"])x";
// A head ending in a comma, to be followed by the shared tail. The old value is kept as text,
// while a new year that reads as a number becomes one.
const char* const kGolden19 = R"x({"kind":"edit_field","fieldPath":"startYear","oldValue":"-1000","newValue":-1200,)x";
const char* const kGolden20 = R"x({"kind":"add_reference","newValue":"zyv://verse/JOS/10/1",)x";
const char* const kGolden21 = R"x({"kind":"add_strongs_link","newValue":{"strongsKey":"H3389"},)x";
const char* const kGolden22 = R"x({"kind":"add_relationship","newValue":{"relation":"located_at","relatedAppLink":"zyv://maps/place/bethel"},)x";
const char* const kGolden23 = R"x({"kind":"edit_geometry","fieldPath":"geometry",)x";
// Closes the operation itself, so the geometry rows add no brace of their own, unlike the other
// rows.
const char* const kGolden24 = R"x(,"geometry":{"geometryType":"point","precision":"exact","coordinates":[{"lat":31.78,"lng":35.22}],"note":"Checked"}})x";
const char* const kGolden25 = R"x({"kind":"edit_route_points","fieldPath":"geometry",)x";
const char* const kGolden26 = R"x(,"geometry":{"geometryType":"route","precision":"exact","coordinates":[{"lat":31.78,"lng":35.22}],"note":"Checked"}})x";
const char* const kGolden27 = R"x({"kind":"edit_region_polygon","fieldPath":"geometry",)x";
const char* const kGolden28 = R"x(,"geometry":{"geometryType":"polygon","precision":"exact","coordinates":[{"lat":31.78,"lng":35.22}],"note":"Checked"}})x";
// A deletion carries nothing but its kind and the shared tail; no field path, value or geometry.
const char* const kGolden29 = R"x({"kind":"soft_delete_entity",)x";

} // namespace

class TestMapSheetRoutines : public QObject {
    Q_OBJECT

private slots:
    void splitLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        // A lone CR ends a line just as LF and CR LF do. Lines are trimmed and the empty ones
        // dropped, so the three blank stretches between "a" and "b" leave nothing.
        QTest::newRow("CR LF runs and blank lines") << "a\r\n\r\n  \n b \rc" << QStringList{"a", "b", "c"};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void splitLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(routines::splitLines(text), lines);
    }

    void parseCoordinates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("coordinates");
        QTest::newRow("latitude, longitude") << "31.78,35.22" << kGolden0;
        QTest::newRow("map x and y") << "640 410" << kGolden1;
        // A point needs two numbers; a single one gives no point instead of one with a zero filled
        // in.
        QTest::newRow("one number") << "31.5" << "[]";
        // The line holds two numbers, yet a line that doesn't start with a number is skipped.
        QTest::newRow("a word first") << "Jerusalem 31 35" << "[]";
        // The semicolon separates numbers just as the comma and the blank do; whatever follows the
        // second number is ignored.
        QTest::newRow("a third number after a semicolon") << "31.78, 35.22; 99" << kGolden2;
        // Nothing in the text says which kind is meant, so the range decides: 50 and 60 both fit a
        // latitude and a longitude.
        QTest::newRow("small numbers are degrees") << "50.0, 60.0" << kGolden3;
        // A latitude ends at -90, so -91 turns the whole pair into a map point, although 10 alone
        // would fit as a longitude.
        QTest::newRow("a latitude out of range is a map point") << "-91, 10" << kGolden4;
        // Each line gives at most one point. "x y" and the empty line are passed over without
        // stopping the lines after them.
        QTest::newRow("lines in order, bad ones skipped")
            << "1 2\nx y\n\n3;4" << kGolden5;
    }
    void parseCoordinates()
    {
        QFETCH(QString, text);
        QFETCH(QString, coordinates);
        QCOMPARE(coordinatesJson(routines::parseCoordinates(text)), coordinates);
    }

    void draftIds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("id");
        // Lower case, with each run of other characters turned into one underscore: " (" between
        // "Arad" and "site" gives one, and the closing bracket leaves none at the end.
        QTest::newRow("punctuation") << int(MapEditEntityKind::location) << " Tel Arad (site) "
                                     << "suggested_location_tel_arad_site";
        QTest::newRow("blanks") << int(MapEditEntityKind::event) << "   " << "suggested_event_untitled";
        // The name isn't blank, so "untitled" doesn't step in. No character of it survives in the
        // slug, which leaves the bare prefix.
        QTest::newRow("no ASCII letter") << int(MapEditEntityKind::person) << QString::fromUtf8("ירושלים")
                                         << "suggested_person_";
        // Underscores at the ends are stripped like any other separator, while the hyphen inside
        // becomes one.
        QTest::newRow("underscores at the ends") << int(MapEditEntityKind::route) << "__Beth-El__"
                                                 << "suggested_route_beth_el";
    }
    void draftIds()
    {
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(QString, id);
        QCOMPARE(routines::draftEntityId(static_cast<MapEditEntityKind>(kind), name), id);
    }

    void defaultCoordinateText_data()
    {
        QTest::addColumn<HistoricalMapEntityRecord>("entity");
        QTest::addColumn<QString>("text");
        HistoricalPlace both = jerusalem();
        HistoricalPlace imageOnly = jerusalem();
        // Without this the latitude and longitude would win and the image point would never be
        // shown.
        imageOnly.latLng.reset();
        imageOnly.coordinates = HistoricalMapPoint{50, 60};
        HistoricalPlace whole = jerusalem();
        // 35 is written as "35.0", so whole degrees look the same as the decimals beside them.
        whole.latLng = HistoricalLatLng{35, -0.5};
        QTest::newRow("latitude and longitude win") << HistoricalMapEntityRecord(both) << "31.78, 35.22";
        QTest::newRow("an image point") << HistoricalMapEntityRecord(imageOnly) << "50.0, 60.0";
        QTest::newRow("whole numbers keep a decimal") << HistoricalMapEntityRecord(whole) << "35.0, -0.5";
        QTest::newRow("a person") << named<HistoricalPerson>("david") << "";
    }
    void defaultCoordinateText()
    {
        QFETCH(HistoricalMapEntityRecord, entity);
        QFETCH(QString, text);
        QCOMPARE(routines::defaultCoordinateText(entity), text);
    }

    // An image point goes out as "50.0, 60.0", and the parser, which judges by range alone,
    // returns latitude 50 and longitude 60. A point such as 640, 410 lies outside the range and
    // stays a map point.
    void imagePointInDegreeRangeReadsBackAsDegrees()
    {
        HistoricalPlace p = jerusalem();
        p.latLng.reset();
        p.coordinates = HistoricalMapPoint{50, 60};
        QCOMPARE(coordinatesJson(routines::parseCoordinates(routines::defaultCoordinateText(p))),
                 QString::fromUtf8(kGolden6));
    }

    // "description" and "summary" read the same field. Years come back as plain signed numbers,
    // and a missing value or a path without a case of its own gives an empty text, not an error.
    void currentFieldValue_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("value");
        QTest::newRow("label") << "label" << "Jerusalem";
        QTest::newRow("description is the summary") << "description" << "City of David";
        QTest::newRow("summary") << "summary" << "City of David";
        QTest::newRow("date") << "date" << "c. 1000 BC";
        QTest::newRow("start year") << "startYear" << "-1000";
        QTest::newRow("missing end year") << "endYear" << "";
        QTest::newRow("another path") << "aliases" << "";
    }
    void currentFieldValue()
    {
        QFETCH(QString, path);
        QFETCH(QString, value);
        QCOMPARE(routines::currentFieldValue(jerusalem(), path), value);
    }

    // One profile is filled step by step, so the order of the lines matters. The user id comes
    // first, then the username, then a fixed text, and a value of only blanks counts as missing.
    void reviewerId()
    {
        UserAccessProfile p;
        QCOMPARE(routines::reviewerId(p), QStringLiteral("uvgni-yrksv"));
        p.username = QStringLiteral(" ruth ");
        QCOMPARE(routines::reviewerId(p), QStringLiteral("ruth"));
        p.userId = QStringLiteral("  ");
        QCOMPARE(routines::reviewerId(p), QStringLiteral("ruth"));
        p.userId = QStringLiteral("u-7");
        QCOMPARE(routines::reviewerId(p), QStringLiteral("u-7"));
    }

    // The kind isn't set, so this also pins location as the default. The values carry blanks
    // around them to show that they are trimmed on their way into the patch.
    void newLocationPatch()
    {
        routines::MapNewEntryFields f;
        f.name = QStringLiteral(" Tel Arad (site) ");
        f.description = QStringLiteral(" A mound ");
        f.displayDate = QStringLiteral("c. 900 BC");   // hidden for a location, kept in the patch
        // Not a plain number, so the patch has no startYear; the end year below shows the form
        // that is accepted.
        f.startYear = QStringLiteral("c. 1000");
        f.endYear = QStringLiteral("-1000");
        f.points = QStringLiteral("31.25, 35.12");
        // The line break at the end must not add an empty second reference.
        f.references = QStringLiteral("zyv://verse/JOS/12/14\n");
        f.adminNote = QStringLiteral(" From survey ");
        HistoricalPlace arad;
        arad.id = QStringLiteral("arad");
        arad.label = QStringLiteral("Arad");
        HistoricalMapPack pack;
        pack.places = {arad};
        // The match on "arad" is passed in as a duplicate warning. It goes into the metadata of
        // the operation and doesn't stop the entry from being built.
        const auto doc = routines::buildNewEntryDocument(f, routines::duplicateMatches(pack, QStringLiteral("arad")), kAt);
        QCOMPARE(doc.toPayloadJson(), QString::fromUtf8(kNewLocationPatch));
        // The document keeps the note it was built with; the suggestion gets the raw note again
        // and trims it for itself. The draft status also decides the sync state.
        const UserSuggestion s = routines::newEntrySuggestion(doc, SuggestionStatus::draft, f.adminNote, kAt);
        QCOMPARE(s.id, QStringLiteral("map-new-1740830400000000"));
        QCOMPARE(s.targetAppLink, QStringLiteral("zyv://maps"));
        QCOMPARE(s.syncState, QStringLiteral("draft"));
        QCOMPARE(s.userNote.value_or(QString()), QStringLiteral("From survey"));
    }

    // Empty inputs must leave their keys out altogether, not store empty lists or objects. The
    // payload is printed on failure, since a bare false wouldn't tell which key slipped in.
    void emptyReferencesLeaveOutEvidence()
    {
        routines::MapNewEntryFields f;
        f.kind = MapEditEntityKind::person;
        const QString text = routines::buildNewEntryDocument(f, {}, kAt).toPayloadJson();
        QVERIFY2(!text.contains(QLatin1String("references")) && !text.contains(QLatin1String("evidenceLinks"))
                     && !text.contains(QLatin1String("geometry")) && !text.contains(QLatin1String("metadata")),
                 qPrintable(text));
        QVERIFY(text.contains(QLatin1String(kGolden17)));
    }

    void duplicatesInListOrderAtMostFive()
    {
        HistoricalMapPack pack;
        pack.events = {std::get<HistoricalEvent>(named<HistoricalEvent>("Siege of Jerusalem"))};
        HistoricalPlace j = jerusalem();
        pack.places = {j};
        // Trimmed and without regard to case, "JERU" is found at the start of one label and inside
        // the other. The place comes before the event whatever order the pack was filled in.
        auto matches = routines::duplicateMatches(pack, QStringLiteral(" JERU"));
        QCOMPARE(matches.size(), size_t(2));
        QCOMPARE(matches[0].kind, MapEditEntityKind::location);
        QCOMPARE(matches[1].appLink, QStringLiteral("zyv://maps/event/Siege of Jerusalem"));
        // Six people join the place and the event, so eight records match and the list is cut to
        // five.
        for (int i = 0; i < 6; ++i)
            pack.people.push_back(std::get<HistoricalPerson>(named<HistoricalPerson>("jerubbaal")));
        QCOMPARE(routines::duplicateMatches(pack, QStringLiteral("jeru")).size(), size_t(5));
        // A blank name would be contained in every label, so it is answered with no matches.
        QVERIFY(routines::duplicateMatches(pack, QStringLiteral("  ")).empty());
    }

    void editOperations_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<HistoricalMapEntityRecord>("entity");
        QTest::addColumn<QString>("operation");
        const HistoricalMapEntityRecord place = jerusalem();
        const QString tail = QString::fromUtf8(kGolden18);
        QTest::newRow("edit a field") << int(MapEditUiOperation::editField) << place
                                      << kGolden19 + tail + "}";
        QTest::newRow("add a reference") << int(MapEditUiOperation::addReference) << place
                                         << kGolden20 + tail + "}";
        QTest::newRow("add a Strong's link") << int(MapEditUiOperation::addStrongsLink) << place
                                             << kGolden21 + tail + "}";
        QTest::newRow("add a related item")
            << int(MapEditUiOperation::addRelationship) << place
            << kGolden22 + tail + "}";
        QTest::newRow("a place's geometry")
            << int(MapEditUiOperation::editGeometry) << place
            << kGolden23 + tail
                   + kGolden24;
        // The action is the same as for the place above. The type of the entity picks the
        // operation: points for a route, a polygon for a region, plain geometry for a place.
        QTest::newRow("a route's points")
            << int(MapEditUiOperation::editGeometry) << named<HistoricalRoute>("exodus")
            << kGolden25 + tail
                   + kGolden26;
        QTest::newRow("a region's polygon")
            << int(MapEditUiOperation::editGeometry) << named<HistoricalRegion>("judah")
            << kGolden27 + tail
                   + kGolden28;
        QTest::newRow("suggest deletion") << int(MapEditUiOperation::deleteEntity) << place
                                          << kGolden29 + tail + "}";
    }
    void editOperations()
    {
        QFETCH(int, action);
        QFETCH(HistoricalMapEntityRecord, entity);
        QFETCH(QString, operation);
        // Every input is filled: only the chosen action's enter the operation.
        routines::MapEditSheetFields f;
        f.action = static_cast<MapEditUiOperation>(action);
        f.fieldPath = QStringLiteral("startYear");
        f.relation = QStringLiteral("located_at");
        f.precision = MapEditPrecision::exact;
        // The texts below carry blanks on purpose: the goldens hold them trimmed, " -1000 " as the
        // text "-1000" and " -1200 " as the number -1200.
        f.currentValue = QStringLiteral(" -1000 ");
        f.newValue = QStringLiteral(" -1200 ");
        f.referenceLink = QStringLiteral(" zyv://verse/JOS/10/1 ");
        f.strongsKey = QStringLiteral(" H3389 ");
        f.relatedAppLink = QStringLiteral("zyv://maps/place/bethel");
        // The note serves as the reason of each operation, and in a geometry edit also as the note
        // of the geometry.
        f.adminNote = QStringLiteral(" Checked ");
        f.evidenceLinks = QStringLiteral("zyv://verse/GEN/1/1");
        f.coordinates = QStringLiteral("31.78, 35.22");
        QCOMPARE(QString::fromUtf8(jsonutil::compact(routines::buildEditOperation(entity, f).toJson())), operation);
    }

    // The action isn't set, so editing a field is the default. The suggestion takes the document
    // built first; the later changes to the fields reach only the single operation.
    void editDocumentAndFieldValues()
    {
        routines::MapEditSheetFields f;
        f.newValue = QStringLiteral("c. 1200 BC");
        f.fieldPath = QStringLiteral("startYear");
        const auto doc = routines::buildEditDocument(jerusalem(), f, kAt);
        QCOMPARE(doc.toPayloadJson(),
                 QString::fromUtf8(kEditFieldDocument));
        // A blank new value for a label is the empty text.
        f.fieldPath = QStringLiteral("label");
        f.newValue = QStringLiteral("  ");
        // The value has to be present before it is read here: an empty text is a real change that
        // clears the label, unlike a value left out.
        QCOMPARE(*routines::buildEditOperation(jerusalem(), f).newValue, json(""));
        const UserSuggestion s = routines::editSuggestion(jerusalem(), doc, QString(), kAt);
        QCOMPARE(s.id, QStringLiteral("map-edit-1740830400000000"));
        QCOMPARE(s.targetAppLink, QStringLiteral("zyv://maps/place/jerusalem"));
        // This builder takes no status: an edit is pending from the start, where a new entry is
        // told its status by the caller.
        QCOMPARE(s.status, SuggestionStatus::pendingLocal);
        QVERIFY(!s.userNote);
    }

    // Both builders trim their inputs and drop the blank ones. The ids use prefixes of their own,
    // "map-simple-new-" and "map-simple-edit-", so they stay apart from those of the full patches
    // made at the same moment.
    void simplePayloads()
    {
        routines::MapMissingItemFields missing;
        missing.name = QStringLiteral(" Gilgal ");
        missing.where = QStringLiteral("   ");
        missing.when = QStringLiteral(" Joshua's time ");
        const UserSuggestion s = routines::missingItemSuggestion(missing, kAt);
        QCOMPARE(*s.payloadJson,
                 QString::fromUtf8(kMissingItemPayload));
        QCOMPARE(s.id, QStringLiteral("map-simple-new-1740830400000000"));
        QVERIFY(!s.userNote);

        // The blank text is the comment, so it reaches neither the payload nor the user note; the
        // last text is the link to the duplicate and is stored trimmed.
        const UserSuggestion dup = routines::improvementSuggestion(jerusalem(), QStringLiteral("duplicate_item"),
                                                                   QStringLiteral("  "), QStringLiteral(" zyv://maps/place/salem "), kAt);
        QCOMPARE(*dup.payloadJson,
                 QString::fromUtf8(kDuplicatePayload));
        QCOMPARE(dup.id, QStringLiteral("map-simple-edit-1740830400000000"));
        QCOMPARE(dup.type, SuggestionType::mapSimpleSuggestion);
        QVERIFY(!dup.userNote);
    }
};

ZYV_QTEST_MAIN(TestMapSheetRoutines)
#include "tst_map_sheet_routines.moc"
