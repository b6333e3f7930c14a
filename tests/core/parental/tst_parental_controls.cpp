/*
 * Exercises the parental lock controller against a real preferences file in a temporary folder:
 * passwords, limits, resets, old digests, ownership, and recovery from edited storage. Most tests
 * build a fixture, load it, run the controller's asynchronous calls to completion one after
 * another, then read its state. The scenario table drives one small interpreter of text steps,
 * which the old-digest test borrows for its last action. Persistence is judged by loading a second
 * or third controller on the same preferences object. Two tests differ: one holds the shared
 * background pool to fix the order of overlapping calls, the other watches the event loop during a
 * full-cost check.
 */
#include "core/parental/parental_controls_controller.h"
#include "core/parental/parental_password_hash.h"
#include "platform/async/off_thread.h"
#include "platform/async/spawn.h"
#include "platform/crypto/crypto.h"
#include "platform/json/json.h"
#include "platform/preferences/preferences.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <memory>

using namespace zyv;
using zyv::test::runTask;
using zyv::test::waitUntil;

namespace {

// Keeps hashing quick in tests that are not about cost. The number also appears literally in the
// hash pattern of saltedAndNeverInTheClear, so both must change together.
constexpr int kCheapIterations = 1000;

// Member order matters: members are destroyed in reverse, so the controller goes before the
// preferences it was given by reference, and the folder that holds their file goes last.
struct ParentalFixture {
    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<ParentalControlsController> controls;
    std::optional<QString> user = QStringLiteral("parent-1");

    // The fixture does not load, so a test can first write preferences that the controller should
    // find, or look at its state before loading.
    explicit ParentalFixture(int iterations = kCheapIterations)
    {
        prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json")));
        controls = std::make_unique<ParentalControlsController>(*prefs, iterations);
        // The source captures the fixture itself, so a test changes who is signed in by assigning
        // `user`, with nothing to register again. An empty optional means nobody is signed in.
        controls->setCurrentUserSource([this] { return user; });
    }
    void load() { runTask(controls->load()); }
    // Reads the bytes on disk rather than asking Preferences, so a test can search for text in
    // what was really stored. A file that cannot be opened gives an empty array.
    QByteArray fileText() const
    {
        QFile file(prefs->filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// One step of a scenario: "op|arg|arg…". Boolean results are checked against the last argument.
void runParentalStep(ParentalControlsController& c, const QString& step)
{
    // Empty parts are kept by the split: "verify||false" becomes "verify", "", "false", so the
    // empty password really reaches the controller. A password in a step cannot contain the
    // separator.
    const QStringList a = step.split(QLatin1Char('|'));
    const QString& op = a[0];
    // The last part is the expected result: for "change|a1| b2 |true", a[1] is the old password,
    // a[2] the new one with its spaces, and a.last() is "true".
    const auto expect = [&](bool actual) { QCOMPARE(actual, a.last() == QLatin1String("true")); };
    if (op == QLatin1String("enable")) {
        runTask(c.enable(a[1]));
    } else if (op == QLatin1String("disable")) {
        expect(runTask(c.disable(a[1])));
    } else if (op == QLatin1String("verify")) {
        expect(runTask(c.verifyPassword(a[1])));
    } else if (op == QLatin1String("change")) {
        expect(runTask(c.changePassword(a[1], a[2])));
    } else if (op == QLatin1String("reset")) {
        runTask(c.resetPasswordAfterVerifiedAccount(a[1]));
    } else if (op == QLatin1String("block")) {
        const bool on = a[2] == QLatin1String("on");
        // One member is assigned per step and the rest stay as constructed, which is what the "one
        // limit leaves the others" row depends on. A name other than play, learn or read selects
        // discussWrite; the rows spell it "write".
        ParentalLimitChange change;
        if (a[1] == QLatin1String("play"))
            change.play = on;
        else if (a[1] == QLatin1String("learn"))
            change.learn = on;
        else if (a[1] == QLatin1String("read"))
            change.discussRead = on;
        else
            change.discussWrite = on;
        runTask(c.setBlocked(change));
    } else if (op.endsWith(QLatin1String("Throws"))) {
        // Hash and lock state are taken before the call, because a refused password must leave
        // both untouched as well as raise the error.
        const QString before = c.passwordHash();
        const bool wasOn = c.enabled();
        // Stays empty if nothing is thrown, so a call that wrongly succeeds fails the comparison
        // with the expected message below.
        QString message;
        try {
            if (op == QLatin1String("enableThrows"))
                runTask(c.enable(a[1]));
            else if (op == QLatin1String("changeThrows"))
                runTask(c.changePassword(a[1], a[2]));
            else
                runTask(c.resetPasswordAfterVerifiedAccount(a[1]));
        } catch (const ParentalControlsException& e) {
            message = e.message();
        }
        QCOMPARE(message, a.last());
        QCOMPARE(c.passwordHash(), before);
        QCOMPARE(c.enabled(), wasOn);
    } else {
        // A misspelled operation fails the row instead of being skipped as if it had passed.
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

} // namespace

// Qt Test runs each private slot as a test, and a slot named with the suffix _data fills the table
// for the slot of the same name, which then runs once per row. Renaming one of a pair without the
// other cuts the link.
class TestParentalControls : public QObject {
    Q_OBJECT
private slots:
    void scenarios_data();
    void scenarios();
    void freshBeforeLoad();
    void saltedAndNeverInTheClear();
    void legacyDigestVerifiesThenUpgrades_data();
    void legacyDigestVerifiesThenUpgrades();
    void emptyPasswordStoresNothing();
    void limitsDuringEnableNeverCommitTheLockWithoutItsHash();
    void checkAtDefaultCostKeepsTheLoopRunning();
    void resetOwnerRule_data();
    void resetOwnerRule();
    void tamperedStoreKeepsTheLock_data();
    void tamperedStoreKeepsTheLock();
};

void TestParentalControls::scenarios_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("limits");   // play, learn, discuss read, discuss write as 0/1
    const QString empty = QStringLiteral("Password cannot be empty.");
    QTest::newRow("fresh verifies nothing") << QStringList{"verify||false", "verify|x|false", "verify| |false"}
                                            << false << "0000";
    QTest::newRow("spaces are trimmed")
        << QStringList{"enable|  pass  ", "verify|pass|true", "verify| pass |true", "verify|pas|false"} << true
        << "0000";
    // Both limits are set before the lock is turned off and on again, so the expected "1100" shows
    // they survive the disable and the second enable. The old password still verifies while the
    // lock is off, and stops once enable stores b2.
    QTest::newRow("disable keeps hash and limits, enable asks anew")
        << QStringList{"enable|a1",        "block|play|on",  "block|learn|on", "disable|a1|true",
                       "verify|a1|true",   "enable|b2",      "verify|a1|false", "verify|b2|true"}
        << true << "1100";
    QTest::newRow("wrong password changes nothing")
        << QStringList{"enable|a1", "disable|zz|false", "change|zz|b2|false", "verify|a1|true"} << true << "0000";
    QTest::newRow("change keeps the lock as it was")
        << QStringList{"enable|a1", "disable|a1|true", "change|a1| b2 |true", "verify|b2|true", "verify|a1|false"}
        << false << "0000";
    QTest::newRow("reset while off turns it on")
        << QStringList{"enable|a1", "block|read|on", "disable|a1|true", "reset|n3", "verify|n3|true", "verify|a1|false"}
        << true << "0010";
    QTest::newRow("one limit leaves the others")
        << QStringList{"block|play|on", "block|write|on", "block|learn|on", "block|play|off"} << false << "0101";
    // The first refusal comes before there is any password, the other two after a1 is set; the
    // closing verify shows that a1 outlived them.
    QTest::newRow("blank passwords refused")
        << QStringList{"enableThrows|   |" + empty, "enable|a1", "changeThrows|a1|  |" + empty,
                       "resetThrows| |" + empty, "verify|a1|true"}
        << true << "0000";
}

void TestParentalControls::scenarios()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, enabled);
    QFETCH(QString, limits);
    ParentalFixture f;
    // Traces of a pending reset are planted before loading, so the end of the test can tell
    // whether they were cleared. A finished reset must remove both; every other row must leave
    // them alone.
    f.prefs->setString(QString::fromLatin1(ParentalControlsController::kResetRequestedAtKey),
                       QStringLiteral("2026-01-01T00:00:00.000Z"));
    f.prefs->setInt(QString::fromLatin1(ParentalControlsController::kResetAttemptsKey), 2);
    f.load();
    for (const QString& step : steps) {
        runParentalStep(*f.controls, step);
        // QCOMPARE and QFAIL inside the helper return only from the helper. Without this check the
        // loop would run on after a failed step and the message would not name the step.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("at step ") + step));
    }
    auto& c = *f.controls;
    QCOMPARE(c.enabled(), enabled);
    // Builds the same four digits as the table, in the order play, learn, read, write. Play and
    // learn on, with both discuss limits off, gives "1100".
    const QString actual = QString::number(int(c.blockPlay())) + QString::number(int(c.blockLearn())) +
                           QString::number(int(c.blockDiscussRead())) + QString::number(int(c.blockDiscussWrite()));
    QCOMPARE(actual, limits);
    // The store says the same after a fresh load.
    ParentalControlsController again(*f.prefs, kCheapIterations);
    runTask(again.load());
    QCOMPARE(again.enabled(), c.enabled());
    QCOMPARE(again.passwordHash(), c.passwordHash());
    QCOMPARE(again.blockDiscussWrite(), c.blockDiscussWrite());
    // Matches the one row with a successful reset. A row that has only "resetThrows" does not
    // match, so its planted keys must still be there. A new row that resets to another password
    // needs this text widened.
    const bool wasReset = steps.join(QLatin1Char(' ')).contains(QLatin1String("reset|n3"));
    QCOMPARE(f.prefs->contains(QString::fromLatin1(ParentalControlsController::kResetAttemptsKey)), !wasReset);
    QCOMPARE(f.prefs->contains(QString::fromLatin1(ParentalControlsController::kResetRequestedAtKey)), !wasReset);
}

void TestParentalControls::freshBeforeLoad()
{
    ParentalFixture f;
    int notified = 0;
    // Connected before the load, so the count below covers it: loading must announce itself
    // exactly once, even when there is nothing stored.
    connect(f.controls.get(), &ChangeNotifier::changed, this, [&] { ++notified; });
    QVERIFY(!f.controls->loaded());
    f.load();
    QVERIFY(f.controls->loaded());
    QCOMPARE(notified, 1);
    QVERIFY(!f.controls->enabled());
    QVERIFY(f.controls->passwordHash().isEmpty());
}

void TestParentalControls::saltedAndNeverInTheClear()
{
    ParentalFixture f;
    f.load();
    const QString password = QStringLiteral("Correct-Horse-7");
    runTask(f.controls->enable(password));
    const QString first = f.controls->passwordHash();
    // Enabling twice with the same password must give two different strings, since each hash draws
    // its own salt. Equal strings would reveal equal passwords.
    runTask(f.controls->enable(password));
    const QString second = f.controls->passwordHash();
    QVERIFY(first != second);
    // Pins the stored form as scheme, iteration count, salt and hash, split by dollar signs. In
    // unpadded base64url, 22 characters hold 16 bytes and 43 hold 32 bytes, the length of a
    // SHA-256 output.
    static const QRegularExpression form(QStringLiteral("^pbkdf2-sha256\\$1000\\$[A-Za-z0-9_-]{22}\\$[A-Za-z0-9_-]{43}$"));
    QVERIFY2(form.match(second).hasMatch(), qPrintable(second));
    QVERIFY(!f.fileText().contains(password.toUtf8()));
    // The plain SHA-256 of the password must not be in the file either: that is the old digest
    // form, which has no salt and can be guessed quickly.
    QVERIFY(!f.fileText().contains(crypto::sha256Hex(password.toUtf8()).toUtf8()));
    QVERIFY(runTask(f.controls->verifyPassword(password)));
    // A file someone edited to an absurd cost is refused, not run.
    QVERIFY(!verifyParentalPassword(QStringLiteral("pbkdf2-sha256$2000000000$") + second.section(QLatin1Char('$'), 2),
                                    password));
}

void TestParentalControls::legacyDigestVerifiesThenUpgrades_data()
{
    QTest::addColumn<QString>("next");
    QTest::newRow("enable") << "enable|fresh";
    // The change row has to give "old secret", the text whose digest the test stores, or the
    // change would be refused.
    QTest::newRow("change") << "change|old secret|fresh|true";
    QTest::newRow("reset") << "reset|fresh";
}

void TestParentalControls::legacyDigestVerifiesThenUpgrades()
{
    QFETCH(QString, next);
    ParentalFixture f;
    // The old form is written straight into preferences before the load, as the controller no
    // longer produces it itself. The owner is stored too, so the reset row meets the rule that
    // only the owner's account may reset.
    f.prefs->setBool(QString::fromLatin1(ParentalControlsController::kEnabledKey), true);
    f.prefs->setString(QString::fromLatin1(ParentalControlsController::kPasswordHashKey),
                       crypto::sha256Hex(QByteArrayLiteral("old secret")));
    f.prefs->setString(QString::fromLatin1(ParentalControlsController::kOwnerUserIdKey), *f.user);
    f.load();
    QVERIFY(isLegacyParentalDigest(f.controls->passwordHash()));
    QVERIFY(runTask(f.controls->verifyPassword(QStringLiteral("  old secret "))));
    QVERIFY(!runTask(f.controls->verifyPassword(QStringLiteral("old"))));
    runParentalStep(*f.controls, next);
    QVERIFY(f.controls->passwordHash().startsWith(QLatin1String("pbkdf2-sha256$")));
    QVERIFY(runTask(f.controls->verifyPassword(QStringLiteral("fresh"))));
}

void TestParentalControls::emptyPasswordStoresNothing()
{
    ParentalFixture f;
    f.load();
    // Spaces and a tab count as empty once trimmed. Neither key may exist afterwards, so the
    // refusal has to come before the first write.
    QVERIFY_THROWS_EXCEPTION(ParentalControlsException, runTask(f.controls->enable(QStringLiteral(" \t "))));
    QVERIFY(!f.prefs->contains(QString::fromLatin1(ParentalControlsController::kEnabledKey)));
    QVERIFY(!f.prefs->contains(QString::fromLatin1(ParentalControlsController::kPasswordHashKey)));
    QVERIFY(!f.controls->enabled());
}

void TestParentalControls::limitsDuringEnableNeverCommitTheLockWithoutItsHash()
{
    ParentalFixture f;
    f.load();
    const QString enabledKey = QString::fromLatin1(ParentalControlsController::kEnabledKey);
    const QString hashKey = QString::fromLatin1(ParentalControlsController::kPasswordHashKey);
    QStringList commits;
    // Both values are read at the moment the enabled key is announced, which is what any other
    // listener would see then. "on:none" would mean a lock switched on that no password could
    // open.
    connect(f.prefs.get(), &Preferences::keyChanged, this, [&](const QString& key) {
        if (key != enabledKey)
            return;
        const bool on = f.prefs->getBool(enabledKey).value_or(false);
        const QString hash = f.prefs->getString(hashKey).value_or(QString());
        commits << QStringLiteral("%1:%2").arg(on ? "on" : "off", hash.isEmpty() ? "none" : "hash");
    });
    // The hash waits until the test lets it go: the pool's one thread is taken meanwhile. (A hash
    // left to run may be done before the enable even waits for it.)
    QThreadPool* pool = &backgroundPool();
    // The pool is shared with other tests, so its thread count is remembered here and put back by
    // the guard below.
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore hashMayRun;
    pool->start([&hashMayRun] { hashMayRun.acquire(); });
    // Runs on every way out, including a failed QVERIFY. The release must precede waitForDone,
    // since the blocking job would otherwise wait forever. On the normal path the semaphore is
    // released twice, and the spare permit goes unused. The guard is declared after the semaphore,
    // so the job has ended before the semaphore is destroyed.
    const auto letItRun = qScopeGuard([&] {
        hashMayRun.release();
        pool->waitForDone();
        pool->setMaxThreadCount(threads);
    });
    bool enableDone = false;
    // The lambda takes pointers as parameters and captures nothing, because a coroutine keeps its
    // parameters in its own frame, while captures would vanish with the temporary lambda at the
    // first suspension.
    spawn([](ParentalControlsController* c, bool* done) -> QCoro::Task<> {
        co_await c->enable(QStringLiteral("pw"));
        *done = true;
    }(f.controls.get(), &enableDone));
    // The enable is hashing now; the limit arrives meanwhile and waits its turn.
    QVERIFY(!f.controls->enabled());
    ParentalLimitChange play;
    play.play = true;
    test::StartedTask<void> limit(f.controls->setBlocked(play));
    QVERIFY(!f.controls->blockPlay());
    hashMayRun.release();
    QVERIFY(waitUntil([&] { return enableDone; }));
    limit.finish();
    // Two announcements are expected: one from the enable and one from the limit that waited
    // behind it. Both must already see the hash.
    QCOMPARE(commits, (QStringList{"on:hash", "on:hash"}));
    QVERIFY(f.controls->enabled());
    QVERIFY(f.controls->blockPlay());
}

void TestParentalControls::checkAtDefaultCostKeepsTheLoopRunning()
{
    ParentalFixture f(kParentalHashIterations);
    f.load();
    runTask(f.controls->enable(QStringLiteral("slow one")));
    // Ties the default cost to 600000 iterations as text, so a change of the constant has to be
    // made here as well.
    QVERIFY(f.controls->passwordHash().startsWith(QLatin1String("pbkdf2-sha256$600000$")));
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer tick;
    tick.setInterval(5);
    // Each tick measures the gap since the one before and keeps the largest. With a 5 ms interval,
    // a much longer gap means the event loop was held up.
    connect(&tick, &QTimer::timeout, this, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    tick.start();
    QVERIFY(runTask(f.controls->verifyPassword(QStringLiteral("slow one"))));
    tick.stop();
    // Hashed on the loop, the loop would wait the whole check at once. Measured against the
    // check's own length, a machine too busy to run the loop on time does not count as a wait.
    const qint64 total = clock.elapsed();
    // The allowed gap is half the check but at least 100 ms: a 400 ms check allows gaps under 200
    // ms, a 120 ms check allows gaps under 100 ms.
    QVERIFY2(longest < std::max<qint64>(100, total / 2),
             qPrintable(QStringLiteral("the loop waited %1 ms of the check's %2").arg(longest).arg(total)));
}

void TestParentalControls::resetOwnerRule_data()
{
    QTest::addColumn<QString>("resetBy");   // empty: nobody signed in
    QTest::addColumn<bool>("allowed");
    QTest::newRow("owner") << "parent-1" << true;
    QTest::newRow("other account") << "child-2" << false;
    QTest::newRow("nobody signed in") << "" << false;
}

void TestParentalControls::resetOwnerRule()
{
    QFETCH(QString, resetBy);
    QFETCH(bool, allowed);
    ParentalFixture f;
    f.load();
    runTask(f.controls->enable(QStringLiteral("a1")));
    QCOMPARE(f.controls->ownerUserId(), std::optional<QString>(QStringLiteral("parent-1")));
    // The lock is turned off first so that enabled() afterwards tells whether the reset went
    // through: an allowed reset turns it on, a refused one leaves it off.
    runTask(f.controls->disable(QStringLiteral("a1")));
    f.user = resetBy.isEmpty() ? std::nullopt : std::optional<QString>(resetBy);
    QCOMPARE(f.controls->mayReset(), allowed);
    QString refusal;
    try {
        runTask(f.controls->resetPasswordAfterVerifiedAccount(QStringLiteral("n3")));
    } catch (const ParentalControlsException& e) {
        refusal = e.message();
    }
    QCOMPARE(refusal, allowed ? QString() : QStringLiteral("Parental password reset failed."));
    QCOMPARE(f.controls->enabled(), allowed);
    QCOMPARE(runTask(f.controls->verifyPassword(QStringLiteral("n3"))), allowed);
    // After a refused reset the old password a1 must still be the valid one.
    QVERIFY(runTask(f.controls->verifyPassword(allowed ? QStringLiteral("n3") : QStringLiteral("a1"))));

    // A lock set while nobody is signed in records no owner: nobody can reset it.
    f.user.reset();
    runTask(f.controls->enable(QStringLiteral("a2")));
    // In the first part the key held parent-1, so enabling without a user must remove the old
    // owner, not merely skip writing a new one.
    QVERIFY(!f.prefs->contains(QString::fromLatin1(ParentalControlsController::kOwnerUserIdKey)));
    f.user = QStringLiteral("parent-1");
    QVERIFY(!f.controls->mayReset());
}

void TestParentalControls::tamperedStoreKeepsTheLock_data()
{
    QTest::addColumn<QString>("tamper");
    QTest::addColumn<bool>("everyLimit");       // the record could not be trusted: every limit is on
    QTest::addColumn<bool>("passwordChecks");   // the parent's password still opens it
    QTest::newRow("preferences say off") << "preferences off" << false << true;
    QTest::newRow("preferences values gone") << "preferences gone" << false << true;
    QTest::newRow("record says off") << "record off" << true << true;
    QTest::newRow("record value gone") << "record value gone" << true << true;
    QTest::newRow("record damaged") << "record damaged" << true << true;
    QTest::newRow("record removed") << "record removed" << true << true;
    QTest::newRow("no valid hash left") << "no hash" << true << false;
}

// A lock someone edited or damaged on disk stays on after a restart; only the parent's password (or
// a reset through the owner's account) turns it off.
void TestParentalControls::tamperedStoreKeepsTheLock()
{
    QFETCH(QString, tamper);
    QFETCH(bool, everyLimit);
    QFETCH(bool, passwordChecks);
    ParentalFixture f;
    f.load();
    runTask(f.controls->enable(QStringLiteral("a1")));
    // Play is the one limit turned on by the parent. After tampering it must be on in every row,
    // while the other three tell a restored record from the fallback that turns everything on.
    ParentalLimitChange play;
    play.play = true;
    runTask(f.controls->setBlocked(play));
    const QString recordPath = f.controls->lockRecordPath();
    QVERIFY(QFile::exists(recordPath));
    // Rewrites the record as valid JSON with one change, so those rows test the contents and not a
    // parse error. The file is closed between reading and writing because an open QFile cannot be
    // opened again.
    const auto editRecord = [&](const std::function<void(json&)>& edit) {
        QFile file(recordPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        json record = json::parse(file.readAll().toStdString());
        file.close();
        edit(record);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(record.dump(2)));
    };
    const QString enabledKey = QString::fromLatin1(ParentalControlsController::kEnabledKey);
    const QString hashKey = QString::fromLatin1(ParentalControlsController::kPasswordHashKey);
    if (tamper == QLatin1String("preferences off")) {
        // Only preferences change here, so the lock and the play limit can come back on only if
        // the record overrules them.
        f.prefs->setBool(enabledKey, false);
        f.prefs->setBool(QString::fromLatin1(ParentalControlsController::kBlockPlayKey), false);
    } else if (tamper == QLatin1String("preferences gone")) {
        for (const QString& key : f.prefs->keys())
            if (key.startsWith(QLatin1String("parental.")))
                f.prefs->remove(key);
    } else if (tamper == QLatin1String("record off")) {
        editRecord([](json& r) { r["enabled"] = false; });
    } else if (tamper == QLatin1String("record value gone")) {
        editRecord([](json& r) { r.erase("enabled"); });
    } else if (tamper == QLatin1String("record damaged")) {
        QFile file(recordPath);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // Replaces the first letter of a `true` with 0xFF, a byte that valid UTF-8 does not
        // contain, so the record no longer parses. The length is unchanged, so writing from the
        // start covers the file without truncating it.
        bytes[bytes.indexOf("true")] = char(0xFF);
        file.seek(0);
        file.write(bytes);
    } else if (tamper == QLatin1String("record removed")) {
        QVERIFY(QFile::remove(recordPath));
    } else if (tamper == QLatin1String("no hash")) {
        // Both stored copies of the hash are spoiled. The rows that damage only one side still
        // accept a1, because the other copy is intact.
        editRecord([](json& r) { r["passwordHash"] = "x"; });
        f.prefs->setString(hashKey, QStringLiteral("y"));
    }

    // Stands for the app after a restart: a new controller that knows only what is stored. It
    // needs its own user source, because the reset branch below asks who is signed in.
    ParentalControlsController again(*f.prefs, kCheapIterations);
    again.setCurrentUserSource([&f] { return f.user; });
    runTask(again.load());
    QVERIFY(again.enabled());
    QVERIFY(again.blockPlay());
    QCOMPARE(again.blockLearn() && again.blockDiscussRead() && again.blockDiscussWrite(), everyLimit);
    QVERIFY(!runTask(again.verifyPassword(QStringLiteral("wrong"))));
    QCOMPARE(runTask(again.verifyPassword(QStringLiteral("a1"))), passwordChecks);
    if (passwordChecks) {
        // The parent's way out writes a trusted record again.
        QVERIFY(runTask(again.disable(QStringLiteral("a1"))));
    } else {
        // The owner's account resets it: the lock is on under the new password.
        QVERIFY(again.mayReset());
        runTask(again.resetPasswordAfterVerifiedAccount(QStringLiteral("n3")));
        QVERIFY(runTask(again.disable(QStringLiteral("n3"))));
    }
    // Shows that the unlock was stored for good: a further load must not take the earlier
    // tampering as a reason to lock again.
    ParentalControlsController third(*f.prefs, kCheapIterations);
    runTask(third.load());
    QVERIFY(!third.enabled());
}

ZYV_TEST_MAIN(TestParentalControls)
#include "tst_parental_controls.moc"
