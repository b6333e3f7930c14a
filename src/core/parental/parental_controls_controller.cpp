#include "core/parental/parental_controls_controller.h"

#include "platform/async/off_thread.h"
#include "platform/preferences/preferences.h"

#include <QCoroFuture>
#include <QPointer>
#include <QPromise>

#include <memory>

namespace zyv {

namespace {

const QString kParentalEmptyPassword = QStringLiteral("Password cannot be empty.");
const QString kParentalResetFailed = QStringLiteral("Parental password reset failed.");

QString parentalKey(const char* key) { return QString::fromLatin1(key); }

} // namespace

// One operation's hold on the controller: the next operation starts when the last copy goes.
class ParentalControlsController::Turn {
public:
    Turn()
        : m_promise(new QPromise<void>, [](QPromise<void>* p) {
              p->finish();
              delete p;
          })
    {
        m_promise->start();
    }
    QFuture<void> future() const { return m_promise->future(); }

private:
    std::shared_ptr<QPromise<void>> m_promise;
};

ParentalControlsController::ParentalControlsController(Preferences& preferences, int iterations, QObject* parent)
    : ChangeNotifier(parent), m_preferences(preferences), m_iterations(iterations)
{
}

ParentalControlsController::~ParentalControlsController() = default;

void ParentalControlsController::setCurrentUserSource(std::function<std::optional<QString>()> source)
{
    m_currentUser = std::move(source);
}

std::optional<QString> ParentalControlsController::currentUser() const
{
    auto id = m_currentUser ? m_currentUser() : std::nullopt;
    if (id && id->trimmed().isEmpty())
        return std::nullopt;
    return id;
}

QCoro::Task<ParentalControlsController::Turn> ParentalControlsController::nextTurn()
{
    Turn turn;
    QFuture<void> before = std::exchange(m_lastTurn, turn.future());
    if (before.isValid() && !before.isFinished())
        co_await before;
    co_return turn;
}

QCoro::Task<QString> ParentalControlsController::hashed(QString trimmed) const
{
    const int iterations = m_iterations;
    co_return co_await runOffThread([trimmed, iterations] { return hashParentalPassword(trimmed, iterations); });
}

QCoro::Task<bool> ParentalControlsController::matches(QString trimmed) const
{
    const QString stored = m_state.passwordHash;
    if (stored.isEmpty())
        co_return false;
    co_return co_await runOffThread([stored, trimmed] { return verifyParentalPassword(stored, trimmed); });
}

void ParentalControlsController::save(const State& next, bool clearResetRecord)
{
    {
        Preferences::Batch batch(m_preferences);
        m_preferences.setBool(parentalKey(kEnabledKey), next.enabled);
        m_preferences.setString(parentalKey(kPasswordHashKey), next.passwordHash);
        m_preferences.setBool(parentalKey(kBlockPlayKey), next.blockPlay);
        m_preferences.setBool(parentalKey(kBlockLearnKey), next.blockLearn);
        m_preferences.setBool(parentalKey(kBlockDiscussReadKey), next.blockDiscussRead);
        m_preferences.setBool(parentalKey(kBlockDiscussWriteKey), next.blockDiscussWrite);
        if (next.ownerUserId)
            m_preferences.setString(parentalKey(kOwnerUserIdKey), *next.ownerUserId);
        else
            m_preferences.remove(parentalKey(kOwnerUserIdKey));
        if (clearResetRecord) {
            m_preferences.remove(parentalKey(kResetRequestedAtKey));
            m_preferences.remove(parentalKey(kResetAttemptsKey));
        }
        batch.commit();   // a failed save throws and leaves the state as it was
    }
    m_state = next;
    notifyListeners();
}

QCoro::Task<> ParentalControlsController::load()
{
    QPointer<ParentalControlsController> self(this);
    auto turn = co_await nextTurn();
    if (!self)
        co_return;
    State s;
    s.enabled = m_preferences.getBool(parentalKey(kEnabledKey)).value_or(false);
    s.passwordHash = m_preferences.getString(parentalKey(kPasswordHashKey)).value_or(QString());
    s.blockPlay = m_preferences.getBool(parentalKey(kBlockPlayKey)).value_or(false);
    s.blockLearn = m_preferences.getBool(parentalKey(kBlockLearnKey)).value_or(false);
    s.blockDiscussRead = m_preferences.getBool(parentalKey(kBlockDiscussReadKey)).value_or(false);
    s.blockDiscussWrite = m_preferences.getBool(parentalKey(kBlockDiscussWriteKey)).value_or(false);
    s.ownerUserId = m_preferences.getString(parentalKey(kOwnerUserIdKey));
    m_state = s;
    m_loaded = true;
    notifyListeners();
}

QCoro::Task<> ParentalControlsController::enable(QString password)
{
    co_await lockWithNewPassword(std::move(password), false);
}

QCoro::Task<> ParentalControlsController::lockWithNewPassword(QString password, bool asReset)
{
    const QString trimmed = password.trimmed();
    if (trimmed.isEmpty())
        throw ParentalControlsException(kParentalEmptyPassword);
    QPointer<ParentalControlsController> self(this);
    auto turn = co_await nextTurn();
    if (!self)
        co_return;
    // Anyone can prove a mailbox: only the account that set the lock may replace its password.
    if (asReset && !mayReset())
        throw ParentalControlsException(kParentalResetFailed);
    const QString hash = co_await hashed(trimmed);
    if (!self)
        co_return;
    State next = m_state;
    next.enabled = true;
    next.passwordHash = hash;
    next.ownerUserId = currentUser();
    save(next, asReset);
}

QCoro::Task<bool> ParentalControlsController::disable(QString password)
{
    QPointer<ParentalControlsController> self(this);
    auto turn = co_await nextTurn();
    if (!self)
        co_return false;
    const bool ok = co_await matches(password.trimmed());
    if (!self || !ok)
        co_return false;
    State next = m_state;
    next.enabled = false;
    save(next);
    co_return true;
}

QCoro::Task<bool> ParentalControlsController::verifyPassword(QString password)
{
    QPointer<ParentalControlsController> self(this);
    const bool ok = co_await matches(password.trimmed());
    co_return self && ok;
}

QCoro::Task<bool> ParentalControlsController::changePassword(QString currentPassword, QString newPassword)
{
    QPointer<ParentalControlsController> self(this);
    auto turn = co_await nextTurn();
    if (!self)
        co_return false;
    const bool ok = co_await matches(currentPassword.trimmed());
    if (!self || !ok)
        co_return false;
    const QString trimmed = newPassword.trimmed();
    if (trimmed.isEmpty())
        throw ParentalControlsException(kParentalEmptyPassword);
    const QString hash = co_await hashed(trimmed);
    if (!self)
        co_return false;
    State next = m_state;
    next.passwordHash = hash;
    next.ownerUserId = currentUser();
    save(next);
    co_return true;
}

QCoro::Task<> ParentalControlsController::setBlocked(ParentalLimitChange change)
{
    QPointer<ParentalControlsController> self(this);
    auto turn = co_await nextTurn();
    if (!self)
        co_return;
    State next = m_state;
    next.blockPlay = change.play.value_or(next.blockPlay);
    next.blockLearn = change.learn.value_or(next.blockLearn);
    next.blockDiscussRead = change.discussRead.value_or(next.blockDiscussRead);
    next.blockDiscussWrite = change.discussWrite.value_or(next.blockDiscussWrite);
    save(next);
}

bool ParentalControlsController::mayReset() const
{
    const auto user = currentUser();
    return user && m_state.ownerUserId && *user == *m_state.ownerUserId;
}

QCoro::Task<> ParentalControlsController::resetPasswordAfterVerifiedAccount(QString password)
{
    co_await lockWithNewPassword(std::move(password), true);
}

} // namespace zyv

#include "moc_parental_controls_controller.cpp"
