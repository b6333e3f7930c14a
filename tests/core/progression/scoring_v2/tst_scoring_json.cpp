// The scoring engine's JSON text: written straight from a value, it is the library's compact
// text of the value, and the sorted fingerprint is the fingerprint of the value's copy with every
// object's keys sorted.
#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "support/test_main.h"

#include <QTest>

#include <algorithm>
#include <limits>

using namespace zyv;

namespace {

// Builds the expected side of the fingerprint test without calling the code under test. The
// rebuild is recursive: objects nested in arrays are sorted too, while array items keep their
// order because position carries meaning there.
json sortedCopy(const json& value)
{
    if (value.is_object()) {
        std::vector<std::string> keys;
        for (auto it = value.begin(); it != value.end(); ++it)
            keys.push_back(it.key());
        // std::string compares byte by byte, so this is plain byte order with no locale. The json
        // type keeps insertion order, so inserting the keys in this order is what makes the copy's
        // text sorted.
        std::sort(keys.begin(), keys.end());
        json out = json::object();
        for (const std::string& key : keys)
            out[key] = sortedCopy(value.at(key));
        return out;
    }
    if (value.is_array()) {
        json out = json::array();
        for (const json& item : value)
            out.push_back(sortedCopy(item));
        return out;
    }
    return value;
}

} // namespace

class TestScoringJson : public QObject {
    Q_OBJECT
private slots:
    void sortedFingerprintIsThatOfASortedCopy_data();
    void sortedFingerprintIsThatOfASortedCopy();
    void sortedFingerprintRefusesInvalidUtf8();
    // Shares the rows of the fingerprint test. The "omitted" column is simply not fetched there,
    // so the row that names a key is encoded whole.
    void encodingIsTheLibrarysText_data() { sortedFingerprintIsThatOfASortedCopy_data(); }
    void encodingIsTheLibrarysText();
    void encodingRefusesInvalidUtf8();
};

void TestScoringJson::sortedFingerprintIsThatOfASortedCopy_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("omitted");
    // Needs sorting at two depths, "c" before "m" before "z" outside and "x" before "y" inside an
    // array item.
    QTest::newRow("nested") << QByteArray(R"({"z":{"b":[{"y":1,"x":null}],"a":{}},"m":[],"c":true})") << QByteArray();
    QTest::newRow("texts that need escapes")
        << QByteArray(R"({"q\"k":"say \"amen\"","b\\s":"a\\b","ctl":"\u0001\n\t","del":"\u007f"})") << QByteArray();
    QTest::newRow("scripts") << QByteArray(R"({"title":"בְּרֵאשִׁית","gloss":"λόγος","k":"plain"})") << QByteArray();
    QTest::newRow("number kinds")
        << QByteArray(R"({"i":1,"r":1.0,"n":-0.5,"big":1e300,"u":18446744073709551615})") << QByteArray();
    // The smallest and largest signed 64-bit integers must come through as integers, since a
    // detour through double would round them.
    QTest::newRow("integer extremes and literals")
        << QByteArray(R"({"l":[-9223372036854775808,-1,0,9223372036854775807,true,false,null],"e":[]})") << QByteArray();
    // Only the outermost "checksum" goes. The expected text is {"a":1,"b":{"checksum":"kept"}}, so
    // the nested key of the same name must still count.
    QTest::newRow("outer key left out")
        << QByteArray(R"({"checksum":"x","b":{"checksum":"kept"},"a":1})") << QByteArray("checksum");
}

void TestScoringJson::sortedFingerprintIsThatOfASortedCopy()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, omitted);
    const json value = jsonutil::parse(text);
    json expected = sortedCopy(value);
    // erase works on the top level alone, which is exactly the reach the omitted key is meant to
    // have.
    if (!omitted.isEmpty())
        expected.erase(omitted.toStdString());
    QCOMPARE(sortedScoringFingerprint(value, omitted.isEmpty() ? nullptr : omitted.constData()),
             scoringFingerprint(expected));
}

void TestScoringJson::encodingIsTheLibrarysText()
{
    QFETCH(QByteArray, text);
    const json value = jsonutil::parse(text);
    const std::string dumped = value.dump(-1, ' ', false, json::error_handler_t::strict);
    QCOMPARE(encodeScoringJsonUtf8(value), QByteArray::fromStdString(dumped));
}

void TestScoringJson::encodingRefusesInvalidUtf8()
{
    // One bad text is a value and the other a key: 0xff never occurs in UTF-8, and 0xc3 opens a
    // two-byte sequence that has no second byte.
    for (const json& value : {json{{"a", std::string("ok\xff")}}, json{{std::string("\xc3"), 1}}}) {
        try {
            (void)encodeScoringJsonUtf8(value);
            // Reached only when nothing was thrown, so a silent success fails the test.
            QFAIL("encoded");
        } catch (const ScoringFormatError& e) {
            QCOMPARE(e.message(), QStringLiteral("Scoring JSON holds invalid UTF-8"));
        }
    }
}

void TestScoringJson::sortedFingerprintRefusesInvalidUtf8()
{
    // The bad text stands second in the object but first in sorted order.
    const json value = {{"b", 1}, {"a", std::string("\xff")}};
    try {
        (void)sortedScoringFingerprint(value);
        QFAIL("fingerprinted");
    } catch (const ScoringFormatError& e) {
        QCOMPARE(e.message(), QStringLiteral("Scoring JSON holds invalid UTF-8"));
    }
}

ZYV_QTEST_GUILESS_MAIN(TestScoringJson)
#include "tst_scoring_json.moc"
