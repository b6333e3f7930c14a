/*
 * Checks how a typed Strong's key is turned into the forms used for storing, comparing and looking
 * up. Two tables feed two tests: Qt Test calls the slot ending in _data first, then runs the
 * matching slot once per row, where QFETCH reads the columns back by name. The first table pins
 * down the exact text of each form for one input; the second varies the blank characters and looks
 * at the strict form and the first lookup form.
 */
#include "core/user_data/user_data_repositories.h"
#include "core/user_data/vocab_deck_keys.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;

// Each key through the four forms the deck services use: the strict deck key, the stored form,
// the member identity and the lexicon lookup forms.
class TestVocabDeckKeys : public QObject {
    Q_OBJECT
private slots:
    void forms_data();
    void forms();
    void unicodeBlanks_data();
    void unicodeBlanks();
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
    // Zeros leave the identity when they directly follow the letter. Here a blank stands between,
    // so the identity stays G 0012, while the lookups start from the strict G0012 and do reach
    // G12.
    QTest::newRow("inner blank stops the zeros") << "g 0012" << "G0012" << "G 0012" << "G 0012" << "G0012|G12" << "greek";
    QTest::newRow("leading zeros") << "h0042" << "H0042" << "H0042" << "H42" << "H0042|H42" << "hebrew";
    // Lookups keep a set order: the strict key, the number without leading zeros, the number
    // padded to four digits, with repeats left out. H000 gives all three; H0042 above gives two,
    // since padding H42 leads back to the strict key.
    QTest::newRow("all zeros keep one") << "H000" << "H000" << "H000" << "H0" << "H000|H0|H0000" << "hebrew";
    QTest::newRow("zeros and sense") << "H0042B" << "H0042B" << "H0042B" << "H42B" << "H0042B|H42B" << "hebrew";
    QTest::newRow("short number padded") << "H42B" << "H42B" << "H42B" << "H42B" << "H42B|H0042B" << "hebrew";
    QTest::newRow("zeros before a sense letter") << "h00a" << "H00A" << "H00A" << "H0A" << "H00A|H0A|H0000A" << "hebrew";
    QTest::newRow("two sense letters") << "H12AB" << "" << "H12AB" << "H12AB" << "" << "";
    QTest::newRow("other letter") << "A123" << "" << "A123" << "A123" << "" << "";
    QTest::newRow("bare letter") << "H" << "" << "H" << "H" << "" << "";
    // U+0663 is a digit in Unicode, but it does not count as one in a strict key.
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
    // The strict form is optional; a refused key becomes an empty string here to match the empty
    // cell.
    QCOMPARE(normalizeVocabStrongsKey(input).value_or(QString()), strict);
    QCOMPARE(normalizeStrongsKey(input), stored);
    QCOMPARE(deckMemberIdentity(input), identity);
    const auto forms = vocabStrongsLookupCandidates(input);
    // Joining the forms into one string makes their order and number part of the comparison.
    QCOMPARE(QStringList(forms.begin(), forms.end()).join(QLatin1Char('|')), lookups);
    const auto lang = languageForVocabStrongsKey(input);
    QCOMPARE(lang ? toWireId(*lang) : QString(), language);
}

// Keys pasted from word processors and web pages carry blanks other than the ASCII space.
void TestVocabDeckKeys::unicodeBlanks_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("strict");
    const auto row = [](const char* name, char16_t blank, const char* strict) {
        QTest::newRow(name) << QStringLiteral("H") + QChar(blank) + QStringLiteral("430") << QString::fromLatin1(strict);
    };
    row("no-break space", 0x00A0, "H430");
    row("narrow no-break space", 0x202F, "H430");
    row("em space", 0x2003, "H430");
    row("ideographic space", 0x3000, "H430");
    row("ogham space mark", 0x1680, "H430");
    row("tab", 0x0009, "H430");
    row("next line", 0x0085, "H430");
    row("line separator", 0x2028, "H430");
    row("paragraph separator", 0x2029, "H430");
    row("zero width space", 0x200B, "H430");
    row("zero width non-joiner", 0x200C, "H430");
    row("zero width joiner", 0x200D, "H430");
    row("word joiner", 0x2060, "H430");
    row("zero width no-break space", 0xFEFF, "H430");
    // As invisible as the zero-width characters above, yet it is not stripped, so the key is
    // refused.
    row("soft hyphen is not a blank", 0x00AD, "");
    row("hyphen is not a blank", u'-', "");
    QTest::newRow("mixed run around a sense letter")
        << QStringLiteral("\u00A0g\u200B 3056\u2009\u00A0a\u200D") << "G3056A";
    QTest::newRow("zero-width only") << QStringLiteral("\u200B\u2060") << "";
}

void TestVocabDeckKeys::unicodeBlanks()
{
    QFETCH(QString, input);
    QFETCH(QString, strict);
    QCOMPARE(normalizeVocabStrongsKey(input).value_or(QString()), strict);
    const auto forms = vocabStrongsLookupCandidates(input);
    // The strict key must lead the lookup forms, and a refused key is expected to give none.
    QCOMPARE(forms.empty() ? QString() : forms.front(), strict);
}

ZYV_QTEST_GUILESS_MAIN(TestVocabDeckKeys)
#include "tst_vocab_deck_keys.moc"
