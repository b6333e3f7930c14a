#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace zyv {

// The parked data of owners who are not using the device now, one file per entry in the
// application-support folder. Entries keep the names of owner storage's preference keys, but
// megabytes of snapshot text stay out of the preferences file that every setting rewrites.
class OwnerSnapshotStore : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kGuestSnapshotKey = "zyv.localUserData.guestSnapshot";
    static constexpr const char* kSnapshotPrefix = "zyv.localUserData.snapshot.";

    // `folder` defaults to "owner_snapshots" in the application-support folder.
    explicit OwnerSnapshotStore(QString folder = {}, QObject* parent = nullptr);

    // The process-wide store (follows ZYV_HOME; `resetShared` for tests).
    static OwnerSnapshotStore& shared();
    static void resetShared();

    std::optional<QString> get(const QString& key) const;
    bool contains(const QString& key) const;
    // Both throw UserFacingError "Local account snapshot write failed" when the file cannot be
    // written or removed; a failed write keeps the older file whole.
    void put(const QString& key, const QString& text);
    void remove(const QString& key);

    QString fileFor(const QString& key) const;
    QString folder() const { return m_folder; }

signals:
    void keyChanged(const QString& key);

private:
    QString m_folder;
};

} // namespace zyv
