#pragma once

#include "platform/time/utc_time.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace zyv {

class LabeledProgressBar;
class LessonProgressSyncCoordinator;
class ServiceContainer;
class UserDataSyncCoordinator;

// The device panel's status line: the first rule that applies. Without a server, sync results
// give way to the reason.
QString deviceSyncStatusText(const UserDataSyncCoordinator& coordinator, bool serverConfigured = true);
// The lesson panel's subtitle.
QString lessonSyncSubtitle(const LessonProgressSyncCoordinator& coordinator, bool serverConfigured = true);
// "Last successful sync: 2026-01-02 14:05", in local time.
QString formatSyncTime(const UtcTime& time);
// "zyv-user-backup-<UTC time>.json" for now, in the documents folder.
QString backupExportPath(const UtcTime& now);

// The App group's sync, export and import of the user data. Every outcome lives in the
// coordinator; the panel only starts operations and tells how they went.
class DeviceSyncPanel : public QWidget {
    Q_OBJECT
public:
    explicit DeviceSyncPanel(ServiceContainer& services, QWidget* parent = nullptr);

    QPushButton* syncButton() const { return m_sync; }
    QPushButton* exportButton() const { return m_export; }
    QPushButton* importButton() const { return m_import; }
    QString statusText() const;

    // Where the import and overwrite questions come from (tests answer them).
    struct ImportRequest {
        QString input;
        bool overwriteSettings = false;
    };
    std::function<QCoro::Task<std::optional<ImportRequest>>(QWidget*)> askImport;
    std::function<QCoro::Task<bool>(QWidget*)> confirmOverwrite;

    void refresh();

private:
    static QCoro::Task<> syncNow(QPointer<DeviceSyncPanel> self);
    static QCoro::Task<> exportBackup(QPointer<DeviceSyncPanel> self);
    static QCoro::Task<> importBackup(QPointer<DeviceSyncPanel> self);

    ServiceContainer& m_services;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_sync = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_import = nullptr;
    QLabel* m_status = nullptr;
    LabeledProgressBar* m_progress = nullptr;
    bool m_serverConfigured = false;
};

// The Learn group's lesson progress sync.
class LessonProgressSyncPanel : public QWidget {
    Q_OBJECT
public:
    explicit LessonProgressSyncPanel(ServiceContainer& services, QWidget* parent = nullptr);
    QPushButton* syncButton() const { return m_sync; }
    QString subtitleText() const;
    QString timeText() const;
    void refresh();

private:
    ServiceContainer& m_services;
    QLabel* m_subtitle = nullptr;
    QLabel* m_time = nullptr;
    QPushButton* m_sync = nullptr;
    bool m_serverConfigured = false;
};

// "Import backup": a path or pasted JSON, and whether to overwrite this device's settings.
class BackupImportDialog : public QDialog {
    Q_OBJECT
public:
    explicit BackupImportDialog(QWidget* parent = nullptr);
    QPlainTextEdit* input() const { return m_input; }
    QCheckBox* overwrite() const { return m_overwrite; }
    QPushButton* importButton() const { return m_importButton; }
    // Set once Import closed it with a non-empty text.
    std::optional<DeviceSyncPanel::ImportRequest> request() const { return m_request; }

    static QCoro::Task<std::optional<DeviceSyncPanel::ImportRequest>> ask(QWidget* context);

private:
    QPlainTextEdit* m_input = nullptr;
    QCheckBox* m_overwrite = nullptr;
    QPushButton* m_importButton = nullptr;
    std::optional<DeviceSyncPanel::ImportRequest> m_request;
};

} // namespace zyv
