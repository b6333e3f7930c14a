/*
 * Implements the panels for syncing, exporting and importing user data and for syncing lesson
 * progress, plus the dialog that asks what to import. A button click spawns a coroutine that calls
 * a coordinator from the service container, and the coordinator's changed signal brings the panel
 * back to refresh(), which rebuilds texts and button states from the coordinator. The device
 * panel's coroutines also report their outcome in a snack bar. They hold the panel through a
 * QPointer and test it after waiting, because the panel can be destroyed while an operation runs.
 * Services looked up with find() may be absent, and refresh() copes with that.
 */
#include "screens/sync_panels.h"

#include "core/access/user_access_profile.h"
#include "core/auth/user_profile_controller.h"
#include "core/user_data/user_data_repositories.h"
#include "core/sync/lesson_progress_sync_coordinator.h"
#include "core/sync/lesson_progress_sync_service.h"
#include "core/sync/remote_user_data_sync_service.h"
#include "core/sync/user_data_sync_coordinator.h"
#include "core/user_data/user_data_backup_files.h"
#include "core/user_data/user_data_backup_service.h"
#include "platform/async/spawn.h"
#include "platform/errors/user_facing_error.h"
#include "platform/http/network_errors.h"
#include "platform/http/zyv_api_config.h"
#include "screens/settings_group.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/labeled_progress_bar.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QCheckBox>
#include <QCoroSignal>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zyv {

namespace {

const QString kNoServer = QStringLiteral("No server is configured for this build.");

QLabel* plainLabel(const QString& text, QWidget* parent, bool bold = false, bool small = false)
{
    return settingsLabel(text, parent, small, bold);
}

// False both when no config is registered and when the registered one isn't configured. The panels
// call this once, while being built, and keep the answer.
bool serverConfigured(ServiceContainer& services)
{
    const auto* config = services.find<ZYVApiConfig>();
    return config && config->isConfigured();
}

QString errorOf(const std::exception& error) { return networkErrorMessage(error); }

} // namespace

// The order of the tests is the priority. An error hides everything else, and an import or export
// result is shown even without a server, since those work on local data. Sync results come last,
// so they appear when the coordinator holds no error, import result or export path.
QString deviceSyncStatusText(const UserDataSyncCoordinator& c, bool configured)
{
    if (c.lastError())
        return QStringLiteral("Last action failed. Local data was not deleted.");
    // Skipped rows and skipped settings are added into one number: 3 rows and 2 settings read "5
    // skipped".
    if (const auto& imported = c.lastImportResult())
        return QStringLiteral("Last import: %1 rows, %2 settings, %3 skipped.")
            .arg(imported->importedRows)
            .arg(imported->importedPreferences)
            .arg(imported->skippedRows + imported->skippedPreferences);
    if (const auto& path = c.lastExportPath())
        return QStringLiteral("Last export: ") + *path;
    if (!configured)
        return kNoServer;
    const auto& result = c.lastResult();
    if (!result)
        return QStringLiteral("Device sync has not run yet.");
    if (result->skipped)
        return QStringLiteral("Device sync skipped because no account is signed in.");
    if (result->result.status != SyncResultStatus::success)
        return QStringLiteral("Last sync failed. Local data remains saved.");
    return QStringLiteral("Last sync: pushed %1, pulled %2.").arg(result->pushed).arg(result->pulled);
}

// Unlike the device status, the missing server is tested first here, because this panel has no
// local operation whose result would still matter. A running sync comes before the last error, so
// a retry shows as syncing and not as failed.
QString lessonSyncSubtitle(const LessonProgressSyncCoordinator& c, bool configured)
{
    if (!configured)
        return kNoServer;
    if (c.isSyncing())
        return QStringLiteral("Syncing lesson progress...");
    if (c.lastError())
        return QStringLiteral("Last sync failed. Local progress is still saved.");
    const auto& result = c.lastResult();
    if (!result)
        return QStringLiteral("Lesson progress sync has not run yet.");
    if (result->skipped)
        return QStringLiteral("Not signed in for remote lesson progress sync.");
    return QStringLiteral("Last sync: pushed %1, pulled %2.").arg(result->pushed).arg(result->pulled);
}

QString formatSyncTime(const UtcTime& time)
{
    const QDateTime local = time.toDateTime().toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    // The fields are zero-padded to a fixed width, so five past nine reads "09:05". Chained arg()
    // calls fill the lowest remaining marker each time, so the calls must keep the order of the
    // markers.
    return QStringLiteral("Last successful sync: %1-%2-%3 %4:%5")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'));
}

QString backupExportPath(const UtcTime& now)
{
    return defaultUserDataBackupExportPath(userDataBackupFileName(now.toIso()));
}

// ---- device sync ----------------------------------------------------------------------------

DeviceSyncPanel::DeviceSyncPanel(ServiceContainer& services, QWidget* parent)
    : QWidget(parent), m_services(services), m_serverConfigured(serverConfigured(services))
{
    setObjectName(QStringLiteral("deviceSyncPanel"));
    // The default questions are real dialogs. Both members are public and can be replaced after
    // construction, as they are looked up at the time of an import.
    askImport = [](QWidget* context) { return BackupImportDialog::ask(context); };
    confirmOverwrite = [](QWidget* context) -> QCoro::Task<bool> {
        const QVariant answer = co_await showAppDialog(
            context, QStringLiteral("Overwrite local settings?"),
            QStringLiteral("This may replace display settings, Study Scope, Play favorites, and VEVADIV pools on this "
                           "device. User notes and progress will still merge safely."),
            {{QStringLiteral("Cancel"), false, false}, {QStringLiteral("Import and overwrite"), true, true}},
            QStringLiteral("overwriteSettingsDialog"));
        // An invalid answer, one that carries no choice, counts as a refusal, so settings are
        // overwritten after an explicit yes and not otherwise.
        co_return answer.isValid() && answer.toBool();
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    m_title = plainLabel(QStringLiteral("Device Sync & Migration"), this, true);
    m_subtitle = plainLabel(QString(), this, false, true);
    m_subtitle->setObjectName(QStringLiteral("deviceSyncSubtitle"));
    layout->addWidget(m_title);
    layout->addWidget(m_subtitle);
    auto* buttons = new QWidget(this);
    auto* flow = new FlowLayout(buttons, 8, 8);
    m_sync = new AppButton(QStringLiteral("Sync now"), QStringLiteral("sync"), AppButton::Style::filled, buttons);
    m_sync->setObjectName(QStringLiteral("deviceSyncNow"));
    m_sync->setDefault(true);
    m_export = new AppButton(QStringLiteral("Export backup"), QString(), AppButton::Style::outlined, buttons);
    m_export->setObjectName(QStringLiteral("exportBackup"));
    m_import = new AppButton(QStringLiteral("Import backup"), QString(), AppButton::Style::outlined, buttons);
    m_import->setObjectName(QStringLiteral("importBackup"));
    flow->addWidget(m_sync);
    flow->addWidget(m_export);
    flow->addWidget(m_import);
    layout->addWidget(buttons);
    m_progress = new LabeledProgressBar(QStringLiteral("Importing backup"), this);
    m_progress->setObjectName(QStringLiteral("backupImportProgress"));
    layout->addWidget(m_progress);
    m_status = plainLabel(QString(), this, false, true);
    m_status->setObjectName(QStringLiteral("deviceSyncStatus"));
    layout->addWidget(m_status);
    layout->addWidget(plainLabel(
        QStringLiteral("Included: word notes, bookmarks, lesson progress, game scores, language skill scores, context "
                       "progress, achievements, suggestions, display settings, Study Scope, Play favorites, and "
                       "VEVADIV pools."),
        this, false, true));

    // Passing this turns it into the QPointer parameter, which lives in the coroutine's frame and
    // becomes null if the panel is destroyed.
    connect(m_sync, &QPushButton::clicked, this, [this] { spawn(syncNow(this), "device sync"); });
    connect(m_export, &QPushButton::clicked, this, [this] { spawn(exportBackup(this), "backup export"); });
    connect(m_import, &QPushButton::clicked, this, [this] { spawn(importBackup(this), "backup import"); });
    // The coordinator reports operations starting, moving on and ending; the profile controller
    // reports sign-in changes, which decide the subtitle and whether Sync now is shown. Naming
    // this as the receiver drops the connections when the panel dies.
    if (auto* coordinator = services.find<UserDataSyncCoordinator>())
        connect(coordinator, &ChangeNotifier::changed, this, &DeviceSyncPanel::refresh);
    if (auto* profile = services.find<UserProfileController>())
        connect(profile, &ChangeNotifier::changed, this, &DeviceSyncPanel::refresh);
    // The subtitle and status labels were created empty and the progress bar has had no visibility
    // set; this first call fills them in.
    refresh();
}

QString DeviceSyncPanel::statusText() const { return m_status->text(); }

// Derives the whole panel from the services each time and keeps no state between calls, so it can
// be called at any moment and any number of times.
void DeviceSyncPanel::refresh()
{
    const auto* profile = m_services.find<UserProfileController>();
    const bool signedIn = profile && profile->profile().isSignedIn();
    m_subtitle->setText(signedIn ? QStringLiteral("Sync notes, settings, progress, games, VEVADIV pools, and "
                                                  "suggestions with your ZYV account.")
                                 : QStringLiteral("Anonymous use supports local backup export and import only. Sign "
                                                  "in to sync across devices."));
    // Without a server there is nothing to sync with.
    m_sync->setVisible(signedIn && m_serverConfigured);
    const auto* c = m_services.find<UserDataSyncCoordinator>();
    // One running operation disables all three buttons, so a second can't be started from here
    // until it ends. Without a coordinator they stay disabled too.
    const bool busy = c && (c->isSyncing() || c->isExporting() || c->isImporting());
    for (auto* button : {m_sync, m_export, m_import})
        button->setEnabled(!busy && c);
    m_sync->setText(c && c->isSyncing() ? QStringLiteral("Syncing...") : QStringLiteral("Sync now"));
    m_export->setText(c && c->isExporting() ? QStringLiteral("Exporting...") : QStringLiteral("Export backup"));
    m_import->setText(c && c->isImporting() ? QStringLiteral("Importing...") : QStringLiteral("Import backup"));
    // Progress has a value while the coordinator has import progress to report; otherwise the bar
    // is hidden.
    const auto progress = c ? c->importProgress() : std::nullopt;
    m_progress->setVisible(progress.has_value());
    if (progress)
        m_progress->setProgress(progress->rowsDone, progress->rowsTotal);
    m_status->setText(c ? deviceSyncStatusText(*c, m_serverConfigured) : QString());
}

// Static, so that nothing after a wait can reach the panel through an implicit this. The first use
// of self needs no test, because the click handler passes a live panel and a QCoro task runs
// straight away up to its first suspension.
QCoro::Task<> DeviceSyncPanel::syncNow(QPointer<DeviceSyncPanel> self)
{
    auto& coordinator = self->m_services.get<UserDataSyncCoordinator>();
    // The service is handed over as a shared pointer. The outcome is read from the returned
    // result, where skipped has to be tested before the status: a skipped sync gets the advice to
    // sign in, not a failure message.
    const UserDataSyncResult result =
        co_await coordinator.sync(self->m_services.getShared<RemoteUserDataSyncService>());
    if (!self)
        co_return;
    QString message;
    if (result.skipped)
        message = QStringLiteral("Sign in before syncing device data.");
    else if (result.result.status != SyncResultStatus::success)
        message = QStringLiteral("Device sync failed.");
    else
        message = QStringLiteral("Device data synced: pushed %1, pulled %2.").arg(result.pushed).arg(result.pulled);
    SnackBarHost::show(self, message);
}

// Picks a file name from the current time and lets the coordinator write the backup. Errors arrive
// here as exceptions, and both outcomes test self, since the panel may have gone while the file
// was being written.
QCoro::Task<> DeviceSyncPanel::exportBackup(QPointer<DeviceSyncPanel> self)
{
    try {
        const QString path = backupExportPath(UtcTime::now());
        const QString written = co_await self->m_services.get<UserDataSyncCoordinator>().exportBackup(
            self->m_services.getShared<UserDataBackupService>(), path);
        // The message names the path the coordinator returned, not the one that was asked for.
        if (self)
            SnackBarHost::show(self, QStringLiteral("Backup exported to ") + written);
    } catch (const std::exception& error) {
        if (self)
            SnackBarHost::show(self, QStringLiteral("Backup export failed: ") + errorOf(error));
    }
}

// Runs up to two questions and then the import. No answer to the first, or a refusal of the
// second, ends it with no message and nothing imported.
QCoro::Task<> DeviceSyncPanel::importBackup(QPointer<DeviceSyncPanel> self)
{
    const auto request = co_await self->askImport(self);
    if (!self || !request)
        co_return;
    // The second question is asked just when overwriting was ticked. Declining it drops the whole
    // import; it doesn't fall back to a merge.
    if (request->overwriteSettings) {
        const bool confirmed = co_await self->confirmOverwrite(self);
        if (!self || !confirmed)
            co_return;
    }
    try {
        // The request is a local of this coroutine, so its text stays alive for the whole wait
        // even if the panel and the dialog are gone.
        const UserDataBackupImportResult result = co_await self->m_services.get<UserDataSyncCoordinator>().importBackup(
            self->m_services.getShared<UserDataBackupService>(), request->input, request->overwriteSettings);
        if (self)
            SnackBarHost::show(self, QStringLiteral("Backup imported: %1 rows and %2 settings.")
                                         .arg(result.importedRows)
                                         .arg(result.importedPreferences));
    } catch (const std::exception& error) {
        if (self)
            SnackBarHost::show(self, QStringLiteral("Backup import failed: ") + errorOf(error));
    }
}

// ---- lesson progress ------------------------------------------------------------------------

LessonProgressSyncPanel::LessonProgressSyncPanel(ServiceContainer& services, QWidget* parent)
    : QWidget(parent), m_services(services), m_serverConfigured(serverConfigured(services))
{
    setObjectName(QStringLiteral("lessonProgressSyncPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(plainLabel(QStringLiteral("Lesson progress sync"), this, true));
    m_subtitle = plainLabel(QString(), this, false, true);
    m_subtitle->setObjectName(QStringLiteral("lessonSyncSubtitle"));
    m_time = plainLabel(QString(), this, false, true);
    m_time->setObjectName(QStringLiteral("lessonSyncTime"));
    layout->addWidget(m_subtitle);
    layout->addWidget(m_time);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    m_sync = new AppButton(QStringLiteral("Sync now"), QStringLiteral("sync"), AppButton::Style::outlined, this);
    m_sync->setObjectName(QStringLiteral("lessonSyncNow"));
    row->addWidget(m_sync);
    layout->addLayout(row);
    // The result isn't read here. The coordinator keeps it, and its changed signal leads to
    // refresh(), which shows it in the subtitle.
    connect(m_sync, &QPushButton::clicked, this, [this] {
        spawn(m_services.get<LessonProgressSyncCoordinator>().sync(
                  m_services.getShared<LessonProgressRepository>(),
                  m_services.getShared<RemoteLessonProgressSyncService>()),
              "lesson progress sync");
    });
    if (auto* coordinator = services.find<LessonProgressSyncCoordinator>())
        connect(coordinator, &ChangeNotifier::changed, this, &LessonProgressSyncPanel::refresh);
    refresh();
}

QString LessonProgressSyncPanel::subtitleText() const { return m_subtitle->text(); }

// isHidden() tells whether the label itself was hidden by refresh(). isVisible() would also be
// false while the panel or a parent isn't on screen, and the text would be lost then.
QString LessonProgressSyncPanel::timeText() const { return m_time->isHidden() ? QString() : m_time->text(); }

// The time of the last success has its own line, separate from the subtitle, so it can stay in
// view beside a message about a later failure.
void LessonProgressSyncPanel::refresh()
{
    const auto* c = m_services.find<LessonProgressSyncCoordinator>();
    m_subtitle->setText(c ? lessonSyncSubtitle(*c, m_serverConfigured) : QString());
    const auto when = c ? c->lastSuccessAt() : std::nullopt;
    m_time->setText(when ? formatSyncTime(*when) : QString());
    m_time->setVisible(when.has_value());
    // With no server the button stays in place but disabled, and the subtitle gives the reason;
    // the device panel hides its button instead.
    m_sync->setEnabled(c && !c->isSyncing() && m_serverConfigured);
    m_sync->setText(c && c->isSyncing() ? QStringLiteral("Syncing...") : QStringLiteral("Sync now"));
}

// ---- import dialog --------------------------------------------------------------------------

BackupImportDialog::BackupImportDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("backupImportDialog"));
    setWindowTitle(QStringLiteral("Import backup"));
    setModal(true);
    setMinimumWidth(520);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(plainLabel(QStringLiteral("Import backup"), this, true));
    layout->addWidget(plainLabel(QStringLiteral("Backup file path or pasted JSON"), this, false, true));
    m_input = new QPlainTextEdit(this);
    m_input->setObjectName(QStringLiteral("backupImportInput"));
    m_input->setAccessibleName(QStringLiteral("Backup file path or pasted JSON"));
    // Sizes the box by the font: at least three lines and at most six, plus 12 pixels. With a line
    // spacing of 16 that is 60 to 108 pixels.
    const int line = m_input->fontMetrics().lineSpacing();
    m_input->setMinimumHeight(line * 3 + 12);
    m_input->setMaximumHeight(line * 6 + 12);
    layout->addWidget(m_input);
    m_overwrite = new QCheckBox(QStringLiteral("Overwrite local settings"), this);
    m_overwrite->setObjectName(QStringLiteral("overwriteSettings"));
    layout->addWidget(m_overwrite);
    auto* sub = plainLabel(QStringLiteral("Leave off to merge user data without replacing this device's settings."),
                           this, false, true);
    // The left margin sets the explanation in from the checkbox it belongs to.
    sub->setContentsMargins(24, 0, 0, 0);
    layout->addWidget(sub);
    auto* box = new QDialogButtonBox(this);
    auto* cancel = box->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("backupImportCancel"));
    m_importButton = box->addButton(QStringLiteral("Import"), QDialogButtonBox::AcceptRole);
    m_importButton->setObjectName(QStringLiteral("backupImportConfirm"));
    layout->addWidget(box);
    // The two buttons are wired one by one and the box's own accepted signal is left unconnected.
    // That lets the Import handler below refuse to close the dialog.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_importButton, &QPushButton::clicked, this, [this] {
        const QString text = m_input->toPlainText().trimmed();
        if (text.isEmpty())
            return;   // stays open
        // The request has to be stored before accept(), which emits finished: ask() wakes on that
        // signal and reads the request. Text of nothing but spaces was trimmed to empty above and
        // never gets here.
        m_request = DeviceSyncPanel::ImportRequest{text, m_overwrite->isChecked()};
        accept();
    });
}

// Opens the dialog without blocking and waits for it to finish. The result is empty after Cancel,
// because the request is set by Import alone, and also when the dialog was destroyed during the
// wait, for instance together with its parent window.
QCoro::Task<std::optional<DeviceSyncPanel::ImportRequest>> BackupImportDialog::ask(QWidget* context)
{
    QPointer<BackupImportDialog> dialog = new BackupImportDialog(context ? context->window() : nullptr);
    // The dialog must outlive its closing, since its request is read afterwards; deleteLater()
    // below then disposes of it.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return std::nullopt;
    const auto request = dialog->request();
    // Deletion is put off to the event loop because this code may be running inside the dialog's
    // own finished signal. The request was copied out first.
    dialog->deleteLater();
    co_return request;
}

} // namespace zyv

#include "moc_sync_panels.cpp"
