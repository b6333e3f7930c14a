/*
 * Checks that settings survive restarts, damage and failed saves. A restart is played by building
 * a second Preferences on the same path, so its answers come from the file and not from the first
 * object's memory. Damage is made by writing the file directly before an object is built on it; a
 * save is made to fail by putting a regular file where the folder was. Each case has a TestHome of
 * its own, so no settings carry over from one to the next.
 */
#include "platform/preferences/preferences.h"
#include "support/test_home.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace zyv;

// QtTest runs the private slots in this order; a slot whose name ends in _data supplies the rows
// for the slot it is named after and is not a test itself.
class TestPreferences : public QObject {
    Q_OBJECT
private slots:
    void typedValuesSurviveARestart();
    void anyKeyText();
    void wrongTypeReadsAsMissing();
    void interruptedWriteKeepsTheOldFile();
    void damagedFileIsSetAside();
    void damagedValueIsDroppedAlone_data();
    void damagedValueIsDroppedAlone();
    void oneBadByteAnywhereCostsOneSetting();
    void leftoverSavesAreRemovedAtStart();
    void failedWriteLeavesTheSavedValues();
    void batchSavesItsChangesTogether();
};

// Writes each kind of value with one object and reads it with another, so both the value and its
// type have to come through the file.
void TestPreferences::typedValuesSurviveARestart()
{
    test::TestHome home;
    const QString path = home.file("p.json");
    {
        Preferences p(path);
        p.setBool("a.bool", true);
        // 1 here and 1.0 below are equal as numbers, so only the way they are stored can tell the
        // integer from the real after a restart.
        p.setInt("a.int", 1);
        p.setDouble("a.double", 1.0);
        p.setString("a.text", "שָׁלוֹם");
        p.setStringList("a.list", {"x", "y"});
        // JSON has no form for NaN. The call must not throw, and the key is simply absent after
        // the restart.
        p.setDouble("a.nan", std::numeric_limits<double>::quiet_NaN());
    }
    Preferences p(path);
    QCOMPARE(p.getBool("a.bool"), std::optional<bool>(true));
    QCOMPARE(p.getInt("a.int"), std::optional<int64_t>(1));
    QCOMPARE(p.getDouble("a.double"), std::optional<double>(1.0));
    QVERIFY(!p.getInt("a.double"));   // 1.0 stays a real, not an integer
    QCOMPARE(p.getString("a.text").value_or(""), QString("שָׁלוֹם"));
    QCOMPARE(p.getStringList("a.list").value_or(QStringList()), QStringList({"x", "y"}));
    QVERIFY(!p.contains("a.nan"));
}

void TestPreferences::anyKeyText()
{
    test::TestHome home;
    const QString path = home.file("p.json");
    // The NUL is added as a QChar because a C string literal would end at it. The rest of the key
    // needs escaping in JSON, and its slash must not be taken for a path.
    const QString nulKey = QString(QChar(0)) + "hidden/key\\with\"quotes";
    {
        Preferences p(path);
        p.setString(nulKey, "v");
        p.setString("", "empty key");
    }
    Preferences p(path);
    QCOMPARE(p.getString(nulKey).value_or(""), QString("v"));
    QCOMPARE(p.getString("").value_or(""), QString("empty key"));
    QVERIFY(p.keys().contains(nulKey));
}

// A getter of the wrong type gives an empty optional; it neither converts the text nor throws.
void TestPreferences::wrongTypeReadsAsMissing()
{
    test::TestHome home;
    Preferences p(home.file("p.json"));
    p.setString("k", "text");
    QVERIFY(!p.getBool("k"));
    QVERIFY(!p.getDouble("k"));
    QVERIFY(!p.getStringList("k"));
}

void TestPreferences::interruptedWriteKeepsTheOldFile()
{
    test::TestHome home;
    const QString path = home.file("p.json");
    {
        Preferences p(path);
        p.setInt("kept", 7);
    }
    // A crash during a save leaves a half-written temporary file beside the real one.
    QFile partial(path + ".XyZ123");
    // The partial file says 8 where the real one says 7, so reading the wrong one would show in
    // the value.
    QVERIFY(partial.open(QIODevice::WriteOnly));
    partial.write("{\"kept\": 8, \"trunc");
    partial.close();
    Preferences p(path);
    QCOMPARE(p.getInt("kept"), std::optional<int64_t>(7));
}

// Here no setting can be rescued at all: the object starts empty, the old content stays beside it
// as .damaged, and new settings can be saved at once.
void TestPreferences::damagedFileIsSetAside()
{
    test::TestHome home;
    const QString path = home.file("p.json");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("{not json");
    f.close();
    Preferences p(path);
    QVERIFY(p.keys().isEmpty());
    QVERIFY(QFile::exists(path + ".damaged"));
    p.setInt("fresh", 1);
    // Read while p is still open: a setting is on disk when its setter returns, not only when the
    // object is destroyed.
    QCOMPARE(Preferences(path).getInt("fresh"), std::optional<int64_t>(1));
}

void TestPreferences::damagedValueIsDroppedAlone_data()
{
    QTest::addColumn<QByteArray>("damaged");
    QTest::addColumn<bool>("keyLost");   // false: only the layout was off, every value reads
    // C3 opens a two-byte UTF-8 sequence, but 28 is an ordinary bracket and cannot continue it.
    QTest::newRow("invalid UTF-8 byte") << QByteArray("\"caf\xC3\x28\"") << true;
    // The bytes are plain ASCII and the escape is well formed, but half a surrogate pair stands
    // for no character.
    QTest::newRow("lone surrogate") << QByteArray("\"\\ud800\"") << true;
    QTest::newRow("NaN") << QByteArray("NaN") << true;
    QTest::newRow("trailing comma inside") << QByteArray("[\"a\", \"b\",]") << true;
    // Every bracket is closed, so it is the depth alone that makes this value unreadable.
    QTest::newRow("600 levels deep") << QByteArray(600, '[') + QByteArray(600, ']') << true;
    // Put into the text below, this gives "bad": 1,, with one comma too many between two entries;
    // the value 1 itself is sound, so the key stays.
    QTest::newRow("trailing comma after") << QByteArray("1,") << false;
}

// One value that cannot be read costs that value only: the other settings and a key written after
// it survive, the original is kept aside, and the loss is reported once.
void TestPreferences::damagedValueIsDroppedAlone()
{
    QFETCH(QByteArray, damaged);
    QFETCH(bool, keyLost);
    test::TestHome home;
    const QString path = home.file("p.json");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The bad entry stands between good ones, so reading has to find its way again after it. The
    // last value holds nested brackets and must still come back whole.
    f.write("{\n  \"display.theme\": \"dark\",\n  \"bad\": " + damaged +
            ",\n  \"display.size\": 28,\n  \"display.list\": [\"x\", {\"y\": [1]}]\n}\n");
    f.close();

    Preferences p(path);
    QCOMPARE(p.getString("display.theme"), std::optional<QString>(QStringLiteral("dark")));
    QCOMPARE(p.getInt("display.size"), std::optional<int64_t>(28));
    QVERIFY(p.getRaw("display.list").has_value());
    QCOMPARE(p.contains("bad"), !keyLost);
    QVERIFY(QFile::exists(path + ".damaged"));
    const QStringList reset = p.takeResetKeys();
    QCOMPARE(reset.isEmpty(), !keyLost);
    // A lost key is reported as it stands in the file, with its quotation marks.
    if (keyLost)
        QCOMPARE(reset, QStringList{QStringLiteral("\"bad\"")});
    QVERIFY(p.takeResetKeys().isEmpty());
    // The repaired file is what the next start reads: nothing more to report.
    Preferences again(path);
    QVERIFY(again.takeResetKeys().isEmpty());
    QCOMPARE(again.keys(), p.keys());
}

// A bad byte anywhere in the file, a quote, colon or bracket included, costs at most the setting
// it falls in: every other value reads as it was written, and a lost one is reported.
void TestPreferences::oneBadByteAnywhereCostsOneSetting()
{
    test::TestHome home;
    const QString path = home.file("p.json");
    {
        // The settings cover each JSON kind, empty containers, nesting, and escaped quotes and
        // backslashes, so that the damaged byte also falls on those.
        Preferences p(path);
        p.setBool("parental.enabled", true);
        p.setString("display.theme", "dark");
        p.setInt("display.size", 28);
        p.setDouble("audio.rate", 1.25);
        p.setStringList("play.favoriteGameIds", {"zidiz", "abagada", "bua-bua"});
        p.setRaw("reader.layout", json::parse(R"({"columns": [1, 2], "mode": "parallel", "pane": {"open": true}})"));
        p.setString("account.name", "Ruth \"the reader\" \\ of Moab");
        p.setRaw("empty.list", json::array());
        p.setRaw("empty.object", json::object());
        p.setString("reader.lastVerse", "zyv://verse/RUT/1/16");
        p.setInt("decks.count", -3);
        // A stored null counts as present. If contains() denied it, every round below would count
        // a loss.
        p.setRaw("nothing", nullptr);
        p.setBool("z.last", false);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    file.close();
    // The yardstick is parsed straight from the written bytes, so it does not depend on the
    // recovery under test.
    const json original = json::parse(written.toStdString());
    // Faults are gathered instead of failing at the first, so one run shows whether a single
    // position or a whole class of them is wrong.
    QStringList faults;
    for (qsizetype at = 0; at < written.size(); ++at) {
        // Each round starts from the intact bytes, so damage does not add up from one position to
        // the next.
        QByteArray damaged = written;
        // FF occurs nowhere in valid UTF-8, so it is damage at every position, inside a string as
        // well as in the layout.
        damaged[at] = char(0xFF);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
        file.close();
        Preferences p(path);
        int lost = 0;
        // Sorts each setting into missing, which is allowed once, or present, and then its value
        // must be unchanged.
        for (auto it = original.begin(); it != original.end(); ++it) {
            const QString key = QString::fromStdString(it.key());
            if (!p.contains(key))
                ++lost;
            else if (*p.getRaw(key) != it.value())
                faults << QStringLiteral("byte %1: %2 reads otherwise").arg(at).arg(key);
        }
        // Thirteen settings are written above. One lost leaves 12 + 1 = 13; if the damaged key
        // came back under another name, it would be 13 + 1 = 14.
        if (p.keys().size() + lost != int(original.size()))
            faults << QStringLiteral("byte %1: a setting that was never written").arg(at);
        if (lost > 1)
            faults << QStringLiteral("byte %1 ('%2'): %3 settings lost").arg(at).arg(QChar(written[at])).arg(lost);
        if (lost > 0 && p.takeResetKeys().isEmpty())
            faults << QStringLiteral("byte %1: a loss not reported").arg(at);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(QString::number(faults.size()) + QStringLiteral(" faults, the first: ") +
                                          faults.mid(0, 8).join(QStringLiteral("; "))));
}

// Saves cut off by kills leave their temporary files: the next start removes those, and keeps a
// save that may still be under way, the damaged file set aside, and other files.
void TestPreferences::leftoverSavesAreRemovedAtStart()
{
    test::TestHome home;
    const QString path = home.file("preferences.json");
    const auto make = [](const QString& name, bool old) {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\"half");
        // The bytes must be out before the time is set: a later write would make the file look new
        // again.
        f.flush();
        if (old)
            QVERIFY(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
    };
    // Age separates the two cases: files an hour old are leftovers, while the one just written may
    // belong to a save in progress. The .damaged file and the other program file's leftover are
    // equally old, so it must be their names that spare them.
    make(path + ".Ab12Cd", true);
    make(path + ".zzzzzz", true);
    make(path + ".Qq9Rr8", false);
    make(path + ".damaged", true);
    make(home.file("other.json.Ab12Cd"), true);
    Preferences p(path);
    QVERIFY(!QFile::exists(path + ".Ab12Cd"));
    QVERIFY(!QFile::exists(path + ".zzzzzz"));
    QVERIFY(QFile::exists(path + ".Qq9Rr8"));
    QVERIFY(QFile::exists(path + ".damaged"));
    QVERIFY(QFile::exists(home.file("other.json.Ab12Cd")));
}

void TestPreferences::failedWriteLeavesTheSavedValues()
{
    test::TestHome home;
    const QString dir = home.file("prefs");
    // Nothing here creates this folder; the first save has to work without it being there.
    Preferences p(dir + "/p.json");
    p.setInt("kept", 1);
    // The folder becomes a regular file: every later save fails (a permission would not stop root).
    QVERIFY(QDir(dir).removeRecursively());
    QFile blocker(dir);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // A setter whose save fails throws and takes its change back, so memory agrees with the last
    // good save: 1 stays 1, a new key does not appear, and a removed one returns.
    QVERIFY_THROWS_EXCEPTION(std::exception, p.setInt("kept", 2));
    QCOMPARE(p.getInt("kept"), std::optional<int64_t>(1));
    QVERIFY_THROWS_EXCEPTION(std::exception, p.setString("added", "x"));
    QVERIFY(!p.contains("added"));
    QVERIFY_THROWS_EXCEPTION(std::exception, p.remove("kept"));
    QCOMPARE(p.getInt("kept"), std::optional<int64_t>(1));
}

void TestPreferences::batchSavesItsChangesTogether()
{
    test::TestHome home;
    const QString dir = home.file("prefs");
    const QString path = dir + "/p.json";
    Preferences p(path);
    p.setString("a", "old");
    p.setString("gone", "x");
    // The spy is set up after the first two writes, so its count starts at 0.
    QSignalSpy changed(&p, &Preferences::keyChanged);
    {
        Preferences::Batch batch(p);
        p.setString("a", "new");
        p.setInt("b", 1);
        p.remove("gone");
        QCOMPARE(p.getString("a"), std::optional<QString>("new"));   // read back at once
        // A second object sees only the file, which shows that the batch has not yet written
        // anything.
        QCOMPARE(Preferences(path).getString("a"), std::optional<QString>("old"));   // but not saved
        QCOMPARE(changed.count(), 0);
        batch.commit();
    }
    Preferences reread(path);
    QCOMPARE(reread.getString("a"), std::optional<QString>("new"));
    QCOMPARE(reread.getInt("b"), std::optional<int64_t>(1));
    QVERIFY(!reread.contains("gone"));
    // One signal for each changed key: a, b and gone.
    QCOMPARE(changed.count(), 3);

    // Closed without commit: everything is put back and nothing written or announced.
    {
        Preferences::Batch batch(p);
        p.setString("a", "dropped");
        p.remove("b");
    }
    QCOMPARE(p.getString("a"), std::optional<QString>("new"));
    QCOMPARE(p.getInt("b"), std::optional<int64_t>(1));
    QCOMPARE(changed.count(), 3);

    // A save that fails at commit puts the values back too.
    QVERIFY(QDir(dir).removeRecursively());
    QFile blocker(dir);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    {
        Preferences::Batch batch(p);
        p.setString("a", "unsaved");
        QVERIFY_THROWS_EXCEPTION(std::exception, batch.commit());
    }
    // Checked after the scope has closed, so the failed commit and the batch's destruction
    // together must leave the committed value and announce nothing.
    QCOMPARE(p.getString("a"), std::optional<QString>("new"));
    QCOMPARE(changed.count(), 3);
}

ZYV_TEST_MAIN(TestPreferences)
#include "tst_preferences.moc"
