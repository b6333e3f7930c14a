/*
 * Checks the conversion of times to and from ISO text, the JSON readers and writers, and a few
 * random, encoding and hash functions. Most tests are driven by tables: a slot ending in _data
 * adds rows, and the slot of the same name runs once for each. For JSON the library's own parse is
 * the reference, so jsonutil::parse must agree with it in documents and error texts, while
 * parsePlain may decline a text but must match the full parse when it accepts one. Row order
 * matters in one table, where a read follows one that gave up.
 */
#include "platform/crypto/crypto.h"
#include "platform/json/json.h"
#include "platform/json/plain_text.h"
#include "platform/time/utc_time.h"
#include "support/test_home.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTest>

#include <cmath>

using namespace zyv;

class TestTimeAndJson : public QObject {
    Q_OBJECT
private slots:
    void isoText_data();
    void isoText();
    void parse_data();
    void parse();
    void textWithoutZoneIsLocal();
    void jsonKeepsOrderAndNumberKinds();
    void jsonPrettyIsTwoSpaces();
    void jsonReadsAsTheLibraryDoes_data();
    void jsonReadsAsTheLibraryDoes();
    void jsonDepthIsCapped_data();
    void jsonDepthIsCapped();
    void plainReadIsTheFullParse_data();
    void plainReadIsTheFullParse();
    void plainTextEnd_data();
    void plainTextEnd();
    void jsonMember_data();
    void jsonMember();
    void uuidAndBase64Url();
};

void TestTimeAndJson::isoText_data()
{
    QTest::addColumn<qlonglong>("micros");
    QTest::addColumn<QString>("iso");
    // The fraction has three digits when the time is a whole number of milliseconds and six
    // otherwise, as the rows below show.
    QTest::newRow("whole second") << 1705307400000000LL << "2024-01-15T08:30:00.000Z";
    QTest::newRow("milliseconds") << 1705307400120000LL << "2024-01-15T08:30:00.120Z";
    QTest::newRow("microseconds") << 1705307400120005LL << "2024-01-15T08:30:00.120005Z";
    // 1500 microseconds before 1970 lie in the last second of 1969, with 998500 microseconds of it
    // gone. Dividing toward zero would give a negative fraction instead.
    QTest::newRow("before epoch") << -1500LL << "1969-12-31T23:59:59.998500Z";
}

void TestTimeAndJson::isoText()
{
    QFETCH(qlonglong, micros);
    QFETCH(QString, iso);
    // The same row is checked in both directions, so the text must carry the full microsecond
    // count.
    QCOMPARE(UtcTime::fromMicros(micros).toIso(), iso);
    QCOMPARE(UtcTime::parse(iso)->micros(), micros);
}

void TestTimeAndJson::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("iso");
    QTest::newRow("zulu") << "2024-01-15T08:30:00Z" << "2024-01-15T08:30:00.000Z";
    QTest::newRow("offset") << "2024-01-15T10:30:00+02:00" << "2024-01-15T08:30:00.000Z";
    // Digits past the sixth are dropped, not rounded: .123456789 would round to .123457.
    QTest::newRow("nanoseconds cut") << "2024-01-15T08:30:00.123456789Z" << "2024-01-15T08:30:00.123456Z";
    QTest::newRow("not a time") << "yesterday" << "";
    QTest::newRow("bad month") << "2024-13-01T00:00:00Z" << "";
    QTest::newRow("offset past a day") << "9999-12-31-3112" << "";
    QTest::newRow("offset minutes past an hour") << "2024-01-15T10:30:00+01:75" << "";
    // The local date is valid, but an hour has to be added to reach UTC, which gives 00:30 in year
    // 10000. The range is thus checked after the offset is applied.
    QTest::newRow("past year 9999 in UTC") << "9999-12-31T23:30:00-01:00" << "";
    // The same at the other end: taking off the hour lands at 23:30 on the day before year 1
    // begins.
    QTest::newRow("before year 1 in UTC") << "0001-01-01T00:30:00+01:00" << "";
    QTest::newRow("last writable time") << "9999-12-31T23:59:59.999Z" << "9999-12-31T23:59:59.999Z";
}

void TestTimeAndJson::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, iso);
    const auto t = UtcTime::parse(text);
    // An empty iso in a row stands for a refused text. QString compares null and empty as equal,
    // so the default QString matches it.
    QCOMPARE(t ? t->toIso() : QString(), iso);
}

void TestTimeAndJson::textWithoutZoneIsLocal()
{
    const auto t = UtcTime::parse("2024-06-01T12:00:00");
    QVERIFY(t);
    // The expected value is worked out in the machine's own zone, so the test does not depend on
    // where it runs.
    const QDateTime local(QDate(2024, 6, 1), QTime(12, 0), Qt::LocalTime);
    QCOMPARE(t->millis(), local.toMSecsSinceEpoch());
}

void TestTimeAndJson::jsonKeepsOrderAndNumberKinds()
{
    // The keys are not in alphabetical order and 1.0 is written with its fraction, so sorting the
    // members or turning the number into an integer would change the text.
    const QByteArray text = R"({"zeta":1,"alpha":1.0,"mid":[true,null,"x"]})";
    const json doc = jsonutil::parse(text);
    QCOMPARE(jsonutil::compact(doc), text);
    QVERIFY(doc["zeta"].is_number_integer());
    QVERIFY(doc["alpha"].is_number_float());
    QVERIFY(!jsonutil::tryParse("{broken"));
}

void TestTimeAndJson::jsonPrettyIsTwoSpaces()
{
    json doc = json::object();
    doc["kind"] = "zyv.user-data-backup";
    doc["n"] = 2;
    QCOMPARE(jsonutil::pretty(doc), QByteArray("{\n  \"kind\": \"zyv.user-data-backup\",\n  \"n\": 2\n}"));
}

void TestTimeAndJson::jsonReadsAsTheLibraryDoes_data()
{
    QTest::addColumn<QByteArray>("text");
    // 18446744073709551615 is the largest unsigned 64-bit value, too big for a signed one, so this
    // number must be kept as unsigned.
    QTest::newRow("nested members") << QByteArray(R"({"b":{"y":[1,{"q":2}],"x":{}},"a":[[],[3.5,-7,18446744073709551615]],"c":null})");
    // The second k replaces the value but not the position: the result is k, m, z, with k holding
    // {"n":[2]}.
    QTest::newRow("repeated key keeps its place") << QByteArray(R"({"k":1,"m":{"deep":[1]},"k":{"n":[2]},"z":0})");
    QByteArray large = "{";
    for (int i = 0; i < 40; ++i)
        large += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
    // After k0 to k39 comes a second k3, which must replace the value 3 in the fourth place even
    // in an object of this size.
    QTest::newRow("repeated key of a large object") << large + "\"k3\":\"\xd7\x90\",\"z\":0}";
    QTest::newRow("escapes and scripts") << QByteArray(R"(["\u05d0\"\\\n","ἀρχῇ",true,false])");
    QTest::newRow("bare value") << QByteArray(" 42 ");
    QTest::newRow("empty text") << QByteArray();
    QTest::newRow("unclosed object") << QByteArray(R"({"a":[1,2)");
    QTest::newRow("trailing text") << QByteArray(R"({"a":1} x)");
    QTest::newRow("bad escape") << QByteArray(R"(["\x"])");
    QTest::newRow("bad UTF-8") << QByteArray("[\"\xff\"]");
}

// The reader builds objects its own way; documents and errors stay the library's.
void TestTimeAndJson::jsonReadsAsTheLibraryDoes()
{
    QFETCH(QByteArray, text);
    std::string expectedError;
    json expected;
    try {
        // The library parses the same bytes first, and either its document or its error text
        // becomes the expectation.
        expected = json::parse(text.constBegin(), text.constEnd());
    } catch (const json::parse_error& e) {
        expectedError = e.what();
    }
    std::string error;
    try {
        const json doc = jsonutil::parse(text);
        QVERIFY(doc == expected);
        // The library's == treats 1 and 1.0 as equal; their written forms differ, so this
        // comparison catches a changed number kind.
        QCOMPARE(jsonutil::compact(doc), jsonutil::compact(expected));
    } catch (const json::parse_error& e) {
        error = e.what();
    }
    // Both texts stay empty when both parsers accept. Otherwise the whole message must match,
    // including the position the library puts in it.
    QCOMPARE(error, expectedError);
    const std::optional<json> tried = jsonutil::tryParse(text);
    QCOMPARE(tried.has_value(), expectedError.empty());
    if (tried)
        QCOMPARE(jsonutil::compact(*tried), jsonutil::compact(expected));
}

void TestTimeAndJson::jsonDepthIsCapped_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("accepted");
    const int cap = jsonutil::kMaxJsonDepth;
    QTest::newRow("at the cap") << QByteArray(cap, '[') + QByteArray(cap, ']') << true;
    QTest::newRow("one past") << QByteArray(cap + 1, '[') + QByteArray(cap + 1, ']') << false;
    // The text is well formed, with a 1 in the innermost object, so depth is the only ground for
    // refusing it.
    QTest::newRow("objects past") << QByteArray("{\"a\":").repeated(cap + 1) + "1" + QByteArray(cap + 1, '}') << false;
    // Deep enough that copying the document would overflow the stack.
    QTest::newRow("far past, unclosed") << QByteArray(200000, '[') << false;
    // The real depth is one, since the brackets are text. The escaped quote must not end the
    // string, or the brace after it would count as a level.
    QTest::newRow("brackets inside strings") << "[\"" + QByteArray(cap + 10, '[') + "\\\"{\"]" << true;
}

void TestTimeAndJson::jsonDepthIsCapped()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, accepted);
    QCOMPARE(jsonutil::tryParse(text).has_value(), accepted);
    if (accepted) {
        const json copy = jsonutil::parse(text);
        QVERIFY(!copy.is_discarded());
        return;
    }
    try {
        (void)jsonutil::parse(text);
        QFAIL("parsed");
    } catch (const json::parse_error& e) {
        // The limit is written out as a number here, whereas the rows follow kMaxJsonDepth.
        QVERIFY2(QByteArray(e.what()).contains("nested deeper than 512 levels"), e.what());
    }
}

// Whether two documents are the same down to the kind of every number.
static bool sameDocument(const json& a, const json& b)
{
    // Comes before any value comparison because the library's == calls an integer and a float of
    // the same value equal.
    if (a.type() != b.type())
        return false;
    if (a.is_object()) {
        // The loop below tests only the end of a, so equal sizes are what keeps y inside b.
        if (a.size() != b.size())
            return false;
        // Members are compared pair by pair in stored order, so the same members in another order
        // count as a difference.
        for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
            if (x.key() != y.key() || !sameDocument(*x, *y))
                return false;
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (!sameDocument(a[i], b[i]))
                return false;
        }
        return true;
    }
    // 0.0 and -0.0 are equal to ==, so the sign bit is compared separately.
    if (a.is_number_float())
        return std::signbit(a.get<double>()) == std::signbit(b.get<double>()) && a == b;
    return a == b;
}

void TestTimeAndJson::plainReadIsTheFullParse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("plain");
    QTest::newRow("record") << QByteArray(R"( {"a":{"b":[1,-2,0,-0,3.5,-0.0,1e3,2E-2,1.5e+2,true,false,null,"x y"]},"c":{},"d":[]} )") << true;
    QTest::newRow("space around everything") << QByteArray("\t[ 1 ,\r\n{ \"k\" : \"v\" } ]\n") << true;
    QTest::newRow("18 digits") << QByteArray("[999999999999999999,-999999999999999999]") << true;
    // This number would fit a signed 64-bit integer. False in this table means only that
    // parsePlain gives no document; the text itself may be valid JSON, as it is here.
    QTest::newRow("19 digits") << QByteArray("[1000000000000000000]") << false;
    QTest::newRow("past int64") << QByteArray("[-9223372036854775809]") << false;
    QTest::newRow("escape") << QByteArray(R"(["a\"b"])") << false;
    // The bytes are sequences of two, three and four bytes, so each multi-byte length of UTF-8 is
    // covered.
    QTest::newRow("scripts") << QByteArray("[\"\xd7\x90\xe1\xbc\x80\",\"\xf0\x9f\x99\x82\"]") << true;
    // C0 AF is a two-byte spelling of the slash, which UTF-8 allows only as the single byte 2F.
    QTest::newRow("overlong UTF-8") << QByteArray("[\"\xc0\xaf\"]") << false;
    // These bytes would decode to U+D800, a surrogate, which UTF-8 may not carry.
    QTest::newRow("UTF-8 surrogate") << QByteArray("[\"\xed\xa0\x80\"]") << false;
    // These bytes would decode to U+110000, one past the last code point.
    QTest::newRow("UTF-8 past U+10FFFF") << QByteArray("[\"\xf4\x90\x80\x80\"]") << false;
    QTest::newRow("cut UTF-8 sequence") << QByteArray("[\"\xe1\xbc\"]") << false;
    QTest::newRow("key twice") << QByteArray(R"({"a":1,"a":2})") << false;
    QByteArray large = "{";
    for (int i = 0; i < 40; ++i)
        large += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
    QTest::newRow("large object") << large + "\"z\":0}" << true;
    QTest::newRow("key twice in a large object") << large + "\"k3\":0}" << false;
    // Members and items are gathered in buffers kept per level: read after read, and after a
    // read that gave up halfway, each document holds only its own.
    QTest::newRow("siblings at one level") << QByteArray(R"([{"a":1},{"b":[2,[3]]},{"c":{"d":[]}},[4,5]])") << true;
    QTest::newRow("gives up inside nested members") << QByteArray(R"({"a":{"x":1,"y":[1,2,}})") << false;
    // Belongs right after the row above: members and items gathered before that read gave up must
    // not turn up in this document.
    QTest::newRow("nested after a read gave up") << QByteArray(R"({"a":{"z":[3]},"b":[{"w":0}]})") << true;
    QTest::newRow("scalar at the top") << QByteArray("1") << false;
    QTest::newRow("leading zero") << QByteArray("[01]") << false;
    QTest::newRow("bare fraction") << QByteArray("[1.]") << false;
    QTest::newRow("real overflow") << QByteArray("[1e999]") << false;
    QTest::newRow("trailing comma") << QByteArray("[1,]") << false;
    QTest::newRow("text after") << QByteArray("{} x") << false;
    QTest::newRow("unclosed") << QByteArray(R"({"a":[1)") << false;
    QTest::newRow("control character") << QByteArray("[\"a\tb\"]") << false;
    // Texts longer than a word, read several bytes at a time: what stops them is found in any place.
    QTest::newRow("long text") << QByteArray(R"(["a plain text of more than sixteen bytes"])") << true;
    QTest::newRow("escape in a long text") << QByteArray(R"(["a plain text of more\"than sixteen"])") << false;
    QTest::newRow("control character in a long text") << QByteArray("[\"a plain text of more\x01than sixteen\"]") << false;
    QTest::newRow("scripts in a long text") << QByteArray("[\"a plain text of more\xd7\x90than sixteen\"]") << true;
    // D7 opens a two-byte sequence, but the letter t follows it.
    QTest::newRow("bad UTF-8 in a long text") << QByteArray("[\"a plain text of more\xd7than sixteen\"]") << false;
    QTest::newRow("truncated literal") << QByteArray("[tru]") << false;
    QTest::newRow("comment") << QByteArray("[1 /* x */]") << false;
    const int cap = jsonutil::kMaxJsonDepth;
    QTest::newRow("at the depth cap") << QByteArray(cap, '[') + QByteArray(cap, ']') << true;
    QTest::newRow("past the depth cap") << QByteArray(cap + 1, '[') + QByteArray(cap + 1, ']') << false;
}

void TestTimeAndJson::plainReadIsTheFullParse()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, plain);
    const std::optional<json> read = jsonutil::parsePlain(text);
    QCOMPARE(read.has_value(), plain);
    if (read) {
        // Only accepted texts have a document to compare. For the others the test asks no more
        // than that nothing was returned.
        QVERIFY(sameDocument(*read, json::parse(text.constBegin(), text.constEnd())));
        QCOMPARE(jsonutil::compact(*read), jsonutil::compact(jsonutil::parse(text)));
    }
}

void TestTimeAndJson::plainTextEnd_data()
{
    QTest::addColumn<char>("stop");
    QTest::newRow("quote") << '"';
    QTest::newRow("backslash") << '\\';
    QTest::newRow("NUL") << '\0';
    QTest::newRow("last control character") << '\x1f';
    QTest::newRow("DEL is plain") << '\x7f';
    QTest::newRow("lowest high byte") << '\x80';
    QTest::newRow("highest byte") << '\xff';
}

// Every position of a text of 19 bytes (two words and a tail), one stop byte in it.
void TestTimeAndJson::plainTextEnd()
{
    QFETCH(char, stop);
    // DEL is the one byte in the table that does not stop the scan; for it the end must be the end
    // of the text.
    const bool plain = stop == '\x7f';
    for (int at = 0; at < 19; ++at) {
        QByteArray text(19, ' ');
        text[at] = stop;
        const char* end = jsonutil::plainTextEnd(text.constData(), text.constData() + text.size());
        // With the stop at index 10, for example, the pointer returned must be 10 bytes past the
        // start, neither at the start of that word nor at its end.
        QCOMPARE(end - text.constData(), plain ? 19 : at);
    }
    const char* none = "~ plain } text !";
    // Exactly 16 bytes, so two full words and no tail. The space and the exclamation mark are
    // close neighbours of stop bytes: 20 follows the last control character and 21 precedes the
    // quote.
    QCOMPARE(jsonutil::plainTextEnd(none, none + 16), none + 16);
}

void TestTimeAndJson::jsonMember_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("present");   // of key "k"
    QTest::addColumn<bool>("isTrue");
    QTest::newRow("text") << QByteArray(R"({"k":"x"})") << true << false;
    QTest::newRow("false is present") << QByteArray(R"({"a":1,"k":false})") << true << false;
    QTest::newRow("true") << QByteArray(R"({"k":true})") << true << true;
    QTest::newRow("1 is not true") << QByteArray(R"({"k":1})") << true << false;
    // A null member is reported just like a missing one, while false in the row above counts as
    // present.
    QTest::newRow("null is absent") << QByteArray(R"({"k":null})") << false << false;
    QTest::newRow("missing") << QByteArray(R"({"a":true})") << false << false;
    QTest::newRow("not an object") << QByteArray(R"(["k",true])") << false << false;
}

void TestTimeAndJson::jsonMember()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, present);
    QFETCH(bool, isTrue);
    const json doc = jsonutil::parse(text);
    const json* value = jsonutil::member(doc, "k");
    QCOMPARE(value != nullptr, present);
    if (present) {
        // Addresses are compared, not values: the result must point into doc itself and not at a
        // copy.
        QCOMPARE(value, &doc.at("k"));
        QCOMPARE(&jsonutil::memberOrNull(doc, "k"), value);
    } else {
        // Callers get a reference to a null value here, so they can read on without testing a
        // pointer.
        QVERIFY(jsonutil::memberOrNull(doc, "k").is_null());
    }
    QCOMPARE(jsonutil::isTrue(doc, "k"), isTrue);
}

void TestTimeAndJson::uuidAndBase64Url()
{
    // The third group must begin with the version digit 4 and the fourth with 8, 9, a or b, which
    // are the digits whose top two bits are 10.
    static const QRegularExpression v4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    const QString a = crypto::uuidV4();
    QVERIFY2(v4.match(a).hasMatch(), qPrintable(a));
    QVERIFY(a != crypto::uuidV4());
    // Lengths that are not a whole number of the generator's words get every byte drawn.
    for (const int count : {0, 1, 5, 33}) {
        const QByteArray first = crypto::secureRandomBytes(count);
        QCOMPARE(first.size(), count);
        // Two draws of four bytes agree by chance once in about four billion runs. A single byte
        // would agree once in 256, and empty arrays are equal every time, so short counts are left
        // out.
        if (count > 4)
            QVERIFY(first.right(4) != crypto::secureRandomBytes(count).right(4));
    }
    // FB FF splits into the six-bit values 62, 63 and 60, which the URL alphabet writes as -, _
    // and 8. No padding sign follows.
    QCOMPARE(crypto::base64Url(QByteArray("\xfb\xff", 2)), QString("-_8"));
    QCOMPARE(crypto::fromBase64Url("-_8"), QByteArray("\xfb\xff", 2));
    QCOMPARE(crypto::sha256Hex("abc"), QString("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

ZYV_TEST_MAIN(TestTimeAndJson)
#include "tst_time_and_json.moc"
