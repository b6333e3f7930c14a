#include "platform/paths/single_instance_lock.h"

#include "platform/log/log_categories.h"
#include "platform/paths/app_paths.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <sys/file.h>

namespace zyv {

namespace {

constexpr int kRaiseWaitMs = 2000;
const QByteArray kRaiseRequest = QByteArrayLiteral("raise\n");

QString lockFolder(const QString& folder)
{
    return QFileInfo(folder.isEmpty() ? AppPaths::applicationSupportDir() : folder).absoluteFilePath();
}

// Socket names are short and global to the user: one per home, named by the folder's digest.
QString raiseServerName(const QString& folder)
{
    const QByteArray digest = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("morrowlark-") + QString::fromLatin1(digest.left(24));
}

// Whether a live process holds the lock file at `path`: a holder keeps it locked (flock) for as
// long as it runs, whatever the file says. A file nobody holds (empty, text, a dead copy's) is not
// a running copy.
bool heldByALiveProcess(const QString& path)
{
    // Through QFile, not the C library's open and close: the application module also links the
    // web engine, which exports a `close` of its own.
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly))
        return false;
    const bool held = ::flock(probe.handle(), LOCK_EX | LOCK_NB) != 0;
    probe.close();   // closing drops our probe's lock too
    return held;
}

// Moves aside what stands where the lock file goes and nobody holds: a folder of that name is
// renamed (its contents kept), a file is removed. True when the path is free afterwards.
bool clearUnheldLock(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) {
        QString aside = path + QStringLiteral(".aside");
        for (int i = 2; QFileInfo::exists(aside); ++i)
            aside = path + QStringLiteral(".aside-%1").arg(i);
        qCWarning(lcPlatform) << "single instance: a folder stood where the lock goes; moved to" << aside;
        return QDir().rename(path, aside);
    }
    if (heldByALiveProcess(path))
        return false;
    qCWarning(lcPlatform) << "single instance: a lock file that no running copy holds is taken over";
    return QFile::remove(path) || !QFileInfo::exists(path);
}

} // namespace

SingleInstanceLock::SingleInstanceLock(std::unique_ptr<QLockFile> lock, QString serverName)
    : m_lock(std::move(lock)), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock, a socket left by a copy that died is ours to replace.
    if (!m_server->listen(serverName)) {
        QLocalServer::removeServer(serverName);
        if (!m_server->listen(serverName))
            qCWarning(lcPlatform) << "single instance: a second start cannot raise this window:"
                                  << m_server->errorString();
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceLock::acceptRaise);
}

SingleInstanceLock::~SingleInstanceLock()
{
    m_server->close();
    m_lock->unlock();
}

std::unique_ptr<SingleInstanceLock> SingleInstanceLock::acquire(const QString& folder)
{
    const QString dir = lockFolder(folder);
    QDir().mkpath(dir);
    auto lock = std::make_unique<QLockFile>(QDir(dir).filePath(QStringLiteral("instance.lock")));
    // Never stale by age: the application may run for days. A lock whose process is gone is stale
    // at once.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        // Qt takes over a lock whose process is gone; one it cannot read (empty, text, a folder)
        // it keeps for ever. Nobody holding it, it is ours.
        const QString path = QDir(dir).filePath(QStringLiteral("instance.lock"));
        if (!clearUnheldLock(path) || !lock->tryLock(0)) {
            if (lock->error() != QLockFile::LockFailedError)
                qCWarning(lcPlatform) << "single instance: the lock file cannot be written in" << dir;
            return nullptr;
        }
    }
    return std::unique_ptr<SingleInstanceLock>(new SingleInstanceLock(std::move(lock), raiseServerName(dir)));
}

bool SingleInstanceLock::askHolderToRaise(const QString& folder)
{
    QLocalSocket socket;
    socket.connectToServer(raiseServerName(lockFolder(folder)));
    if (!socket.waitForConnected(kRaiseWaitMs))
        return false;
    socket.write(kRaiseRequest);
    if (!socket.waitForBytesWritten(kRaiseWaitMs))
        return false;
    // The holder closes the connection once it has read the request.
    socket.waitForDisconnected(kRaiseWaitMs);
    return true;
}

void SingleInstanceLock::acceptRaise()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            const QByteArray line = socket->readLine(64);
            socket->disconnectFromServer();
            if (line == kRaiseRequest)
                emit raiseRequested();
        });
    }
}

} // namespace zyv

#include "moc_single_instance_lock.cpp"
