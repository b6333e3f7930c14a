#pragma once

#include "core/parental/parental_password_hash.h"
#include "platform/errors/user_facing_error.h"
#include "platform/json/json.h"
#include "platform/notify/change_notifier.h"

#include <QCoroTask>
#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

namespace zyv {

class Preferences;

// The one refusal of the parental controls: "Password cannot be empty.".
class ParentalControlsException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// The limits a change sets; an absent one keeps its current value.
struct ParentalLimitChange {
    std::optional<bool> play;
    std::optional<bool> learn;
    std::optional<bool> discussRead;
    std::optional<bool> discussWrite;
};

// The parental lock: on or off, its password hash and four section limits. They are kept in a
// sealed lock record of their own ("parental_lock.json" beside the preferences file), which the
// lock trusts over the copy under "parental." in the preferences: a missing, damaged or edited
// record keeps the lock on with every limit, until the parent's password (or a reset through the
// account) writes it anew. Passwords are trimmed before they are hashed or compared, and hashed
// with a salted slow function off the UI thread. Operations that write run one at a time, each
// hashing first and then writing every entry in one save, so no save can show the lock on without
// its password.
class ParentalControlsController final : public ChangeNotifier {
    Q_OBJECT
public:
    static constexpr const char* kEnabledKey = "parental.enabled";
    static constexpr const char* kPasswordHashKey = "parental.passwordHash";
    static constexpr const char* kBlockPlayKey = "parental.blockPlay";
    static constexpr const char* kBlockLearnKey = "parental.blockLearn";
    static constexpr const char* kBlockDiscussReadKey = "parental.blockDiscussRead";
    static constexpr const char* kBlockDiscussWriteKey = "parental.blockDiscussWrite";
    static constexpr const char* kResetRequestedAtKey = "parental.resetRequestedAt";
    static constexpr const char* kResetAttemptsKey = "parental.resetAttempts";
    // The account that set the password: only that account may reset it by e-mail.
    static constexpr const char* kOwnerUserIdKey = "parental.ownerUserId";
    // Set once a lock record was written: from then on a record gone missing keeps the lock on.
    static constexpr const char* kLockRecordKey = "parental.lockRecord";
    static constexpr const char* kLockRecordFile = "parental_lock.json";

    explicit ParentalControlsController(Preferences& preferences, int iterations = kParentalHashIterations,
                                        QObject* parent = nullptr);
    ~ParentalControlsController() override;

    bool loaded() const { return m_loaded; }
    // Where the lock record lives.
    QString lockRecordPath() const;
    bool enabled() const { return m_state.enabled; }
    const QString& passwordHash() const { return m_state.passwordHash; }
    bool blockPlay() const { return m_state.blockPlay; }
    bool blockLearn() const { return m_state.blockLearn; }
    bool blockDiscussRead() const { return m_state.blockDiscussRead; }
    bool blockDiscussWrite() const { return m_state.blockDiscussWrite; }
    const std::optional<QString>& ownerUserId() const { return m_state.ownerUserId; }

    // Who is signed in now (none when anonymous): recorded as the owner by every new password.
    void setCurrentUserSource(std::function<std::optional<QString>()> source);

    QCoro::Task<> load();
    // Throws ParentalControlsException for a blank password, changing nothing.
    QCoro::Task<> enable(QString password);
    QCoro::Task<bool> disable(QString password);
    // False while no password is stored, the empty input included.
    QCoro::Task<bool> verifyPassword(QString password);
    // Throws ParentalControlsException for a blank new password once the current one is accepted.
    QCoro::Task<bool> changePassword(QString currentPassword, QString newPassword);
    QCoro::Task<> setBlocked(ParentalLimitChange change);
    // Whether the signed-in account is the one that set the password: only it may reset the
    // password by e-mail. A lock set while nobody was signed in has no owner and cannot be reset.
    bool mayReset() const;
    // Only after the owner's account has been proven: the lock is on afterwards, with the new
    // password, and the reset rate-limit entries are gone. Throws ParentalControlsException for a
    // blank password, and "Parental password reset failed." unless `mayReset`, changing nothing.
    QCoro::Task<> resetPasswordAfterVerifiedAccount(QString password);

private:
    struct State {
        bool enabled = false;
        QString passwordHash;
        bool blockPlay = false;
        bool blockLearn = false;
        bool blockDiscussRead = false;
        bool blockDiscussWrite = false;
        std::optional<QString> ownerUserId;
    };
    class Turn;

    // Waits for the operation before it to end; the returned turn ends this one.
    QCoro::Task<Turn> nextTurn();
    QCoro::Task<QString> hashed(QString trimmed) const;
    QCoro::Task<bool> matches(QString trimmed) const;
    // Enable and reset: a new password with the lock on; a reset also checks the owner and clears
    // the reset record.
    QCoro::Task<> lockWithNewPassword(QString password, bool asReset);
    std::optional<QString> currentUser() const;
    // Writes every entry of `next` in one save, then takes it as the state and notifies.
    void save(const State& next, bool clearResetRecord = false);
    State stateFromPreferences() const;
    // The record's state when its seal holds and every value is there.
    static std::optional<State> sealedState(const std::optional<json>& record);
    void writeLockRecord(const State& state) const;

    Preferences& m_preferences;
    int m_iterations;
    bool m_loaded = false;
    State m_state;
    std::function<std::optional<QString>()> m_currentUser;
    QFuture<void> m_lastTurn;
};

} // namespace zyv
