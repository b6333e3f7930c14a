/*
 * Moves staged resource updates into the installed version records at start-up, as one group. Each
 * update is first checked for compatibility and then, off the calling thread, for digest, files
 * and database health; a failure is written back to the store as its error text. Only if the whole
 * group passes are the records saved and the staged entries removed. The public function catches
 * whatever is thrown, so its caller is not stopped by a failed activation.
 */
#include "core/sync/pending_resource_activation.h"

#include "core/sync/pending_resource_store.h"
#include "core/sync/resource_database_check.h"
#include "core/sync/resource_resolver.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "core/user_data/user_database.h"
#include "platform/async/off_thread.h"
#include "platform/async/spawn.h"
#include "platform/crypto/crypto.h"

#include <QFileInfo>
#include <QHash>

#include <memory>

namespace zyv {

namespace {

// The file check never returns incompatible; that case is decided before any file is read.
enum class StagedCheck { passed, incompatible, digest, missingFiles, database };

struct CheckInput {
    QString checkFile;
    QString localPath;
    QString checksum;
    bool database = false;
};

// The file work of one update, off the UI thread. A failure to open the database passes as thrown.
StagedCheck checkFiles(const CheckInput& input)
{
    if (!QFileInfo(input.checkFile).isFile())
        return StagedCheck::digest;
    const auto digest = crypto::sha256FileHex(input.checkFile);
    // The recorded checksum is lowered first, so "AB12" matches a computed "ab12". An unreadable
    // file gives no digest and counts as a mismatch.
    if (!digest || *digest != input.checksum.toLower())
        return StagedCheck::digest;
    if (!resourcePathExistsNow(input.localPath))
        return StagedCheck::missingFiles;
    // Comes last, so a database is opened only after its content has matched the digest.
    if (input.database && !resourceDatabasePassesChecks(input.checkFile))
        return StagedCheck::database;
    return StagedCheck::passed;
}

QString stateText(StagedCheck check)
{
    switch (check) {
    case StagedCheck::incompatible:
        return QStringLiteral("Install the compatible app update before activating this resource.");
    case StagedCheck::digest:
        return QStringLiteral("Staged resource verification failed; keeping the working version.");
    case StagedCheck::missingFiles:
        return QStringLiteral("Staged resource files are missing.");
    case StagedCheck::database:
        return QStringLiteral("Staged database integrity check failed.");
    case StagedCheck::passed:
        break;
    }
    return {};
}

QCoro::Task<> activate(PendingActivationOptions options)
{
    PendingResourceStore store(options.preferences);
    const auto staged = co_await store.load();
    if (staged.empty())
        co_return;
    const InstalledAppVersion installed =
        options.installedVersion ? options.installedVersion() : InstalledAppVersion::current();

    bool failed = false;
    for (const auto& update : staged) {
        QString error;
        if (!resourceIsCompatible(update.remote, installed)) {
            // The error object is built for its text form alone and is not thrown, so the loop
            // goes on to the next update.
            error = ResourceStateError(stateText(StagedCheck::incompatible)).textForm();
        } else {
            // The digest is taken from the verification path where one is recorded, otherwise from
            // the local path; the existence check uses the local path in both cases.
            const CheckInput input{update.local.verificationPath.value_or(update.local.localPath), update.local.localPath,
                                   update.local.checksum, resourceIsDatabase(update.remote)};
            try {
                const StagedCheck check = co_await runOffThread([input] { return checkFiles(input); });
                if (check != StagedCheck::passed)
                    error = ResourceStateError(stateText(check)).textForm();
            } catch (...) {
                error = currentExceptionText(std::current_exception());
            }
        }
        if (error.isEmpty())
            continue;
        failed = true;
        PendingResourceUpdate rejected = update;
        rejected.error = error;
        co_await store.put(rejected);
    }
    // One rejection holds back the group: with three staged and one failing, the two good ones
    // stay staged as well. Waiting until the loop is done lets every failing update get its error
    // recorded.
    if (failed)
        co_return;

    // Declared outside the branch so that a repository made here lives as long as the plain
    // pointer to it is used.
    std::unique_ptr<ResourceVersionRepository> ownRepository;
    ResourceVersionRepository* versions = options.versions;
    if (!versions) {
        ownRepository = std::make_unique<SqliteResourceVersionRepository>(UserDatabase::instance());
        versions = ownRepository.get();
    }
    std::vector<LocalResourceVersion> records;
    QHash<QString, QString> types;
    for (const auto& update : staged) {
        records.push_back(update.local);
        types.insert(update.local.resourceId, wireName(update.remote.type));
    }
    // Saved before anything is removed: if the save throws, all updates are still staged and can
    // be tried at the next start.
    versions->saveResourceVersionBatch(records, types);
    for (const auto& update : staged)
        co_await store.remove(update.remote.id);
}

} // namespace

QCoro::Task<> activatePendingResourceUpdates(PendingActivationOptions options)
{
    try {
        // The await has to stay inside the try, since the coroutine's exception surfaces when it
        // is awaited.
        co_await activate(std::move(options));
    } catch (...) {
        // Start-up goes on with the working versions; what failed stays staged for the next start.
        logDetachedFailure("staged resource activation", std::current_exception());
    }
}

} // namespace zyv
