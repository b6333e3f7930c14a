/*
 * Builds the updates page once with every widget it can need, then shows, hides and fills them
 * according to the controller's phase. Clicks start controller or coordinator work as background
 * tasks and change no widget directly; the resulting change signals call refresh(), which reads
 * everything anew. The navigation controller is a third source, because an active game blocks
 * installation. The first show schedules one check, and all three services may be absent.
 */
#include "shared/widgets/app_update_screen.h"

#include "core/app_update/app_update_controller.h"
#include "core/sync/resource_update_coordinator.h"
#include "platform/async/spawn.h"
#include "shared/widgets/scrolling_page.h"
#include "shared/widgets/resource_update_panel.h"
#include "ui/app_frame.h"
#include "ui/app_navigation_controller.h"
#include "ui/app_theme.h"
#include "ui/service_container.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace zyv {

namespace {

// Plain text matters because release notes, errors and messages supplied by the controller pass
// through these labels; markup in them is shown literally. Wrapping keeps long text inside the
// page width.
QLabel* textLabel(const QString& objectName)
{
    auto* label = new QLabel;
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QProgressBar* indeterminate(const QString& objectName)
{
    auto* bar = new QProgressBar;
    bar->setObjectName(objectName);
    // Equal limits of zero turn a QProgressBar into a busy indicator with no known end.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumHeight(6);
    return bar;
}

QPushButton* button(const QString& text, const QString& objectName, bool primary = false)
{
    auto* b = new QPushButton(text);
    b->setObjectName(objectName);
    b->setDefault(primary);
    return b;
}

} // namespace

// The order in which widgets are added is their order on the page in every state, since refresh()
// only toggles visibility. Members must all exist before the closing refresh() call, which uses
// them without null tests.
AppUpdateScreen::AppUpdateScreen(ServiceContainer& services, QWidget* parent)
    : QWidget(parent), m_controller(services.find<AppUpdateController>()),
      m_coordinator(services.find<ResourceUpdateCoordinator>()), m_navigation(services.find<AppNavigationController>())
{
    setObjectName(QStringLiteral("appUpdateScreen"));
    QVBoxLayout* column = scrollingPage(this, QStringLiteral("Updates"), {0, QMargins(20, 16, 20, 20), 10}).column;

    m_installed = textLabel(QStringLiteral("appUpdateInstalled"));
    column->addWidget(m_installed);
    m_checkingBar = indeterminate(QStringLiteral("appUpdateChecking"));
    column->addWidget(m_checkingBar);
    m_status = textLabel(QStringLiteral("appUpdateStatus"));
    column->addWidget(m_status);
    m_error = textLabel(QStringLiteral("appUpdateError"));
    // The label's palette is copied and only its text colour replaced, so its other colours are
    // kept.
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, AppTheme::active().scheme.error);
    m_error->setPalette(errorPalette);
    column->addWidget(m_error);

    // Everything about a release sits in this container, so hiding it hides the whole group
    // whatever its children are set to.
    m_release = new QWidget;
    m_release->setObjectName(QStringLiteral("appUpdateRelease"));
    auto* release = new QVBoxLayout(m_release);
    release->setContentsMargins(0, 0, 0, 0);
    release->setSpacing(8);
    m_version = textLabel(QStringLiteral("appUpdateVersion"));
    QFont big = m_version->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    m_version->setFont(big);
    release->addWidget(m_version);
    m_size = textLabel(QStringLiteral("appUpdateSize"));
    release->addWidget(m_size);
    m_notes = textLabel(QStringLiteral("appUpdateNotes"));
    release->addWidget(m_notes);
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("appUpdateProgress"));
    // Counting in thousandths lets the bar move in steps of a tenth of a percent.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    release->addWidget(m_progress);
    m_progressText = textLabel(QStringLiteral("appUpdateProgressText"));
    release->addWidget(m_progressText);
    m_cancel = button(QStringLiteral("Cancel download"), QStringLiteral("appUpdateCancel"));
    release->addWidget(m_cancel, 0, Qt::AlignLeft);
    m_readyText = textLabel(QStringLiteral("appUpdateReady"));
    m_readyText->setText(QStringLiteral("Download verified. The system installer will ask you to confirm the update."));
    release->addWidget(m_readyText);
    m_gameHint = textLabel(QStringLiteral("appUpdateGameHint"));
    m_gameHint->setText(QStringLiteral("Finish or quit your current game before installing the update."));
    release->addWidget(m_gameHint);
    // The text is left empty because refresh() chooses between two captions.
    m_install = button({}, QStringLiteral("appUpdateInstall"), true);
    release->addWidget(m_install, 0, Qt::AlignLeft);
    m_unavailable = textLabel(QStringLiteral("appUpdateUnavailable"));
    m_unavailable->setText(QStringLiteral("Installing updates is not available on this platform."));
    release->addWidget(m_unavailable);
    m_downloadAgain = button(QStringLiteral("Download again"), QStringLiteral("appUpdateDownloadAgain"));
    release->addWidget(m_downloadAgain, 0, Qt::AlignLeft);
    m_download = button(QStringLiteral("Download update"), QStringLiteral("appUpdateDownload"), true);
    release->addWidget(m_download, 0, Qt::AlignLeft);
    column->addWidget(m_release);

    m_installingBar = indeterminate(QStringLiteral("appUpdateInstalling"));
    column->addWidget(m_installingBar);
    m_message = textLabel(QStringLiteral("appUpdateMessage"));
    column->addWidget(m_message);
    m_checkAgain = button(QStringLiteral("Check again"), QStringLiteral("appUpdateCheckAgain"));
    column->addWidget(m_checkAgain, 0, Qt::AlignLeft);
    m_autoDownload = new QCheckBox(QStringLiteral("Automatically download app installers"));
    m_autoDownload->setObjectName(QStringLiteral("appUpdateAutoDownload"));
    column->addWidget(m_autoDownload);
    m_autoSubtitle = textLabel({});
    m_autoSubtitle->setText(QStringLiteral(
        "Download on any internet connection. Updates can be large. Installation still requires your approval."));
    // A palette role, unlike a fixed colour, follows later palette changes.
    m_autoSubtitle->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_autoSubtitle);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    column->addWidget(divider);
    column->addWidget(new ResourceUpdatePanel(services));
    column->addStretch(1);

    // The handlers capture this guarded pointer by value and test it on each click, as the
    // controller may be gone by then.
    QPointer<AppUpdateController> controller = m_controller;
    connect(m_cancel, &QPushButton::clicked, this, [controller] {
        if (controller)
            controller->cancelDownload();
    });
    connect(m_install, &QPushButton::clicked, this, [controller] {
        if (!controller)
            return;
        // One button serves two steps: it asks for permission while that is required and installs
        // afterwards. refresh() picks the caption from the same condition.
        if (controller->permissionRequired())
            spawn(controller->allowInstallation(), "allow installation");
        else
            spawn(controller->install(), "install update");
    });
    const auto download = [controller] {
        if (controller)
            spawn(controller->download(), "download update");
    };
    connect(m_downloadAgain, &QPushButton::clicked, this, download);
    connect(m_download, &QPushButton::clicked, this, download);
    // As with the first check, the coordinator is preferred and the controller is asked directly
    // only when there is none.
    connect(m_checkAgain, &QPushButton::clicked, this, [this] {
        if (m_coordinator)
            spawn(m_coordinator->check(true), "update check");
        else if (m_controller)
            spawn(m_controller->check(true), "update check");
    });
    // This must be clicked, not toggled: setChecked() in refresh() emits toggled when the value
    // changes, which would write the setting back without any user action.
    connect(m_autoDownload, &QCheckBox::clicked, this, [controller](bool on) {
        if (controller)
            spawn(controller->setAutomaticallyDownload(on), "automatic installer downloads");
    });

    // Each source is connected only if it was found; a missing one just never triggers a redraw.
    if (m_controller)
        connect(m_controller, &ChangeNotifier::changed, this, &AppUpdateScreen::refresh);
    if (m_coordinator)
        connect(m_coordinator, &ChangeNotifier::changed, this, &AppUpdateScreen::refresh);
    if (m_navigation)
        connect(m_navigation, &ChangeNotifier::changed, this, &AppUpdateScreen::refresh);
    refresh();
}

// Nothing is awaited, so the answer reflects the phase at the moment of the call. Without a
// controller leaving is allowed.
QCoro::Task<bool> AppUpdateScreen::willPop()
{
    co_return !(m_controller && m_controller->phase() == AppUpdatePhase::installing);
}

void AppUpdateScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The page may be hidden and shown again, for instance under another page; only the first show
    // starts a check.
    if (m_checkedOnce)
        return;
    m_checkedOnce = true;
    // After the first frame, so that the page is on screen before the check starts.
    QTimer::singleShot(0, this, &AppUpdateScreen::firstCheck);
}

void AppUpdateScreen::firstCheck()
{
    // The coordinator is asked in any phase. The direct path starts nothing while the controller
    // is ready, so an update waiting to be installed is left as it is.
    if (m_coordinator)
        spawn(m_coordinator->check(true), "update check");
    else if (m_controller && m_controller->phase() != AppUpdatePhase::ready)
        spawn(m_controller->check(true), "update check");
}

// Safe to call repeatedly, as it derives each widget's state from the sources and keeps nothing
// between calls. A missing controller counts as idle, with no release, no error and nothing busy.
void AppUpdateScreen::refresh()
{
    const AppUpdateController* c = m_controller;
    const bool gameActive = m_navigation && m_navigation->hasActiveGame();
    const auto phase = c ? c->phase() : AppUpdatePhase::idle;
    const bool checking = phase == AppUpdatePhase::checking;

    // The std::nullopt branch makes this expression a temporary optional; binding it to a const
    // reference keeps it alive until the function ends. The release below works the same way.
    const auto& installed = c ? c->installedVersion() : std::nullopt;
    m_installed->setVisible(installed.has_value());
    if (installed)
        m_installed->setText(QStringLiteral("Installed: %1 (build %2)").arg(installed->version).arg(installed->buildNumber));
    m_checkingBar->setVisible(checking);
    // The absence of a release is not enough to claim this: a manifest must be present and no
    // error set, otherwise the line stays hidden.
    const bool upToDate = c && !checking && !c->release() && c->hasManifest() && !c->error();
    m_status->setVisible(checking || upToDate);
    m_status->setText(checking ? QStringLiteral("Checking for updates...") : QStringLiteral("Your app is up to date."));
    m_error->setVisible(c && c->error());
    if (c && c->error())
        m_error->setText(*c->error());

    const auto& release = c ? c->release() : std::nullopt;
    m_release->setVisible(release.has_value());
    if (release) {
        m_version->setText(QStringLiteral("Version ") + release->version);
        // Bytes are divided by 1024 * 1024 and shown with one decimal, so 52428800 becomes "50.0
        // MB".
        m_size->setText(QString::number(double(release->sizeBytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB"));
        m_notes->setText(release->releaseNotes);
        m_notes->setVisible(!release->releaseNotes.isEmpty());
    }
    // Where no installer can be started the release is only shown: nothing to download or install.
    const bool installs = !c || c->installsOnThisPlatform();
    const bool downloading = phase == AppUpdatePhase::downloading;
    // Tied to the platform test, so the install controls stay hidden where no installer can start,
    // even in the ready phase.
    const bool ready = installs && phase == AppUpdatePhase::ready;
    m_progress->setVisible(downloading);
    m_progressText->setVisible(downloading);
    m_cancel->setVisible(downloading);
    // c is non-null inside this block, since a missing controller yields the idle phase.
    if (downloading) {
        const double progress = c->progress();
        // Rounding down keeps the display from claiming completion early: a progress of 0.9996
        // gives 999 on the bar and 99% in the text.
        m_progress->setValue(int(std::floor(progress * 1000)));
        m_progressText->setText(QStringLiteral("Downloading: %1%").arg(int(std::floor(progress * 100))));
    }
    m_readyText->setVisible(ready);
    m_gameHint->setVisible(ready && gameActive);
    m_install->setVisible(ready);
    m_install->setText(c && c->permissionRequired() ? QStringLiteral("Allow installation") : QStringLiteral("Install update"));
    // During a game the button stays visible but disabled, and the hint above it says why. This
    // holds for the permission caption too.
    m_install->setEnabled(!gameActive);
    m_downloadAgain->setVisible(ready);
    // Offered only for a known release that is neither ready nor being worked on; once ready,
    // "Download again" takes its place.
    m_download->setVisible(installs && release && !ready && !(c && c->busy()));
    // The label lies inside the release container, so it appears only when there is a release to
    // talk about.
    m_unavailable->setVisible(!installs);
    m_installingBar->setVisible(phase == AppUpdatePhase::installing);
    m_message->setVisible(c && c->message());
    if (c && c->message())
        m_message->setText(*c->message());
    const bool busy = c && c->busy();
    m_checkAgain->setEnabled(!busy);
    // Restores the stored value after a click, so the box shows what the controller holds and not
    // merely what was pressed. It is unchecked without a controller.
    m_autoDownload->setChecked(c && c->autoDownload());
    m_autoDownload->setEnabled(!busy);
    m_autoDownload->setVisible(installs);
    m_autoSubtitle->setVisible(installs);
}

// The context must sit below both a navigator and a service container; if either is not found the
// call does nothing.
void openAppUpdates(QWidget* context)
{
    auto* navigator = Navigator::of(context);
    auto* services = servicesOf(context);
    if (!navigator || !services)
        return;
    // The screen is created without a parent and handed over inside the route, whose ownership
    // moves to the navigator.
    spawn(navigator->push(std::make_unique<Route>(RouteSettings{kAppUpdatesRoute, {}}, RouteKind::page,
                                                  new AppUpdateScreen(*services))),
          "open updates");
}

} // namespace zyv

#include "moc_app_update_screen.cpp"
