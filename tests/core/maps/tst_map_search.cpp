// The map search's three paths and the best entity for Strong's keys.
#include "core/maps/sqlite_historical_map_query_repository.h"
#include "support/fixture_maps.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace tst_map_search {

namespace {

// Each call opens its own read-only connection, so a test cannot change the fixture file it shares
// with the others, and nothing a repository remembers passes from one data row to the next.
std::shared_ptr<SqliteHistoricalMapQueryRepository> queriesOver(const QString& path)
{
    return std::make_shared<SqliteHistoricalMapQueryRepository>(std::make_shared<DbWorker>(
        sql::Database::open(path, {sql::OpenMode::ReadOnly, false})));
}

// Keeps the order of the hits, so comparing the result with an expected list checks the ranking as
// well as the set of entities found.
QStringList idsOf(const std::vector<HistoricalMapSearchHit>& hits)
{
    QStringList out;
    for (const auto& h : hits)
        out << h.entityId;
    return out;
}

} // namespace

// Three fixture databases are written once and then only read: one complete, one without the
// full-text index, one without descriptors. search() takes no flag for the path to use, so a test
// picks the path by the file it opens and by the form of the query.
class TestMapSearch : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_full, m_noFts, m_noDescriptors;

private slots:
    void initTestCase()
    {
        m_full = m_dir.filePath(QStringLiteral("full.sqlite"));
        m_noFts = m_dir.filePath(QStringLiteral("nofts.sqlite"));
        m_noDescriptors = m_dir.filePath(QStringLiteral("nodesc.sqlite"));
        writeFixtureMapsDatabase(m_full);
        // The last two fields of the options decide which part is left out: here the full-text
        // index, in the next call the descriptors. Everything else is alike, so a different answer
        // comes from that part alone.
        writeFixtureMapsDatabase(m_noFts, {QStringLiteral("1"), QStringLiteral("rev-1"), false, true});
        writeFixtureMapsDatabase(m_noDescriptors, {QStringLiteral("1"), QStringLiteral("rev-1"), true, false});
    }

    // The key form is a capital letter, the number padded to four digits and, if there is one, a
    // capital sense letter. Leading zeros do not count: h00430 has five digits, but its number 430
    // still fits as H0430.
    void strongKeyForm_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("key");   // empty: not a key
        QTest::newRow("plain") << "H430" << "H0430";
        QTest::newRow("blank inside, lower case") << "h 430" << "H0430";
        QTest::newRow("padded") << "H0430" << "H0430";
        QTest::newRow("over-padded") << "h00430" << "H0430";
        // Here all five digits are significant, so the number cannot be written with four and the
        // query is treated as ordinary text.
        QTest::newRow("five digits") << "H12345" << "";
        QTest::newRow("sense letter") << "H1254a" << "H1254A";
        QTest::newRow("Greek") << "G00025" << "G0025";
        // Begins with H as a Hebrew key does, but no number follows, so a place name must not be
        // taken for a key.
        QTest::newRow("a word") << "Hebron" << "";
    }
    void strongKeyForm()
    {
        QFETCH(QString, query);
        QFETCH(QString, key);
        // A query that is no key gives an empty optional. It is turned into a null QString, which
        // Qt compares as equal to the empty text in the table.
        QCOMPARE(SqliteHistoricalMapQueryRepository::normalizedSearchStrongKey(query).value_or(QString()), key);
    }

    void exactKeyLookup()
    {
        auto queries = queriesOver(m_full);
        const QStringList expected{"jerusalem", "jerusalem_temple"};   // key order, then type, then label
        // All four spellings come down to H0430, so each must give the same entities in the same
        // order.
        for (const QString& q : {QStringLiteral("H430"), QStringLiteral("h 430"), QStringLiteral("H0430"), QStringLiteral("h00430")})
            QCOMPARE(idsOf(runTask(queries->search(q, 40))), expected);
        const auto hits = runTask(queries->search(QStringLiteral("H430"), 40));
        // front() needs at least one hit. The loop above has already compared the ids for this
        // query, and a failed QCOMPARE leaves the function before this line.
        QCOMPARE(hits.front().descriptor.value_or(QString()), QStringLiteral("City of David"));
        QCOMPARE(hits.front().startYear, std::optional<int>(-1000));
        // H12345 is no key: it goes to the full-text search, which has no such term.
        QVERIFY(runTask(queries->search(QStringLiteral("H12345"), 40)).empty());
    }

    // Each word is folded, put in double quotes, given a star for prefix matching and joined to
    // the others with AND. The quotes matter: a bare OR or AND would be read by FTS5 as an
    // operator.
    void ftsQueryText_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("fts");
        QTest::newRow("two words") << "King David" << "\"king\"* AND \"david\"*";
        QTest::newRow("operators are words") << "OR hill" << "\"or\"* AND \"hill\"*";
        // A double quote passed through as it is would end the quoted term early and break the
        // expression, so it separates words instead: a and b become two terms.
        QTest::newRow("punctuation splits") << "a\"b" << "\"a\"* AND \"b\"*";
        // The vowel points are combining marks and are dropped, leaving the bare letters, so
        // pointed and unpointed spellings lead to the same term.
        QTest::newRow("pointed Hebrew folded") << QString::fromUtf8("יְרוּשָׁלַםִ") << QString::fromUtf8("\"ירושלם\"*");
        QTest::newRow("Greek accents folded") << QString::fromUtf8("Ἱεροσόλυμα") << QString::fromUtf8("\"εροσολυμα\"*");
        QTest::newRow("Greek unaccented") << QString::fromUtf8("ΙΕΡΟΣΟΛΥΜΑ") << QString::fromUtf8("\"ιεροσολυμα\"*");
        // Without a single letter or digit the expression is empty. The search rows with only
        // blanks and punctuation expect no hits for such a query.
        QTest::newRow("no term") << " -- " << "";
    }
    void ftsQueryText()
    {
        QFETCH(QString, query);
        QFETCH(QString, fts);
        QCOMPARE(SqliteHistoricalMapQueryRepository::ftsQuery(query), fts);
    }

    void search_data()
    {
        QTest::addColumn<bool>("fullText");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("ids");
        // Every row in the loop is added twice with the same expected ids, so the LIKE path has to
        // give the same hits in the same order as the full-text path.
        for (bool fts : {true, false}) {
            const char* path = fts ? "fts" : "like";
            QTest::addRow("%s: exact label first, then prefix", path) << fts << "Jerusalem"
                                                                     << QStringList{"jerusalem", "jerusalem_temple"};
            QTest::addRow("%s: prefix of a word", path) << fts << "jeru" << QStringList{"jerusalem", "jerusalem_temple"};
            QTest::addRow("%s: alias", path) << fts << "ephrath" << QStringList{"bethlehem"};
            QTest::addRow("%s: OR is a word", path) << fts << "or hill" << QStringList{"oreb"};
            QTest::addRow("%s: AND is a word", path) << fts << "AND" << QStringList{"oreb"};
            QTest::addRow("%s: a double quote", path) << fts << "\"Beth" << QStringList{"bethlehem"};
            // One term matches the alias and the other a different column. The terms must
            // therefore be looked for across the whole row, not all within one column.
            QTest::addRow("%s: terms in different columns", path) << fts << "ephrath 35" << QStringList{"bethlehem"};
            // With no terms there is no condition left to filter by, and the answer has to be an
            // empty list, not every entity.
            QTest::addRow("%s: blank and punctuation", path) << fts << " ?! " << QStringList{};
        }
        // The percent sign and the underscore are wildcards in LIKE. Taken as such, 0_ would match
        // a 0 followed by any character; the empty result in the next row shows that it does not.
        // These rows are run on the LIKE path alone.
        QTest::newRow("like: % is literal") << false << "50%" << QStringList{"oreb"};
        QTest::newRow("like: _ is literal") << false << "0_" << QStringList{};
    }
    void search()
    {
        QFETCH(bool, fullText);
        QFETCH(QString, query);
        QFETCH(QStringList, ids);
        auto queries = queriesOver(fullText ? m_full : m_noFts);
        QCOMPARE(idsOf(runTask(queries->search(query, 40))), ids);
    }

    void limitAndNoDescriptors()
    {
        auto queries = queriesOver(m_noDescriptors);
        // The same word finds two entities in the complete fixture. A limit of 1 must keep the
        // better ranked one, and the absent descriptors must leave the field empty without failing
        // the search.
        const auto hits = runTask(queries->search(QStringLiteral("jerusalem"), 1));
        QCOMPARE(idsOf(hits), QStringList{"jerusalem"});
        QVERIFY(!hits.front().descriptor);
    }

    void missingFtsFallsBackToLike_data()
    {
        QTest::addColumn<QString>("damage");
        // The index's table gone, and a table whose module this SQLite lacks ("no such module").
        QTest::newRow("no such table") << "DROP TABLE map_search_fts";
        // With writable_schema on, the row can be put into sqlite_master by hand; root page 0 is
        // what a virtual table has. The table is then listed in the schema, so a check for its
        // name would succeed, and the error comes up when a statement uses it.
        QTest::newRow("no such module")
            << "DROP TABLE map_search_fts; PRAGMA writable_schema = ON; "
               "INSERT INTO sqlite_master(type, name, tbl_name, rootpage, sql) VALUES ('table', 'map_search_fts', "
               "'map_search_fts', 0, 'CREATE VIRTUAL TABLE map_search_fts USING fts5x(entity_id, label)'); "
               "PRAGMA writable_schema = OFF;";
    }
    void missingFtsFallsBackToLike()
    {
        QFETCH(QString, damage);
        // The row's tag becomes part of the file name, for example damaged-no_such_table.sqlite,
        // so each kind of damage starts from a newly written fixture.
        const QString path = m_dir.filePath(QStringLiteral("damaged-%1.sqlite").arg(QTest::currentDataTag()).replace(' ', '_'));
        writeFixtureMapsDatabase(path);
        sql::Database::open(path)->execScript(damage);
        // Opened after the damage is done, so this connection reads the altered schema. Both
        // queries go to the same object, so the fallback has to work again after the first
        // failure.
        auto queries = queriesOver(path);
        QCOMPARE(idsOf(runTask(queries->search(QStringLiteral("yerushalayim"), 40))), QStringList{"jerusalem"});
        QCOMPARE(idsOf(runTask(queries->search(QStringLiteral("beth"), 40))), QStringList{"bethlehem"});
    }

    void targetForStrongsKeys_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("type");
        // H1732 belongs to david and comes first in the list, yet jerusalem wins: the type of the
        // entity counts for more than the position of its key.
        QTest::newRow("place over person") << QStringList{"H1732", "H3389"} << "jerusalem" << "place";
        // The key is trimmed and brought to its normal form before the lookup: " h3063 " is looked
        // up as H3063.
        QTest::newRow("region over person") << QStringList{" h3063 "} << "judah" << "region";
        QTest::newRow("located first, then sort order") << QStringList{"H0430"} << "jerusalem" << "place";
        QTest::newRow("a person") << QStringList{"H1732"} << "david" << "person";
        QTest::newRow("unknown") << QStringList{"H9999"} << "" << "";
        // Blank keys are dropped, which leaves the same case as an empty list: no target.
        QTest::newRow("only blanks") << QStringList{" ", ""} << "" << "";
        QTest::newRow("none") << QStringList{} << "" << "";
    }
    void targetForStrongsKeys()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, id);
        QFETCH(QString, type);
        auto queries = queriesOver(m_full);
        const auto target = runTask(queries->targetForStrongsKeys(keys));
        // No target is compared as two null strings, equal to the empty texts in the table.
        QCOMPARE(target ? target->entityId : QString(), id);
        QCOMPARE(target ? target->entityType : QString(), type);
    }
};

ZYV_TEST_MAIN(TestMapSearch)
} // namespace tst_map_search
#include "tst_map_search.moc"
