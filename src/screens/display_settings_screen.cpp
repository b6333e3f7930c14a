/*
 * Builds the settings page: a navigation bar over a scrolling column of collapsible groups, one
 * for each entry of kGroups, whose panels are chosen by a switch in the constructor. Services are
 * looked up in the container, and several controls are left out when theirs is missing. Controls
 * that mirror a setting share one pattern: a sync function copies the model into the widget with
 * signals blocked, runs once at build time and again on each change notification.
 * fromRouteArgument() decides from the type of the route argument which group starts open and
 * whether an account action is passed on to the account panel.
 */
#include "screens/display_settings_screen.h"

#include "core/access/user_access_profile.h"
#include "core/audio/audio_playback_service.h"
#include "core/auth/user_profile_controller.h"
#include "core/support/support_prompt_controller.h"
#include "platform/async/spawn.h"
#include "platform/credentials/credential_store.h"
#include "platform/http/network_errors.h"
#include "platform/http/zyv_api_config.h"
#include "screens/account_panel.h"
#include "screens/parental_controls_panel.h"
#include "screens/play_settings_panel.h"
#include "screens/read_settings_panel.h"
#include "screens/settings_group.h"
#include "screens/sync_panels.h"
#include "settings/display_settings.h"
#include "shared/widgets/app_navigation_bar.h"
#include "shared/widgets/app_update_settings_tile.h"
#include "shared/widgets/tutorial_help_button.h"
#include "ui/service_container.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zyv {

namespace {

// The switch of the occasional invitations; it follows the engine, which may change it elsewhere
// (the invitation's "Don't show these again").
QWidget* invitationsSwitch(SupportPromptController& engine, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setLayout(new QVBoxLayout);
    row->layout()->setContentsMargins(0, 0, 0, 0);
    QCheckBox* box = settingsSwitch(row, QStringLiteral("supportInvitationsSwitch"),
                                    QStringLiteral("Occasional account invitations"),
                                    QStringLiteral("Account invitations may appear after learning milestones."));
    // The blocker keeps setChecked() from emitting toggled, which would send the engine's own
    // value back to it as if the user had changed it.
    const auto sync = [box, &engine] {
        QSignalBlocker block(box);
        box->setChecked(engine.enabled());
    };
    sync();
    // With the box as context, the connection ends when the switch is destroyed, so sync never
    // touches a deleted box.
    QObject::connect(&engine, &ChangeNotifier::changed, box, sync);
    QObject::connect(box, &QCheckBox::toggled, &engine,
                     [&engine](bool on) { spawn(engine.setEnabled(on), "invitations switch"); });
    return row;
}

// The title is used twice: as the heading and, in lower case, as the end of the group's object
// name. Renaming a group therefore changes the name it is found by.
struct GroupSpec {
    SettingsSection section;
    const char* title;
    const char* icon;
};

// The order of the entries is the order on the page. Home is titled "Account", so its group is
// named "settingsGroup_account". A new section needs an entry here and a case in the constructor's
// switch.
constexpr GroupSpec kGroups[] = {
    {SettingsSection::home, "Account", "account_circle"}, {SettingsSection::app, "App", "tune"},
    {SettingsSection::read, "Read", "menu_book"},         {SettingsSection::learn, "Learn", "school"},
    {SettingsSection::play, "Play", "sports_esports"},    {SettingsSection::discuss, "Discuss", "forum"},
    {SettingsSection::about, "About", "info"},
};

} // namespace

// Gives at most one notice, and the missing server wins: without a server the keyring text is not
// shown, whatever the other two flags say. An empty result means there is nothing to tell, and the
// label is hidden.
QString accountNoticeText(bool serverConfigured, bool signedIn, bool keyringPersistent)
{
    if (!serverConfigured)
        return ServerNotConfiguredError().message() +
               QStringLiteral(" Everything on this device works without an account; use Export backup in App to keep "
                              "a copy.");
    // Matters only when signed in, since otherwise there is no session to lose on closing.
    if (signedIn && !keyringPersistent)
        return QStringLiteral("No keyring is available: you will be signed out when the app closes.");
    return QString();
}

DisplaySettingsScreen::DisplaySettingsScreen(ServiceContainer& services, std::optional<SettingsSection> section,
                                             bool expandSection, std::optional<AccountSettingsAction> accountAction,
                                             AboutSources about, QWidget* parent)
    : QWidget(parent), m_services(services), m_section(section), m_expandSection(expandSection),
      m_accountAction(accountAction)
{
    setObjectName(QStringLiteral("displaySettingsScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppNavigationBar(QStringLiteral("Settings"), this,
                                           {new TutorialHelpButton(QStringLiteral("comfortable-settings"),
                                                                   QStringLiteral("Watch tutorial"))}));
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    // Lets the list follow the width of the view, so that long texts wrap instead of forcing a
    // horizontal scroll bar.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(10);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);

    // May be null; the theme control and the reading panel are then left out, while their groups
    // still appear.
    auto* display = services.find<DisplaySettings>();
    for (const auto& spec : kGroups) {
        // Comparing the optional section is enough: when it is empty it equals no section, so all
        // groups start collapsed.
        const bool expanded = m_expandSection && m_section == spec.section;
        auto* g = new SettingsGroup(QString::fromUtf8(spec.title), QString::fromLatin1(spec.icon), expanded, list);
        g->setObjectName(QStringLiteral("settingsGroup_") + QString::fromUtf8(spec.title).toLower());
        // Kept so that group() can find a group by its section.
        m_groups.emplace_back(spec.section, g);
        column->addWidget(g);
        switch (spec.section) {
        case SettingsSection::home: {
            // The label must exist before refreshAccountNotice() is connected or called, as that
            // method uses it without a null check.
            m_accountNotice = new QLabel(g);
            m_accountNotice->setObjectName(QStringLiteral("accountNotice"));
            m_accountNotice->setTextFormat(Qt::PlainText);
            m_accountNotice->setWordWrap(true);
            g->addWidget(m_accountNotice);
            g->addWidget(new AccountPanel(services, m_accountAction, g));
            g->addDivider();
            g->addWidget(new ParentalControlsPanel(services, g));
            g->addWidget(new TutorialHelpButton(QStringLiteral("support-and-invitations"),
                                                QStringLiteral("Support and invitations tutorial"), g));
            // Signing in or out changes which notice applies, so the text is worked out again on
            // each notification. The account panel listens to the same controller on its own.
            if (auto* profile = services.find<UserProfileController>())
                connect(profile, &ChangeNotifier::changed, this, &DisplaySettingsScreen::refreshAccountNotice);
            // Sets the first text without waiting for a notification, which would not come at all
            // without a profile controller.
            refreshAccountNotice();
            break;
        }
        case SettingsSection::app: {
            if (display) {
                auto* theme = new QWidget(g);
                theme->setLayout(new QVBoxLayout);
                theme->layout()->setContentsMargins(0, 0, 0, 0);
                auto* heading = new QLabel(QStringLiteral("Theme"), theme);
                QFont bold = heading->font();
                bold.setBold(true);
                heading->setFont(bold);
                theme->layout()->addWidget(heading);
                // The button id is cast directly to AppThemePreference, and sync casts the other
                // way, so the order of these labels and the values of the enum must stay in step.
                auto* segments = segmentedControl(
                    theme, QStringLiteral("themePreference"),
                    {QStringLiteral("Light"), QStringLiteral("Dark"), QStringLiteral("System")},
                    [display](int id) { display->setThemePreference(static_cast<AppThemePreference>(id)); });
                // Blocks the button group while checking the button, so a theme change made
                // elsewhere only moves the selection and is not written back to the settings.
                const auto sync = [segments, display] {
                    QSignalBlocker block(segments);
                    segments->button(static_cast<int>(display->themePreference()))->setChecked(true);
                };
                sync();
                // The group is the context, so the connection ends with it even though the
                // settings object lives on.
                connect(display, &ChangeNotifier::changed, segments, sync);
                g->addWidget(theme);
            }
            g->addDivider();
            g->addWidget(new DeviceSyncPanel(services, g));
            g->addWidget(new AppUpdateSettingsTile(services, g));
            g->addWidget(new TutorialHelpButton(QStringLiteral("app-updates"), QStringLiteral("App updates tutorial"), g));
            // The switch holds a reference to the engine, so it is added only when there is one.
            if (auto* engine = services.find<SupportPromptController>())
                g->addWidget(invitationsSwitch(*engine, g));
            break;
        }
        case SettingsSection::read:
            if (display)
                g->addWidget(new ReadSettingsPanel(*display, services.find<AudioPlaybackService>(), g));
            break;
        case SettingsSection::learn:
            g->addWidget(new LessonProgressSyncPanel(services, g));
            break;
        case SettingsSection::play:
            g->addWidget(new PlaySettingsPanel(services, g));
            break;
        case SettingsSection::discuss:
            g->addWidget(settingsParagraph(
                QStringLiteral("Discuss notification and write settings will appear here when those features are active."),
                g));
            break;
        case SettingsSection::about:
            g->addWidget(new AboutSettingsPanel(about, g));
            break;
        }
    }
    // Takes up the spare height, which keeps collapsed groups together at the top.
    column->addStretch(1);
}

DisplaySettingsScreen* DisplaySettingsScreen::fromRouteArgument(ServiceContainer& services, const QVariant& argument,
                                                                QWidget* parent)
{
    // The exact type is tested as well because canConvert() also accepts values that merely
    // convert. Such route arguments open the Account group, with their action handed to its panel.
    if (argument.canConvert<SettingsRouteArgs>() && argument.metaType() == QMetaType::fromType<SettingsRouteArgs>()) {
        const auto args = argument.value<SettingsRouteArgs>();
        return new DisplaySettingsScreen(services, SettingsSection::home, true, args.accountAction,
                                         AboutSources::application(), parent);
    }
    // A bare section opens that group without an account action. Anything else, an invalid
    // QVariant included, falls through to the page with all groups collapsed.
    if (argument.metaType() == QMetaType::fromType<SettingsSection>())
        return new DisplaySettingsScreen(services, argument.value<SettingsSection>(), true, std::nullopt,
                                         AboutSources::application(), parent);
    return new DisplaySettingsScreen(services, std::nullopt, false, std::nullopt, AboutSources::application(), parent);
}

SettingsGroup* DisplaySettingsScreen::group(SettingsSection section) const
{
    for (const auto& [s, g] : m_groups)
        if (s == section)
            return g;
    return nullptr;
}

// Tests isHidden() rather than isVisible(): the notice is reported as long as the label itself was
// not hidden, even if the page is not on screen or its group is collapsed.
QString DisplaySettingsScreen::accountNotice() const { return m_accountNotice->isHidden() ? QString() : m_accountNotice->text(); }

void DisplaySettingsScreen::refreshAccountNotice()
{
    const auto* config = m_services.find<ZYVApiConfig>();
    const auto* profile = m_services.find<UserProfileController>();
    // A missing service counts as "no": no configuration means no server, no controller means
    // signed out. So with neither service the server notice is the one shown.
    const QString text = accountNoticeText(config && config->isConfigured(),
                                           profile && profile->profile().isSignedIn(),
                                           CredentialStore::shared().isPersistent());
    m_accountNotice->setText(text);
    // An empty label would still take up a gap in the group, so it is hidden; accountNotice()
    // relies on this to return an empty string.
    m_accountNotice->setVisible(!text.isEmpty());
}

} // namespace zyv

#include "moc_display_settings_screen.cpp"
