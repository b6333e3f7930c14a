// The English side of the real corpus built by scripts/build-corpus: glosses, fragments, psalm
// titles and versification, patterns and transliterations. Skipped when it has not been built.
#include "support/test_home.h"

#include "models/english_fragments.h"
#include "platform/sqlite/database.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <tuple>

using namespace zyv;


// Opens the built corpus once and holds it against values written down here. initTestCase opens
// the database that the tests share through m_db, and they only read it, so apart from that
// opening they do not depend on each other's order. Some tests take one verse or key per data row
// and compare it exactly; the others scan whole tables in SQL or in a loop and expect no offending
// row, or a share above a threshold. The helpers turn a book's abbreviation into its id and read a
// verse either word by word or as one text.
class TestCorpusQuality : public QObject {
    Q_OBJECT

private:
    // Null until initTestCase has opened the file. The helpers and tests use it without a check,
    // which holds because a skip in initTestCase makes QtTest skip the tests as well.
    std::unique_ptr<sql::Database> m_db;

    // The abbreviation has to be spelled as the books table has it, such as "2Cor" without a
    // space: the row is dereferenced without a check.
    int bookId(const QString& abbrev)
    {
        return static_cast<int>(m_db->queryOne(QStringLiteral("SELECT book_id FROM books WHERE abbrev = ?"), {abbrev})
                                    ->integer(QStringLiteral("book_id")));
    }
    // Gives one entry per original word, in word order. A word without English of its own keeps
    // its place as an empty string, so an index in the list is the word's position in the verse. A
    // verse without words gives an empty list.
    QStringList wordColumn(const QString& book, int chapter, int verse, const QString& column)
    {
        // A placeholder can bind a value but not a column name, so the name is pasted into the
        // SQL. This list is what limits the names that get there; a test that reads another column
        // has to add it here.
        static const QStringList allowed = {QStringLiteral("web_fragment"), QStringLiteral("kjv_fragment"),
                                            QStringLiteral("english_ref"), QStringLiteral("gloss")};
        // qFatal ends the whole test program, not just the current row, because an unlisted name
        // is a mistake in the test and not in the corpus.
        if (!allowed.contains(column))
            qFatal("unknown column");
        QStringList out;
        // Without ORDER BY, SQLite promises no row order, and the comparisons with written-out
        // lists depend on it.
        for (const auto& r : m_db->query(QStringLiteral("SELECT %1 AS v FROM verse_words WHERE book_id = ? AND chapter = ?"
                                                        " AND verse = ? ORDER BY word_num")
                                             .arg(column),
                                         {bookId(book), chapter, verse}))
            out << r.text(QStringLiteral("v"));
        return out;
    }
    // Takes the short name of a translation, not a column: "kjv" picks kjv_text and whatever else
    // is passed picks web_text. A verse that is not there gives a null string, which compares
    // equal to an empty one.
    QString verseText(const QString& book, int chapter, int verse, const QString& column)
    {
        const auto r = m_db->queryOne(QStringLiteral("SELECT %1 AS v FROM bible_verses WHERE book_id = ? AND chapter = ?"
                                                     " AND verse = ?")
                                          .arg(column == QLatin1String("kjv") ? QStringLiteral("kjv_text")
                                                                               : QStringLiteral("web_text")),
                                      {bookId(book), chapter, verse});
        return r ? r->text(QStringLiteral("v")) : QString();
    }

private slots:
    // QtTest runs this before the tests. Skipping here skips them all, so a checkout without the
    // built corpus reports a skip and not a row of failures.
    void initTestCase()
    {
        // With ZYV_DATA_DIR unset the path begins at the root, "/assets/db/zyv.sqlite", and
        // normally ends in the skip below, whose message shows the path tried.
        const QString path = qEnvironmentVariable("ZYV_DATA_DIR") + QStringLiteral("/assets/db/zyv.sqlite");
        if (!QFileInfo(path).isFile())
            QSKIP(qPrintable(QStringLiteral("real corpus not built at %1: run scripts/build-corpus").arg(path)));
        // Read-only, so that a test cannot change the corpus it is judging.
        m_db = sql::Database::open(path, {sql::OpenMode::ReadOnly});
    }

    // Each row pairs the per-word column with the whole-verse column of the same translation. The
    // strings go into the SQL as column names, so they must match the schema.
    void joinedFragmentsGiveTheVerseText_data()
    {
        QTest::addColumn<QString>("fragment");
        QTest::addColumn<QString>("text");
        QTest::newRow("WEB") << "web_fragment" << "web_text";
        QTest::newRow("KJV") << "kjv_fragment" << "kjv_text";
    }
    // Collects the fragments of the whole Bible in one pass and compares them with the verse texts
    // in a second, which takes two queries where asking verse by verse would take tens of
    // thousands. The two passes meet on a text key: verse 3 of chapter 1 in book 1 is "1:1:3".
    void joinedFragmentsGiveTheVerseText()
    {
        QFETCH(QString, fragment);
        QFETCH(QString, text);
        QHash<QString, QStringList> fragments;
        // One ordering serves all the verses at once, so word_id has to rise with the word's
        // position inside a verse; otherwise the fragments would be joined in the wrong order.
        for (const auto& r : m_db->query(QStringLiteral("SELECT book_id || ':' || chapter || ':' || verse AS k, %1 AS f"
                                                        " FROM verse_words ORDER BY word_id")
                                             .arg(fragment)))
            fragments[r.text(QStringLiteral("k"))] << r.text(QStringLiteral("f"));
        int verses = 0, equal = 0;
        QStringList examples;
        // The single arg() fills both places marked %1. Verses without a text in this translation
        // are left out, so they count neither as equal nor as different.
        for (const auto& r : m_db->query(QStringLiteral("SELECT book_id || ':' || chapter || ':' || verse AS k, %1 AS t"
                                                        " FROM bible_verses WHERE %1 IS NOT NULL")
                                             .arg(text))) {
            ++verses;
            // A verse that has a text but no words is looked up as an empty list and still counts
            // in the total. Several words may carry the same phrase, as "God created" stands twice
            // in Genesis 1:1, so the join has to say it once for the two sides to agree.
            if (joinedEnglishFragments(fragments.value(r.text(QStringLiteral("k")))) == r.text(QStringLiteral("t")))
                ++equal;
            else if (examples.size() < 5)
                examples << r.text(QStringLiteral("k"));
        }
        // Keeps the share below from passing on nothing: with no verses read, 0 >= 0 would hold.
        QVERIFY(verses > 31000);
        // One verse in a hundred may differ. Of 31100 verses at least 30789 must be equal, so up
        // to 311 can fail to join without failing the test; the message names the first five.
        QVERIFY2(equal >= verses * 0.99, qPrintable(QStringLiteral("%1 of %2 verses; e.g. %3")
                                                        .arg(equal)
                                                        .arg(verses)
                                                        .arg(examples.join(QStringLiteral(", ")))));
    }

    void glosses_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("gloss");
        // The key is also the row's tag, so a failure names the word. Keys are matched exactly,
        // letter included: H1254A and H3820A are looked up as they stand, and the bare number
        // would be a different key.
        const std::pair<const char*, const char*> rows[] = {
            {"G3588", "the"}, {"H430", "God"}, {"G2316", "God"}, {"H1254A", "create"}, {"H559", "say"},
            {"H1961", "be"}, {"G3004", "say"}, {"G2962", "lord"}, {"G846", "he, she, it; self"}, {"G1063", "for"},
            {"G2889", "world"}, {"H853", "(object marker)"}, {"G1473", "I"}, {"H3068", "Yahweh"},
            {"H3820A", "heart"}, {"H5650", "servant"}, {"H6944", "holy"}, {"G2443", "in order that"},
            {"G235", "but"}, {"G4160", "make"}, {"G3767", "therefore"}, {"H6440", "face"}, {"H776", "earth"},
            {"H3027", "hand"}, {"H1697", "word"}, {"G3056", "word"}, {"H7965", "peace"}, {"G4102", "faith"},
            {"G5485", "grace"}, {"G652", "apostle"}, {"G2424", "Jesus"}, {"G2532", "and"}, {"H4428", "king"},
        };
        for (const auto& [k, g] : rows)
            QTest::newRow(k) << QString::fromLatin1(k) << QString::fromUtf8(g);
    }
    void glosses()
    {
        QFETCH(QString, key);
        QFETCH(QString, gloss);
        const auto summary = m_db->queryOne(QStringLiteral("SELECT gloss FROM strongs_summary WHERE strongs_key = ?"), {key});
        // Stops at a key that has no summary, before the row is dereferenced below.
        QVERIFY(summary);
        QCOMPARE(summary->text(QStringLiteral("gloss")), gloss);
    }

    void glossesAgreeAcrossTables()
    {
        // In SQL a NULL compared with a text is neither true nor false, and WHERE would drop the
        // row. COALESCE turns NULL into an empty string, so a gloss missing on one side counts as
        // a difference while NULL and empty count as the same. Words whose key has no summary are
        // not compared, because the join leaves them out.
        const auto words = m_db->queryOne(QStringLiteral(
            "SELECT COUNT(*) AS n FROM (SELECT DISTINCT vw.strongs_key, vw.gloss FROM verse_words vw"
            " JOIN strongs_summary ss ON ss.strongs_key = vw.strongs_key WHERE COALESCE(vw.gloss, '') <> COALESCE(ss.gloss, ''))"));
        QCOMPARE(words->integer(QStringLiteral("n")), int64_t(0));
        // The same comparison one step further, from the summary to its lexicon entry. Together
        // the two zeros mean that a word, its summary and its entry show one gloss wherever the
        // joins connect them.
        const auto lexicon = m_db->queryOne(QStringLiteral(
            "SELECT COUNT(*) AS n FROM strongs_summary ss JOIN lexicon_entries le ON le.lexicon_id = ss.lexicon_id"
            " WHERE COALESCE(le.gloss, '') <> COALESCE(ss.gloss, '')"));
        QCOMPARE(lexicon->integer(QStringLiteral("n")), int64_t(0));
        // Short: a learner's gloss, not a definition.
        const auto longest = m_db->queryOne(QStringLiteral("SELECT MAX(LENGTH(gloss)) AS n FROM strongs_summary"));
        // SQLite's LENGTH counts characters of a text, not bytes, so accented letters do not use
        // up the limit faster.
        QVERIFY(longest->integer(QStringLiteral("n")) <= 40);
    }

    // Each row gives the fragments, one for each original word, and the text they make. An empty
    // string is a word the translation does not render by itself, and a phrase that covers several
    // words is repeated on each of them.
    void knownVerses_data()
    {
        QTest::addColumn<QString>("book");
        QTest::addColumn<int>("chapter");
        QTest::addColumn<int>("verse");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QStringList>("fragments");
        QTest::addColumn<QString>("text");
        QTest::newRow("Gen 1:1 WEB")
            << "Gen" << 1 << 1 << "web_fragment"
            << QStringList{"In the beginning,", "God created", "God created", "the", "heavens", "and the", "earth."}
            << "In the beginning, God created the heavens and the earth.";
        // The same seven Hebrew words as the row above, divided otherwise: the fourth has "the" in
        // the WEB and nothing here, where the article stands with "heaven" on the fifth.
        QTest::newRow("Gen 1:1 KJV")
            << "Gen" << 1 << 1 << "kjv_fragment"
            << QStringList{"In the beginning", "God created", "God created", "", "the heaven", "and", "the earth."}
            << "In the beginning God created the heaven and the earth.";
        QTest::newRow("Gen 1:3 WEB")
            << "Gen" << 1 << 3 << "web_fragment"
            << QStringList{"God said,", "God said,", "“Let there be", "light,”", "and there was", "light."}
            << "God said, “Let there be light,” and there was light.";
        // Covers long shared phrases: of the 25 Greek words three carry "God so loved", four the
        // clause about the Son and the last two "eternal life."; the text has each phrase once.
        QTest::newRow("John 3:16 WEB")
            << "John" << 3 << 16 << "web_fragment"
            << QStringList{"", "For", "God so loved", "God so loved", "God so loved", "", "the world,", "", "",
                           "that he gave his only born Son,", "that he gave his only born Son,",
                           "that he gave his only born Son,", "that he gave his only born Son,", "that", "whoever", "",
                           "believes", "in", "him", "should not", "perish,", "but", "have", "eternal life.",
                           "eternal life."}
            << "For God so loved the world, that he gave his only born Son, that whoever believes in him should not "
               "perish, but have eternal life.";
        QTest::newRow("Ps 3:1 is the title, WEB")
            << "Ps" << 3 << 1 << "web_fragment"
            << QStringList{"A Psalm", "by David,", "when he fled", "", "from Absalom", "his son."}
            << "A Psalm by David, when he fled from Absalom his son.";
        QTest::newRow("Ps 3:1 is the title, KJV")
            << "Ps" << 3 << 1 << "kjv_fragment"
            << QStringList{"A Psalm", "of David,", "when he fled", "from", "Absalom", "his son."}
            << "A Psalm of David, when he fled from Absalom his son.";
        // In the Hebrew numbering this psalm's title takes up two verses, so its parts are
        // expected at 51:1 and 51:2 and the first English verse only at 51:3.
        QTest::newRow("Ps 51:1 first half of the title")
            << "Ps" << 51 << 1 << "web_fragment" << QStringList{"For the Chief Musician.", "A Psalm", "by David,"}
            << "For the Chief Musician. A Psalm by David,";
        QTest::newRow("Ps 51:2 second half of the title, KJV")
            << "Ps" << 51 << 2 << "kjv_fragment"
            << QStringList{"", "", "when Nathan", "the prophet", "", "came unto him, after he had gone in", "", "",
                           "to Bath–sheba."}
            << "when Nathan the prophet came unto him, after he had gone in to Bath–sheba.";
        QTest::newRow("Ps 51:3 is English 51:1")
            << "Ps" << 51 << 3 << "web_fragment"
            << QStringList{"Have mercy on me,", "God,", "according to your loving kindness.", "According to the multitude",
                           "of your tender mercies,", "blot out", "my transgressions."}
            << "Have mercy on me, God, according to your loving kindness. According to the multitude of your tender "
               "mercies, blot out my transgressions.";
    }
    void knownVerses()
    {
        QFETCH(QString, book);
        QFETCH(int, chapter);
        QFETCH(int, verse);
        QFETCH(QString, column);
        QFETCH(QStringList, fragments);
        QFETCH(QString, text);
        // The lists are compared entry by entry, so a phrase that has slipped to the neighbouring
        // word fails here even where the joined text would read the same.
        QCOMPARE(wordColumn(book, chapter, verse, column), fragments);
        // The first three letters of the fragment column name the translation: "web_fragment"
        // becomes "web" and "kjv_fragment" becomes "kjv", the names verseText expects.
        QCOMPARE(verseText(book, chapter, verse, column.left(3)), text);
    }

    // These rows check the WEB text alone, for verses where the text could hold words that are not
    // its own or could begin and end at the wrong place.
    void verseTexts_data()
    {
        QTest::addColumn<QString>("book");
        QTest::addColumn<int>("chapter");
        QTest::addColumn<int>("verse");
        QTest::addColumn<QString>("text");
        // The WEB's speaker headings ("Lover", "Friends") are not verse text, at the start of a
        // verse or inside it.
        QTest::newRow("Song 1:8") << "Song" << 1 << 8
                                  << "If you don’t know, most beautiful among women, follow the tracks of the sheep. "
                                     "Graze your young goats beside the shepherds’ tents.";
        QTest::newRow("Song 1:4, a heading inside")
            << "Song" << 1 << 4
            << "Take me away with you. Let’s hurry. The king has brought me into his rooms. We will be glad and "
               "rejoice in you. We will praise your love more than wine! They are right to love you.";
        // The Greek 13:12 is English 13:12-13, the Greek 13:13 English 13:14.
        QTest::newRow("2 Cor 13:12") << "2Cor" << 13 << 12 << "Greet one another with a holy kiss. All the saints greet you.";
        QTest::newRow("2 Cor 13:13")
            << "2Cor" << 13 << 13
            << "The grace of the Lord Jesus Christ, God’s love, and the fellowship of the Holy Spirit be with you all. Amen.";
    }
    void verseTexts()
    {
        QFETCH(QString, book);
        QFETCH(int, chapter);
        QFETCH(int, verse);
        QFETCH(QString, text);
        QCOMPARE(verseText(book, chapter, verse, QStringLiteral("web")), text);
    }

    // GLOB respects case, unlike SQLite's LIKE on plain letters, so "my beloved" or "friends"
    // inside a sentence does not count. The space after the name keeps longer words out. "Beloved"
    // and "Brothers" are looked for only at the start of a verse, "Lover" and "Friends" inside it
    // too.
    void noSpeakerHeadingsInTheSong()
    {
        const auto row = m_db->queryOne(
            QStringLiteral("SELECT COUNT(*) AS n FROM bible_verses WHERE book_id = ? AND (web_text GLOB 'Lover *' OR"
                           " web_text GLOB 'Beloved *' OR web_text GLOB 'Friends *' OR web_text GLOB 'Brothers *' OR"
                           " web_text GLOB '* Lover *' OR web_text GLOB '* Friends *')"),
            {bookId(QStringLiteral("Song"))});
        QCOMPARE(row->integer(QStringLiteral("n")), int64_t(0));
    }

    // Looks at the two edges of the shift: the last word of Greek 13:12 already belongs to English
    // 13:13, and the first word of Greek 13:13 to English 13:14.
    void greekWordsNameTheirEnglishVerse()
    {
        // Where the Greek numbers a verse otherwise, its words' English references name the English verse.
        QCOMPARE(wordColumn(QStringLiteral("2Cor"), 13, 12, QStringLiteral("english_ref")).constLast(), QStringLiteral("13:13"));
        // value(0) gives an empty string for a verse without words, so that case ends as a failed
        // comparison. constLast above has no such fallback and needs at least one word.
        QCOMPARE(wordColumn(QStringLiteral("2Cor"), 13, 13, QStringLiteral("english_ref")).value(0), QStringLiteral("13:14"));
    }

    // The rows cover the ways the numberings part: a title of two verses (Psalm 51) or of one
    // (Psalm 3) pushes the verse up, Joel 2:28 moves on into chapter 3, and Malachi 4:1 falls back
    // into chapter 3 as verse 19.
    void englishNumbering_data()
    {
        QTest::addColumn<QString>("book");
        QTest::addColumn<int>("englishChapter");
        QTest::addColumn<int>("englishVerse");
        QTest::addColumn<int>("chapter");
        QTest::addColumn<int>("verse");
        QTest::addColumn<QString>("startsWith");
        QTest::newRow("Ps 51:1") << "Ps" << 51 << 1 << 51 << 3 << "Have mercy on me";
        QTest::newRow("Ps 3:1") << "Ps" << 3 << 1 << 3 << 2 << "Yahweh, how my adversaries";
        QTest::newRow("Joel 2:28") << "Joel" << 2 << 28 << 3 << 1 << "“It will happen afterward";
        QTest::newRow("Mal 4:1") << "Mal" << 4 << 1 << 3 << 19 << "“For behold, the day comes";
    }
    // Follows an English reference to its Hebrew verse by two separate routes, the mapping table
    // and the words' own references, and then reads the text at that place. The routes are stored
    // apart, so one can be wrong while the other is right.
    void englishNumbering()
    {
        QFETCH(QString, book);
        QFETCH(int, englishChapter);
        QFETCH(int, englishVerse);
        QFETCH(int, chapter);
        QFETCH(int, verse);
        QFETCH(QString, startsWith);
        const int id = bookId(book);
        // The mapping table, lowest Hebrew verse first, as the lookups read it.
        const auto mapped = m_db->queryOne(
            QStringLiteral("SELECT heb_chapter, heb_verse FROM versification_mappings WHERE eng_book_id = ? AND"
                           " eng_chapter = ? AND eng_verse = ? ORDER BY heb_book_id, heb_chapter, heb_verse LIMIT 1"),
            {id, englishChapter, englishVerse});
        QVERIFY(mapped);
        QCOMPARE(mapped->integer(QStringLiteral("heb_chapter")), int64_t(chapter));
        QCOMPARE(mapped->integer(QStringLiteral("heb_verse")), int64_t(verse));
        // The words' English references lead there too.
        const auto byRef = m_db->queryOne(
            QStringLiteral("SELECT chapter, verse FROM verse_words WHERE book_id = ? AND english_ref = ?"
                           " ORDER BY chapter, verse LIMIT 1"),
            {id, QStringLiteral("%1:%2").arg(englishChapter).arg(englishVerse)});
        // An English reference such as "2:28" names no book, which is why the query also fixes the
        // book. For Joel 2:28 the first verse whose words carry it has to be 3:1.
        QVERIFY(byRef);
        QCOMPARE(byRef->integer(QStringLiteral("chapter")), int64_t(chapter));
        QCOMPARE(byRef->integer(QStringLiteral("verse")), int64_t(verse));
        // The opening words are enough to tell the verse from its neighbours; a failure prints the
        // whole text found there.
        QVERIFY2(verseText(book, chapter, verse, QStringLiteral("web")).startsWith(startsWith),
                 qPrintable(verseText(book, chapter, verse, QStringLiteral("web"))));
    }

    // The join pairs a verse with the next number in the same chapter, so the last verse of a
    // chapter is not held against the first of the next. Verses without a WEB text drop out, since
    // NULL equals nothing in SQL.
    void adjacentVersesDoNotRepeatTheirNeighbour()
    {
        // Two neighbouring Hebrew verses with one English text are a fault unless the English
        // numbering gives them two verses of the same wording.
        const auto rows = m_db->query(QStringLiteral(
            "SELECT a.book_id || ' ' || a.chapter || ':' || a.verse AS k FROM bible_verses a JOIN bible_verses b"
            " ON b.book_id = a.book_id AND b.chapter = a.chapter AND b.verse = a.verse + 1"
            " WHERE a.corpus_id = 1 AND a.web_text = b.web_text AND a.english_ref = b.english_ref"));
        QStringList keys;
        for (const auto& r : rows)
            keys << r.text(QStringLiteral("k"));
        QVERIFY2(keys.isEmpty(), qPrintable(keys.join(QStringLiteral(", "))));
    }

    // Walks each pattern and remembers the last base letter, because the points follow their
    // letter in the text. A samekh put in place of a shin, with the shin's dot left behind it, is
    // the kind of remnant this finds.
    void patternsKeepNoPointOfAReplacedLetter()
    {
        // A shin or sin dot belongs on shin only; ayin takes no dagesh.
        QStringList damaged;
        for (const auto& r : m_db->query(QStringLiteral("SELECT dia_pattern FROM lexicon_entries WHERE dia_pattern IS NOT NULL"))) {
            const QString p = r.text(QStringLiteral("dia_pattern"));
            // Starts as the null character, so a shin or sin dot that comes before the first
            // letter counts as damage too.
            QChar letter;
            for (QChar c : p) {
                // The range runs from alef to tav, final forms included. Vowels and other marks
                // lie outside it and leave the remembered letter alone, so a dot written after a
                // vowel is still judged by its own letter.
                if (c.unicode() >= 0x05D0 && c.unicode() <= 0x05EA) {
                    letter = c;
                } else if (((c == QChar(0x05C1) || c == QChar(0x05C2)) && letter != QChar(u'ש'))
                           || (c == QChar(0x05BC) && letter == QChar(u'ע'))) {
                    // Leaving the loop at the first bad point lists a pattern once, which keeps
                    // the number in the message a count of patterns and not of points.
                    damaged << p;
                    break;
                }
            }
        }
        QVERIFY2(damaged.isEmpty(), qPrintable(QStringLiteral("%1, e.g. %2").arg(damaged.size()).arg(damaged.value(0))));
    }

    void greekTransliterationsStackNoAccents()
    {
        int stacked = 0;
        QString example;
        for (const auto& r : m_db->query(QStringLiteral("SELECT DISTINCT transliteration AS t FROM verse_words WHERE corpus_id = 2"))) {
            // Form D splits a composed letter into its base and its marks. An e with macron and
            // acute becomes three characters, two of them marks in a row, and is counted; an e
            // with macron alone has one mark and passes. Without the split, composed letters would
            // hide their marks.
            const QString d = r.text(QStringLiteral("t")).normalized(QString::NormalizationForm_D);
            // Starts at the second character because each is compared with the one before it. An
            // empty transliteration skips the loop and passes.
            for (qsizetype i = 1; i < d.size(); ++i)
                if (d.at(i).category() == QChar::Mark_NonSpacing && d.at(i - 1).category() == QChar::Mark_NonSpacing) {
                    ++stacked;
                    example = r.text(QStringLiteral("t"));
                    break;
                }
        }
        QVERIFY2(stacked == 0, qPrintable(QStringLiteral("%1, e.g. %2").arg(stacked).arg(example)));
    }

    // The games take an entry's first Septuagint equivalent as its translation, and leave out a word
    // without one: the forty commonest Hebrew words, as a learner meets them first. A blank is a word
    // the lexicon ties to no Greek word surely (particles, names, "one" whose only tie is μετά).
    void firstSeptuagintEquivalents_data()
    {
        // The rows follow the frequency order that septuagintTableIsTheCommonestWords checks, so
        // an entry added, dropped or moved here needs the same change there.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("first");
        QTest::newRow("H853 אֵת") << "H853" << "";
        QTest::newRow("H3068 יהוה") << "H3068" << "κύριος";
        QTest::newRow("H5921A עַל") << "H5921A" << "ὑπεράνω";
        QTest::newRow("H413 אֶל") << "H413" << "";
        QTest::newRow("H3605 כֹּל") << "H3605" << "πᾶς";
        QTest::newRow("H559 אָמַר") << "H559" << "λέγω";
        QTest::newRow("H3808 לֹא") << "H3808" << "οὐ";
        QTest::newRow("H834A אֲשֶׁר") << "H834A" << "";
        QTest::newRow("H1121A בֵּן") << "H1121A" << "τέκνον";
        QTest::newRow("H3588A כִּי") << "H3588A" << "";
        QTest::newRow("H1961 הָיָה") << "H1961" << "γίνομαι";
        QTest::newRow("H6213A עָשָׂה") << "H6213A" << "ποιέω";
        QTest::newRow("H430 אֱלֹהִים") << "H430" << "θεός";
        QTest::newRow("H935 בּוֹא") << "H935" << "εἰσπορεύομαι";
        QTest::newRow("H4428 מֶלֶךְ") << "H4428" << "βασιλεύς";
        QTest::newRow("H3478 יִשְׂרָאֵל") << "H3478" << "";
        QTest::newRow("H776 אֶרֶץ") << "H776" << "γῆ";
        QTest::newRow("H3117 יוֹם") << "H3117" << "ἡμέρα";
        QTest::newRow("H376 אִישׁ") << "H376" << "ἀνήρ";
        QTest::newRow("H6440 פָּנִים") << "H6440" << "πρόσωπον";
        QTest::newRow("H1004B בַּיִת") << "H1004B" << "οἶκος";
        QTest::newRow("H5414 נָתַן") << "H5414" << "δίδωμι";
        QTest::newRow("H1931 הוּא") << "H1931" << "ἐκεῖνος";
        QTest::newRow("H5971A עַם") << "H5971A" << "λαός";
        QTest::newRow("H3027 יָד") << "H3027" << "χείρ";
        QTest::newRow("H1697 דָּבָר") << "H1697" << "λόγος";
        QTest::newRow("H7200 רָאָה") << "H7200" << "ὁράω";
        QTest::newRow("H5704 עַד") << "H5704" << "";
        QTest::newRow("H4480A מִן") << "H4480A" << "ἀπό";
        QTest::newRow("H1 אָב") << "H1" << "πατήρ";
        QTest::newRow("H2088 זֶה") << "H2088" << "οὗτος";
        QTest::newRow("H8085 שָׁמַע") << "H8085" << "ἀκούω";
        QTest::newRow("H1696 דָּבַר") << "H1696" << "λαλέω";
        QTest::newRow("H5892B עִיר") << "H5892B" << "πόλις";
        QTest::newRow("H3427 יָשַׁב") << "H3427" << "κάθημαι";
        QTest::newRow("H1732 דָּוִד") << "H1732" << "";
        QTest::newRow("H3318 יָצָא") << "H3318" << "ἐξέρχομαι";
        QTest::newRow("H7725 שׁוּב") << "H7725" << "ἐπιστρέφω";
        QTest::newRow("H3212 יָלַךְ") << "H3212" << "";
        QTest::newRow("H5973A עִם") << "H5973A" << "μετά";
    }
    void firstSeptuagintEquivalents()
    {
        QFETCH(QString, key);
        QFETCH(QString, first);
        // A missing value is read as an empty string, so an entry without Greek equivalents
        // matches the blank rows of the table.
        const auto row = m_db->queryOne(QStringLiteral("SELECT COALESCE(lxx, '') AS lxx FROM lexicon_entries WHERE dstr = ?"), {key});
        // Tells an entry that does not exist from one without equivalents; only the second may
        // come out blank.
        QVERIFY2(row, qPrintable(key));
        // The equivalents stand in one string, parted by a comma and a space. "a, b" gives "a", a
        // single word gives itself and an empty string stays empty.
        QCOMPARE(row->text(QStringLiteral("lxx")).section(QStringLiteral(", "), 0, 0), first);
    }
    // The table above is the forty commonest entries, and the examples stay mended.
    void septuagintTableIsTheCommonestWords()
    {
        // The lexicon_id in the ordering settles entries of equal frequency; without it, two
        // equally common words could change places and the comparison would fail for no change in
        // the data.
        QStringList keys;
        for (const auto& r : m_db->query(QStringLiteral("SELECT dstr FROM lexicon_entries WHERE corpus_id = 1 "
                                                        "ORDER BY dstr_freq DESC, lexicon_id LIMIT 40")))
            keys << r.text(QStringLiteral("dstr"));
        QCOMPARE(keys.join(QLatin1Char(' ')), QStringLiteral("H853 H3068 H5921A H413 H3605 H559 H3808 H834A H1121A H3588A H1961 H6213A H430 H935 H4428 H3478 H776 H3117 H376 H6440 H1004B H5414 H1931 H5971A H3027 H1697 H7200 H5704 H4480A H1 H2088 H8085 H1696 H5892B H3427 H1732 H3318 H7725 H3212 H5973A"));
        // Reads the first equivalent by the same rule as the table test, for words outside the
        // forty. The key has to exist, as the row is not checked.
        auto first = [&](const char* key) {
            return m_db->queryOne(QStringLiteral("SELECT COALESCE(lxx, '') AS lxx FROM lexicon_entries WHERE dstr = ?"),
                                  {QString::fromLatin1(key)})
                ->text(QStringLiteral("lxx")).section(QStringLiteral(", "), 0, 0);
        };
        QCOMPARE(first("H7218A"), QStringLiteral("κεφαλή"));   // "head", not ἀρχιερεύς
        QCOMPARE(first("H5750"), QString());                  // "more": οὐκέτι renders it only with a negative
        QCOMPARE(first("H259"), QString());                   // "one", not μετά
        QCOMPARE(first("H4325"), QStringLiteral("ὕδωρ"));
        QCOMPARE(first("H1471A"), QStringLiteral("ἔθνος"));   // cited in a list with עַם: "chiefly for עַם ,גּוֹי"
        QCOMPARE(first("H5769"), QStringLiteral("αἰών"));
    }

    // A word is one entry: a family whose senses have entries has none of its own beside them, and
    // a noun the Bible uses only in the plural or dual is shown in that form.
    void lexiconEntriesAreTheWordsOfTheText()
    {
        const auto create = m_db->query(QStringLiteral("SELECT dstr FROM lexicon_entries WHERE corpus_id = 1 AND gloss = 'create'"));
        // A failed comparison leaves the function, so the first element is read only when there is
        // exactly one.
        QCOMPARE(create.size(), size_t(1));
        QCOMPARE(create[0].text(QStringLiteral("dstr")), QStringLiteral("H1254A"));
        // Finds entries that are their own family head, have no occurrences and stand beside
        // another entry naming them as its family. A bare H1254 with frequency 0 next to H1254A
        // would be counted. A head with occurrences of its own is left alone, and the last
        // condition keeps a row from serving as its own sense.
        const auto twice = m_db->queryOne(QStringLiteral(
            "SELECT COUNT(*) AS n FROM lexicon_entries f WHERE f.corpus_id = 1 AND f.dstr = f.e_strong "
            "AND COALESCE(f.dstr_freq, 0) = 0 AND EXISTS (SELECT 1 FROM lexicon_entries s WHERE s.e_strong = f.dstr "
            "AND s.dstr <> f.dstr)"));
        QCOMPARE(twice->integer(QStringLiteral("n")), int64_t(0));
        // Vowel points may be stored in a different order and still be the same word, so both
        // lemmas are normalized before they are compared. The transliteration is compared as
        // stored.
        for (const auto& [key, lemma, xlit] : {std::tuple{"H4325", "מַיִם", "mayim"}, std::tuple{"H6440", "פָּנִים", "pānîm"}}) {
            const auto e = m_db->queryOne(QStringLiteral("SELECT lemma, transliteration FROM lexicon_entries WHERE dstr = ?"),
                                          {QString::fromLatin1(key)});
            QCOMPARE(e->text(QStringLiteral("lemma")).normalized(QString::NormalizationForm_C),
                     QString::fromUtf8(lemma).normalized(QString::NormalizationForm_C));
            QCOMPARE(e->text(QStringLiteral("transliteration")), QString::fromUtf8(xlit));
        }
    }
};

ZYV_TEST_MAIN(TestCorpusQuality)
#include "tst_corpus_quality.moc"
