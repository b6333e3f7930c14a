// Two builds of the corpus from the same sources write the same rows, whatever order the
// process's hashes happen to walk in.
#include "support/test_home.h"

#include "corpus_builder_state.h"
#include "data/corpus_schema.h"
#include "platform/sqlite/database.h"

#include <QCryptographicHash>
#include <QHashSeed>
#include <QTest>

using namespace zyv;
using namespace zyv::corpus;

namespace {

// Every row of the tables the stages write, in id order, one line each.
QStringList tableRows(sql::Database& db, const QString& table, const QString& idColumn)
{
    QStringList out;
    // The cells follow the table's own column order, so a column added to the schema joins the
    // comparison without a change here.
    const auto columns = db.tableColumns(table);
    auto stmt = db.prepare(QStringLiteral("SELECT * FROM %1 ORDER BY %2")
                               .arg(sql::quoteIdentifier(table), sql::quoteIdentifier(idColumn)));
    while (auto row = stmt.next()) {
        QStringList cells;
        for (const QString& c : columns)
            cells << row->text(c);
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// What one run leaves behind, as plain text, so that it can still be compared after the run's
// database is gone.
struct StageRows {
    QStringList lexicon, interpreter;
};

// Each run gets its own database and builder, so the second cannot pick up rows from the first.
// The tables have to exist before the stages write to them.
StageRows runStages()
{
    auto db = sql::Database::openInMemory();
    corpus_schema::createTables(*db);
    BuildOptions options;
    detail::Builder(options).writeLexiconAndInterpreter(*db);
    return {tableRows(*db, QStringLiteral("lexicon_entries"), QStringLiteral("lexicon_id")),
            tableRows(*db, QStringLiteral("morph_code_interpreter"), QStringLiteral("id"))};
}

} // namespace

class TestCorpusReproducible : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test row, failed ones included, so a fixed seed set by one test does not
    // carry over into the next.
    void cleanup() { QHashSeed::resetRandomGlobalSeed(); }

    void mostFrequentCode_data()
    {
        QTest::addColumn<QStringList>("codes");   // one entry per occurrence
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing counted") << QStringList() << "";
        QTest::newRow("one code") << QStringList{"G:V"} << "G:V";
        QTest::newRow("clear majority") << QStringList{"G:N", "G:A", "G:N"} << "G:N";
        QTest::newRow("tie of two") << QStringList{"G:N", "G:A"} << "G:A";
        QTest::newRow("tie of two, seen the other way") << QStringList{"G:A", "G:N"} << "G:A";
        // V and P both occur twice and P sorts first. D sorts before both but occurs once: the
        // count decides first and the text only among equals.
        QTest::newRow("tie above a lower count")
            << QStringList{"G:X", "G:V", "G:V", "G:P", "G:P", "G:D"} << "G:P";
        // The tie is settled as text, not as a number: "G5207" comes before "G846" because 5 sorts
        // before 8.
        QTest::newRow("key votes") << QStringList{"G5207", "G846", "G5207", "G846"} << "G5207";
    }
    void mostFrequentCode()
    {
        QFETCH(QStringList, codes);
        QFETCH(QString, expected);
        // The same counts under two hash seeds: the walk differs, the choice may not.
        for (const bool deterministic : {true, false}) {
            if (deterministic)
                QHashSeed::setDeterministicGlobalSeed();
            else
                QHashSeed::resetRandomGlobalSeed();
            QHash<QString, int> counts;
            for (int i = 0; i < 64; ++i)   // filler buckets, so that two seeds order the ties apart
                counts.insert(QStringLiteral("Z%1").arg(i), 0);
            // The fillers stay at 0 while each real code reaches at least 1. In the row with no
            // codes only zeros are left, and the expected answer is empty, not a filler.
            for (const QString& c : codes)
                counts[c] += 1;
            QCOMPARE(detail::mostFrequentCode(counts), expected);
        }
    }

    // The number is compared first and the letter after it. A plain text sort would put H10 and
    // H100 before H2.
    void strongsOrder()
    {
        QStringList keys{"H10", "H2", "H1254B", "H1254", "H1254A", "H9999", "H100"};
        std::sort(keys.begin(), keys.end(), detail::strongsKeyLess);
        QCOMPARE(keys, (QStringList{"H2", "H10", "H100", "H1254", "H1254A", "H1254B", "H9999"}));
    }

    void realSourcesTwice()
    {
        if (!QFileInfo::exists(SourcePaths().kjv()))
            QSKIP("the open data sources (bibledit-data) are not installed");
        test::TestHome home;
        QHashSeed::setDeterministicGlobalSeed();
        const StageRows first = runStages();
        QHashSeed::resetRandomGlobalSeed();
        const StageRows second = runStages();
        // Two empty results would be equal as well; this makes sure the stages really wrote the
        // lexicon.
        QVERIFY(first.lexicon.size() > 14000);
        QCOMPARE(first.lexicon.size(), second.lexicon.size());
        // Goes row by row to report the first difference, cut to 200 characters a side, where
        // comparing the lists whole would say little about rows this long.
        for (qsizetype i = 0; i < first.lexicon.size(); ++i)
            if (first.lexicon[i] != second.lexicon[i])
                QFAIL(qPrintable(QStringLiteral("lexicon row %1 differs:\n%2\n%3")
                                     .arg(i + 1)
                                     .arg(first.lexicon[i].left(200), second.lexicon[i].left(200))));
        QCOMPARE(first.interpreter, second.interpreter);
    }
};

ZYV_TEST_MAIN(TestCorpusReproducible)
#include "tst_corpus_reproducible.moc"
