#pragma once

#include "platform/json/json.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zyv {

// The key-value preferences store: typed values (yes/no, integer, real, text, text list) under any
// key text, kept in one JSON file that is rewritten atomically after every change.
class Preferences : public QObject {
    Q_OBJECT
public:
    explicit Preferences(QString filePath, QObject* parent = nullptr);
    ~Preferences() override;

    // The process-wide store in the application-support folder.
    static Preferences& shared();
    // The process-wide file of owner storage's bookkeeping (whose data the user tables hold): kept
    // apart so that no damaged or stale display setting can take it down with it.
    static Preferences& sharedOwnerRecords();
    // Drops the process-wide stores so that the next `shared()` reads its file again (tests).
    static void resetShared();

    std::optional<bool> getBool(const QString& key) const;
    std::optional<int64_t> getInt(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;   // integers are read as reals too
    std::optional<QString> getString(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;
    std::optional<json> getRaw(const QString& key) const;

    void setBool(const QString& key, bool value);
    void setInt(const QString& key, int64_t value);
    void setDouble(const QString& key, double value);             // a non-finite value removes the key
    void setString(const QString& key, const QString& value);
    void setStringList(const QString& key, const QStringList& value);
    void setRaw(const QString& key, const json& value);
    // Several string values in one save: either all are written or none.
    void setStrings(const std::vector<std::pair<QString, QString>>& values);

    bool contains(const QString& key) const;
    void remove(const QString& key);
    QStringList keys() const;
    void clear();
    // Re-reads the file (another writer, or a restored backup).
    void reload();

    QString filePath() const { return m_path; }
    // The keys whose values could not be read (and were dropped) since the last call; the file's
    // other values were kept.
    QStringList takeResetKeys();

    // Holds back the saves of the changes made while it is open: `commit` writes them all in one
    // atomic save and only then announces them. A batch closed without commit, or whose save
    // failed, puts every value back as it was and writes nothing. One batch at a time.
    class Batch {
    public:
        explicit Batch(Preferences& preferences);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        void commit();

    private:
        Preferences& m_preferences;
        bool m_open = true;
    };

signals:
    void keyChanged(const QString& key);

private:
    const json* find(const QString& key) const;
    void put(const QString& key, json value);
    void save();

    // While a batch is open: held back changes are not saved, only noted.
    bool holding(const QString& key);

    QString m_path;
    json m_values = json::object();
    QStringList m_resetKeys;
    std::optional<json> m_batchBefore;   // the values when the open batch began
    QStringList m_batchKeys;
};

} // namespace zyv
