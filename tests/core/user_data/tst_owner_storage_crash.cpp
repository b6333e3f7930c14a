// Kills the program at chosen instants of an import or an owner switch and checks that the next
// run finishes the flow with nothing lost. The test runs itself as the child (`--child`).
#include "core/auth/user_profile_controller.h"
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/user_data/local_user_data_owner_storage.h"
#include "core/user_data/owner_snapshot_store.h"
#include "core/user_data/user_data_backup_service.h"
#include "core/user_data/user_database.h"
#include "platform/preferences/preferences.h"
#include "platform/sqlite/database.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>

using namespace zyv;

namespace {

const UserDataGuard kAlways = [] {};
const char* const kFlows[] = {"import", "switch", "decline", "signout"};

// ---- the child ------------------------------------------------------------------------------

long g_events = 0;
long g_killAt = 0;

void event()
{
    if (++g_events == g_killAt)
        std::raise(SIGKILL);
}

int onCommit(void*) { event(); return 0; }

int onTrace(unsigned, void*, void* stmt, void*)
{
    if (!sqlite3_get_autocommit(sqlite3_db_handle(static_cast<sqlite3_stmt*>(stmt))))
        event();
    return 0;
}

QCoro::Task<bool> decline() { co_return false; }
QCoro::Task<> nothing() { co_return; }

struct Child {
    std::unique_ptr<UserDatabase> database;
    UserDataBackupService service;
    UserProfileController profile;
    std::unique_ptr<ScoreSnapshotLifecycle> lifecycle;

    explicit Child(const QString& home)
        : database(UserDatabase::openAt(QDir(home).filePath(QStringLiteral("user.sqlite")))), service(*database)
    {
        profile.setProfile(UserAccessProfile::signedOut());
        lifecycle = std::make_unique<ScoreSnapshotLifecycle>(profile, std::vector<ChangeNotifier*>{}, *database);
    }
    sql::Database& db() { return database->database(); }

    LocalUserDataOwnerStorage storage()
    {
        LocalUserDataOwnerStorage::Dependencies d;
        d.lifecycle = lifecycle.get();
        d.database = database.get();
        d.backup = &service;
        d.confirmClaimAnonymousProgress = [] { return decline(); };
        d.notifyGuestProgressPreserved = [] { return nothing(); };
        return LocalUserDataOwnerStorage(std::move(d));
    }
    void signIn(const QString& id)
    {
        UserAccessProfile p;
        p.status = AccountStatus::signedIn;
        p.userId = id;
        profile.setProfile(p);
        if (!test::runTask(storage().prepare(id)))
            throw std::runtime_error("prepare did not finish");
    }
    void signOut()
    {
        profile.setProfile(UserAccessProfile::signedOut());
        if (!test::runTask(storage().hideSignedOut()))
            throw std::runtime_error("sign-out did not finish");
    }
    void progress(const QString& owner, int notes)
    {
        db().transaction([&] {
            for (int i = 0; i < notes; ++i)
                db().exec(QStringLiteral("INSERT OR REPLACE INTO word_notes VALUES (?, 1, 1, 1, ?, 1, ?, '2024-01-01T00:00:00.000Z')"),
                          {i + 1, i + 1, owner + QString::number(i)});
            db().exec(QStringLiteral("INSERT INTO game_scores (game_id, score, correct_count, total_count, elapsed_seconds, "
                                     "played_at) VALUES (?, 1, 1, 1, 1, '2024-01-01T00:00:00.000Z')"),
                      {owner});
            db().exec(QStringLiteral("INSERT INTO scoring_attempts VALUES (?, ?, 's', '{}', '{}', 1, 1)"),
                      {owner, QStringLiteral("q-") + owner});
            db().exec(QStringLiteral("INSERT INTO play_result_operations VALUES (?, 'f', '{}')"), {owner});
        });
        Preferences::shared().setStringList(QStringLiteral("play.favoriteGameIds"), {owner});
    }
    // A document of ~350 rows with both scoring sections, partly overlapping the local rows.
    QString importDocument()
    {
        json notes = json::array(), bookmarks = json::array(), lessons = json::array(), mastery = json::array();
        for (int i = 0; i < 150; ++i)
            notes.push_back(json{{"word_id", i + 1}, {"corpus_id", 1}, {"book_id", 1}, {"chapter", 1}, {"verse", i + 1},
                                 {"word_num", 1}, {"note", "incoming " + std::to_string(i)},
                                 {"updated_at", i % 2 ? "2025-01-01T00:00:00.000Z" : "2020-01-01T00:00:00.000Z"}});
        for (int i = 0; i < 100; ++i)
            bookmarks.push_back(json{{"bookmark_id", i + 1}, {"book_id", 40 + i % 20}, {"chapter", 1 + i / 20}, {"verse", 1},
                                     {"label", "b"}, {"created_at", "2024-01-01T00:00:00.000Z"},
                                     {"updated_at", "2024-01-01T00:00:00.000Z"}});
        for (int i = 0; i < 50; ++i)
            lessons.push_back(json{{"lesson_id", "l" + std::to_string(i)}, {"course_id", "c"}, {"status", "completed"},
                                   {"updated_at", "2024-01-01T00:00:00.000Z"}});
        for (int i = 0; i < 50; ++i)
            mastery.push_back(json{{"mastery_id", "m" + std::to_string(i)}, {"strongs_key", "H" + std::to_string(i)},
                                   {"language", "heb"}, {"skill", "read"}, {"prompt_mode", "p"}, {"seen_count", 1},
                                   {"correct_count", 1}, {"miss_count", 0}, {"current_streak", 1}, {"best_streak", 1},
                                   {"confidence", 0.5}, {"mastered", 0}, {"updated_at", "2024-01-01T00:00:00.000Z"}});
        json scoring = json::object();
        for (const auto& t : UserDataBackupService::scoringBackupTableColumns())
            scoring[t.name.toStdString()] = json::array();
        scoring["scoring_attempts"].push_back(json{{"attempt_id", "in"}, {"question_id", "qin"}, {"session_id", "s"},
                                                   {"payload", "{}"}, {"source_payload", "{}"}, {"created_at", 1},
                                                   {"evaluated", 1}});
        json native{{"game_scores", json::array()}, {"language_skills", json::array()},
                    {"context_progress", json::array()}, {"play_result_operations", json::array()}};
        native["play_result_operations"].push_back(json{{"operation_id", "in"}, {"fingerprint", "f"}, {"payload", "{}"}});
        json doc{{"kind", "zyv.user-data-backup"}, {"schemaVersion", 1}, {"exportedAt", "2024-05-01T10:00:00.000Z"},
                 {"app", {{"userDatabaseSchemaVersion", 27}}},
                 {"tables", {{"word_notes", notes}, {"bookmarks", bookmarks}, {"lesson_progress", lessons},
                             {"vocab_item_mastery", mastery}}},
                 {"preferences", {{"play.favoriteGameIds", json::array({"imported"})}, {"display.theme", "dark"}}},
                 {"nativeResultCommits", {{"schemaVersion", 1}, {"tables", native}}},
                 {"scoringV2", {{"schemaVersion", 1}, {"tables", scoring}}}};
        return QString::fromUtf8(jsonutil::compact(doc));
    }

    void setup(const QString& flow, const QString& home)
    {
        if (flow == QLatin1String("import")) {
            progress(QStringLiteral("local"), 20);
            QFile file(QDir(home).filePath(QStringLiteral("doc.json")));
            file.open(QIODevice::WriteOnly);
            file.write(importDocument().toUtf8());
        } else if (flow == QLatin1String("switch")) {
            signIn(QStringLiteral("B"));
            progress(QStringLiteral("B"), 12);
            signIn(QStringLiteral("A"));
            progress(QStringLiteral("A"), 8);
        } else if (flow == QLatin1String("decline")) {
            progress(QStringLiteral("guest"), 10);
        } else {
            progress(QStringLiteral("guest"), 10);
            signIn(QStringLiteral("A"));
            progress(QStringLiteral("A"), 8);
        }
    }

    void run(const QString& flow, const QString& home)
    {
        if (flow == QLatin1String("import")) {
            QFile file(QDir(home).filePath(QStringLiteral("doc.json")));
            file.open(QIODevice::ReadOnly);
            service.importFromJsonString(QString::fromUtf8(file.readAll()), false);
        } else if (flow == QLatin1String("switch")) {
            signIn(QStringLiteral("A"));   // the start state of this run
            signIn(QStringLiteral("B"));
        } else if (flow == QLatin1String("decline")) {
            signIn(QStringLiteral("A"));
        } else {
            signIn(QStringLiteral("A"));
            signOut();
        }
    }
};

int childMain(int argc, char** argv)
{
    // --child <setup|run> <flow> <home> <kill at>
    if (argc < 6)
        return 2;
    const QString mode = QString::fromLocal8Bit(argv[2]);
    const QString flow = QString::fromLocal8Bit(argv[3]);
    const QString home = QString::fromLocal8Bit(argv[4]);
    g_killAt = std::atol(argv[5]);
    qputenv("ZYV_HOME", home.toUtf8());
    QCoreApplication app(argc, argv);
    Child child(home);
    if (mode == QLatin1String("setup")) {
        child.setup(flow, home);
        return 0;
    }
    // The preparations of a signed-in run start from a settled state; the counted events begin here.
    sqlite3* handle = child.db().handle();
    sqlite3_commit_hook(handle, &onCommit, nullptr);
    sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &onTrace, nullptr);
    QObject::connect(&Preferences::shared(), &Preferences::keyChanged, [](const QString&) { event(); });
    QObject::connect(&OwnerSnapshotStore::shared(), &OwnerSnapshotStore::keyChanged, [](const QString&) { event(); });
    child.run(flow, home);
    std::printf("events %ld\n", g_events);
    return 0;
}

// ---- the parent -----------------------------------------------------------------------------

QString self() { return QCoreApplication::applicationFilePath(); }

int runChild(const QString& mode, const QString& flow, const QString& home, long killAt, QString* out = nullptr)
{
    QProcess p;
    p.start(self(), {QStringLiteral("--child"), mode, flow, home, QString::number(killAt)});
    if (!p.waitForFinished(60000))
        return -100;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    if (p.exitStatus() == QProcess::CrashExit)
        return -SIGKILL;
    if (p.exitCode() != 0)
        qWarning().noquote() << p.readAllStandardError();
    return p.exitCode();
}

void copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const auto& info : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = QDir(to).filePath(info.fileName());
        if (info.isDir())
            copyFolder(info.filePath(), target);
        else
            QFile::copy(info.filePath(), target);
    }
}

QString tablesText(sql::Database& db)
{
    QStringList out;
    for (const auto& table : db.tableNames()) {
        if (table.startsWith(QLatin1String("sqlite_")))
            continue;
        json rows = json::array();
        for (const auto& row : db.query(QStringLiteral("SELECT * FROM %1").arg(sql::quoteIdentifier(table)))) {
            json r = UserDataBackupService::rowToJson(row);
            // The restore mark names the text restored, and snapshot texts carry their export time.
            if (table == QLatin1String("scoring_checkpoints") && r["checkpoint_id"] == "local-owner-restore")
                continue;
            rows.push_back(r);
        }
        QStringList canonical;
        for (const auto& c : UserDataBackupService::canonicalRows(rows))
            canonical << QString::fromStdString(c);
        out << table + QStringLiteral(": ") + canonical.join(QLatin1Char(' '));
    }
    return out.join(QLatin1Char('\n'));
}

// Everything the device holds for its owners: the tables, the owner entries, the favourites, and
// what each parked snapshot restores to in a scratch database.
QString stateOf(const QString& home, QString* integrity)
{
    QStringList out;
    auto database = UserDatabase::openAt(QDir(home).filePath(QStringLiteral("user.sqlite")));
    *integrity = database->database().queryOne(QStringLiteral("PRAGMA integrity_check"))->at(0).toString();
    out << tablesText(database->database());
    Preferences prefs(QDir(home).filePath(QStringLiteral("support/preferences.json")));
    for (const char* key : {"zyv.localUserData.ownerKey", "zyv.localUserData.pendingClear", "play.favoriteGameIds",
                            "display.theme"})
        out << QString::fromLatin1(key) + QStringLiteral(" = ")
                   + (prefs.getRaw(QString::fromLatin1(key)) ? QString::fromStdString(prefs.getRaw(QString::fromLatin1(key))->dump())
                                                             : QStringLiteral("absent"));
    OwnerSnapshotStore store(QDir(home).filePath(QStringLiteral("support/owner_snapshots")));
    for (const QString& owner : {LocalUserDataOwnerStorage::guestKey(), QStringLiteral("A"), QStringLiteral("B")}) {
        const QString key = LocalUserDataOwnerStorage::snapshotKeyFor(owner);
        const auto text = store.get(key);
        if (!text) {
            out << key + QStringLiteral(": none");
            continue;
        }
        QTemporaryDir scratch;
        auto restored = UserDatabase::openAt(QDir(scratch.path()).filePath(QStringLiteral("s.sqlite")));
        Preferences scratchPrefs(QDir(scratch.path()).filePath(QStringLiteral("p.json")));
        UserDataBackupService service(*restored, 100, [&]() -> Preferences& { return scratchPrefs; });
        service.restoreOwnerSnapshot(*text, kAlways);
        out << key + QStringLiteral(":\n") + tablesText(restored->database()) + QStringLiteral("\nfavourites ")
                   + QString::fromStdString(scratchPrefs.getRaw(QStringLiteral("play.favoriteGameIds")).value_or(json()).dump());
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace

class TestOwnerStorageCrash : public QObject {
    Q_OBJECT
private slots:
    void killedAnywhereLosesNothing();
};

void TestOwnerStorageCrash::killedAnywhereLosesNothing()
{
    QTemporaryDir root;
    QStringList points;
    for (const char* flowName : kFlows) {
        const QString flow = QString::fromLatin1(flowName);
        const QString base = QDir(root.path()).filePath(flow + QStringLiteral("-base"));
        QDir().mkpath(base);
        QCOMPARE(runChild(QStringLiteral("setup"), flow, base, 0), 0);

        // The uninterrupted run, which also counts the events.
        const QString clean = QDir(root.path()).filePath(flow + QStringLiteral("-clean"));
        copyFolder(base, clean);
        QString output;
        QCOMPARE(runChild(QStringLiteral("run"), flow, clean, 0, &output), 0);
        const long events = output.section(QLatin1Char(' '), 1).trimmed().toLong();
        QVERIFY2(events > 10, qPrintable(flow));
        points << QStringLiteral("%1 %2").arg(flow).arg(events);
        QString integrity;
        const QString expected = stateOf(clean, &integrity);
        QCOMPARE(integrity, QStringLiteral("ok"));

        const long tries = std::min<long>(30, events);
        for (long i = 0; i < tries; ++i) {
            const long k = 1 + i * (events - 1) / std::max<long>(1, tries - 1);
            const QString home = QDir(root.path()).filePath(QStringLiteral("%1-%2").arg(flow).arg(k));
            copyFolder(base, home);
            QCOMPARE(runChild(QStringLiteral("run"), flow, home, k), -SIGKILL);
            QString afterKill;
            stateOf(home, &afterKill);
            QVERIFY2(afterKill == QLatin1String("ok"), qPrintable(QStringLiteral("%1 at %2").arg(flow).arg(k)));
            QCOMPARE(runChild(QStringLiteral("run"), flow, home, 0), 0);
            QString finished;
            const QString state = stateOf(home, &finished);
            QCOMPARE(finished, QStringLiteral("ok"));
            if (state != expected) {
                qWarning().noquote() << flow << "killed at" << k << "\n--- got\n" << state << "\n--- expected\n" << expected;
                QFAIL("the finished run differs from an uninterrupted one");
            }
            QDir(home).removeRecursively();
        }
    }
    std::printf("kill points: import %s, owner switch %s\n", qPrintable(points[0].section(' ', 1)),
                qPrintable(points[1].section(' ', 1)));
}

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return childMain(argc, argv);
    zyv::test::prepareTestProcess();
    QApplication app(argc, argv);
    TestOwnerStorageCrash tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_owner_storage_crash.moc"
