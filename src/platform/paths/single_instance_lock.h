#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

namespace zyv {

// One running copy of the application per home: two copies over the same user database and
// owner records would each write from their own idea of whose data the tables hold. The lock is
// a file in the application-support folder (a copy that died leaves a stale lock, which the next
// start takes over); beside it a local socket lets a second start ask the running copy to come to
// the front.
class SingleInstanceLock : public QObject {
    Q_OBJECT
public:
    ~SingleInstanceLock() override;

    // The lock of `folder` (the application-support folder when empty), or null while another
    // process holds it.
    static std::unique_ptr<SingleInstanceLock> acquire(const QString& folder = {});
    // Asks the copy that holds the lock of `folder` to raise its window; false when none answered.
    static bool askHolderToRaise(const QString& folder = {});

signals:
    // A second start asked for the window.
    void raiseRequested();

private:
    SingleInstanceLock(std::unique_ptr<QLockFile> lock, QString serverName);
    void acceptRaise();

    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

} // namespace zyv
