/*
 * Holds the parental lock in memory as one State and keeps two stored copies of it, the sealed
 * record file and the preferences. load decides which copy to believe and replaces the state from
 * it. An operation that changes the lock waits in nextTurn, builds a modified copy of the state
 * and hands it to save, which stores the copy before adopting it. The Turn must stay alive in the
 * coroutine until that save is done. Hashing runs on a worker and the controller may be destroyed
 * during a wait, so members are touched again only after the QPointer is checked.
 */
#include "core/parental/parental_controls_controller.h"

#include "platform/async/off_thread.h"
#include "platform/crypto/crypto.h"
#include "platform/json/json.h"
#include "platform/log/log_categories.h"
#include "platform/preferences/preferences.h"

#include <QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QPointer>
#include <QPromise>

#include <memory>

namespace zyv {

namespace {

const QString kParentalEmptyPassword = QStringLiteral("Password cannot be empty.");
const QString kParentalResetFailed = QStringLiteral("Parental password reset failed.");

QString parentalKey(const char* key) { return QString::fromLatin1(key); }

// The record's seal: a value edited by hand (the lock switched off, a limit lifted) no longer
// matches it. It stops edits made in passing, not a determined forger; the password still guards
// every change made through the app.
QString lockSeal(const json& fields)
{
    // The seal covers the compact text of the fields, so writer and reader must serialize them
    // alike. Changing the prefix makes every record already on disk fail in sealedState, and load
    // then turns the lock on with all limits.
    return crypto::sha256Hex(QByteArrayLiteral("morrowlark parental lock\n") + jsonutil::compact(fields));
}

// The order matters: writeLockRecord and sealedState pair these names with the State members by
// index, so a reordering has to be made in all three places.
const char* const kLimitFields[] = {"blockPlay", "blockLearn", "blockDiscussRead", "blockDiscussWrite"};

} // namespace

// One operation's hold on the controller: the next operation starts when the last copy goes.
class ParentalControlsController::Turn {
public:
    // The deleter finishes the promise when the last copy of the turn goes. No operation has to
    // release its turn by hand: an early co_return or an exception destroys the local and lets the
    // next one start.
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

// Without a source, or with a blank id from it, nobody counts as signed in. The source is asked at
// each call, so the answer follows sign-ins and sign-outs.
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
    // The tail of the queue is swapped before any wait. With A running, B takes A's future and
    // leaves its own, so C waits for B and not for A; swapping after the wait would let B and C
    // start together.
    QFuture<void> before = std::exchange(m_lastTurn, turn.future());
    if (before.isValid() && !before.isFinished())
        co_await before;
    // Only the local turn is used after the wait, so resuming here is harmless even when the
    // controller has gone.
    co_return turn;
}

QCoro::Task<QString> ParentalControlsController::hashed(QString trimmed) const
{
    // The worker gets copies of the count and the text and never reads a member, because the
    // controller may be destroyed while the hash is running.
    const int iterations = m_iterations;
    co_return co_await runOffThread([trimmed, iterations] { return hashParentalPassword(trimmed, iterations); });
}

QCoro::Task<bool> ParentalControlsController::matches(QString trimmed) const
{
    // The stored hash is copied before the work leaves this thread, so a later change of m_state
    // cannot alter a check already under way.
    const QString stored = m_state.passwordHash;
    if (stored.isEmpty())
        co_return false;
    co_return co_await runOffThread([stored, trimmed] { return verifyParentalPassword(stored, trimmed); });
}

QString ParentalControlsController::lockRecordPath() const
{
    return QFileInfo(m_preferences.filePath()).absoluteDir().filePath(QString::fromLatin1(kLockRecordFile));
}

void ParentalControlsController::writeLockRecord(const State& state) const
{
    json fields = json::object();
    fields["enabled"] = state.enabled;
    fields["passwordHash"] = state.passwordHash.toStdString();
    const bool limits[] = {state.blockPlay, state.blockLearn, state.blockDiscussRead, state.blockDiscussWrite};
    for (size_t i = 0; i < std::size(kLimitFields); ++i)
        fields[kLimitFields[i]] = limits[i];
    fields["ownerUserId"] = state.ownerUserId ? json(state.ownerUserId->toStdString()) : json(nullptr);
    json record = fields;
    // The seal is computed over the fields without itself, which is why sealedState erases it
    // before computing the hash again.
    record["seal"] = lockSeal(fields).toStdString();
    const QString path = lockRecordPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile replaces the old record only at commit, so a failed write leaves the earlier
    // record whole instead of a half-written one that would no longer match its seal.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(jsonutil::pretty(record)) < 0 || !file.commit())
        throw std::runtime_error("parental controls: cannot save the lock record");
}

// Accepts a record only as a whole. The seal is checked first, over every field found: changing
// "enabled" from true to false by hand changes the compact text and so the hash. The types are
// checked next, and one absent or mistyped value rejects the record rather than falling back to a
// default.
std::optional<ParentalControlsController::State> ParentalControlsController::sealedState(const std::optional<json>& record)
{
    if (!record || !record->is_object() || !record->contains("seal") || !(*record)["seal"].is_string())
        return std::nullopt;
    json fields = *record;
    fields.erase("seal");
    if (jsonutil::toQString((*record)["seal"]) != lockSeal(fields))
        return std::nullopt;
    const auto flag = [&fields](const char* name) -> std::optional<bool> {
        const auto it = fields.find(name);
        return it != fields.end() && it->is_boolean() ? std::optional<bool>(it->get<bool>()) : std::nullopt;
    };
    const auto enabled = flag("enabled");
    const auto hash = fields.find("passwordHash");
    const auto owner = fields.find("ownerUserId");
    // The owner must be present even when there is none: null means a lock without an owner, while
    // a missing field rejects the record.
    if (!enabled || hash == fields.end() || !hash->is_string() || owner == fields.end() ||
        !(owner->is_string() || owner->is_null()))
        return std::nullopt;
    std::optional<bool> limits[std::size(kLimitFields)];
    for (size_t i = 0; i < std::size(kLimitFields); ++i) {
        if (!(limits[i] = flag(kLimitFields[i])))
            return std::nullopt;
    }
    State s;
    s.enabled = *enabled;
    s.passwordHash = jsonutil::toQString(*hash);
    s.blockPlay = *limits[0];
    s.blockLearn = *limits[1];
    s.blockDiscussRead = *limits[2];
    s.blockDiscussWrite = *limits[3];
    if (owner->is_string())
        s.ownerUserId = jsonutil::toQString(*owner);
    return s;
}

// Absent flags read as off and an absent hash as empty, which matches treats as no password. The
// owner stays an optional, so nobody and an empty id remain distinct.
ParentalControlsController::State ParentalControlsController::stateFromPreferences() const
{
    State s;
    s.enabled = m_preferences.getBool(parentalKey(kEnabledKey)).value_or(false);
    s.passwordHash = m_preferences.getString(parentalKey(kPasswordHashKey)).value_or(QString());
    s.blockPlay = m_preferences.getBool(parentalKey(kBlockPlayKey)).value_or(false);
    s.blockLearn = m_preferences.getBool(parentalKey(kBlockLearnKey)).value_or(false);
    s.blockDiscussRead = m_preferences.getBool(parentalKey(kBlockDiscussReadKey)).value_or(false);
    s.blockDiscussWrite = m_preferences.getBool(parentalKey(kBlockDiscussWriteKey)).value_or(false);
    s.ownerUserId = m_preferences.getString(parentalKey(kOwnerUserIdKey));
    return s;
}

void ParentalControlsController::save(const State& next, bool clearResetRecord)
{
    // The record first: it is what the next start trusts.
    writeLockRecord(next);
    {
        Preferences::Batch batch(m_preferences);
        m_preferences.setBool(parentalKey(kEnabledKey), next.enabled);
        m_preferences.setString(parentalKey(kPasswordHashKey), next.passwordHash);
        m_preferences.setBool(parentalKey(kBlockPlayKey), next.blockPlay);
        m_preferences.setBool(parentalKey(kBlockLearnKey), next.blockLearn);
        m_preferences.setBool(parentalKey(kBlockDiscussReadKey), next.blockDiscussRead);
        m_preferences.setBool(parentalKey(kBlockDiscussWriteKey), next.blockDiscussWrite);
        // A password set while nobody is signed in must drop the earlier owner's entry, or
        // stateFromPreferences would read the old account back.
        if (next.ownerUserId)
            m_preferences.setString(parentalKey(kOwnerUserIdKey), *next.ownerUserId);
        else
            m_preferences.remove(parentalKey(kOwnerUserIdKey));
        m_preferences.setBool(parentalKey(kLockRecordKey), true);
        if (clearResetRecord) {
            m_preferences.remove(parentalKey(kResetRequestedAtKey));
            m_preferences.remove(parentalKey(kResetAttemptsKey));
        }
        batch.commit();   // a failed save throws and leaves the state as it was
    }
    // The state is adopted only after both writes have succeeded, so an exception from either one
    // leaves the getters unchanged and notifies no listener.
    m_state = next;
    notifyListeners();
}

QCoro::Task<> ParentalControlsController::load()
{
    // The pointer is taken before the first wait and becomes null if the controller is destroyed
    // meanwhile. The turn holds its own promise, so leaving early still releases whoever waits on
    // it.
    QPointer<ParentalControlsController> self(this);
    auto turn = co_await nextTurn();
    if (!self)
        co_return;
    State s = stateFromPreferences();
    QFile file(lockRecordPath());
    const bool recordWritten = m_preferences.getBool(parentalKey(kLockRecordKey)).value_or(false);
    if (!file.exists() && !recordWritten) {
        // A lock set by an earlier version lives in the preferences only: it gets its record now.
        if (s.enabled || !s.passwordHash.isEmpty()) {
            // A failed write is only logged: the lock from the preferences still applies to this
            // run, and with neither file nor flag present the next load tries again.
            try {
                writeLockRecord(s);
            } catch (const std::exception& error) {
                qCWarning(lcServices) << error.what();
            }
        }
    } else {
        // A file that cannot be opened and one that does not parse both give no record, and so end
        // in the locked branch below.
        const auto record = file.open(QIODevice::ReadOnly) ? jsonutil::tryParse(file.readAll()) : std::nullopt;
        if (const auto sealed = sealedState(record)) {
            s = *sealed;
        } else {
            // Missing, damaged or edited: the lock stays on with every limit, under the password
            // that can still be checked, until the parent writes the record anew.
            qCWarning(lcServices) << "parental controls: the lock record is missing or was changed; the lock stays on";
            s.enabled = true;
            s.blockPlay = s.blockLearn = s.blockDiscussRead = s.blockDiscussWrite = true;
            if (record && record->is_object()) {
                const auto hash = record->find("passwordHash");
                // The state still holds the preferences' hash here; the record's own hash replaces
                // it only if its text has a form that verifyParentalPassword can check.
                if (hash != record->end() && hash->is_string() && isParentalPasswordForm(jsonutil::toQString(*hash)))
                    s.passwordHash = jsonutil::toQString(*hash);
                const auto owner = record->find("ownerUserId");
                if (owner != record->end() && owner->is_string())
                    s.ownerUserId = jsonutil::toQString(*owner);
            }
            // Text of no known form is dropped, so passwordHash is either checkable or empty. With
            // it empty, matches answers false for every password.
            if (!isParentalPasswordForm(s.passwordHash))
                s.passwordHash.clear();
        }
    }
    m_state = s;
    m_loaded = true;
    notifyListeners();
}

QCoro::Task<> ParentalControlsController::enable(QString password)
{
    co_await lockWithNewPassword(std::move(password), false);
}

// A blank password is refused before queueing, so it neither waits nor holds up others. The owner
// is checked only once the turn has come, so that it is the owner left by the operation before.
// Starting from a copy of the state keeps the four limits as they were.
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
    // With nobody signed in this clears the owner, and mayReset then stays false until a password
    // is set under an account.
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
    // Only the switch changes. The hash and the limits stay stored, so verifyPassword goes on
    // accepting the password while the lock is off.
    next.enabled = false;
    save(next);
    co_return true;
}

// Takes no turn because it changes nothing: it answers at once against the hash current at the
// call, even while another operation is saving.
QCoro::Task<bool> ParentalControlsController::verifyPassword(QString password)
{
    QPointer<ParentalControlsController> self(this);
    const bool ok = co_await matches(password.trimmed());
    co_return self && ok;
}

// The current password is checked before the new one is looked at, so a wrong current password
// gives false even when the new one is blank. With no password stored the answer is false too. The
// lock's on or off state is left alone.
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
    // The state is copied after the turn has come, so queued changes add up: one setting play and
    // the next setting learn leave both set. A copy taken before the wait would undo the first.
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
    // Both sides must be present before they are compared; two empty optionals compare equal in
    // C++, which would let nobody match a lock without an owner.
    return user && m_state.ownerUserId && *user == *m_state.ownerUserId;
}

QCoro::Task<> ParentalControlsController::resetPasswordAfterVerifiedAccount(QString password)
{
    co_await lockWithNewPassword(std::move(password), true);
}

} // namespace zyv

#include "moc_parental_controls_controller.cpp"
