/*
 * Checks that English fragments stored word by word join into readable verse text. Each data row
 * gives a fragment list and the expected string, and the one test method runs it both as a plain
 * string list and as VerseWord records, which must give the same text.
 */
#include "models/english_fragments.h"
#include "models/verse_word.h"
#include "support/test_home.h"

#include <QTest>

using namespace zyv;

class TestEnglishFragments : public QObject {
    Q_OBJECT

private slots:
    void joined_data()
    {
        QTest::addColumn<QStringList>("fragments");
        QTest::addColumn<QString>("text");
        // Genesis 1:1 and 1:4 as the corpus stores them: a run of words carries its chunk on each word.
        QTest::newRow("a run's chunk once")
            << QStringList{"In the beginning,", "God created", "God created", "the", "heavens", "and the", "earth."}
            << "In the beginning, God created the heavens and the earth.";
        QTest::newRow("a run of three")
            << QStringList{"God saw", "God saw", "the", "light,", "and saw that it", "was good. God divided",
                           "was good. God divided", "was good. God divided", "the light", "from the darkness."}
            << "God saw the light, and saw that it was good. God divided the light from the darkness.";
        // Blank fragments neither add text nor end a run: the second "when Nathan" still counts as
        // a repeat across the two blanks.
        QTest::newRow("blank words inside a run") << QStringList{"when Nathan", "", " ", "when Nathan", "came."}
                                                  << "when Nathan came.";
        QTest::newRow("the same words apart stay") << QStringList{"Holy,", "holy,", "Holy,"} << "Holy, holy, Holy,";
        QTest::newRow("white space collapsed") << QStringList{"  a \n b ", "c\t"} << "a b c";
        // Fragments are compared in collapsed form: both become "God created", so they count as
        // one chunk.
        QTest::newRow("equal after collapsing") << QStringList{"God  created", " God created "} << "God created";
        QTest::newRow("nothing") << QStringList{"", "  "} << "";
    }
    void joined()
    {
        QFETCH(QStringList, fragments);
        QFETCH(QString, text);
        QCOMPARE(joinedEnglishFragments(fragments), text);
        // The extra last element keeps its webFragment unset and has to add nothing, not even a
        // trailing space.
        std::vector<VerseWord> words(size_t(fragments.size()) + 1);   // one word without a fragment
        for (qsizetype i = 0; i < fragments.size(); ++i)
            words[size_t(i)].webFragment = fragments[i];
        QCOMPARE(joinedWebFragments(words), text);
    }
};

ZYV_TEST_MAIN(TestEnglishFragments)
#include "tst_english_fragments.moc"
