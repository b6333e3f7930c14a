// A large backup imported on the worker: progress reaches the caller, the window keeps handling
// events, and screens hear of rows committed before a failure.
#include "backup_fixture.h"

#include "core/sync/user_data_sync_coordinator.h"
#include "support/task_runner.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>

using namespace zyv;
using namespace zyv::test;

namespace {

json notes(int count)
{
    json rows = json::array();
    for (int i = 1; i <= count; ++i)
        rows.push_back(json{{"word_id", i}, {"corpus_id", 1}, {"book_id", 1 + i % 66}, {"chapter", 1 + i % 50},
                            {"verse", 1 + i % 30}, {"word_num", 1 + i % 12}, {"note", "note"},
                            {"updated_at", "2024-01-01T00:00:00.000Z"}});
    return rows;
}

QString writeFile(BackupFixture& f, const json& doc)
{
    const QString path = f.home.file(QStringLiteral("backup.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the backup file");
    file.write(jsonutil::compact(doc));
    return path;
}

} // namespace

class TestBackupImportBackground : public QObject {
    Q_OBJECT
private slots:
    void largeFileKeepsTheWindowResponsive();
    void screensReloadAfterAPartialImport();
};

void TestBackupImportBackground::largeFileKeepsTheWindowResponsive()
{
    BackupFixture f;
    const int rows = 100000;
    const QString path = writeFile(f, backupDocument(json{{"word_notes", notes(rows)}}, json{{"display.theme", "dark"}}));

    std::vector<BackupImportProgress> reports;
    // A window's timer: every tick that comes more than 50 ms after the one before is a gap the
    // learner would feel. A window blocked by the import shows as one gap lasting all of it.
    QTimer tick;
    tick.setInterval(5);
    QElapsedTimer sinceLast;
    int gaps = 0;
    int ticks = 0;
    connect(&tick, &QTimer::timeout, this, [&] {
        if (sinceLast.elapsed() > 50)
            ++gaps;
        sinceLast.restart();
        ++ticks;
    });
    sinceLast.start();
    tick.start();
    const auto result = runTask(f.service.importInBackground(path, false,
                                                             [&](const BackupImportProgress& p) { reports.push_back(p); }),
                                std::chrono::minutes(5));
    tick.stop();

    QCOMPARE(result.importedRows, rows);
    QCOMPARE(result.importedPreferences, 1);
    QCOMPARE(f.count(QStringLiteral("word_notes")), rows);
    QCOMPARE(f.prefs.getString(QStringLiteral("display.theme")), std::optional<QString>(QStringLiteral("dark")));
    QVERIFY(reports.size() > 10);
    QCOMPARE(reports.back().rowsDone, int64_t(rows));
    QCOMPARE(reports.back().rowsTotal, int64_t(rows));
    for (size_t i = 1; i < reports.size(); ++i)
        QVERIFY(reports[i].rowsDone >= reports[i - 1].rowsDone);
    // A blocked window ticks a few times in all and each of them late. A loaded machine may
    // deschedule the thread now and then, and the preference file is saved here at the end: a
    // gap or two in a hundred ticks is the scheduler's, not the import's.
    QVERIFY(ticks > 100);
    QVERIFY2(gaps * 100 <= ticks, qPrintable(QStringLiteral("%1 gaps over 50 ms in %2 ticks").arg(gaps).arg(ticks)));
    QCOMPARE(f.database->userScopedMutationDepth(), 0);
}

void TestBackupImportBackground::screensReloadAfterAPartialImport()
{
    BackupFixture f;
    f.exec(QStringLiteral("CREATE TRIGGER refuse_note BEFORE INSERT ON word_notes WHEN NEW.word_id = 150 "
                          "BEGIN SELECT RAISE(ABORT, 'disk says no'); END"));
    const QString path = writeFile(f, backupDocument(json{{"word_notes", notes(200)}}));
    int reloads = 0;
    UserDataSyncCoordinator coordinator([&] { ++reloads; });
    auto backup = std::shared_ptr<UserDataBackupService>(&f.service, [](UserDataBackupService*) {});
    try {
        runTask(coordinator.importBackup(backup, path, false));
        QFAIL("no error");
    } catch (const BackupImportInterrupted& e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("Imported 100 of 200 rows of word_notes before: ")),
                 qPrintable(e.message()));
    }
    QCOMPARE(reloads, 1);
    QCOMPARE(f.count(QStringLiteral("word_notes")), 100);
    QVERIFY(!coordinator.isImporting());
    QVERIFY(!coordinator.importProgress());
    QVERIFY(coordinator.lastErrorMessage()->startsWith(QStringLiteral("Imported 100 of 200")));

    // A document refused whole changed nothing: no reload.
    QVERIFY_THROWS_EXCEPTION(BackupFormatError, runTask(coordinator.importBackup(backup, QStringLiteral("[]"), false)));
    QCOMPARE(reloads, 1);
}

ZYV_TEST_MAIN(TestBackupImportBackground)
#include "tst_backup_import_background.moc"
