// Reading a map pack document, and the rules between its records.
#include "core/maps/historical_map_pack.h"
#include "core/maps/historical_map_validator.h"
#include "support/test_home.h"

#include <QTest>

using namespace zyv;

namespace {

// Checks how a historical map pack is read from JSON and how the links between its records are
// validated. The two stages fail differently: fromJson throws when a required text is missing,
// while validate collects messages about records that were read but do not fit together. The
// validator rows start from the complete pack built here and patch it to break chosen rules, and
// the reading tests use small documents of their own. Each validator row compares the whole
// message list, so an extra message or a changed order fails too.
json validPack()
{
    // The records refer to one another by id, and the patches below lean on these ids, so renaming
    // one here can add messages to rows that test something else. The event starts and ends in
    // -1010, which shows that equal years are accepted.
    return json::parse(R"({
      "schemaVersion": 1, "packKind": "historical_map", "version": "2025.02.01", "mapSvgResourceId": "Ancientworld.png",
      "places": [{"id": "jerusalem", "label": "Jerusalem", "strongsKeys": ["H3389"], "regionIds": ["judah"],
                  "periodIds": ["monarchy"], "sourceIds": ["src"], "relatedLinks": ["zyv://verse/JOS/10/1"]}],
      "regions": [{"id": "judah", "label": "Judah", "geometryRef": "regions/judah.geojson"}],
      "people": [{"id": "david", "label": "David", "primaryPlaceId": "jerusalem", "placeIds": ["jerusalem"]}],
      "events": [{"id": "coronation", "label": "Coronation", "primaryPlaceId": "jerusalem", "startYear": -1010, "endYear": -1010}],
      "periods": [{"id": "monarchy", "label": "Monarchy", "defaultLayerIds": ["judah", "coronation"]}],
      "routes": [{"id": "road", "label": "Road", "placeIds": ["jerusalem"]}],
      "links": [{"id": "l1", "source": "zyv://maps/person/david", "target": "zyv://maps/place/jerusalem", "relation": "lived_in", "provenanceIds": ["p1"]}],
      "sources": [{"id": "src", "label": "The text"}],
      "provenance": [{"id": "p1", "recordId": "david", "recordType": "person", "claimType": "location", "sourceKind": "text", "sourceIds": ["src"]}]
    })");
}

// Kept outside the test class: moc misreads raw strings holding quotes and "//" there.
void addValidatorRows()
{
    QTest::addColumn<QString>("patch");   // a JSON merge patch on the valid pack
    QTest::addColumn<QStringList>("errors");
    QTest::newRow("valid") << "{}" << QStringList{};
    QTest::newRow("pack kind") << R"({"packKind": "historic"})" << QStringList{"pack.packKind must be historical_map."};
    // A version made of one blank counts as missing, just like an empty text.
    QTest::newRow("pack values in order") << R"({"version": " ", "mapSvgResourceId": "", "packKind": "x"})"
                                          << QStringList{"pack.version is required.", "pack.mapSvgResourceId is required.",
                                                         "pack.packKind must be historical_map."};
    // The first record claims the id and each later one is reported, so three records give two
    // messages.
    QTest::newRow("duplicates") << R"({"routes": [{"id": "road", "label": "A"}, {"id": "road", "label": "B"}, {"id": "road", "label": "C"}]})"
                                << QStringList{"Duplicate route id: road.", "Duplicate route id: road."};
    // The id road exists, but as a route; regionIds is looked up among the regions alone.
    QTest::newRow("region id of a route, blank entry skipped")
        << R"({"places": [{"id": "jerusalem", "label": "Jerusalem", "regionIds": ["road", " "]}]})"
        << QStringList{"place.jerusalem.regionIds references unknown id: road."};
    // A capital H or G, digits and a small letter at the end pass, and blanks around a key are
    // ignored. A small h, a hyphen or another first letter fails, and the messages follow the
    // order of the list.
    QTest::newRow("strongs keys")
        << R"({"places": [{"id": "jerusalem", "label": "J", "strongsKeys": ["H430", "G25a", " H12 ", "h430", "H-430", "X12"]}]})"
        << QStringList{"place.jerusalem.strongsKeys has invalid key: h430.",
                       "place.jerusalem.strongsKeys has invalid key: H-430.",
                       "place.jerusalem.strongsKeys has invalid key: X12."};
    QTest::newRow("region without geometry") << R"({"regions": [{"id": "judah", "label": "Judah"}]})"
                                             << QStringList{"region.judah must define svgElementId or geometryRef."};
    // Either of the two geometry fields is enough, so the svg id makes up for the missing
    // geometryRef.
    QTest::newRow("region with an svg id") << R"({"regions": [{"id": "judah", "label": "Judah", "svgElementId": "j"}]})"
                                           << QStringList{};
    QTest::newRow("period with an empty svg id")
        << R"({"periods": [{"id": "monarchy", "label": "M", "svgElementId": ""}]})"
        << QStringList{"period.monarchy cannot define map geometry; use a region record."};
    // Layers may name regions, events and routes, so road passes here, as judah and coronation do
    // in the valid pack; jerusalem exists but is a place.
    QTest::newRow("period layer naming a place")
        << R"({"periods": [{"id": "monarchy", "label": "M", "defaultLayerIds": ["jerusalem", "road"]}]})"
        << QStringList{"period.monarchy.defaultLayerIds references unknown id: jerusalem."};
    // -1000 is later than -1200, hence the message. The second event has no end year and so
    // nothing to compare. The id coronation is kept because the period lists it as a layer, and
    // dropping it would add a message.
    QTest::newRow("years") << R"({"events": [{"id": "coronation", "label": "E", "startYear": -1000, "endYear": -1200}, {"id": "f", "label": "F", "startYear": -1000}]})"
                           << QStringList{"event.coronation has startYear after endYear."};
    QTest::newRow("related link") << R"({"routes": [{"id": "road", "label": "Road", "relatedLinks": ["https://example.org"]}]})"
                                  << QStringList{"route.road.relatedLinks has unsupported app link: https://example.org."};
    // The id david has to stay in the patch, since the link and the provenance record of the valid
    // pack point to it.
    QTest::newRow("unknown primary place") << R"({"people": [{"id": "david", "label": "David", "primaryPlaceId": "hebron"}]})"
                                           << QStringList{"person.david.primaryPlaceId references unknown id: hebron."};
    // The good target adds no message, so each end of the link is judged by itself.
    QTest::newRow("link ends") << R"({"links": [{"id": "l1", "source": "nowhere", "target": "zyv://maps/place/jerusalem", "relation": "r", "provenanceIds": ["p9"]}]})"
                               << QStringList{"link.l1.source has unsupported app link: nowhere.",
                                              "link.l1.provenanceIds references unknown id: p9."};
    // The id src does exist, but as a source, and a provenance record cannot be about a source.
    // The unfamiliar recordType x draws no message.
    QTest::newRow("provenance record") << R"({"provenance": [{"id": "p1", "recordId": "src", "recordType": "x", "claimType": "y", "sourceKind": "z", "sourceIds": ["nope"]}]})"
                                       << QStringList{"provenance.p1.sourceIds references unknown id: nope.",
                                                      "provenance.p1.recordId references unknown id: src."};
    // Messages follow the validator's steps, not the patch: pack values, duplicates, then places,
    // regions and people, although people come first in the patch.
    QTest::newRow("messages in step order")
        << R"({"version": "", "sources": [{"id": "src", "label": "S"}, {"id": "src", "label": "S"}],
               "people": [{"id": "david", "label": "David", "placeIds": ["x"]}],
               "places": [{"id": "jerusalem", "label": "Jerusalem", "periodIds": ["none"]}],
               "regions": [{"id": "judah", "label": "Judah"}]})"
        << QStringList{"pack.version is required.", "Duplicate source id: src.",
                       "place.jerusalem.periodIds references unknown id: none.",
                       "region.judah must define svgElementId or geometryRef.",
                       "person.david.placeIds references unknown id: x."};
    }

} // namespace

class TestMapPack : public QObject {
    Q_OBJECT
private slots:
    void packDefaults()
    {
        // An explicit null counts as a missing field and gets the default, unlike the blank text
        // further down, which is read as an empty pack kind.
        const auto minimal = HistoricalMapPack::fromJson(json::parse(R"({"packKind": null})"));
        QCOMPARE(minimal.schemaVersion, 1);
        QCOMPARE(minimal.packKind, QStringLiteral("historical_map"));
        QVERIFY(minimal.places.empty() && minimal.regions.empty() && minimal.people.empty() && minimal.events.empty()
                && minimal.periods.empty() && minimal.routes.empty() && minimal.links.empty()
                && minimal.sources.empty() && minimal.provenance.empty());
        // A number written as text is accepted, and a fraction is cut off, so 2.9 gives 2 and not
        // 3.
        QCOMPARE(HistoricalMapPack::fromJson(json::parse(R"({"schemaVersion": "2"})")).schemaVersion, 2);
        QCOMPARE(HistoricalMapPack::fromJson(json::parse(R"({"schemaVersion": 2.9})")).schemaVersion, 2);
        QCOMPARE(HistoricalMapPack::fromJson(json::parse(R"({"packKind": "  "})")).packKind, QString());
    }

    void recordValues()
    {
        const auto pack = HistoricalMapPack::fromJson(json::parse(R"({"places": [
            "a string", null,
            {"id": " p1 ", "label": "One", "startYear": "-1000", "endYear": [1],
             "strongsKeys": ["  H1234 ", 7, "", "G25"], "latLng": [31, 35], "coordinates": {"x": "12.5"}},
            {"id": "p2", "label": "Two", "latLng": {"lat": "31.77"}, "representativeYear": -3.7}
          ], "regions": [{"id": "r", "label": "R"}]})"));
        // The text and the null in the list are skipped without an error. This check also guards
        // the indexes used below.
        QCOMPARE(pack.places.size(), size_t(2));
        const auto& p1 = pack.places[0];
        QCOMPARE(p1.id, QStringLiteral("p1"));
        QCOMPARE(p1.startYear, std::optional<int>(-1000));
        // An array is no year, so the field stays empty and the record is still read.
        QVERIFY(!p1.endYear);
        // Entries are trimmed; the number 7 and the empty text are dropped instead of being
        // converted or reported.
        QCOMPARE(p1.strongsKeys, (QStringList{"H1234", "G25"}));
        // The pair form is not accepted for latLng, which has to be an object.
        QVERIFY(!p1.latLng);
        QCOMPARE(p1.coordinates->x, 12.5);
        // One usable coordinate is enough for a point to exist; the missing one becomes 0.
        QCOMPARE(p1.coordinates->y, 0.0);
        QCOMPARE(pack.places[1].latLng->lat, 31.77);
        QCOMPARE(pack.places[1].latLng->lng, 0.0);
        // Cut off toward zero: -3.7 gives -3, where rounding down would give -4.
        QCOMPARE(pack.places[1].representativeYear, std::optional<int>(-3));
        QCOMPARE(pack.regions[0].kind, QStringLiteral("region"));
    }

    void nonFiniteTextIsNoNumber()
    {
        const auto pack = HistoricalMapPack::fromJson(
            json::parse(R"({"places": [{"id": "p", "label": "P", "latLng": {"lat": "nan", "lng": "inf"}}]})"));
        // Qt's text conversion takes nan and inf as numbers, so the reader has to turn them away
        // itself. The position stays present, with 0 for both values.
        QCOMPARE(pack.places[0].latLng->lat, 0.0);
        QCOMPARE(pack.places[0].latLng->lng, 0.0);
    }

    void requiredTexts_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("message");
        // The message quotes the JSON value as found and does not name the field: null for an
        // absent one, a blank text with its quotes and spaces.
        QTest::newRow("place without label") << R"({"places": [{"id": "p"}]})"
                                             << "Required string value missing: null";
        QTest::newRow("blank id") << R"({"people": [{"id": "  ", "label": "X"}]})"
                                  << "Required string value missing: \"  \"";
        // A number is not turned into text for a required field, though years and coordinates
        // given as text are turned into numbers.
        QTest::newRow("numeric relation") << R"({"links": [{"id": "l", "source": "a", "target": "b", "relation": 3}]})"
                                          << "Required string value missing: 3";
        QTest::newRow("source without label") << R"({"sources": [{"id": "s"}]})"
                                              << "Required string value missing: null";
        QTest::newRow("provenance without claim type")
            << R"({"provenance": [{"id": "p", "recordId": "r", "recordType": "place", "sourceKind": "text"}]})"
            << "Required string value missing: null";
    }
    void requiredTexts()
    {
        QFETCH(QString, document);
        QFETCH(QString, message);
        try {
            HistoricalMapPack::fromJson(json::parse(document.toStdString()));
            // Reached only if nothing was thrown; it fails the row and returns.
            QFAIL("parsed");
        } catch (const MapFormatError& e) {
            QCOMPARE(e.message(), message);
        }
    }

    void validator_data() { addValidatorRows(); }
    void validator()
    {
        QFETCH(QString, patch);
        QFETCH(QStringList, errors);
        // Built anew for each row, so one row's patch cannot leak into the next.
        json doc = validPack();
        // A merge patch replaces arrays whole, so a patch that touches one place has to give the
        // entire places list, with the ids and labels that reading requires.
        doc.merge_patch(json::parse(patch.toStdString()));
        QCOMPARE(HistoricalMapPack::fromJson(doc).validate().errors, errors);
    }
};

ZYV_TEST_MAIN(TestMapPack)
#include "tst_map_pack.moc"
