// The maps builder over small facts and the fixture corpus: what it writes and what it refuses.
#include "core/maps/historical_map_pack.h"
#include "core/maps/historical_map_validator.h"
#include "core/maps/map_calibration.h"
#include "maps_builder.h"
#include "platform/json/json.h"
#include "platform/sqlite/database.h"
#include "support/fixture_corpus.h"
#include "support/test_home.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace zyv;

namespace {

// Facts outside the test class: moc misreads raw strings holding quotes and "//" there.
const char* const kPlaces = R"({"places": [
  {"id": "abel", "label": "Abel", "kind": "town", "region": "galilee", "latitude": 33.258, "longitude": 35.58,
   "precision": "approximate", "identificationNote": "Tel Abel Beth Maacah.", "periodIds": ["kings"],
   "strongsKeys": ["H59"], "evidence": ["2SA 20:15"], "regionIds": ["north"]},
  {"id": "plain_place", "label": "Blameless Ways", "kind": "village", "region": "", "latitude": 31.0, "longitude": 35.0,
   "precision": "uncertain", "identificationNote": "Nobody knows.", "periodIds": [], "strongsKeys": [], "evidence": ["PSA 119:1"]}
]})";
// The ring repeats its first point at the end to close. The label has to be a name the cited verse
// contains, which is why a region called "The Earth" cites GEN 1:2.
const char* const kRegions = R"({"regions": [{"id": "north", "label": "The Earth",
  "polygon": [[35, 33], [36, 33], [36, 34], [35, 33]], "evidence": ["GEN 1:2"], "periodIds": ["kings"]}]})";
// Years before Christ are negative. The region above belongs to this period and has no years of
// its own, and the test expects it to start in -1000.
const char* const kPeriods = R"({"periods": [{"id": "kings", "label": "Kings", "startYear": -1000, "endYear": -600,
  "evidence": ["GEN 1:1"], "summary": "The kings."}]})";
// Ties the other facts together by id: the place abel, the period kings, the person speaker and
// the viewpoint late. Renaming one of them means changing it here too.
const char* const kEvents = R"({"events": [{"id": "word_spoken", "label": "The word spoken", "startYear": 30, "endYear": 30,
  "dateLabel": "AD 30", "primaryPlaceId": "abel", "periodIds": ["kings"], "evidence": ["JHN 1:1"],
  "participants": [{"personId": "speaker", "role": "speaker"}],
  "alternateDates": [{"viewpointId": "late", "startYear": 33, "endYear": 33, "dateLabel": "AD 33"}]}]})";
// The speaker has life years with a verse to support them and a mother; the hearer has neither, so
// both the full and the sparse form of a person are built.
const char* const kPeople = R"({"people": [
  {"id": "speaker", "label": "Word", "gender": "male", "summary": "One who speaks.", "strongsKeys": ["G3056"],
   "evidence": ["JHN 1:1"], "birthYear": -4, "deathYear": 33, "lifeEvidence": ["JHN 1:1"], "mother": "hearer",
   "primaryPlaceId": "abel"},
  {"id": "hearer", "label": "Heavens", "gender": "female", "summary": "One who hears.", "strongsKeys": [], "evidence": ["GEN 1:1"]}
]})";
// The line ends on Abel's own longitude and latitude, longitude first, while the places give the
// two as named fields.
const char* const kRoutes = R"({"routes": [{"id": "way", "label": "The Way", "placeIds": ["plain_place", "abel"],
  "startYear": 30, "endYear": 31, "dateLabel": "c. AD 30", "periodIds": ["kings"], "evidence": ["GEN 1:1"],
  "line": [[35.0, 31.0], [35.2, 32.0], [35.58, 33.258]]}]})";
const char* const kSources = R"({"sources": [{"id": "bible_text", "label": "Text"}, {"id": "identifications", "label": "Ids"}],
  "viewpoints": [{"id": "default", "label": "Default"}, {"id": "late", "label": "Late"}]})";

// Creates the folder when needed and replaces what the file held. QVERIFY returns from this helper
// only, so after a failed open the caller carries on with the failure recorded. The text reaches
// the disk when the file closes at the end of the function.
void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

// One temporary folder holds the facts, a small corpus and the builder's output. The corpus is
// made once, while the facts are written anew before each test row, so a row may spoil one of them
// without touching the next. The output folder is not emptied in between.
class TestMapsBuilder : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Paths inside the temporary folder, set in initTestCase; options() and writeFacts rely on
    // them.
    QString m_facts, m_corpus, m_data;

    mapsbuild::Options options() const
    {
        mapsbuild::Options o;
        o.corpusPath = m_corpus;
        o.dataDir = m_data;
        o.factsDir = m_facts;
        o.baseMap = false;
        return o;
    }
    void writeFacts(const QString& name, const char* text) { writeText(QDir(m_facts).filePath(name + ".json"), text); }
    void writeAllFacts()
    {
        writeFacts("places", kPlaces);
        writeFacts("regions", kRegions);
        writeFacts("periods", kPeriods);
        writeFacts("events", kEvents);
        writeFacts("people", kPeople);
        writeFacts("routes", kRoutes);
        writeFacts("sources", kSources);
    }

private slots:
    void initTestCase()
    {
        m_facts = m_dir.filePath("facts");
        m_corpus = m_dir.filePath("corpus.sqlite");
        m_data = m_dir.filePath("data");
        // The fixture comes first because the rows added below go into its tables.
        zyv::test::writeFixtureCorpus(m_corpus);
        // A verse that names Abel by its key and in English, besides the fixture's own.
        auto db = sql::Database::open(m_corpus);
        db->exec(QStringLiteral("INSERT INTO bible_verses (verse_id, corpus_id, book_id, chapter, verse, web_text, kjv_text, "
                                "original_text) VALUES (900, 1, 9, 20, 15, 'They came and besieged him in Abel of Beth "
                                "Maacah.', 'They came and besieged him in Abel of Bethmaachah.', 'אָבֵל')"));
        // OR IGNORE lets the row stand if the fixture already has this book.
        db->exec(QStringLiteral("INSERT OR IGNORE INTO books (book_id, corpus_id, name_en, abbrev, osis_code, sort_order) "
                                "VALUES (9, 1, '2 Samuel', '2Sam', '2Sam', 9)"));
        // The first word gives the verse Abel's key, so that the citation 2SA 20:15 holds by key
        // as well as by name. The second adds the sense H1254B, which the refusal of a bare H1254
        // needs to see beside H1254A.
        db->exec(QStringLiteral("INSERT INTO verse_words (word_id, corpus_id, book_id, chapter, verse, word_num, original_word, "
                                "strongs_key) VALUES (900, 1, 9, 20, 15, 1, 'אָבֵל', 'H59'), (901, 1, 9, 20, 15, 2, 'בָּרָא', 'H1254B')"));
    }
    // Runs before each test row and undoes the edit that the refusal rows make to a fact file.
    void init() { writeAllFacts(); }

    void writesTheDatabase()
    {
        const auto summary = mapsbuild::build(options());
        QCOMPARE(summary.places, 2);
        QCOMPARE(summary.regions, 1);
        QCOMPARE(summary.periods, 1);
        QCOMPARE(summary.events, 1);
        QCOMPARE(summary.people, 2);
        QCOMPARE(summary.routes, 1);

        auto db = sql::Database::open(QDir(m_data).filePath("assets/db/zyv_maps.sqlite"), {sql::OpenMode::ReadOnly, false});
        // Reads the first column of the first row. The query has to return a row, so it suits
        // counts and values known to be there.
        auto one = [&](const QString& sql) { return db->queryOne(sql)->at(0); };
        // The facts say H59; the maps database stores the number filled up to four digits.
        QCOMPARE(one("SELECT strongs_key FROM map_entity_strongs WHERE entity_id = 'abel'").toString(), QStringLiteral("H0059"));
        // Two places, a region, a period, an event, two people and a route make eight.
        QCOMPARE(one("SELECT COUNT(*) FROM map_entity_timeline").toInt(), 8);   // a row for every entity
        // Abel belongs to the period kings and is still undated, while the region below takes its
        // first year from that same period.
        QCOMPARE(one("SELECT date_state FROM map_entity_timeline WHERE entity_id = 'abel'").toString(), QStringLiteral("undated"));
        QCOMPARE(one("SELECT date_state FROM map_entity_timeline WHERE entity_id = 'way'").toString(), QStringLiteral("circa"));
        QCOMPARE(one("SELECT range_start_year FROM map_entity_timeline WHERE entity_id = 'north'").toInt(), -1000);
        // References: the cited verse, then every verse holding the key.
        const auto refs = db->query("SELECT display_reference, app_link, reference_kind FROM map_entity_references "
                                    "WHERE entity_id = 'abel' ORDER BY sort_order");
        // The cited verse is also the one that holds Abel's key, and it is listed once, as
        // evidence. Its display form uses the corpus abbreviation "2Sam", its link the code "2SA"
        // from the facts.
        QCOMPARE(refs.size(), size_t(1));
        QCOMPARE(refs[0].text("display_reference"), QStringLiteral("2Sam 20:15"));
        QCOMPARE(refs[0].text("reference_kind"), QStringLiteral("evidence"));
        QCOMPARE(refs[0].text("app_link"), QStringLiteral("zyv://verse/2SA/20/15"));
        const auto word = db->query("SELECT app_link, reference_kind FROM map_entity_references WHERE entity_id = 'speaker'");
        QCOMPARE(word.size(), size_t(1));   // the cited verse is also the key's only one
        QCOMPARE(word[0].text("app_link"), QStringLiteral("zyv://verse/JHN/1/1"));
        // Life years as the card's rows read them.
        const auto life = db->queryOne("SELECT birth_year_start, birth_date_label, death_date_label FROM map_person_details "
                                       "WHERE entity_id = 'speaker'");
        QCOMPARE(life->integer("birth_year_start"), int64_t(-4));
        QCOMPARE(life->text("birth_date_label"), QStringLiteral("4 BC"));
        QCOMPARE(life->text("death_date_label"), QStringLiteral("33 AD"));
        QVERIFY(one("SELECT COUNT(*) FROM map_entity_occurrences WHERE entity_id = 'speaker'").toInt() >= 1);
        // Positions by the calibration of the coordinates file.
        QFile coordinates(QDir(m_data).filePath("assets/maps/map_coordinates.json"));
        QVERIFY(coordinates.open(QIODevice::ReadOnly));
        const auto meta = jsonutil::parse(coordinates.readAll());
        const auto c = MapCalibration::fromMetadata(HistoricalMapGeoMetadata::fromJson(meta), {4096, 2253});
        // The latitude goes in first here, the reverse of the order in the region and route lines.
        const QPointF at = c.lonLatToImageOffset({33.258, 35.58});
        const auto row = db->queryOne("SELECT map_x, map_y FROM map_entities WHERE entity_id = 'abel'");
        QCOMPARE(row->real("map_x"), at.x());
        QCOMPARE(row->real("map_y"), at.y());
        // The x position is linear in longitude, with 40 degrees from 10 eastward spread over 4096
        // pixels: 25.58 / 40 * 4096 is about 2619.4.
        QCOMPARE(at.x(), (35.58 - 10) / 40 * 4096);   // no Galilee shift on this raster
        // Family, roles, dates, the stored line and the folded index.
        QCOMPARE(one("SELECT object_person_id FROM map_person_relationships WHERE subject_person_id = 'speaker' "
                     "AND relationship_type = 'mother'").toString(), QStringLiteral("hearer"));
        QCOMPARE(one("SELECT role FROM map_event_participants WHERE event_id = 'word_spoken'").toString(), QStringLiteral("speaker"));
        // The default date is the event's own, AD 30. Asking for claims that are not the default
        // leaves the one alternate, from the viewpoint late.
        QCOMPARE(one("SELECT COUNT(*) FROM map_entity_claims WHERE entity_id = 'word_spoken' AND claim_type = 'date' "
                     "AND is_default = 0").toInt(), 1);
        // A date claim reads as its label; the years stay structured.
        QCOMPARE(one("SELECT text_value FROM map_entity_claims WHERE entity_id = 'word_spoken' AND claim_type = 'date' "
                     "AND is_default = 0").toString(), QStringLiteral("AD 33"));
        QVERIFY(one("SELECT encoded_points FROM map_geometry WHERE geometry_id = 'geometry_way'").toString().contains("LineString"));
        // A prefix search in lower case with the padded key: the index has to find h0059 although
        // the key is stored as H0059.
        QCOMPARE(one("SELECT entity_id FROM map_search_fts WHERE map_search_fts MATCH '\"h0059\"*'").toString(), QStringLiteral("abel"));
        QCOMPARE(one("SELECT value FROM map_metadata WHERE key = 'schema_version'").toString(), QStringLiteral("1"));
    }

    void writesAValidSeedPackAndMetadata()
    {
        mapsbuild::build(options());
        QFile packFile(QDir(m_data).filePath("assets/content/maps/zyv-historical-map-pack.json"));
        QVERIFY(packFile.open(QIODevice::ReadOnly));
        const auto pack = HistoricalMapPack::fromJson(jsonutil::parse(packFile.readAll()));
        // Comparing the list of errors, and not just its size, makes a failure print what the
        // validator objected to.
        QCOMPARE(pack.validate().errors, QStringList{});
        QCOMPARE(pack.places.size(), size_t(2));
        QCOMPARE(pack.places[0].strongsKeys, QStringList{"H0059"});
        QFile metaFile(QDir(m_data).filePath("assets/db/zyv_maps.metadata.json"));
        QVERIFY(metaFile.open(QIODevice::ReadOnly));
        const auto meta = jsonutil::parse(metaFile.readAll());
        QCOMPARE(meta["schema_version"].get<int>(), 1);
        // Only the form is checked, a date with dots followed by a hyphen, because the value
        // itself may change from build to build.
        QVERIFY(QString::fromStdString(meta["sourceRevision"].get<std::string>())
                    .contains(QRegularExpression("^[0-9]{4}\\.[0-9]{2}\\.[0-9]{2}-")));
        QVERIFY(QFile::exists(QDir(m_data).filePath("assets/maps/regions/north.geojson")));
    }

    // Each row names a fact file, a piece of its text, what replaces it and a part of the message
    // expected. The pieces are copied from the constants at the top, so rewording those means
    // rewording these.
    void refusesFactsThatDoNotHold_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("message");
        QTest::newRow("a person's key on a place") << "places" << "\"H59\"" << "\"H85\"" << "is no location entry";
        QTest::newRow("a verse the corpus lacks") << "places" << "\"PSA 119:1\"" << "\"GEN 50:26\"" << "the corpus has no verse";
        QTest::newRow("no identification note") << "places" << "Nobody knows." << "" << "has no identification note";
        QTest::newRow("a precision of another word") << "places" << "\"uncertain\"" << "\"maybe\"" << "precision must be";
        // The piece includes the following "label" so that only the person's own id changes. The
        // speaker's mother entry also says "hearer" and would otherwise be replaced along with it.
        QTest::newRow("an id that is no slug") << "people" << "\"hearer\", \"label\"" << "\"Hearer-1\", \"label\"" << "slugs";
        QTest::newRow("an unknown route place") << "routes" << "\"plain_place\"" << "\"nowhere\"" << "unknown id nowhere";
        // What the facts say must be what the lexicon and the verses say.
        QTest::newRow("a key whose entry names another") << "people" << "\"G3056\"" << "\"G2316\"" << "G2316 does not name Word";
        // GEN 1:1 is in the corpus, since the hearer cites it, so this row meets the rule about
        // naming and not the one about missing verses.
        QTest::newRow("a verse that does not name the place")
            << "places" << "\"2SA 20:15\"" << "\"GEN 1:1\"" << "abel: GEN 1:1 does not name Abel";
        QTest::newRow("a verse that does not name the region") << "regions" << "\"GEN 1:2\"" << "\"JHN 1:1\"" << "does not name";
        QTest::newRow("a verse that does not name the person")
            << "people" << "\"evidence\": [\"GEN 1:1\"]" << "\"evidence\": [\"PSA 119:1\"]" << "does not name Heavens";
        QTest::newRow("a key the corpus splits into senses")
            << "people" << "\"strongsKeys\": [], \"evidence\": [\"GEN 1:1\"]"
            << "\"strongsKeys\": [\"H1254\"], \"aliases\": [\"create\"], \"evidence\": [\"GEN 1:1\"]"
            << "splits H1254 into the senses H1254A, H1254B";
        QTest::newRow("a sense the corpus lacks") << "people" << "\"G3056\"" << "\"G3056B\"" << "no word keyed G3056B";
        // Gives the second place Abel's latitude and longitude, so the two ids fall on one point.
        QTest::newRow("two places on one point") << "places" << "31.0, \"longitude\": 35.0" << "33.258, \"longitude\": 35.58"
                                                 << "plain_place shares its point with abel";
        QTest::newRow("life years without their verse") << "people" << ", \"lifeEvidence\": [\"JHN 1:1\"]" << ""
                                                        << "speaker has life years but no lifeEvidence verse";
        QTest::newRow("a verse left out that holds none of its keys")
            << "people" << "\"lifeEvidence\": [\"JHN 1:1\"]" << "\"lifeEvidence\": [\"JHN 1:1\"], \"notVerses\": [\"GEN 1:1\"]"
            << "the verse left out, GEN 1:1, holds none of its keys";
    }
    void refusesFactsThatDoNotHold()
    {
        QFETCH(QString, file);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, message);
        QFile f(QDir(m_facts).filePath(file + ".json"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(f.readAll());
        // Closed before the same path is opened again for writing.
        f.close();
        // If the piece is no longer in the file, the replacement would change nothing and the
        // facts would build; failing here points at the table and not at the builder.
        QVERIFY(text.contains(from));
        text.replace(from, to);
        writeText(QDir(m_facts).filePath(file + ".json"), text.toUtf8());
        try {
            mapsbuild::build(options());
            // Reached only when the builder accepted the altered facts.
            QFAIL("built");
        } catch (const mapsbuild::MapsBuildError& e) {
            // Part of the message is enough, which leaves its wording around that part free, but a
            // refusal for another reason still fails and prints the message it gave.
            QVERIFY2(QString::fromUtf8(e.what()).contains(message), e.what());
        }
    }
};

ZYV_TEST_MAIN(TestMapsBuilder)
#include "tst_maps_builder.moc"
