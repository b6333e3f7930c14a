/*
 * Checks how practice progress is keyed, encoded, decoded, added up and labelled. The data-driven
 * tests feed table rows to the key functions, the two decoders and the label functions. The JSON
 * rows start from one well-formed text and alter a single part, so a refusal can be traced to that
 * part. The later tests go further: they pin the exact encoded text, run three saves through a
 * preferences file and read it back with a second object, and push the totals to the 64-bit limit.
 */
#include "core/access/user_access_profile.h"
#include "core/access/user_preference_key.h"
#include "core/audio/zuzedude_practice_state.h"
#include "games/zuzedude/zuzedude_passage_store.h"
#include "platform/preferences/preferences.h"
#include "support/test_home.h"

#include <QTest>

#include <limits>

using namespace zyv;

// Lets the struct travel in a QVariant, which is how addColumn and QFETCH carry a row's values.
Q_DECLARE_METATYPE(zyv::UserAccessProfile)

namespace {

// Baseline for the decoder rows: each field is well formed and completedAt is null. stateWith
// parses it afresh on each call, so edits don't leak between rows.
const char* const kStateJson =
    R"({"lastPassageLabel":"Gen 1:1-3","lastReferenceLabel":"Gen 1:2","lastPositionMs":8500,)"
    R"("totalPracticeMs":61000,"replayCycles":1,"recordCycles":2,"updatedAt":"2026-03-01T10:15:30.250Z",)"
    R"("completedAt":null})";

// rawValue is JSON source, not a plain string: "2.0" stays a floating-point number, "null" becomes
// a JSON null, and a string needs its own quotes inside, as in "soon". A null pointer removes the
// key instead, which is a different case from a null value.
QString stateWith(const char* key, const char* rawValue)
{
    json doc = json::parse(kStateJson);
    if (rawValue)
        doc[key] = json::parse(rawValue);
    else
        doc.erase(key);
    return QString::fromStdString(doc.dump());
}

// The verse list matches the range 1 to 3 and the position is 0. Verse numbers in the audio ids
// are padded to three digits, so verse 2 ends in 002; the golden JSON further down depends on
// this.
ZuzedudePassage genesisOneToThree()
{
    ZuzedudePassage p{1, QStringLiteral("Genesis"), QStringLiteral("Gen"), 1, 1, 3, {}, 0};
    for (int v = 1; v <= 3; ++v)
        p.verses.append({1, QStringLiteral("Gen"), 1, v, QStringLiteral("verse:heb:GEN:001:%1").arg(v, 3, 10, QChar(u'0'))});
    return p;
}

} // namespace

// Qt Test runs the private slots in declaration order. A slot named like another plus _data fills
// the table first, and its partner then runs once for each row.
class TestZuzedudeStore : public QObject {
    Q_OBJECT
private slots:
    void userKey_data();
    void userKey();
    void stateDecoder_data();
    void stateDecoder();
    void passageDecoder_data();
    void passageDecoder();
    void passageGoldenJsonAndLabels();
    void durationLabel_data();
    void durationLabel();
    void minutesAndResume_data();
    void minutesAndResume();
    void roundTripToTheMicrosecond();
    void savesCarryTheTotalsOn();
    void totalsSaturate();
};

void TestZuzedudeStore::userKey_data()
{
    QTest::addColumn<UserAccessProfile>("profile");
    QTest::addColumn<QString>("suffix");
    // The phone is filled in as well, so this row shows two things: an id of blanks alone counts
    // as absent, and the username is taken before the phone.
    UserAccessProfile blankId;
    blankId.userId = QStringLiteral("  ");
    blankId.username = QStringLiteral("reader.7");
    blankId.phone = QStringLiteral("+1 555 0100");
    QTest::newRow("blank id, username") << blankId << QStringLiteral("reader.7");
    UserAccessProfile phone;
    phone.phone = QStringLiteral("+1 555 0100");
    // The plus sign and both spaces each turn into one underscore, while the digits stay.
    QTest::newRow("phone only") << phone << QStringLiteral("_1_555_0100");
    UserAccessProfile named;
    // The outer blanks are trimmed before replacement; otherwise the key would begin and end with
    // an underscore.
    named.displayName = QStringLiteral(" Jo Ann ");
    QTest::newRow("display name") << named << QStringLiteral("Jo_Ann");
    QTest::newRow("nothing") << UserAccessProfile::signedOut() << QStringLiteral("Anonymous");
    UserAccessProfile hebrew;
    hebrew.displayName = QStringLiteral("שלום");
    // Four letters give four underscores, so different Hebrew names of equal length share a
    // suffix.
    QTest::newRow("Hebrew letters") << hebrew << QStringLiteral("____");
    UserAccessProfile astral;
    // The emoji takes two UTF-16 units and gives two underscores; the at sign gives one and the
    // dot survives. Replacing by code point would give a_b_x.org and a different key.
    astral.email = QStringLiteral("a\U0001F600b@x.org");
    QTest::newRow("outside the BMP: one _ per unit") << astral << QStringLiteral("a__b_x.org");
}

void TestZuzedudeStore::userKey()
{
    QFETCH(UserAccessProfile, profile);
    QFETCH(QString, suffix);
    QCOMPARE(userPreferenceKey(profile), suffix);
    // Both storage keys must end in the very suffix userPreferenceKey returns, since a change in
    // it would make saved entries unreachable.
    QCOMPARE(zuzedudePracticeStateKey(profile), QStringLiteral("zyv.zuzedude.practice.") + suffix);
    QCOMPARE(zuzedudeLastPassageKey(profile), QStringLiteral("zyv.zuzedude.lastPassage.") + suffix);
}

// The completed column matters just for readable rows; the others carry false as a filler.
void TestZuzedudeStore::stateDecoder_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<bool>("completed");
    QTest::newRow("whole") << QString::fromUtf8(kStateJson) << true << false;
    QTest::newRow("blank") << QStringLiteral("  ") << false << false;
    QTest::newRow("not JSON") << QStringLiteral("{") << false << false;
    QTest::newRow("an array") << QStringLiteral("[]") << false << false;
    // A number written with a fraction or an exponent parses as floating point, so it is refused
    // even though 2.0 and 1e3 are whole values.
    QTest::newRow("replayCycles 2.0") << stateWith("replayCycles", "2.0") << false << false;
    QTest::newRow("position 1e3") << stateWith("lastPositionMs", "1e3") << false << false;
    QTest::newRow("label a number") << stateWith("lastPassageLabel", "5") << false << false;
    QTest::newRow("no updatedAt") << stateWith("updatedAt", nullptr) << false << false;
    QTest::newRow("updatedAt null") << stateWith("updatedAt", "null") << false << false;
    // completedAt is treated more leniently than updatedAt: a value that is no date, or a missing
    // key, means "not completed" and leaves the rest of the state readable.
    QTest::newRow("completedAt no date") << stateWith("completedAt", R"("soon")") << true << false;
    QTest::newRow("completedAt a date") << stateWith("completedAt", R"("2026-03-01T10:20:00.000Z")") << true << true;
    QTest::newRow("no completedAt") << stateWith("completedAt", nullptr) << true << false;
}

void TestZuzedudeStore::stateDecoder()
{
    QFETCH(QString, text);
    QFETCH(bool, readable);
    QFETCH(bool, completed);
    const auto state = ZuzedudePracticeState::tryDecode(text);
    QCOMPARE(state.has_value(), readable);
    // The fixed values hold because the readable rows alter nothing but completedAt. A new
    // readable row that edits recordCycles or updatedAt would need columns for them.
    if (state) {
        QCOMPARE(state->completedAt.has_value(), completed);
        QCOMPARE(state->recordCycles, 2);
        QCOMPARE(state->updatedAt.toIso(), QStringLiteral("2026-03-01T10:15:30.250Z"));
    }
    // An absent preference arrives as an empty optional and must give no state, just like
    // unreadable text.
    QVERIFY(!ZuzedudePracticeState::tryDecode(std::nullopt));
}

void TestZuzedudeStore::passageDecoder_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("verses");   // -1: absent
    const QString whole = genesisOneToThree().encode();
    QTest::newRow("whole") << whole << 3;
    QTest::newRow("empty text") << QString() << -1;
    // The greedy pattern runs to the last closing bracket, which belongs to the verses array
    // because that is the only array in the encoded text. A passage without verses counts as
    // absent.
    QTest::newRow("verses []") << QString(whole).replace(QRegularExpression(QStringLiteral("\"verses\":\\[.*\\]")),
                                                         QStringLiteral("\"verses\":[]"))
                               << -1;
    json noAudio = json::parse(whole.toStdString());
    // Cut down to one verse first, so that losing it leaves no verses and the whole passage is
    // refused. With the other two kept, this would resemble the "unreadable verses dropped" row.
    noAudio["verses"] = json::array({noAudio["verses"][0]});
    noAudio["verses"][0].erase("audioId");
    QTest::newRow("single verse without audioId") << QString::fromStdString(noAudio.dump()) << -1;
    json someBad = json::parse(whole.toStdString());
    // One verse number becomes a string and a bare 42 is added to the list. Both entries are
    // skipped, and verses 1 and 3 remain, hence the count of 2.
    someBad["verses"][1]["verse"] = "2";
    someBad["verses"].push_back(42);
    QTest::newRow("unreadable verses dropped") << QString::fromStdString(someBad.dump()) << 2;
    json realChapter = json::parse(whole.toStdString());
    realChapter["chapter"] = 1.0;
    QTest::newRow("chapter 1.0") << QString::fromStdString(realChapter.dump()) << -1;
    json hugeBook = json::parse(whole.toStdString());
    // Larger than 2147483647, the top of a 32-bit int. It must be refused, not narrowed to some
    // other book id.
    hugeBook["bookId"] = 3000000000LL;
    QTest::newRow("book id past int") << QString::fromStdString(hugeBook.dump()) << -1;
    json noName = json::parse(whole.toStdString());
    noName.erase("bookName");
    QTest::newRow("no bookName") << QString::fromStdString(noName.dump()) << -1;
}

void TestZuzedudeStore::passageDecoder()
{
    QFETCH(QString, text);
    QFETCH(int, verses);
    const auto passage = ZuzedudePassage::tryDecode(text);
    QCOMPARE(passage ? int(passage->verses.size()) : -1, verses);
    // Only the row with dropped entries expects 2. Verse 3 must have moved up to index 1, so order
    // is kept and no gap is left behind.
    if (passage && verses == 2)
        QCOMPARE(passage->verses[1].verse, 3);
}

void TestZuzedudeStore::passageGoldenJsonAndLabels()
{
    const ZuzedudePassage p = genesisOneToThree().copyWith(8500);
    // Compares the whole text, so renaming or reordering a field, or adding white space, fails
    // here even when decoding would still work.
    QCOMPARE(p.encode(),
             QStringLiteral(R"({"bookId":1,"bookName":"Genesis","bookAbbrev":"Gen","chapter":1,"startVerse":1,)"
                            R"("endVerse":3,"positionMs":8500,"verses":[{"bookId":1,"bookAbbrev":"Gen","chapter":1,)"
                            R"("verse":1,"audioId":"verse:heb:GEN:001:001"},{"bookId":1,"bookAbbrev":"Gen",)"
                            R"("chapter":1,"verse":2,"audioId":"verse:heb:GEN:001:002"},{"bookId":1,)"
                            R"("bookAbbrev":"Gen","chapter":1,"verse":3,"audioId":"verse:heb:GEN:001:003"}]})"));
    QCOMPARE(ZuzedudePassage::tryDecode(p.encode()), p);
    QCOMPARE(p.label(), QStringLiteral("Gen 1:1-3"));
    QCOMPARE(p.verses[2].label(), QStringLiteral("Gen 1:3"));
    ZuzedudePassage one = p;
    // Equal start and end verses shorten the label to a single verse. The label follows these two
    // numbers, not the list, which still holds three verses.
    one.endVerse = 1;
    QCOMPARE(one.label(), QStringLiteral("Gen 1:1"));
}

// Milliseconds are cut down to full seconds, never rounded up, and minutes don't roll over into
// hours: 3725000 ms is 3725 s, or 62 minutes and 5 seconds. Negative input shows as zero.
void TestZuzedudeStore::durationLabel_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("label");
    QTest::newRow("0") << qint64(0) << QStringLiteral("0:00");
    QTest::newRow("999") << qint64(999) << QStringLiteral("0:00");
    QTest::newRow("59999") << qint64(59999) << QStringLiteral("0:59");
    QTest::newRow("60000") << qint64(60000) << QStringLiteral("1:00");
    QTest::newRow("3725000") << qint64(3725000) << QStringLiteral("62:05");
    QTest::newRow("negative") << qint64(-5000) << QStringLiteral("0:00");
}

void TestZuzedudeStore::durationLabel()
{
    QFETCH(qint64, ms);
    QFETCH(QString, label);
    QCOMPARE(zuzedudeDurationLabel(ms), label);
}

// Minutes round to the nearest whole, but a total above zero gives at least 1: 1 ms gives 1, 89999
// ms gives 1 and 90000 ms gives 2. The resume text depends on the position in milliseconds, not on
// the printed time, so 999 reads "at 0:00" while 0 and -1 read "from beginning".
void TestZuzedudeStore::minutesAndResume_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<QString>("resume");
    QTest::newRow("nothing") << qint64(0) << qint64(0) << qint64(0) << QStringLiteral("Gen 1:1-3 - from beginning");
    QTest::newRow("1 ms") << qint64(1) << qint64(1) << qint64(999) << QStringLiteral("Gen 1:1-3 - at 0:00");
    QTest::newRow("89999 ms") << qint64(89999) << qint64(1) << qint64(61000) << QStringLiteral("Gen 1:1-3 - at 1:01");
    QTest::newRow("90000 ms") << qint64(90000) << qint64(2) << qint64(-1) << QStringLiteral("Gen 1:1-3 - from beginning");
}

void TestZuzedudeStore::minutesAndResume()
{
    QFETCH(qint64, total);
    QFETCH(qint64, minutes);
    QFETCH(qint64, position);
    QFETCH(QString, resume);
    ZuzedudePracticeState state;
    state.lastPassageLabel = QStringLiteral("Gen 1:1-3");
    state.totalPracticeMs = total;
    state.lastPositionMs = position;
    QCOMPARE(state.practiceMinutes(), minutes);
    QCOMPARE(state.resumeLabel(), resume);
}

void TestZuzedudeStore::roundTripToTheMicrosecond()
{
    // Both times have non-zero digits in the last microsecond place, so a path that kept only
    // milliseconds would fail the comparison.
    ZuzedudePracticeState state{QStringLiteral("Gen 1:1-3"), QStringLiteral("Gen 1:2"), 4200, 123456, 3, 4,
                                UtcTime::fromMicros(1767225600123457), UtcTime::fromMicros(1767225700000001)};
    const QString text = state.encode();
    QVERIFY2(text.contains(QStringLiteral("\"updatedAt\":\"2026-01-01T00:00:00.123457Z\"")), qPrintable(text));
    QCOMPARE(ZuzedudePracticeState::tryDecode(text), state);
    state.completedAt.reset();
    // An unset completion is written as an explicit null, not left out.
    QVERIFY(state.encode().endsWith(QStringLiteral("\"completedAt\":null}")));
    QCOMPARE(ZuzedudePracticeState::tryDecode(state.encode()), state);
}

void TestZuzedudeStore::savesCarryTheTotalsOn()
{
    test::TestHome home;
    Preferences prefs(home.file(QStringLiteral("prefs.json")));
    const QString passageKey = zuzedudeLastPassageKey(UserAccessProfile::signedOut());
    const QString stateKey = zuzedudePracticeStateKey(UserAccessProfile::signedOut());
    // A defective entry reads as absent and is overwritten by the next save.
    prefs.setString(stateKey, QStringLiteral(R"({"replayCycles": 2.0})"));
    const UtcTime t0 = UtcTime::fromMicros(1767225600000000);
    const ZuzedudePassage passage = genesisOneToThree().copyWith(4200);
    // Each save passes the time practised since the one before, not a running total; the store
    // adds it to what it finds under stateKey.
    saveZuzedudeProgress(prefs, passageKey, stateKey, passage, {QStringLiteral("Gen 1:2"), 3000, 0, false, t0});
    saveZuzedudeProgress(prefs, passageKey, stateKey, passage.copyWith(9100),
                         {QStringLiteral("Gen 1:3"), 2500, 1, true, t0.addSeconds(5)});
    saveZuzedudeProgress(prefs, passageKey, stateKey, passage.copyWith(0),
                         {QStringLiteral("Gen 1:1"), 500, 0, false, t0.addSeconds(9), 1});   // a listen-back heard out

    // A second object on the same file, so the values checked below must have reached the disk and
    // not just the first object's memory.
    Preferences reread(home.file(QStringLiteral("prefs.json")));
    const auto state = ZuzedudePracticeState::tryDecode(reread.getString(stateKey));
    QVERIFY(state);
    // 3000 + 2500 + 500. Totals and cycle counts add up over the saves, while label, position and
    // update time come from the last one.
    QCOMPARE(state->totalPracticeMs, 6000);
    QCOMPARE(state->recordCycles, 1);
    QCOMPARE(state->replayCycles, 1);
    QCOMPARE(state->lastReferenceLabel, QStringLiteral("Gen 1:1"));
    QCOMPARE(state->lastPositionMs, 0);
    QCOMPARE(state->updatedAt, t0.addSeconds(9));
    QCOMPARE(state->completedAt, std::optional<UtcTime>(t0.addSeconds(5)));   // kept by a later save
    QCOMPARE(state->resumeLabel(), QStringLiteral("Gen 1:1-3 - from beginning"));
    QCOMPARE(ZuzedudePassage::tryDecode(*reread.getString(passageKey)), passage.copyWith(0));
}

// Totals near the 64-bit maximum (an edited or restored file) stop there: no wrap to a negative
// total, and the minutes stay what they were.
void TestZuzedudeStore::totalsSaturate()
{
    ZuzedudePracticeState previous;
    // Adding 60000 would pass the maximum by 59900. The record count would pass it by 4, and the
    // replay count is already there, so the three sums reach the limit from different distances.
    previous.totalPracticeMs = std::numeric_limits<int64_t>::max() - 100;
    previous.replayCycles = std::numeric_limits<int64_t>::max();
    previous.recordCycles = std::numeric_limits<int64_t>::max() - 1;
    ZuzedudePassage passage;
    passage.bookAbbrev = QStringLiteral("Gen");
    passage.chapter = 1;
    passage.startVerse = passage.endVerse = 1;
    const auto next = zuzedudeNextPracticeState(previous, passage, {QStringLiteral("Gen 1:1"), 60'000, 5, false,
                                                                    UtcTime::fromMillis(0), 3});
    QCOMPARE(next.totalPracticeMs, std::numeric_limits<int64_t>::max());
    QCOMPARE(next.replayCycles, std::numeric_limits<int64_t>::max());
    QCOMPARE(next.recordCycles, std::numeric_limits<int64_t>::max());
    // Rounding to the nearest minute by adding 30000 before dividing would itself wrap at this
    // total, so the minutes are checked apart from the sum.
    QVERIFY(next.practiceMinutes() >= previous.practiceMinutes());
    QVERIFY(next.practiceMinutes() > 0);
}

// The .moc include that follows is needed because the Q_OBJECT class is defined in this .cpp and
// not in a header.
ZYV_TEST_MAIN(TestZuzedudeStore)
#include "tst_zuzedude_store.moc"
