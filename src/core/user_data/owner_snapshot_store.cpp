/*
 * Each snapshot is one UTF-8 file whose path fileFor derives from the key, so reading, writing and
 * removing share only the folder and go to the disk on each call. A write or removal emits
 * keyChanged only after the file has changed; a failure throws before the signal.
 */
#include "core/user_data/owner_snapshot_store.h"

#include "platform/errors/user_facing_error.h"
#include "platform/paths/app_paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <memory>

namespace zyv {

namespace {
std::unique_ptr<OwnerSnapshotStore>& sharedOwnerSnapshotSlot()
{
    static std::unique_ptr<OwnerSnapshotStore> slot;
    return slot;
}

[[noreturn]] void writeFailed() { throw UserFacingError(QStringLiteral("Local account snapshot write failed")); }
} // namespace

OwnerSnapshotStore::OwnerSnapshotStore(QString folder, QObject* parent)
    : QObject(parent),
      m_folder(folder.isEmpty() ? AppPaths::join(AppPaths::applicationSupportDir(), QStringLiteral("owner_snapshots"))
                                : std::move(folder))
{
}

// Built on first use and again after resetShared, which destroys the old store: a reference must
// not be kept across a reset.
OwnerSnapshotStore& OwnerSnapshotStore::shared()
{
    auto& slot = sharedOwnerSnapshotSlot();
    if (!slot)
        slot = std::make_unique<OwnerSnapshotStore>();
    return *slot;
}

void OwnerSnapshotStore::resetShared() { sharedOwnerSnapshotSlot().reset(); }

// Named by the key's digest: a key may hold any character (the guest's begins with U+0000).
QString OwnerSnapshotStore::fileFor(const QString& key) const
{
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(m_folder).filePath(QString::fromLatin1(digest) + QStringLiteral(".json"));
}

std::optional<QString> OwnerSnapshotStore::get(const QString& key) const
{
    QFile file(fileFor(key));
    // A file that exists but cannot be opened also reads as no value, although contains still
    // reports true for it.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

bool OwnerSnapshotStore::contains(const QString& key) const { return QFile::exists(fileFor(key)); }

void OwnerSnapshotStore::put(const QString& key, const QString& text)
{
    if (!QDir().mkpath(m_folder))
        writeFailed();
    QSaveFile file(fileFor(key));
    if (!file.open(QIODevice::WriteOnly))
        writeFailed();
    const QByteArray bytes = text.toUtf8();
    // The length is compared in UTF-8 bytes, not QString units: "é" is one unit but two bytes.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        writeFailed();
    }
    if (!file.commit())
        writeFailed();
    emit keyChanged(key);
}

void OwnerSnapshotStore::remove(const QString& key)
{
    const QString path = fileFor(key);
    // Removing an absent key succeeds quietly and emits nothing, so callers need not ask contains
    // first.
    if (!QFile::exists(path))
        return;
    if (!QFile::remove(path))
        writeFailed();
    emit keyChanged(key);
}

} // namespace zyv

#include "moc_owner_snapshot_store.cpp"
