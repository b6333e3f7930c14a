/*
 * Brings Strong's numbers written in many ways to one comparable key, in C++ and in SQL, and pools
 * word forms that belong together. Each `_data` slot fills rows that QtTest feeds one by one to
 * the slot of the same name. The last two tests build their records with the helpers in the
 * unnamed namespace and hand them to `pooledStrongsForms`. The tests share no state; the SQL test
 * opens a fresh in-memory database for each row.
 */
#include "utils/strongs_keys.h"
#include "models/strongs_records.h"
#include "platform/sqlite/database.h"
#include "support/test_home.h"

#include <QTest>

using namespace zyv;

class TestStrongsKeys : public QObject {
    Q_OBJECT
private slots:
    void familyKey_data();
    void familyKey();
    void familySql_data();
    void familySql();
    void candidates_data();
    void candidates();
    void normalForm_data();
    void normalForm();
    void baseKey_data();
    void baseKey();
    void poolingMergesCantillationVariants();
    void poolingKeepsMorphologiesApart();
};

// A family key is the capital letter and the number without leading zeros or sense letters: "
// h0430a " gives "H430". An empty expectation means the input yields no key.
void TestStrongsKeys::familyKey_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("family");
    QTest::newRow("padded, suffix, spaces") << " h0430a " << "H430";
    QTest::newRow("greek") << "G3056" << "G3056";
    // Stripping zeros has to leave one digit, so the result is H0 and not a lone H.
    QTest::newRow("all zeros") << "H0000" << "H0";
    QTest::newRow("zero alone") << "H0" << "H0";
    QTest::newRow("one leading zero") << "G05" << "G5";
    QTest::newRow("space after letter") << "H 12" << "H12";
    QTest::newRow("two sense letters") << "H1254ab" << "H1254";
    QTest::newRow("wrong letter") << "X12" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("letter only") << "H" << "";
    // U+0663 and U+0664 are Arabic-Indic digits. QChar::isDigit accepts them, so a parser built on
    // it alone would take this for a number.
    QTest::newRow("non-ascii digits") << QStringLiteral("H\u0663\u0664") << "";
    QTest::newRow("digit after the letters") << "H12a3" << "";
    QTest::newRow("non-ascii letter") << QStringLiteral("H12\u00e9") << "";
}

void TestStrongsKeys::familyKey()
{
    QFETCH(QString, input);
    QFETCH(QString, family);
    QCOMPARE(strongsFamilyKey(input).value_or(QString()), family);
    // An absent key cannot be written in a QString column, so it is checked here, once for every
    // row.
    QVERIFY(!strongsFamilyKey(std::nullopt));
}

void TestStrongsKeys::familySql_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("family");
    QTest::newRow("mixed case, padded, suffix") << "h0430A" << "H430";
    QTest::newRow("plain") << "G3056" << "G3056";
    // The SQL expression differs from `strongsFamilyKey` here, which gives H0 for the same text.
    QTest::newRow("zero number loses its digit") << "H0" << "H";
}

void TestStrongsKeys::familySql()
{
    QFETCH(QString, stored);
    QFETCH(QString, family);
    auto db = sql::Database::openInMemory();
    db->exec(QStringLiteral("CREATE TABLE t (k TEXT)"));
    db->exec(QStringLiteral("INSERT INTO t VALUES (?)"), {stored});
    // `strongsFamilySql` returns an expression as text, built around the column name it is given.
    // It is spliced into the SELECT and aliased so the value can be read by name.
    const auto row = db->queryOne(QStringLiteral("SELECT %1 AS f FROM t").arg(strongsFamilySql(QStringLiteral("k"))));
    QVERIFY(row);
    QCOMPARE(row->text(QStringLiteral("f")), family);
}

void TestStrongsKeys::candidates_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("expected");
    // The order is compared too: H before G, and for each letter the plain number before the one
    // padded to four digits.
    QTest::newRow("no letter") << "430" << QStringList{"H430", "H0430", "G430", "G0430"};
    // Spellings with the suffix come before those without it. The key letter is capitalised, the
    // suffix keeps its case.
    QTest::newRow("lower case with suffix")
        << "h12a" << QStringList{"H12a", "H0012a", "H12", "H0012"};
    // Padding to four digits leaves 12345 as it is, so both spellings are the same and it is
    // listed once.
    QTest::newRow("five digits") << "G12345" << QStringList{"G12345"};
    QTest::newRow("padded input") << " H0430 " << QStringList{"H430", "H0430"};
    QTest::newRow("no letter with suffix")
        << "12b" << QStringList{"H12b", "H0012b", "G12b", "G0012b", "H12", "H0012", "G12", "G0012"};
    QTest::newRow("not a key") << "abc" << QStringList{};
    // The number does not fit in 64 bits, and yields no candidates.
    QTest::newRow("too large") << "H99999999999999999999999" << QStringList{};
}

void TestStrongsKeys::candidates()
{
    QFETCH(QString, input);
    QFETCH(QStringList, expected);
    QCOMPARE(strongKeyCandidates(input), expected);
}

// Unlike the family key, the normal form keeps the sense letter (h0430a gives H430a). Digits
// without a letter are refused, not guessed to be Hebrew or Greek.
void TestStrongsKeys::normalForm_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("normal");
    QTest::newRow("padded with suffix") << "h0430a" << "H430a";
    QTest::newRow("space") << "G 3056" << "G3056";
    QTest::newRow("no letter") << "430" << "";
    QTest::newRow("junk") << "H12-3" << "";
}

void TestStrongsKeys::normalForm()
{
    QFETCH(QString, input);
    QFETCH(QString, normal);
    QCOMPARE(normalizeStrongKeyQuery(input).value_or(QString()), normal);
}

// A base key exists only where there is a suffix to take off. Zeros stay, and an inner space is
// refused though the family key and normal form accept it.
void TestStrongsKeys::baseKey_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("base");
    QTest::newRow("suffix, zeros kept") << "h01254a" << "H01254";
    QTest::newRow("no suffix") << "H1254" << "";
    QTest::newRow("space not allowed") << "H 1254a" << "";
}

void TestStrongsKeys::baseKey()
{
    QFETCH(QString, input);
    QFETCH(QString, base);
    QCOMPARE(baseStrongKey(input).value_or(QString()), base);
}

namespace {
// The count comes before the text here but last in the record, so keep the two orders apart when
// adding fields.
StrongsFormRef ref(int book, int chapter, int verse, int count, const char* text)
{
    return StrongsFormRef{book, chapter, verse, QString::fromUtf8(text), count};
}

StrongsForm form(int id, const QString& text, const char* morph, int frequency, std::vector<StrongsFormRef> refs)
{
    StrongsForm f;
    f.formId = id;
    f.formText = text;
    // A null `morph` gives an absent morphology, not an empty one.
    f.morphology = morph ? std::optional<QString>(QString::fromUtf8(morph)) : std::nullopt;
    f.frequency = frequency;
    f.refs = std::move(refs);
    return f;
}
} // namespace

void TestStrongsKeys::poolingMergesCantillationVariants()
{
    // אֱלֹהִ֑ים and אֱלֹהִ֔ים differ only in their accents (U+0591, U+0594).
    const QString withAtnah = QStringLiteral("\u05D0\u05B1\u05DC\u05B9\u05D4\u05B4\u0591\u05D9\u05DD");
    const QString withZaqef = QStringLiteral("\u05D0\u05B1\u05DC\u05B9\u05D4\u05B4\u0594\u05D9\u05DD");
    const QString bare = QStringLiteral("\u05D0\u05B1\u05DC\u05B9\u05D4\u05B4\u05D9\u05DD");
    // Forms 1 and 3 become one with frequency 2 + 3 = 5. "other" has 4, more than either alone, so
    // it comes second only if the order is taken from the pooled sums.
    const auto pooled = pooledStrongsForms({
        form(1, withAtnah, "HNcmpa", 2, {ref(1, 1, 2, 1, "Gen 1:2a"), ref(1, 1, 1, 1, "Gen 1:1")}),
        form(2, QStringLiteral("other"), "HNcmpa", 4, {ref(2, 1, 1, 1, "Exo 1:1")}),
        form(3, withZaqef, "HNcmpa", 3, {ref(1, 1, 2, 2, "Gen 1:2")}),
    });
    QCOMPARE(pooled.size(), size_t(2));
    const auto& merged = pooled.front();
    QCOMPARE(merged.frequency, int64_t(5));
    QCOMPARE(merged.formId, int64_t(3));   // the more frequent member leads
    QCOMPARE(merged.formText, bare);
    QCOMPARE(merged.refs.size(), size_t(2));
    // Form 1 lists verse 2 before verse 1, so the merged references must have been sorted. Verse 2
    // counts 2 from form 3 and 1 from form 1.
    QCOMPARE(merged.refs[0].verse, 1);
    QCOMPARE(merged.refs[1].verse, 2);
    QCOMPARE(merged.refs[1].occurrenceCountInVerse, int64_t(3));
    // Members are merged most frequent first, so the verse keeps the label of the last (rarer) one.
    QCOMPARE(merged.refs[1].refText, QStringLiteral("Gen 1:2a"));
    QCOMPARE(pooled[1].formText, QStringLiteral("other"));
}

// Equal text is not enough to pool: the three forms differ in morphology, and an absent one is a
// group of its own. Form 2 leads with the highest frequency.
void TestStrongsKeys::poolingKeepsMorphologiesApart()
{
    const auto pooled = pooledStrongsForms({
        form(1, QStringLiteral("x"), "HNcmsa", 1, {}),
        form(2, QStringLiteral("x"), "HNcmsc", 2, {}),
        form(3, QStringLiteral("x"), nullptr, 1, {}),
    });
    QCOMPARE(pooled.size(), size_t(3));
    QCOMPARE(pooled.front().formId, int64_t(2));
}

ZYV_TEST_MAIN(TestStrongsKeys)
#include "tst_strongs_keys.moc"
