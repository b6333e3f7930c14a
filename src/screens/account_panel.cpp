/*
 * Draws the account part of the settings as one disposable content widget. The constructor and
 * each notification of the profile controller run rebuild(), which deletes the old content and
 * lays out summary, badges, prompt, error and action buttons afresh from the controller's current
 * profile. Nothing is patched in place, so enabled states and texts are only as new as the last
 * rebuild. runInitialAction() is tried after each rebuild until the profile is loaded and idle,
 * then opens the requested sign-up dialog once. Dialogs and controller calls are started through
 * spawn() with the panel, not a button or box, as their parent.
 */
#include "screens/account_panel.h"

#include "core/access/user_access_profile.h"
#include "core/auth/profile_metadata.h"
#include "core/auth/user_profile_controller.h"
#include "core/user_data/user_data_repositories.h"
#include "core/user_data/user_records.h"
#include "platform/async/spawn.h"
#include "screens/account_dialogs.h"
#include "screens/profile_dialogs.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/profile_avatar_atlas.h"
#include "shared/widgets/account_server.h"
#include "ui/app_theme.h"
#include "ui/service_container.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace zyv {

namespace {

// Picks fill, outline and corner radius in AccountToneBox: surface has no outline, prompt and chip
// have a one-pixel one.
enum class AccountBoxTone { surface, prompt, chip };

// The panel's boxes, painted from the active theme so they follow a theme switch.
class AccountToneBox final : public QFrame {
public:
    AccountToneBox(AccountBoxTone tone, QWidget* parent) : QFrame(parent), m_tone(tone) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& s = AppTheme::active().scheme;
        // A one-pixel pen is centred on its path, so the half-pixel inset keeps the whole stroke
        // inside the widget. A box 100 wide is drawn from 0.5 to 99.5, and the line covers the
        // outermost pixels fully instead of being cut in half.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        switch (m_tone) {
        case AccountBoxTone::surface:
            p.setPen(Qt::NoPen);
            p.setBrush(s.surfaceContainerHighest);
            p.drawRoundedRect(r, 12, 12);
            break;
        case AccountBoxTone::prompt: {
            // Works on a copy: the fill becomes 8% opaque while the border below still uses the
            // full primary colour.
            QColor tint = s.primary;
            tint.setAlphaF(0.08);
            p.setPen(QPen(s.primary, 1));
            p.setBrush(tint);
            p.drawRoundedRect(r, 12, 12);
            break;
        }
        case AccountBoxTone::chip:
            p.setPen(QPen(s.outlineVariant, 1));
            p.setBrush(s.surfaceContainer);
            p.drawRoundedRect(r, 8, 8);
            break;
        }
        // Runs last, so a frame shape set on the box would be drawn over the fill rather than
        // hidden under it.
        QFrame::paintEvent(event);
    }

private:
    AccountBoxTone m_tone;
};

// An icon glyph in the label's own colour.
class AccountGlyph final : public QWidget {
public:
    AccountGlyph(const QString& icon, int size, bool ringed, QWidget* parent)
        : QWidget(parent), m_icon(icon), m_size(size), m_ringed(ringed)
    {
        // A ringed glyph takes a fixed 52 px, the same size stateSummary() gives the avatar
        // picture, so the summary row keeps its layout whichever of the two it shows. Without a
        // ring the widget is just as large as its icon.
        setFixedSize(ringed ? 52 : size, ringed ? 52 : size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& s = AppTheme::active().scheme;
        if (m_ringed) {
            p.setPen(QPen(s.outline, 1.2));
            p.setBrush(s.surface);
            p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
        // Centres the icon in the widget: a ringed glyph of size 24 starts at (52 - 24) / 2 = 14,
        // an unringed one at 0.
        const QRectF glyph((width() - m_size) / 2.0, (height() - m_size) / 2.0, m_size, m_size);
        // Unringed glyphs take their colour from the widget palette, ringed ones from the theme,
        // to match the disc painted behind them.
        AppIcon::paint(p, glyph, m_icon, m_ringed ? s.onSurfaceVariant : palette().color(QPalette::WindowText));
    }

private:
    QString m_icon;
    int m_size;
    bool m_ringed;
};

QPushButton* accountActionButton(const QString& text, const QString& objectName, AppButton::Style style,
                                 QWidget* parent)
{
    auto* button = new AppButton(text, QString(), style, parent);
    // The object name is the handle by which a button can be found again, since rebuilds leave no
    // pointer to it worth keeping.
    button->setObjectName(objectName);
    return button;
}

} // namespace

// The state's sentence comes first and the contact lines follow in fixed order. A plain signed-in
// user with username " ann " and no e-mail or phone gives the single line "Username: ann"; with no
// contact data at all the list is empty, and stateSummary() then hides its label.
QStringList accountDetailLines(const UserAccessProfile& profile)
{
    QStringList lines;
    switch (profile.accountState()) {
    case AccountLifecycleState::anonymous: lines << QStringLiteral("Local-first reading remains available."); break;
    case AccountLifecycleState::restricted: lines << QStringLiteral("Account access is suspended or restricted."); break;
    case AccountLifecycleState::ownerAdmin: lines << QStringLiteral("Owner/admin operations are available."); break;
    case AccountLifecycleState::signedIn: break;
    }
    // A missing value is turned into an empty string first, so unset, empty and whitespace-only
    // fields are all skipped by the same test.
    const auto add = [&lines](const char* label, const std::optional<QString>& value) {
        const QString trimmed = value.value_or(QString()).trimmed();
        if (!trimmed.isEmpty())
            lines << QString::fromLatin1(label) + trimmed;
    };
    add("Username: ", profile.username);
    add("Email: ", profile.email);
    add("Phone: ", profile.phone);
    return lines;
}

QString accountBadgeHeader(int count)
{
    // Zero gets the bare heading because the line below it then explains how badges are earned.
    if (count == 0)
        return QStringLiteral("Badges");
    return QString::number(count) + (count == 1 ? QStringLiteral(" badge") : QStringLiteral(" badges"));
}

AccountPanel::AccountPanel(ServiceContainer& services, std::optional<AccountSettingsAction> accountAction,
                           QWidget* parent)
    : QFrame(parent), m_services(services), m_controller(services.find<UserProfileController>()),
      m_accountAction(accountAction), m_serverConfigured(account_ui::serverConfigured(services))
{
    // The server setting was read once in the initializer list, so the buttons of later rebuilds
    // keep using that answer for the life of the panel.
    setObjectName(QStringLiteral("accountPanel"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Queued: a button's own click (Sign out) notifies at once, and the rebuild deletes that button.
    if (m_controller)
        connect(
            m_controller, &ChangeNotifier::changed, this,
            [this] {
                // The rebuild comes first so that the panel shows the new state before a dialog
                // can open over it. The second call is what retries an action that found the
                // profile not yet loaded or busy.
                rebuild();
                runInitialAction();
            },
            Qt::QueuedConnection);
    rebuild();
    runInitialAction();
}

void AccountPanel::setAccountAction(std::optional<AccountSettingsAction> action)
{
    // Setting the same action again must not reopen its dialog, so only a real change clears the
    // handled flag.
    if (action == m_accountAction)
        return;
    m_accountAction = action;
    // Has to be cleared before the call below, which returns at once while the flag is set.
    m_initialActionHandled = false;
    runInitialAction();
}

void AccountPanel::runInitialAction()
{
    // Returning here leaves the flag unset, so the action stays pending and the next controller
    // notification tries again.
    if (m_initialActionHandled || !m_accountAction || !m_controller || !m_controller->loaded() || m_controller->busy())
        return;
    // Set before the timer fires, so that notifications arriving in between cannot queue a second
    // dialog.
    m_initialActionHandled = true;
    // The constructor gets here before the panel can be on screen, so the work waits for the event
    // loop. Everything is tested again then, because the panel may have been hidden or the user
    // signed in meanwhile. Only signup opens a dialog; another action is marked as handled without
    // opening one. Using the panel as context cancels the call if it is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible() || !m_controller || m_accountAction != AccountSettingsAction::signup ||
            m_controller->profile().isSignedIn() || !m_serverConfigured)
            return;
        spawn(showCreateAccountDialog(this, m_controller), "create account");
    });
}

QList<QPushButton*> AccountPanel::actionButtons() const
{
    // Looks the row up by name instead of storing it, since each rebuild replaces it. Without a
    // controller no row is built and the list stays empty.
    QList<QPushButton*> out;
    if (auto* row = findChild<QWidget*>(QStringLiteral("accountActions")))
        out = row->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
    return out;
}

void AccountPanel::rebuild()
{
    // Deleted at once, not with deleteLater(), so that lookups by object name, as in
    // actionButtons(), cannot find a widget of the old content. The price is that rebuild() must
    // not run inside a signal of one of those widgets, hence the queued connection. On the first
    // call the pointer is null and the delete does nothing.
    delete m_content;
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_layout->addWidget(m_content);
    // The controller is held in a QPointer and may be missing or already destroyed; the sections
    // below use it without testing, so this check guards them all.
    if (!m_controller)
        return;
    const UserAccessProfile& profile = m_controller->profile();
    column->addWidget(stateSummary(m_content));
    column->addWidget(badgeSummary(m_content));
    if (profile.isSignedIn())
        column->addWidget(actionsRow(m_content));
    else
        column->addWidget(signInPrompt(m_content, m_controller->busy()));
    // When signed out, the error lands between the sign-in prompt and the action buttons; when
    // signed in, it comes below them.
    if (const auto& error = m_controller->lastError()) {
        auto* label = account_ui::plainText(*error, m_content);
        label->setObjectName(QStringLiteral("accountLastError"));
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, AppTheme::active().scheme.error);
        label->setPalette(pal);
        column->addWidget(label);
    }
    if (!profile.isSignedIn())
        column->addWidget(actionsRow(m_content));
    // A child given to a parent that is already on screen is not visible right away, so a rebuild
    // of an open panel shows it explicitly. During construction this only lets it appear together
    // with the panel.
    m_content->show();
}

QWidget* AccountPanel::stateSummary(QWidget* parent)
{
    const UserAccessProfile& profile = m_controller->profile();
    auto* box = new AccountToneBox(AccountBoxTone::surface, parent);
    box->setObjectName(QStringLiteral("accountStateSummary"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    // Empty when the stored configuration yields no preset; a ringed icon then stands in, with a
    // different glyph for admins.
    const auto preset = avatarPresetIndexFromJson(profile.avatarConfigJson);
    QWidget* avatar = preset ? static_cast<QWidget*>(new ProfileAvatarAtlas(*preset, 52, box))
                             : new AccountGlyph(profile.isAdmin ? QStringLiteral("admin_panel_settings")
                                                                : QStringLiteral("person"),
                                                24, true, box);
    avatar->setObjectName(QStringLiteral("accountAvatar"));
    row->addWidget(avatar, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = account_ui::plainText(profile.effectiveDisplayName(), box, false, true);
    name->setObjectName(QStringLiteral("accountDisplayName"));
    auto* state = account_ui::plainText(profile.accountStateLabel(), box);
    state->setObjectName(QStringLiteral("accountStateLabel"));
    auto* details = account_ui::plainText(accountDetailLines(profile).join(QLatin1Char('\n')), box, true);
    details->setObjectName(QStringLiteral("accountDetailLines"));
    // Hiding the empty label takes it out of the layout, so it leaves no blank line or spacing
    // under the state.
    details->setVisible(!details->text().isEmpty());
    texts->addWidget(name);
    texts->addWidget(state);
    texts->addWidget(details);
    row->addLayout(texts, 1);
    return box;
}

QWidget* AccountPanel::badgeSummary(QWidget* parent)
{
    const bool anonymous = !m_controller->profile().isSignedIn();
    std::vector<UserAchievement> achievements;
    // The badges are read afresh on each rebuild; the panel listens to the profile controller
    // only, so a change in the repository alone does not redraw them. A missing repository looks
    // the same as having no badges.
    if (auto* repository = m_services.find<AchievementRepository>())
        achievements = repository->achievements();
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("accountBadgeSummary"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* headerRow = new QHBoxLayout;
    headerRow->setSpacing(6);
    headerRow->addWidget(new AccountGlyph(QStringLiteral("emoji_events"), 20, false, box));
    // Counts all achievements, not just the chips shown: with 7 of them the header says "7 badges"
    // above three chips.
    auto* header = account_ui::plainText(accountBadgeHeader(int(achievements.size())), box, false, true);
    header->setObjectName(QStringLiteral("accountBadgeHeader"));
    headerRow->addWidget(header, 1);
    column->addLayout(headerRow);
    if (achievements.empty()) {
        // With no badges the chips are replaced by one line: how to earn them when signed in, an
        // invitation to sign in when a server is configured, and otherwise the reason why there is
        // no account to sign in to.
        auto* line = account_ui::plainText(
            anonymous ? (accountServerConfigured(m_services)
                             ? QStringLiteral("Sign in to earn persistent account badges.")
                             // Badges belong to an account, and this build can have none.
                             : QStringLiteral("Badges are earned with an account. ") + noAccountServerText())
                      : QStringLiteral("Earn badges by playing games, completing lessons, building streaks, and "
                                       "contributing corrections."),
            box, true);
        line->setObjectName(QStringLiteral("accountBadgeLine"));
        column->addWidget(line);
        return box;
    }
    auto* chips = new QWidget(box);
    auto* flow = new FlowLayout(chips, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    // Takes the first three in the order the repository returns them. Both arguments of std::min
    // must have the same type, hence the explicit size_t.
    for (size_t i = 0; i < std::min<size_t>(3, achievements.size()); ++i) {
        auto* chip = new AccountToneBox(AccountBoxTone::chip, chips);
        chip->setObjectName(QStringLiteral("accountBadgeChip"));
        auto* chipRow = new QHBoxLayout(chip);
        chipRow->setContentsMargins(8, 3, 10, 3);
        chipRow->setSpacing(4);
        chipRow->addWidget(new AccountGlyph(QStringLiteral("emoji_events"), 14, false, chip));
        auto* title = account_ui::plainText(achievements[i].title, chip, true);
        // Keeps a title on one line, so the flow layout moves whole chips to the next row instead
        // of breaking their text.
        title->setWordWrap(false);
        title->setObjectName(QStringLiteral("accountBadgeTitle"));
        chipRow->addWidget(title);
        flow->addWidget(chip);
    }
    column->addWidget(chips);
    // Badges can exist on the device without an account, so a signed-out user who has some is told
    // to sign in before changing devices.
    if (anonymous) {
        auto* line = account_ui::plainText(QStringLiteral("Sign in or create a free account before migrating devices."),
                                           box, true);
        line->setObjectName(QStringLiteral("accountBadgeLine"));
        column->addWidget(line);
    }
    return box;
}

QWidget* AccountPanel::signInPrompt(QWidget* parent, bool busy)
{
    auto* box = new AccountToneBox(AccountBoxTone::prompt, parent);
    box->setObjectName(QStringLiteral("accountSignInPrompt"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    column->addWidget(account_ui::plainText(QStringLiteral("Sign in with your email"), box, false, true));
    column->addWidget(
        account_ui::plainText(QStringLiteral("Use an email sign-in code if you forgot your username or password."), box));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* email = accountActionButton(QStringLiteral("Email sign-in"), QStringLiteral("emailSignInButton"),
                                      AppButton::Style::filled, box);
    auto* password = accountActionButton(QStringLiteral("Password sign-in"), QStringLiteral("passwordSignInButton"),
                                         AppButton::Style::text, box);
    // Without a server every sign-in would fail only after a form was typed.
    email->setEnabled(!busy && m_serverConfigured);
    password->setEnabled(!busy && m_serverConfigured);
    row->addWidget(email);
    row->addWidget(password);
    row->addStretch(1);
    column->addLayout(row);
    // The dialog belongs to the panel, not to this box, because a rebuild may delete the box while
    // the dialog is still open.
    connect(email, &QPushButton::clicked, this, [this] { spawn(showEmailSignInDialog(this, m_controller), "email sign-in"); });
    connect(password, &QPushButton::clicked, this, [this] { spawn(showSignInDialog(this, m_controller), "sign-in"); });
    return box;
}

QWidget* AccountPanel::actionsRow(QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("accountActions"));
    auto* flow = new FlowLayout(row, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->setAlignment(Qt::AlignRight);
    const bool busy = m_controller->busy();
    // Adds one button. It is disabled while the controller is busy, and also without a server if
    // needsServer is set. The references it captures are used only during this call; what outlives
    // it is the run handler, which captures just the panel.
    const auto add = [&](const QString& text, const QString& name, bool needsServer, auto run) {
        auto* button = accountActionButton(text, name, AppButton::Style::outlined, row);
        button->setEnabled(!busy && (!needsServer || m_serverConfigured));
        connect(button, &QPushButton::clicked, this, run);
        flow->addWidget(button);
    };
    if (!m_controller->profile().isSignedIn()) {
        add(QStringLiteral("Create free account"), QStringLiteral("createAccountButton"), true,
            [this] { spawn(showCreateAccountDialog(this, m_controller), "create account"); });
        add(QStringLiteral("Recover account"), QStringLiteral("recoverAccountButton"), true,
            [this] { spawn(showRecoveryDialog(this, m_controller), "recover account"); });
        // Signed out, the row ends here with two buttons; the four below need a profile to work
        // on.
        return row;
    }
    // The controller may be gone by the time of the click, so the handler tests it again. It also
    // reads the profile then, so the dialog starts from current data, not from that of the last
    // rebuild.
    add(QStringLiteral("Edit profile"), QStringLiteral("editProfileButton"), false, [this] {
        if (m_controller)
            spawn(showEditProfileDialog(this, m_controller, m_controller->profile()), "edit profile");
    });
    add(QStringLiteral("Refresh status"), QStringLiteral("refreshStatusButton"), false, [this] {
        if (m_controller)
            spawn(m_controller->load(), "profile refresh");
    });
    add(QStringLiteral("Change password"), QStringLiteral("changePasswordButton"), false, [this] {
        if (m_controller)
            spawn(showChangePasswordDialog(this, m_controller, m_controller->profile()), "change password");
    });
    add(QStringLiteral("Sign out"), QStringLiteral("signOutButton"), false, [this] {
        if (m_controller)
            spawn(m_controller->reset(), "sign out");
    });
    return row;
}

} // namespace zyv

#include "moc_account_panel.cpp"
