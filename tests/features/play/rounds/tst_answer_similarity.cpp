/*
 * Tests when two answer texts are close enough to be confused, and how a text is reduced to its
 * normalized form. Table rows pair the texts with optional languages and the expected verdict, and
 * each pair is judged in both orders. The languages matter because Hebrew and Aramaic texts can
 * match by a rule that does not apply to Greek or to texts without a language. The normalization
 * rows compare exact strings.
 */
#include "features/play/rounds/answer_similarity.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;

namespace tst_answer_similarity {

namespace {

// -1 for a missing language, else a BiblicalLanguage value.
std::optional<BiblicalLanguage> language(int value)
{
    // The tables carry languages as plain ints, and any negative value becomes an absent language.
    // Other values are cast without a range check, so rows should use the constants below.
    if (value < 0)
        return std::nullopt;
    return BiblicalLanguage(value);
}

// Has to stay negative, or language() would turn it into an enum value instead of an absent
// language.
constexpr int kNone = -1;
constexpr int kHebrew = int(BiblicalLanguage::hebrew);
constexpr int kAramaic = int(BiblicalLanguage::aramaic);
constexpr int kGreek = int(BiblicalLanguage::greek);

} // namespace

// Qt Test pairs each case with its table by name: areConfusing runs once for each row of
// areConfusing_data. Renaming one means renaming the other.
class TestAnswerSimilarity : public QObject {
    Q_OBJECT
private slots:
    void areConfusing_data();
    void areConfusing();
    void normalizedText_data();
    void normalizedText();
};

void TestAnswerSimilarity::areConfusing_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<int>("leftLanguage");
    QTest::addColumn<int>("rightLanguage");
    QTest::addColumn<bool>("confusing");

    QTest::newRow("insignificant article") << "The man" << "man" << kNone << kNone << true;
    QTest::newRow("shared token in phrase") << "bread" << "bread of life" << kNone << kNone << true;
    QTest::newRow("plural stem") << "king" << "kings" << kNone << kNone << true;
    QTest::newRow("stemmed group member") << "walking" << "come" << kNone << kNone << true;
    // The counterpart of the row above: "go" is too short to give a token, so it cannot match
    // "walk" by meaning.
    QTest::newRow("two-letter word has no token") << "walk" << "go" << kNone << kNone << false;
    QTest::newRow("group 4") << "beneath" << "under" << kNone << kNone << true;
    QTest::newRow("group 18 near") << "draw near" << "approach" << kNone << kNone << true;
    QTest::newRow("stemmed member never matches") << "across" << "through" << kNone << kNone << false;
    // One letter of five differs and the pair is confusing. In the next rows one letter of three,
    // or one digit of four, is not enough.
    QTest::newRow("near spelling") << "house" << "horse" << kNone << kNone << true;
    QTest::newRow("short tokens") << "cat" << "hat" << kNone << kNone << false;
    QTest::newRow("digits") << "1000" << "1001" << kNone << kNone << false;
    QTest::newRow("shared token beside digits") << "year 10" << "year 11" << kNone << kNone << true;
    // "to be" fills 5 of the 8 characters of "to be or", which is enough. In the next row "of it"
    // fills 5 of 17, which is not.
    QTest::newRow("contained phrase without tokens") << "to be" << "to be or" << kNone << kNone << true;
    QTest::newRow("contained phrase too short a share") << "of it" << "of it is to be at" << kNone << kNone << false;
    QTest::newRow("empty") << "" << "man" << kNone << kNone << false;
    // Nothing is left of either text once the punctuation is gone, and two empty texts do not
    // count as confusing even though they are equal.
    QTest::newRow("punctuation only, even equal") << "?!" << "?!" << kNone << kNone << false;
    QTest::newRow("markup removed") << "<b>light</b>" << "light" << kNone << kNone << true;
    QTest::newRow("points and accents only") << QString::fromUtf8("אֱלֹהִ֑ים") << QString::fromUtf8("אלהים") << kNone
                                             << kNone << true;
    // The same pair runs three times and only the languages change. One added letter is confusing
    // when both are Hebrew, but not without languages or when the two differ.
    QTest::newRow("hebrew letter added, hebrew")
        << QString::fromUtf8("דבר") << QString::fromUtf8("דברי") << kHebrew << kHebrew << true;
    QTest::newRow("hebrew letter added, no languages")
        << QString::fromUtf8("דבר") << QString::fromUtf8("דברי") << kNone << kNone << false;
    QTest::newRow("hebrew letter added, languages differ")
        << QString::fromUtf8("דבר") << QString::fromUtf8("דברי") << kHebrew << kAramaic << false;
    // The first word ends in a final kaf and the second has an ordinary kaf before its last
    // letter. Unless the two forms are folded into one, the words would differ in two letters and
    // not one.
    QTest::newRow("final letters fold in the skeleton")
        << QString::fromUtf8("מלך") << QString::fromUtf8("מלכה") << kAramaic << kAramaic << true;
    QTest::newRow("greek one letter, no languages")
        << QString::fromUtf8("λογος") << QString::fromUtf8("λογον") << kNone << kNone << true;
    QTest::newRow("greek one letter, greek")
        << QString::fromUtf8("λογος") << QString::fromUtf8("λογον") << kGreek << kGreek << true;
    // Three letters plus one, the same shape as the Hebrew pair above that is confusing. Greek
    // does not get that allowance.
    QTest::newRow("greek never takes the skeleton test")
        << QString::fromUtf8("λογ") << QString::fromUtf8("λογι") << kGreek << kGreek << false;
    // The accented first letter drops out of both words, leaving the same three letters in each.
    QTest::newRow("polytonic letters become spaces")
        << QString::fromUtf8("ἀρχη") << QString::fromUtf8("ὀρχη") << kNone << kNone << true;
}

// In the second comparison the languages are swapped along with the texts, so each language stays
// with its own text.
void TestAnswerSimilarity::areConfusing()
{
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(int, leftLanguage);
    QFETCH(int, rightLanguage);
    QFETCH(bool, confusing);
    QCOMPARE(GameAnswerSimilarity::areConfusing(left, right, language(leftLanguage), language(rightLanguage)),
             confusing);
    // The answer does not depend on the order of the two texts.
    QCOMPARE(GameAnswerSimilarity::areConfusing(right, left, language(rightLanguage), language(leftLanguage)),
             confusing);
}

void TestAnswerSimilarity::normalizedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normalized");
    QTest::newRow("brackets and runs") << "  (The) [Lord],  {God}!  " << "the lord god";
    // The tag runs from the first < to the first >, so "<b<c>" goes as a whole and leaves one
    // space between a and d.
    QTest::newRow("tag spans a second <") << "a<b<c>d" << "a d";
    // Empty brackets are no tag. They fall under the punctuation rule instead, and the two spaces
    // they leave collapse into one.
    QTest::newRow("no tag without content") << "a<>b" << "a b";
    // The accent is a separate character after the e, so it can be dropped while the letter stays.
    QTest::newRow("combining marks") << QString::fromUtf8("cafe\u0301") << "cafe";
    QTest::newRow("no-break space") << QString::fromUtf8("son\u00a0of\u00a0man") << "son of man";
}

void TestAnswerSimilarity::normalizedText()
{
    QFETCH(QString, text);
    QFETCH(QString, normalized);
    QCOMPARE(GameAnswerSimilarity::normalizedText(text), normalized);
}

// Only strings are compared and no widget is built, so the variant without a GUI is enough.
ZYV_QTEST_GUILESS_MAIN(TestAnswerSimilarity)
} // namespace tst_answer_similarity
#include "tst_answer_similarity.moc"
