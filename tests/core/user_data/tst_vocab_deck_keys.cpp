#include "core/user_data/user_data_repositories.h"
#include "core/user_data/vocab_deck_keys.h"

#include <QTest>

using namespace zyv;

// Each key through the four forms the deck services use: the strict deck key, the stored form,
// the member identity and the lexicon lookup forms.
class TestVocabDeckKeys : public QObject {
    Q_OBJECT
private slots:
    void forms_data();
    void forms();
};

void TestVocabDeckKeys::forms_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("strict");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("identity");
    QTest::addColumn<QString>("lookups");
    QTest::addColumn<QString>("language");
    QTest::newRow("blanks around and inside") << " h 7225 " << "H7225" << "H 7225" << "H 7225" << "H7225" << "hebrew";
    QTest::newRow("sense letter") << "g3056a" << "G3056A" << "G3056A" << "G3056A" << "G3056A" << "greek";
    QTest::newRow("inner blank stops the zeros") << "g 0012" << "G0012" << "G 0012" << "G 0012" << "G0012|G12" << "greek";
    QTest::newRow("leading zeros") << "h0042" << "H0042" << "H0042" << "H42" << "H0042|H42" << "hebrew";
    QTest::newRow("all zeros keep one") << "H000" << "H000" << "H000" << "H0" << "H000|H0|H0000" << "hebrew";
    QTest::newRow("zeros and sense") << "H0042B" << "H0042B" << "H0042B" << "H42B" << "H0042B|H42B" << "hebrew";
    QTest::newRow("short number padded") << "H42B" << "H42B" << "H42B" << "H42B" << "H42B|H0042B" << "hebrew";
    QTest::newRow("zeros before a sense letter") << "h00a" << "H00A" << "H00A" << "H0A" << "H00A|H0A|H0000A" << "hebrew";
    QTest::newRow("two sense letters") << "H12AB" << "" << "H12AB" << "H12AB" << "" << "";
    QTest::newRow("other letter") << "A123" << "" << "A123" << "A123" << "" << "";
    QTest::newRow("bare letter") << "H" << "" << "H" << "H" << "" << "";
    QTest::newRow("other script digit") << QString::fromUtf8("H\u0663") << "" << QString::fromUtf8("H\u0663")
                                        << QString::fromUtf8("H\u0663") << "" << "";
    QTest::newRow("blank") << "   " << "" << "" << "" << "" << "";
}

void TestVocabDeckKeys::forms()
{
    QFETCH(QString, input);
    QFETCH(QString, strict);
    QFETCH(QString, stored);
    QFETCH(QString, identity);
    QFETCH(QString, lookups);
    QFETCH(QString, language);
    QCOMPARE(normalizeVocabStrongsKey(input).value_or(QString()), strict);
    QCOMPARE(normalizeStrongsKey(input), stored);
    QCOMPARE(deckMemberIdentity(input), identity);
    const auto forms = vocabStrongsLookupCandidates(input);
    QCOMPARE(QStringList(forms.begin(), forms.end()).join(QLatin1Char('|')), lookups);
    const auto lang = languageForVocabStrongsKey(input);
    QCOMPARE(lang ? toWireId(*lang) : QString(), language);
}

QTEST_GUILESS_MAIN(TestVocabDeckKeys)
#include "tst_vocab_deck_keys.moc"
