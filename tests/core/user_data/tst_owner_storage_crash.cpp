// Kills the program at chosen instants of an import, a sync merge or an owner switch (also halfway
// through a file write) and checks that the next start, doing what a fresh app would, finishes the
// flow with nothing lost. The test runs itself as the child (`--child`).
#include "backup_fixture.h"
#include "core/auth/user_profile_controller.h"
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/user_data/local_user_data_owner_storage.h"
#include "core/user_data/owner_snapshot_store.h"
#include "core/user_data/user_data_backup_service.h"
#include "core/user_data/user_database.h"
#include "platform/preferences/preferences.h"
#include "platform/sqlite/database.h"
#include "core/auth/access_token_store.h"
#include "platform/credentials/credential_store.h"
#include "support/fake_account_server.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <sqlite3.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

using namespace zyv;

namespace {

// A guard that does nothing when called, so it never stops the work it is passed to.
const UserDataGuard kAlways = [] {};

// ---- the child ------------------------------------------------------------------------------

long g_events = 0;
// The number of the event to die at, counted from 1. Zero means the child runs to its end, since
// the counter is raised before it is compared.
long g_killAt = 0;
bool g_watchWrites = false;
// The numbers of the events that fell between the two halves of a file write; the parent uses them
// to choose kill points.
QList<long> g_writeEvents;

// Counts one instant at which the child may die. SIGKILL cannot be caught, so no destructor runs
// and no buffer is flushed, as in a real kill. With `g_killAt` at 3, two events pass and the third
// does not return.
void event()
{
    if (++g_events == g_killAt)
        std::raise(SIGKILL);
}

// A file of the stores beside the database: the preferences file and the owner snapshots.
bool isStoreFile(int fd)
{
    // Pipes, sockets and closed descriptors are ruled out first, so the child's output to the
    // parent is not split.
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    char path[4096];
    // `readlink` does not terminate the path, so its length is taken from `n`. The database lies
    // directly in the home folder and not under `support`, so SQLite's own writes do not match and
    // are passed on whole.
    const ssize_t n = readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), path, sizeof path - 1);
    return n > 0 && QByteArray(path, int(n)).contains("/support/");
}

} // namespace

// Every write to a store file is cut in two with an event between the halves, so that a kill can
// land inside it. The program's own `write` comes before the C library's for every caller.
extern "C" ssize_t write(int fd, const void* data, size_t size)
{
    using Write = ssize_t (*)(int, const void*, size_t);
    // `RTLD_NEXT` finds the next definition after this one. A plain call to `write` would come
    // back here and recurse without end. The lookup is done once, on the first call.
    static const auto real = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
    // Fewer than two bytes cannot be cut into two parts that both hold something, so such a write
    // goes through in one piece.
    if (!g_watchWrites || size < 2 || !isStoreFile(fd))
        return real(fd, data, size);
    // Seven bytes become three and then four; the second call takes what the first left, so odd
    // sizes lose nothing.
    const size_t half = size / 2;
    const ssize_t first = real(fd, data, half);
    // A failed or short first half goes straight back to the caller as an ordinary result of
    // `write`, and no event is counted for it.
    if (first != static_cast<ssize_t>(half))
        return first;
    // Noted before the call because `event` raises the counter itself: with 11 events so far, this
    // one becomes number 12.
    g_writeEvents << g_events + 1;
    event();
    const ssize_t rest = real(fd, static_cast<const char*>(data) + half, size - half);
    return rest < 0 ? rest : first + rest;
}

namespace {

// SQLite calls this just before a commit takes effect, so a kill here loses the whole transaction.
// Returning zero lets the commit go on; any other value would turn it into a rollback.
int onCommit(void*) { event(); return 0; }

// SQLite calls this as a statement starts to run. Only statements inside an open transaction
// count, which is when autocommit is off, so kills can land between the steps of one transaction.
int onTrace(unsigned, void*, void* stmt, void*)
{
    if (!sqlite3_get_autocommit(sqlite3_db_handle(static_cast<sqlite3_stmt*>(stmt))))
        event();
    return 0;
}

// Unlike the delayed answer in the other test, this one is ready at once, so the child spends no
// time waiting for a learner.
QCoro::Task<bool> decline() { co_return false; }
QCoro::Task<> nothing() { co_return; }

// The app's storage stack as one child process has it. `database` comes first because `service`
// and `profile` are built from it, and `lifecycle` is a pointer because it is made only after the
// profile has been loaded.
struct Child {
    std::unique_ptr<UserDatabase> database;
    UserDataBackupService service;
    test::FakeAccountServer accounts;
    InMemoryCredentialStore credentials;
    AccessTokenStore tokens{&credentials};
    UserProfileController profile;
    std::unique_ptr<ScoreSnapshotLifecycle> lifecycle;

    explicit Child(const QString& home)
        : database(UserDatabase::openAt(QDir(home).filePath(QStringLiteral("user.sqlite")))), service(*database),
          profile(accounts.service(*database, &tokens))
    {
        test::runTask(profile.load());
        lifecycle = std::make_unique<ScoreSnapshotLifecycle>(profile, std::vector<ChangeNotifier*>{}, *database);
    }
    sql::Database& db() { return database->database(); }

    // Names no preferences, owner records or snapshot store, so these stay at the defaults of the
    // dependencies. The events of `childMain` are hooked to the shared stores, and `stateOf` later
    // reads their files under the child's home.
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
        accounts.signIn(profile, p);
        // An unfinished step must not look like success. The exception is not caught in the child,
        // so it cannot end with exit code 0.
        if (!test::runTask(storage().prepare(id)))
            throw std::runtime_error("prepare did not finish");
    }
    void signOut()
    {
        test::signOut(profile);
        if (!test::runTask(storage().hideSignedOut()))
            throw std::runtime_error("sign-out did not finish");
    }
    // Gives an owner rows in four tables and one favourite, with the owner's name in them, so data
    // that lands with the wrong owner changes the compared text. Notes use word ids from 1 upwards
    // for every owner, so a mix-up would also collide on the same words.
    void progress(const QString& owner, int notes)
    {
        // One transaction for all the rows, while the favourites below go to a different store
        // after it has committed.
        db().transaction([&] {
            for (int i = 0; i < notes; ++i)
                db().exec(QStringLiteral("INSERT OR REPLACE INTO word_notes VALUES (?, 1, 1, 1, ?, 1, ?, '2024-01-01T00:00:00.000Z')"),
                          {i + 1, i + 1, owner + QString::number(i)});
            db().exec(QStringLiteral("INSERT INTO game_scores (game_id, score, correct_count, total_count, elapsed_seconds, "
                                     "played_at) VALUES (?, 1, 1, 1, 1, '2024-01-01T00:00:00.000Z')"),
                      {owner});
            db().exec(QStringLiteral("INSERT INTO scoring_attempts VALUES (?, ?, 's', '{}', '{}', 1, 1)"),
                      {owner, QStringLiteral("q-") + owner});
            const json operation = test::resultOperationRow(owner);
            db().exec(QStringLiteral("INSERT INTO play_result_operations VALUES (?, ?, ?)"),
                      {jsonutil::toQString(operation["operation_id"]), jsonutil::toQString(operation["fingerprint"]),
                       jsonutil::toQString(operation["payload"])});
        });
        Preferences::shared().setStringList(QStringLiteral("play.favoriteGameIds"), {owner});
    }
    // A document of ~350 rows with both scoring sections, partly overlapping the local rows.
    QString importDocument()
    {
        json notes = json::array(), bookmarks = json::array(), lessons = json::array(), mastery = json::array();
        // The local notes cover words 1 to 20 and are dated 2024, so those words overlap. Even `i`
        // carries a 2020 date and odd `i` a 2025 one: word 1 comes in older than the local note
        // and word 2 newer, which gives the merge both cases.
        for (int i = 0; i < 150; ++i)
            notes.push_back(json{{"word_id", i + 1}, {"corpus_id", 1}, {"book_id", 1}, {"chapter", 1}, {"verse", i + 1},
                                 {"word_num", 1}, {"note", "incoming " + std::to_string(i)},
                                 {"updated_at", i % 2 ? "2025-01-01T00:00:00.000Z" : "2020-01-01T00:00:00.000Z"}});
        // Books run from 40 to 59 and the chapter rises after every twenty rows: `i` = 0 gives
        // book 40 chapter 1, `i` = 20 book 40 chapter 2 and `i` = 99 book 59 chapter 5. All
        // hundred places are different.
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
        // Every scoring table is present in the document, if only as an empty list, before one of
        // them gets a row.
        for (const auto& t : UserDataBackupService::scoringBackupTableColumns())
            scoring[t.name.toStdString()] = json::array();
        // The id differs from that of the local attempt, so a finished import can hold both.
        scoring["scoring_attempts"].push_back(json{{"attempt_id", "in"}, {"question_id", "qin"}, {"session_id", "s"},
                                                   {"payload", "{}"}, {"source_payload", "{}"}, {"created_at", 1},
                                                   {"evaluated", 1}});
        json native{{"game_scores", json::array()}, {"language_skills", json::array()},
                    {"context_progress", json::array()}, {"play_result_operations", json::array()}};
        native["play_result_operations"].push_back(test::resultOperationRow(QStringLiteral("in")));
        json doc{{"kind", "zyv.user-data-backup"}, {"schemaVersion", 1}, {"exportedAt", "2024-05-01T10:00:00.000Z"},
                 {"app", {{"userDatabaseSchemaVersion", 27}}},
                 {"tables", {{"word_notes", notes}, {"bookmarks", bookmarks}, {"lesson_progress", lessons},
                             {"vocab_item_mastery", mastery}}},
                 {"preferences", {{"play.favoriteGameIds", json::array({"imported"})}, {"display.theme", "dark"}}},
                 {"nativeResultCommits", {{"schemaVersion", 1}, {"tables", native}}},
                 {"scoringV2", {{"schemaVersion", 1}, {"tables", scoring}}}};
        return QString::fromUtf8(jsonutil::compact(doc));
    }

    // Builds the state a flow starts from. Import and merge get local rows and a document; a
    // switch gets B parked and A in the tables; a declined claim gets only guest data; the last
    // branch serves the sign-out and has the guest parked and A in the tables. Different note
    // counts, such as 12 for B and 8 for A, make a swap of owners visible.
    void setup(const QString& flow, const QString& home)
    {
        if (flow == QLatin1String("import") || flow == QLatin1String("merge")) {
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

    QString document(const QString& home)
    {
        QFile file(QDir(home).filePath(QStringLiteral("doc.json")));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }

    // Performs the flow under test in a fresh process. A new process has no signed-in profile, so
    // switch and sign-out first sign in as A again. The hooks are already in place by then, so
    // these sign-ins are part of the event count and can be hit by a kill too.
    void run(const QString& flow, const QString& home)
    {
        if (flow == QLatin1String("import")) {
            service.importFromJsonString(document(home), false);
        } else if (flow == QLatin1String("merge")) {
            service.importForCurrentOwner(document(home), kAlways);   // the server's answer to a sync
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

    // The next start after a kill: an app that comes up signed in as the account it was switching
    // to, or signed out, prepares storage for that alone; an import or a sync is simply run again.
    void resume(const QString& flow, const QString& home)
    {
        // The switch goes to B directly, without signing in as A first, so B's step has to finish
        // whatever A's or B's left open. Flows sent to `run` start from the beginning: after a
        // kill at their last event the work may be done twice, and the result must still equal
        // that of a single run.
        if (flow == QLatin1String("switch"))
            signIn(QStringLiteral("B"));
        else if (flow == QLatin1String("signout"))
            signOut();
        else
            run(flow, home);
    }
};

// Runs one step in a process of its own and reports through its exit code and one line of output.
// Setup returns before the hooks are installed, so it is neither counted nor killed.
int childMain(int argc, char** argv)
{
    // --child <setup|run|resume> <flow> <home> <kill at>
    if (argc < 6)
        return 2;
    const QString mode = QString::fromLocal8Bit(argv[2]);
    const QString flow = QString::fromLocal8Bit(argv[3]);
    const QString home = QString::fromLocal8Bit(argv[4]);
    g_killAt = std::atol(argv[5]);
    // Set before the child's objects are built, so that the stores they open belong to this home
    // and not to the parent's.
    qputenv("ZYV_HOME", home.toUtf8());
    QCoreApplication app(argc, argv);
    Child child(home);
    if (mode == QLatin1String("setup")) {
        child.setup(flow, home);
        return 0;
    }
    // The preparations of a signed-in run start from a settled state; the counted events begin here.
    sqlite3* handle = child.db().handle();
    // Both hooks belong to this one connection, which is the one the child's database works
    // through.
    sqlite3_commit_hook(handle, &onCommit, nullptr);
    sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &onTrace, nullptr);
    // A changed key in either store is an event as well, so a kill can fall between the change of
    // one store and the step that follows it.
    QObject::connect(&Preferences::shared(), &Preferences::keyChanged, [](const QString&) { event(); });
    QObject::connect(&OwnerSnapshotStore::shared(), &OwnerSnapshotStore::keyChanged, [](const QString&) { event(); });
    // Switched on last, just before the flow, so that file writes made while starting up are
    // neither split nor counted.
    g_watchWrites = true;
    if (mode == QLatin1String("resume"))
        child.resume(flow, home);
    else
        child.run(flow, home);
    g_watchWrites = false;
    QStringList writes;
    for (const long at : g_writeEvents)
        writes << QString::number(at);
    // `eventsIn` takes this line apart by position, so the two formats have to change together. A
    // killed child does not get this far and prints nothing.
    std::printf("events %ld writes %s\n", g_events, qPrintable(writes.join(QLatin1Char(','))));
    return 0;
}

// ---- the parent -----------------------------------------------------------------------------

QString self() { return QCoreApplication::applicationFilePath(); }

// A child started; `finish` gives its exit code, -SIGKILL when it was killed, -100 when it hangs.
class ChildRun {
public:
    // Starts the process and returns without waiting for it, which is what lets several children
    // run side by side.
    ChildRun(const QString& mode, const QString& flow, const QString& home, long killAt)
    {
        m_process.start(self(), {QStringLiteral("--child"), mode, flow, home, QString::number(killAt)});
    }
    int finish(QString* out = nullptr)
    {
        // Waits at most a minute for this child. The caller gets -100 as an ordinary failed code,
        // so a hanging child fails the test instead of blocking it.
        if (!m_process.waitForFinished(60000))
            return -100;
        if (out)
            *out = QString::fromUtf8(m_process.readAllStandardOutput());
        // Looked at before the exit code, because that code is valid only after a normal exit.
        if (m_process.exitStatus() == QProcess::CrashExit)
            return -SIGKILL;
        if (m_process.exitCode() != 0)
            qWarning().noquote() << m_process.readAllStandardError();
        return m_process.exitCode();
    }

private:
    // Destroying a running `QProcess` kills it, so a child that hangs does not outlive this
    // object. It also cannot be copied, which is why `runChildren` holds the runs through
    // pointers.
    QProcess m_process;
};

int runChild(const QString& mode, const QString& flow, const QString& home, long killAt, QString* out = nullptr)
{
    return ChildRun(mode, flow, home, killAt).finish(out);
}

// Children of one step of several kill points, run side by side: a child spends most of its time
// starting and waiting for its database's syncs to the disk, not on the processor.
constexpr qsizetype kChildrenAtOnce = 4;

// `homes` and `killAt` belong together by index and must have the same length. All children are
// started before the first one is waited for, and the codes are gathered in starting order, so
// `codes[i]` belongs to `homes[i]` whichever child ends first.
QList<int> runChildren(const QString& mode, const QString& flow, const QStringList& homes, const QList<long>& killAt)
{
    std::vector<std::unique_ptr<ChildRun>> runs;
    for (qsizetype i = 0; i < homes.size(); ++i)
        runs.push_back(std::make_unique<ChildRun>(mode, flow, homes[i], killAt[i]));
    QList<int> codes;
    for (auto& run : runs)
        codes << run->finish();
    return codes;
}

// Copies the database as plain files along with whatever SQLite keeps beside it, so no process may
// have it open at the time. `QFile::copy` does not overwrite, so the target has to be a new
// folder.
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

// Turns a database into text that can be compared between runs. Values that differ between two
// equally good runs, such as times of writing, are taken out first; otherwise every comparison
// would fail.
QString tablesText(sql::Database& db)
{
    QStringList out;
    // Names beginning with `sqlite_` are SQLite's internal tables. They hold bookkeeping such as
    // row counters and not learners' data.
    for (const auto& table : db.tableNames()) {
        if (table.startsWith(QLatin1String("sqlite_")))
            continue;
        json rows = json::array();
        for (const auto& row : db.query(QStringLiteral("SELECT * FROM %1").arg(sql::quoteIdentifier(table)))) {
            json r = UserDataBackupService::rowToJson(row);
            // The restore mark names the text restored, and snapshot texts carry their export time.
            if (table == QLatin1String("scoring_checkpoints") && r["checkpoint_id"] == "local-owner-restore")
                continue;
            // The cached profile is stamped with the time it was written.
            if (table == QLatin1String("cached_account_profile"))
                r.erase("updated_at");
            rows.push_back(r);
        }
        QStringList canonical;
        for (const auto& c : UserDataBackupService::canonicalRows(rows))
            canonical << QString::fromStdString(c);
        out << table + QStringLiteral(": ") + canonical.join(QLatin1Char(' '));
    }
    return out.join(QLatin1Char('\n'));
}

// Everything the device holds for its owners: the tables, the owner entries and favourites, and
// what each parked snapshot restores to in a scratch database.
struct DeviceState {
    // Kept out of `text` and checked on its own, so a damaged database is reported as such and not
    // as a difference in contents.
    QString integrity;
    QString tables;
    QString entries;
    QString snapshots;
    QString text() const { return tables + QLatin1Char('\n') + entries + QLatin1Char('\n') + snapshots; }
};

// Reads a home after its child has ended. Opening the database lets SQLite recover from an
// unfinished transaction, so the rows seen are those the next start would see. Without snapshots
// that part of the state stays empty, so such a state can be compared only field by field and not
// through `text`.
DeviceState stateOf(const QString& home, bool withSnapshots = true)
{
    DeviceState state;
    auto database = UserDatabase::openAt(QDir(home).filePath(QStringLiteral("user.sqlite")));
    state.integrity = database->database().queryOne(QStringLiteral("PRAGMA integrity_check"))->at(0).toString();
    state.tables = tablesText(database->database());
    QStringList entries;
    Preferences prefs(QDir(home).filePath(QStringLiteral("support/preferences.json")));
    Preferences records(QDir(home).filePath(QStringLiteral("support/owner_storage.json")));
    for (const char* key : {"zyv.localUserData.ownerKey", "zyv.localUserData.pendingClear", "play.favoriteGameIds",
                            "display.theme"}) {
        // The prefix decides the file: the owner and pending keys are read from the owner records,
        // the favourites and the theme from the preferences.
        const bool bookkeeping = QByteArray(key).startsWith("zyv.localUserData.");
        const auto value = (bookkeeping ? records : prefs).getRaw(QString::fromLatin1(key));
        // A missing key is written as `absent`, so it does not look the same as a key that holds
        // null.
        entries << QString::fromLatin1(key) + QStringLiteral(" = ")
                       + (value ? QString::fromStdString(value->dump()) : QStringLiteral("absent"));
    }
    state.entries = entries.join(QLatin1Char('\n'));
    if (!withSnapshots)
        return state;
    QStringList out;
    OwnerSnapshotStore store(QDir(home).filePath(QStringLiteral("support/owner_snapshots")));
    // The guest, A and B are the only owners the flows use. Another account in a flow would need
    // an entry here, or its snapshot would go unchecked.
    for (const QString& owner : {LocalUserDataOwnerStorage::guestKey(), QStringLiteral("A"), QStringLiteral("B")}) {
        const QString key = LocalUserDataOwnerStorage::snapshotKeyFor(owner);
        const auto text = store.get(key);
        // A missing snapshot gets a line of its own, so losing one changes the text.
        if (!text) {
            out << key + QStringLiteral(": none");
            continue;
        }
        // A new folder for each snapshot, so that rows restored for one owner cannot show up under
        // the next.
        QTemporaryDir scratch;
        auto restored = UserDatabase::openAt(QDir(scratch.path()).filePath(QStringLiteral("s.sqlite")));
        Preferences scratchPrefs(QDir(scratch.path()).filePath(QStringLiteral("p.json")));
        // The last argument makes the restore write its preferences to the scratch file and leaves
        // the parent's own shared preferences alone.
        UserDataBackupService service(*restored, 100, [&]() -> Preferences& { return scratchPrefs; });
        service.restoreOwnerSnapshot(*text, kAlways);
        out << key + QStringLiteral(":\n") + tablesText(restored->database()) + QStringLiteral("\nfavourites ")
                   + QString::fromStdString(scratchPrefs.getRaw(QStringLiteral("play.favoriteGameIds")).value_or(json()).dump());
    }
    state.snapshots = out.join(QLatin1Char('\n'));
    return state;
}

// "events N writes a,b": the events of an uninterrupted run and those that fell inside file writes.
struct EventCount {
    long events = 0;
    QList<long> writes;
};

// From "events 57 writes 12,30" it takes word 1 as the count and word 3 as the list. With no
// writes the fourth word is missing, `value` gives an empty string and the list stays empty. Empty
// output gives zero events, which the test's check on the count then catches.
EventCount eventsIn(const QString& output)
{
    EventCount count;
    const QStringList words = output.simplified().split(QLatin1Char(' '));
    count.events = words.value(1).toLong();
    for (const QString& at : words.value(3).split(QLatin1Char(','), Qt::SkipEmptyParts))
        count.writes << at.toLong();
    return count;
}

// Twenty instants spread over the run, and every file write: inside it and at the event after it.
QList<long> killPoints(const EventCount& count)
{
    // A set, because the spread points and the write points may coincide; it also hands them back
    // in rising order.
    std::set<long> points;
    const long tries = std::min<long>(20, count.events);
    // Spreads the points evenly from the first event to the last. With 96 events there are 20
    // tries and 1 + i * 95 / 19 gives 1, 6, 11 and so on up to 96. The lower bound on the divisor
    // prevents a division by zero when there is only one event.
    for (long i = 0; i < tries; ++i)
        points.insert(1 + i * (count.events - 1) / std::max<long>(1, tries - 1));
    for (const long at : count.writes) {
        points.insert(at);
        // After the last event there is nothing to die at: a child given a later number would
        // finish normally, and the parent would report it as not killed. Dying at the write's own
        // event leaves half the write behind, and dying one later leaves a whole one.
        if (at < count.events)
            points.insert(at + 1);
    }
    return QList<long>(points.begin(), points.end());
}

} // namespace

class TestOwnerStorageCrash : public QObject {
    Q_OBJECT
    void killedAnywhereLosesNothing(const QString& flow);

    // One function a flow: each takes a minute or more of child runs.
private slots:
    void importKilledAnywhere() { killedAnywhereLosesNothing(QStringLiteral("import")); }
    void syncMergeKilledAnywhere() { killedAnywhereLosesNothing(QStringLiteral("merge")); }
    void ownerSwitchKilledAnywhere() { killedAnywhereLosesNothing(QStringLiteral("switch")); }
    void declinedClaimKilledAnywhere() { killedAnywhereLosesNothing(QStringLiteral("decline")); }
    void signOutKilledAnywhere() { killedAnywhereLosesNothing(QStringLiteral("signout")); }
};

// Sets up one base home, runs the flow on a copy without a kill to learn the events and the
// expected end state, and then gives each kill point a copy of its own. There the child is killed,
// the state it left is checked, a second child resumes, and the result must match the undisturbed
// run. The base is only copied from, so all runs start from the same files.
void TestOwnerStorageCrash::killedAnywhereLosesNothing(const QString& flow)
{
    QTemporaryDir root;
    const QString base = QDir(root.path()).filePath(flow + QStringLiteral("-base"));
    QDir().mkpath(base);
    QCOMPARE(runChild(QStringLiteral("setup"), flow, base, 0), 0);
    // The start state is read from a copy, since opening a database can change its files and the
    // base has to stay as setup left it.
    const QString before = QDir(root.path()).filePath(flow + QStringLiteral("-before"));
    copyFolder(base, before);
    const DeviceState start = stateOf(before);

    // The uninterrupted run, which also counts the events.
    const QString clean = QDir(root.path()).filePath(flow + QStringLiteral("-clean"));
    copyFolder(base, clean);
    QString output;
    QCOMPARE(runChild(QStringLiteral("run"), flow, clean, 0, &output), 0);
    const EventCount count = eventsIn(output);
    // Guards against a test that checks nothing: if the hooks stopped firing, there would be
    // hardly any points to kill at.
    QVERIFY2(count.events > 10, qPrintable(flow));
    // Likewise for the replaced `write`: without recorded writes, no kill would be aimed inside a
    // file.
    QVERIFY2(!count.writes.isEmpty(), qPrintable(flow + QStringLiteral(": no file write was seen")));
    qInfo("%s: %ld events, %lld inside file writes", qPrintable(flow), count.events, qlonglong(count.writes.size()));
    const DeviceState expected = stateOf(clean);
    QCOMPARE(expected.integrity, QStringLiteral("ok"));

    const QList<long> points = killPoints(count);
    // Works in groups of four; `mid` cuts the last one short, so 22 points end with a group of
    // two.
    for (qsizetype first = 0; first < points.size(); first += kChildrenAtOnce) {
        const QList<long> group = points.mid(first, kChildrenAtOnce);
        QStringList homes;
        for (const long k : group) {
            homes << QDir(root.path()).filePath(QStringLiteral("%1-%2").arg(flow).arg(k));
            copyFolder(base, homes.back());
        }
        const QList<int> killedCodes = runChildren(QStringLiteral("run"), flow, homes, group);
        for (qsizetype i = 0; i < group.size(); ++i) {
            const QString at = QStringLiteral("%1 at %2").arg(flow).arg(group[i]);
            // A child that finished has not reached its event, which means its events differed
            // from those of the counted run. The kill points hold only as long as the flow repeats
            // the same sequence.
            QVERIFY2(killedCodes[i] == -SIGKILL, qPrintable(at + QStringLiteral(": ended with %1").arg(killedCodes[i])));
            // Opens the killed home itself and not a copy, so SQLite's recovery has already taken
            // place when the resuming child starts.
            const DeviceState killed = stateOf(homes[i], false);
            QVERIFY2(killed.integrity == QLatin1String("ok"), qPrintable(at));
            if (flow == QLatin1String("merge")) {
                // The server's entries follow its rows: a kill leaves neither, the rows alone, or both.
                const bool rowsBefore = killed.tables == start.tables;
                // The tables must match either the start or the finished merge as a whole.
                // Anything between the two means that rows were committed in more than one step.
                QVERIFY2(rowsBefore || killed.tables == expected.tables, qPrintable(at + QStringLiteral(": rows half merged")));
                QVERIFY2(killed.entries == start.entries || killed.entries == expected.entries,
                         qPrintable(at + QStringLiteral(": entries half written")));
                QVERIFY2(!(rowsBefore && killed.entries != start.entries),
                         qPrintable(at + QStringLiteral(": the server's entries were written without its rows")));
            }
        }
        // Zero as the kill point for each home, so these children run to their end.
        const QList<int> resumedCodes = runChildren(QStringLiteral("resume"), flow, homes, QList<long>(group.size(), 0));
        for (qsizetype i = 0; i < group.size(); ++i) {
            const QString at = QStringLiteral("%1 at %2").arg(flow).arg(group[i]);
            QVERIFY2(resumedCodes[i] == 0, qPrintable(at + QStringLiteral(": the next start ended with %1").arg(resumedCodes[i])));
            const DeviceState state = stateOf(homes[i]);
            QCOMPARE(state.integrity, QStringLiteral("ok"));
            if (state.text() != expected.text()) {
                // Both texts are logged in full before the failure, because the homes are deleted
                // with the temporary folder once the test returns.
                qWarning().noquote() << at << "\n--- got\n" << state.text() << "\n--- expected\n" << expected.text();
                QFAIL("the finished run differs from an uninterrupted one");
            }
            // Each home is a full copy of the device, so it is removed as soon as its kill point
            // has passed and only one group takes up disk space at a time.
            QDir(homes[i]).removeRecursively();
        }
    }
}

int main(int argc, char** argv)
{
    // Decided before anything else is set up: the child builds its own `QCoreApplication`, a
    // process may hold only one application object, and the preparation of the test process is for
    // the parent alone.
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return childMain(argc, argv);
    zyv::test::prepareTestProcess();
    QApplication app(argc, argv);
    TestOwnerStorageCrash tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_owner_storage_crash.moc"
