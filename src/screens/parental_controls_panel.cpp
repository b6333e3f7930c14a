/*
 * Puts each change to the parental lock behind a password question and keeps the switches in line
 * with the controller. A click starts a coroutine that asks through an account form, hands the
 * answer to ParentalControlsController and reports a wrong password or an error in a snack bar.
 * The stored state lives in the controller, whose change signal runs refresh to copy it back into
 * the widgets. The coroutines are static and take the panel as a QPointer, because it can be
 * destroyed while a dialog or a request is pending.
 */
#include "screens/parental_controls_panel.h"

#include "core/auth/user_profile_controller.h"
#include "core/parental/parental_controls_controller.h"
#include "platform/async/spawn.h"
#include "screens/read_settings_panel.h"
#include "screens/settings_group.h"
#include "shared/widgets/app_button.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zyv {

namespace {

// Shared by the flows that disable the controls, set a limit and change the password, so a refused
// password reads the same in all three.
const QString kIncorrectParentalPassword = QStringLiteral("Incorrect parental password.");
const QString kParentalResetFailedText = QStringLiteral("Parental password reset failed.");

void showParentalMessage(const QPointer<ParentalControlsPanel>& panel, const QString& text)
{
    // Callers get here after a co_await, when the panel may be gone; the QPointer is then null and
    // the message is dropped.
    if (panel)
        SnackBarHost::show(panel, text);
}

// Turns a switch position into a change that sets one field and leaves the others as
// ParentalLimitChange constructs them. Index 2 with true gives discussRead = true. Positions
// outside 0 to 2 fall to discussWrite, so callers must pass 0 to 3.
ParentalLimitChange limitChangeAt(int index, bool value)
{
    ParentalLimitChange change;
    switch (index) {
    case 0: change.play = value; break;
    case 1: change.learn = value; break;
    case 2: change.discussRead = value; break;
    default: change.discussWrite = value; break;
    }
    return change;
}

// The dialog's answer, or none; the panel is the dialog's context.
QCoro::Task<std::optional<QString>> askParentalPassword(QPointer<ParentalControlsPanel> panel, QString title,
                                                        QString action, bool confirm)
{
    // The answer holds the texts in field order. The password is field 0 with or without
    // confirmation, and the confirming text serves the form's check alone, so it is not returned.
    const auto answer = co_await askAccountForm(panel.data(), parentalPasswordDialogSpec(title, action, confirm));
    if (!answer)
        co_return std::nullopt;
    co_return answer->at(0);
}

} // namespace

AccountFormSpec parentalPasswordDialogSpec(const QString& title, const QString& action, bool includeConfirmation)
{
    AccountFormSpec spec{QStringLiteral("parentalPasswordDialog"),
                         title,
                         {},
                         {{QStringLiteral("Password"), QStringLiteral("parentalPassword"), true}},
                         action,
                         420,
                         {}};
    if (includeConfirmation) {
        spec.fields.push_back({QStringLiteral("Confirm password"), QStringLiteral("parentalConfirm"), true});
        // The check compares fields 0 and 1, so the confirmation has to stay second. Without
        // confirmation the check is left empty.
        spec.check = [](const QStringList& v) { return passwordsMismatch(v, 0, 1); };
    }
    return spec;
}

ParentalControlsPanel::ParentalControlsPanel(ServiceContainer& services, QWidget* parent)
    : QWidget(parent), m_controls(services.find<ParentalControlsController>()),
      m_profiles(services.find<UserProfileController>()), m_serverConfigured(account_ui::serverConfigured(services))
{
    setObjectName(QStringLiteral("parentalControlsPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(6);
    m_enable = new QCheckBox(QStringLiteral("Enable parental controls"), this);
    m_enable->setObjectName(QStringLiteral("parentalEnableSwitch"));
    layout->addWidget(m_enable);
    m_subtitle = account_ui::plainText(QString(), this, true);
    m_subtitle->setObjectName(QStringLiteral("parentalSubtitle"));
    m_subtitle->setContentsMargins(24, 0, 0, 0);
    m_subtitle->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_subtitle);

    m_limitsGroup = new SettingsGroup(QStringLiteral("Section limits"), QStringLiteral("block"), false, this, true);
    m_limitsGroup->setObjectName(QStringLiteral("parentalLimitsGroup"));
    auto* limits = new QWidget(m_limitsGroup);
    limits->setLayout(new QVBoxLayout);
    limits->layout()->setContentsMargins(0, 0, 0, 0);
    // The order is a contract: limitChangeAt and the values array in refresh use the same
    // positions, so a new or moved switch has to be changed in all three places.
    m_limits = {settingsSwitch(limits, QStringLiteral("parentalBlockPlay"), QStringLiteral("Disable Play")),
                settingsSwitch(limits, QStringLiteral("parentalBlockLearn"), QStringLiteral("Disable Learn")),
                settingsSwitch(limits, QStringLiteral("parentalBlockDiscussRead"), QStringLiteral("Disable Discuss read")),
                settingsSwitch(limits, QStringLiteral("parentalBlockDiscussWrite"), QStringLiteral("Disable Discuss write"),
                               QStringLiteral("Stored for the future write UI."))};
    m_limitsGroup->addWidget(limits);
    auto* buttons = new QWidget(m_limitsGroup);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 4, 0, 0);
    row->addStretch(1);
    m_reset = new AppButton(QStringLiteral("Reset password"), QStringLiteral("lock_open"), AppButton::Style::text, buttons);
    m_reset->setObjectName(QStringLiteral("parentalResetPassword"));
    m_change = new AppButton(QStringLiteral("Change password"), QStringLiteral("vpn_key"), AppButton::Style::text, buttons);
    m_change->setObjectName(QStringLiteral("parentalChangePassword"));
    row->addWidget(m_reset);
    row->addWidget(m_change);
    m_limitsGroup->addWidget(buttons);
    layout->addWidget(m_limitsGroup);

    // Without a controller the panel stays disabled, and returning here leaves its signals
    // unconnected. That also keeps refresh, which dereferences m_controls, from running.
    if (!m_controls) {
        setEnabled(false);
        return;
    }
    auto* controls = m_controls;
    // A click asks first: the switch keeps showing the stored state until the controller changes.
    connect(m_enable, &QCheckBox::clicked, this, [this, controls](bool on) {
        // Qt has already flipped the box when clicked arrives, so refresh puts the stored value
        // back while the argument keeps the wanted one. Ticking a box that is off passes true and
        // shows it unticked again until the controller reports the change. setChecked does not
        // emit clicked, so this cannot loop.
        refresh();
        spawn(toggleControls(this, controls, on), "parental toggle");
    });
    for (size_t i = 0; i < m_limits.size(); ++i)
        connect(m_limits[i], &QCheckBox::clicked, this, [this, controls, i](bool on) {
            // As with the main switch, the flip is undone before the question; the captured i is
            // the position that limitChangeAt maps to a section.
            refresh();
            spawn(setSectionLimit(this, controls, int(i), on), "parental limit");
        });
    connect(m_change, &QPushButton::clicked, this, [this, controls] { spawn(changePassword(this, controls), "parental change"); });
    connect(m_reset, &QPushButton::clicked, this,
            [this, controls] { spawn(resetPassword(this, controls, m_profiles), "parental reset"); });
    // The flows do not set the switches themselves after a success; new values reach them through
    // this signal. The direct call that follows covers the state at construction.
    connect(m_controls, &ChangeNotifier::changed, this, &ParentalControlsPanel::refresh);
    refresh();
}

QString ParentalControlsPanel::subtitle() const { return m_subtitle->text(); }

void ParentalControlsPanel::refresh()
{
    const auto& c = *m_controls;
    const bool on = c.enabled();
    m_enable->setChecked(on);
    // Locked until the controller has loaded, so the main switch cannot start a flow on state that
    // has not been read yet.
    m_enable->setEnabled(c.loaded());
    m_subtitle->setText(on ? QStringLiteral("Password required to disable controls.")
                           : QStringLiteral("Set a password before limiting sections."));
    // Listed in the order of m_limits; another order would show one section's limit on another
    // section's switch.
    const bool values[] = {c.blockPlay(), c.blockLearn(), c.blockDiscussRead(), c.blockDiscussWrite()};
    for (size_t i = 0; i < m_limits.size(); ++i) {
        m_limits[i]->setChecked(values[i]);
        m_limits[i]->setEnabled(on);
    }
    // A reset proves an account by e-mail: without a server it cannot run.
    m_reset->setEnabled(c.loaded() && m_serverConfigured);
    m_change->setEnabled(on);
    // The group is folded once, on the first refresh after loading: open if the controls are on,
    // closed if not. Later refreshes leave it alone, so changing a limit does not undo the user's
    // own folding.
    if (c.loaded() && !m_expansionSet) {
        m_expansionSet = true;
        m_limitsGroup->setExpanded(on);
    }
}

// Turning on asks for a new password with confirmation, and enable reports a refusal by exception;
// turning off asks for the existing password, and disable reports by its bool. Cancelling either
// dialog changes nothing. The controls pointer is used after the waits, so the controller must
// outlive the flow.
QCoro::Task<> ParentalControlsPanel::toggleControls(QPointer<ParentalControlsPanel> self,
                                                    ParentalControlsController* controls, bool on)
{
    if (on) {
        const auto password = co_await askParentalPassword(self, QStringLiteral("Set parental password"),
                                                           QStringLiteral("Enable"), true);
        if (!password)
            co_return;
        try {
            co_await controls->enable(*password);
        } catch (const ParentalControlsException& e) {
            showParentalMessage(self, e.message());
        }
        co_return;
    }
    const auto password =
        co_await askParentalPassword(self, QStringLiteral("Disable parental controls"), QStringLiteral("Disable"), false);
    if (!password)
        co_return;
    // A refusal needs no repair of the switch, since the click handler has already put the stored
    // value back.
    if (!co_await controls->disable(*password))
        showParentalMessage(self, kIncorrectParentalPassword);
}

QCoro::Task<> ParentalControlsPanel::setSectionLimit(QPointer<ParentalControlsPanel> self,
                                                     ParentalControlsController* controls, int index, bool value)
{
    const auto password =
        co_await askParentalPassword(self, QStringLiteral("Parental password"), QStringLiteral("Continue"), false);
    if (!password)
        co_return;
    // setBlocked takes no password, so this check is what stands between the click and the change
    // and must come first.
    if (!co_await controls->verifyPassword(*password)) {
        showParentalMessage(self, kIncorrectParentalPassword);
        co_return;
    }
    co_await controls->setBlocked(limitChangeAt(index, value));
}

QCoro::Task<> ParentalControlsPanel::changePassword(QPointer<ParentalControlsPanel> self,
                                                    ParentalControlsController* controls)
{
    const auto current = co_await askParentalPassword(self, QStringLiteral("Current parental password"),
                                                      QStringLiteral("Continue"), false);
    // The second dialog needs the panel as its context, so the flow also ends if the panel went
    // away during the first. The current password is not judged until both answers are in.
    if (!current || !self)
        co_return;
    const auto next =
        co_await askParentalPassword(self, QStringLiteral("New parental password"), QStringLiteral("Save"), true);
    if (!next)
        co_return;
    try {
        // False means the current password was wrong; other refusals arrive as an exception with
        // their own text.
        const bool changed = co_await controls->changePassword(*current, *next);
        showParentalMessage(self, changed ? QStringLiteral("Parental password updated.") : kIncorrectParentalPassword);
    } catch (const ParentalControlsException& e) {
        showParentalMessage(self, e.message());
    }
}

QCoro::Task<> ParentalControlsPanel::resetPassword(QPointer<ParentalControlsPanel> self,
                                                   ParentalControlsController* controls,
                                                   QPointer<UserProfileController> profiles)
{
    if (!profiles)
        co_return;
    // A missing address and one of blanks both become empty here and lead to the question below.
    QString email = profiles->profile().email.value_or(QString()).trimmed();
    if (email.isEmpty()) {
        const auto asked = co_await askAccountForm(self.data(), emailSignInRequestDialogSpec());
        if (!asked || asked->at(0).trimmed().isEmpty() || !self)
            co_return;
        email = asked->at(0).trimmed();
    }
    bool failed = false;
    try {
        // Checked again because the controller may have gone while the address was being asked
        // for.
        if (!profiles)
            co_return;
        const AccountMagicLinkChallenge challenge = co_await profiles->requestMagicLink(email);
        if (!self)
            co_return;
        const auto code =
            co_await askAccountForm(self.data(), emailSignInCodeDialogSpec(email, challenge.deliveryHint, challenge.debugCode));
        if (!code || !self || !profiles)
            co_return;
        // The code has to be confirmed before mayReset is read; an earlier check would judge a
        // mailbox that is not yet proven.
        co_await profiles->confirmMagicLink(code->at(0), email);
        if (!self)
            co_return;
        // The proven mailbox must belong to the account that set the lock.
        if (!controls->mayReset()) {
            // The flag sends this refusal and a thrown error to the same message at the end,
            // whereas a cancelled dialog returns without one.
            failed = true;
        } else {
            const auto next =
                co_await askParentalPassword(self, QStringLiteral("New parental password"), QStringLiteral("Reset"), true);
            if (!next)
                co_return;
            co_await controls->resetPasswordAfterVerifiedAccount(*next);
            showParentalMessage(self, QStringLiteral("Parental password reset."));
        }
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed)
        showParentalMessage(self, kParentalResetFailedText);
}

} // namespace zyv

#include "moc_parental_controls_panel.cpp"
