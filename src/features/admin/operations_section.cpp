/*
 * Loads an admin status snapshot from six services and draws it as one scrolling column of chips
 * and status lines. A refresh resolves the services, runs the load as a coroutine, then either
 * builds content from the stored snapshot or shows an error with a retry. A generation counter
 * shared by the refreshes lets only the newest load touch the panel. Tapping a recorded run
 * fetches that run again by its id and opens it in a dialog. Coroutines hold the section through a
 * QPointer and must test it after each wait before using it.
 */
#include "features/admin/operations_section.h"

#include "core/admin/admin_operations_service.h"
#include "core/admin/admin_suggestion_repository.h"
#include "core/sync/sync_status_store.h"
#include "core/user_data/user_data_repositories.h"
#include "features/admin/admin_components.h"
#include "platform/async/shared_task.h"
#include "platform/async/spawn.h"
#include "platform/errors/user_facing_error.h"
#include "platform/http/zyv_http_client.h"
#include "shared/widgets/dialog_frame.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/themed_icon.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zyv {

namespace {

// Upper limit on the entries listed under "Publish history"; buildContent sorts by date before
// cutting, so the newest ones survive.
constexpr int kPublishHistoryLength = 6;

// The server's environment as the admin should read it: a server on this machine is the local one,
// whatever environment the build was made for (ZYV_API_BASE_URL points it there).
QString serverEnvironmentLabel(const ZYVApiConfig& config)
{
    // The configured check comes first, so the base URL is parsed only when there is one;
    // otherwise the build's own environment is named.
    if (config.isConfigured() && isLoopbackHost(QUrl(config.baseUrl()).host()))
        return displayName(ZYVApiEnvironment::local);
    return displayName(config.environment());
}
constexpr int kRunDetailWidth = 560;

// Turns an unregistered service into a null pointer, so that collecting the services cannot fail
// on a missing registration. The null is dealt with later by required(), inside the coroutine
// where errors are caught.
template <typename T>
std::shared_ptr<T> optionalService(ServiceContainer& services)
{
    return services.isRegistered<T>() ? services.getShared<T>() : nullptr;
}

// Passes a present service through and throws for a null one. The text is put in front of a fixed
// ending, so "The update check" becomes "The update check is not available."; pass a phrase that
// starts a sentence, in Latin-1.
template <typename T>
std::shared_ptr<T> required(std::shared_ptr<T> service, const char* what)
{
    if (!service)
        throw UserFacingError(QStringLiteral("%1 is not available.").arg(QLatin1String(what)));
    return service;
}

// A label above its value, the value selectable.
QWidget* detailLine(const QString& label, const QString& value, QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* column = new QVBoxLayout(line);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(0);
    column->addWidget(adminEmptyLine(label, line));
    auto* text = adminPlainText(value, line);
    // Lets the admin copy values such as a run id with the mouse.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setObjectName(QStringLiteral("admin.runDetail.value"));
    column->addWidget(text);
    return line;
}

// The conflict policy is shown in both cases; only the first half depends on whether a success was
// ever recorded.
QString syncSubtitle(const SyncDiagnosticsEntry& entry)
{
    const QString policy = conflictPolicyPhrase(entry.contract.conflictPolicy);
    if (entry.lastSuccess)
        return QStringLiteral("Last success ") + dateTimeLabel(*entry.lastSuccess) + QStringLiteral(" - ") + policy;
    return QStringLiteral("No successful sync recorded - ") + policy;
}

// Both parts are optional. Status code 503 with detail "busy" gives "HTTP 503 - busy", either one
// alone appears without the separator, and neither gives an empty subtitle.
QString probeSubtitle(const DuvEndpointStatus& probe)
{
    QStringList parts;
    if (probe.statusCode)
        parts << QStringLiteral("HTTP %1").arg(*probe.statusCode);
    if (!probe.detail.isEmpty())
        parts << probe.detail;
    return parts.join(QStringLiteral(" - "));
}

} // namespace

// The values are matched to the members by position, so this order has to follow the declaration
// of OperationsSources. Entries may be null; loadOperationsSnapshot checks them.
OperationsSources OperationsSources::from(ServiceContainer& services)
{
    return {optionalService<DuvDiagnosticsService>(services), optionalService<ResourceVersionRepository>(services),
            optionalService<UpdateCheckService>(services),    optionalService<SyncStatusStore>(services),
            optionalService<AdminSuggestionRepository>(services), optionalService<AdminOperationsService>(services)};
}

// Decides what the "Open Suggestions" chip counts. A failed sync still counts as open, while
// drafts and decided or archived suggestions do not. The switch has no default, so a compiler can
// warn when a new status is not placed here; the last return covers values outside the
// enumeration.
bool suggestionOpenForReview(SuggestionStatus status)
{
    switch (status) {
    case SuggestionStatus::pendingLocal:
    case SuggestionStatus::submitted:
    case SuggestionStatus::inReview:
    case SuggestionStatus::syncFailed: return true;
    case SuggestionStatus::draft:
    case SuggestionStatus::approved:
    case SuggestionStatus::approvedWithEdits:
    case SuggestionStatus::denied:
    case SuggestionStatus::archived: return false;
    }
    return false;
}

QString adminResourceTypeLabel(ResourceType type)
{
    switch (type) {
    case ResourceType::sqliteDatabase: return QStringLiteral("SQLite database");
    case ResourceType::audioPack: return QStringLiteral("Audio pack");
    case ResourceType::gameAssetPack: return QStringLiteral("Game asset pack");
    case ResourceType::courseMetadata: return QStringLiteral("Course metadata");
    case ResourceType::mapTimelinePack: return QStringLiteral("Map timeline pack");
    case ResourceType::lessonMetadata: return QStringLiteral("Lesson metadata");
    case ResourceType::appConfig: return QStringLiteral("App config");
    case ResourceType::globalLinkRegistry: return QStringLiteral("Global link registry");
    case ResourceType::forumData: return QStringLiteral("Forum data");
    case ResourceType::webAsset: return QStringLiteral("Web asset");
    case ResourceType::manifest: return QStringLiteral("Manifest");
    // Leaves the switch for the shared fallback, which also serves values outside the enumeration.
    case ResourceType::unknown: break;
    }
    return QStringLiteral("Unknown");
}

QString resourceStateLabel(ResourceUpdateState state)
{
    switch (state) {
    case ResourceUpdateState::current: return QStringLiteral("Current");
    case ResourceUpdateState::updateAvailable: return QStringLiteral("Update available");
    case ResourceUpdateState::missing: return QStringLiteral("Missing");
    case ResourceUpdateState::checksumMismatch: return QStringLiteral("Checksum mismatch");
    }
    // Reached only by a value that none of the cases names; it reads as "Missing" rather than as
    // up to date.
    return QStringLiteral("Missing");
}

QString operationDescriptorSubtitle(const AdminOperationDescriptor& descriptor)
{
    QStringList parts;
    if (!descriptor.enabled)
        parts << QStringLiteral("Disabled");
    // The first value that is set wins: notes, then runbook, then id. A disabled operation with no
    // notes and the runbook "publish.md" reads "Disabled - publish.md". A note that is set but
    // empty still wins over the runbook.
    parts << descriptor.notes.value_or(descriptor.runbook.value_or(descriptor.id));
    return parts.join(QStringLiteral(" - "));
}

// Gathers everything the section shows, or throws. All six services are checked before the first
// request starts, so a missing one ends the load at once, with the first missing one named in the
// error. A failed read also ends the load: no partial snapshot is returned.
QCoro::Task<OperationsSnapshot> loadOperationsSnapshot(OperationsSources sources)
{
    auto diagnostics = required(sources.diagnostics, "The server diagnostics");
    auto versions = required(sources.versions, "The resource versions");
    auto updates = required(sources.updates, "The update check");
    auto sync = required(sources.sync, "The sync status");
    auto suggestions = required(sources.suggestions, "The suggestion queue");
    auto operations = required(sources.operations, "The operations status");
    // The four independent reads run meanwhile; each task holds its own service.
    const SharedTask<DuvDiagnosticsReport> probes(
        [](std::shared_ptr<DuvDiagnosticsService> s) -> QCoro::Task<DuvDiagnosticsReport> {
            co_return co_await s->check();
        }(diagnostics));
    // A plain synchronous call, so these entries show the sync state at the start of the load, not
    // at its end.
    const std::vector<SyncDiagnosticsEntry> syncEntries = sync->diagnostics();
    // The lambda captures nothing and takes the service as a parameter on purpose. A coroutine
    // keeps its parameters in its own frame, whereas captures live in the lambda object, which is
    // gone after this statement while the coroutine may still be waiting.
    const SharedTask<std::vector<UserSuggestion>> queue(
        [](std::shared_ptr<AdminSuggestionRepository> s) -> QCoro::Task<std::vector<UserSuggestion>> {
            co_return co_await s->queue();
        }(suggestions));
    const SharedTask<AdminOperationsStatus> status(
        [](std::shared_ptr<AdminOperationsService> s) -> QCoro::Task<AdminOperationsStatus> {
            co_return co_await s->status();
        }(operations));

    // The order of these awaits decides which error is reported when several reads fail, since the
    // first one to throw ends the function.
    std::vector<ResourceUpdateStatus> statuses = co_await updates->checkForUpdates(versions->resourceVersions());
    AdminOperationsStatus operationsStatus = co_await status.get();
    DuvDiagnosticsReport report = co_await probes.get();
    const std::vector<UserSuggestion> open = co_await queue.get();
    // The whole queue is fetched and only the count is kept: five suggestions of which two are
    // approved and three submitted give 3.
    const auto openCount = std::count_if(open.begin(), open.end(), [](const UserSuggestion& suggestion) {
        return suggestionOpenForReview(suggestion.status);
    });
    co_return OperationsSnapshot{std::move(operationsStatus), std::move(report), std::move(statuses), syncEntries,
                                 static_cast<int64_t>(openCount)};
}

// Lays out one run as label and value pairs in a scroll area. The run is read only during
// construction, so the caller's object need not outlive it.
OperationRunDetailDialog::OperationRunDetailDialog(const AdminOperationRunResult& run, QWidget* parent) : QFrame(parent)
{
    auto* layout = dialogFrame(this, QStringLiteral("adminOperationRunDialog"), labelForId(run.operationId));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedWidth(kRunDetailWidth);
    // The width is fixed but the height is only capped, so a short run gives a small dialog and a
    // long message list scrolls.
    scroll->setMaximumHeight(440);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 8, 0);
    column->addWidget(detailLine(QStringLiteral("Run ID"), run.runId, body));
    column->addWidget(detailLine(QStringLiteral("Status"), labelForId(run.status), body));
    column->addWidget(detailLine(QStringLiteral("Actor"), run.actorUserId, body));
    column->addWidget(detailLine(QStringLiteral("Started"), dateTimeLabel(run.startedAt), body));
    column->addWidget(detailLine(QStringLiteral("Finished"), dateTimeLabel(run.finishedAt), body));
    column->addWidget(detailLine(QStringLiteral("Summary"), run.summary, body));
    // Resources and messages get their subheading only when there is something to list under it.
    if (!run.resourceIds.empty()) {
        column->addWidget(adminSubheading(QStringLiteral("Resources"), body));
        for (const QString& id : run.resourceIds)
            column->addWidget(adminPlainText(id, body));
    }
    if (!run.messages.empty()) {
        column->addSpacing(8);
        column->addWidget(adminSubheading(QStringLiteral("Messages"), body));
        for (const QString& message : run.messages)
            column->addWidget(adminPlainText(message, body));
    }
    // Takes up the spare height, so the lines stay together at the top.
    column->addStretch(1);
    scroll->setWidget(body);
    layout->addWidget(scroll);
    auto* close = dialogActionButton(QStringLiteral("Close"), this, true, QStringLiteral("admin.runDetail.close"));
    layout->addLayout(dialogActionRow({close}));
    // The button only passes the click on as closeRequested; the dialog does not close itself, so
    // whoever opens it must connect that signal.
    connect(close, &QPushButton::clicked, this, &OperationRunDetailDialog::closeRequested);
}

// Starts the first load straight away. During construction the virtual call resolves to this
// class's own refresh(), which needs m_services, already set in the initializer list.
OperationsSection::OperationsSection(ServiceContainer& services, QWidget* parent)
    : AdminRefreshablePanel(QStringLiteral("admin.operations"), QStringLiteral("settings"), QStringLiteral("Operations"),
                            QStringLiteral("Refresh operations"), parent),
      m_services(services)
{
    refresh();
}

// Starts a load and returns before its result is shown. The loading message appears only when
// there is no snapshot, so a reload keeps the old content on screen until the new one is ready.
void OperationsSection::refresh()
{
    // Each load remembers its number. If load 1 finishes after load 2 was started, 1 no longer
    // equals m_generation and its result is dropped, so a slow old answer cannot replace a newer
    // one.
    const int generation = ++m_generation;
    if (!m_snapshot)
        showState(adminLoadingMessage());
    spawn([](QPointer<OperationsSection> self, OperationsSources sources, int generation) -> QCoro::Task<> {
        std::optional<OperationsSnapshot> snapshot;
        QString failure;
        try {
            snapshot = co_await loadOperationsSnapshot(std::move(sources));
        } catch (const std::exception& e) {
            // The text is copied out here because the exception object does not outlive the
            // handler.
            failure = errorText(e);
        }
        // The null test must come first, since the second operand reads a member through self.
        // Leaving here also means that loaded() is not emitted for an overtaken load.
        if (!self || generation != self->m_generation)
            co_return;   // gone, or overtaken by a newer load
        if (!snapshot) {
            // Dropping the old snapshot makes a retry show the loading message again in refresh().
            self->m_snapshot.reset();
            self->showState(new AdminErrorMessage(QStringLiteral("Could not load operations: ") + failure, [self] {
                if (self)
                    self->refresh();
            }));
        } else {
            // Stored before the content is built, so that buildContent reads the member and not a
            // local that is about to go.
            self->m_snapshot = std::move(snapshot);
            self->showState(self->buildContent(*self->m_snapshot));
        }
        // Emitted after a failure as well as a success, so a listener learns that the load ended,
        // not that it worked.
        emit self->loaded();
    }(this, OperationsSources::from(m_services), generation), "admin operations");
}

// Builds a fresh widget tree for the snapshot, top to bottom in display order. The root has no
// parent here; refresh() hands it to showState.
QWidget* OperationsSection::buildContent(const OperationsSnapshot& snapshot)
{
    const AdminOperationsStatus& status = snapshot.status;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new AdminNotice(QStringLiteral("Server-confirmed admin: ") + status.adminDisplayName +
                                          QStringLiteral(". Publishing remains runbook-driven; review and moderation "
                                                         "actions require this DUV admin session."),
                                      content));
    auto* chips = new QWidget(content);
    auto* flow = new FlowLayout(chips, 8, 8);
    flow->setContentsMargins(0, 4, 0, 4);
    // The admin counts as verified when the server's status names a user id.
    const bool verified = !status.adminUserId.isEmpty();
    const bool reachable = snapshot.diagnostics.allReachable();
    // Summarised once and used for both the "Local Pending" chip and the coverage lines, so the
    // two agree.
    const ResourceStatusSummary local = ResourceStatusSummary::fromStatuses(snapshot.resourceStatuses);
    const auto chip = [&](const char* icon, const QString& label, const QString& value) {
        flow->addWidget(new AdminMetricChip(QString::fromLatin1(icon), label, value, chips));
    };
    chip("verified_user", QStringLiteral("Admin API"), verified ? QStringLiteral("Verified") : QStringLiteral("Unverified"));
    chip(reachable ? "cloud_done" : "cloud_off", serverEnvironmentLabel(snapshot.diagnostics.config),
         reachable ? QStringLiteral("Reachable") : QStringLiteral("Check DUV"));
    chip("storage", QStringLiteral("DUV Manifest"), QStringLiteral("%1 resources").arg(status.resources.total));
    chip(status.resources.missingFiles != 0 ? "report_problem" : "folder_open", QStringLiteral("DUV Files"),
         QStringLiteral("%1 missing").arg(status.resources.missingFiles));
    chip("system_update", QStringLiteral("Local Pending"), QString::number(local.pending));
    chip("rate_review", QStringLiteral("Open Suggestions"), QString::number(snapshot.openSuggestionCount));
    column->addWidget(chips);

    const auto heading = [&](const QString& text) {
        column->addSpacing(6);
        column->addWidget(adminSubheading(text, content));
    };
    // The helpers capture locals by reference and are used only within this call. Without a tap
    // argument the line receives an empty function, meaning no action.
    const auto line = [&](const QString& icon, const QString& title, const QString& subtitle, bool ok,
                          std::function<void()> tap = {}) {
        column->addWidget(new AdminStatusLine(icon, title, subtitle, ok, std::move(tap), content));
    };

    heading(QStringLiteral("Available server operations"));
    for (const AdminOperationDescriptor& descriptor : status.operations)
        line(descriptor.enabled ? QStringLiteral("check_circle") : QStringLiteral("block"), descriptor.label,
             operationDescriptorSubtitle(descriptor), descriptor.enabled);

    // Unlike the other headings, which stay even above an empty list, this one is left out when
    // there are no runs.
    if (!status.recentOperationRuns.empty()) {
        heading(QStringLiteral("Operation history"));
        QPointer<OperationsSection> self(this);
        for (const AdminOperationRunResult& run : status.recentOperationRuns) {
            // An exact match: any other status, an empty one included, gets the error icon.
            const bool succeeded = run.status == QLatin1String("succeeded");
            std::function<void()> open;
            // A run without an id keeps an empty tap, as there is nothing to look up. The closure
            // owns a copy of the run and a guarded pointer, because a later refresh replaces the
            // snapshot the loop variable refers to.
            if (!run.runId.isEmpty())
                open = [self, run] {
                    if (self)
                        self->showOperationRunDetail(run);
                };
            line(succeeded ? QStringLiteral("check_circle") : QStringLiteral("error"), labelForId(run.operationId),
                 labelForId(run.status) + QStringLiteral(" - ") + dateTimeLabel(run.finishedAt) + QStringLiteral(" - ") +
                     run.summary,
                 succeeded, std::move(open));
        }
    }

    heading(QStringLiteral("DUV diagnostics"));
    for (const DuvEndpointStatus& probe : snapshot.diagnostics.endpoints())
        line(probe.reachable ? QStringLiteral("cloud_done") : QStringLiteral("cloud_off"), probe.label,
             probeSubtitle(probe), probe.reachable);

    heading(QStringLiteral("Sync health"));
    // Only the existence of a past success counts here, not its age; the date in the subtitle
    // shows how old it is.
    for (const SyncDiagnosticsEntry& entry : snapshot.syncDiagnostics)
        line(entry.lastSuccess ? QStringLiteral("sync") : QStringLiteral("sync_problem"), entry.contract.label,
             syncSubtitle(entry), entry.lastSuccess.has_value());

    heading(QStringLiteral("Resource manifest files"));
    // The icon and the wording follow presence alone, while the ok flag also needs a matching
    // size. An unset sizeMatches counts as a match, so a file whose size was not compared is not
    // marked down.
    for (const AdminResourceDiagnostic& file : status.resources.recent)
        line(file.filePresent ? QStringLiteral("check_circle") : QStringLiteral("error"), file.id,
             file.type + QLatin1Char(' ') + file.version + QStringLiteral(" - ") +
                 (file.filePresent ? QStringLiteral("present") : QStringLiteral("missing")),
             file.filePresent && file.sizeMatches.value_or(true));

    heading(QStringLiteral("Resource coverage"));
    // With 5 resources of a type, 3 installed and 2 pending, the line reads "3/5 installed, 2
    // pending" and is not ok; it turns ok at 0 pending.
    for (const ResourceStatusTypeSummary& type : local.types)
        line(type.pending == 0 ? QStringLiteral("check_circle") : QStringLiteral("download"),
             adminResourceTypeLabel(type.type),
             QStringLiteral("%1/%2 installed, %3 pending").arg(type.installed).arg(type.total).arg(type.pending),
             type.pending == 0);

    heading(QStringLiteral("Publish history"));
    // Sorted as a copy, because the snapshot is const and keeps its own order.
    std::vector<ResourceUpdateStatus> newest = snapshot.resourceStatuses;
    // The operands are swapped to put the latest update first; the stable sort keeps entries with
    // equal times in snapshot order.
    std::stable_sort(newest.begin(), newest.end(), [](const ResourceUpdateStatus& a, const ResourceUpdateStatus& b) {
        return b.remote.updatedAt < a.remote.updatedAt;
    });
    // The test matters because resize() also grows: with 4 entries it would append 2 blank ones,
    // which would be listed as history.
    if (newest.size() > kPublishHistoryLength)
        newest.resize(kPublishHistoryLength);
    for (const ResourceUpdateStatus& entry : newest)
        line(QStringLiteral("history"), entry.remote.id,
             entry.remote.version + QStringLiteral(" - ") + dateTimeLabel(entry.remote.updatedAt) + QStringLiteral(" - ") +
                 resourceStateLabel(entry.state),
             entry.state == ResourceUpdateState::current);
    return content;
}

// Uses only the id of the run passed in and shows what the server returns for it now, so the
// dialog may differ from the tapped line.
void OperationsSection::showOperationRunDetail(const AdminOperationRunResult& run)
{
    if (run.runId.isEmpty())
        return;
    auto operations = optionalService<AdminOperationsService>(m_services);
    spawn([](QPointer<OperationsSection> self, std::shared_ptr<AdminOperationsService> operations,
             QString runId) -> QCoro::Task<> {
        std::optional<AdminOperationRunResult> fresh;
        QString failure;
        try {
            // The null check sits inside the try, so a missing service ends in the same snack bar
            // message as a failed request.
            fresh = co_await required(std::move(operations), "The operations status")->operationRun(runId);
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
        // Has to precede both uses of self below, the snack bar and the dialog route.
        if (!self)
            co_return;   // the section left the screen meanwhile
        if (!fresh) {
            SnackBarHost::show(self, QStringLiteral("Operation run detail failed: ") + failure);
            co_return;
        }
        auto* dialog = new OperationRunDetailDialog(*fresh);
        co_await runDialogRoute(self, dialog, QStringLiteral("adminOperationRun"), [dialog](auto close) {
            // The dialog is also the context object, so the connection ends with it. Closing
            // passes an empty QVariant, as this dialog has no result to return.
            QObject::connect(dialog, &OperationRunDetailDialog::closeRequested, dialog, [close] { close(QVariant()); });
        });
    }(this, std::move(operations), run.runId), "admin operation run");
}

} // namespace zyv

#include "moc_operations_section.cpp"
