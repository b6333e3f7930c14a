// The fixture corpus that other tests build on: written with the real schema, passing the
// corpus opening probe, with its pinned interpreter ids in place.
#include "support/fixture_corpus.h"
#include "support/test_home.h"

#include "data/corpus_schema.h"
#include "models/pinned_morph_ids.h"
#include "platform/json/json.h"
#include "platform/sqlite/database.h"
#include "utils/search_text.h"

#include <QTemporaryDir>
#include <QTest>

using namespace zyv;

// Only the first test needs a database, and it writes its own into a temporary directory that is
// removed when the test returns. The others check the pinned code table and the text folding
// directly.
class TestFixtureCorpus : public QObject {
    Q_OBJECT
private slots:
    void writesProbeReadyCorpus()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("zyv.sqlite"));
        test::writeFixtureCorpus(path);
        auto db = sql::Database::open(path, {sql::OpenMode::ReadOnly});
        for (const QString& t : corpus_schema::tableNames())
            QVERIFY2(db->hasTable(t), qPrintable(t));
        // One row must have both patterns filled in. In SQL a comparison with NULL isn't true, so
        // rows with a NULL pattern drop out along with the blank ones.
        QVERIFY(db->queryOne(QStringLiteral("SELECT COUNT(*) AS n FROM lexicon_entries WHERE corpus_id = 1 AND TRIM(syn_pattern) <> ''"
                                            " AND TRIM(dia_pattern) <> ''"))->integer(QStringLiteral("n")) > 0);
        QCOMPARE(db->queryOne(QStringLiteral("SELECT COUNT(*) AS n FROM verse_words WHERE book_id=1 AND chapter=1 AND verse=1"))
                     ->integer(QStringLiteral("n")), test::kFixtureGenesis11WordCount);
        QCOMPARE(db->queryOne(QStringLiteral("SELECT COUNT(*) AS n FROM verse_words WHERE book_id=43 AND chapter=1 AND verse=1"))
                     ->integer(QStringLiteral("n")), test::kFixtureJohn11WordCount);
        // The same id that pinnedTableInvariants expects for OT_WORD|HVqp3ms, so the written table
        // and the pinned one agree on this code.
        QCOMPARE(db->queryOne(QStringLiteral("SELECT id FROM morph_code_interpreter WHERE source_system='OT_WORD' AND raw_code='HVqp3ms'"))
                     ->integer(QStringLiteral("id")), 2885);
        // The query is in folded form, without the accent and with σ for the final ς, as
        // normalizeSearchText folds λόγος.
        QCOMPARE(db->queryOne(QStringLiteral("SELECT COUNT(*) AS n FROM verse_word_fts WHERE verse_word_fts MATCH 'λογοσ'"))
                     ->integer(QStringLiteral("n")), 3);
        const auto meta = jsonutil::parse(test::fixtureCorpusMetadata(QStringLiteral("2024.01.15"), {QStringLiteral("2023.01.01")}));
        QCOMPARE(QString::fromStdString(meta["sourceRevision"].get<std::string>()), QStringLiteral("2024.01.15"));
        QCOMPARE(meta["supersedesRevisions"].size(), size_t(1));
    }

    void pinnedTableInvariants()
    {
        const auto& codes = pinnedMorphCodes();
        int ot = 0, nt = 0;
        QSet<int> ids;
        for (size_t i = 0; i < codes.size(); ++i) {
            const auto& c = codes[i];
            (c.sourceSystem == QLatin1String("OT_WORD") ? ot : nt) += 1;
            // Ids are unique across both source systems, not just within one.
            QVERIFY2(!ids.contains(c.id), qPrintable(c.code));
            ids.insert(c.id);
            QVERIFY(isInPinnedMorphIdRange(c.id));
            // Neighbours of the same system must rise strictly in both code and id, which also
            // rules out a repeated code side by side. The step from one system to the other is
            // exempt.
            if (i > 0 && codes[i - 1].sourceSystem == c.sourceSystem) {
                QVERIFY(codes[i - 1].code < c.code);
                QVERIFY(codes[i - 1].id < c.id);
            }
        }
        QCOMPARE(ot, 741);
        QCOMPARE(nt, 1136);
        // Samples with fixed ids from both systems. Renumbering the table could keep its order and
        // uniqueness and would still fail here.
        const std::pair<const char*, int> stated[] = {{"OT_WORD|AAabsa", 1}, {"OT_WORD|HVqp3ms", 2885}, {"OT_WORD|Hc", 3071},
                                                      {"NT_WORD|G:A-APF", 3377}, {"NT_WORD|G:N-NSN-LI", 3698},
                                                      {"NT_WORD|G:V-PAI-3S", 4260}, {"NT_WORD|G:X-NSN", 4543}};
        // An unknown key becomes -1, which matches no listed id.
        for (const auto& [key, id] : stated)
            QCOMPARE(pinnedMorphIdForKey(QString::fromLatin1(key)).value_or(-1), id);
        QVERIFY(!pinnedMorphId(u"OT_WORD", u"HVPt3ms"));
        // The first unpinned id is an exclusive bound: it already lies outside the range.
        QVERIFY(!isInPinnedMorphIdRange(kFirstUnpinnedMorphId));
    }

    void folding_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("html and case") << "<b>In the</b> BEGINNING," << "in the beginning";
        QTest::newRow("greek accents") << "λόγος" << "λογοσ";
        // Lower and upper case meet in the same folded word, because ς and Σ both end up as σ.
        QTest::newRow("greek capitals") << "ΛΌΓΟΣ" << "λογοσ";
        QTest::newRow("rough breathing") << "ῥῆμα" << "ρημα";
        // The ᾠ is dropped whole, while the accented ή keeps its base letter.
        QTest::newRow("iota subscript letter") << "ᾠδή" << "δη";
        QTest::newRow("hebrew points") << "בְּרֵאשִׁ֖ית" << "בראשית";
        // The maqaf vanishes without leaving a space, unlike the ASCII hyphen below, which becomes
        // one.
        QTest::newRow("maqaf joins") << "עַל־פְּנֵי" << "עלפני";
        // The é is dropped, not reduced to e.
        QTest::newRow("accented latin") << "café au lait" << "caf au lait";
        QTest::newRow("ascii punctuation") << "cafe-au-lait" << "cafe au lait";
        QTest::newRow("empty") << "" << "";
    }
    void folding()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(normalizeSearchText(in), out);
    }

    void stripGreek()
    {
        // Here ῇ loses its circumflex and its iota subscript but keeps the η, and the space
        // between the words stays.
        QCOMPARE(stripGreekDiacritics(QStringLiteral("ἀρχῇ λόγος")), QStringLiteral("αρχη λογοσ"));
    }
};

ZYV_TEST_MAIN(TestFixtureCorpus)
#include "tst_fixture_corpus.moc"
