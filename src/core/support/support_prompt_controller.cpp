/*
 * Decides when a person may be shown an invitation and keeps the usage record behind that
 * decision. setProfile() loads one JSON record per owner, guest or account; the recording methods
 * add to it and save() writes it to the preferences. At a safe point, guests are judged on the
 * device by SupportPromptPolicy, while accounts first deliver pending answers and then ask the
 * server. An invitation yields a claim, which respond() settles. After a wait, coroutines compare
 * m_generation before touching the record, since the owner may have changed meanwhile.
 */
#include "core/support/support_prompt_controller.h"

#include "core/support/support_prompt_policy.h"
#include "core/support/support_prompt_service.h"
#include "platform/async/spawn.h"
#include "platform/crypto/crypto.h"
#include "platform/preferences/preferences.h"

#include <QRegularExpression>

#include <algorithm>

namespace zyv {

namespace {

constexpr const char* kDocumentPrefix = "zyv.support.v1.";
constexpr int64_t kSecondsPerDay = 86400;

// Gives a copy, or an empty object when the key is missing or holds another kind of value, so
// callers can use the result without testing it.
json supportObjectOrEmpty(const json& doc, const char* key)
{
    const auto it = doc.find(key);
    return it != doc.end() && it->is_object() ? *it : json::object();
}

// Expects 32 lower-case hex digits, which is what load() gets from 16 random bytes at two digits
// each.
bool isSupportDeviceId(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}$"));
    return pattern.match(text).hasMatch();
}

// The service lives as long as the request that holds it, whatever happens to the controller.
QCoro::Task<json> supportRequest(std::shared_ptr<SupportPromptService> service, QString endpoint, json body,
                                 QString method)
{
    co_return co_await service->request(std::move(endpoint), std::move(body), std::move(method));
}

} // namespace

SupportPromptController::SupportPromptController(std::shared_ptr<SupportPromptService> service,
                                                 Preferences& preferences, Clock clock, QObject* parent)
    : ChangeNotifier(parent), m_service(std::move(service)), m_preferences(preferences), m_clock(std::move(clock))
{
}

SupportPromptController::~SupportPromptController()
{
    ++m_generation;
}

// Raising the generation makes requests still under way drop their answers when they resume;
// cutting the signal's connections keeps listeners from hearing later changes.
void SupportPromptController::dispose()
{
    ++m_generation;
    disconnect(this, &ChangeNotifier::changed, nullptr, nullptr);
}

void SupportPromptController::setProfile(const UserAccessProfile& profile)
{
    // The same user in the same account state only gets a fresh m_profile, so an open claim and
    // the check spacing survive. Any other profile starts a new generation and loads its own
    // record.
    const bool sameOwner = !m_storageKey.isEmpty() && profile.userId == m_profile.userId &&
                           profile.accountState() == m_profile.accountState();
    m_profile = profile;
    if (sameOwner)
        return;
    const int64_t generation = ++m_generation;
    m_claimedPromptId.reset();
    m_lastCheckAt.reset();
    // An empty key means that no owner is loaded: recording, saving and safe points then do
    // nothing. It also makes the next setProfile() load again, even for the same user.
    if (!load(generation, profile.userId))
        m_storageKey.clear();
}

// Without a user the key is "zyv.support.v1.anonymous", so all signed-out use of the device shares
// one guest record.
QString SupportPromptController::storageKeyFor(const std::optional<QString>& userId) const
{
    return QString::fromLatin1(kDocumentPrefix) + (userId ? *userId : QStringLiteral("anonymous"));
}

// Missing, unparsable and non-object documents all read as an empty object, which load() then
// fills with defaults.
json SupportPromptController::readDocument(const QString& key) const
{
    const std::optional<QString> text = m_preferences.getString(key);
    if (!text)
        return json::object();
    std::optional<json> doc = jsonutil::tryParse(text->toUtf8());
    return doc && doc->is_object() ? *doc : json::object();
}

// Returns false only when something threw; a load overtaken by a newer generation counts as done.
// The record is repaired and merged in a local copy, and m_state and m_record are replaced last,
// so an earlier exception leaves both as they were.
bool SupportPromptController::load(int64_t generation, const std::optional<QString>& userId)
{
    try {
        const UtcTime now = m_clock();
        std::optional<QString> device = m_preferences.getString(QString::fromLatin1(kDeviceKey));
        // A stored value that is not an identifier of ours is replaced, not sent.
        if (!device || !isSupportDeviceId(*device))
            device = QString::fromLatin1(crypto::secureRandomBytes(16).toHex());
        m_preferences.setString(QString::fromLatin1(kDeviceKey), *device);
        m_deviceId = *device;

        m_storageKey = storageKeyFor(userId);
        json record = readDocument(m_storageKey);
        // Fields are tested by type as well as presence, so a damaged value falls back to its
        // default. A first-use time already stored is kept, so it goes on marking the first load
        // and not the latest.
        if (!record.contains("firstUsedAt") || !record["firstUsedAt"].is_string())
            record["firstUsedAt"] = now.toIso().toStdString();
        if (!record.contains("seconds") || !record["seconds"].is_number())
            record["seconds"] = 0;
        if (!record.contains("sessions") || !record["sessions"].is_number())
            record["sessions"] = 0;
        if (!record.contains("dailySeconds") || !record["dailySeconds"].is_object())
            record["dailySeconds"] = json::object();

        const QString guestOwnerKey = QString::fromLatin1(kGuestOwnerKey);
        // Guest use goes to one account only: the first one loaded on this device takes
        // kGuestOwnerKey, and later accounts find it taken. The record's own guestMerged flag
        // rules out a second merge into the same account.
        if (userId && !jsonutil::isTrue(record, "guestMerged") && !m_preferences.contains(guestOwnerKey)) {
            const QString anonymousKey = storageKeyFor(std::nullopt);
            if (m_preferences.contains(anonymousKey)) {
                const json guest = readDocument(anonymousKey);
                // Totals add up: 120 account seconds and 300 guest seconds give 420. Days are
                // added date by date below, so guest and account use on one date still counts as
                // one day.
                record["seconds"] = supportJsonInt(record, "seconds") + supportJsonInt(guest, "seconds");
                const json guestDays = supportObjectOrEmpty(guest, "dailySeconds");
                json& days = record["dailySeconds"];
                for (auto it = guestDays.begin(); it != guestDays.end(); ++it) {
                    if (!it.value().is_number())
                        continue;
                    days[it.key()] = supportJsonInt(days, it.key().c_str()) + supportJsonInt(guestDays, it.key().c_str());
                }
                if (guest.contains("firstUsedAt") && guest["firstUsedAt"].is_string())
                    record["firstUsedAt"] = guest["firstUsedAt"];
                const json guestState = supportObjectOrEmpty(guest, "state");
                // guestState is set apart to be sent with the next check, while state takes over
                // the guest's history at once, so an opt-out made as a guest holds after signing
                // in.
                record["guestState"] = guestState;
                record["state"] = guestState;
            }
            record["guestMerged"] = true;
            json state = supportObjectOrEmpty(record, "state");
            // The cooldown runs for at least seven days from now: one ending in 3 days moves to 7,
            // one ending in 10 stays. This applies even when there was no guest record.
            const UtcTime week = now.addSeconds(7 * kSecondsPerDay);
            const std::optional<UtcTime> stored = supportStateTime(state, "cooldownUntil");
            if (!stored || *stored < week)
                state["cooldownUntil"] = week.toIso().toStdString();
            record["state"] = state;
            m_preferences.setString(guestOwnerKey, *userId);
        }

        if (generation != m_generation)
            return true;
        m_state = supportObjectOrEmpty(record, "state");
        m_record = std::move(record);
        save();
        notifyListeners();
        return true;
    } catch (const std::exception& error) {
        qWarning("support prompts: the owner could not be loaded: %s", error.what());
        return false;
    }
}

// A failed write is logged and not thrown; m_lastSaveOk holds the outcome, and runSafePoint()
// offers nothing while it is false.
void SupportPromptController::save()
{
    if (m_storageKey.isEmpty())
        return;
    // m_state is the working copy and overwrites whatever the record holds here, so changes to the
    // state belong in m_state.
    m_record["state"] = m_state;
    try {
        m_preferences.setString(m_storageKey, QString::fromUtf8(jsonutil::compact(m_record)));
        m_lastSaveOk = true;
    } catch (const std::exception& error) {
        qWarning("support prompts: the owner's record could not be saved: %s", error.what());
        m_lastSaveOk = false;
    }
}

bool SupportPromptController::enabled() const
{
    // An owner who never chose has no optedOut entry and counts as enabled.
    return !jsonutil::isTrue(m_state, "optedOut");
}

QCoro::Task<> SupportPromptController::setEnabled(bool enabled)
{
    if (m_storageKey.isEmpty())
        co_return;
    m_state["optedOut"] = !enabled;
    // Turning invitations on sets the seven-day cooldown just as turning them off does.
    m_state["cooldownUntil"] = m_clock().addSeconds(7 * kSecondsPerDay).toIso().toStdString();
    // This choice is newer than anything in the guest's state, so that state is no longer sent
    // with the next check.
    m_record.erase("guestState");
    const bool account = signedIn();
    // Saved before it is sent, so the choice outlives a failed request or a restart. A guest's
    // choice stays on the device.
    if (account)
        m_record["pendingPreference"] = enabled;
    save();
    notifyListeners();
    if (account)
        co_await sendPreference(QPointer<SupportPromptController>(this), enabled, m_generation);
}

QCoro::Task<> SupportPromptController::sendPreference(QPointer<SupportPromptController> self, bool enabled,
                                                      int64_t generation)
{
    try {
        co_await self->request(QStringLiteral("preference"), json{{"enabled", enabled}}, QStringLiteral("PUT"));
    } catch (const std::exception&) {
        co_return;   // stays pending; the next check delivers it
    }
    if (!self || self->m_generation != generation)
        co_return;
    // The flag goes only if it still holds the value sent. After switching off and then on before
    // the first answer, true is pending, and the answer for false must not erase it.
    const auto it = self->m_record.find("pendingPreference");
    if (it != self->m_record.end() && it->is_boolean() && it->get<bool>() == enabled) {
        self->m_record.erase("pendingPreference");
        self->save();
    }
}

bool SupportPromptController::learningActive() const
{
    // Only the current route decides; a route that was never marked, or no current route, counts
    // as not learning.
    return m_currentRoute && m_learningRoutes.value(*m_currentRoute, false);
}

void SupportPromptController::setLearningActive(bool active)
{
    if (m_currentRoute)
        m_learningRoutes.insert(*m_currentRoute, active);
}

void SupportPromptController::forgetLearningRoute(RouteId route)
{
    m_learningRoutes.remove(route);
}

void SupportPromptController::recordActivity(std::chrono::milliseconds duration)
{
    if (m_storageKey.isEmpty())
        return;
    // Whole seconds, capped at kMaxActivitySeconds: 1999 ms counts as 1, while 999 ms is dropped
    // and not carried over to the next call.
    const int64_t seconds = std::min<int64_t>(duration.count() / 1000, kMaxActivitySeconds);
    if (seconds < 1)
        return;
    m_record["seconds"] = supportJsonInt(m_record, "seconds") + seconds;
    // The first ten characters of the ISO time are its date, which keys the day's total.
    const std::string day = m_clock().toIso().left(10).toStdString();
    json& days = m_record["dailySeconds"];
    if (!days.is_object())
        days = json::object();
    days[day] = supportJsonInt(days, day.c_str()) + seconds;
    save();
}

// For sessions that end without a safe point. safePoint(true) counts its own, so using both would
// count one session twice.
void SupportPromptController::recordCompletedSession()
{
    if (m_storageKey.isEmpty())
        return;
    m_record["sessions"] = supportJsonInt(m_record, "sessions") + 1;
    save();
}

// Lists the dates with at least kActiveDaySeconds of use. A guest is judged by how many there are;
// for an account the dates themselves are sent.
json SupportPromptController::activeDays() const
{
    json keys = json::array();
    const json days = supportObjectOrEmpty(m_record, "dailySeconds");
    for (auto it = days.begin(); it != days.end(); ++it) {
        if (supportJsonInt(days, it.key().c_str()) >= kActiveDaySeconds)
            keys.push_back(it.key());
    }
    return keys;
}

// Not a coroutine itself: the account id and the service are taken at the call, so a later profile
// change does not alter a request already made.
QCoro::Task<json> SupportPromptController::request(QString endpoint, json body, QString method)
{
    body["accountId"] = m_profile.userId ? json(m_profile.userId->toStdString()) : json(nullptr);
    return supportRequest(m_service, std::move(endpoint), std::move(body), std::move(method));
}

QCoro::Task<std::optional<SupportPromptClaim>> SupportPromptController::safePoint(bool completedSession)
{
    return runSafePoint(QPointer<SupportPromptController>(this), completedSession);
}

// Works through self because the controller may be destroyed during a wait. stale() has to be
// tested after each one before self is used again.
QCoro::Task<std::optional<SupportPromptClaim>> SupportPromptController::runSafePoint(
    QPointer<SupportPromptController> self, bool completedSession)
{
    // One check at a time, and none while a claim is open. A claim must therefore reach respond(),
    // or this gives none until another owner is loaded.
    if (!self || self->m_checking || self->m_storageKey.isEmpty() || self->m_claimedPromptId)
        co_return std::nullopt;
    self->m_checking = true;
    // The destructor clears m_checking on every way out, early returns and exceptions included,
    // provided the controller still exists.
    struct CheckingFlag {
        QPointer<SupportPromptController> owner;
        ~CheckingFlag()
        {
            if (owner)
                owner->m_checking = false;
        }
    } checking{self};
    const int64_t generation = self->m_generation;
    const auto stale = [&] { return !self || self->m_generation != generation; };
    try {
        // Counted ahead of the checks below, so the session is also kept for administrators and
        // when no server is configured.
        if (completedSession)
            self->m_record["sessions"] = supportJsonInt(self->m_record, "sessions") + 1;
        self->save();
        // If the record cannot be written, a shown prompt could be forgotten and offered again, so
        // none is offered.
        if (!self->m_lastSaveOk)
            co_return std::nullopt;
        if (self->m_profile.isAdmin || self->m_profile.isRestricted())
            co_return std::nullopt;
        // The only invitation asks to create an account, which a build without a server cannot.
        if (!self->m_service || !self->m_service->isConfigured())
            co_return std::nullopt;
        const UtcTime now = self->m_clock();
        // Minutes are rounded down before comparing: 119 seconds count as 1.
        if (self->m_lastCheckAt &&
            (now.micros() - self->m_lastCheckAt->micros()) / (int64_t(60) * 1000000) < kCheckSpacingMinutes)
            co_return std::nullopt;
        // Set before anything is sent, so a failed request uses up the interval too.
        self->m_lastCheckAt = now;
        const json days = self->activeDays();
        const int64_t seconds = supportJsonInt(self->m_record, "seconds");

        json prompt = nullptr;
        if (!self->signedIn()) {
            const auto firstUse = supportStateTime(self->m_record, "firstUsedAt");
            // A guest's choice is made here without a request. The state notes the prompt before
            // it is shown, and the claim is given out only if the save below succeeds.
            if (const auto kind = SupportPromptPolicy::choose(static_cast<int>(days.size()), seconds, firstUse, now, self->m_state)) {
                const std::string id = std::to_string(now.micros());
                self->m_state["lastShownAt"] = now.toIso().toStdString();
                self->m_state["lastPromptType"] = toWireId(*kind).toStdString();
                self->m_state["secondsAtLastPrompt"] = seconds;
                self->m_state["lastPromptId"] = id;
                prompt = json{{"id", id}, {"kind", toWireId(*kind).toStdString()}};
            }
        } else {
            if (const json* pending = jsonutil::member(self->m_record, "pendingResponse");
                pending && pending->is_object()) {
                // Copied because pending points into m_record, which can change during the wait;
                // comparing afterwards leaves a newer answer for the next check. Pending values go
                // out before the check so the server has them when it decides. If sending one
                // throws, it stays pending and no check is made.
                const json sent = *pending;
                co_await self->request(QStringLiteral("respond"), sent);
                if (stale())
                    co_return std::nullopt;
                if (self->m_record.value("pendingResponse", json()) == sent)
                    self->m_record.erase("pendingResponse");
            }
            if (const json* preference = jsonutil::member(self->m_record, "pendingPreference");
                preference && preference->is_boolean()) {
                const bool value = preference->get<bool>();
                co_await self->request(QStringLiteral("preference"), json{{"enabled", value}}, QStringLiteral("PUT"));
                if (stale())
                    co_return std::nullopt;
                self->m_record.erase("pendingPreference");
            }
            json body = {{"deviceId", self->m_deviceId.toStdString()},
                         {"firstUsedAt", self->m_record.value("firstUsedAt", json())},
                         {"days", days},
                         {"seconds", seconds},
                         {"sessions", supportJsonInt(self->m_record, "sessions")},
                         {"guestState", supportObjectOrEmpty(self->m_record, "guestState")},
                         {"claim", true}};
            const json answer = co_await self->request(QStringLiteral("check"), std::move(body));
            if (stale())
                co_return std::nullopt;
            const json& state = jsonutil::memberOrNull(answer, "state");
            if (!state.is_object())
                co_return std::nullopt;
            // The server's state replaces the local one whole. guestState has now been delivered;
            // an answer without a state object returns above and leaves it for the next check.
            self->m_state = state;
            self->m_record.erase("guestState");
            const json& answered = jsonutil::memberOrNull(answer, "prompt");
            if (answered.is_object())
                prompt = answered;
        }
        self->save();
        if (prompt.is_null() || stale() || !self->m_lastSaveOk)
            co_return std::nullopt;
        const json& id = jsonutil::memberOrNull(prompt, "id");
        const json& kindName = jsonutil::memberOrNull(prompt, "kind");
        if (id.is_null() || !kindName.is_string())
            co_return std::nullopt;
        // An unknown kind gives none before a claim is set, so it does not block later safe
        // points.
        const auto kind = supportInvitationFromName(QString::fromStdString(kindName.get<std::string>()));
        if (!kind)
            co_return std::nullopt;
        const QString claimId = jsonutil::toQString(id);
        if (claimId.isEmpty())
            co_return std::nullopt;
        self->m_claimedPromptId = claimId;
        co_return SupportPromptClaim{claimId, *kind};
    } catch (const std::exception& error) {
        qInfo("support prompts: no invitation: %s", error.what());
        co_return std::nullopt;
    }
}

bool SupportPromptController::ownsClaim(const SupportPromptClaim& claim) const
{
    return m_claimedPromptId && *m_claimedPromptId == claim.id;
}

void SupportPromptController::respond(const SupportPromptClaim& claim, const QString& action)
{
    // A second answer, or one to a claim from before an owner change, is ignored.
    if (!ownsClaim(claim))
        return;
    m_claimedPromptId.reset();
    SupportPromptPolicy::respond(m_state, action, m_clock());
    const bool account = signedIn();
    // Stored before it is sent, so a failed request leaves it for the next check.
    if (account)
        m_record["pendingResponse"] = json{{"promptId", claim.id.toStdString()}, {"action", action.toStdString()}};
    save();
    notifyListeners();
    // Lets the next safe point check without waiting out the spacing.
    m_lastCheckAt.reset();
    if (account)
        spawn(syncOnly(), "support prompt answer");
}

// Sends the stored answer alone, without asking for an invitation. After the wait only self may be
// used, since the controller may be gone.
QCoro::Task<> SupportPromptController::syncOnly()
{
    QPointer<SupportPromptController> self(this);
    const json* pending = jsonutil::member(m_record, "pendingResponse");
    if (m_storageKey.isEmpty() || !pending || !pending->is_object())
        co_return;
    const json sent = *pending;
    const int64_t generation = m_generation;
    try {
        co_await request(QStringLiteral("respond"), sent);
    } catch (const std::exception&) {
        co_return;   // stays pending; the next check delivers it first
    }
    if (!self || self->m_generation != generation)
        co_return;
    // A newer answer stored meanwhile differs from the one sent and stays pending.
    if (self->m_record.value("pendingResponse", json()) == sent) {
        self->m_record.erase("pendingResponse");
        self->save();
    }
}

} // namespace zyv

#include "moc_support_prompt_controller.cpp"
