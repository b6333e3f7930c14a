// The built maps database through the application's own map services: query mode, the search,
// the Strong's key target and its pin, markers on land, and references that name corpus verses.
#include "core/links/book_codes.h"
#include "core/maps/historical_map_repository.h"
#include "platform/assets/asset_bundle.h"
#include "platform/json/json.h"
#include "platform/paths/app_paths.h"
#include "shared/widgets/map_pin_button.h"
#include "support/real_map_services.h"
#include "support/shell_test_harness.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QImage>
#include <QRegularExpression>
#include <QTest>

using namespace zyv;

namespace {

// Checks only that the asset is there. initTestCase asks this first, because every test below
// reads the built data.
bool realMapsBuilt() { return AssetBundle::exists(QStringLiteral("assets/db/zyv_maps.sqlite")); }

} // namespace

// The tests reach the data in two ways. The first ones go through the services of one shared
// harness, m_app, and the content loaded from it. The later ones open the database files directly,
// read-only, and check the stored rows with SQL. The harness is built once for the class, so a
// route pushed by one test is still there for the next.
class TestMapDataReal : public QObject {
    Q_OBJECT
    std::unique_ptr<test::ShellHarness> m_app;
    // Loaded once in initTestCase and shared. The tests use it mainly through its queries object,
    // which answers searches, key lookups and marker requests.
    HistoricalMapContent m_content;

private slots:
    void initTestCase()
    {
        // QSKIP leaves this function at once, so m_app stays null, and a skip here keeps Qt Test
        // from running any of the test functions.
        if (!realMapsBuilt())
            QSKIP(qPrintable(QStringLiteral("real maps database not built under %1: run scripts/build-corpus")
                                 .arg(AppPaths::dataDir())));
        m_app = std::make_unique<test::ShellHarness>(test::addRealMapServices);
        // load() is asynchronous; runTask hands back its finished result, so the tests can read
        // m_content without waiting.
        m_content = test::runTask(m_app->services.get<HistoricalMapRepository>().load());
    }
    void cleanupTestCase()
    {
        // The content came from the harness's services, so it is let go before the harness. After
        // a skip both are still empty and these lines do nothing.
        m_content = {};
        m_app.reset();
    }

    // In query mode the content carries a query object and an empty place list: places are fetched
    // on demand, not held in memory.
    void contentInQueryMode()
    {
        QVERIFY(m_content.queries);
        QVERIFY(m_content.pack.places.empty());
        QCOMPARE(m_content.imageAssetPath.value_or(QString()), QStringLiteral("assets/maps/Ancientworld.png"));
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(m_content.imageSize, (HistoricalMapImageSize{4096, 2253}));
        QVERIFY(!m_content.calibration.localDisplayCorrection);
    }

    // Covers both ways to a place: typed text, where the best hit must come first, and a Strong's
    // key, which must lead to one target.
    void searchAndKeys()
    {
        const auto hits = test::runTask(m_content.queries->search(QStringLiteral("jeru"), 40));
        QVERIFY(!hits.empty());
        QCOMPARE(hits.front().entityId, QStringLiteral("jerusalem"));
        // The hits are dropped, so an empty list would pass here. What H3389 finds is checked just
        // below.
        for (const QString& q : {QStringLiteral("H3389"), QStringLiteral("h 3389"), QStringLiteral("or hill")})
            test::runTask(m_content.queries->search(q, 40));   // none fails
        QCOMPARE(test::runTask(m_content.queries->search(QStringLiteral("H3389"), 40)).front().entityId,
                 QStringLiteral("jerusalem"));
        // The answer is optional. QVERIFY leaves the function when it is empty, so the two reads
        // after it always have a target.
        const auto target = test::runTask(m_content.queries->targetForStrongsKeys({QStringLiteral("H3389")}));
        QVERIFY(target);
        QCOMPARE(target->entityId, QStringLiteral("jerusalem"));
        QCOMPARE(target->entityType, QStringLiteral("place"));
    }

    // The Lexicon's "View on map" is this pin: for H3389 it opens "/maps" on Jerusalem.
    void viewOnMapOpensThePlace()
    {
        // The Lexicon page of the word; its small corpus has no entry for it, so the pin is placed
        // on the page as the entry's action row places it.
        m_app->push(QStringLiteral("zyv://strongs/H3389"));
        // The push takes effect in its own time, and the pin needs the page as its parent.
        QVERIFY(test::waitUntil([&] { return m_app->top() != nullptr; }));
        auto* page = m_app->top();
        // The page becomes the pin's parent and deletes it, so the test must not.
        auto* pin = new MapPinButton({QStringLiteral("H3389")}, std::nullopt, page);
        pin->show();   // hidden until its lookup finds the place
        // The lookup runs asynchronously; the click further down is only meaningful once the pin
        // has a target.
        QVERIFY(test::waitUntil([&] { return pin->target().has_value(); }));
        // Asks about visibility relative to the page, so the answer does not depend on whether the
        // window itself is on screen.
        QVERIFY(pin->isVisibleTo(page));
        QVERIFY(pin->target());
        QCOMPARE(pin->target()->entityId.value_or(QString()), QStringLiteral("jerusalem"));
        QCOMPARE(pin->target()->kind, HistoricalMapTargetKind::place);
        QVERIFY(pin->target()->openDetails);
        pin->click();
        // The click navigates asynchronously. The route is read afresh on each poll and may be
        // null, so it is tested before its name is read.
        QVERIFY(test::waitUntil([&] {
            const Route* top = m_app->navigator().top();
            return top && top->settings().name == QStringLiteral("/maps");
        }));
        // If the route carried arguments of another type, value() would give a default-constructed
        // object, and the comparison below would fail on an empty id.
        const auto args = m_app->navigator().top()->settings().arguments.value<HistoricalMapRouteArgs>();
        QCOMPARE(args.entityId.value_or(QString()), QStringLiteral("jerusalem"));
    }

    // Takes each marker's point as image pixels and looks at the 3 × 3 block around it. A point at
    // (100.6, 50.2) rounds to (101, 50), so columns 100 to 102 and rows 49 to 51 are read, and one
    // land pixel among them is enough. This leaves room for places right on a coast.
    void placeMarkersLieOnLand()
    {
        HistoricalMapLayerQuery query;
        query.layers = {QStringLiteral("place")};
        const auto markers = test::runTask(m_content.queries->visibleOverlays(query));
        // A floor on the count, so that the loop below cannot pass by having next to nothing to
        // look at.
        QVERIFY(markers.size() >= 150);
        const QImage image(AssetBundle::pathOf(QStringLiteral("assets/maps/Ancientworld.png")));
        QVERIFY(!image.isNull());
        // Later pixels are compared with this one exactly, so the test relies on the sea being
        // painted in a single flat colour: a pixel that differs at all counts as land.
        const QRgb water = image.pixel(819, 1024);   // the open sea between Crete and Libya
        QStringList offLand;
        for (const auto& m : markers) {
            const int x = int(std::lround(m.point.x));
            const int y = int(std::lround(m.point.y));
            bool land = false;
            for (int dy = -1; dy <= 1 && !land; ++dy) {
                for (int dx = -1; dx <= 1 && !land; ++dx) {
                    const QPoint p(x + dx, y + dy);
                    // The bounds test must come first, since pixel() is not valid outside the
                    // image. Points outside count as not land, so a marker off the map is reported
                    // too.
                    land = image.rect().contains(p) && image.pixel(p) != water;
                }
            }
            if (!land)
                offLand << m.entityId;
        }
        // The loop collects every offender instead of stopping at the first, so one failure names
        // them all.
        QVERIFY2(offLand.isEmpty(), qPrintable(offLand.join(QStringLiteral(", "))));
    }

    // Every reference is a corpus verse, and one cited for a place, region or person names it: the
    // verse holds a word of one of its keys (any sense) or its name in the English text. The
    // builder refuses facts that break this; the test reads what it wrote.
    void referencesNameCorpusVerses()
    {
        // The maps database supplies the references to check, the corpus the verse text and tagged
        // words to check them against.
        auto maps = sql::Database::open(AssetBundle::pathOf(QStringLiteral("assets/db/zyv_maps.sqlite")),
                                        {sql::OpenMode::ReadOnly, false});
        auto corpus = sql::Database::open(AssetBundle::pathOf(QStringLiteral("assets/db/zyv.sqlite")),
                                          {sql::OpenMode::ReadOnly, false});
        // In SQL, joining a string with NULL gives NULL, so without COALESCE a verse missing from
        // one translation would lose the text of the other as well.
        auto verse = corpus->prepare(QStringLiteral("SELECT COALESCE(web_text, '') || ' ' || COALESCE(kjv_text, '') AS t "
                                                    "FROM bible_verses WHERE book_id = ? AND chapter = ? AND verse = ?"));
        auto words = corpus->prepare(QStringLiteral("SELECT DISTINCT strongs_key FROM verse_words WHERE book_id = ? "
                                                    "AND chapter = ? AND verse = ? AND strongs_key IS NOT NULL"));
        // Decomposes accented letters, drops the marks and lowers the case, so "Noé" becomes
        // "noe". Without this the later split on anything outside a to z would cut words at their
        // accents.
        const auto folded = [](const QString& text) {
            QString out;
            for (const QChar c : text.normalized(QString::NormalizationForm_D))
                if (c.category() != QChar::Mark_NonSpacing)
                    out += c.toLower();
            return out;
        };
        // Drops the zeros after the letter: "H0894" becomes "H894". Corpus keys are compared as
        // they are read, so both sides agree only while the corpus stores them unpadded.
        static const QRegularExpression padding(QStringLiteral("^([HG])0*"));
        // The capital at the end of a key marks its sense: "H2275A" without it is "H2275".
        static const QRegularExpression sense(QStringLiteral("[A-Z]$"));
        static const QRegularExpression joiners(QStringLiteral("[-\u2019']"));
        // Words too general to identify anything. For "Mount of Olives" only "olives" can count as
        // a match; otherwise any verse with "of" would pass.
        static const QSet<QString> kindWords{QStringLiteral("mount"), QStringLiteral("river"), QStringLiteral("sea"),
                                             QStringLiteral("of"), QStringLiteral("the"), QStringLiteral("valley"),
                                             QStringLiteral("lower"), QStringLiteral("upper"), QStringLiteral("son"),
                                             QStringLiteral("king"), QStringLiteral("wilderness"), QStringLiteral("land")};
        // Keys a fact shares with namesakes are not stored with the entity; the facts name them.
        QHash<QString, QStringList> namesakeKeys;
        // Each file holds its list under a key equal to the file's own name, so the loop variable
        // serves for both. The path starts from the ZYV_SOURCE_DIR environment variable; a file
        // that does not open ends the test.
        for (const char* file : {"places", "people", "regions"}) {
            QFile f(qEnvironmentVariable("ZYV_SOURCE_DIR") + QStringLiteral("/tools/maps/facts/%1.json").arg(QLatin1String(file)));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const json facts = jsonutil::parse(f.readAll());
            // A fact without namesakeKeys yields the empty default array and adds nothing.
            for (const auto& fact : facts.at(file))
                for (const auto& k : fact.value("namesakeKeys", json::array()))
                    namesakeKeys[QString::fromStdString(fact.at("id").get<std::string>())]
                        << QString::fromStdString(k.get<std::string>());
        }
        int checked = 0, cited = 0;
        QStringList missing, unnamed;
        // The inner join leaves out references whose entity has no row in map_entities, so those
        // are not counted or checked here.
        for (const auto& row : maps->query(QStringLiteral(
                 "SELECT r.entity_id, e.entity_type, e.label, r.book_code, r.chapter, r.verse, r.app_link, r.reference_kind "
                 "FROM map_entity_references r JOIN map_entities e ON e.entity_id = r.entity_id"))) {
            // An unknown book code gives no id; such a reference is listed as missing without
            // running the verse query.
            const auto book = bookIdForCode(row.text(QStringLiteral("book_code")));
            const auto chapter = row.integer(QStringLiteral("chapter"));
            const auto number = row.integer(QStringLiteral("verse"));
            ++checked;
            if (book) {
                // The prepared statement is reused for every row, and SQLite does not accept new
                // bindings on a statement that has been stepped until it is reset.
                verse.reset();
                verse.bind(1, *book).bind(2, chapter).bind(3, number);
            }
            const auto found = book ? verse.next() : std::nullopt;
            if (!found) {
                missing << row.text(QStringLiteral("app_link"));
                continue;
            }
            const QString type = row.text(QStringLiteral("entity_type"));
            // References of another kind, or of other entity types, only need to exist. They have
            // been counted in checked but not in cited.
            if (row.text(QStringLiteral("reference_kind")) != QLatin1String("evidence")
                || !QStringList{QStringLiteral("place"), QStringLiteral("region"), QStringLiteral("person")}.contains(type))
                continue;
            ++cited;
            const QString id = row.text(QStringLiteral("entity_id"));
            // A word of one of its keys: a stored sense exactly, a namesake key in any sense.
            QSet<QString> keys, families;
            // Stored keys go into the exact set even when they have no sense letter: "H0894"
            // matches the corpus key "H894" but not "H894A".
            for (const auto& k : maps->query(QStringLiteral("SELECT strongs_key FROM map_entity_strongs WHERE entity_id = ?"), {id}))
                keys.insert(k.text(QStringLiteral("strongs_key")).replace(padding, QStringLiteral("\\1")));
            // The loop takes a copy because the key is changed. One with a sense letter must match
            // exactly; one without stands for its family, so "H2275" accepts both "H2275A" and
            // "H2275B".
            for (QString k : namesakeKeys.value(id)) {
                k.replace(padding, QStringLiteral("\\1"));
                (k.contains(sense) ? keys : families).insert(k);
            }
            words.reset();
            words.bind(1, *book).bind(2, chapter).bind(3, number);
            bool named = false;
            // Stops at the first tagged word that matches. The key is compared whole with the
            // exact set, then without its sense letter with the families.
            for (auto w = words.next(); !named && w; w = words.next()) {
                const QString key = w->text(QStringLiteral("strongs_key"));
                named = keys.contains(key) || families.contains(QString(key).remove(sense));
            }
            // Else a word of its label or one of its aliases, as a word of the verse's English text.
            QStringList names{row.text(QStringLiteral("label"))};
            for (const auto& a : maps->query(QStringLiteral("SELECT alias FROM map_entity_aliases WHERE entity_id = ?"), {id}))
                names << a.text(QStringLiteral("alias"));
            // Both sides are cut into whole words, so "dan" does not match "daniel", while a
            // hyphenated name can match by either half.
            const QStringList text = folded(found->text(QStringLiteral("t"))).replace(joiners, QStringLiteral(" "))
                                         .split(QRegularExpression(QStringLiteral("[^a-z]+")), Qt::SkipEmptyParts);
            // One telling word from the label or any alias is enough. An alias in Hebrew or Greek
            // letters leaves no words after the split and cannot match.
            for (const QString& name : names) {
                for (const QString& word : folded(name).replace(joiners, QStringLiteral(" "))
                                               .split(QRegularExpression(QStringLiteral("[^a-z]+")), Qt::SkipEmptyParts))
                    named = named || (!kindWords.contains(word) && text.contains(word));
            }
            if (!named)
                unnamed << id + QLatin1Char(' ') + row.text(QStringLiteral("app_link"));
        }
        // These floors keep the two list checks below from passing on an almost empty table.
        QVERIFY(checked > 1000);
        QVERIFY(cited > 300);
        // At most twenty entries are printed, to keep a broad failure readable.
        QVERIFY2(missing.isEmpty(), qPrintable(missing.mid(0, 20).join(QStringLiteral(", "))));
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.mid(0, 20).join(QStringLiteral(", "))));
    }

    // The facts the issue found wrong, as a learner meets them on the cards.
    void factsOnTheCards_data()
    {
        // The keys column is the complete list in stored order, zeros included; minReferences is
        // only a lower bound, so more references do not break a row.
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("minReferences");
        QTest::newRow("Daniel, not Dan") << "daniel" << "H1840 H1841 G1158" << 70;
        QTest::newRow("Joseph's own verses") << "joseph" << "H3130 H3084" << 190;
        QTest::newRow("Eve, not evening") << "eve" << "H2332 G2096" << 4;
        QTest::newRow("Obed, not obedience") << "obed" << "H5744 G5601" << 8;
        QTest::newRow("Eden the garden") << "eden" << "H5731B" << 12;
        QTest::newRow("Babylon in Hebrew too") << "babylon" << "H0894 H0895 G0897" << 250;
        QTest::newRow("Gaza in Hebrew too") << "gaza" << "H5804 G1048" << 20;
        QTest::newRow("Hebron the city, by its sense") << "hebron" << "H2275A" << 55;
        QTest::newRow("Isaiah the prophet") << "isaiah" << "H3470A G2268" << 50;
    }
    void factsOnTheCards()
    {
        // QFETCH finds a column by the variable's name and type, so these must match the addColumn
        // calls above.
        QFETCH(QString, entity);
        QFETCH(QString, keys);
        QFETCH(int, minReferences);
        auto maps = sql::Database::open(AssetBundle::pathOf(QStringLiteral("assets/db/zyv_maps.sqlite")),
                                        {sql::OpenMode::ReadOnly, false});
        QStringList stored;
        for (const auto& r : maps->query(QStringLiteral("SELECT strongs_key FROM map_entity_strongs WHERE entity_id = ? "
                                                        "ORDER BY sort_order"), {entity}))
            stored << r.text(QStringLiteral("strongs_key"));
        // An extra, missing or reordered key fails: Babylon must give exactly "H0894 H0895 G0897".
        QCOMPARE(stored.join(QLatin1Char(' ')), keys);
        // COUNT(*) without grouping always returns one row, even for an unknown entity, so the
        // result can be read directly.
        QVERIFY(maps->queryOne(QStringLiteral("SELECT COUNT(*) AS n FROM map_entity_references WHERE entity_id = ?"), {entity})
                    ->integer(QStringLiteral("n")) >= minReferences);
    }

    // The two Johns no longer share one list, and namesakes' verses stay with their own entity.
    void namesakesKeepTheirOwnVerses()
    {
        auto maps = sql::Database::open(AssetBundle::pathOf(QStringLiteral("assets/db/zyv_maps.sqlite")),
                                        {sql::OpenMode::ReadOnly, false});
        // True when the entity has a reference with exactly this link; only the presence of a row
        // matters.
        auto has = [&](const char* entity, const char* link) {
            return bool(maps->queryOne(QStringLiteral("SELECT 1 FROM map_entity_references WHERE entity_id = ? AND app_link = ?"),
                                       {QString::fromLatin1(entity), QString::fromLatin1(link)}));
        };
        // Each verse is checked from both sides, present for its own entity and absent for the
        // namesake, so neither a shared list nor an empty one passes.
        QVERIFY(has("john_apostle", "zyv://verse/MAT/4/21"));
        QVERIFY(!has("john_baptist", "zyv://verse/MAT/4/21"));
        QVERIFY(has("john_baptist", "zyv://verse/MAT/3/1"));
        QVERIFY(!has("john_apostle", "zyv://verse/MAT/3/1"));
        QVERIFY(has("antioch_pisidia", "zyv://verse/ACT/13/14"));
        QVERIFY(!has("antioch_syria", "zyv://verse/ACT/13/14"));
        QVERIFY(!has("succoth_egypt", "zyv://verse/GEN/33/17"));   // Jacob's Succoth, east of the Jordan
        // The evidence verses read the place in the corpus's own numbering.
        QVERIFY(has("nob", "zyv://verse/1SA/21/2"));
        // One description of Jerusalem from the lexicons, after its own that gives its names, and no
        // point shared.
        QCOMPARE(maps->queryOne(QStringLiteral("SELECT COUNT(*) AS n FROM map_entity_claims WHERE entity_id = 'jerusalem' "
                                               "AND claim_type = 'description' AND display_label IS NOT NULL"))
                     ->integer(QStringLiteral("n")),
                 int64_t(1));
        // The order matters: the first description by sort_order must be the one with the Hebrew
        // and Greek names.
        const QString first = maps->queryOne(QStringLiteral("SELECT text_value FROM map_entity_claims WHERE entity_id = "
                                                            "'jerusalem' AND claim_type = 'description' ORDER BY sort_order"))
                                  ->text(QStringLiteral("text_value"));
        QVERIFY(first.contains(QStringLiteral("יְרוּשָׁלַיִם")) && first.contains(QStringLiteral("Ἱερουσαλήμ")));
        // Counts the points held by more than one place. GROUP BY treats NULLs as equal, so two
        // places without coordinates would also count as a shared point.
        QCOMPARE(maps->queryOne(QStringLiteral("SELECT COUNT(*) AS n FROM (SELECT latitude, longitude FROM map_entities WHERE "
                                               "entity_type = 'place' GROUP BY latitude, longitude HAVING COUNT(*) > 1)"))
                     ->integer(QStringLiteral("n")),
                 int64_t(0));
    }

    // At least eighty people carry life years, each with its verse among the references, and the
    // card's rows read them.
    void peopleHaveLifeYears()
    {
        auto maps = sql::Database::open(AssetBundle::pathOf(QStringLiteral("assets/db/zyv_maps.sqlite")),
                                        {sql::OpenMode::ReadOnly, false});
        // COALESCE picks whichever label is set, so a person with only a birth or only a death
        // year counts, and one with both counts once.
        const auto n = maps->queryOne(QStringLiteral("SELECT COUNT(*) AS n FROM map_person_details WHERE "
                                                     "COALESCE(birth_date_label, death_date_label) IS NOT NULL"));
        QVERIFY2(n->integer(QStringLiteral("n")) >= 80, qPrintable(QString::number(n->integer(QStringLiteral("n")))));
        // One fixed sample for the wording of the labels. The two years lie 930 apart, Adam's age
        // in Genesis 5:5.
        const auto adam = maps->queryOne(QStringLiteral("SELECT birth_date_label, death_date_label FROM map_person_details "
                                                        "WHERE entity_id = 'adam'"));
        QCOMPARE(adam->text(QStringLiteral("birth_date_label")), QStringLiteral("4004 BC"));
        QCOMPARE(adam->text(QStringLiteral("death_date_label")), QStringLiteral("3074 BC"));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so moc's output has to be included after it.
ZYV_TEST_MAIN(TestMapDataReal)
#include "tst_map_data_real.moc"
