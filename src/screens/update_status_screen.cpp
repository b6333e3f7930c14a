/*
 * Builds the update status page and runs the downloads started from it. reload() spawns load(),
 * which gathers endpoint diagnostics, sync records and manifest statuses into m_snapshot;
 * rebuild() then makes the cards anew from that snapshot, the screen's own m_inProgressIds,
 * m_downloadErrors and m_expanded, and the coordinator's live state. The card buttons spawn
 * coroutines that end in reload() on success, while a failed download is noted in m_downloadErrors
 * and only redraws the cards. The screen can be closed during a co_await, so the coroutines hold a
 * QPointer to it and test that before they use members again, and m_generation lets only the
 * latest load store its result.
 */
#include "screens/update_status_screen.h"

#include "core/maps/maps_database.h"
#include "core/sync/resource_download_service.h"
#include "core/sync/resource_update_coordinator.h"
#include "core/sync/sync_status_store.h"
#include "core/user_data/user_data_repositories.h"
#include "platform/async/shared_task.h"
#include "platform/async/spawn.h"
#include "platform/http/network_errors.h"
#include "screens/update_status_model.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/app_navigation_bar.h"
#include "shared/widgets/loading_message.h"
#include "ui/app_theme.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zyv {

namespace {

// Fetched on each call and not kept, so that a repaint or rebuild after a theme switch picks up
// the new colours.
const ColorScheme& scheme() { return AppTheme::active().scheme; }
// The status colours come in two shades, the lighter for a dark scheme and the darker for a light
// one, so that they stand out from the card behind them.
QColor green() { return scheme().dark ? QColor(0x81, 0xc7, 0x84) : QColor(0x2e, 0x7d, 0x32); }
QColor orange() { return scheme().dark ? QColor(0xff, 0xb7, 0x4d) : QColor(0xe6, 0x51, 0x00); }

// QLabel guesses the format by default; forcing plain text makes manifest values, URLs and error
// messages show literally even when they contain markup. Mouse selection lets the user copy
// checksums and paths.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// pointDelta is added to the label's own point size, which assumes a font sized in points: for one
// sized in pixels Qt reports a point size of -1.
QLabel* boldLabel(const QString& text, int pointDelta = 0)
{
    auto* label = plainLabel(text);
    QFont f = label->font();
    f.setBold(true);
    if (pointDelta)
        f.setPointSizeF(f.pointSizeF() + pointDelta);
    label->setFont(f);
    return label;
}

// The icon is drawn into a pixmap in the given colour once, so it does not follow a later theme
// switch; rebuild() replaces the label instead.
QLabel* iconLabel(const QString& name, const QColor& color, int size = 22)
{
    auto* label = new QLabel;
    label->setPixmap(AppIcon::icon(name, color, size).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

// Changes only WindowText, the role in which QLabel draws its text, and leaves the rest of the
// label's palette as it was.
void colorize(QLabel* label, const QColor& color)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

// The two colours are written into the style sheet as fixed values, so a chip, like an icon, must
// be rebuilt to follow a theme switch. Wrapping is turned off again to keep the border around a
// single line.
QLabel* chip(const QString& text, const QString& objectName)
{
    auto* label = plainLabel(text);
    label->setWordWrap(false);
    label->setObjectName(objectName);
    const auto& s = scheme();
    label->setStyleSheet(QStringLiteral("QLabel{border:1px solid %1;border-radius:8px;padding:2px 8px;color:%2;}")
                             .arg(s.outline.name(), s.onSurfaceVariant.name()));
    return label;
}

// A rounded card painted from the active theme. Not a style sheet: under one, the labels and
// buttons inside would stop following the window's palette.
class CardFrame final : public QFrame {
public:
    explicit CardFrame(bool filled) : m_filled(filled) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto& s = scheme();
        painter.setPen(QPen(s.outlineVariant, 1));
        painter.setBrush(m_filled ? QBrush(s.surfaceContainer) : Qt::NoBrush);
        // The path is inset by half a pixel so that the 1-pixel pen, centred on it, stays inside
        // the widget: in a frame 100 pixels wide the path runs from 0.5 to 99.5 and the stroke
        // covers 0 to 100.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_filled ? 12 : 10, m_filled ? 12 : 10);
    }

private:
    // True for the page's top-level cards made by card(), false for the outlined resource cards
    // nested in a feature section.
    bool m_filled;
};

// Returns the frame and passes its layout back through the reference. The frame owns the layout
// but has no parent itself until the caller adds it to one.
QFrame* card(const QString& objectName, QVBoxLayout*& layout)
{
    auto* frame = new CardFrame(true);
    frame->setObjectName(objectName);
    layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(6);
    return frame;
}

// "<label>: <value>", the label in bold.
QWidget* line(const QString& label, const QString& value, const QString& objectName = {})
{
    auto* row = new QWidget;
    row->setObjectName(objectName);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* name = boldLabel(label + QStringLiteral(": "));
    name->setWordWrap(false);
    name->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* text = plainLabel(value);
    // The value label is named after its row, so "endpointLine0" holds a label
    // "endpointLine0Value"; a row without a name leaves its value unnamed too.
    text->setObjectName(objectName.isEmpty() ? QString() : objectName + QStringLiteral("Value"));
    layout->addWidget(name, 0, Qt::AlignTop);
    layout->addWidget(text, 1);
    return row;
}

// Adds a card's title row and returns it so that the caller can append a chip or button. The title
// takes the stretch, which pushes whatever is appended to the right edge; a null icon is left out.
QHBoxLayout* head(QVBoxLayout* into, QWidget* icon, QWidget* title)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    if (icon)
        row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(title, 1);
    into->addLayout(row);
    return row;
}

QString environmentName(ZYVApiEnvironment environment) { return displayName(environment); }

// How one update state is shown on a resource card: the icon and its colour, the chip's text, and
// the sentence on the "Verification" line.
struct StateLook {
    QString icon;
    QColor color;
    QString chip;
    QString verification;
};

// The switch has no default, so a compiler that checks enum switches can point out a state added
// later without a look of its own.
StateLook lookOf(ResourceUpdateState state)
{
    switch (state) {
    case ResourceUpdateState::current:
        return {"check_circle", green(), "Current", "The installed copy matches the published one"};
    case ResourceUpdateState::updateAvailable:
        return {"update", scheme().primary, "Update", "A newer version has been published"};
    case ResourceUpdateState::missing:
        return {"error", scheme().error, "Missing", "No downloaded install record on this device"};
    case ResourceUpdateState::checksumMismatch:
        return {"warning", orange(), "Checksum", "The installed copy differs from the published one"};
    }
    // Reached only for a value outside the four cases; the card then gets an empty icon name and
    // empty texts.
    return {};
}

} // namespace

// Any of the looked-up services may be null. load() refuses to go on without one of the first
// five, while m_coordinator and m_maps are optional and tested where they are used.
UpdateStatusScreen::UpdateStatusScreen(ServiceContainer& services, QWidget* parent)
    : QWidget(parent), m_versions(services.find<ResourceVersionRepository>()),
      m_updateCheck(services.find<UpdateCheckService>()), m_downloads(services.find<ResourceDownloadService>()),
      m_diagnostics(services.find<DuvDiagnosticsService>()), m_syncStatus(services.find<SyncStatusStore>()),
      m_coordinator(services.find<ResourceUpdateCoordinator>()), m_maps(services.find<MapsDatabase>())
{
    setObjectName(QStringLiteral("updateStatusScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new AppNavigationBar(QStringLiteral("Update Status"), this));

    // The stack shows one of three pages: loading, error or the scrolling list. They are built
    // once here and stay; only the list's content is replaced later.
    m_body = new QStackedWidget(this);
    column->addWidget(m_body, 1);

    m_loadingView = new LoadingMessage(QStringLiteral("Checking update status..."));
    m_loadingView->setObjectName(QStringLiteral("updateStatusLoading"));
    m_body->addWidget(m_loadingView);

    m_errorView = new QWidget;
    m_errorView->setObjectName(QStringLiteral("updateStatusError"));
    auto* errorColumn = new QVBoxLayout(m_errorView);
    errorColumn->setContentsMargins(24, 24, 24, 24);
    errorColumn->addStretch(1);
    auto* errorIcon = iconLabel(QStringLiteral("error"), scheme().error, 48);
    errorColumn->addWidget(errorIcon, 0, Qt::AlignHCenter);
    m_errorTitle = boldLabel({}, 2);
    m_errorTitle->setObjectName(QStringLiteral("updateStatusErrorTitle"));
    m_errorTitle->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(m_errorTitle);
    m_errorMessage = plainLabel({});
    m_errorMessage->setObjectName(QStringLiteral("updateStatusErrorMessage"));
    m_errorMessage->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(m_errorMessage);
    auto* retry = new QPushButton(AppIcon::icon(QStringLiteral("refresh"), scheme().primary, 18), QStringLiteral("Retry"));
    retry->setObjectName(QStringLiteral("updateStatusRetry"));
    // Retry goes through the same reload() as the first load, so a failed page needs no state of
    // its own to recover.
    connect(retry, &QPushButton::clicked, this, &UpdateStatusScreen::reload);
    errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch(2);
    m_body->addWidget(m_errorView);

    // Stays empty until the first successful load, when rebuild() gives it its content.
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("updateStatusList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_body->addWidget(m_scroll);

    // The resource cards follow downloads and staged updates as they happen.
    if (m_coordinator)
        connect(m_coordinator, &ChangeNotifier::changed, this, [this] {
            // Without a snapshot there is nothing to draw, and during a load the rebuild at its
            // end reads the coordinator's state afresh, so a change that arrives then can be
            // skipped.
            if (m_snapshot && !m_loading)
                rebuild();
        });
    // Must come last: with a service absent, load() can fail before it first suspends and call
    // showError(), which needs the stack and the error labels to exist.
    reload();
}

UpdateStatusScreen::~UpdateStatusScreen() = default;

void UpdateStatusScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The cards take their colours from the theme when they are built: a theme switch builds them again.
    // Queued: the new palette reaches the children after this event, and the new cards inherit it.
    if (event->type() == QEvent::PaletteChange && m_snapshot && !m_loading && !m_rebuilding)
        QTimer::singleShot(0, this, [this] {
            // Tested again because a reload or a failed load may have come between the event and
            // this timer. With the screen as the timer's context, the call is dropped if the
            // screen is destroyed first.
            if (m_snapshot && !m_loading)
                rebuild();
        });
}

// Raising m_generation makes a load that is still running drop its result. The old snapshot is
// kept until the new one replaces it or an error clears it; m_loading holds back rebuilds from
// coordinator and theme changes meanwhile.
void UpdateStatusScreen::reload()
{
    m_loading = true;
    m_body->setCurrentWidget(m_loadingView);
    spawn(load(++m_generation), "update status load");
}

QCoro::Task<> UpdateStatusScreen::load(int generation)
{
    // Becomes null when the screen is destroyed, which can happen during either co_await below.
    QPointer<UpdateStatusScreen> self(this);
    try {
        // Thrown inside the try, so an absent service ends on the error page like a network
        // failure does.
        if (!m_versions || !m_updateCheck || !m_downloads || !m_diagnostics || !m_syncStatus)
            throw UserFacingError(QStringLiteral("Update services are not available."));
        // check() is called before the manifest check is awaited and its report collected
        // afterwards, so that the two can be under way together instead of one after the other.
        SharedTask<DuvDiagnosticsReport> report(m_diagnostics->check());
        auto sync = m_syncStatus->diagnostics();
        auto statuses = co_await m_updateCheck->checkForUpdates(m_versions->resourceVersions());
        auto diagnostics = co_await report.get();
        // Two quick reloads give, say, generations 2 and 3: when load 2 gets here it finds
        // m_generation at 3 and leaves without touching the snapshot. self is tested first because
        // m_generation is itself a member.
        if (!self || generation != self->m_generation)
            co_return;
        m_snapshot = Snapshot{std::move(diagnostics), std::move(statuses), std::move(sync)};
        m_loading = false;
        rebuild();
        // The list is shown only once its new cards are in place, so the previous content does not
        // flash up between the loading page and the result.
        m_body->setCurrentWidget(m_scroll);
    } catch (...) {
        // A failure of an outdated load is dropped as well; otherwise it could put the error page
        // over the result of a newer one.
        if (!self || generation != self->m_generation)
            co_return;
        m_loading = false;
        showError(std::current_exception());
    }
}

void UpdateStatusScreen::showError(std::exception_ptr error)
{
    // With the snapshot gone, coordinator and theme changes no longer rebuild the list, which is
    // hidden behind the error page.
    m_snapshot.reset();
    // Without a server the title names that cause; the message under it would only repeat it.
    const QString message = networkErrorMessage(error);
    // The cause is recognised by its text, so this depends on networkErrorMessage() passing that
    // error's message through unchanged.
    const bool noServer = message == ServerNotConfiguredError().message();
    m_errorTitle->setText(noServer                          ? message
                          : isNoInternetAccessError(error) ? QStringLiteral("No Internet Access.")
                                                           : QStringLiteral("Could not load update status."));
    m_errorMessage->setText(noServer ? QString() : message);
    m_errorMessage->setVisible(!noServer);
    m_body->setCurrentWidget(m_errorView);
}

// The manifest entries as of the last successful load, empty when there is no snapshot. Download
// and forget operations look up dependencies in this list.
std::vector<ResourceManifestEntry> UpdateStatusScreen::allEntries() const
{
    std::vector<ResourceManifestEntry> out;
    if (m_snapshot) {
        for (const auto& s : m_snapshot->statuses)
            out.push_back(s.remote);
    }
    return out;
}

// Whether the version now published is already downloaded and waiting. The checksum must match as
// well as the id: if the file with checksum A is staged and the manifest has moved on to B, the
// resource counts as not staged and its card offers the download again. A pending update that
// carries an error does not count either.
bool UpdateStatusScreen::isStaged(const ResourceUpdateStatus& status) const
{
    if (!m_coordinator)
        return false;
    const auto& pending = m_coordinator->pendingUpdates();
    return std::any_of(pending.begin(), pending.end(), [&](const PendingResourceUpdate& u) {
        return u.remote.id == status.remote.id && u.remote.checksumSha256 == status.remote.checksumSha256 && !u.error;
    });
}

// Joins the downloads started from this screen with those the coordinator reports, which need not
// have been started here.
bool UpdateStatusScreen::isDownloading(const QString& id) const
{
    return m_inProgressIds.contains(id) || (m_coordinator && m_coordinator->downloadingIds().contains(id));
}

// This screen's own record wins over the coordinator's. m_downloadErrors holds feature ids as well
// as resource ids, so a failed feature install, stored under the feature's id, does not turn up
// when a resource's id is asked for.
std::optional<QString> UpdateStatusScreen::failureOf(const QString& id) const
{
    if (const auto it = m_downloadErrors.find(id); it != m_downloadErrors.end())
        return it->second;
    if (m_coordinator) {
        const auto& errors = m_coordinator->resourceErrors();
        if (const auto it = errors.find(id); it != errors.end())
            return it->second;
    }
    return std::nullopt;
}

// Without a snack bar host for this widget the message is silently dropped.
void UpdateStatusScreen::showSnack(const QString& text, int ms)
{
    if (auto* host = SnackBarHost::of(this))
        host->showMessage(text, std::chrono::milliseconds(ms));
}

// Replaces the whole content instead of updating single widgets, so pointers to cards, labels or
// buttons must not be kept across a call. State that has to last belongs in the members that the
// card builders read.
void UpdateStatusScreen::rebuild()
{
    if (!m_snapshot)
        return;
    m_rebuilding = true;
    // Read before the old content is taken out, so that the reader's place can be set again once
    // the new cards are in.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    // Grouped once and shared by the install card and the sections below, which therefore show the
    // same features in the same order.
    const auto groups = ResourceFeatureGroup::fromStatuses(m_snapshot->statuses);
    column->addWidget(diagnosticsCard());
    column->addWidget(syncCard());
    column->addWidget(summaryCard());
    column->addWidget(featureInstallCard(groups));
    column->addWidget(coverageCard());
    for (const auto& group : groups)
        column->addWidget(featureSection(group));
    column->addStretch(1);
    // takeWidget() hands ownership to the caller, hence the delete; on the first call it returns
    // null, which delete accepts. The scroll area then takes ownership of the new content.
    delete m_scroll->takeWidget();
    m_scroll->setWidget(content);
    m_scroll->verticalScrollBar()->setValue(scrolled);
    m_rebuilding = false;
}

// Like the other card builders, reads m_snapshot without a check; rebuild() returns early when
// there is none.
QWidget* UpdateStatusScreen::diagnosticsCard()
{
    const auto& report = m_snapshot->report;
    QVBoxLayout* layout = nullptr;
    auto* frame = card(QStringLiteral("duvDiagnosticsCard"), layout);
    // This one verdict sets the header's icon, colour and chip, while each row below uses the flag
    // of its own endpoint.
    const bool all = report.allReachable();
    auto* titles = new QWidget;
    auto* titleColumn = new QVBoxLayout(titles);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(2);
    auto* title = boldLabel(environmentName(report.config.environment()) + QStringLiteral(" DUV"), 1);
    title->setObjectName(QStringLiteral("duvTitle"));
    titleColumn->addWidget(title);
    titleColumn->addWidget(plainLabel(report.config.baseUrl()));
    auto* row = head(layout, iconLabel(all ? "cloud_done" : "cloud_off", all ? green() : scheme().error, 28), titles);
    row->addWidget(chip(all ? QStringLiteral("Reachable") : QStringLiteral("Check"), QStringLiteral("duvChip")), 0,
                   Qt::AlignTop);
    layout->addWidget(plainLabel(QStringLiteral("Checked: ") + updateTimeLabel(report.checkedAt)));
    int index = 0;
    for (const auto& endpoint : report.endpoints()) {
        // The status code and the detail are left out when absent, so no stray separators appear.
        // An endpoint that answered 503 with the detail "busy" reads "HTTP 503 - busy - " followed
        // by its URI; one that gave neither shows the URI alone.
        QStringList parts;
        if (endpoint.statusCode)
            parts << QStringLiteral("HTTP ") + QString::number(*endpoint.statusCode);
        if (!endpoint.detail.isEmpty())
            parts << endpoint.detail;
        parts << endpoint.uri.toString();
        auto* endpointRow = new QHBoxLayout;
        endpointRow->setSpacing(8);
        endpointRow->addWidget(iconLabel(endpoint.reachable ? "check_circle" : "error",
                                         endpoint.reachable ? green() : scheme().error, 18),
                               0, Qt::AlignTop);
        endpointRow->addWidget(line(endpoint.label, parts.join(QStringLiteral(" - ")),
                                    QStringLiteral("endpointLine%1").arg(index++)),
                               1);
        layout->addLayout(endpointRow);
    }
    return frame;
}

QWidget* UpdateStatusScreen::syncCard()
{
    QVBoxLayout* layout = nullptr;
    auto* frame = card(QStringLiteral("syncDiagnosticsCard"), layout);
    head(layout, iconLabel(QStringLiteral("sync"), scheme().primary), boldLabel(QStringLiteral("Sync Contracts"), 1));
    for (const auto& entry : m_snapshot->syncDiagnostics) {
        // A contract that has never synced still gets its line, for instance "no successful sync
        // recorded - " followed by the conflict policy's phrase and ", not retryable".
        const QString when = entry.lastSuccess ? QStringLiteral("last success ") + updateTimeLabel(*entry.lastSuccess)
                                               : QStringLiteral("no successful sync recorded");
        layout->addWidget(line(entry.contract.label,
                               when + QStringLiteral(" - ") + conflictPolicyPhrase(entry.contract.conflictPolicy)
                                   + QStringLiteral(", ") + (entry.contract.retryable ? "retryable" : "not retryable"),
                               QStringLiteral("syncLine_") + entry.contract.id));
    }
    return frame;
}

QWidget* UpdateStatusScreen::summaryCard()
{
    // Title, icon and colour all hang on summary.pending, so they cannot contradict each other: 3
    // gives "3 resources need attention" with the update icon, 0 gives the green check.
    const auto summary = ResourceStatusSummary::fromStatuses(m_snapshot->statuses);
    QVBoxLayout* layout = nullptr;
    auto* frame = card(QStringLiteral("updateSummaryCard"), layout);
    auto* titles = new QWidget;
    auto* titleColumn = new QVBoxLayout(titles);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    auto* title = boldLabel(summary.pending > 0 ? QString::number(summary.pending) + QStringLiteral(" resources need attention")
                                                : QStringLiteral("All resources current"),
                            1);
    title->setObjectName(QStringLiteral("updateSummaryTitle"));
    titleColumn->addWidget(title);
    titleColumn->addWidget(plainLabel(
        QStringLiteral("Downloads are verified before install and stored separately from bundled fallback assets.")));
    auto* row = head(layout,
                     iconLabel(summary.pending > 0 ? "update" : "check_circle",
                               summary.pending > 0 ? scheme().primary : green(), 28),
                     titles);
    auto* refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("updateSummaryRefresh"));
    refresh->setIcon(AppIcon::icon(QStringLiteral("refresh"), scheme().onSurfaceVariant, 22));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setAccessibleName(QStringLiteral("Refresh"));
    refresh->setAutoRaise(true);
    connect(refresh, &QToolButton::clicked, this, &UpdateStatusScreen::reload);
    row->addWidget(refresh, 0, Qt::AlignTop);
    return frame;
}

// One row per feature: its counts, the last failed attempt if there is one, and either a spinner
// or an install button.
QWidget* UpdateStatusScreen::featureInstallCard(const std::vector<ResourceFeatureGroup>& groups)
{
    QVBoxLayout* layout = nullptr;
    auto* frame = card(QStringLiteral("featureInstallCard"), layout);
    layout->addWidget(boldLabel(QStringLiteral("Feature Install Status"), 1));
    layout->addWidget(plainLabel(QStringLiteral("Install only the feature packs you need. Failed or partial installs "
                                                "can be retried; already verified resources are skipped.")));
    for (const auto& group : groups) {
        // Copied because the button's lambda runs long after the groups, which are local to
        // rebuild(), are gone.
        const QString id = group.info.id;
        const bool pending = group.pendingCount() > 0;
        auto* lineWidget = new QWidget;
        lineWidget->setObjectName(QStringLiteral("featureLine_") + id);
        auto* row = new QHBoxLayout(lineWidget);
        row->setContentsMargins(0, 6, 0, 6);
        row->setSpacing(12);
        row->addWidget(iconLabel(pending ? group.info.icon : QStringLiteral("check_circle"),
                                 pending ? scheme().primary : green()),
                       0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(boldLabel(group.info.label));
        auto* counts = plainLabel(QStringLiteral("%1/%2 installed, %3 pending. ")
                                      .arg(group.installedCount())
                                      .arg(group.totalCount())
                                      .arg(group.pendingCount())
                                  + group.info.description);
        counts->setObjectName(QStringLiteral("featureCounts_") + id);
        texts->addWidget(counts);
        // Looks only for a failure of the feature install itself. Failures of single resources
        // appear on their own cards through failureOf().
        const auto failure = m_downloadErrors.find(id);
        if (failure != m_downloadErrors.end()) {
            auto* error = plainLabel(QStringLiteral("Last attempt failed: ") + failure->second);
            error->setObjectName(QStringLiteral("featureError_") + id);
            colorize(error, scheme().error);
            texts->addWidget(error);
        }
        row->addLayout(texts, 1);
        // A feature is busy when one of its pending resources is in m_inProgressIds. Downloads of
        // a single resource use the same set, so starting one from its card also turns this row's
        // button into a spinner. Downloads known only to the coordinator do not count here.
        bool inFlight = false;
        for (const auto& s : group.statuses)
            inFlight = inFlight || (isPending(s.state) && m_inProgressIds.contains(s.remote.id));
        if (inFlight) {
            auto* spinner = new ProgressSpinner(true);
            spinner->setObjectName(QStringLiteral("featureProgress_") + id);
            row->addWidget(spinner, 0, Qt::AlignVCenter);
        } else {
            auto* install = new QPushButton(AppIcon::icon(QStringLiteral("download"), scheme().primary, 18),
                                            failure != m_downloadErrors.end() ? QStringLiteral("Retry") : QStringLiteral("Install"));
            install->setObjectName(QStringLiteral("featureInstall_") + id);
            // The button stays visible but disabled when nothing is pending.
            install->setEnabled(pending);
            // The coroutine takes the id by value, so it keeps its own copy when rebuild() deletes
            // this button and the lambda with it during the download.
            connect(install, &QPushButton::clicked, this, [this, id] { spawn(downloadFeature(id), "feature install"); });
            row->addWidget(install, 0, Qt::AlignVCenter);
        }
        layout->addWidget(lineWidget);
    }
    return frame;
}

// Counts the same statuses as the feature cards but splits them by resource type: a type with 2 of
// 3 installed gets a chip ending in ": 2/3", with the download icon if any of its resources is
// pending.
QWidget* UpdateStatusScreen::coverageCard()
{
    const auto summary = ResourceStatusSummary::fromStatuses(m_snapshot->statuses);
    QVBoxLayout* layout = nullptr;
    auto* frame = card(QStringLiteral("coverageCard"), layout);
    layout->addWidget(boldLabel(QStringLiteral("Resource Coverage"), 1));
    auto* counts = plainLabel(QStringLiteral("%1/%2 installed, %3 pending download or verification.")
                                  .arg(summary.installed)
                                  .arg(summary.total)
                                  .arg(summary.pending));
    counts->setObjectName(QStringLiteral("coverageCounts"));
    layout->addWidget(counts);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (const auto& type : summary.types) {
        auto* c = new QWidget;
        c->setObjectName(QStringLiteral("coverageChip_") + wireName(type.type));
        auto* row = new QHBoxLayout(c);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        row->addWidget(iconLabel(type.pending > 0 ? "download_for_offline" : "check", scheme().onSurfaceVariant, 16));
        auto* text = chip(QStringLiteral("%1: %2/%3").arg(resourceTypeLabel(type.type)).arg(type.installed).arg(type.total),
                          QStringLiteral("coverageChipText_") + wireName(type.type));
        row->addWidget(text);
        chips->addWidget(c);
    }
    chips->addStretch(1);
    layout->addLayout(chips);
    return frame;
}

QWidget* UpdateStatusScreen::featureSection(const ResourceFeatureGroup& group)
{
    const QString id = group.info.id;
    const bool pending = group.pendingCount() > 0;
    QVBoxLayout* layout = nullptr;
    auto* frame = card(QStringLiteral("featureSection_") + id, layout);
    auto* toggle = new QToolButton;
    toggle->setObjectName(QStringLiteral("featureToggle_") + id);
    toggle->setAutoRaise(true);
    toggle->setCheckable(true);
    // The user's last choice wins; without one, a section opens by itself when something is
    // pending. A section with two pending resources starts open, and once the user closes it, it
    // stays closed through later rebuilds. count() is asked first because operator[] would add an
    // entry and so turn the default into a choice.
    const bool expanded = m_expanded.count(id) ? m_expanded[id] : pending;
    // Set before toggled is connected further down, so restoring the state is not recorded in
    // m_expanded as a choice of the user.
    toggle->setChecked(expanded);
    toggle->setIcon(AppIcon::icon(expanded ? "expand_less" : "expand_more", scheme().onSurfaceVariant, 22));
    toggle->setAccessibleName(group.info.label);
    auto* titles = new QWidget;
    auto* titleColumn = new QVBoxLayout(titles);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(2);
    titleColumn->addWidget(boldLabel(group.info.label, 1));
    titleColumn->addWidget(plainLabel(QStringLiteral("%1/%2 installed, %3 pending")
                                          .arg(group.installedCount())
                                          .arg(group.totalCount())
                                          .arg(group.pendingCount())));
    auto* row = head(layout, iconLabel(group.info.icon, scheme().primary, 26), titles);
    // A shortcut to the same downloadFeature() that the install card's button starts; with nothing
    // pending a check mark takes its place.
    if (pending) {
        auto* install = new QToolButton;
        install->setObjectName(QStringLiteral("featureSectionInstall_") + id);
        install->setAutoRaise(true);
        install->setIcon(AppIcon::icon(QStringLiteral("download"), scheme().primary, 22));
        install->setToolTip(QStringLiteral("Install feature resources"));
        install->setAccessibleName(QStringLiteral("Install feature resources"));
        connect(install, &QToolButton::clicked, this, [this, id] { spawn(downloadFeature(id), "feature install"); });
        row->addWidget(install, 0, Qt::AlignTop);
    } else {
        row->addWidget(iconLabel(QStringLiteral("check_circle"), green()), 0, Qt::AlignTop);
    }
    row->addWidget(toggle, 0, Qt::AlignTop);

    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("featureBody_") + id);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 6, 0, 0);
    bodyColumn->setSpacing(8);
    bodyColumn->addWidget(plainLabel(group.info.description));
    for (const auto& status : group.statuses)
        bodyColumn->addWidget(resourceCard(status));
    // The resource cards are built even for a closed section, so opening it only has to show them
    // and needs no rebuild.
    body->setVisible(expanded);
    layout->addWidget(body);
    // The raw pointers refer to widgets of this same card, which are deleted together with it;
    // only the choice kept in m_expanded outlasts the next rebuild.
    connect(toggle, &QToolButton::toggled, this, [this, id, body, toggle](bool on) {
        m_expanded[id] = on;
        body->setVisible(on);
        toggle->setIcon(AppIcon::icon(on ? "expand_less" : "expand_more", scheme().onSurfaceVariant, 22));
    });
    return frame;
}

// Shows one resource with the published and the installed details side by side. Three facts
// besides the update state decide what it offers: whether an update is staged, whether a download
// is running, and whether the last one failed.
QWidget* UpdateStatusScreen::resourceCard(const ResourceUpdateStatus& status)
{
    const auto& entry = status.remote;
    const QString id = entry.id;
    const StateLook look = lookOf(status.state);
    const bool staged = isStaged(status);
    const bool downloading = isDownloading(id);
    const auto failure = failureOf(id);
    const QString name = QStringLiteral("resourceCard_") + resourceSafeName(id);

    auto* frame = new CardFrame(false);
    frame->setObjectName(name);
    // The object name is built from resourceSafeName(), so the id in its original form is kept as
    // a property.
    frame->setProperty("resourceId", id);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(4);

    auto* titles = new QWidget;
    auto* titleColumn = new QVBoxLayout(titles);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(2);
    titleColumn->addWidget(boldLabel(id));
    titleColumn->addWidget(plainLabel(resourceTypeLabel(entry.type)));
    auto* row = head(layout, iconLabel(look.icon, look.color), titles);
    // A staged update changes only the chip; the icon and the "Verification" line still describe
    // the state found by the last check.
    row->addWidget(chip(staged ? QStringLiteral("Ready after restart") : look.chip, QStringLiteral("resourceChip")), 0,
                   Qt::AlignTop);

    const auto add = [&](const QString& label, const QString& value) {
        layout->addWidget(line(label, value, QStringLiteral("resourceLine_") + label));
    };
    add(QStringLiteral("Verification"), look.verification);
    add(QStringLiteral("Remote"), entry.version + QStringLiteral(" (") + entry.checksumSha256 + QStringLiteral(")"));
    add(QStringLiteral("Local"), status.local ? status.local->version + QStringLiteral(" (") + status.local->checksum + QStringLiteral(")")
                                              : QStringLiteral("Not recorded"));
    add(QStringLiteral("Installed path"), status.local ? status.local->localPath : QStringLiteral("Bundled/fallback until downloaded"));
    // This is the path given in the manifest, unlike "Installed path" above, which comes from the
    // local install record.
    add(QStringLiteral("Remote path"), entry.localPath);
    add(QStringLiteral("Download URL"), entry.url);
    add(QStringLiteral("Size"), fileSizeLabel(entry.sizeBytes));
    add(QStringLiteral("Minimum app"), entry.minAppVersion);
    add(QStringLiteral("Updated"), updateTimeLabel(entry.updatedAt));
    // Metadata that is null, not an object, or empty gives no "Pack" line.
    if (entry.metadata.is_object() && !entry.metadata.empty())
        add(QStringLiteral("Pack"), packAttributesLabel(entry.metadata));
    add(QStringLiteral("Required"), entry.required ? QStringLiteral("Yes") : QStringLiteral("No"));

    if (m_coordinator) {
        // A reason from the coordinator is shown next to a failure, not instead of it, as the two
        // are looked up separately.
        const auto& blocked = m_coordinator->blockedResources();
        if (const auto it = blocked.find(id); it != blocked.end()) {
            auto* reason = plainLabel(it->second);
            reason->setObjectName(QStringLiteral("resourceBlocked"));
            colorize(reason, orange());
            layout->addWidget(reason);
        }
    }
    if (failure) {
        auto* error = plainLabel(QStringLiteral("Last download failed: ") + *failure);
        error->setObjectName(QStringLiteral("resourceError"));
        colorize(error, scheme().error);
        layout->addWidget(error);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Without a local record there is nothing to forget, so the button is not made.
    if (status.local) {
        auto* forget = new QPushButton(AppIcon::icon(QStringLiteral("undo"), scheme().primary, 18),
                                       QStringLiteral("Use Bundled/Fallback"));
        forget->setObjectName(QStringLiteral("resourceForget"));
        // Disabled while this resource downloads and also while the coordinator is busy with any
        // other, because forgetResource() calls into the coordinator to discard pending updates.
        forget->setEnabled(!downloading && !(m_coordinator && m_coordinator->busy()));
        // The whole status is captured by copy, since the reference points into the groups that
        // rebuild() destroys when it returns.
        connect(forget, &QPushButton::clicked, this, [this, status] { spawn(forgetResource(status), "forget resource"); });
        buttons->addWidget(forget);
    }
    // A staged update is already on the device and waits for a restart, so the download is not
    // offered a second time.
    if (isPending(status.state) && !staged) {
        auto* download = new QPushButton;
        download->setObjectName(QStringLiteral("resourceDownload"));
        if (downloading) {
            download->setText(QStringLiteral("Downloading"));
            download->setEnabled(false);
            buttons->addWidget(new ProgressSpinner(true));
        } else {
            download->setIcon(AppIcon::icon(QStringLiteral("download"), scheme().primary, 18));
            download->setText(failure ? QStringLiteral("Retry Download") : QStringLiteral("Download and Verify"));
            connect(download, &QPushButton::clicked, this, [this, status] { spawn(downloadResource(status), "download resource"); });
        }
        buttons->addWidget(download);
    }
    // The stretch added first counts as one item, so a count of 1 means that no button was added.
    // The layout then has no parent to own it and has to be deleted by hand.
    if (buttons->count() > 1)
        layout->addLayout(buttons);
    else
        delete buttons;

    // The state alone is not enough: the text speaks of an installed resource, so a local record
    // is required too.
    if (status.state == ResourceUpdateState::current && status.local) {
        auto* verified = new QHBoxLayout;
        verified->addWidget(iconLabel(QStringLiteral("verified"), green(), 18));
        auto* text = plainLabel(QStringLiteral("Installed resource is verified and current."));
        colorize(text, green());
        verified->addWidget(text, 1);
        layout->addLayout(verified);
    }
    return frame;
}

// The resource's id serves as both failure key and label, so a failure shows up on this resource's
// card through failureOf(). The status comes by value because the card it was taken from is
// deleted by the first rebuild().
QCoro::Task<> UpdateStatusScreen::downloadResource(ResourceUpdateStatus status)
{
    co_await downloadResources(status.remote.id, allEntries(), {status.remote}, status.remote.id);
}

// Groups the snapshot again at the time of the click, so the entries follow its present state and
// not the one the button was built from. An id without a group, or a missing snapshot, ends it
// without a message.
QCoro::Task<> UpdateStatusScreen::downloadFeature(QString featureId)
{
    if (!m_snapshot)
        co_return;
    for (const auto& group : ResourceFeatureGroup::fromStatuses(m_snapshot->statuses)) {
        if (group.info.id == featureId) {
            co_await downloadResources(featureId, allEntries(), group.pendingEntries(), group.info.label);
            co_return;
        }
    }
}

// Shared by the single and the feature download. It widens the requested entries by their
// dependencies, marks them as in progress, installs them, then unmarks them and reports. key is
// where a failure is stored in m_downloadErrors, label names the work in messages, and all is the
// manifest in which dependencies are looked up.
QCoro::Task<> UpdateStatusScreen::downloadResources(QString key, std::vector<ResourceManifestEntry> all,
                                                    std::vector<ResourceManifestEntry> requested, QString label)
{
    QPointer<UpdateStatusScreen> self(this);
    const std::vector<ResourceUpdateStatus> statuses = m_snapshot ? m_snapshot->statuses : std::vector<ResourceUpdateStatus>{};
    std::vector<ResourceManifestEntry> list;
    try {
        for (const auto& entry : requested) {
            for (const auto& e : resourcesToDownload(entry, all)) {
                const auto status = std::find_if(statuses.begin(), statuses.end(),
                                                 [&](const auto& s) { return s.remote.id == e.id; });
                // An entry the snapshot knows and does not list as pending is left out, so a
                // dependency already in place is not fetched again. An entry the snapshot does not
                // know is kept.
                const bool keep = status == statuses.end() || isPending(status->state);
                // Keeps an id from being listed twice: packs A and B that both need D expand to A,
                // D and B, D, and the list becomes A, D, B.
                const bool seen = std::any_of(list.begin(), list.end(), [&](const auto& l) { return l.id == e.id; });
                if (keep && !seen)
                    list.push_back(e);
            }
        }
    } catch (const std::exception& e) {
        // A dependency the manifest lacks ends up here before anything has been marked or
        // downloaded, so there is only the failure to record.
        m_downloadErrors[key] = networkErrorMessage(e);
        showSnack(QStringLiteral("Download failed: ") + networkErrorMessage(e), 4000);
        rebuild();
        co_return;
    }
    if (list.empty()) {
        showSnack(label + QStringLiteral(" is already current."), 4000);
        co_return;
    }
    // Dependencies are marked too, so their cards also show "Downloading" until the ids are
    // removed below.
    for (const auto& e : list)
        m_inProgressIds.insert(e.id);
    rebuild();

    // Taken into locals because the screen, and its members with it, may be gone after any await
    // below, while the loops can go on without it. The two services held by reference must
    // therefore outlive this coroutine.
    QPointer<ResourceUpdateCoordinator> coordinator = m_coordinator;
    ResourceDownloadService& downloads = *m_downloads;
    ResourceVersionRepository& versions = *m_versions;
    // Map data is closed before the download, so that the file may be replaced, and again after,
    // so that the next reader opens the new file.
    MapsDatabase* maps = m_maps;
    // True when the list holds the map database itself, known by its id, or any map timeline pack,
    // known by its type; false when there is no MapsDatabase service.
    const bool touchesMaps = maps && std::any_of(list.begin(), list.end(), [](const auto& e) {
        return e.id == QLatin1String(MapsDatabase::kResourceId) || e.type == ResourceType::mapTimelinePack;
    });
    if (touchesMaps)
        co_await maps->close();
    // A failure is only noted here and handled further down, because C++ does not allow co_await
    // in a catch handler and the maps must be closed again after a failed download as well.
    std::optional<QString> failure;
    try {
        if (coordinator) {
            QSet<QString> dependencies;
            for (const auto& e : requested) {
                for (const QString& id : e.mapTimelineDependencyResourceIds())
                    dependencies.insert(id);
            }
            // Goes through the requested entries, not the widened list, since install() is given
            // the whole manifest. If pack P and its dependency D were both requested, D is skipped
            // here and left to the call for P.
            for (const auto& e : requested) {
                if (dependencies.contains(e.id))
                    continue;
                co_await coordinator->install(e, all);
            }
        } else {
            // Without a coordinator the entries are fetched one by one, and a version is recorded
            // only after its file has been verified. An exception ends the loop: entries finished
            // before it stay recorded, later ones are not tried.
            for (const auto& e : list) {
                LocalResourceVersion local = co_await downloads.downloadAndVerify(e);
                versions.saveResourceVersion(local, wireName(e.type));
                // The version above is recorded even when the screen has been closed; only the
                // error map belongs to the screen and needs this check.
                if (self)
                    m_downloadErrors.erase(e.id);
            }
        }
    } catch (const std::exception& e) {
        failure = networkErrorMessage(e);
    }
    if (touchesMaps)
        co_await maps->close();
    if (!self)
        co_return;
    // Done on success and failure alike, and before the cards are drawn again, or they would go on
    // showing these resources as downloading.
    for (const auto& e : list)
        m_inProgressIds.remove(e.id);
    if (failure) {
        // Stored under the caller's key: for a feature install that is the feature's id, which
        // makes featureInstallCard() show the message and label its button "Retry".
        m_downloadErrors[key] = *failure;
        showSnack(QStringLiteral("Download failed: ") + *failure, 4000);
        rebuild();
        co_return;
    }
    // A single resource is named by its id, several by the label and their number, dependencies
    // included: a pack with two pending dependencies gives " (3 resources)" after the label.
    const QString name = list.size() == 1 ? list.front().id
                                          : label + QStringLiteral(" (%1 resources)").arg(list.size());
    // Through the coordinator, or when "zyv.sqlite" is among the files, the message asks for a
    // restart and stays for 12 seconds instead of 4.
    const bool corpus = std::any_of(list.begin(), list.end(), [](const auto& e) { return e.id == QStringLiteral("zyv.sqlite"); });
    if (coordinator || corpus)
        showSnack(name + QStringLiteral(" downloaded and verified. Fully close and reopen the app to use the updated "
                                        "Bible and lexicon data."),
                  12000);
    else
        showSnack(name + QStringLiteral(" downloaded and verified."), 4000);
    // Runs the full check again, so that the new states come from the saved versions and the
    // manifest and are not assumed from the download's success.
    reload();
}

// Drops the local records of a resource, and for a map timeline pack those of its dependencies as
// well, then checks everything again.
QCoro::Task<> UpdateStatusScreen::forgetResource(ResourceUpdateStatus status)
{
    QPointer<UpdateStatusScreen> self(this);
    std::vector<ResourceManifestEntry> targets{status.remote};
    if (status.remote.type == ResourceType::mapTimelinePack) {
        try {
            // targets is assigned only if the call returns, so after an exception it still holds
            // the pack alone, as set above.
            targets = resourcesToDownload(status.remote, allEntries());
        } catch (const std::exception&) {
            // A dependency the manifest lacks: only the pack itself is forgotten.
        }
    }
    QPointer<ResourceUpdateCoordinator> coordinator = m_coordinator;
    // For each target a staged update is discarded before its version record is deleted, so that
    // no update is left waiting for a resource the user has just given up. The screen is tested
    // after each await, before its members are used; if it has gone, the remaining targets keep
    // their records.
    for (const auto& e : targets) {
        if (coordinator)
            co_await coordinator->discardPending(e.id);
        if (!self)
            co_return;
        // m_versions needs no check here: the button that leads to this exists only after load()
        // has found the service present.
        m_versions->deleteResourceVersion(e.id);
        m_downloadErrors.erase(e.id);
    }
    showSnack(status.remote.id + QStringLiteral(" will use bundled/fallback content."), 4000);
    reload();
}

} // namespace zyv

#include "moc_update_status_screen.cpp"
