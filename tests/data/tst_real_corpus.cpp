// Checks on the real corpus built by scripts/build-corpus; skipped when it has not been built.
#include "support/test_home.h"

#include "models/pinned_morph_ids.h"
#include "platform/sqlite/database.h"

#include <QFileInfo>
#include <QTest>

using namespace zyv;

// Checks a built SQLite corpus read-only: the columns and tables that must exist, fixed word and
// verse counts, the words of two known verses, and the match between morphology codes, their
// interpreter rows and the pinned ids. initTestCase opens the database once and keeps it in m_db,
// which column() and count() query for the other slots. If the file is missing, the skip in
// initTestCase makes Qt Test pass over the remaining slots, so none of them meets a null m_db. The
// slots only read, so their order among themselves does not matter.
class TestRealCorpus : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<sql::Database> m_db;
    // Values come back in the row order of the query, so a caller that compares lists has to put
    // an ORDER BY in its SQL.
    QStringList column(const QString& sqlText, const QString& name)
    {
        QStringList out;
        for (const auto& r : m_db->query(sqlText))
            out << r.text(name);
        return out;
    }
    // The statement must name its number n and yield a row, since the row is dereferenced at once.
    // COUNT(*) yields one even for an empty table.
    int64_t count(const QString& sqlText) { return m_db->queryOne(sqlText)->integer(QStringLiteral("n")); }

private slots:
    void initTestCase()
    {
        const QString path = qEnvironmentVariable("ZYV_DATA_DIR") + QStringLiteral("/assets/db/zyv.sqlite");
        if (!QFileInfo(path).isFile())
            QSKIP(qPrintable(QStringLiteral("real corpus not built at %1: run scripts/build-corpus").arg(path)));
        m_db = sql::Database::open(path, {sql::OpenMode::ReadOnly});
    }

    void openingProbePasses()
    {
        const auto lex = m_db->tableColumns(QStringLiteral("lexicon_entries"));
        for (const char* c : {"root", "syn_pattern", "dia_pattern", "lxx"})
            QVERIFY2(std::find(lex.begin(), lex.end(), QString::fromLatin1(c)) != lex.end(), c);
        // TRIM makes a pattern of blanks count as missing, so at least one entry must carry both
        // patterns with real content.
        QVERIFY(count(QStringLiteral("SELECT COUNT(*) AS n FROM lexicon_entries WHERE corpus_id = 1 AND syn_pattern IS NOT NULL"
                                     " AND TRIM(syn_pattern) <> '' AND dia_pattern IS NOT NULL AND TRIM(dia_pattern) <> ''")) > 0);
        for (const char* t : {"languages", "text_versions", "corpus_text_versions", "bible_verses", "bible_verse_fts",
                              "verse_word_fts", "version_sources", "version_source_verses", "version_source_tokens",
                              "version_verse_mappings", "lexicon_search_terms"})
            QVERIFY2(m_db->hasTable(QString::fromLatin1(t)), t);
        const auto mci = m_db->tableColumns(QStringLiteral("morph_code_interpreter"));
        for (const char* c : {"source_system", "raw_code", "language_code", "part_of_speech_code", "proper_type_code",
                              "is_proper_name", "is_location", "is_person"})
            QVERIFY2(std::find(mci.begin(), mci.end(), QString::fromLatin1(c)) != mci.end(), c);
    }

    void genesisOneOne()
    {
        const QStringList keys = column(QStringLiteral("SELECT strongs_key FROM verse_words WHERE book_id=1 AND chapter=1"
                                                       " AND verse=1 ORDER BY word_num"), QStringLiteral("strongs_key"));
        // H853 stands in the verse twice, so the ordered list is compared with its repeats, not a
        // set of keys.
        QCOMPARE(keys, (QStringList{"H7225", "H1254A", "H430", "H853", "H8064", "H853", "H776"}));
    }

    void johnOneOne()
    {
        const QStringList words = column(QStringLiteral("SELECT original_word FROM verse_words WHERE book_id=43 AND chapter=1"
                                                        " AND verse=1 ORDER BY word_num"), QStringLiteral("original_word"));
        QCOMPARE(words.size(), 17);
        // QString compares code units, so these literals must use the same accents and composed
        // letters as the corpus text.
        QCOMPARE(words.mid(0, 2), (QStringList{QStringLiteral("Ἐν"), QStringLiteral("ἀρχῇ")}));
    }

    void counts()
    {
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS n FROM verse_words WHERE corpus_id=1")), 305507);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS n FROM verse_words WHERE corpus_id=2")), 137554);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS n FROM bible_verses WHERE corpus_id=1")), 23213);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS n FROM bible_verses WHERE corpus_id=2")), 7927);
        QCOMPARE(count(QStringLiteral("SELECT total_frequency AS n FROM strongs_summary WHERE strongs_key='G2316'")), 1307);
        // Words count by their read form (qere, e.g. 1 Kings 1:47), one more than the
        // written-form figure of 2,598.
        QCOMPARE(count(QStringLiteral("SELECT total_frequency AS n FROM strongs_summary WHERE strongs_key='H430'")), 2599);
        const int64_t keyed = count(QStringLiteral("SELECT COUNT(*) AS n FROM verse_words WHERE corpus_id=2 AND strongs_key IS NOT NULL"));
        // Whole-number form of at least 99.5 percent: 137554 * 995 is 136866230, so 136867 keyed
        // words pass and 136866 fail.
        QVERIFY(keyed * 1000 >= 137554 * 995);
    }

    // The shipped indexes are merged: a prefix term is then one b-tree lookup, not one per segment.
    void fullTextIndexesAreOneSegment()
    {
        // Rows of an FTS5 _idx table carry the id of their segment, so the distinct ids count the
        // segments.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(DISTINCT segid) AS n FROM bible_verse_fts_idx")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(DISTINCT segid) AS n FROM verse_word_fts_idx")), 1);
    }

    void everyCodeHasAnInterpreterRow()
    {
        // Corpus 1 must find its code under OT_WORD and other corpora under NT_WORD. A code known
        // only under the wrong source system therefore counts as missing.
        QCOMPARE(count(QStringLiteral(
                     "SELECT COUNT(*) AS n FROM (SELECT DISTINCT corpus_id, morphology FROM verse_words WHERE morphology IS NOT NULL) w"
                     " WHERE NOT EXISTS (SELECT 1 FROM morph_code_interpreter m WHERE m.raw_code = w.morphology AND m.source_system ="
                     " CASE WHEN w.corpus_id = 1 THEN 'OT_WORD' ELSE 'NT_WORD' END)")),
                 0);
    }

    void pinnedIdsKept()
    {
        for (const auto& r : m_db->query(QStringLiteral("SELECT id, source_system, raw_code FROM morph_code_interpreter"))) {
            const auto pinned = pinnedMorphId(r.text(QStringLiteral("source_system")), r.text(QStringLiteral("raw_code")));
            const int id = static_cast<int>(r.integer(QStringLiteral("id")));
            // The check runs both ways: a pinned code must have its own id, and an unpinned code
            // must stay outside the reserved range, so that a new code cannot take an id meant for
            // another.
            if (pinned)
                QCOMPARE(id, *pinned);
            else
                QVERIFY2(!isInPinnedMorphIdRange(id), qPrintable(r.text(QStringLiteral("raw_code"))));
        }
    }

    void keysAreCanonical()
    {
        // GLOB refuses a zero after the letter, so H0430 is counted and H430 is not. The UPPER
        // comparison catches keys such as h430 or H1254a.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS n FROM verse_words WHERE strongs_key IS NOT NULL AND"
                                      " (strongs_key <> UPPER(strongs_key) OR strongs_key GLOB '[HG]0*')")), 0);
    }
};

ZYV_TEST_MAIN(TestRealCorpus)
#include "tst_real_corpus.moc"
