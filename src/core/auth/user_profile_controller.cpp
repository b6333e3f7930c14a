/*
 * Runs account operations through the remote account service and publishes the outcome as one
 * in-memory profile with loaded, busy and error state. Sign-in style calls go through begin, then
 * signedInBy, which ends in adopt or fail; challenge requests end in finish or fail and leave the
 * profile alone. Loading and saving a profile skip the busy and error state and notify once, after
 * the service has answered. Since the controller may be destroyed while a request is suspended,
 * code after an await reaches it only through a checked QPointer.
 */
#include "core/auth/user_profile_controller.h"

#include "platform/log/log_categories.h"

#include <QDebug>

namespace zyv {

namespace {
// The accepted discuss statuses, matched exactly and with case: "restricted" passes, "Restricted"
// does not.
const QStringList kDiscussStatuses{QStringLiteral("clear"), QStringLiteral("restricted"),
                                   QStringLiteral("suspended")};
} // namespace

UserProfileController::UserProfileController(std::shared_ptr<RemoteAccountService> service)
    : m_service(std::move(service))
{
}

void UserProfileController::begin()
{
    m_busy = true;
    m_lastError.reset();
    notifyListeners();
}

// Error text and busy flag are both set before the one notification, so a listener never reads a
// finished operation without its error.
void UserProfileController::fail(const std::exception& error)
{
    m_lastError = errorText(error);
    m_busy = false;
    notifyListeners();
}

// Marks the profile as loaded too, so a sign-in that succeeds before any load still gives owner
// checks a known profile.
void UserProfileController::adopt(UserAccessProfile profile)
{
    m_profile = std::move(profile);
    m_loaded = true;
    finish();
}

void UserProfileController::finish()
{
    m_busy = false;
    notifyListeners();
}

// The service's task is created after `begin`, so listeners see `busy` before any request.
QCoro::Task<> UserProfileController::signedInBy(QPointer<UserProfileController> self,
                                                QCoro::Task<UserAccessProfile> call)
{
    // Declared outside the try block so that the result outlives it and adopt runs outside the
    // catch's reach.
    std::optional<UserAccessProfile> profile;
    try {
        profile = co_await std::move(call);
    } catch (const std::exception& error) {
        if (self)
            self->fail(error);
        // Rethrown even when the controller is gone, because the awaiting caller still needs the
        // failure; lastError is only the copy for listeners.
        throw;
    }
    if (self)
        self->adopt(std::move(*profile));
}

// Static like signedInBy, so the coroutine frame holds a QPointer and not a bare this. Success
// calls finish and not adopt, since a challenge signs nobody in.
template <typename Challenge>
QCoro::Task<Challenge> UserProfileController::challengeBy(QPointer<UserProfileController> self,
                                                          QCoro::Task<Challenge> call)
{
    std::optional<Challenge> challenge;
    try {
        challenge = co_await std::move(call);
    } catch (const std::exception& error) {
        if (self)
            self->fail(error);
        throw;
    }
    if (self)
        self->finish();
    // The frame owns the challenge, so the caller receives it even if the controller was destroyed
    // during the request.
    co_return *challenge;
}

UserProfileController::~UserProfileController()
{
    if (m_service)
        m_service->close();
}

QCoro::Task<> UserProfileController::load()
{
    QPointer<UserProfileController> self(this);
    // This copy keeps the service alive across the await if the controller, and with it m_service,
    // is destroyed meanwhile.
    std::shared_ptr<RemoteAccountService> service = m_service;
    UserAccessProfile profile = co_await service->loadProfile();
    if (!self)
        co_return;
    // Busy and lastError stay as they were, so an error reported by an earlier reset survives a
    // load.
    self->m_profile = std::move(profile);
    self->m_loaded = true;
    self->notifyListeners();
}

QCoro::Task<> UserProfileController::signIn(QString usernameOrDisplayName, QString password)
{
    // This is a plain function, not a coroutine: begin runs in the caller's own call. It must
    // precede the service call, because a QCoro task starts running as soon as it is created.
    begin();
    return signedInBy(this, m_service->signIn(std::move(usernameOrDisplayName), std::move(password)));
}

QCoro::Task<AccountMagicLinkChallenge> UserProfileController::requestMagicLink(QString email)
{
    begin();
    return challengeBy(this, m_service->requestMagicLink(std::move(email)));
}

QCoro::Task<> UserProfileController::confirmMagicLink(QString code, QString email)
{
    begin();
    return signedInBy(this, m_service->confirmMagicLink(std::move(code), std::move(email)));
}

QCoro::Task<> UserProfileController::createAccount(QString displayName, QString contact, QString password,
                                                   QString username)
{
    begin();
    return signedInBy(this, m_service->createAccount(std::move(displayName), std::move(contact), std::move(password),
                                                     std::move(username)));
}

QCoro::Task<AccountRecoveryChallenge> UserProfileController::requestPasswordRecovery(QString identifier)
{
    begin();
    return challengeBy(this, m_service->requestPasswordRecovery(std::move(identifier)));
}

QCoro::Task<> UserProfileController::confirmPasswordRecovery(QString code, QString identifier, QString newPassword)
{
    begin();
    return signedInBy(this, m_service->confirmPasswordRecovery(std::move(code), std::move(identifier),
                                                               std::move(newPassword)));
}

QCoro::Task<> UserProfileController::changePasswordWithCurrentPassword(QString currentPassword, QString newPassword)
{
    begin();
    return signedInBy(this,
                      m_service->changePasswordWithCurrentPassword(std::move(currentPassword), std::move(newPassword)));
}

QCoro::Task<AccountRecoveryChallenge> UserProfileController::requestPasswordChangeCode(QString email)
{
    begin();
    return challengeBy(this, m_service->requestPasswordChangeCode(std::move(email)));
}

QCoro::Task<> UserProfileController::changePasswordWithCode(QString code, QString newPassword)
{
    begin();
    return signedInBy(this, m_service->changePasswordWithCode(std::move(code), std::move(newPassword)));
}

QCoro::Task<> UserProfileController::updateProfile(ProfileEdit edit)
{
    QPointer<UserProfileController> self(this);
    std::shared_ptr<RemoteAccountService> service = m_service;
    UserAccessProfile::Changes changes;
    changes.avatarConfigJson = std::move(edit.avatarConfigJson);
    changes.displayName = std::move(edit.displayName);
    changes.email = std::move(edit.email);
    changes.phone = std::move(edit.phone);
    changes.profileVisibility = std::move(edit.profileVisibility);
    changes.socialLinksJson = std::move(edit.socialLinksJson);
    // Edits apply to a copy. If saveProfile throws, the exception leaves before the assignments
    // below, so m_profile keeps its old value and nobody is notified.
    const UserAccessProfile edited = m_profile.copyWith(changes);
    co_await service->saveProfile(edited);
    if (!self)
        co_return;
    self->m_profile = edited;
    self->m_loaded = true;
    self->notifyListeners();
}

QCoro::Task<> UserProfileController::reset()
{
    QPointer<UserProfileController> self(this);
    std::shared_ptr<RemoteAccountService> service = m_service;
    begin();
    m_profile = UserAccessProfile::signedOut();
    // Kept in the frame because the controller may be gone by the time the error arrives; it is
    // copied to lastError only after the check below.
    std::optional<QString> failure;
    try {
        co_await service->clearProfile();
    } catch (const std::exception& error) {
        qCWarning(lcServices) << "account: sign-out could not remove the stored sign-in:" << error.what();
        failure = errorText(error);
    }
    if (!self)
        co_return;
    self->m_lastError = failure;
    // Set after a failed removal as well: the profile shown is anonymous either way, and that
    // counts as known.
    self->m_loaded = true;
    self->finish();
}

void UserProfileController::applyDiscussStatus(const std::optional<QString>& userId, const QString& status)
{
    // Both ids must be present and equal, so a status for another account, or one arriving after
    // sign-out, is dropped.
    if (!userId || !m_profile.userId || *userId != *m_profile.userId)
        return;
    // Unknown and unchanged values return without notifying. With "clear" held, "restricted" is
    // applied once and a second "restricted" does nothing. The change stays in memory; nothing is
    // saved here.
    if (!kDiscussStatuses.contains(status) || status == m_profile.discussStatus)
        return;
    UserAccessProfile::Changes changes;
    changes.discussStatus = status;
    m_profile = m_profile.copyWith(changes);
    notifyListeners();
}

} // namespace zyv

#include "moc_user_profile_controller.cpp"
