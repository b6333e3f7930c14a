/*
 * Feeds JSON edit suggestions through the document reader, writer and validator, and compares the
 * exact text that comes out. The first tests pin how a payload is read and written back: key
 * order, dropped blanks, defaults for absent values and the error for a value of the wrong type.
 * The later ones build a document, hand it to either the quick check or the full validator, and
 * compare the complete list of messages in order. Small helpers wrap one operation in a document
 * whose other parts are valid, so a row reports just the fault it is about. The tests share no
 * state and can run in any order.
 */
#include "core/suggestions/map_edit_patch.h"
#include "core/suggestions/map_edit_patch_validator.h"
#include "support/test_home.h"

#include <QTest>

using namespace zyv;

namespace {

// Gives fromJson a parsed value, while fromPayloadJson takes the raw text and parses it itself.
json parse(const QString& text) { return jsonutil::parse(text); }

// One operation on an existing event.
QString eventDoc(const QString& operation)
{
    // The kind and target id are filled in so that neither adds a message of its own. The argument
    // lands inside the array as raw JSON, so a row can pass several operations separated by
    // commas.
    return QString::fromUtf8(R"({"entityKind":"event","targetEntityId":"e1","operations":[%1]})").arg(operation);
}

QString docOf(const char* entityKind, const QString& operation)
{
    // Both values go into one arg call, which replaces the markers in a single pass. With chained
    // calls, a marker-like sequence in the first value could be replaced by the second.
    return QString::fromUtf8(R"({"entityKind":"%1","targetEntityId":"x1","operations":[%2]})")
        .arg(QLatin1String(entityKind), operation);
}

QString dateEdit(const char* path, const char* newValue)
{
    // newValue is JSON source, so a text value must bring its own quotes: "\"x\"" is a string and
    // "200" a number. It is decoded as UTF-8 because one row contains an en dash, which Latin-1
    // decoding would turn into three wrong characters.
    return eventDoc(QString::fromUtf8(R"({"kind":"edit_field","fieldPath":"%1","newValue":%2})")
                        .arg(QLatin1String(path), QString::fromUtf8(newValue)));
}

QString strongs(const char* kind, const char* oldValue, const char* newValue)
{
    // Both values are JSON source and both keys are written, with null for an unused side. This
    // lets a row put a bad key on one side and a good one on the other to show which side is
    // checked.
    return eventDoc(QString::fromUtf8(R"({"kind":"%1","reason":"r","oldValue":%2,"newValue":%3})")
                        .arg(QLatin1String(kind), QLatin1String(oldValue), QLatin1String(newValue)));
}

} // namespace

class TestMapEditPatch : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order declared. A slot ending in _data is not a test itself:
    // it supplies the rows for the slot of the same name without the suffix, so the two names must
    // stay in step.
    void writesKeysInOrderAndReadsBack();
    void roundTripDropsBlankNotesAndReasons();
    void lenientReads();
    void wrongKindsNameTheKey_data();
    void wrongKindsNameTheKey();
    void payloadsThatAreNotObjects();
    void simplePayloadWritesTrimmedTexts();
    void basicChecksWhileEditing();
    void validatorMessages_data();
    void validatorMessages();
};

void TestMapEditPatch::writesKeysInOrderAndReadsBack()
{
    // Keys are out of order at each level, and three list entries have the wrong type: the number
    // 7 among the links, and "skipped" among the coordinates and the operations. Such entries are
    // dropped without an error.
    const QString scrambled = QString::fromUtf8(R"({"operations":[{"metadata":{"a":1},"geometry":{"note":"n","coordinates":[{"mapY":2,"mapX":1,"lng":35,)"
        R"("lat":31},"skipped"],"precision":"exact","geometryType":"point"},"evidenceLinks":["zyv://verse/GEN/1/1",7],)"
        R"("reason":"r","newValue":2,"oldValue":1,"fieldPath":"label","kind":"edit_field"},"skipped"],)"
        R"("createdAt":"2024-05-01T12:00:00+02:00","sourceContextLink":"zyv://maps","evidenceLinks":["zyv://verse/GEN/1/2"],)"
        R"("userNote":"u","entityKind":"location","targetEntityId":"loc-1","schemaVersion":1})");
    const auto doc = MapEditPatchDocument::fromPayloadJson(scrambled);
    // The comparison is on exact text, so it fixes key order as well as content. Coordinates come
    // back as doubles (31 becomes 31.0), while oldValue and newValue keep the form they had. The
    // time is converted to UTC with milliseconds: 12:00 at +02:00 is written as 10:00:00.000Z.
    const QString ordered = QString::fromUtf8(
                 R"({"schemaVersion":1,"targetEntityId":"loc-1","entityKind":"location","operations":[{"kind":"edit_field",)"
                 R"("fieldPath":"label","oldValue":1,"newValue":2,"reason":"r","evidenceLinks":["zyv://verse/GEN/1/1"],)"
                 R"("geometry":{"geometryType":"point","precision":"exact","coordinates":[{"lat":31.0,"lng":35.0,"mapX":1.0,)"
                 R"("mapY":2.0}],"note":"n"},"metadata":{"a":1}}],"userNote":"u","evidenceLinks":["zyv://verse/GEN/1/2"],)"
                 R"("sourceContextLink":"zyv://maps","createdAt":"2024-05-01T10:00:00.000Z"})");
    QCOMPARE(doc.toPayloadJson(), ordered);
    QCOMPARE(MapEditPatchDocument::fromPayloadJson(doc.toPayloadJson()), doc);
}

void TestMapEditPatch::roundTripDropsBlankNotesAndReasons()
{
    MapEditPatchDocument doc;
    doc.entityKind = MapEditEntityKind::route;
    doc.targetEntityId = QStringLiteral("route-1");
    // Three forms of blank are covered: several spaces here, a null string for the reason and one
    // space for the geometry note.
    doc.userNote = QStringLiteral("   ");
    MapEditPatchOperation op;
    op.kind = MapEditOperationKind::softDeleteEntity;
    op.reason = QString();
    op.geometry = MapEditGeometryDraft{MapEditGeometryType::route, MapEditPrecision::traditional, {}, QStringLiteral(" ")};
    doc.operations.push_back(op);
    const QString text = doc.toPayloadJson();
    QVERIFY(!text.contains(QLatin1String("userNote")));
    QVERIFY(!text.contains(QLatin1String("reason")));
    // The search is case-sensitive, so "note" does not match inside "userNote" and this checks the
    // geometry note separately.
    QVERIFY(!text.contains(QLatin1String("note")));
    // Blank texts are left out on writing, so they return as unset optionals and not as empty
    // strings. The original document would therefore not compare equal to the one read back.
    auto expected = doc;
    expected.userNote.reset();
    expected.operations[0].reason.reset();
    expected.operations[0].geometry->note.reset();
    QCOMPARE(MapEditPatchDocument::fromPayloadJson(text), expected);
}

void TestMapEditPatch::lenientReads()
{
    // Absent keys get defaults, and a list or object key holding another type is treated as
    // absent. A simple value of the wrong type is stricter and throws, as the wrongKindsNameTheKey
    // rows show.
    const auto doc = MapEditPatchDocument::fromJson(parse(
        R"({"schemaVersion":1.9,"operations":[{"geometry":{"geometryType":"polygon"}},{"geometry":{"precision":"EXACT"}},)"
        R"({"kind":"add_geometry","geometry":"flat","metadata":[1]}],"evidenceLinks":"zyv://maps","createdAt":"soon"})"));
    // A fractional version is accepted: 1.9 reads as 1, which is also the value when the key is
    // absent.
    QCOMPARE(doc.schemaVersion, int64_t(1));
    QCOMPARE(doc.entityKind, MapEditEntityKind::other);
    QCOMPARE(doc.operations.size(), size_t(3));
    QCOMPARE(doc.operations[0].kind, MapEditOperationKind::editField);
    // The default differs by field: an absent precision reads as unknown, but an absent geometry
    // type reads as point, as the second operation shows.
    QCOMPARE(doc.operations[0].geometry->precision, MapEditPrecision::unknown);
    QCOMPARE(doc.operations[0].geometry->geometryType, MapEditGeometryType::polygon);
    QCOMPARE(doc.operations[1].geometry->precision, MapEditPrecision::unknown);   // ids are case-sensitive
    QCOMPARE(doc.operations[1].geometry->geometryType, MapEditGeometryType::point);
    QVERIFY(!doc.operations[2].geometry);
    QVERIFY(doc.operations[2].metadata.empty());
    QVERIFY(doc.evidenceLinks.isEmpty());
    // Text that is not a date leaves the time unset, whereas a number under the same key throws.
    QVERIFY(!doc.createdAt);
    QCOMPARE(MapEditPatchDocument::fromJson(parse("{}")).schemaVersion, int64_t(1));
}

void TestMapEditPatch::wrongKindsNameTheKey_data()
{
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("key");
    QTest::newRow("target id") << R"({"targetEntityId":5})" << "targetEntityId";
    QTest::newRow("schema version") << R"({"schemaVersion":"1"})" << "schemaVersion";
    QTest::newRow("created at") << R"({"createdAt":20240501})" << "createdAt";
    QTest::newRow("operation kind") << R"({"operations":[{"kind":3}]})" << "kind";
    QTest::newRow("reason") << R"({"operations":[{"reason":["a"]}]})" << "reason";
    QTest::newRow("precision") << R"({"operations":[{"geometry":{"precision":true}}]})" << "precision";
    // The error names the innermost key alone, "lat", and not the path through operations,
    // geometry and coordinates.
    QTest::newRow("latitude") << R"({"operations":[{"geometry":{"coordinates":[{"lat":"31.7"}]}}]})" << "lat";
    QTest::newRow("map y") << R"({"operations":[{"geometry":{"coordinates":[{"mapY":{}}]}}]})" << "mapY";
}

void TestMapEditPatch::wrongKindsNameTheKey()
{
    QFETCH(QString, payload);
    QFETCH(QString, key);
    try {
        MapEditPatchDocument::fromPayloadJson(payload);
        // Reached when the read did not throw. QFAIL records the failure and leaves the function.
        QFAIL("read a payload of the wrong shape");
    } catch (const MapEditPayloadError& e) {
        QCOMPARE(e.key(), key);
        // The key is looked for with its quotes, so a short one such as "lat" cannot match by
        // chance inside another word of the message.
        QVERIFY2(e.message().contains(QLatin1Char('"') + key + QLatin1Char('"')), qPrintable(e.message()));
    }
}

void TestMapEditPatch::payloadsThatAreNotObjects()
{
    QVERIFY_THROWS_EXCEPTION(MapEditPayloadError, MapEditPatchDocument::fromPayloadJson("[1]"));
    // Malformed text surfaces as the JSON library's own parse_error, while valid JSON of the wrong
    // shape gives MapEditPayloadError. A caller reading untested text has to handle both.
    QVERIFY_THROWS_EXCEPTION(json::parse_error, MapEditPatchDocument::fromPayloadJson("{not json"));
    QVERIFY_THROWS_EXCEPTION(MapEditPayloadError, MapSimpleSuggestionPayload::fromPayloadJson("\"text\""));
    const QString numberName = QString::fromUtf8(R"({"proposed":{"name":7}})");
    QVERIFY_THROWS_EXCEPTION(MapEditPayloadError, MapSimpleSuggestionPayload::fromPayloadJson(numberName));
}

void TestMapEditPatch::simplePayloadWritesTrimmedTexts()
{
    const auto payload = MapSimpleSuggestionPayload::fromPayloadJson(QString::fromUtf8(R"({"proposed":{"note":" ","name":"  Bethel  ","when":"c. 1000 BC"},"target":{"label":"Maps and Timeline",)"
        R"("appLink":"zyv://maps"},"suggestionKind":"missing_item","capturedContext":{"sourceScreen":"maps","entryMode":"new_item"}})"));
    // Reading keeps the surrounding spaces; trimming happens when the payload is written.
    QCOMPARE(payload.proposed.name, QStringLiteral("  Bethel  "));
    const QString trimmed = QString::fromUtf8(
        R"({"schemaVersion":1,"suggestionKind":"missing_item","target":{"appLink":"zyv://maps",)"
        R"("label":"Maps and Timeline"},"proposed":{"name":"Bethel","when":"c. 1000 BC"},)"
        R"("capturedContext":{"sourceScreen":"maps","entryMode":"new_item"}})");
    QCOMPARE(payload.toPayloadJson(), trimmed);
    // A target that is not an object reads as empty. Target and proposed are written even when
    // empty, but capturedContext is left out.
    const auto empty = MapSimpleSuggestionPayload::fromJson(parse(R"({"target":"x"})"));
    const QString emptySections = QString::fromUtf8(R"({"schemaVersion":1,"suggestionKind":"other","target":{},"proposed":{}})");
    QCOMPARE(empty.toPayloadJson(), emptySections);
}

void TestMapEditPatch::basicChecksWhileEditing()
{
    // Neither document in this test has a target id, yet no message mentions it. The quick check
    // tolerates that gap, and the full validator reports it.
    auto doc = MapEditPatchDocument::fromJson(parse(R"({"entityKind":"person","operations":[]})"));
    QCOMPARE(doc.validateBasic(), QStringList{"At least one map edit operation is required."});
    doc = MapEditPatchDocument::fromJson(parse(
        R"({"entityKind":"location","operations":[{"kind":"add_entity"},{"kind":"add_region_polygon"},{"kind":"delete_field"}]})"));
    // Messages follow the order of the operations, and one operation can give several: the polygon
    // lacks geometry and also sits on a location. The delete has no reason either, which this
    // check does not report.
    QCOMPARE(doc.validateBasic(), (QStringList{"add_entity requires new entity data.",
                                               "add_region_polygon requires geometry.",
                                               "add_region_polygon should target a region entity.",
                                               "delete_field requires a field path."}));
    QVERIFY(hasDestructiveOperation(doc));
    QVERIFY(!isDestructive(MapEditOperationKind::editGeometry));
}

void TestMapEditPatch::validatorMessages_data()
{
    QTest::addColumn<QString>("document");
    // Holds all expected messages joined by single spaces, in order. An empty text means the
    // document must be valid.
    QTest::addColumn<QString>("messages");

    QTest::newRow("new entity needs no target id")
        << R"({"entityKind":"location","operations":[{"kind":"add_entity","newValue":{"name":"Bethel"}}]})" << "";
    // A target id of one space counts as absent.
    QTest::newRow("existing entry needs a target id")
        << R"({"entityKind":"location","targetEntityId":" ","operations":[{"kind":"restore_entity"}]})"
        << "Existing-entry edits require a target entity id.";
    // Document-level messages come first, five of them, then those of each operation in turn:
    // three for the delete and two for the relationship. The unknown kind "Place" is read without
    // an error and reported here. The double space after "evidence link:" is the blank link quoted
    // untrimmed.
    QTest::newRow("several faults in order")
        << R"({"schemaVersion":2,"entityKind":"Place","evidenceLinks":["https://x.org"],"sourceContextLink":"zyv://nowhere/1",)"
           R"("operations":[{"kind":"delete_field","evidenceLinks":[" "]},{"kind":"add_relationship","newValue":{"relation":"friend"}}]})"
        << "Unsupported map edit patch schema version. A concrete map entity kind is required. "
           "Existing-entry edits require a target entity id. Invalid patch evidence link: https://x.org. "
           "Invalid source context link: zyv://nowhere/1. delete_field requires a field path. "
           "Invalid operation evidence link:  . delete_field requires a reason. "
           "Unsupported relationship relation: friend. Relationship operation requires a related entity or app link.";
    // The first operation gives one message. The second gives the duplicate message and then its
    // own link error again, so being a duplicate does not skip the other checks.
    QTest::newRow("duplicates are reported and still checked")
        << eventDoc(R"({"kind":"add_reference","newValue":"zyv://verse/XYZ/1/1"},)"
                    R"({"kind":"add_reference","newValue":"zyv://verse/XYZ/1/1"})")
        << "Invalid reference link: zyv://verse/XYZ/1/1. Duplicate operation detected: add_reference. "
           "Invalid reference link: zyv://verse/XYZ/1/1.";
    QTest::newRow("person with a point")
        << docOf("person", R"({"kind":"add_geometry","geometry":{"geometryType":"point","coordinates":[{"lat":31.7,"lng":35.2}]}})")
        << "person does not support point geometry.";
    QTest::newRow("region with a route")
        << docOf("region", R"({"kind":"edit_geometry","geometry":{"geometryType":"route","coordinates":[{"mapX":1,"mapY":2},{"mapX":3,"mapY":4}]}})")
        << "region does not support route geometry.";
    QTest::newRow("polygon with two coordinates")
        << docOf("region", R"({"kind":"add_region_polygon","geometry":{"geometryType":"polygon","coordinates":[{"lat":1,"lng":2},{"lat":3,"lng":4}]}})")
        << "polygon requires at least 3 coordinate(s).";
    // Three coordinates are enough for a polygon, so what remains is the entity kind, reported by
    // two separate rules.
    QTest::newRow("polygon on a location")
        << docOf("location", R"({"kind":"add_region_polygon","geometry":{"geometryType":"polygon","coordinates":[{"lat":1,"lng":2},{"lat":3,"lng":4},{"lat":5,"lng":6}]}})")
        << "add_region_polygon should target a region entity. location does not support polygon geometry.";
    // Each coordinate needs one complete pair. Here lat has no lng and mapX has no mapY, so two
    // halves of different pairs do not count.
    QTest::newRow("lat with map x only")
        << docOf("location", R"({"kind":"add_geometry","geometry":{"geometryType":"point","coordinates":[{"lat":31.7,"mapX":4}]}})")
        << "Coordinates require lat/lng or map x/y values.";
    // The first coordinate breaks both limits, 95 being above 90 and -180.5 below -180, and gives
    // two messages. The second shows that a map pair is checked for negative values instead.
    QTest::newRow("out of range and negative")
        << docOf("event", R"({"kind":"add_geometry","geometry":{"geometryType":"approximate_point","coordinates":[{"lat":95,"lng":-180.5},{"mapX":-1,"mapY":5}]}})")
        << "Latitude out of range: 95.0. Longitude out of range: -180.5. Map image coordinates cannot be negative.";
    QTest::newRow("geometry missing") << docOf("route", R"({"kind":"edit_route_points"})")
                                      << "edit_route_points requires geometry.";

    // Begins with a space because it is appended straight after the year. Both ends are inclusive:
    // 200 and -4000 pass, 201 and -4001 do not.
    const QString range = QStringLiteral(" is outside the supported timeline range -4000..200.");
    QTest::newRow("year 200") << dateEdit("startYear", "200") << "";
    QTest::newRow("year 201") << dateEdit("startYear", "201") << "Year 201" + range;
    QTest::newRow("year -4000") << dateEdit("endYear", "-4000") << "";
    QTest::newRow("year -4001") << dateEdit("endYear", "-4001") << "Year -4001" + range;
    QTest::newRow("year 150.7") << dateEdit("startYear", "150.7") << "";
    // The fraction is cut off before the message is built, so 201.9 is reported as 201 and not
    // rounded to 202.
    QTest::newRow("year 201.9") << dateEdit("startYear", "201.9") << "Year 201" + range;
    // Either spelling of a key is accepted, start_year or endYear style, and each end of the range
    // is checked on its own.
    QTest::newRow("year range object") << dateEdit("date", R"({"start_year":-5000,"endYear":300})")
                                       << "Year -5000" + range + " Year 300" + range;
    QTest::newRow("date without value")
        << eventDoc(R"({"kind":"edit_field","fieldPath":"timeline.startYear"})") << "Date or year edits require a new value.";
    QTest::newRow("deleting a date needs no value")
        << eventDoc(R"({"kind":"delete_field","fieldPath":"startYear","reason":"wrong"})") << "";
    // The path is well formed, but its first part is not a supported root. The next row fails
    // earlier, on the form itself, because a name cannot start with a digit.
    QTest::newRow("root dates") << dateEdit("dates[0]", "100") << "Unsupported field root: dates.";
    QTest::newRow("path 1abc") << dateEdit("1abc", "\"x\"") << "Invalid field path: 1abc.";
    QTest::newRow("path with index") << dateEdit("aliases[2].label", "\"Luz\"") << "";
    QTest::newRow("date c. 1000 BC") << dateEdit("date", "\"c. 1000 BC\"") << "";
    QTest::newRow("date with en dash") << dateEdit("date", "\"AD 30 \u2013 AD 33\"") << "";
    // Era letters match in any case and the spaces around the dash are optional.
    QTest::newRow("date 586BC-539BC") << dateEdit("displayDate", "\"586bc-539Bc\"") << "";
    QTest::newRow("date 1000 BCE") << dateEdit("date", "\"1000 BCE\"") << "Unsupported fuzzy date format: 1000 BCE.";
    // The message quotes the value as entered, including its leading space, hence the two spaces
    // after the colon.
    QTest::newRow("date spring 30") << dateEdit("date", "\" spring 30\"") << "Unsupported fuzzy date format:  spring 30.";
    QTest::newRow("date blank") << dateEdit("date", "\"  \"") << "Date value cannot be empty.";
    QTest::newRow("date as a list") << dateEdit("life.birth", "[1]") << "Unsupported date value type.";

    QTest::newRow("strongs H1234a") << strongs("add_strongs_link", "null", R"("H1234a")") << "";
    // The key may be a plain string or sit under dStrong in an object, and surrounding spaces are
    // ignored.
    QTest::newRow("strongs from object") << strongs("add_strongs_link", "null", R"({"dStrong":" G25 "})") << "";
    // Unlike the era letters in dates, the leading letter is case-sensitive. The next two rows
    // reject six digits and a suffix of two letters, while H1234a above shows one letter is
    // allowed.
    QTest::newRow("strongs h1234") << strongs("add_strongs_link", "null", R"("h1234")") << "Invalid dStrong key: h1234.";
    QTest::newRow("strongs H123456") << strongs("add_strongs_link", "null", R"("H123456")") << "Invalid dStrong key: H123456.";
    QTest::newRow("strongs G12ab") << strongs("add_strongs_link", "null", R"("G12ab")") << "Invalid dStrong key: G12ab.";
    QTest::newRow("strongs missing") << strongs("add_strongs_link", "null", "{}") << "Strong's operation requires a dStrong key.";
    // A delete is judged by the value it removes, so the good key in newValue does not help. The
    // next row is the mirror case: an add ignores a bad oldValue.
    QTest::newRow("delete checks the old value") << strongs("delete_strongs_link", R"("bad")", R"("H1")") << "Invalid dStrong key: bad.";
    QTest::newRow("add checks the new value") << strongs("add_strongs_link", R"("bad")", R"("H1")") << "";

    QTest::newRow("reference not a verse")
        << eventDoc(R"({"kind":"add_reference","newValue":{"appLink":"zyv://strongs/H1"}})")
        << "Reference must use zyv://verse/...: zyv://strongs/H1";
    QTest::newRow("reference missing") << eventDoc(R"({"kind":"add_reference","newValue":{}})")
                                       << "Reference operation requires a verse app link.";
    QTest::newRow("relationship not an object")
        << eventDoc(R"({"kind":"add_relationship","newValue":"father"})")
        << "Relationship operation requires object-shaped relationship data.";
    QTest::newRow("relationship link checked on the old value")
        << eventDoc(R"({"kind":"delete_relationship","reason":"r","oldValue":{"relation":"father","relatedAppLink":"zyv://nowhere/1"}})")
        << "Invalid relationship app link: zyv://nowhere/1.";
    // A claim about a birth date has its value checked by the same date rules as a field edit.
    QTest::newRow("claim date")
        << eventDoc(R"({"kind":"add_claim","newValue":{"claimType":"birthDate","value":"spring"}})")
        << "Unsupported fuzzy date format: spring.";
    QTest::newRow("claim not an object") << eventDoc(R"({"kind":"edit_claim","newValue":[]})")
                                         << "Claim operation requires object-shaped claim data.";
    // A blank field counts as absent, and the source link is still checked after that message.
    QTest::newRow("claim without field")
        << eventDoc(R"({"kind":"add_claim","newValue":{"field":" ","sourceAppLink":"zyv://verse/XYZ/1/1"}})")
        << "Claim operation requires a claim field. Invalid claim app link: zyv://verse/XYZ/1/1.";
    QTest::newRow("entity data not an object")
        << R"({"entityKind":"period","operations":[{"kind":"add_entity","newValue":[1]}]})"
        << "add_entity requires object-shaped new entity data.";
}

void TestMapEditPatch::validatorMessages()
{
    QFETCH(QString, document);
    QFETCH(QString, messages);
    const auto result = MapEditPatchValidator().validate(MapEditPatchDocument::fromPayloadJson(document));
    // The joined text also catches wrong order, repeated messages and extra ones, which a search
    // for single messages would let through.
    QCOMPARE(result.errors.join(QLatin1Char(' ')), messages);
    QCOMPARE(result.isValid(), messages.isEmpty());
}

// The test class is declared in a .cpp file, so the code generated for Q_OBJECT has to be included
// at the end, after the class is complete.
ZYV_TEST_MAIN(TestMapEditPatch)
#include "tst_map_edit_patch.moc"
