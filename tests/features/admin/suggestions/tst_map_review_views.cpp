/*
 * Checks how map suggestions are parsed and shown as review cards, and that the icons of
 * suggestion rows exist in the icon font. The tests build a UserSuggestion by hand, pass it
 * through tryParseMapPatch, tryParseSimpleMapSuggestion or suggestionIntake, and construct the
 * matching card straight from the result, without showing a window. Cards are read back through
 * object names: labelTexts collects the labels of one name and the lists are compared whole, so
 * wording, number and order of the lines all count. The two raw payloads are shared by the parser
 * table and the card tests.
 */
#include "features/admin/admin_components.h"
#include "features/admin/suggestions/map_review_views.h"
#include "features/admin/suggestions/suggestion_intake.h"
#include "shared/widgets/app_icon.h"
#include "support/test_home.h"

#include <QFontMetrics>
#include <QLabel>
#include <QRawFont>
#include <QTest>
#include <QToolButton>

using namespace zyv;

// Qt Test runs the private slots in the order declared here; parsersByType_data is no test of its
// own but fills the table from which parsersByType runs once per row.
class TestMapReviewViews : public QObject {
    Q_OBJECT
private slots:
    void parsersByType_data();
    void parsersByType();
    void compactValuesAndGeometry();
    void structuredPatchCard();
    void simpleMapCard();
    void intakeCard();
    void rowIconsAreInTheFont();
};

namespace {

// Sets only these fields and leaves the rest at their defaults. The id shows up again in
// intakeCard, where it ends the expected patch id.
UserSuggestion suggestionOf(SuggestionType type, const QString& payload)
{
    UserSuggestion s;
    s.id = QStringLiteral("s1");
    s.type = type;
    s.targetAppLink = QStringLiteral("zyv://maps/place/bethel");
    s.payloadJson = payload;
    return s;
}

// The keys under "proposed" and the captured context become lines of the card, so the captions
// expected in simpleMapCard change with this text.
const char* const kSimplePayload = R"({"schemaVersion":1,"suggestionKind":"place_correction",
"target":{"label":"Bethel","entityType":"location","entityId":"loc-bethel","appLink":"zyv://maps/place/bethel"},
"proposed":{"name":"Beth-el","where":"north of Ai","note":"spelling"},"capturedContext":{"zoom":7}})";

// Three operations, one destructive (a soft delete).
const char* const kStructuredPayload = R"({"schemaVersion":1,"targetEntityId":"loc-bethel","entityKind":"location",
"operations":[{"kind":"edit_field","fieldPath":"name","oldValue":"Bethel","newValue":3,"reason":"checked"},
{"kind":"add_geometry","geometry":{"geometryType":"approximate_point","precision":"traditional",
"coordinates":[{"lat":31.9,"lng":35.2}]},"evidenceLinks":["zyv://verse/GEN/28/19","zyv://verse/JDG/1/23"]},
{"kind":"soft_delete_entity","reason":"duplicate"}]})";

QStringList labelTexts(const QWidget* root, const QString& name)
{
    QStringList out;
    // A clamped label may show less than it holds, so its full text is compared; the result then
    // does not depend on the width of the card.
    for (auto* label : root->findChildren<QLabel*>(name))
        out << (qobject_cast<const AdminClampedText*>(label) ? static_cast<const AdminClampedText*>(label)->fullText()
                                                              : label->text());
    return out;
}

QStringList detailCaptions(const QWidget* root)
{
    return labelTexts(root, QStringLiteral("admin.detailLine.label"));
}

} // namespace

void TestMapReviewViews::parsersByType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<bool>("mapPatch");
    QTest::addColumn<bool>("simplePayload");
    // The enum travels through the table as an int and is cast back in parsersByType.
    const int structured = static_cast<int>(SuggestionType::mapStructuredEdit);
    const int simple = static_cast<int>(SuggestionType::mapSimpleSuggestion);
    QTest::newRow("structured patch") << structured << kStructuredPayload << true << false;
    QTest::newRow("structured, spaces only") << structured << "   " << false << false;
    QTest::newRow("structured, a JSON list") << structured << "[1,2]" << false << false;
    QTest::newRow("structured, not JSON") << structured << "{operations:" << false << false;
    // The wrong type here is that of targetEntityId, a number where a string is expected. Absent
    // operations alone are accepted, as the row with the simple payload under the structured type
    // shows.
    QTest::newRow("structured, wrongly typed operations") << structured << R"({"targetEntityId":5})" << false << false;
    QTest::newRow("simple payload") << simple << kSimplePayload << false << true;
    // The suggestion's type picks the parser, not the shape of the payload: either payload parses
    // under either map type, and never as both kinds at once.
    QTest::newRow("simple payload under the structured type") << structured << kSimplePayload << true << false;
    QTest::newRow("structured payload under the simple type") << simple << kStructuredPayload << false << true;
    QTest::newRow("simple, not an object") << simple << "\"text\"" << false << false;
    // A payload that is a valid patch still gives nothing when the type is not a map type.
    QTest::newRow("another type") << static_cast<int>(SuggestionType::typoCorrection) << kStructuredPayload << false
                                  << false;
}

void TestMapReviewViews::parsersByType()
{
    QFETCH(int, type);
    QFETCH(QString, payload);
    QFETCH(bool, mapPatch);
    QFETCH(bool, simplePayload);
    const UserSuggestion s = suggestionOf(static_cast<SuggestionType>(type), payload);
    // Both parsers run on every row, so a row also proves that the other one declines.
    QCOMPARE(tryParseMapPatch(s).has_value(), mapPatch);
    QCOMPARE(tryParseSimpleMapSuggestion(s).has_value(), simplePayload);
}

void TestMapReviewViews::compactValuesAndGeometry()
{
    QCOMPARE(compactPatchValue(json(3)), QStringLiteral("3"));
    // A string loses its JSON quotes, while an object keeps its compact JSON form without spaces.
    QCOMPARE(compactPatchValue(json("Beth-el")), QStringLiteral("Beth-el"));
    QCOMPARE(compactPatchValue(json::parse(R"({"a":[1,true]})")), QStringLiteral(R"({"a":[1,true]})"));
    // An absent value gives an empty text rather than the word null.
    QCOMPARE(compactPatchValue(std::nullopt), QString());
    MapEditGeometryDraft geometry;
    geometry.geometryType = MapEditGeometryType::approximatePoint;
    geometry.precision = MapEditPrecision::traditional;
    geometry.coordinates.push_back(MapEditCoordinate{31.9, 35.2, std::nullopt, std::nullopt});
    QCOMPARE(geometrySummary(geometry), QStringLiteral("Geometry: Approximate Point, 1 point(s), Traditional precision"));
}

void TestMapReviewViews::structuredPatchCard()
{
    const auto patch = tryParseMapPatch(suggestionOf(SuggestionType::mapStructuredEdit, kStructuredPayload));
    QVERIFY(patch);
    StructuredMapPatchReview card(*patch);
    card.resize(600, 800);
    // The marker must be there because the third operation is a soft delete.
    QVERIFY(card.findChild<QWidget*>(QStringLiteral("admin.review.destructive")));
    QCOMPARE(detailCaptions(&card), QStringList({"Entity kind", "Target entity"}));
    const auto tiles = card.findChildren<MapPatchOperationTile*>();
    QCOMPARE(tiles.size(), 3);
    // Titles count from 1, and the kind edit_field is written out as words.
    QCOMPARE(labelTexts(tiles[0], QStringLiteral("admin.review.operationTitle")), QStringList{"1. Edit Field"});
    QCOMPARE(labelTexts(tiles[0], QStringLiteral("admin.review.operationLine")),
             QStringList({"Field: name", "Before: Bethel", "After: 3", "Reason: checked"}));
    // No field, no values: only the geometry and the evidence.
    QCOMPARE(labelTexts(tiles[1], QStringLiteral("admin.review.operationLine")),
             QStringList({"Geometry: Approximate Point, 1 point(s), Traditional precision",
                          "Evidence: zyv://verse/GEN/28/19, zyv://verse/JDG/1/23"}));
    QCOMPARE(labelTexts(tiles[2], QStringLiteral("admin.review.operationTitle")), QStringList{"3. Soft Delete Entity"});

    // The raw patch opens on demand, indented by two spaces.
    auto* raw = card.findChild<QLabel*>(QStringLiteral("admin.review.rawJson"));
    // The card is never shown, so isVisible() would be false for each child whatever its state;
    // isHidden() tells whether the label itself was hidden.
    QVERIFY(raw->isHidden());
    QVERIFY(raw->text().contains(QStringLiteral("\n  \"entityKind\": \"location\"")));
    card.findChild<QToolButton*>(QStringLiteral("admin.review.rawToggle"))->click();
    QVERIFY(!raw->isHidden());

    // Dropping the last operation removes the only destructive one, so the marker must go; without
    // a target id its line is left out instead of shown empty.
    MapEditPatchDocument safe = *patch;
    safe.operations.pop_back();
    safe.targetEntityId.reset();
    StructuredMapPatchReview safeCard(safe);
    QVERIFY(!safeCard.findChild<QWidget*>(QStringLiteral("admin.review.destructive")));
    QCOMPARE(detailCaptions(&safeCard), QStringList{"Entity kind"});
}

void TestMapReviewViews::simpleMapCard()
{
    const auto payload = tryParseSimpleMapSuggestion(suggestionOf(SuggestionType::mapSimpleSuggestion, kSimplePayload));
    QVERIFY(payload);
    SimpleMapSuggestionReview card(*payload);
    // The first five lines come from the kind and the target, the next three from "proposed", and
    // the context comes last.
    QCOMPARE(detailCaptions(&card), QStringList({"Kind", "Target", "Target type", "Target id", "Target link", "Name",
                                                 "Where", "Note", "Captured context"}));
    QCOMPARE(labelTexts(&card, QStringLiteral("admin.detailLine.value")).first(), QStringLiteral("Place Correction"));
    QCOMPARE(labelTexts(&card, QStringLiteral("admin.detailLine.value")).last(), QStringLiteral("{\n  \"zoom\": 7\n}"));

    // A default payload has no label, fields or context, which leaves the kind line and the
    // general heading.
    MapSimpleSuggestionPayload bare;
    SimpleMapSuggestionReview bareCard(bare);
    QCOMPARE(detailCaptions(&bareCard), QStringList{"Kind"});
    QCOMPARE(labelTexts(&bareCard, QStringLiteral("admin.review.heading")), QStringList{"Map/Timeline suggestion"});
}

void TestMapReviewViews::intakeCard()
{
    UserSuggestion s = suggestionOf(SuggestionType::typoCorrection,
                                    R"({"domain":"bible_word","fieldPath":"gloss","oldValue":"a","newValue":"b"})");
    s.targetAppLink = QStringLiteral("zyv://verse/GEN/1/1");
    SuggestionIntake intake = suggestionIntake(s, UtcTime::now());
    QCOMPARE(intake.listLabel(), QStringLiteral("Ready: Bible Word"));
    SuggestionIntakeReview card(intake);
    // The patch id joins "patch", the domain and the suggestion's id, here bible_word and s1; the
    // target is the link's verse part written with colons, so GEN/1/1 becomes GEN:1:1.
    QCOMPARE(labelTexts(&card, QStringLiteral("admin.review.fact")),
             QStringList({"Patch ID: patch-bible_word-s1", "Target: bible_word / GEN:1:1", "Operations: 1",
                          "Resources: zyv.sqlite"}));
    // With no resource ids the fourth line disappears, which leaves three.
    intake.contentPatch->generatedResourceIds.clear();
    SuggestionIntakeReview noResources(intake);
    QCOMPARE(labelTexts(&noResources, QStringLiteral("admin.review.fact")).size(), 3);
}

void TestMapReviewViews::rowIconsAreInTheFont()
{
    if (!AppIcon::fontAvailable())
        QSKIP("the icon font is not installed");
    // QRawFont stands for one physical font without fallback, so a glyph borrowed from another
    // font cannot make the check pass.
    const QRawFont font = QRawFont::fromFont(AppIcon::font(24));
    // The loop relies on the enum counting up from 0 without gaps and on "other" being its last
    // value; a type added after it would go unchecked.
    for (int t = 0; t <= static_cast<int>(SuggestionType::other); ++t) {
        const QString name = iconForSuggestion(static_cast<SuggestionType>(t));
        QVERIFY2(AppIcon::has(name), qPrintable(name));
        QVERIFY2(font.supportsCharacter(AppIcon::glyph(name)), qPrintable(name));
    }
    // These names are checked as literals because they are not taken from iconForSuggestion here.
    for (const char* name : {"checklist", "manage_search", "edit_note", "check_circle", "warning", "history"}) {
        QVERIFY2(AppIcon::has(QString::fromLatin1(name)), name);
        QVERIFY2(font.supportsCharacter(AppIcon::glyph(QString::fromLatin1(name))), name);
    }
}

// The Q_OBJECT class is defined in this .cpp, so the generated moc code has to be included after
// it.
ZYV_TEST_MAIN(TestMapReviewViews)
#include "tst_map_review_views.moc"
