#include "app/app_component.h"

#include "app/bootstrap_sync_steps.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"

#include "ui/app_style.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"
#include "app/pending_award_recovery.h"
#include "core/auth/authenticated_sync_bootstrap.h"
#include "core/auth/user_profile_controller.h"
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/user_data/user_data_backup_service.h"
#include "core/user_data/user_database.h"
#include "features/play/play_favorites_controller.h"
#include "platform/async/spawn.h"
#include "platform/preferences/preferences.h"
#include "platform/records/pack_files.h"
#include "platform/records/unreadable_records.h"
#include "shared/widgets/app_update_lifecycle.h"
#include "shared/widgets/promo_banner.h"
#include "shared/widgets/support_invitation.h"
#include "core/links/app_link_resolver.h"
#include "settings/display_settings.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

namespace zyv {

namespace {

// The questions of the first sync after sign-in. A dialog closed any other way answers no; once the
// component is gone they give the switch up. They go to the frame's own navigator: the frame holds
// it as a child, so looking among the frame's parents would find none and answer no unasked.
QCoro::Task<bool> confirmClaimAnonymousProgress(QPointer<AppComponent> self)
{
    if (!self)
        throw StaleScoreSnapshot();
    const QVariant answer = co_await showAppDialog(
        &self->navigator(), QStringLiteral("Add device progress?"),
        QStringLiteral("This device has local anonymous progress. Add it to this account, or keep it separately for "
                       "when you sign out."),
        {{QStringLiteral("Start fresh"), false, false}, {QStringLiteral("Add to account"), true, true}},
        QStringLiteral("claimProgressDialog"));
    co_return answer.isValid() && answer.toBool();
}

QCoro::Task<> notifyGuestProgressPreserved(QPointer<AppComponent> self)
{
    if (!self)
        throw StaleScoreSnapshot();
    co_await showAppDialog(&self->navigator(), QStringLiteral("Restore account progress"),
                           QStringLiteral("This account already has saved progress. Your guest progress will be kept "
                                          "separately and will be available when you sign out."),
                           {{QStringLiteral("Continue"), true, true}}, QStringLiteral("restoreProgressDialog"));
}

} // namespace

AppComponent::AppComponent(ServiceContainer& services, std::vector<NavigatorObserver*> observers, QWidget* parent,
                           RouteBuilder routes)
    : AppFrame(parent), m_services(services), m_routes(std::move(routes)), m_observers(std::move(observers))
{
    setObjectName(QStringLiteral("appComponent"));
    setWindowTitle(QStringLiteral("Morrowlark"));
    setAutoFillBackground(true);
    AppStyle::install();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* pageArea = new QWidget(this);
    pageArea->setObjectName(QStringLiteral("pageArea"));
    auto* pageLayout = new QVBoxLayout(pageArea);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    m_navigator = new Navigator(pageArea);
    // The update checks and the resource notice wrap the routed pages.
    auto* updates = new AppUpdateLifecycle(services, m_navigator, [this] {
        spawn(m_navigator->pushNamed(routes::updates), "open update status");
    });
    // Learning time is measured over every page, and the owner of the support engine follows the
    // signed-in profile.
    pageLayout->addWidget(new SupportEngagementBoundary(services, updates, {}, systemClock(), pageArea));
    column->addWidget(pageArea, 1);

    // The banner lies outside the page stack: pushed pages and dialogs never cover it. It stays
    // collapsed while no banner is shown.
    m_bannerSlot = new QWidget(this);
    m_bannerSlot->setObjectName(QStringLiteral("promoBannerSlot"));
    m_bannerSlot->setFixedHeight(kBannerHeight);
    m_bannerSlot->hide();
    auto* slotLayout = new QVBoxLayout(m_bannerSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    m_banner = new PromoBanner(services, kBannerHeight, std::chrono::seconds(45), {}, m_bannerSlot);
    slotLayout->addWidget(m_banner);
    connect(m_banner, &PromoBanner::presenceChanged, m_bannerSlot, &QWidget::setVisible);
    m_bannerSlot->setVisible(m_banner->present());
    column->addWidget(m_bannerSlot);

    m_snackBar = new SnackBarHost(pageArea);
    // Lists leave out the rows they cannot read; the learner hears of it once in a run.
    const auto tellUnreadable = [this] {
        m_snackBar->showMessage(QStringLiteral("Some saved items could not be read."));
    };
    if (UnreadableRecords::shared().count() > 0)
        QMetaObject::invokeMethod(this, tellUnreadable, Qt::QueuedConnection);
    else
        connect(&UnreadableRecords::shared(), &UnreadableRecords::firstSkipped, this, tellUnreadable);
    // A downloaded pack that did not read gave way to the shipped one: the game's own words.
    connect(&PackNotices::shared(), &PackNotices::told, this,
            [this](const QString& text) { m_snackBar->showMessage(text); });

    m_navigator->setRouteFactory([this](const RouteSettings& settings) {
        return m_routes(settings, m_services);
    });
    for (auto* observer : m_observers)
        m_navigator->addObserver(observer);

    auto* profile = services.find<UserProfileController>();
    auto* lifecycle = services.find<ScoreSnapshotLifecycle>();
    auto* database = services.find<UserDatabase>();
    auto* backup = services.find<UserDataBackupService>();
    if (profile && lifecycle && database && backup) {
        AuthenticatedSyncBootstrap::Callbacks callbacks;
        // Favourites live in the owner's preferences: another owner's storage brings its own. Not
        // created yet, they will read the current owner's list when they are.
        callbacks.storageChanged = [&services] {
            if (services.isRegistered<PlayFavoritesController>() && services.isCreated<PlayFavoritesController>())
                spawn(services.get<PlayFavoritesController>().load(), "favourites reload");
        };
        QPointer<AppComponent> self(this);
        callbacks.confirmClaimAnonymousProgress = [self] { return confirmClaimAnonymousProgress(self); };
        callbacks.notifyGuestProgressPreserved = [self] { return notifyGuestProgressPreserved(self); };
        callbacks.syncSteps = [&services] { return bootstrapSyncSteps(services); };
        if (services.isRegistered<PendingAwardRecovery>()) {
            callbacks.recoverPendingAwards = [&services]() -> QCoro::Task<> {
                if (auto* recovery = services.find<PendingAwardRecovery>())
                    co_await recovery->request();
            };
        }
        m_syncBootstrap = new AuthenticatedSyncBootstrap(*profile, *lifecycle, *database, *backup,
                                                         std::move(callbacks), this);
    }

    // Page Up and Page Down are not shortcuts: a shortcut would take them from the lists, spin
    // boxes and editors that use them. They reach keyPressEvent only when the focused widget and
    // its parents left them unused (see there).
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    escape->setAutoRepeat(false);
    connect(escape, &QShortcut::activated, this, &AppComponent::goBack);

    m_themeAnimation.setDuration(kThemeAnimationMs);
    m_themeAnimation.setStartValue(0.0);
    m_themeAnimation.setEndValue(1.0);
    connect(&m_themeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const QPalette p = blendPalettes(m_fromPalette, m_toPalette, v.toDouble());
        if (QWidget* w = window())
            w->setPalette(p);
    });

    if (auto* settings = m_services.find<DisplaySettings>()) {
        connect(settings, &ChangeNotifier::changed, this, [this] { applyTheme(true); });
    }
    applyTheme(false);
}

AppComponent::~AppComponent()
{
    for (auto* observer : m_observers)
        m_navigator->removeObserver(observer);
}

AppComponent* AppComponent::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* c = qobject_cast<const AppComponent*>(w))
            return const_cast<AppComponent*>(c);
    }
    if (widget && widget->window())
        return widget->window()->findChild<AppComponent*>();
    return nullptr;
}

void AppComponent::openInitialRoute()
{
    spawn(m_navigator->pushNamed(QStringLiteral("/")), "initial route");
    // Values the preferences file could not give back were dropped one by one (and logged there);
    // the learner hears of it once.
    if (!Preferences::shared().takeResetKeys().isEmpty())
        m_snackBar->showMessage(QStringLiteral("Some settings could not be read and were reset."));
}

void AppComponent::applyTheme(bool animate)
{
    auto* settings = m_services.find<DisplaySettings>();
    if (!settings)
        return;
    const ThemeData theme = AppTheme::current(*settings);
    AppTheme::setActive(theme);
    QWidget* target = window() ? window() : this;
    if (!animate || !m_themeApplied || !isVisible()) {
        m_themeAnimation.stop();
        target->setPalette(theme.palette);
        m_themeApplied = true;
        return;
    }
    m_fromPalette = target->palette();
    m_toPalette = theme.palette;
    m_themeAnimation.stop();
    m_themeAnimation.start();
}

void AppComponent::keyPressEvent(QKeyEvent* event)
{
    // Held keys arrive as repeats and scroll again.
    if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            scrollFocused(event->key() == Qt::Key_PageUp ? -1 : 1);
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void AppComponent::scrollFocused(int direction)
{
    // The scrolling area that holds the focus scrolls one page.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            area->verticalScrollBar()->triggerAction(direction < 0 ? QAbstractSlider::SliderPageStepSub
                                                                   : QAbstractSlider::SliderPageStepAdd);
            return;
        }
    }
}

void AppComponent::goBack()
{
    spawn(m_navigator->maybePop(), "back");
}

} // namespace zyv

#include "moc_app_component.cpp"
