/*
 * Checks searches over a full corpus database against counts made by separate SQL, and the two
 * search plans against each other. One SearchBench, opened in initTestCase, serves the whole run,
 * and its worker also runs the checking SQL. A test row gives the query text and usually a mode;
 * the test searches, compares the session's total or stored matches, and disposes the session.
 * Without the database file the whole run is skipped.
 */
#include "search_test_support.h"

#include "support/test_home.h"

#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTest>

using namespace zyv;
using zyv::test::runTask;
using zyv::test::searchQuery;

namespace {

// The words of one Strong's family, counted without the search's own key conditions.
QString familyWords(const char* key)
{
    // The key is rebuilt as its upper-case letter plus the digits cast to an integer, so H0430 and
    // H430A both become H430. The cast stops at the first non-digit, so the two GLOB conditions
    // demand that digits alone remain once trailing letters are cut: the first refuses an empty
    // rest, the second a value such as "430, H1", which would otherwise also cast to 430.
    return QStringLiteral("SELECT book_id, chapter, verse FROM verse_words WHERE UPPER(SUBSTR(strongs_key,1,1))"
                          "||CAST(CAST(SUBSTR(strongs_key,2) AS INTEGER) AS TEXT)='%1' AND RTRIM(UPPER(SUBSTR("
                          "strongs_key,2)),'ABCDEFGHIJKLMNOPQRSTUVWXYZ') GLOB '[0-9]*' AND RTRIM(UPPER(SUBSTR("
                          "strongs_key,2)),'ABCDEFGHIJKLMNOPQRSTUVWXYZ') NOT GLOB '*[^0-9]*'")
        .arg(QLatin1String(key));
}

// Two matching words in one verse give two equal rows, so DISTINCT is needed to count verses and
// not words. The subquery also lets the callers pass two selects joined by INTERSECT, UNION or
// EXCEPT.
QString verseCount(const QString& refs)
{
    return QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT book_id, chapter, verse FROM (%1))").arg(refs);
}

QString textVerses(const char* term)
{
    // Only %1 is replaced and the percent signs around it stay, so "light" gives '%light%'. It
    // matches inside words too: "the" also counts a verse that has only "then".
    return QStringLiteral("SELECT book_id, chapter, verse FROM bible_verses WHERE normalized_web LIKE '%%1%' OR "
                          "normalized_kjv LIKE '%%1%' OR normalized_original LIKE '%%1%'")
        .arg(QLatin1String(term));
}

} // namespace

// The totals of the benchmark's searches against counts made by plain SQL of their own.
class TestSearchRealCorpus : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_path = qEnvironmentVariable("ZYV_DATA_DIR") + QStringLiteral("/assets/db/zyv.sqlite");
        if (!QFileInfo(m_path).isFile())
            QSKIP(qPrintable(QStringLiteral("real corpus not built at %1: run scripts/build-corpus").arg(m_path)));
        // Reached only when the file exists. A skip in initTestCase keeps Qt from running the test
        // functions, so none of them meets a null bench.
        m_bench = std::make_unique<test::SearchBench>(m_path);
    }

    void totals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("count");
        const int v = int(SearchMode::verses), w = int(SearchMode::words);
        // INTERSECT compares references, not columns, so a verse counts even if one word is found
        // in its web text and the other only in its kjv text.
        QTest::newRow("v_and") << "light AND darkness" << v
                               << verseCount(textVerses("light") + " INTERSECT " + textVerses("darkness"));
        QTest::newRow("v_common") << "the" << v << verseCount(textVerses("the"));
        QTest::newRow("v_keys_or") << "strongs:H216 OR strongs:H2822" << v
                                   << verseCount(familyWords("H216") + " UNION " + familyWords("H2822"));
        // EXCEPT drops a verse as soon as one of its words belongs to H2822, however many H216
        // words it has.
        QTest::newRow("v_not") << "strongs:H216 NOT strongs:H2822" << v
                               << verseCount(familyWords("H216") + " EXCEPT " + familyWords("H2822"));
        QTest::newRow("v_keys_and") << "strongs:H430 AND strongs:H3068" << v
                                    << verseCount(familyWords("H430") + " INTERSECT " + familyWords("H3068"));
        // Words mode counts matching words, so there is no DISTINCT here: a verse with two H430
        // words adds 2.
        QTest::newRow("w_key") << "H430" << w << QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(familyWords("H430"));
        QTest::newRow("w_common") << "the" << w
                                  << QStringLiteral("SELECT COUNT(*) FROM verse_words WHERE normalized_gloss LIKE '%the%'");
        QTest::newRow("w_morph") << "morphology:HVqp3ms" << w
                                 << QStringLiteral("SELECT COUNT(*) FROM verse_words WHERE normalized_morphology LIKE "
                                                   "'%hvqp3ms%'");
    }
    void totals()
    {
        QFETCH(QString, text);
        QFETCH(int, mode);
        QFETCH(QString, count);
        const int expected = runTask(m_bench->worker->run(
            [count](sql::Database& db) { return int(db.queryOne(count)->at(0).toLongLong()); }));
        // Without this, a count of 0 would agree with a search that finds nothing, and the row
        // would prove nothing.
        QVERIFY(expected > 0);
        auto s = m_bench->search(searchQuery(text, static_cast<SearchMode>(mode)));
        QCOMPARE(s->total(), expected);
        runTask(s->dispose());
    }

    // Words, field "all": a key among the terms finds that key and its senses, never the keys
    // that merely begin with its digits.
    void keyTermsInWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("othersToo");   // the other side of an OR finds other keys
        QTest::newRow("word and key") << "god H430" << false;
        QTest::newRow("key or word") << "H430 OR light" << true;
    }
    void keyTermsInWords()
    {
        QFETCH(QString, text);
        QFETCH(bool, othersToo);
        auto s = m_bench->search(searchQuery(text, SearchMode::words));
        const auto stored = m_bench->stored(*s);
        QVERIFY(!stored.empty());
        QStringList ids;
        for (const auto& [id, score] : stored)
            ids << QString::number(id);
        // Goes from the stored word ids back to the keys of those words, with the number of found
        // words for each key.
        const auto keys = runTask(m_bench->worker->run([ids](sql::Database& db) {
            QMap<QString, int> out;
            for (const auto& row : db.query(QStringLiteral("SELECT strongs_key, COUNT(*) FROM verse_words WHERE word_id "
                                                           "IN (%1) GROUP BY strongs_key").arg(ids.join(u','))))
                out.insert(row.at(0).toString(), int(row.at(1).toLongLong()));
            return out;
        }));
        // Allows leading zeros and a sense suffix: H0430A belongs to the family, while H4300 does
        // not because a digit follows 430.
        static const QRegularExpression family(QStringLiteral("^H0*430[A-Za-z]*$"));
        int familyWords = 0;
        for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
            // For "god H430" a word outside the family fails the test. For "H430 OR light" other
            // keys may come from light, but one that starts with H430, such as H4300, still fails.
            if (family.match(it.key()).hasMatch())
                familyWords += it.value();
            else
                QVERIFY2(othersToo && !it.key().startsWith(QStringLiteral("H430")),
                         qPrintable(it.key() + QStringLiteral(" found by ") + text));
        }
        QVERIFY(familyWords > 0);
        runTask(s->dispose());
    }

    // The narrowed plan hands whole boolean queries to the full-text index, as one expression, with
    // prefix queries for runs of tokens: it must store exactly what the plain candidate queries do.
    void narrowedPlanStoresWhatThePlainOneDoes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mode");
        const int v = int(SearchMode::verses), w = int(SearchMode::words);
        QTest::newRow("and, prefix runs") << "light AND darkness" << v;
        QTest::newRow("wildcard and plain") << "lov* god" << v;
        QTest::newRow("or inside and") << "(light OR lamp) AND (dark* OR night)" << v;
        QTest::newRow("english field") << "english:delight AND soul" << v;
        QTest::newRow("and with a key") << "strongs:H430 AND heaven" << v;
        QTest::newRow("hebrew") << "אור AND חשך" << v;
        QTest::newRow("greek or") << "λογος OR ρημα" << v;
        QTest::newRow("words wildcard") << "λογ*" << w;
        QTest::newRow("words and") << "bless* AND H1288" << w;
    }
    void narrowedPlanStoresWhatThePlainOneDoes()
    {
        QFETCH(QString, text);
        QFETCH(int, mode);
        const SearchQuery q = searchQuery(text, static_cast<SearchMode>(mode));
        // Empty until the first pass has stored the asWritten result, which the second pass then
        // compares with.
        std::optional<std::vector<std::pair<int64_t, int>>> plain;
        for (const SearchPlan plan : {SearchPlan::asWritten, SearchPlan::narrowed}) {
            // The query itself carries no plan, so the scope must exist before the search starts.
            // It ends with the pass.
            test::PlanScope scope(plan);
            auto s = m_bench->search(q);
            const auto stored = m_bench->stored(*s);
            // Disposed before the comparison, because a failing QCOMPARE returns at once and would
            // leave the session open.
            runTask(s->dispose());
            if (plain)
                QCOMPARE(stored, *plain);
            else
                plain = stored;
        }
        // Two empty results would also be equal, so the query has to find something in this
        // corpus.
        QVERIFY2(!plain->empty(), qPrintable(text));
    }

private:
    // Members are destroyed in reverse order, so the bench goes before the test home declared
    // ahead of it.
    test::TestHome m_home;
    QString m_path;
    std::unique_ptr<test::SearchBench> m_bench;
};

ZYV_QTEST_GUILESS_MAIN(TestSearchRealCorpus)
#include "tst_search_real_corpus.moc"
