#pragma once

#include "core/access/user_access_profile.h"
#include "core/auth/remote_account_service.h"
#include "platform/notify/change_notifier.h"

#include <QCoroTask>
#include <QPointer>

#include <memory>
#include <optional>

namespace zyv {

// Who is signed in: the one source every screen and owner check reads. It runs the account
// service's operations for the screens and notifies at the start and at the end of each, so a
// screen can show `busy` and then the outcome. Owner checks treat the profile as unknown until it
// is loaded.
class UserProfileController final : public ChangeNotifier {
    Q_OBJECT
public:
    explicit UserProfileController(std::shared_ptr<RemoteAccountService> service);
    // Closes the service: a request still running may outlive the controller, never the user
    // database its cache reads.
    ~UserProfileController() override;

    const UserAccessProfile& profile() const { return m_profile; }
    bool loaded() const { return m_loaded; }
    bool busy() const { return m_busy; }
    // The text of the last failed operation; cleared when the next operation starts.
    const std::optional<QString>& lastError() const { return m_lastError; }
    RemoteAccountService& service() const { return *m_service; }
    bool serverConfigured() const { return m_service->serverConfigured(); }

    // Never fails.
    QCoro::Task<> load();
    QCoro::Task<> signIn(QString usernameOrDisplayName, QString password);
    QCoro::Task<AccountMagicLinkChallenge> requestMagicLink(QString email);
    QCoro::Task<> confirmMagicLink(QString code, QString email);
    QCoro::Task<> createAccount(QString displayName, QString contact, QString password, QString username);
    QCoro::Task<AccountRecoveryChallenge> requestPasswordRecovery(QString identifier);
    QCoro::Task<> confirmPasswordRecovery(QString code, QString identifier, QString newPassword);
    QCoro::Task<> changePasswordWithCurrentPassword(QString currentPassword, QString newPassword);
    QCoro::Task<AccountRecoveryChallenge> requestPasswordChangeCode(QString email);
    QCoro::Task<> changePasswordWithCode(QString code, QString newPassword);

    struct ProfileEdit {
        std::optional<QString> avatarConfigJson;
        std::optional<QString> displayName;
        std::optional<QString> email;
        std::optional<QString> phone;
        std::optional<QString> profileVisibility;
        std::optional<QString> socialLinksJson;
    };
    // Saves the edited copy; a failure passes to the caller and changes nothing here.
    QCoro::Task<> updateProfile(ProfileEdit edit);
    // Signs out on this device. Never fails: the profile is anonymous at once, and a token that the
    // credential store kept is reported in `lastError` (the next load tries again).
    QCoro::Task<> reset();
    void applyDiscussStatus(const std::optional<QString>& userId, const QString& status);

private:
    void begin();
    void fail(const std::exception& error);
    void adopt(UserAccessProfile profile);
    void finish();

    static QCoro::Task<> signedInBy(QPointer<UserProfileController> self, QCoro::Task<UserAccessProfile> call);
    template <typename Challenge>
    static QCoro::Task<Challenge> challengeBy(QPointer<UserProfileController> self, QCoro::Task<Challenge> call);

    std::shared_ptr<RemoteAccountService> m_service;
    UserAccessProfile m_profile = UserAccessProfile::signedOut();
    bool m_loaded = false;
    bool m_busy = false;
    std::optional<QString> m_lastError;
};

} // namespace zyv
