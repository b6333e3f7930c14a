// When two answers read the same to a learner: pattern answers as the lexicon spells them, and roots.
#include "features/play/rounds/reading_alike_keys.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;

// Two keys are compared with each other and never with a fixed text, so the form of a key may
// change as long as the same answers stay alike.
class TestReadingAlikeKeys : public QObject {
    Q_OBJECT
private slots:
    void patterns_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<bool>("alike");
        QTest::newRow("dagesh") << "פָּעַל > verb, triliteral" << "פָעַל > verb, triliteral" << true;
        QTest::newRow("closing sheva") << "פָעַלְ > verb, triliteral" << "פָעַל > verb, triliteral" << true;
        // Both dagesh marks are ignored here, while the sheva under the first letter is present on
        // both sides.
        QTest::newRow("dagesh in the last letter") << "פְּעַלּ > verb, triliteral" << "פְעַל > verb, triliteral" << true;
        // Only a sheva that closes the word is ignored. Inside the word it is part of the pattern,
        // so leaving it out makes another answer.
        QTest::newRow("sheva inside the word stays") << "מִפְעָל > noun, prefix מ־" << "מִפעָל > noun, prefix מ־" << false;
        QTest::newRow("another vowel") << "פָעַל > verb, triliteral" << "פָעֵל > verb, triliteral" << false;
        QTest::newRow("another description") << "פָעַל > verb, triliteral" << "פָעַל > noun, triliteral" << false;
    }
    void patterns()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(bool, alike);
        QCOMPARE(patternAnswerKey(left) == patternAnswerKey(right), alike);
    }

    void roots_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<bool>("alike");
        QTest::newRow("pointed and bare") << "חֲשַׁל" << "חשׁל" << true;
        // A shin without a dot counts as the dotted shin. The next row keeps the sin dot distinct,
        // so the dots cannot simply be stripped with the vowels.
        QTest::newRow("shin without its dot") << "אנש" << "אנשׁ" << true;
        QTest::newRow("shin and sin are two roots") << "שׁכר" << "שׂכר" << false;
        QTest::newRow("other letters") << "שׁמר" << "שׁמע" << false;
    }
    void roots()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(bool, alike);
        QCOMPARE(rootAnswerKey(left) == rootAnswerKey(right), alike);
    }
};

ZYV_QTEST_GUILESS_MAIN(TestReadingAlikeKeys)
#include "tst_reading_alike_keys.moc"
